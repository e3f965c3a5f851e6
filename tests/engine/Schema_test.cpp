// The descriptions a table file keeps are checked on open: a file whose fields or indexes the
// engine cannot use is refused as damaged before any row is read by them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/engine/EngineFixture.h"
#include "tests/support/TamperTable.h"

using namespace enginetest;

namespace {

void Tamper(const std::string& path, const std::string& sql) { testsupport::TamperTable(path, sql); }

// Adds a description and a real column for each number from `from` to `to`, both included, so that
// descriptions and columns still agree and only the number of fields is out of bounds. Called with
// 8 and 70 on a table of seven fields, it leaves 70.
std::string ManyFields(int from, int to) {
    std::string sql;
    for (int n = from; n <= to; ++n) {
        // SQLite adds a NOT NULL column only with a default that is not NULL; the default also
        // gives the row already stored a value.
        sql += "INSERT INTO _fields VALUES(" + std::to_string(n) + ", 'F" + std::to_string(n) + "', 5, 0, 0, 0);" +
               "ALTER TABLE data ADD COLUMN f" + std::to_string(n) + " INTEGER NOT NULL DEFAULT 0;";
    }
    return sql;
}

}  // namespace

// Each case damages its own copy of one sound file, so a refusal can come only from that case's
// statement.
TEST_F(EngineTest, DamagedDescriptionsAreRefusedBeforeAnyRowIsRead) {
    struct Case {
        const char* what;
        std::string sql;
    };
    // Numbers just past 16 bits are there because cutting them short would make them look valid:
    // 65537 would become 1, a usable size or key field, and 65536 would become index 0. Field
    // numbers start at 1, so a 0 in a key list names no field.
    const Case cases[] = {
        {"unknown field type", "UPDATE _fields SET type = 99 WHERE num = 4"},
        {"text without room", "UPDATE _fields SET units1 = 0 WHERE num = 2"},
        {"text larger than supported", "UPDATE _fields SET units1 = 60000 WHERE num = 2"},
        {"bytes larger than supported", "UPDATE _fields SET units1 = 65000 WHERE num = 7"},
        {"negative size", "UPDATE _fields SET units1 = -1 WHERE num = 2"},
        {"size past 16 bits", "UPDATE _fields SET units1 = 65537 WHERE num = 2"},
        {"gap in the field numbers", "UPDATE _fields SET num = 9 WHERE num = 7"},
        {"more fields than supported", ManyFields(8, 70)},
        {"field without its column", "ALTER TABLE data DROP COLUMN f7"},
        {"no fields", "DELETE FROM _fields"},
        {"NULL key list", "UPDATE _indexes SET keys = NULL WHERE num = 0"},
        {"empty key list", "UPDATE _indexes SET keys = '' WHERE num = 0"},
        {"key field out of range", "UPDATE _indexes SET keys = '99' WHERE num = 0"},
        {"key field zero", "UPDATE _indexes SET keys = '2,0' WHERE num = 1"},
        {"key field number past 16 bits", "UPDATE _indexes SET keys = '65537' WHERE num = 0"},
        {"key list not numbers", "UPDATE _indexes SET keys = '1;DROP' WHERE num = 0"},
        {"BLOB key field", "UPDATE _indexes SET keys = '6' WHERE num = 1"},
        {"more key fields than supported", "UPDATE _indexes SET keys = '1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1' WHERE num = 1"},
        {"index number past 16 bits", "UPDATE _indexes SET num = 65536 WHERE num = 1"},
        {"unknown index flags", "UPDATE _indexes SET flags = 64 WHERE num = 1"},
    };
    std::string sound = People();
    {
        Cur w(db, sound);
        ASSERT_EQ(w.Insert(1, "Smith"), kDbiOk);
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = Path("CASE" + std::to_string(++n) + ".DB");
        // The number goes up before use, giving CASE1.DB, CASE2.DB and so on; copy_file fails if
        // its target exists, so every case needs a new name.
        std::filesystem::copy_file(sound, p);
        Tamper(p, c.sql);
        Cur r(db, p);
        EXPECT_EQ(r.open, kDbiStorageError);
        // The refusal must also tell the caller which table is damaged, and leave no cursor handle
        // behind.
        EXPECT_EQ(Context(kEcTableName), AsContext(p));
        EXPECT_EQ(r.h, nullptr);
    }
}

