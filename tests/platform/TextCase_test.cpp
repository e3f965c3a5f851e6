#include <gtest/gtest.h>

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
