/*
 * Wraps file system queries so that failures come back as plain values instead of exceptions from
 * std::filesystem, forwards event pumping to the idle service and computes the text checksum.
 * LocateFile builds on FileExists, so a name with wildcards goes through the same pattern scan.
 */
#include "foundation/SystemUtil.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/MFileList.h"
#include "foundation/PathUtil.h"
#include "platform/Paths.h"
#include "platform/Services.h"

namespace fs = std::filesystem;

bool FileExists(const char* pathOrPattern) {
    if (pathOrPattern == nullptr || *pathOrPattern == 0) return false;
    std::string p = ToSlashes(pathOrPattern);
    std::string name(PathFileName(p));
    std::error_code ec;
    if (name.find_first_of("*?") == std::string::npos) return fs::exists(p, ec);
    MFileList list;
    return list.Scan(p.c_str(), nullptr);
}

bool LocateFile(MString& name) {
    std::string bare = name.ToStdString();
    for (const std::string& dir : {theSystemDir.GetPath(), theProgramDir.GetPath()}) {
        std::string full = JoinPath(dir, bare);
        if (FileExists(full.c_str())) {
            // The name changes only on a hit in one of the two directories; otherwise the caller
            // keeps its text, whatever the last test says.
            name = full;
            return true;
        }
    }
    return FileExists(bare.c_str());
}

int CheckDirectory(const char* folder) {
    if (folder == nullptr || *folder == 0) return kDirectoryNoPlace;
    std::string p = ToSlashes(folder);
    // The size test keeps a lone "/" from becoming an empty path.
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    std::error_code ec;
    // A path that names a file, or one that cannot be queried, also counts as not found.
    return fs::is_directory(p, ec) ? kDirectoryOk : kDirectoryNotFound;
}

uint64_t GetDirectoryFreeSpace(const char* path) {
    if (path == nullptr || *path == 0) return 0;
    return FreeDiskSpace(path).value_or(0);
}

uint64_t GetTempDriveFreeSpace() { return GetDirectoryFreeSpace(TempDirectory().c_str()); }

int PumpPendingMessages() {
    TheIdleService().PumpPending();
    return 0;
}

void PumpMessagesFor(uint32_t milliseconds) { TheIdleService().PumpFor(milliseconds); }

uint16_t HashText(const char* text, bool /*foldCase*/) {
    if (text == nullptr) return 0;
    std::string_view s(text);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // The length wraps at 16 bits: of 65537 bytes only the first is hashed, and 65536 bytes give
    // 0. Stored checksums depend on this too.
    size_t n = s.size() % 65536;
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(static_cast<unsigned char>(s[i]) << 8);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    // For "A" the loop ends with 0x58E5, and the swap returns 0xE558.
    return static_cast<uint16_t>(((crc & 0xFF) << 8) | (crc >> 8));
}
