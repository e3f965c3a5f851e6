// Record buffers, typed fields, BLOBs and row writes.
#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

// Two buffers are in play: `b` is filled and inserted, `fresh` is read back from the table, so the
// values checked below come from the stored row and not from what the test just put.
TEST_F(EngineTest, TypedFieldsRoundTripWithBlankFlags) {
    std::string p = People();
    Cur c(db, p);
    void* b = c.b();
    bool blank = false;
    // A fresh record is blank everywhere.
    for (uint16_t f : {kId, kLast, kCount, kRaw}) {
        ASSERT_EQ(DbiGetField(c.h, f, b, nullptr, &blank), kDbiOk);
        EXPECT_TRUE(blank) << f;
    }
    double id = 7.5;
    int16_t count = -12;
    // Zero bytes sit between the values, so a copy that stopped at the first zero would lose all
    // but one byte.
    const char raw[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    // 31 characters, several of two bytes: the field keeps the first 30 whole characters.
    std::string longName = "ÄÖÜäöüßéèêÀÁÂÃÅÇÑÒÓÔÕØÙÚÛÝàáâãX";
    ASSERT_EQ(DbiPutField(c.h, kId, b, &id), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kLast, b, longName.c_str()), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kCount, b, &count), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kRaw, b, raw), kDbiOk);
    ASSERT_EQ(DbiInsertRecord(c.h, kDbiNoLock, b), kDbiOk);

    std::vector<char> fresh(c.buf.size());
    // No seek is needed, because the insert leaves the cursor on the new row.
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, fresh.data(), nullptr), kDbiOk);
    double gotId = 0;
    int16_t gotCount = 0;
    int32_t serial = 0;
    char gotRaw[8] = {};
    char text[DbiTextBytes(30)] = {};
    ASSERT_EQ(DbiGetField(c.h, kId, fresh.data(), &gotId, &blank), kDbiOk);
    EXPECT_FALSE(blank);
    EXPECT_EQ(gotId, 7.5);
    ASSERT_EQ(DbiGetField(c.h, kCount, fresh.data(), &gotCount, nullptr), kDbiOk);
    EXPECT_EQ(gotCount, -12);
    ASSERT_EQ(DbiGetField(c.h, kRaw, fresh.data(), gotRaw, nullptr), kDbiOk);
    EXPECT_EQ(std::string(gotRaw, 8), std::string(raw, 8));  // zero bytes kept
    ASSERT_EQ(DbiGetField(c.h, kLast, fresh.data(), text, nullptr), kDbiOk);
    // Dropping one byte drops exactly one character, since the trailing X is the only single-byte
    // letter: 31 characters become 30, which is 60 bytes.
    EXPECT_EQ(std::string(text), longName.substr(0, longName.size() - 1));
    ASSERT_EQ(DbiGetField(c.h, kSerial, fresh.data(), &serial, &blank), kDbiOk);
    EXPECT_EQ(serial, 1);  // numbered by the engine
    // `text` still holds the long name here, so the empty result shows that reading a blank field
    // overwrites the caller's buffer.
    ASSERT_EQ(DbiGetField(c.h, kFirst, fresh.data(), text, &blank), kDbiOk);
    EXPECT_TRUE(blank);
    EXPECT_STREQ(text, "");

    // Putting null blanks a field again; field numbers are checked.
    ASSERT_EQ(DbiPutField(c.h, kCount, fresh.data(), nullptr), kDbiOk);
    // `gotCount` was -12 before this call; a blank number must come back as 0 as well as being
    // flagged.
    ASSERT_EQ(DbiGetField(c.h, kCount, fresh.data(), &gotCount, &blank), kDbiOk);
    EXPECT_TRUE(blank);
    EXPECT_EQ(gotCount, 0);
    EXPECT_EQ(DbiGetField(c.h, 0, b, text, nullptr), kDbiInvalidField);
    // The table's fields run from 1 to 7 (kRaw), so 0 and 8 are the nearest numbers outside the
    // range.
    EXPECT_EQ(DbiPutField(c.h, 8, b, text), kDbiInvalidField);
}

