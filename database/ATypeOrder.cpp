#include "database/ATypeOrder.h"

std::string JoinTypeOrder(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (name.find(',') == std::string::npos) {
            text += name;
        } else {
            // The empty entry before it cannot come from a plain name (none is empty): it
            // tells the reader that a quoted name follows.
            text += ",\"";
            for (char c : name) {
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
