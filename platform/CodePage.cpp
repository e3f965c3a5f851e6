/*
 * Converts text through one table per code page, filled from iconv at first use. Reading indexes
 * an array by byte, writing looks the character up in a map. Once built, a table is only read, so
 * several threads can share it. The functions that take UTF-8 step through it with Utf8Decode()
 * and recognise a malformed byte by how far the position moved.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <array>
#include <mutex>
#include <unordered_map>

#include "platform/TextCase.h"

namespace {

// Both directions of one code page: the array is indexed by byte, the map is keyed by character.
struct Table {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, unsigned char> fromUnicode;
};

const char* IconvName(MCodePage cp) {
    switch (cp) {
        case MCodePage::kOem437: return "CP437";
        case MCodePage::kOem850: return "CP850";
        default: return "CP1252";
    }
}

// The code page's 256 characters, asked of iconv one byte at a time. A byte iconv does not
// know (or a code page iconv lacks) stands for the character of the same number.
Table BuildTable(MCodePage cp) {
    Table t;
    iconv_t cd = iconv_open("UTF-8", IconvName(cp));
    for (unsigned b = 0; b < 256; ++b) {
        char32_t ch = b;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in = static_cast<char>(b);
            char out[8];
            char* inp = &in;
            char* outp = out;
            size_t inLeft = 1, outLeft = sizeof out;
            // This call puts the converter back into its initial state, so a byte that failed
            // cannot affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
                std::string_view utf8(out, sizeof out - outLeft);
                size_t pos = 0;
                if (!utf8.empty()) ch = Utf8Decode(utf8, pos);
            }
        }
        t.toUnicode[b] = ch;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    // emplace() keeps the first entry, so if two bytes stood for the same character, the lower one
    // would be written back.
    for (unsigned b = 0; b < 256; ++b) t.fromUnicode.emplace(t.toUnicode[b], static_cast<unsigned char>(b));
    return t;
}

const Table& TableFor(MCodePage cp) {
    static std::once_flag once[3];
    static Table tables[3];
    // Slot 0 is Windows-1252 and takes any other value too, matching the default in IconvName().
    int i = cp == MCodePage::kOem437 ? 1 : cp == MCodePage::kOem850 ? 2 : 0;
    std::call_once(once[i], [&] { tables[i] = BuildTable(cp); });
    return tables[i];
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, MCodePage codePage) {
    const Table& t = TableFor(codePage);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Runs of bytes that stand for themselves go over whole; the others one by one.
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = i;
        // With "ab\xE9c" in Windows-1252 the run stops at 0xE9: "ab" is copied whole, 0xE9 is
        // appended as U+00E9, and the next round starts at "c".
        while (run < bytes.size()) {
            unsigned char b = static_cast<unsigned char>(bytes[run]);
            if (b >= 0x80 || t.toUnicode[b] != b) break;
            ++run;
        }
        out.append(bytes.data() + i, run - i);
        if (run < bytes.size()) Utf8Append(out, t.toUnicode[static_cast<unsigned char>(bytes[run++])]);
        i = run;
    }
    return out;
}

std::string Utf8ToCodePage(std::string_view utf8, MCodePage codePage, bool* lossless) {
    const Table& t = TableFor(codePage);
    std::string out;
    out.reserve(utf8.size());
    bool exact = true;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t start = pos;
        char32_t cp = Utf8Decode(utf8, pos);
        // A valid character of one byte is below 0x80, so moving by one over a higher byte means
        // malformed input. It skips the map, where the decoded value might match a character by
        // chance.
        bool invalid = pos - start == 1 && static_cast<unsigned char>(utf8[start]) >= 0x80;
        auto it = invalid ? t.fromUnicode.end() : t.fromUnicode.find(cp);
        if (it == t.fromUnicode.end()) {
            out += '?';
            exact = false;
        } else {
            out += static_cast<char>(it->second);
        }
    }
    if (lossless) *lossless = exact;
    return out;
}

// Applies the tests of Utf8ToCodePage() but builds no output and stops at the first failure. An
// empty text fits.
bool FitsCodePage(std::string_view utf8, MCodePage codePage) {
    const Table& t = TableFor(codePage);
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t start = pos;
        char32_t cp = Utf8Decode(utf8, pos);
        if (pos - start == 1 && static_cast<unsigned char>(utf8[start]) >= 0x80) return false;
        if (!t.fromUnicode.count(cp)) return false;
    }
    return true;
}

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        Utf8Decode(text, pos);
        if (pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) return false;
    }
    return true;
}

std::string DecodeTextBytes(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    // This test has to come before the fallback, which finds a character for every byte and would
    // accept anything. The bytes C3 A9 stay as "é"; a lone E9 is not valid UTF-8 and becomes "é"
    // through Windows-1252.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}
