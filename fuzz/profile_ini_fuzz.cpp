// INI files as the settings readers see them (they may be edited by hand or come from
// elsewhere): every reader over the file, then a write that must read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/PrivateProfile.h"

namespace {
std::string g_dir;

void RemoveDirectory() {
    std::remove((g_dir + "/fuzz.ini").c_str());
    std::remove((g_dir + "/.fuzz.ini.lock").c_str());
    ::rmdir(g_dir.c_str());
}

// The file lives in a private directory (the writer keeps a lock file beside it).
std::string FilePath() {
    if (g_dir.empty()) {
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlotvn-ini-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) return {};
        g_dir = pattern;
        std::atexit(RemoveDirectory);
    }
    return g_dir + "/fuzz.ini";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FilePath();
    if (path.empty()) return 0;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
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
