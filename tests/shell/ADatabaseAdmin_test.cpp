// The integrity test over a real phone database with detail rows of a deleted contact and a
// telephone type missing from its table.
#include "shell/ADatabaseAdmin.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/ADatabaseUi.h"
#include "database/ADetailTables.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"

namespace {

class IntegrityTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        path = Create();
        files = std::make_unique<ADBFileSet>(path.c_str());
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        for (const char* name : {"Adams", "Baker", "Clark", "Dunn"}) {
            MRecord r;
            dbtest::FillRecord(r, name);
            ASSERT_TRUE(db.AddRecord(r));
            ids.push_back(r.GetId());
        }
    }
    DbiDbHandle Handle() const { return theDBEngine->GetDatabaseHandle(); }

    // Adams's contact row goes; his telephone numbers, user fields and category links stay.
    void DeleteFirstContactOnly() {
        ARecordKeyTable keys(Handle(), *files);
        ASSERT_TRUE(keys.Open());
        ASSERT_TRUE(keys.SeekId(ids[0]));
        ASSERT_TRUE(keys.Delete());
    }
    // Baker, Clark and Dunn each get a number of type 12, which the types table does not know.
    void AddNumbersOfAnUnknownType() {
        APhoneTable phones(Handle(), *files);
        ASSERT_TRUE(phones.Open());
        for (size_t i = 1; i < ids.size(); ++i) {
            ASSERT_TRUE(phones.BeginInsert());
            phones.m_id = ids[i];
            phones.m_type = 12;
            phones.m_text = "555-0199";
            ASSERT_TRUE(phones.Post());
        }
    }
    template <typename Table>
    uint32_t Rows() {
        Table table(Handle(), *files);
        EXPECT_TRUE(table.Open());
        return table.GetRecordCount();
    }

    std::string path;
    std::unique_ptr<ADBFileSet> files;
    std::vector<double> ids;
};

TEST_F(IntegrityTest, CleanDatabaseHasNothingToReportAndEveryCheckRuns) {
    AIntegrityTest test(files.get(), false);
    std::vector<int> checks;
    test.onCheck = [&](int id) { checks.push_back(id); };
    AIntegrityTest::Outcome outcome = test.Run();
    EXPECT_EQ(outcome.orphans, 0);
    EXPECT_EQ(outcome.found, 0);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(checks, (std::vector<int>{IDS_CHECK_PHONES, IDS_CHECK_PHONE_TYPES, IDS_CHECK_FIELDS,
                                        IDS_CHECK_FIELD_TYPES, IDS_CHECK_CATEGORIES, IDS_CHECK_CATEGORY_TYPES}));
    EXPECT_EQ(AIntegrityTest(nullptr, true).Run().orphans, 0);
}

TEST_F(IntegrityTest, WithoutRepairsEachCheckStopsAtItsFirstFindingAndNothingChanges) {
    DeleteFirstContactOnly();
    AddNumbersOfAnUnknownType();
    const uint32_t phones = Rows<APhoneTable>();
    const uint32_t types = Rows<APhoneTypeTable>();
    AIntegrityTest::Outcome outcome = AIntegrityTest(files.get(), false).Run();
    // Telephone numbers, telephone types, user fields and category links: one each.
    EXPECT_EQ(outcome.orphans, 4);
    EXPECT_EQ(Rows<APhoneTable>(), phones);
    EXPECT_EQ(Rows<APhoneTypeTable>(), types);
}

TEST_F(IntegrityTest, RepairsDeleteEveryRowOfTheMissingContactAndAddTheMissingTypeOnce) {
    DeleteFirstContactOnly();
    AddNumbersOfAnUnknownType();
    const uint32_t phones = Rows<APhoneTable>();
    const uint32_t fields = Rows<AFieldTable>();
    const uint32_t links = Rows<ACategoryLinkTable>();
    const uint32_t types = Rows<APhoneTypeTable>();

    AIntegrityTest::Outcome outcome = AIntegrityTest(files.get(), true).Run();
    // Adams's 3 numbers, 2 user fields and 2 category links, and the one type row.
    EXPECT_EQ(outcome.orphans, 3 + 2 + 2 + 1);
    EXPECT_EQ(outcome.found, outcome.orphans);
    EXPECT_EQ(Rows<APhoneTable>(), phones - 3);
    EXPECT_EQ(Rows<AFieldTable>(), fields - 2);
    EXPECT_EQ(Rows<ACategoryLinkTable>(), links - 2);
    EXPECT_EQ(Rows<APhoneTypeTable>(), types + 1);
    APhoneTypeTable typeTable(Handle(), *files);
    ASSERT_TRUE(typeTable.Open());
    ASSERT_TRUE(typeTable.SetRangeByType(12));
    ASSERT_TRUE(typeTable.Next());
    EXPECT_STREQ(typeTable.m_text.GetText(), "orphan12");

    // Repaired: a second run finds nothing, and the other contacts kept their rows.
    EXPECT_EQ(AIntegrityTest(files.get(), false).Run().found, 0);
    ADatabase db(*files);
    ASSERT_TRUE(db.Open());
    MRecord baker;
    ASSERT_TRUE(db.ReadRecord(baker, ids[1]));
    EXPECT_EQ(baker.GetPhoneList().GetCount(), 4);
}

TEST_F(IntegrityTest, CancelStopsTheRunAndTheRemainingChecksReadNoRows) {
    DeleteFirstContactOnly();
    const uint32_t phones = Rows<APhoneTable>();
    AIntegrityTest test(files.get(), true);
    int rows = 0;
    int checks = 0;
    test.onCheck = [&](int) { ++checks; };
    test.onRow = [&](uint32_t, uint32_t) { return ++rows < 1; };
    AIntegrityTest::Outcome outcome = test.Run();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(checks, 6);
    // The first row (one of Adams's numbers) was repaired before the stop; no more.
    EXPECT_EQ(Rows<APhoneTable>(), phones - 1);
}

// As the program does it, again and again in one run: a new database, opened, its indexes
// rebuilt with the integrity test repairing after them, closed. Every table file the engine
// takes on for that is let go again, so the run never runs out of room for more.
TEST_F(DbTest, NewOpenRebuildWithRepairsAndCloseCanBeRepeated) {
    struct RepairingUi : ADatabaseUi {
        bool ChooseIndexes(int32_t&, bool, bool& fix) override {
            fix = true;
            return true;
        }
        void RunIntegrityTest(ADBFileSet& files) override {
            AIntegrityTest test(&files, true);
            test.Run();
            ++runs;
        }
        int runs = 0;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    // Each round takes on a database's dozen table files: a few rounds pass the connection's
    // limit many times over.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string path = Create("Round" + std::to_string(round) + ".db");
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            MRecord r;
            dbtest::FillRecord(r, "Name", round);
            ASSERT_TRUE(db.AddRecord(r));
        }
        ASSERT_TRUE(RebuildIndexes(path.c_str()));
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(db.GetRecordCount(), 1u);
    }
    EXPECT_EQ(ui.runs, 4);
    SetDatabaseUi(previous);
}

}  // namespace
