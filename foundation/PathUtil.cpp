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

std::string CompactPathText(const std::string& path, const std::function<bool(const std::string&)>& fits) {
    // At most 259 characters, never ending inside a UTF-8 sequence.
    std::string text;
    size_t characters = 0;
    for (size_t i = 0; i < path.size() && characters < 259; ++characters) {
        size_t next = i + 1;
        while (next < path.size() && (static_cast<unsigned char>(path[next]) & 0xC0) == 0x80) ++next;
        text.append(path, i, next - i);
        i = next;
    }
    if (!fits || fits(text)) return text;
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    size_t first = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i)
        if (isSeparator(text[i])) {
            first = i;
            break;
        }
    if (first == std::string::npos) return text;
    // The separators after the first one, from the end back.
    std::vector<size_t> fromEnd;
    for (size_t i = text.size(); i-- > first + 1;)
        if (isSeparator(text[i])) fromEnd.push_back(i);
    // Too few parts to leave any out.
    const size_t afterFirstCharacter = fromEnd.size() + (first > 0 ? 1 : 0);
    if (afterFirstCharacter < 3 || fromEnd.size() < 2) return text;
    std::string front = text.substr(0, first + 1) + "...";
    if (fromEnd.size() >= 3) {
        std::string three = front + text.substr(fromEnd[2]);
        if (fits(three)) return three;
    }
    return front + text.substr(fromEnd[1]);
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
