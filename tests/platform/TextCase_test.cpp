#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstring>
#include <random>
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
// two bytes, CJK of three, an emoji of four, a combining mark (a character of its own, but
// part of its letter) and bytes that are no UTF-8 (each a character of one byte).
TEST(TextCase, CutsInBytesEndBetweenCharacters) {
    const std::string text = "aС東😀e\xCC\x81\xFF!";  // a, С(2), 東(3), 😀(4), e, U+0301(2), a stray byte, !
    // The byte where each byte's character begins, and where its letter begins (e with its
    // mark is one letter).
    const size_t starts[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11, 13, 14};
    const size_t letters[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10, 10, 13, 14};
    ASSERT_EQ(text.size(), std::size(starts));
    for (size_t pos = 0; pos < text.size(); ++pos) {
        EXPECT_EQ(Utf8CharStart(text, pos), starts[pos]) << pos;
        EXPECT_EQ(Utf8FitBytes(text, pos), letters[pos]) << pos;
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

namespace {
const std::string kAcute = "\xCC\x81", kDotBelow = "\xCC\xA3", kDiaeresis = "\xCC\x88";
const std::string kFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", kDe = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
const std::string kIndicatorD = "\xF0\x9F\x87\xA9";
const std::string kZwj = "\xE2\x80\x8D", kMan = "\xF0\x9F\x91\xA8", kWoman = "\xF0\x9F\x91\xA9";
const std::string kGirl = "\xF0\x9F\x91\xA7", kMedium = "\xF0\x9F\x8F\xBD", kRedHair = "\xF0\x9F\xA6\xB0";
const std::string kFamily = kMan + kZwj + kWoman + kZwj + kGirl;
const std::string kJamoL = "\xE1\x84\x80", kJamoV = "\xE1\x85\xA1", kJamoT = "\xE1\x86\xA8";
const std::string kSyllableGa = "\xEA\xB0\x80";  // a precomposed LV syllable
// Devanagari: consonants KA, SSA, TA, RA, JA, NYA, the virama and the vowel sign I.
const std::string kKa = "\xE0\xA4\x95", kSsa = "\xE0\xA4\xB7", kTa = "\xE0\xA4\xA4", kRa = "\xE0\xA4\xB0";
const std::string kJa = "\xE0\xA4\x9C", kNya = "\xE0\xA4\x9E", kVirama = "\xE0\xA5\x8D", kSignI = "\xE0\xA4\xBF";
const std::string kKssa = kKa + kVirama + kSsa, kTra = kTa + kVirama + kRa, kJnya = kJa + kVirama + kNya;
const std::string kKshatrajna = kKssa + kTra + kJnya;  // three conjuncts of three code points each
}  // namespace

// A cut to a number of characters ends between two letters as a reader sees them: a letter
// whose marks, flag partner or joined emoji do not all fit is left out whole.
TEST(TextCase, CutsEndBetweenLetters) {
    const struct {
        const char* what;
        std::string text;
        size_t chars;
        std::string kept;
    } cases[] = {
        {"limit 0", "abc", 0, ""},
        {"limit 1 of ASCII", "abc", 1, "a"},
        {"exactly the text", "x" + ("e" + kAcute), 3, "x" + ("e" + kAcute)},
        {"over the text", "x" + ("e" + kAcute), 9, "x" + ("e" + kAcute)},
        {"a mark past the limit", "x" + ("e" + kAcute), 2, "x"},
        {"a mark past limit 1", "e" + kAcute, 1, ""},
        {"several marks", "o" + kDiaeresis + kDotBelow + "x", 2, ""},
        {"several marks kept", "o" + kDiaeresis + kDotBelow + "x", 3, "o" + kDiaeresis + kDotBelow},
        {"a flag halved", kFr + kDe, 3, kFr},
        {"a flag's first half", kFr, 1, ""},
        {"flags whole", kFr + kDe, 4, kFr + kDe},
        {"an indicator without a pair", kFr + kIndicatorD, 3, kFr + kIndicatorD},
        {"flags after a letter", "x" + kFr + kDe, 4, "x" + kFr},
        {"a family cut after its joiner", kFamily + "x", 4, ""},
        {"a family whole", kFamily + "x", 5, kFamily},
        {"families", kFamily + kFamily, 9, kFamily},
        {"skin tone and joined hair", kMan + kMedium + kZwj + kRedHair, 3, ""},
        {"a joiner after a letter joins no emoji", "a" + kZwj + kWoman, 2, "a" + kZwj},
        {"Hangul jamo", kJamoL + kJamoV + kJamoT + "x", 2, ""},
        {"Hangul jamo whole", kJamoL + kJamoV + kJamoT + "x", 3, kJamoL + kJamoV + kJamoT},
        {"a syllable with a final jamo", kSyllableGa + kJamoT + "x", 1, ""},
        {"a conjunct cut before its second consonant", kKshatrajna + kKshatrajna, 11, kKshatrajna},
        {"a conjunct cut after its first consonant", kKshatrajna + kKshatrajna, 10, kKshatrajna},
        {"conjuncts whole", kKshatrajna + kKshatrajna, 12, kKshatrajna + kKssa},
        {"a conjunct with its vowel sign", kKssa + kSignI + "x", 3, ""},
        {"a virama at the end", "x" + kKa + kVirama, 2, "x"},
        {"a line end", "a\r\nb", 2, "a"},
        {"a line end whole", "a\r\nb", 3, "a\r\n"},
        {"a mark on a stray byte", "\xFF" + kAcute + "x", 1, ""},
        {"a stray byte", "e\xFFx", 2, "e\xFF"},
        {"continuation bytes alone", "\x81\x82", 1, "\x81"},
        {"a cut sequence", "e\xCC", 1, "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text.substr(0, Utf8PrefixBytes(c.text, c.chars)), c.kept);
        // The same cut with room for exactly its bytes, and with a byte less than them.
        EXPECT_EQ(Utf8PrefixBytes(c.text, c.chars, c.kept.size()), c.kept.size());
        EXPECT_EQ(Utf8FitBytes(c.text, c.kept.size()), c.kept.size());
        if (!c.kept.empty()) {
            EXPECT_LT(Utf8PrefixBytes(c.text, c.chars, c.kept.size() - 1), c.kept.size());
        }
        // Positions for taking a text apart still count code points alone.
        EXPECT_LE(Utf8CharOffset(c.text, c.chars), c.text.size());
        EXPECT_GE(Utf8CharOffset(c.text, c.chars), c.kept.size());
    }
    EXPECT_EQ(Utf8CharOffset("x" + ("e" + kAcute), 2), 2u);

    // A field of 9 bytes holds 8: a flag whole, a family (18 bytes) not at all.
    char field[9];
    EXPECT_EQ(Utf8CopyField(field, sizeof field, kFr + kDe), kFr.size());
    EXPECT_EQ(std::string(field), kFr);
    EXPECT_EQ(Utf8CopyField(field, sizeof field, kFamily), 0u);
    EXPECT_EQ(std::string(field), "");
}

namespace {
// ICU's breaks over a whole text, found from its start.
std::vector<char> WholeTextBreaks(const std::string& text) {
    std::vector<char> breaks(text.size() + 1, 0);
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(it, ut, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) breaks[static_cast<size_t>(b)] = 1;
    ubrk_close(it);
    utext_close(ut);
    return breaks;
}
}  // namespace

// Where a letter begins, looked for at any byte, agrees with ICU's breaks over the whole text,
// found from its start, and so do the letters counted: texts made of the code points the rules
// turn on (marks, joiners, regional indicators, emoji and their modifiers, Hangul jamo, Indic
// consonants, viramas and vowel signs, prepended and spacing marks, line ends) and of bytes
// that are no UTF-8.
TEST(TextCase, LetterStartsAgreeWithTheWholeTextsBreaks) {
    const char32_t pool[] = {'a', 'e', '\r', '\n', 0x01, 0x0301, 0x0323, 0x200D, 0x200C, 0xFE0F, 0x1F468,
                             0x1F469, 0x1F467, 0x1F3FD, 0x1F9B0, 0x2764, 0x00A9, 0x1F1E6, 0x1F1EB, 0x1F1F7,
                             0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0xD7B0, 0x0600, 0x0915, 0x0937, 0x0930,
                             0x094D, 0x093F, 0x0903, 0x0995, 0x09CD, 0x09B7, 0x0D15, 0x0D4D};
    const char* const stray[] = {"\xFF", "\xE0\xA4", "\x81", "\xF0\x9F\x87"};
    std::mt19937 random(2024);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (int k = 1 + static_cast<int>(random() % 24); k > 0; --k) {
            if (random() % 16 == 0) text += stray[random() % std::size(stray)];
            else Utf8Append(text, pool[random() % std::size(pool)]);
        }
        const std::vector<char> breaks = WholeTextBreaks(text);
        std::vector<size_t> bounds;
        size_t expected = 0;
        for (size_t pos = 0; pos < text.size(); ++pos) {
            if (breaks[pos]) {
                expected = pos;
                bounds.push_back(pos);
            }
            ASSERT_EQ(Utf8LetterStart(text, pos), expected) << "byte " << pos << " of " << ::testing::PrintToString(text);
        }
        bounds.push_back(text.size());
        ASSERT_EQ(Utf8LetterStart(text, text.size()), text.size());
        ASSERT_EQ(Utf8LetterBounds(text), bounds) << ::testing::PrintToString(text);
        ASSERT_EQ(Utf8LetterCount(text), bounds.size() - 1);
    }
    EXPECT_EQ(Utf8LetterBounds(""), std::vector<size_t>{0});
    EXPECT_EQ(Utf8LetterCount(kKshatrajna + "q" + kAcute + kFr), 5u);
}

// The cuts tell two letters apart without ICU where neither can join the other: two ASCII
// characters but CR LF, and a character below U+0300 after one below U+0600. Nothing there may
// join the letter before it or be prepended to the one after it, nor begin a Hangul syllable,
// a flag or a conjunct.
TEST(TextCase, NoCharacterBelowTheMarksJoinsALetter) {
    for (UChar32 c = 0; c < 0x600; ++c) {
        const auto kind = static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
        EXPECT_TRUE(kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_CR || kind == U_GCB_LF ||
                    (c >= 0x300 && (kind == U_GCB_EXTEND || kind == U_GCB_SPACING_MARK)))
            << std::hex << c << " " << kind;
    }
    // Extended pictographs join only after a joiner, which lies above these.
    EXPECT_EQ(u_getIntPropertyValue(0x200D, UCHAR_GRAPHEME_CLUSTER_BREAK), U_GCB_ZWJ);
}
