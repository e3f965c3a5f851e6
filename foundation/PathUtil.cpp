#include "foundation/PathUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Paths.h"

const char* GetFileNamePart(const char* path) {
    if (path == nullptr) return nullptr;
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
    return part;
}

int CreateDirectoryPath(const char* path) {
    if (path == nullptr || *path == 0) return 0;
    std::string p = ToSlashes(path);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    std::vector<std::string> created;
    // Every folder on the way, from the second character on (a leading '/' is the root).
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        std::string step = p.substr(0, i);
        if (::mkdir(step.c_str(), 0777) == 0) created.push_back(step);
    }
    if (::mkdir(p.c_str(), 0777) == 0) return 1;
    for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
    return 0;
}

namespace {
std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}
}  // namespace

const std::string& MWindowsDir::GetPath() {
    if (m_path.empty()) m_path = WithSeparator(SettingsDirectory());
    return m_path;
}

const std::string& MSystemDir::GetPath() {
    if (m_path.empty()) m_path = WithSeparator(DataDirectory());
    return m_path;
}

const std::string& MProgramDir::GetPath() {
    if (m_path.empty()) m_path = WithSeparator(DataDirectory());
    return m_path;
}

MWindowsDir theWindowsDir;
MSystemDir theSystemDir;
MProgramDir theProgramDir;
