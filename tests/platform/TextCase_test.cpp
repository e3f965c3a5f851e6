#include <gtest/gtest.h>

#include <string>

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
}
