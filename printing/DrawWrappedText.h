#pragma once
// Multi-line text into a rectangle of a print surface: labels, envelopes and the Test Page
// draw their texts with it.
#include <string>
#include <string_view>
#include <vector>

class APrintSurface;

// Format flags (the justification bits and the flags that labels pass).
inline constexpr unsigned kDtLeft = 0x0000;
inline constexpr unsigned kDtCenter = 0x0001;
inline constexpr unsigned kDtRight = 0x0002;
inline constexpr unsigned kDtWordBreak = 0x0010;
inline constexpr unsigned kDtExpandTabs = 0x0040;
inline constexpr unsigned kDtNoClip = 0x0100;
inline constexpr unsigned kDtExternalLeading = 0x0200;
inline constexpr unsigned kDtNoPrefix = 0x0800;
// What a label sheet starts with, before its justification is added.
inline constexpr unsigned kLabelTextFormat = 0xB50;

// The lines `text` is drawn as: split at line breaks (CR LF, LF or CR); with kDtExpandTabs a
// tab moves to the next multiple of 8 characters; with kDtWordBreak a line wider than `width`
// (hundredths of an inch) is cut after its last blank that fits, else after the last character
// that fits (at least one character), and the rest goes on the next line. A width of 0 or less
// breaks nothing. `measure` gives a text's width.
template <typename Measure>
std::vector<std::string> WrapTextLines(std::string_view text, int width, unsigned flags, Measure measure);

// Draws `text` into the rectangle (left, top) - (right, bottom), y upward: the lines of
// WrapTextLines, each aligned left, centred (kDtCenter) or right (kDtRight), the first at the
// top, each next one a line height lower. Nothing is clipped. Returns the number of lines.
int DrawWrappedText(APrintSurface& surface, std::string_view text, int left, int top, int right, int bottom,
                    unsigned flags);

// ---- implementation of the template ----
namespace wrapdetail {
std::vector<std::string> SplitAndExpand(std::string_view text, bool expandTabs);
// Byte offsets of the character starts of `line` and its end.
std::vector<size_t> CharStarts(std::string_view line);
}  // namespace wrapdetail

template <typename Measure>
std::vector<std::string> WrapTextLines(std::string_view text, int width, unsigned flags, Measure measure) {
    std::vector<std::string> out;
    for (std::string& line : wrapdetail::SplitAndExpand(text, (flags & kDtExpandTabs) != 0)) {
        if (!(flags & kDtWordBreak) || width <= 0) {
            out.push_back(std::move(line));
            continue;
        }
        std::string_view rest(line);
        do {
            if (measure(rest) <= width) {
                out.emplace_back(rest);
                break;
            }
            // The longest run of whole characters that fits, found by halving (widths grow
            // with the length), at least one character.
            std::vector<size_t> starts = wrapdetail::CharStarts(rest);
            size_t lo = 1, hi = starts.size() - 1;  // characters
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (measure(rest.substr(0, starts[mid])) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            size_t cut = starts[lo];
            // Prefer the last blank within what fits; the blank itself is dropped.
            size_t blank = rest.substr(0, cut + (cut < rest.size() && rest[cut] == ' ' ? 1 : 0)).rfind(' ');
            size_t next = cut;
            if (blank != std::string_view::npos && blank > 0) {
                cut = blank;
                next = blank + 1;
            }
            out.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(next);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        } while (!rest.empty());
    }
    return out;
}
