// INI files as the settings readers see them (they may be edited by hand or come from
// elsewhere): every reader over the file, then a write that must read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzTempFile.h"
#include "platform/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::PrivateFile("ini", "fuzz.ini");
    if (!fuzzsupport::WriteInput(path, data, size)) return 0;
    int sections = 0;
    for (const std::string& section : ReadProfileSections(path)) {
        if (++sections > 8) break;
        for (const std::string& key : ReadProfileKeys(path, section)) {
            const std::string value = ReadProfileString(path, section, key, "default");
            if (value.size() > kProfileReadLimit * 4) __builtin_trap();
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
