/*
 * Checks conversion between UTF-8 and the single-byte code pages 1252, 437 and 850, first with
 * fixed strings, then with a round trip of every byte value. The lossless flag is an output, so
 * each test that passes it first sets it to the opposite of the expected answer; a converter that
 * left it alone would fail. The last test covers UTF-8 validation and the decoding of bytes whose
 * encoding is not known.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

TEST(CodePageTest, Windows1252BothWays) {
    // é, €, the typographic quotes and Œ live in different ranges of the code page.
    const std::string bytes = "Caf\xE9 \x80 \x93quoted\x94 \x8C \xFF";
    const std::string utf8 = "Café € “quoted” Œ ÿ";
    EXPECT_EQ(Cp1252ToUtf8(bytes), utf8);
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp1252(utf8, &lossless), bytes);
    EXPECT_TRUE(lossless);
    EXPECT_TRUE(FitsWindows1252(utf8));
}

TEST(CodePageTest, EveryByteOfEveryCodePageSurvivesTheRoundTrip) {
    std::string all;
    // Byte 0 is included, so the string is built by appending; a literal would end at it. The
    // counter is an int because a char cannot reach 256.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (MCodePage cp : {MCodePage::kWindows1252, MCodePage::kOem437, MCodePage::kOem850}) {
        std::string utf8 = CodePageToUtf8(all, cp);
        EXPECT_TRUE(IsValidUtf8(utf8));
        bool lossless = false;
        EXPECT_EQ(Utf8ToCodePage(utf8, cp, &lossless), all) << static_cast<int>(cp);
        EXPECT_TRUE(lossless);
    }
    // The undefined bytes of Windows-1252 read as the control characters of their number.
    EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
}

TEST(CodePageTest, OemCodePagesDifferWhereTheyShould) {
    // 0x9B is ¢ in 437 and ø in 850; 0xE1 is ß in both; 0x82 é in both.
    EXPECT_EQ(CodePageToUtf8("\x9B\xE1\x82", MCodePage::kOem437), "¢ßé");
    EXPECT_EQ(CodePageToUtf8("\x9B\xE1\x82", MCodePage::kOem850), "øßé");
    EXPECT_EQ(Utf8ToCodePage("Ø", MCodePage::kOem850), "\x9D");
    bool lossless = true;
    // 437 has no Ø, so one '?' takes its place and the flag turns false.
    EXPECT_EQ(Utf8ToCodePage("Ø", MCodePage::kOem437, &lossless), "?");
    EXPECT_FALSE(lossless);
}

TEST(CodePageTest, CharactersOutsideTheCodePageAreReported) {
    struct Case {
        const char* text;
        bool fits;
        const char* cp1252;
    } cases[] = {
        {"plain ASCII", true, "plain ASCII"},
        {"Ελληνικά", false, "????????"},
        {"Müller ☎ 5", false, "M\xFCller ? 5"},
        {"Ž and ž", true, "\x8E and \x9E"},
        {"\xC3", false, "?"},            // a cut-off character
        {"a\xE9z", false, "a?z"},        // Windows-1252 bytes are not UTF-8
        {"", true, ""},
    };
    // One '?' stands for a lost character, not for a byte: the eight Greek letters take 16 bytes
    // and give eight marks. After a broken sequence the conversion goes on with the next
    // character, so the z after \xE9 survives.
    for (const auto& c : cases) {
        bool lossless = !c.fits;
        EXPECT_EQ(FitsWindows1252(c.text), c.fits) << c.text;
        EXPECT_EQ(Utf8ToCp1252(c.text, &lossless), c.cp1252) << c.text;
        EXPECT_EQ(lossless, c.fits) << c.text;
    }
}

TEST(CodePageTest, Utf8ValidityAndDecodingUnknownText) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},           {"abc", true},          {"Grüße ☎ 𝄞", true},
        {"\xC3", false},      {"\x80", false},        {"\xC0\xAF", false},  // overlong '/'
        {"\xED\xA0\x80", false},                       // surrogate
        {"\xF4\x90\x80\x80", false},                   // past U+10FFFF
        {"\xE2\x98", false},  {"ok\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;

    // The byte order mark is dropped. The literal is split before "e" because e is a hex digit and
    // would extend the \x9F escape.
    EXPECT_EQ(DecodeTextBytes("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e"), "Grüße");
    EXPECT_EQ(DecodeTextBytes("Gr\xC3\xBC\xC3\x9F" "e"), "Grüße");
    // \xFC\xDF is not valid UTF-8, so the bytes are read as Windows-1252, giving üß.
    EXPECT_EQ(DecodeTextBytes("Gr\xFC\xDF" "e"), "Grüße");
}