TEST_F(EngineTest, AFieldTheFileDescribesDifferentlyIsReportedAsTheFileHasIt) {
    // A 16-bit field turned into 4096 bytes is a table the engine can serve; the record buffer
    // and the descriptions say so, for callers to compare with what they expect.
    std::string p = People();
    DbiUseIdleTime();
    Tamper(p, "UPDATE _fields SET type = 9, units1 = 4096 WHERE num = 4; UPDATE data SET f4 = zeroblob(4096)");
    Cur c(db, p);
    ASSERT_EQ(c.open, kDbiOk);
    DbiCursorProps props;
    ASSERT_EQ(DbiGetCursorProps(c.h, &props), kDbiOk);
    // At least 4096, not exactly: the buffer holds the other fields as well.
    EXPECT_GE(props.recordBufferSize, 4096u);
    // DbiGetFieldDescs is given no array length, so the array must have room for every field of
    // the table.
    std::vector<DbiFieldDesc> descs(props.fieldCount);
    ASSERT_EQ(DbiGetFieldDescs(c.h, descs.data()), kDbiOk);
    // Descriptions are stored from 0 while field numbers start at 1: field 4, the one changed, is
    // descs[3].
    EXPECT_EQ(descs[kCount - 1].type, kFldBytes);
    EXPECT_EQ(descs[kCount - 1].units1, 4096);
    // The text field was not touched and must still be described as before.
    EXPECT_EQ(descs[kLast - 1].type, kFldZString);
    EXPECT_EQ(descs[kLast - 1].units1, 30);
}

TEST_F(EngineTest, TextCopiedOutNeverPassesTheFieldsRoom) {
    // A record buffer whose text has no terminator within the field (a caller's damaged buffer)
    // still copies at most the field's room, terminator included.
    std::string p = People();
    Cur c(db, p);
    // Seven is the number of fields in this table; a field added to it needs a larger array here.
    DbiFieldDesc descs[7];
    ASSERT_EQ(DbiGetFieldDescs(c.h, descs), kDbiOk);
    const DbiFieldDesc& last = descs[kLast - 1];
    // Fills the whole field, its last byte included, so that no zero is left to stop the copy.
    std::memset(c.buf.data() + last.offset, 'x', last.length);
    // The 16 spare bytes keep an overrun inside the vector, and the '#' filling makes it visible.
    std::vector<char> dest(last.length + 16, '#');
    ASSERT_EQ(DbiGetField(c.h, kLast, c.b(), dest.data(), nullptr), kDbiOk);
    // The terminator takes the field's last byte, so at most length - 1 bytes of text come out;
    // the byte after it must be untouched.
    EXPECT_EQ(dest[last.length - 1], 0);
    EXPECT_EQ(dest[last.length], '#');
}

TEST_F(EngineTest, FieldsChangedUnderAnOpenCursorKeepTheLayoutCallersSizedFor) {
    std::string p = People();
    Cur c(db, p);
    ASSERT_EQ(c.Insert(1, "Smith"), kDbiOk);
    DbiCursorProps before;
    ASSERT_EQ(DbiGetCursorProps(c.h, &before), kDbiOk);
    // Creating an index changes the schema of the file, which SQLite makes known to connections
    // already open; updating a row of _fields alone would not.
    Tamper(p, "UPDATE _fields SET type = 9, units1 = 4096 WHERE num = 4; CREATE INDEX extra ON data(f2)");
    DbiCursorProps after;
    ASSERT_EQ(DbiGetCursorProps(c.h, &after), kDbiOk);
    // Callers allocate their record buffer once by this size. If it grew under an open cursor, the
    // next read could write past that buffer.
    EXPECT_EQ(after.recordBufferSize, before.recordBufferSize);
    DbiSetToBegin(c.h);
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(c.Text(kLast), "Smith");
}

