#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "platform/TextCase.h"

TEST(TextCase, FoldsLettersBeyondAscii) {
    struct Case {
        const char* in;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"abc xyz", "ABC XYZ", "abc xyz"},
        {"müller", "MÜLLER", "müller"},
        {"ÆØÅ æøå", "ÆØÅ ÆØÅ", "æøå æøå"},
        {"αβγ ΔΕΖ", "ΑΒΓ ΔΕΖ", "αβγ δεζ"},
        {"москва", "МОСКВА", "москва"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUpper(c.in), c.upper) << c.in;
        EXPECT_EQ(Utf8ToLower(c.in), c.lower) << c.in;
    }
}

TEST(TextCase, ComparesWithoutCaseAndSortsBracketAfterZ) {
    EXPECT_EQ(Utf8CompareNoCase("Müller", "MÜLLER"), 0);
    EXPECT_LT(Utf8CompareNoCase("abc", "abd"), 0);
    EXPECT_LT(Utf8CompareNoCase("ab", "abc"), 0);
    EXPECT_GT(Utf8CompareNoCase("[", "z"), 0);  // upper-case folding: 'Z' (0x5A) < '[' (0x5B)
    EXPECT_LT(Utf8CompareNoCase("Zebra", "Ära"), 0);
}

// Every index keeps its rows in this order: the comparison must answer as folding each
// character on its own does, also where ASCII and other characters, letters that fold to
// ASCII ("ı", "ſ") and invalid bytes meet.
TEST(TextCase, ComparisonAnswersAsFoldingEachCharacterDoes) {
    auto folded = [](std::string_view s) {
        std::vector<char32_t> out;
        for (size_t pos = 0; pos < s.size();) {
            size_t start = pos;
            char32_t cp = Utf8Decode(s, pos);
            if (pos - start == 1 && cp >= 0x80) {
                out.push_back(0x110000 + cp);
                continue;
            }
            std::string up = Utf8ToUpper(s.substr(start, pos - start));
            size_t k = 0;
            out.push_back(Utf8Decode(up, k));
        }
        return out;
    };
    const std::vector<std::string> texts = {
        "", "a", "A", "z", "[", "_", "~", "abc", "ABD", "ab", "Adams10", "adams9", "Müller", "MULLER", "müller",
        "ıx", "IX", "ſa", "SA", "sa", "a\xff", "A\xfe", "\xc3", "\xc3\xa4", "Ä", "ä", "Zebra", "Ära", "a b", "a\tb",
        // Long texts, alike for eight bytes or more, then apart by case, a letter, an accent
        // or an invalid byte, or one the other's start.
        "abcdefg", "abcdefgh", "ABCDEFGH", "abcdefgh1", "abcdefghijklmnop", "ABCDEFGHIJKLMNOP", "abcdefghijklmnoq",
        "abcdefghijklmnopq", "abcdefgHäIJ", "ABCDEFGHÄij", "abcdefgh\xffij", "abcdefghıjklmnop", "Smithsonian 12",
        "SMITHSONIAN 12", "Smithsonian 2", "abcdefgä", "abcdefgÄ", "ABCDEFGÄx",
        "abcdefg[", "ABCDEFGz", "aBcDeFgHiJkLmNoPq", "AbCdEfGhIjKlMnOpQ", "abCDefGH[jklmnop", "ABcdEFghZJKLMNOP",
    };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            std::vector<char32_t> fa = folded(a), fb = folded(b);
            int want = fa < fb ? -1 : (fb < fa ? 1 : 0);
            int got = Utf8CompareNoCase(a, b);
            EXPECT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), want) << '"' << a << "\" vs \"" << b << '"';
        }
    }
}

