// The integrity test over a real phone database with detail rows of a deleted contact, a
// telephone type missing from its table, and contacts stored twice under one record number.
#include "shell/ADatabaseAdmin.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "database/ADatabaseUi.h"
#include "database/ADetailTables.h"
#include "platform/Paths.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/TamperTable.h"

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
    // Baker is stored three times and Clark twice under their numbers, as in a file whose
    // unique index of record numbers was lost.
    void StoreContactsTwice() {
        DbiUseIdleTime();
        const std::string contacts = JoinPath(files->GetSubDirectory().View(), ARecordTable::kFileName);
        const std::string baker = std::to_string(ids[1]), clark = std::to_string(ids[2]);
        testsupport::TamperTable(contacts, "DROP INDEX x0; CREATE TEMP TABLE t AS SELECT * FROM data WHERE f1 IN (" +
                                               baker + ", " + clark + "); INSERT INTO t SELECT * FROM data WHERE f1 = " +
                                               baker + "; UPDATE t SET rid = NULL; INSERT INTO data SELECT * FROM t");
    }
    // The record numbers of the contact table, in number order.
    std::vector<double> ContactNumbers() {
        ARecordKeyTable keys(Handle(), *files);
        EXPECT_TRUE(keys.Open());
        std::vector<double> numbers;
        while (numbers.size() < 100 && keys.Next()) numbers.push_back(keys.m_id);
        return numbers;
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
    EXPECT_TRUE(outcome.damagedFiles.empty());
    EXPECT_EQ(checks, (std::vector<int>{IDS_CHECK_TABLE_FILES, IDS_CHECK_CONTACT_NUMBERS, IDS_CHECK_PHONES, IDS_CHECK_PHONE_TYPES, IDS_CHECK_FIELDS,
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
    int current = 0;
    test.onCheck = [&](int id) {
        ++checks;
        current = id;
    };
    // Cancel comes at the first row of the telephone numbers' check.
    test.onRow = [&](uint32_t, uint32_t) { return current != IDS_CHECK_PHONES || ++rows < 1; };
    AIntegrityTest::Outcome outcome = test.Run();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(checks, 8);
    // The first row (one of Adams's numbers) was repaired before the stop; no more.
    EXPECT_EQ(Rows<APhoneTable>(), phones - 1);
}

TEST_F(IntegrityTest, ContactsSharingARecordNumberAreCountedAndGivenNumbersOfTheirOwn) {
    StoreContactsTwice();
    if (HasFatalFailure()) return;
    const std::vector<double> before = ContactNumbers();
    ASSERT_EQ(before.size(), 7u);
    const uint32_t phones = Rows<APhoneTable>();

    // Without repairs: every contact after the first of its number is counted; nothing moves.
    AIntegrityTest::Outcome outcome = AIntegrityTest(files.get(), false).Run();
    EXPECT_EQ(outcome.duplicates, 3);
    EXPECT_EQ(outcome.found, 3);
    EXPECT_EQ(outcome.renumbered, 0);
    EXPECT_EQ(ContactNumbers(), before);

    // With repairs: the extra ones get numbers after the highest; no contact and no detail
    // row goes, and Baker's number still reads Baker with his telephone numbers.
    outcome = AIntegrityTest(files.get(), true).Run();
    EXPECT_EQ(outcome.duplicates, 3);
    EXPECT_EQ(outcome.renumbered, 3);
    const std::vector<double> after = ContactNumbers();
    EXPECT_EQ(after, (std::vector<double>{ids[0], ids[1], ids[2], ids[3], ids[3] + 1, ids[3] + 2, ids[3] + 3}));
    EXPECT_EQ(Rows<APhoneTable>(), phones);
    EXPECT_EQ(AIntegrityTest(files.get(), false).Run().found, 0);
    ADatabase db(*files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 7u);
    std::set<std::string> names;
    for (double id : after) {
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, id)) << id;
        names.insert(r.GetLastName());
        if (id == ids[1]) {
            EXPECT_EQ(r.GetPhoneList().GetCount(), 3);
        }
        if (id > ids[3]) {
            EXPECT_EQ(r.GetPhoneList().GetCount(), 0);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"Adams", "Baker", "Clark", "Dunn"}));
    // The next contact follows the new numbers.
    MRecord r;
    dbtest::FillRecord(r, "Evans");
    ASSERT_TRUE(db.AddRecord(r));
    EXPECT_EQ(r.GetId(), ids[3] + 4);
}

