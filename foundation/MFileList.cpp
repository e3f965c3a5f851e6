/*
 * Lists the entries of one folder that match a wildcard pattern, and sums their sizes or deletes
 * them. GetTotalSize and DeleteFiles both begin with Scan, which rebuilds m_paths and m_total from
 * the disk. Folder and pattern persist between calls, so a null argument reuses the earlier
 * setting.
 */
#include "foundation/MFileList.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// Only * and ? are wildcards in a file pattern: everything else stands for itself.
std::string ToFnmatch(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        // fnmatch would read brackets as a character set: "a[1]" must not match "a1".
        if (c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

bool MatchFilePattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    if (fnmatch(ToFnmatch(pattern).c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    // "NAME.*" also takes a name without any extension.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
        return fnmatch(ToFnmatch(pattern.substr(0, pattern.size() - 2)).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    return false;
}

MFileList::MFileList(const char* pathWithPattern, const char* folder) {
    SetPath(pathWithPattern);
    SetFolder(folder);
}

void MFileList::SetPath(const char* pathWithPattern) {
    if (pathWithPattern == nullptr) return;
    std::string p = ToSlashes(pathWithPattern);
    size_t cut = p.rfind('/');
    if (cut == std::string::npos) {
        m_pattern = p;
        m_folder.clear();
        return;
    }
    m_pattern = p.substr(cut + 1);
    SetFolder(p.substr(0, cut + 1).c_str());
}

void MFileList::SetFolder(const char* folder) {
    if (folder == nullptr) return;
    m_folder = ToSlashes(folder);
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
}

bool MFileList::Scan(const char* pathWithPattern, const char* folder) {
    SetPath(pathWithPattern);
    // This runs after SetPath, so an explicit folder replaces the one taken from the path.
    SetFolder(folder);
    m_paths.clear();
    m_total = 0;
    std::error_code ec;
    fs::path dir = m_folder.empty() ? fs::path(".") : fs::path(m_folder);
    std::vector<std::pair<std::string, uint64_t>> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !MatchFilePattern(name, m_pattern)) continue;
        std::error_code sizeError;
        uint64_t size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        // On failure file_size returns the largest possible value, which would ruin the total.
        if (sizeError) size = 0;
        found.emplace_back(name, size);
    }
    // Directory order is arbitrary; name order makes every scan list the same way.
    std::sort(found.begin(), found.end());
    for (auto& [name, size] : found) {
        m_paths.push_back(m_folder + name);
        m_total += size;
    }
    return !m_paths.empty();
}

uint64_t MFileList::GetTotalSize(const char* pathWithPattern, const char* folder) {
    Scan(pathWithPattern, folder);
    return m_total;
}

bool MFileList::DeleteFiles(const char* pathWithPattern, const char* folder) {
    Scan(pathWithPattern, folder);
    while (!m_paths.empty()) {
        std::error_code ec;
        // An empty folder is removed like a file, but one with content fails and ends the loop. An
        // entry that has vanished since the scan also gives false.
        if (!fs::remove(m_paths.back(), ec) || ec) return false;
        m_paths.pop_back();
    }
    return true;
}
