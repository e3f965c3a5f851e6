#include "foundation/PathUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/Paths.h"
#include "platform/TextCase.h"

const char* GetFileNamePart(const char* path) {
    if (path == nullptr) return nullptr;
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
    return part;
}

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }
bool IsFollowByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text with all but `keep` of its letters given up from its middle for "…": the first
// half of them (the larger one) in front of it, the rest after.
std::string KeepEnds(std::string_view s, const std::vector<size_t>& starts, size_t keep) {
    const size_t letters = starts.size() - 1;
    const size_t front = (keep + 1) / 2, back = keep / 2;
    return std::string(s.substr(0, starts[front])).append(kEllipsis).append(s.substr(starts[letters - back]));
}

// The most letters of `s` that `compose` (given KeepEnds of s) still fits with; -1 when not
// even the ellipsis alone does. s itself never fits whole here.
long MostLettersKept(std::string_view s, const std::function<bool(const std::string&)>& fits,
                     const std::function<std::string(const std::string&)>& compose) {
    const std::vector<size_t> starts = Utf8LetterBounds(s);
    const size_t letters = starts.size() - 1;
    if (!fits(compose(KeepEnds(s, starts, 0)))) return -1;
    size_t low = 0, high = letters > 0 ? letters - 1 : 0;
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (fits(compose(KeepEnds(s, starts, mid)))) low = mid;
        else high = mid - 1;
    }
    return static_cast<long>(low);
}

}  // namespace

namespace {

// A text that shows a path, split as the rule sees it.
struct PathParts {
    std::string_view lead, folder, name, words;
    size_t root = 0;  // 1 when the folder starts at the root (a leading separator)

    PathParts(std::string_view text, size_t pathStart, size_t pathLength) {
        // The path on letter bounds, inside the text.
        pathStart = std::min(pathStart, text.size());
        size_t pathEnd = pathStart + std::min(pathLength, text.size() - pathStart);
        while (pathStart > 0 && IsFollowByte(text[pathStart])) --pathStart;
        while (pathEnd < text.size() && IsFollowByte(text[pathEnd])) ++pathEnd;
        lead = text.substr(0, pathStart);
        words = text.substr(pathEnd);
        const std::string_view path = text.substr(pathStart, pathEnd - pathStart);
        // The file's name: from the last separator with something after it (a folder's path
        // ending in a separator keeps its last folder as its name).
        size_t end = path.size();
        while (end > 0 && IsPathSeparator(path[end - 1])) --end;
        size_t cut = std::string_view::npos;
        for (size_t i = end; i-- > 0;)
            if (IsPathSeparator(path[i])) {
                cut = i;
                break;
            }
        folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
        name = cut == std::string_view::npos ? path : path.substr(cut);
        root = !folder.empty() && IsPathSeparator(folder[0]) ? 1 : 0;
    }
    bool HasPath() const { return !folder.empty() || !name.empty(); }
    // The text with the folder between `front` and `back` given up for "…".
    std::string WithFolder(size_t front, size_t back) const {
        return std::string(lead)
            .append(folder.substr(0, front))
            .append(kEllipsis)
            .append(folder.substr(back))
            .append(name)
            .append(words);
    }
    // The least the rule keeps: the lead, the root and "…" for the folder, the name, the words.
    std::string Shortest() const {
        if (folder.empty()) return std::string(lead).append(name).append(words);
        return WithFolder(root, folder.size());
    }
};

}  // namespace

std::string ShortestPathText(std::string_view text, size_t pathStart, size_t pathLength) {
    return PathParts(text, pathStart, pathLength).Shortest();
}

std::string ElidePathText(std::string_view text, size_t pathStart, size_t pathLength, int room,
                          const MTextWidth& width) {
    std::string whole(text);
    if (!width) return whole;
    auto fits = [&](const std::string& candidate) { return width(candidate) <= room; };
    if (fits(whole)) return whole;

    const PathParts parts(text, pathStart, pathLength);
    const std::string_view folder = parts.folder, name = parts.name;
    if (parts.HasPath()) {
        if (!folder.empty() && fits(parts.Shortest())) {
            // Whole folder names from both ends, one more from each in turn while they fit.
            size_t front = parts.root, back = folder.size();
            bool frontDone = false, backDone = false;
            while (!frontDone || !backDone) {
                if (!frontDone) {
                    size_t next = front;
                    while (next < back && !IsPathSeparator(folder[next])) ++next;
                    if (next + 1 < back && fits(parts.WithFolder(next + 1, back))) front = next + 1;
                    else frontDone = true;
                }
                if (!backDone) {
                    size_t next = back;
                    while (next > front && !IsPathSeparator(folder[next - 1])) --next;
                    if (next > front + 1 && fits(parts.WithFolder(front, next - 1))) back = next - 1;
                    else backDone = true;
                }
            }
            return parts.WithFolder(front, back);
        }
        // Not even the root, "…" and the name fit: the name keeps its start and its end.
        std::string before(parts.lead);
        if (!folder.empty()) before.append(folder.substr(0, parts.root)).append(kEllipsis);
        size_t bodyStart = 0;
        while (bodyStart < name.size() && IsPathSeparator(name[bodyStart])) ++bodyStart;
        before.append(name.substr(0, bodyStart));
        const std::string_view body = name.substr(bodyStart);
        const std::string after(parts.words);
        auto withName = [&](const std::string& shown) { return before + shown + after; };
        const long kept = MostLettersKept(body, fits, withName);
        if (kept >= 0) return withName(KeepEnds(body, Utf8LetterBounds(body), static_cast<size_t>(kept)));
    }
    // Not even that: the text keeps its start and its end.
    auto alone = [](const std::string& shown) { return shown; };
    const long kept = MostLettersKept(text, fits, alone);
    return kept >= 0 ? KeepEnds(text, Utf8LetterBounds(text), static_cast<size_t>(kept)) : std::string(kEllipsis);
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