TEST_F(EngineTest, AutoIncrementNeverGivesANumberTwice) {
    std::string p = People();
    Cur c(db, p);
    // Rereads the row the cursor stands on, because the number is given at the insert and has to
    // be fetched from the table. A failed read leaves 0, which matches none of the expected
    // numbers.
    auto serial = [&] {
        int32_t s = 0;
        DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr);
        DbiGetField(c.h, kSerial, c.b(), &s, nullptr);
        return s;
    };
    ASSERT_EQ(c.Insert(1, "a"), kDbiOk);
    EXPECT_EQ(serial(), 1);
    ASSERT_EQ(c.Insert(2, "b"), kDbiOk);
    EXPECT_EQ(serial(), 2);
    // Deletes the row holding the highest number, 2. Numbering by the largest remaining value plus
    // one would give 2 again; the next insert must get 3.
    ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
    ASSERT_EQ(c.Insert(3, "c"), kDbiOk);
    EXPECT_EQ(serial(), 3);
}

TEST_F(EngineTest, BlobsOpenWriteAtOffsetsTruncateReadAndFree) {
    std::string p = People();
    Cur c(db, p);
    void* b = c.b();
    double id = 1;
    DbiPutField(c.h, kId, b, &id);
    EXPECT_EQ(DbiPutBlob(c.h, b, kNotes, 0, 3, "abc"), kDbiBlobNotOpen);
    ASSERT_EQ(DbiOpenBlob(c.h, b, kNotes, kDbiReadWrite), kDbiOk);
    ASSERT_EQ(DbiTruncateBlob(c.h, b, kNotes, 0), kDbiOk);
    ASSERT_EQ(DbiPutBlob(c.h, b, kNotes, 0, 6, "ADDR\x03\x00"), kDbiOk);
    // Offset 6 is the current end, so this appends and the size becomes 9. Lengths are passed
    // explicitly because the data contains zero bytes.
    ASSERT_EQ(DbiPutBlob(c.h, b, kNotes, 6, 3, "x\0y"), kDbiOk);
    ASSERT_EQ(DbiPutBlob(c.h, b, kNotes, 7, 2, "zz"), kDbiOk);  // overwrite inside
    // The BLOB ends at 9, so writing at 20 would leave a gap; it is refused, not padded.
    EXPECT_EQ(DbiPutBlob(c.h, b, kNotes, 20, 1, "q"), kDbiInvalidBlobOffset);
    ASSERT_EQ(DbiInsertRecord(c.h, kDbiNoLock, b), kDbiOk);
    ASSERT_EQ(DbiFreeBlob(c.h, b, kNotes), kDbiOk);

    // Opens, reads whole and frees the BLOB in the given buffer, so it can be called again on the
    // same one. It uses EXPECT because a fatal ASSERT cannot return from a lambda that yields a
    // value.
    auto read = [&](void* buf) {
        uint32_t size = 0, got = 0;
        EXPECT_EQ(DbiOpenBlob(c.h, buf, kNotes, kDbiReadOnly), kDbiOk);
        EXPECT_EQ(DbiGetBlobSize(c.h, buf, kNotes, &size), kDbiOk);
        std::string data(size, '\0');
        EXPECT_EQ(DbiGetBlob(c.h, buf, kNotes, 0, size, data.data(), &got), kDbiOk);
        EXPECT_EQ(got, size);
        EXPECT_EQ(DbiFreeBlob(c.h, buf, kNotes), kDbiOk);
        return data;
    };
    std::vector<char> row(c.buf.size());
    ASSERT_EQ(c.SeekId(1), kDbiOk);
    // The seek stops just before the matching row, and this step is what reads it.
    ASSERT_EQ(DbiGetNextRecord(c.h, kDbiNoLock, row.data(), nullptr), kDbiOk);
    EXPECT_EQ(read(row.data()), std::string("ADDR\x03\x00xzz", 9));

    // A read-only BLOB refuses writes; a read past the end is refused, at the end gives 0.
    ASSERT_EQ(DbiOpenBlob(c.h, row.data(), kNotes, kDbiReadOnly), kDbiOk);
    EXPECT_EQ(DbiPutBlob(c.h, row.data(), kNotes, 0, 1, "q"), kDbiBlobReadOnly);
    // Starts at a nonzero value so that the 0 expected below must have been written by the call.
    uint32_t got = 7;
    char sink[4];
    EXPECT_EQ(DbiGetBlob(c.h, row.data(), kNotes, 9, 4, sink, &got), kDbiOk);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(DbiGetBlob(c.h, row.data(), kNotes, 10, 1, sink, &got), kDbiInvalidBlobOffset);
    DbiFreeBlob(c.h, row.data(), kNotes);

    // Modifying other fields keeps the BLOB; opening it for writing and truncating empties it.
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, row.data(), nullptr), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kLast, row.data(), "changed"), kDbiOk);
    // The `true` frees the row lock taken with the read, so the next change has to lock the row
    // again.
    ASSERT_EQ(DbiModifyRecord(c.h, row.data(), true), kDbiOk);
    EXPECT_EQ(read(row.data()), std::string("ADDR\x03\x00xzz", 9));
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, row.data(), nullptr), kDbiOk);
    ASSERT_EQ(DbiOpenBlob(c.h, row.data(), kNotes, kDbiReadWrite), kDbiOk);
    ASSERT_EQ(DbiTruncateBlob(c.h, row.data(), kNotes, 0), kDbiOk);
    ASSERT_EQ(DbiModifyRecord(c.h, row.data(), true), kDbiOk);
    ASSERT_EQ(DbiFreeBlob(c.h, row.data(), kNotes), kDbiOk);
    EXPECT_EQ(read(row.data()), "");
    EXPECT_EQ(c.Text(kLast), "");  // c's own buffer was not read again
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
    EXPECT_EQ(c.Text(kLast), "changed");
}

