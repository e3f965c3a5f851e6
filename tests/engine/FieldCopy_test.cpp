// Record buffers and the typed copies of fields in and out of them.
#include <gtest/gtest.h>

#include "tests/engine/EngineFixture.h"
#include "tests/support/TamperTable.h"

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

namespace {
std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
}  // namespace

// A text longer than its field of 30 characters is cut in whole letters as a reader sees them,
// whether the program puts it or another program wrote the row: a letter whose marks, pair or
// joined emoji do not all fit is left out whole, never kept bare or halved.
TEST_F(EngineTest, StoredTextKeepsWholeLetters) {
    const std::string acute = "e\xCC\x81", flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string syllable = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";  // Hangul jamo L V T
    const struct {
        const char* what;
        std::string value, kept;
    } cases[] = {
        {"e and a combining acute", "x" + Repeated(acute, 300), "x" + Repeated(acute, 14)},
        {"two marks on each letter", Repeated("o\xCC\x88\xCC\xA3", 100), Repeated("o\xCC\x88\xCC\xA3", 10)},
        {"flags", "x" + Repeated(flag, 300), "x" + Repeated(flag, 14)},
        {"a family joined by ZWJ", "x" + Repeated(family, 300), "x" + Repeated(family, 5)},
        {"Hangul syllables of jamo", "x" + Repeated(syllable, 300), "x" + Repeated(syllable, 9)},
        {"letters that fit exactly", Repeated(acute, 15), Repeated(acute, 15)},
    };
    std::string p = People();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Cur cur(db, p);
            ASSERT_EQ(DbiPutField(cur.h, kLast, cur.b(), c.value.c_str()), kDbiOk);
            char text[DbiTextBytes(30)] = {};
            ASSERT_EQ(DbiGetField(cur.h, kLast, cur.b(), text, nullptr), kDbiOk);
            EXPECT_EQ(std::string(text), c.kept);
            double id = 1;
            ASSERT_EQ(DbiPutField(cur.h, kId, cur.b(), &id), kDbiOk);
            ASSERT_EQ(DbiInsertRecord(cur.h, kDbiNoLock, cur.b()), kDbiOk);
        }
        // The whole text written into the row behind the engine's back.
        std::string quoted;
        for (char ch : c.value) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        testsupport::TamperTable(p, "UPDATE data SET f2 = '" + quoted + "'");
        Cur cur(db, p);
        ASSERT_EQ(DbiSetToBegin(cur.h), kDbiOk);
        ASSERT_EQ(DbiGetNextRecord(cur.h, kDbiNoLock, cur.b(), nullptr), kDbiOk);
        char text[DbiTextBytes(30)] = {};
        ASSERT_EQ(DbiGetField(cur.h, kLast, cur.b(), text, nullptr), kDbiOk);
        EXPECT_EQ(std::string(text), c.kept);
        ASSERT_EQ(DbiDeleteRecord(cur.h, nullptr), kDbiOk);
    }
}
