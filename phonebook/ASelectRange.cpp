/*
 * Reads the typed From and To texts as numbers and decides whether they make a range.
 */
#include "phonebook/ASelectRange.h"

#include <charconv>

namespace {

long Decimal(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    long value = 0;
    // Parsing stops at the first character that is no digit: "12ab" gives 12, and "abc" leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

bool IsSelectRangeAcceptable(std::string_view from, std::string_view to) {
    return !from.empty() && !to.empty() && Decimal(to) >= Decimal(from);
}

int SelectRangeValue(std::string_view text) {
    if (text.empty()) return 0;
    long value = Decimal(text);
    if (value <= 0) return 1;
    return value > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int>(value);
}
