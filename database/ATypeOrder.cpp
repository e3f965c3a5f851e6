#include "database/ATypeOrder.h"

#include <algorithm>

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string JoinTypeOrder(const std::vector<std::string>& names) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const std::string& name : names) {
        if (name.find(',') == std::string::npos && std::none_of(name.begin(), name.end(), IsControl)) {
            text += name;
        } else {
            // The empty entry before it cannot come from a plain name (none is empty): it
            // tells the reader that a quoted name follows.
            text += ",\"";
            for (char c : name) {
                if (IsControl(c)) {
                    const auto u = static_cast<unsigned char>(c);
                    text += '"';
                    text += kHex[u >> 4];
                    text += kHex[u & 0x0F];
                    continue;
                }
                if (c == '"') text += '"';
                text += c;
            }
            text += '"';
        }
        text += ',';
    }
    return text;
}

namespace {

// A quoted name starting at `at` (on its opening quote): its text and the place after the
// comma that ends it (or the end of the text). False when the quote is not closed or the
// closing quote is followed by anything but a comma or the end.
bool ReadQuoted(std::string_view text, size_t at, std::string& name, size_t& next) {
    name.clear();
    size_t i = at + 1;
    while (i < text.size()) {
        if (text[i] != '"') {
            name += text[i++];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '"') {
            name += '"';
            i += 2;
            continue;
        }
        // A control character by its code; only control characters are written so, so any
        // other code does not close the entry either.
        if (i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            const char c = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            if (!IsControl(c)) return false;
            name += c;
            i += 3;
            continue;
        }
        if (i + 1 == text.size()) {
            next = text.size();
            return true;
        }
        if (text[i + 1] != ',') return false;
        next = i + 2;
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> SplitTypeOrder(std::string_view text) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ',') {
            ++at;
            std::string name;
            size_t next = 0;
            if (at < text.size() && text[at] == '"' && ReadQuoted(text, at, name, next)) {
                if (!name.empty()) names.push_back(std::move(name));
                at = next;
            }
            continue;
        }
        size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) comma = text.size();
        names.emplace_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return names;
}
