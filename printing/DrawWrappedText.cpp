#include "printing/DrawWrappedText.h"

#include "printing/APrintSurface.h"

namespace wrapdetail {

std::vector<std::string> SplitAndExpand(std::string_view text, bool expandTabs) {
    std::vector<std::string> lines(1);
    size_t column = 0;  // characters on the current line, for the tab stops
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
            column = 0;
            continue;
        }
        if (c == '\t' && expandTabs) {
            size_t blanks = 8 - column % 8;
            lines.back().append(blanks, ' ');
            column += blanks;
            continue;
        }
        lines.back() += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
    return lines;
}

std::vector<size_t> CharStarts(std::string_view line) {
    // The first character starts at 0 even where the text opens with stray continuation bytes
    // (text from a hand-edited file need not be valid UTF-8); they belong to it.
    std::vector<size_t> starts;
    if (!line.empty()) starts.push_back(0);
    for (size_t i = 1; i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(line.size());
    return starts;
}

}  // namespace wrapdetail

int DrawWrappedText(APrintSurface& surface, std::string_view text, int left, int top, int right, int bottom,
                    unsigned flags) {
    (void)bottom;  // nothing is clipped
    const int width = right - left;
    std::vector<std::string> lines =
        WrapTextLines(text, width, flags, [&](std::string_view s) { return surface.TextWidth(s); });
    // A text that ends with a line break has no line after it to draw.
    while (!lines.empty() && lines.back().empty() && lines.size() > 1) lines.pop_back();
    const int step = surface.LineHeight();
    int y = top;
    int drawn = 0;
    for (const std::string& line : lines) {
        if (!line.empty()) {
            int x = left;
            if (flags & (kDtCenter | kDtRight)) {
                int w = surface.TextWidth(line);
                x = (flags & kDtRight) ? right - w : left + (width - w) / 2;
            }
            surface.DrawTextLine(x, y, line);
        }
        ++drawn;
        y -= step;
    }
    return drawn;
}
