// INI files as the settings readers see them (they may be edited by hand or come from
// elsewhere): every reader over the file, then a write that must read back. A value read to a
// limit is the whole value cut in whole letters: a start of it, within the limit, ending where
// a letter begins (where ICU's breaks over the whole value, found from its start, say so).
//
// The readers find sections and keys through tables built once per change of the file; what
// they find must be what a plain walk through the file's lines finds (the first section of the
// name, the first key of the name in it, names matching without case), also for the names
// spelled in other cases. Each input is written in place over the last one, as an editor
// writes: a reader that kept the last file's tables would be caught here too.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "fuzz/FuzzTempFile.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"

namespace {

void CheckCut(const std::string& cut, const std::string& whole, size_t limit) {
    if (cut.size() > whole.size() || whole.compare(0, cut.size(), cut) != 0) __builtin_trap();
    if (Utf8Length(cut) > limit) __builtin_trap();
    if (Utf8LetterStart(whole, cut.size()) != cut.size()) __builtin_trap();
    if (cut.size() == whole.size() || cut.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, whole.data(), static_cast<int64_t>(whole.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(breaks, text, &status);
    if (U_FAILURE(status)) __builtin_trap();
    int32_t at = ubrk_first(breaks);
    while (at != UBRK_DONE && static_cast<size_t>(at) < cut.size()) at = ubrk_next(breaks);
    ubrk_close(breaks);
    utext_close(text);
    if (at == UBRK_DONE || static_cast<size_t>(at) != cut.size()) __builtin_trap();
}

// ---- the file walked line by line, as plainly as its rules are written --------------------
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

struct WalkedSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // key, value as read
};

std::vector<WalkedSection> Walk(std::string_view text) {
    std::vector<WalkedSection> sections;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view t = Trim(raw);
        if (t.empty() || t.front() == ';') continue;
        if (t.front() == '[') {
            const size_t close = t.rfind(']');
            const std::string_view inner = close == std::string_view::npos || close == 0 ? t.substr(1) : t.substr(1, close - 1);
            sections.push_back({std::string(Trim(inner)), {}});
            continue;
        }
        const size_t eq = t.find('=');
        const std::string_view key = Trim(t.substr(0, eq));
        if (key.empty() || sections.empty()) continue;
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(t.substr(eq + 1));
        sections.back().entries.emplace_back(std::string(key), std::string(Unquote(value)));
    }
    return sections;
}

bool Same(std::string_view a, std::string_view b) {
    const bool same = Utf8CompareNoCase(a, b) == 0;
    // Names the comparison finds equal are found through their hashes: they must hash alike.
    if (same && Utf8HashNoCase(a) != Utf8HashNoCase(b)) __builtin_trap();
    return same;
}

const WalkedSection* FirstSection(const std::vector<WalkedSection>& walked, std::string_view name) {
    for (const WalkedSection& s : walked)
        if (Same(s.name, Trim(name))) return &s;
    return nullptr;
}

std::optional<std::string> FirstValue(const WalkedSection* section, std::string_view key) {
    if (!section) return std::nullopt;
    for (const auto& [k, v] : section->entries)
        if (Same(k, Trim(key))) return v;
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::PrivateFile("ini", "fuzz.ini");
    if (!fuzzsupport::WriteInput(path, data, size)) return 0;
    const std::vector<WalkedSection> walked = Walk(std::string_view(reinterpret_cast<const char*>(data), size));

    // The sections each once, as first written, in file order.
    std::vector<std::string> names;
    for (const WalkedSection& s : walked) {
        bool seen = false;
        for (const std::string& n : names) seen = seen || Same(n, s.name);
        if (!seen) names.push_back(s.name);
    }
    if (ReadProfileSections(path) != names) __builtin_trap();

    int sections = 0;
    for (const std::string& section : names) {
        if (++sections > 8) break;
        const WalkedSection* first = FirstSection(walked, section);
        std::vector<std::string> keys;
        for (const auto& entry : first->entries) {
            bool seen = false;
            for (const std::string& k : keys) seen = seen || Same(k, entry.first);
            if (!seen) keys.push_back(entry.first);
        }
        if (ReadProfileKeys(path, section) != keys) __builtin_trap();
        int probed = 0;
        for (const std::string& key : keys) {
            if (++probed > 32) break;
            const std::string value = ReadProfileString(path, section, key, "default");
            if (value.size() > kProfileReadLimit * 4) __builtin_trap();
            const std::string whole = ReadProfileString(path, section, key, "default", kProfileNoLimit);
            if (std::optional<std::string>(whole) != FirstValue(first, key)) __builtin_trap();
            CheckCut(value, whole, kProfileReadLimit);
            const size_t small = whole.size() % 7;
            CheckCut(ReadProfileString(path, section, key, "default", small), whole, small);
            (void)ReadProfileInt(path, section, key, 7);
            // The names in other cases find what a walk finds for them.
            for (const std::string& spelled : {Utf8ToUpper(key), Utf8ToLower(key)}) {
                const std::string sectionSpelled = Utf8ToLower(section);
                if (FindProfileString(path, sectionSpelled, spelled) != FirstValue(FirstSection(walked, sectionSpelled), spelled))
                    __builtin_trap();
            }
        }
        (void)ReadProfileEntries(path, section);
    }
    if (WriteProfileString(path, "Fuzz Section", "Fuzz Key", "written value")) {
        auto back = FindProfileString(path, "Fuzz Section", "Fuzz Key");
        if (!back || *back != "written value") __builtin_trap();
    }
    return 0;
}