TEST_F(EngineTest, DamagedRowsNeitherLoopNorHide) {
    std::string sound = People();
    {
        Cur w(db, sound);
        for (double id : {1.0, 2.0, 3.0}) ASSERT_EQ(w.Insert(id, "N" + std::to_string(int(id))), kDbiOk);
    }
    DbiUseIdleTime();
    struct Case {
        const char* what;
        const char* sql;
        std::vector<double> ids;  // in primary order
    };
    // The copied rows leave out rid, so they get row ids of their own, and three rows become six
    // with each Id twice. In the last case rows 2 and 3 get row ids that sort below row 1's, yet
    // the primary order must stay 1, 2, 3.
    const Case cases[] = {
        {"duplicate primary keys",
         "DROP INDEX x0; INSERT INTO data(_blank, f1, f2, f3, f4, f5, f7) SELECT _blank, f1, f2, f3, f4, f5, f7 FROM data",
         {1, 1, 2, 2, 3, 3}},
        {"stored count too low", "UPDATE _count SET n = 0", {1, 2, 3}},
        {"stored count too high", "UPDATE _count SET n = 1000", {1, 2, 3}},
        {"stored count negative", "UPDATE _count SET n = -5", {1, 2, 3}},
        {"negative row ids", "UPDATE data SET rid = -rid WHERE f1 >= 2", {1, 2, 3}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = Path("ROWS" + std::to_string(++n) + ".DB");
        std::filesystem::copy_file(sound, p);
        Tamper(p, c.sql);
        Cur r(db, p);
        ASSERT_EQ(r.open, kDbiOk);
        // The count must come from the rows themselves: stored counts of 0, 1000 and -5 all have
        // to give 3.
        EXPECT_EQ(r.Count(), c.ids.size());
        // The walk stops after one row more than expected: with three rows, at the fourth. A
        // cursor that goes round in circles thus fails the comparison instead of hanging the test.
        std::vector<double> ids;
        DbiSetToBegin(r.h);
        while (ids.size() <= c.ids.size() && r.Next() == kDbiOk) ids.push_back(r.Id());
        EXPECT_EQ(ids, c.ids);
        // The same bound holds for the walk back from the end.
        std::vector<double> back;
        DbiSetToEnd(r.h);
        while (back.size() <= c.ids.size() && r.Prior() == kDbiOk) back.push_back(r.Id());
        EXPECT_EQ(back.size(), c.ids.size());
        // The number of a row before any number was asked for reads the whole order.
        uint32_t first = 0;
        DbiSetToBegin(r.h);
        ASSERT_EQ(r.Next(), kDbiOk);
        ASSERT_EQ(DbiGetSeqNo(r.h, &first), kDbiOk);
        EXPECT_EQ(first, 1u);
        // By number from the end, as the list's scroll bar reads them.
        uint32_t last = 0;
        ASSERT_EQ(DbiSetToSeqNo(r.h, uint32_t(c.ids.size())), kDbiOk);
        ASSERT_EQ(DbiGetRecord(r.h, kDbiNoLock, r.b(), nullptr), kDbiOk);
        ASSERT_EQ(DbiGetSeqNo(r.h, &last), kDbiOk);
        EXPECT_EQ(last, c.ids.size());
        // Row numbers run from 1 to the count, so with six rows 6 is the last and 7 is past the
        // end.
        EXPECT_EQ(DbiSetToSeqNo(r.h, uint32_t(c.ids.size() + 1)), kDbiEof);
        // The count was not only right for this open: the file keeps it mended.
        sqlite3* s = nullptr;
        // Reads the stored count through plain SQLite, not the engine, and read-only, so that
        // looking at it cannot change it.
        ASSERT_EQ(sqlite3_open_v2(p.c_str(), &s, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(s, "SELECT n FROM _count", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(st, 0), int64_t(c.ids.size()));
        // The count table must still hold exactly one row, mended in place and not added to.
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
}
