/*
 * Turns the text of an edit into lines and back, and decides what an integer edit accepts.
 * StringsOf and AddStrings carry lines between a vector and an MArray, while SplitEditLines and
 * JoinEditLines convert between lines and one text. The integer rules share LeadingNumber, whose
 * cap keeps over-long numbers comparable with an int range.
 */
#include "foundation/MEditText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "foundation/MArray.h"
#include "foundation/MString.h"
#include "platform/TextCase.h"

namespace {

// Cuts a UTF-8 text to at most `limit` characters, in whole letters.
std::string CutCharacters(const std::string& s, size_t limit) { return s.substr(0, Utf8PrefixBytes(s, limit)); }

// The leading "[+-]digits" of a text as a value clamped to the 64-bit range (so that a long
// number stays out of any int range); no digits give 0.
int64_t LeadingNumber(std::string_view t) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int64_t v = 0;
    constexpr int64_t kCap = int64_t{1} << 40;  // far outside any int, no overflow
    // Once v reaches the cap, each further digit is clamped back to it, so v * 10 + 9 stays far
    // below the 64-bit limit.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = std::min(kCap, v * 10 + (t[i] - '0'));
    return negative ? -v : v;
}

}  // namespace

std::vector<std::string> StringsOf(const MArray& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.GetSize(); ++i) {
        const auto* s = dynamic_cast<const MString*>(array.GetAt(i));
        // A null element fails the cast too; its empty text keeps the indexes in step with the
        // array.
        out.push_back(s ? s->ToStdString() : std::string());
    }
    return out;
}

void AddStrings(MArray& array, const std::vector<std::string>& texts, bool unique) {
    for (const auto& t : texts) {
        if (unique) {
            array.FindOrAddString(t.c_str(), true);
        } else {
            MStringHandle s(new MString(t));
            array.Add(s.Get());
        }
    }
}

std::vector<std::string> SplitEditLines(std::string_view text, bool unique) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of("\r\n", start);
        std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string line;
        for (char c : raw)
            if (c != '\x03') line += c;
        // The cut comes before the duplicate test, so with unique two lines that differ only past
        // the limit count as equal.
        line = CutCharacters(line, kEditLineLimit);
        if (!(unique && line.empty())) {
            if (!unique || std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
        }
        if (end == std::string_view::npos) break;
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        // "a\n" gives one line and "a\n\n" gives "a" and an empty line, which matches the break
        // JoinEditLines puts after each line.
        if (start >= text.size()) break;  // a final line break ends the last line
    }
    return out;
}

std::string JoinEditLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        // The cast is needed where char is signed, since 0xFE would then compare as -2. UTF-8
        // never uses this byte, so no letter is damaged.
        for (char c : line) out += (static_cast<unsigned char>(c) == 0xFE) ? '\t' : c;
        out += '\n';
    }
    return out;
}

MEditIntCreation ParseEditIntCreationText(std::string_view text) {
    MEditIntCreation r;
    if (text.size() > 255) text = text.substr(0, 255);
    // The minimum: after any leading ':' up to the next ':'.
    size_t minStart = text.find_first_not_of(':');
    if (minStart == std::string_view::npos) return r;
    size_t colon = text.find(':', minStart);
    if (colon == std::string_view::npos) return r;
    std::string_view minPart = text.substr(minStart, colon - minStart);
    // The maximum: after the ':' and any '|' up to the next '|'.
    size_t maxStart = text.find_first_not_of('|', colon + 1);
    if (maxStart == std::string_view::npos) return r;
    size_t bar = text.find('|', maxStart);
    std::string_view maxPart =
        text.substr(maxStart, bar == std::string_view::npos ? std::string_view::npos : bar - maxStart);
    auto toInt = [](std::string_view s) {
        int64_t v = LeadingNumber(s);
        return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    };
    // "-5:10|3" arrives here with -5, 10 and a bar before "3"; "5" or "5:" has returned earlier
    // with hasRange still false.
    r.hasRange = true;
    r.minimum = toInt(minPart);
    r.maximum = toInt(maxPart);
    if (bar != std::string_view::npos) r.visibleText = std::string(text.substr(bar + 1));
    return r;
}

int EditIntTextLimit(int minimum, int maximum) {
    char a[16], b[16];
    int la = std::snprintf(a, sizeof a, "%d", minimum);
    int lb = std::snprintf(b, sizeof b, "%d", maximum);
    // A range of -100 to 20 gives 4, the length of "-100".
    return std::max({la, lb, 1});
}

bool EditIntAcceptsKey(char32_t ch, bool signAllowed, std::u32string_view decimalSeparator,
                       std::u32string_view thousandsSeparator) {
    if (ch == 8 || ch == '.' || (ch >= '0' && ch <= '9')) return true;
    if (ch == '+' || ch == '-') return signAllowed;
    if (!decimalSeparator.empty() && ch == decimalSeparator.front()) return true;
    if (!thousandsSeparator.empty() && ch == thousandsSeparator.front()) return true;
    return false;
}

bool EditIntTextInRange(std::string_view text, int minimum, int maximum) {
    // Both would read as 0 and fail a range such as 5 to 10, so an emptied field would be refused.
    if (text.empty() || text.compare("-") == 0) return true;
    int64_t v = LeadingNumber(text);
    return v >= minimum && v <= maximum;
}
