// INI files as the settings readers see them (they may be edited by hand or come from
// elsewhere): every reader over the file, then a write that must read back. A value read to a
// limit is the whole value cut in whole letters: a start of it, within the limit, ending where
// a letter begins (where ICU's breaks over the whole value, found from its start, say so).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::PrivateFile("ini", "fuzz.ini");
    if (!fuzzsupport::WriteInput(path, data, size)) return 0;
    int sections = 0;
    for (const std::string& section : ReadProfileSections(path)) {
        if (++sections > 8) break;
        for (const std::string& key : ReadProfileKeys(path, section)) {
            const std::string value = ReadProfileString(path, section, key, "default");
            if (value.size() > kProfileReadLimit * 4) __builtin_trap();
            const std::string whole = ReadProfileString(path, section, key, "default", kProfileNoLimit);
            CheckCut(value, whole, kProfileReadLimit);
            const size_t small = whole.size() % 7;
            CheckCut(ReadProfileString(path, section, key, "default", small), whole, small);
            (void)ReadProfileInt(path, section, key, 7);
        }
        (void)ReadProfileEntries(path, section);
    }
    if (WriteProfileString(path, "Fuzz Section", "Fuzz Key", "written value")) {
        auto back = FindProfileString(path, "Fuzz Section", "Fuzz Key");
        if (!back || *back != "written value") __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
