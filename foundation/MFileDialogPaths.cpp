/*
 * Judges the path given to a file dialog: whether it names a folder, which folder to start in, and
 * whether permissions hide it. The disk is only queried.
 */
#include "foundation/MFileDialogPaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

bool FileNameNamesFolder(std::string_view name) {
    if (name.empty()) return false;
    char last = name.back();
    if (last == '\\' || last == '/' || last == ':') return true;
    if (name.size() >= 2) {
        std::string_view tail = name.substr(name.size() - 2);
        if (tail == "\\." || tail == "/." || tail == ":." || tail == "..") return true;
    }
    return false;
}

std::string ResolveInitialFolder(std::string_view path) {
    namespace fs = std::filesystem;
    std::string text(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.empty()) return {};
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(text), ec);
    if (ec) full = fs::path(text);
    std::string s = full.lexically_normal().string();
    if (fs::is_directory(s, ec)) {
        // Normalising keeps a final slash, so "/home/" is trimmed to "/home" while the root stays
        // "/".
        if (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    size_t cut = s.find_last_of('/');
    if (cut == std::string::npos) return {};
    // For "/notes.txt" the cut is 0 and the part before it empty, so the root is named outright.
    std::string folder = cut == 0 ? std::string("/") : s.substr(0, cut);
    return fs::is_directory(folder, ec) ? folder : std::string();
}

bool PathHiddenByAccess(std::string_view path) {
    if (path.empty()) return false;
    struct stat st {};
    const std::string text(path);
    // errno means something only after stat has failed, hence the order.
    return ::stat(text.c_str(), &st) != 0 && errno == EACCES;
}
