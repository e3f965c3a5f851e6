// BLOB fields opened on record buffers.
#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

// Writes a BLOB field piece by piece through a record buffer, stores the record, then reads the
// bytes back through a second buffer. An open BLOB belongs to a buffer and field, so each round
// opens it, works on it and frees it. Writes reach the table with the insert or modify call, which
// comes before the free.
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
    // Bytes 0-5 are already filled, so this appends at 6 and makes the size 9; the next write
    // replaces bytes 7 and 8 without growing it.
    ASSERT_EQ(DbiPutBlob(c.h, b, kNotes, 6, 3, "x\0y"), kDbiOk);
    ASSERT_EQ(DbiPutBlob(c.h, b, kNotes, 7, 2, "zz"), kDbiOk);  // overwrite inside
    EXPECT_EQ(DbiPutBlob(c.h, b, kNotes, 20, 1, "q"), kDbiInvalidBlobOffset);
    ASSERT_EQ(DbiInsertRecord(c.h, kDbiNoLock, b), kDbiOk);
    ASSERT_EQ(DbiFreeBlob(c.h, b, kNotes), kDbiOk);

    // Opens and frees the BLOB itself, so the buffer passed in must not have it open already.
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
    ASSERT_EQ(DbiGetNextRecord(c.h, kDbiNoLock, row.data(), nullptr), kDbiOk);
    // The explicit length 9 keeps the bytes after the embedded NUL, where a plain literal would
    // stop at 5.
    EXPECT_EQ(read(row.data()), std::string("ADDR\x03\x00xzz", 9));

    // A read-only BLOB refuses writes; a read past the end is refused, at the end gives 0.
    ASSERT_EQ(DbiOpenBlob(c.h, row.data(), kNotes, kDbiReadOnly), kDbiOk);
    EXPECT_EQ(DbiPutBlob(c.h, row.data(), kNotes, 0, 1, "q"), kDbiBlobReadOnly);
    // Starts at 7 so that the 0 expected below proves the call wrote the count.
    uint32_t got = 7;
    char sink[4];
    EXPECT_EQ(DbiGetBlob(c.h, row.data(), kNotes, 9, 4, sink, &got), kDbiOk);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(DbiGetBlob(c.h, row.data(), kNotes, 10, 1, sink, &got), kDbiInvalidBlobOffset);
    DbiFreeBlob(c.h, row.data(), kNotes);

    // Modifying other fields keeps the BLOB; opening it for writing and truncating empties it.
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, row.data(), nullptr), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kLast, row.data(), "changed"), kDbiOk);
    ASSERT_EQ(DbiModifyRecord(c.h, row.data(), true), kDbiOk);
    EXPECT_EQ(read(row.data()), std::string("ADDR\x03\x00xzz", 9));
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, row.data(), nullptr), kDbiOk);
    ASSERT_EQ(DbiOpenBlob(c.h, row.data(), kNotes, kDbiReadWrite), kDbiOk);
    ASSERT_EQ(DbiTruncateBlob(c.h, row.data(), kNotes, 0), kDbiOk);
    // The BLOB is still open here, so the truncation is stored with the record.
    ASSERT_EQ(DbiModifyRecord(c.h, row.data(), true), kDbiOk);
    ASSERT_EQ(DbiFreeBlob(c.h, row.data(), kNotes), kDbiOk);
    EXPECT_EQ(read(row.data()), "");
    EXPECT_EQ(c.Text(kLast), "");  // c's own buffer was not read again
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
    EXPECT_EQ(c.Text(kLast), "changed");
}