TEST(TextCase, InvalidBytesPassThroughAndCountAsOneCharacter) {
    std::string bad = "a\xff" "b\xc3";  // stray byte and a cut two-byte sequence
    EXPECT_EQ(Utf8ToUpper(bad), "A\xff" "B\xc3");
    EXPECT_EQ(Utf8Length(bad), 4u);
    EXPECT_NE(Utf8CompareNoCase(bad, "AB"), 0);
}

TEST(TextCase, PrefixNeverSplitsACharacter) {
    std::string s = "aé€😀b";  // 1 + 2 + 3 + 4 + 1 bytes
    EXPECT_EQ(Utf8Length(s), 5u);
    EXPECT_EQ(Utf8PrefixBytes(s, 0), 0u);
    EXPECT_EQ(Utf8PrefixBytes(s, 2), 3u);
    EXPECT_EQ(Utf8PrefixBytes(s, 4), 10u);
    EXPECT_EQ(Utf8PrefixBytes(s, 99), s.size());
    // At and around the number of bytes: as many characters as bytes, or fewer.
    EXPECT_EQ(Utf8PrefixBytes(s, 5), s.size());
    EXPECT_EQ(Utf8PrefixBytes(s, s.size()), s.size());
    EXPECT_EQ(Utf8PrefixBytes("abc", 3), 3u);
    EXPECT_EQ(Utf8PrefixBytes("abc", 2), 2u);
    EXPECT_EQ(Utf8PrefixBytes("a\xc3", 1), 1u);
    EXPECT_EQ(Utf8PrefixBytes("a\xc3", 2), 2u);
}

// A limit in bytes (a buffer's room) and the first character keep whole characters: Cyrillic of
// two bytes, CJK of three, an emoji of four, a combining mark (a character of its own) and bytes
// that are no UTF-8 (each a character of one byte).
TEST(TextCase, CutsInBytesEndBetweenCharacters) {
    const std::string text = "aС東😀e\xCC\x81\xFF!";  // a, С(2), 東(3), 😀(4), e, U+0301(2), a stray byte, !
    // The byte where each byte's character begins.
    const size_t starts[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11, 13, 14};
    ASSERT_EQ(text.size(), std::size(starts));
    for (size_t pos = 0; pos < text.size(); ++pos) {
        EXPECT_EQ(Utf8CharStart(text, pos), starts[pos]) << pos;
        EXPECT_EQ(Utf8FitBytes(text, pos), starts[pos]) << pos;
    }
    EXPECT_EQ(Utf8CharStart(text, 99), 99u);
    EXPECT_EQ(Utf8FitBytes(text, 99), text.size());
    // A continuation byte with no lead before it is a character of its own.
    EXPECT_EQ(Utf8CharStart("\x81\x82", 1), 1u);
    EXPECT_EQ(Utf8CharStart("a\xA1\xA1\xA1\xA1", 4), 4u);

    const std::pair<std::string, std::string> firsts[] = {
        {"", ""}, {"Северная", "С"}, {"東京", "東"}, {"😀 Smile", "😀"}, {"\xCC\x81" "e", "\xCC\x81"}, {"\xD0", "\xD0"}};
    for (const auto& [whole, first] : firsts) EXPECT_EQ(Utf8FirstChar(whole), first) << whole;

    // Into a field of 6 bytes: at most 5 of whole characters, zeros after them.
    const std::pair<std::string, std::string> fields[] = {
        {"abcdefg", "abcde"}, {"СССС", "СС"}, {"東京", "東"}, {"a😀b", "a😀"}, {"😀😀", "😀"}, {"e\xCC\x81\xCC\x81", "e\xCC\x81\xCC\x81"}};
    for (const auto& [whole, kept] : fields) {
        char field[6];
        std::memset(field, 'x', sizeof field);
        EXPECT_EQ(Utf8CopyField(field, sizeof field, whole), kept.size()) << whole;
        EXPECT_EQ(std::string(field), kept);
        for (size_t i = kept.size(); i < sizeof field; ++i) EXPECT_EQ(field[i], 0) << whole;
    }
}
