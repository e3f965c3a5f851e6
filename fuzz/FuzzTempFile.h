#pragma once
// The file a fuzz target writes its input into, for readers that take a path: it lives in a
// private directory made once per process (writers keep lock files beside their files), and the
// directory goes with everything in it when the process ends.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzsupport {

inline std::string& PrivateDirectory() {
    static std::string dir;
    return dir;
}

inline void RemovePrivateDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(PrivateDirectory(), ignored);
}

// `name` in the private directory whose name starts with `tag`; empty when none can be made.
inline std::string PrivateFile(const char* tag, const char* name) {
    std::string& dir = PrivateDirectory();
    if (dir.empty()) {
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlotvn-" + tag + "-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) return {};
        dir = pattern;
        std::atexit(RemovePrivateDirectory);
    }
    return dir + "/" + name;
}

// Writes the input into `path`; false when it cannot.
inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

}  // namespace fuzzsupport
