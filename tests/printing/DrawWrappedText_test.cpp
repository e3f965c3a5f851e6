// Multi-line text into a rectangle: line breaks, word breaks, cut words, alignment and tabs,
// measured on a surface whose characters all have one width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/APrintSurface.h"
#include "printing/DrawWrappedText.h"

namespace {

// Every character 10 units wide, lines 20 apart; records what is drawn.
class FixedPitchSurface : public APrintSurface {
public:
    struct Line {
        int x, y;
        std::string text;
        bool operator==(const Line&) const = default;
    };
    bool StartDoc(std::string_view) override { return true; }
    bool StartPage() override { return true; }
    bool EndPage() override { return true; }
    bool EndDoc() override { return true; }
    void AbortDoc() override {}
    bool SetCopyCount(int) override { return false; }
    std::string DeviceName() const override { return "fixed"; }
    int PageWidth() const override { return 850; }
    int PageHeight() const override { return 1100; }
    void SelectFont(const APrintFont*) override {}
    void SetTextColor(uint32_t) override {}
    void DrawRectangle(int, int, int, int) override {}
    void DrawTextLine(int x, int y, std::string_view text) override { lines.push_back({x, y, std::string(text)}); }
    int TextWidth(std::string_view text) override {
        int n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n * 10;
    }
    int LineHeight() override { return 20; }
    std::vector<Line> lines;
};

TEST(DrawWrappedText, BreaksAtBlanksCutsLongWordsAndAligns) {
    struct Case {
        const char* text;
        int width;
        unsigned flags;
        std::vector<FixedPitchSurface::Line> expected;
    } cases[] = {
        // Lines at line breaks, each a line height lower (y upward).
        {"ab\r\ncd\nef", 100, kLabelTextFormat, {{0, 0, "ab"}, {0, -20, "cd"}, {0, -40, "ef"}}},
        // The last blank that fits; the blank is not drawn.
        {"hello world again", 120, kLabelTextFormat, {{0, 0, "hello world"}, {0, -20, "again"}}},
        // A word wider than the label is cut after the last character that fits.
        {"abcdefghij", 40, kLabelTextFormat, {{0, 0, "abcd"}, {0, -20, "efgh"}, {0, -40, "ij"}}},
        // Characters beyond ASCII are never split.
        {"äöüäöü", 30, kLabelTextFormat, {{0, 0, "äöü"}, {0, -20, "äöü"}}},
        // Centred and right lines.
        {"ab", 100, kLabelTextFormat | kDtCenter, {{40, 0, "ab"}}},
        {"ab", 100, kLabelTextFormat | kDtRight, {{80, 0, "ab"}}},
        // Tabs move to the next multiple of eight characters.
        {"a\tb", 200, kLabelTextFormat, {{0, 0, "a       b"}}},
        // A trailing line break draws no extra line; empty lines keep their place.
        {"a\r\n\r\nb\r\n", 100, kLabelTextFormat, {{0, 0, "a"}, {0, -40, "b"}}},
        // Without word break nothing is cut.
        {"hello world", 30, kDtNoClip, {{0, 0, "hello world"}}},
    };
    for (const Case& c : cases) {
        FixedPitchSurface surface;
        DrawWrappedText(surface, c.text, 0, 0, c.width, -100, c.flags);
        EXPECT_EQ(surface.lines, c.expected) << c.text;
    }
}

TEST(DrawWrappedText, ANarrowOrEmptyRectangleStillEnds) {
    FixedPitchSurface surface;
    // Narrower than one character: one character per line, never an endless loop.
    DrawWrappedText(surface, "abc", 0, 0, 5, -100, kLabelTextFormat);
    EXPECT_EQ(surface.lines.size(), 3u);
    surface.lines.clear();
    DrawWrappedText(surface, "abc def", 0, 0, 0, -100, kLabelTextFormat);
    ASSERT_EQ(surface.lines.size(), 1u);
    EXPECT_EQ(surface.lines[0].text, "abc def");
    // Text that is not valid UTF-8 (a line opening with continuation bytes) still wraps and
    // ends; the stray bytes stay with the first character.
    surface.lines.clear();
    DrawWrappedText(surface, "\x80\x80\x80" "abc", 0, 0, 5, -100, kLabelTextFormat);
    std::string joined;
    for (const auto& line : surface.lines) joined += line.text;
    EXPECT_EQ(joined, "\x80\x80\x80" "abc");
    EXPECT_LE(surface.lines.size(), 4u);
}

}  // namespace
