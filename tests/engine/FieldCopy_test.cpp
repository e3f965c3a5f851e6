// Record buffers and the typed copies of fields in and out of them.
#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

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
    const char raw[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    // 31 characters, several of two bytes: the field keeps the first 30 whole characters.
    std::string longName = "ÄÖÜäöüßéèêÀÁÂÃÅÇÑÒÓÔÕØÙÚÛÝàáâãX";
    ASSERT_EQ(DbiPutField(c.h, kId, b, &id), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kLast, b, longName.c_str()), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kCount, b, &count), kDbiOk);
    ASSERT_EQ(DbiPutField(c.h, kRaw, b, raw), kDbiOk);
    ASSERT_EQ(DbiInsertRecord(c.h, kDbiNoLock, b), kDbiOk);

    std::vector<char> fresh(c.buf.size());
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
    EXPECT_EQ(std::string(text), longName.substr(0, longName.size() - 1));
    ASSERT_EQ(DbiGetField(c.h, kSerial, fresh.data(), &serial, &blank), kDbiOk);
    EXPECT_EQ(serial, 1);  // numbered by the engine
    ASSERT_EQ(DbiGetField(c.h, kFirst, fresh.data(), text, &blank), kDbiOk);
    EXPECT_TRUE(blank);
    EXPECT_STREQ(text, "");

    // Putting null blanks a field again; field numbers are checked.
    ASSERT_EQ(DbiPutField(c.h, kCount, fresh.data(), nullptr), kDbiOk);
    ASSERT_EQ(DbiGetField(c.h, kCount, fresh.data(), &gotCount, &blank), kDbiOk);
    EXPECT_TRUE(blank);
    EXPECT_EQ(gotCount, 0);
    EXPECT_EQ(DbiGetField(c.h, 0, b, text, nullptr), kDbiInvalidField);
    EXPECT_EQ(DbiPutField(c.h, 8, b, text), kDbiInvalidField);
}
