/*
 * Pins down the text rules of edit controls: splitting and joining lines, reading the creation
 * text of an integer edit, and judging its keys and its whole content.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/MEditText.h"

using Lines = std::vector<std::string>;

TEST(MEditText, SplitsLinesWithAndWithoutTheUniqueFlag) {
    EXPECT_EQ(SplitEditLines("a\r\n\r\nb", false), (Lines{"a", "", "b"}));
    EXPECT_EQ(SplitEditLines("a\r\n\r\nb", true), (Lines{"a", "b"}));
    // The final newline ends the second line and opens no empty third one.
    EXPECT_EQ(SplitEditLines("x\nx\n", true), (Lines{"x"}));
    EXPECT_EQ(SplitEditLines("x\nx\n", false), (Lines{"x", "x"}));
    EXPECT_EQ(SplitEditLines("a\x03z", false), (Lines{"az"}));
    EXPECT_TRUE(SplitEditLines("", false).empty());
    // Long lines are cut at the limit, never inside a character.
    std::string longLine(kEditLineLimit - 1, 'a');
    longLine += "ää";
    Lines cut = SplitEditLines(longLine, false);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], std::string(kEditLineLimit - 1, 'a') + "ä");
}

TEST(MEditText, JoinsLinesTurningTheListTabMarkIntoTab) {
    // The literal is split because "c" is a hex digit and would otherwise join the \xFE escape.
    // The last line gets a newline too.
    EXPECT_EQ(JoinEditLines({"a", "b\xFE" "c"}), "a\nb\tc\n");
    EXPECT_EQ(JoinEditLines({}), "");
}

TEST(MEditText, ReadsIntegerEditCreationTexts) {
    struct Case {
        const char* text;
        bool hasRange;
        int min, max;
        const char* visible;
    } cases[] = {
        {"1:12|5", true, 1, 12, "5"},
        {"1:12", true, 1, 12, ""},
        {"12", false, 0, 0, ""},
        {"1:", false, 0, 0, ""},
        {"::-5:10|7", true, -5, 10, "7"},
        {"1:||5|3", true, 1, 5, "3"},
        {"x:y|z", true, 0, 0, "z"},
        {"0:99999999999|1", true, 0, INT_MAX, "1"},
    };
    // Runs of ':' and '|' count as one separator, so "1:||5|3" reads as 1, 5 and 3. Fewer than two
    // parts give no range, letters read as 0, and too large a number is held at INT_MAX.
    for (const auto& c : cases) {
        MEditIntCreation r = ParseEditIntCreationText(c.text);
        EXPECT_EQ(r.hasRange, c.hasRange) << c.text;
        if (c.hasRange) {
            EXPECT_EQ(r.minimum, c.min) << c.text;
            EXPECT_EQ(r.maximum, c.max) << c.text;
        }
        EXPECT_EQ(r.visibleText, c.visible) << c.text;
    }
    // The limit is the length of the longer bound, sign included: "-100" needs 4 characters and
    // "-2147483648" needs 11.
    EXPECT_EQ(EditIntTextLimit(1, 12), 2);
    EXPECT_EQ(EditIntTextLimit(-100, 5), 4);
    EXPECT_EQ(EditIntTextLimit(INT_MIN, INT_MAX), 11);
}

TEST(MEditText, IntegerKeysAndWholeTextRange) {
    EXPECT_TRUE(EditIntAcceptsKey('7', false, U".", U","));
    EXPECT_TRUE(EditIntAcceptsKey('.', false, U",", U"."));
    EXPECT_TRUE(EditIntAcceptsKey(',', false, U",", U"."));
    EXPECT_FALSE(EditIntAcceptsKey('-', false, U".", U","));
    EXPECT_TRUE(EditIntAcceptsKey('-', true, U".", U","));
    EXPECT_FALSE(EditIntAcceptsKey('a', true, U".", U","));
    EXPECT_FALSE(EditIntAcceptsKey(3, true, U".", U","));  // Ctrl+C as a character
    EXPECT_TRUE(EditIntAcceptsKey(U'\u00A0', false, U".", U"\u00A0"));

    struct Case {
        const char* text;
        int min, max;
        bool ok;
    } cases[] = {
        {"", 1, 12, true},     {"-", 1, 12, true},       {"5", 1, 12, true},
        {"53", 1, 12, false},  {"1,5", 1, 1, true},      {"0", 1, 12, false},
        // The whole number counts, however long: a seventh digit is not ignored.
        {"1000000", 0, 999999, false}, {"99999999999999999999", INT_MIN, INT_MAX, false},
        {"-2147483648", INT_MIN, INT_MAX, true},
    };
    // Unfinished input ("" or "-") passes although 0 is refused. "1,5" fits 1 to 1, so what
    // follows the comma does not count.
    for (const auto& c : cases) EXPECT_EQ(EditIntTextInRange(c.text, c.min, c.max), c.ok) << c.text;
}