TEST_F(EngineTest, ModifyMovesTheRowInItsIndexAndKeepsTheCursorOnIt) {
    std::string p = People();
    Cur w(db, p);
    for (auto [id, name] : {std::pair{1.0, "A"}, {2.0, "B"}, {3.0, "C"}}) ASSERT_EQ(w.Insert(id, name), kDbiOk);
    // `c` walks the table by name while `w`, which made the rows, uses the primary index.
    Cur c(db, p, "IndexName", 1);
    ASSERT_EQ(c.Next(), kDbiOk);  // A
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    DbiPutField(c.h, kLast, c.b(), "D");
    ASSERT_EQ(DbiModifyRecord(c.h, c.b(), true), kDbiOk);
    uint32_t seq = 0;
    ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
    // Renaming A to D turns the order A, B, C into B, C, D, so the row with Id 1 goes from place 1
    // to place 3.
    EXPECT_EQ(seq, 3u);
    // A cursor left at the old place would return B here; the end of the table shows that it
    // followed its row.
    EXPECT_EQ(c.Next(), kDbiEof);
    EXPECT_EQ(c.All(), (std::vector<double>{2, 3, 1}));
}

TEST_F(EngineTest, ReadOnlyCursorsRefuseWrites) {
    std::string p = People();
    Cur w(db, p);
    ASSERT_EQ(w.Insert(1, "x"), kDbiOk);
    Cur r(db, p, nullptr, 0, kDbiReadOnly);
    // The cursor must stand on a real row, so that the refusals below come from the open mode and
    // not from a missing current row.
    ASSERT_EQ(r.Next(), kDbiOk);
    EXPECT_EQ(r.Insert(2, "y"), kDbiTableReadOnly);
    EXPECT_EQ(DbiGetRecord(r.h, kDbiWriteLock, r.b(), nullptr), kDbiTableReadOnly);
    EXPECT_EQ(DbiModifyRecord(r.h, r.b(), false), kDbiTableReadOnly);
    EXPECT_EQ(DbiDeleteRecord(r.h, nullptr), kDbiTableReadOnly);
    EXPECT_EQ(DbiOpenBlob(r.h, r.b(), kNotes, kDbiReadWrite), kDbiTableReadOnly);
    // Counted through the writable cursor: neither the refused insert nor the refused delete
    // changed the table.
    EXPECT_EQ(w.Count(), 1u);
}
