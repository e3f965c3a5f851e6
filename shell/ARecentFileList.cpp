#include "shell/ARecentFileList.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/PathUtil.h"

namespace {

constexpr const char* kRecentSection = "Recent File List";

std::string RecentKey(int place) { return "File" + std::to_string(place + 1); }

// The whole path, with "." and ".." and the links of the folders that are there resolved.
std::string WholePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path whole = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path : whole.string();
}

// Two spellings of the same database: equal text, the same file on disk, or (for a file that
// is gone) the same whole path.
bool SameRecentFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error) && !error) return true;
    return WholePath(a) == WholePath(b);
}

}  // namespace

ARecentFileList::ARecentFileList(const MIniFile& ini, int size) : m_ini(ini), m_size(std::clamp(size, 1, 16)) {}

void ARecentFileList::Load() {
    m_entries.clear();
    for (int place = 0; place < m_size; ++place) {
        std::unique_ptr<MString> value(m_ini.GetString(kRecentSection, RecentKey(place).c_str(), ""));
        if (!value) continue;
        std::string path = value->ToStdString();
        if (path.empty() || path.size() > kMaxPathLength) continue;
        if (std::any_of(m_entries.begin(), m_entries.end(), [&](const std::string& e) { return e == path; })) continue;
        m_entries.push_back(std::move(path));
    }
}

void ARecentFileList::Save() const {
    for (int place = 0; place < m_size; ++place) {
        const std::string key = RecentKey(place);
        if (static_cast<size_t>(place) < m_entries.size()) m_ini.WriteString(kRecentSection, key.c_str(), m_entries[place].c_str());
        else m_ini.DeleteKey(kRecentSection, key.c_str());
    }
}

void ARecentFileList::Add(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathLength) return;
    std::erase_if(m_entries, [&](const std::string& e) { return SameRecentFile(e, path); });
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > static_cast<size_t>(m_size)) m_entries.resize(m_size);
}

void ARecentFileList::Remove(size_t index) {
    if (index < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

bool ARecentFileList::Remove(const std::string& path) {
    if (path.empty()) return false;
    return std::erase_if(m_entries, [&](const std::string& e) { return SameRecentFile(e, path); }) > 0;
}

std::string ARecentFileList::MenuText(size_t index, size_t maxLength) const {
    if (index >= m_entries.size()) return {};
    const std::string& path = m_entries[index];
    // A menu entry's room is counted in letters; it stretches to the least the rule of every
    // shown path keeps, so that the file name stays whole however long it is.
    auto letters = [](std::string_view text) {
        return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    const int room = std::max(static_cast<int>(std::min<size_t>(maxLength, kMaxPathLength)),
                              letters(ShortestPathText(path, 0, path.size())));
    const std::string shown = ElidePathText(path, 0, path.size(), room, letters);
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : shown) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}
