// Damaged phone databases through the program's database layer: a table whose file describes
// its fields otherwise than the program does, or that the engine cannot use at all, is
// refused with the damaged result's report before any row is read; the program goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "database/ADetailTables.h"
#include "platform/Paths.h"
#include "tests/database/DbTestSupport.h"

namespace {

void Tamper(const std::string& path, const std::string& sql) {
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
    // The text indexes name this collation; any order will do for changing the file.
    sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr, [](void*, int la, const void* a, int lb, const void* b) {
        int n = std::memcmp(a, b, size_t(std::min(la, lb)));
        return n ? n : la - lb;
    });
    char* err = nullptr;
    int rc = sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(s);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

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
