// The find's text search over any bytes (stored fields and BLOBs come from table files).
// Input: a byte of options (match case, whole word, at the start only), a byte giving the
// looked-for text's length, a byte and a byte of where a piece of the text begins and how long
// it is, then the looked-for text, then the text.
//
// Besides staying within the text, the search must keep the promise a whole-database find
// relies on when it looks at stored values before reading a record: a looked-for text of whole
// UTF-8 characters found, with any options, in any piece of a run of bytes (a field cut to its
// length, a chunk inside a BLOB) is found in the whole run without case and options.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/MString.h"
#include "platform/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool matchCase = data[0] & 1, wholeWord = data[0] & 2, atStart = data[0] & 4;
    const size_t length = data[1] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 4), size - 4);
    if (length > input.size()) return 0;
    // The looked-for text is handed over as a C string: it ends at its first zero byte.
    const std::string what(input.substr(0, length).data(), ::strnlen(input.data(), length));
    const std::string_view text = input.substr(length);

    const int start = data[2] % 8;
    const int at = MString::SearchIn(text, what.c_str(), start, matchCase, wholeWord, atStart);
    if (at < -1 || at > static_cast<int>(text.size())) __builtin_trap();
    if (at >= 0 && (at < start || (atStart && at != 0))) __builtin_trap();

    if (what.empty() || !IsValidUtf8(what)) return 0;
    const size_t from = text.empty() ? 0 : data[2] % (text.size() + 1);
    const std::string_view piece = text.substr(from, data[3]);
    if (MString::SearchIn(piece, what.c_str(), 0, matchCase, wholeWord, atStart) >= 0 &&
        MString::SearchIn(text, what.c_str(), 0, false, false, false) < 0) {
        __builtin_trap();
    }
    return 0;
}