// File Rebuild Indexes with "fix orphan records", as the report of shared numbers advises: the
// rebuild goes through and its repairs give the contacts numbers of their own.
TEST_F(IntegrityTest, RebuildWithRepairsGivesContactsSharingANumberTheirOwn) {
    StoreContactsTwice();
    if (HasFatalFailure()) return;
    struct RepairingUi : ADatabaseUi {
        bool ChooseIndexes(int32_t&, bool, bool& fix) override {
            fix = true;
            return true;
        }
        void RunIntegrityTest(ADBFileSet& files) override { outcome = AIntegrityTest(&files, true).Run(); }
        AIntegrityTest::Outcome outcome;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    MScriptedPrompt prompt;
    EXPECT_TRUE(RebuildIndexes(path.c_str()));
    SetDatabaseUi(previous);
    // The rebuild numbered them before building the index of numbers again, and said so; the
    // repairs after it found nothing more.
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("3 contacts that shared their record number", 0), 0u) << prompt.Texts()[0];
    EXPECT_EQ(ui.outcome.found, 0);
    EXPECT_EQ(ContactNumbers(), (std::vector<double>{ids[0], ids[1], ids[2], ids[3], ids[3] + 1, ids[3] + 2, ids[3] + 3}));
    // The unique index of numbers is back in the file.
    DbiUseIdleTime();
    const std::string contacts = JoinPath(files->GetSubDirectory().View(), ARecordTable::kFileName);
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(contacts.c_str(), &s), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s, "SELECT sql FROM sqlite_master WHERE name = 'x0'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(s);
    EXPECT_NE(sql.find("UNIQUE"), std::string::npos) << sql;
}

// Index pages whose bytes changed behind the engine's back: the names they hold no longer
// match the rows, so walks by those indexes lose rows while they end normally. Only the
// storage's own check sees it: the Integrity Test names the file, and Rebuild Indexes builds
// the indexes anew from the rows.
TEST_F(IntegrityTest, ADamagedIndexIsNamedByTheTestAndMendedByRebuildIndexes) {
    {
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        for (int n = 0; n < 46; ++n) {
            MRecord r;
            dbtest::FillRecord(r, "Name" + std::to_string(10 + n), n);
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    DbiUseIdleTime();
    const std::string contacts = files->GetContactsPath().ToStdString();
    // The root page of every index of the contacts (a leaf: fifty rows fit in one page), with
    // the page size.
    std::vector<long> roots;
    long pageSize = 0;
    std::vector<int> indexIds;
    {
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(contacts.c_str(), &s), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name LIKE 'x%'", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) roots.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(s, "SELECT num FROM _indexes", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) indexIds.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(s, "PRAGMA page_size", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        pageSize = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
    ASSERT_FALSE(roots.empty());
    ASSERT_FALSE(indexIds.empty());
    // "Name1x" becomes "zame1x" in the index pages alone; the rows keep their names.
    std::string bytes = testsupport::ReadFile(contacts);
    int flipped = 0;
    for (long root : roots) {
        const size_t from = size_t(root - 1) * size_t(pageSize);
        for (size_t at = bytes.find("Name1", from); at != std::string::npos && at < from + size_t(pageSize);
             at = bytes.find("Name1", at + 1)) {
            bytes[at] = 'z';
            ++flipped;
        }
    }
    ASSERT_GT(flipped, 0);
    testsupport::WriteFile(contacts, bytes);

    // Each row once by every index, the row count from the table itself.
    auto walksGiveEveryRowOnce = [&] {
        bool whole = true;
        for (int id : indexIds) {
            DbiCurHandle c = nullptr;
            if (DbiOpenTable(Handle(), contacts.c_str(), "PARADOX", nullptr, nullptr, uint16_t(id), kDbiReadOnly, kDbiShared,
                             kDbiXltField, false, nullptr, &c) != kDbiOk)
                return false;
            DbiCursorProps props;
            DbiGetCursorProps(c, &props);
            std::vector<char> buffer(props.recordBufferSize);
            std::set<std::string> seen;
            size_t rows = 0;
            while (rows < 200 && DbiGetNextRecord(c, kDbiNoLock, buffer.data(), nullptr) == kDbiOk) {
                ++rows;
                seen.insert(std::string(buffer.data() + 8, 8));  // the row id the buffer was read from
            }
            DbiCloseCursor(&c);
            whole = whole && rows == 50 && seen.size() == 50;
        }
        return whole;
    };
    // The damage is real: some walk misses rows (or gives one twice) and ends as if whole.
    EXPECT_FALSE(walksGiveEveryRowOnce());
    AIntegrityTest::Outcome outcome = AIntegrityTest(files.get(), false).Run();
    ASSERT_EQ(outcome.damagedFiles.size(), 1u);
    EXPECT_EQ(outcome.damagedFiles[0].path, contacts);
    EXPECT_NE(outcome.damagedFiles[0].findings.find("index"), std::string::npos) << outcome.damagedFiles[0].findings;

    struct PlainUi : ADatabaseUi {
        bool ChooseIndexes(int32_t&, bool, bool& fix) override {
            fix = false;
            return true;
        }
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    MScriptedPrompt prompt;
    EXPECT_TRUE(RebuildIndexes(path.c_str()));
    SetDatabaseUi(previous);
    EXPECT_TRUE(AIntegrityTest(files.get(), false).Run().damagedFiles.empty());
    EXPECT_TRUE(walksGiveEveryRowOnce());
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
