// Damaged phone databases through the program's database layer: a table whose file describes
// its fields otherwise than the program does, or that the engine cannot use at all, is
// refused with the damaged result's report before any row is read; the program goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/ADetailTables.h"
#include "database/ARecordParts.h"
#include "platform/Paths.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/TamperTable.h"

namespace {

void Tamper(const std::string& path, const std::string& sql) { testsupport::TamperTable(path, sql); }

}  // namespace

TEST_F(DbTest, DamagedTablesAreRefusedWithTheDamagedReport) {
    struct Case {
        const char* what;
        bool inSubDirectory;  // else the main file
        const char* file;
        const char* sql;
        const char* named;  // the field the report names, or nullptr
    };
    const Case cases[] = {
        // A 16-bit field turned into 4096 bytes of the file's choosing.
        {"16-bit field as 4096 bytes", true, ARecordTable::kFileName,
         "UPDATE _fields SET type = 9, units1 = 4096 WHERE num = 15; UPDATE data SET f15 = randomblob(4096)",
         "field: CallCount"},
        {"longer text", true, APhoneTable::kFileName, "UPDATE _fields SET units1 = 4000 WHERE num = 3", "field: Text"},
        {"field missing", true, APhoneTable::kFileName, "DELETE FROM _fields WHERE num = 7; ALTER TABLE data DROP COLUMN f7",
         "field: "},
        {"unknown field type", true, ARecordTable::kFileName, "UPDATE _fields SET type = 99 WHERE num = 2", nullptr},
        {"NULL key list", true, ARecordTable::kFileName, "UPDATE _indexes SET keys = NULL WHERE num = 0", nullptr},
        {"unknown field type in the main file", false, nullptr, "UPDATE _fields SET type = 77 WHERE num = 1", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Create("Db" + std::to_string(++n) + ".db");
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            MRecord r;
            dbtest::FillRecord(r, "Smith");
            ASSERT_TRUE(db.AddRecord(r, true));
        }
        DbiUseIdleTime();
        ADBFileSet files(path.c_str());
        std::string file = c.inSubDirectory ? JoinPath(files.GetSubDirectory().View(), c.file) : path;
        Tamper(file, c.sql);
        MScriptedPrompt prompt;
        ADatabase db(files);
        // Tables read with each record are opened then: either way nothing of them is read.
        if (db.Open()) {
            MRecord back;
            EXPECT_FALSE(db.ReadRecord(back, 1.0));
        }
        ASSERT_FALSE(prompt.Texts().empty());
        std::string text = prompt.Texts()[0];
        EXPECT_NE(text.find("-2F01: The table file is damaged"), std::string::npos) << text;
        EXPECT_NE(text.find("table: " + file), std::string::npos) << text;
        if (c.named) {
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
        }
        db.Close();
    }
}

namespace {

// A phone database with contacts "Smith" (id 1) and "Jones" (id 2), then changed by `sql` in
// its contact table.
std::string ContactsChangedBy(const std::string& path, const std::string& sql) {
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        EXPECT_TRUE(db.Open());
        for (const char* last : {"Smith", "Jones"}) {
            MRecord r;
            dbtest::FillRecord(r, last);
            EXPECT_TRUE(db.AddRecord(r));
        }
    }
    DbiUseIdleTime();
    ADBFileSet files(path.c_str());
    Tamper(JoinPath(files.GetSubDirectory().View(), ARecordTable::kFileName), sql);
    return path;
}

}  // namespace

TEST_F(DbTest, ContactsWithTheSameIdAreWalkedToTheEnd) {
    // The unique id index dropped and every contact stored twice.
    std::string path = ContactsChangedBy(Create(),
                                         "DROP INDEX x0; CREATE TEMP TABLE t AS SELECT * FROM data; "
                                         "UPDATE t SET rid = rid + 1000; INSERT INTO data SELECT * FROM t");
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    ASSERT_EQ(db.GetRecordCount(), 4u);
    // Each walk is bounded here so that one that would never end shows as too many steps.
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        ASSERT_TRUE(db.SetOrder(0, ascending));
        std::vector<double> ids;
        ASSERT_TRUE(db.GoFirst());
        do ids.push_back(db.GetCurrentId());
        while (ids.size() < 10 && db.MoveNext());
        EXPECT_EQ(ids.size(), 4u);
        // From past the end back to the first.
        int back = 0;
        while (back < 10 && db.MovePrevious()) ++back;
        EXPECT_EQ(back, 4);
        for (uint32_t n = 1; n <= 4; ++n) {
            ASSERT_TRUE(db.GoToPosition(n)) << n;
            EXPECT_EQ(db.GetPosition(), n);
        }
        EXPECT_FALSE(db.GoToPosition(5));
    }
    MRecord back;
    ASSERT_TRUE(db.ReadRecord(back, 2.0));
    EXPECT_STREQ(back.GetLastName(), "Jones");
    EXPECT_TRUE(db.GoToId(1.0));
    MRecord r;
    dbtest::FillRecord(r, "Brown");
    ASSERT_TRUE(db.AddRecord(r));
    EXPECT_EQ(r.GetId(), 3.0);
}

TEST_F(DbTest, AContactIdPastTheUsableRangeIsReportedAndAddingGoesOn) {
    const struct {
        const char* what;
        const char* id;
    } cases[] = {{"1e308", "1e308"}, {"2^53, where one more is the same number", "9007199254740992.0"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = ContactsChangedBy(Create("Big" + std::to_string(++n) + ".db"),
                                             std::string("UPDATE data SET f1 = ") + c.id + " WHERE f1 = 2");
        ADBFileSet files(path.c_str());
        MScriptedPrompt prompt;
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_NE(prompt.Texts()[0].find("too large"), std::string::npos) << prompt.Texts()[0];
        for (const char* last : {"Brown", "Green"}) {
            MRecord r;
            dbtest::FillRecord(r, last);
            ASSERT_TRUE(db.AddRecord(r)) << last;
            MRecord back;
            ASSERT_TRUE(db.ReadRecord(back, r.GetId()));
            EXPECT_STREQ(back.GetLastName(), last);
        }
        EXPECT_EQ(db.GetRecordCount(), 4u);
        EXPECT_EQ(prompt.Texts().size(), 1u);
    }
}

// A name another program wrote longer than its field is read cut in whole letters, record by
// record and in a run of the list (which takes the stored values from a scan): the letter whose
// mark does not fit goes whole, never left bare.
TEST_F(DbTest, ANameWrittenLongerThanItsFieldIsReadInWholeLetters) {
    const std::string acute = "e\xCC\x81";
    std::string written, kept;  // 29 characters end after the letter of the 15th mark
    for (int i = 0; i < 300; ++i) written += acute;
    for (int i = 0; i < 14; ++i) kept += acute;
    const std::string path = ContactsChangedBy(Create(), "UPDATE data SET f5 = '" + written + "' WHERE f1 = 1");
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    EXPECT_EQ(std::string(r.GetLastName()), kept);

    ASSERT_TRUE(db.SetOrder(0, true));
    MRecord buffer;
    std::vector<std::string> names;
    EXPECT_EQ(db.ReadPositions(1, 2, ARecordParts{}, buffer,
                               [&](uint32_t, double, MRecord* record) {
                                   if (record) names.emplace_back(record->GetLastName());
                                   return true;
                               }),
              2u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Jones", kept}));
}
