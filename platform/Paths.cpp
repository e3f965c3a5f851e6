/*
 * Works out the program's directories from environment variables, the executable's location and
 * fixed fallbacks, and splits, joins and creates paths. The directory functions read the
 * environment at each call and store nothing, so a changed variable counts from the next call.
 * Paths go through ToSlashes before they reach the system, which separates only at '/'.
 * PathFileName, PathDirectory and PathExtension return views into their argument, which must
 * outlive them.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef ORLOTVN_PRIVATE_LIBRARY_SUBDIR
#define ORLOTVN_PRIVATE_LIBRARY_SUBDIR "lib/orlotvn"
#endif

namespace fs = std::filesystem;

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// An unset variable and an empty one read alike, so callers test only for empty.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The last character stays even when it is a separator: "/a//" becomes "/a", but "/" remains the
// root.
std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && IsSep(path.back())) path.pop_back();
    return path;
}

std::string ExecutableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return ".";
    return exe.parent_path().string();
}

}  // namespace

std::string SettingsDirectory() {
    std::string dir = Env("ORLOTVN_HOME");
    if (dir.empty()) {
        std::string base = Env("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored, as the settings would otherwise move with the
        // current directory.
        if (base.empty() || !IsAbsolutePath(base)) {
            std::string home = Env("HOME");
            base = JoinPath(home.empty() ? "/tmp" : home, ".config");
        }
        dir = JoinPath(base, "orlotvn");
    }
    dir = StripTrailingSeparators(ToSlashes(dir));
    // The settings (and, until a network directory is chosen, the engine's lock file) are the
    // account's own: the folder is made for it alone, whatever the umask. One that exists is
    // left as its owner set it.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        // Only the parents are made with the usual permissions; the last folder is left to mkdir,
        // whose 0700 the umask can only narrow.
        MakeDirectories(PathDirectory(dir));
        ::mkdir(dir.c_str(), 0700);
    }
    return dir;
}

std::string ProgramDirectory() {
    std::string dir = Env("ORLOTVN_BIN_DIR");
    if (dir.empty()) dir = ExecutableDirectory();
    return StripTrailingSeparators(ToSlashes(dir));
}

std::string DataDirectory() {
    std::string dir = Env("ORLOTVN_DATA_DIR");
    if (!dir.empty()) return StripTrailingSeparators(ToSlashes(dir));
    // This relies on ProgramDirectory having no trailing '/': parent_path of "/opt/x/bin" is
    // "/opt/x", but of "/opt/x/bin/" it is "/opt/x/bin".
    fs::path p = fs::path(ProgramDirectory()).parent_path() / "share" / "orlotvn";
    return p.lexically_normal().string();
}

std::string PrivateLibraryDirectory() {
    // If the defined subdirectory is an absolute path, operator/ discards the prefix and uses it
    // alone.
    fs::path p = fs::path(ProgramDirectory()).parent_path() / ORLOTVN_PRIVATE_LIBRARY_SUBDIR;
    return p.lexically_normal().string();
}

std::string TempDirectory() {
    std::string dir = Env("TMPDIR");
    if (dir.empty()) dir = "/tmp";
    return StripTrailingSeparators(ToSlashes(dir));
}

std::string SettingsFilePath(std::string_view name) { return JoinPath(SettingsDirectory(), name); }
std::string DataFilePath(std::string_view name) { return JoinPath(DataDirectory(), name); }

std::string ToSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    if (IsAbsolutePath(name)) return std::string(name);
    std::string out(directory);
    bool dirSep = IsSep(out.back());
    size_t skip = 0;
    while (skip < name.size() && IsSep(name[skip])) ++skip;
    // An empty name adds no separator, so "a" joined with "" stays "a".
    if (!dirSep && skip < name.size()) out += '/';
    out.append(name.substr(skip));
    return out;
}

std::string_view PathFileName(std::string_view path) {
    size_t pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view PathDirectory(std::string_view path) {
    size_t pos = path.find_last_of("/\\");
    if (pos == std::string_view::npos) return {};
    if (pos == 0) return path.substr(0, 1);
    return path.substr(0, pos);
}

// Only the last dot of the file name counts: "a.tar.gz" gives ".gz", and "dir.d/file" gives
// nothing.
std::string_view PathExtension(std::string_view path) {
    std::string_view name = PathFileName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

std::string ReplacePathExtension(std::string_view path, std::string_view newExtension) {
    std::string out(path.substr(0, path.size() - PathExtension(path).size()));
    if (!newExtension.empty()) {
        if (newExtension.front() != '.') out += '.';
        out.append(newExtension);
    }
    return out;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && IsSep(path.front()); }

std::optional<uint64_t> FreeDiskSpace(std::string_view path) {
    std::string p = ToSlashes(path);
    if (p.empty()) p = ".";
    struct statvfs st {};
    if (statvfs(p.c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes; both are widened before multiplying so that the
    // product is 64-bit.
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

bool MakeDataDirectories(std::string_view path) {
    std::string p = StripTrailingSeparators(ToSlashes(path));
    if (p.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(p, ec)) return true;
    std::string parent(PathDirectory(p));
    if (!parent.empty()) MakeDirectories(parent);
    struct stat up = {};
    // The parent is examined after it has been made, because its set-group-id bit decides the
    // mode.
    const bool shared = ::stat(parent.empty() ? "." : parent.c_str(), &up) == 0 && (up.st_mode & S_ISGID);
    const mode_t mode = shared ? 02770 : 0700;
    // The umask may have removed bits from mkdir's mode, so chmod sets them again. It runs only
    // when this call made the directory, leaving one made meanwhile by another process as it is.
    if (::mkdir(p.c_str(), mode) == 0) ::chmod(p.c_str(), mode);
    return fs::is_directory(p, ec);
}

bool MakeDirectories(std::string_view path) {
    std::string p = ToSlashes(path);
    if (p.empty()) return false;
    std::error_code ec;
    fs::create_directories(p, ec);
    // The outcome is judged by what stands there now, so a directory that someone else made first
    // counts as success.
    return fs::is_directory(p, ec);
}
