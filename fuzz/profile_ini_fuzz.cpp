// INI files as the settings readers see them (they may be edited by hand or come from
// elsewhere): every reader over the file, then a write that must read back. A value read to a
// limit is the whole value cut in whole letters: a start of it, within the limit, ending where
// a letter begins (where libunistring's breaks over the whole value say so, for valid UTF-8).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unigbrk.h>

#include <vector>

#include "fuzz/FuzzTempFile.h"
#include "platform/CodePage.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"

namespace {

void CheckCut(const std::string& cut, const std::string& whole, size_t limit) {
    if (cut.size() > whole.size() || whole.compare(0, cut.size(), cut) != 0) __builtin_trap();
    if (Utf8Length(cut) > limit) __builtin_trap();
    if (Utf8LetterStart(whole, cut.size()) != cut.size()) __builtin_trap();
    if (cut.size() == whole.size() || cut.empty() || !IsValidUtf8(whole)) return;
    std::vector<char> breaks(whole.size());
    u8_grapheme_breaks(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), breaks.data());
    if (!breaks[cut.size()]) __builtin_trap();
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
