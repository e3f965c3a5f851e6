#pragma once
// The File menu's list of the databases opened last, most recent first, kept in the settings
// file (section "Recent File List", keys "File1", "File2", ...) so that the next start offers
// them again.
#include <string>
#include <vector>

class MIniFile;

class ARecentFileList {
public:
    static constexpr int kDefaultSize = 6;
    // A stored entry longer than this is not a path the program wrote: it is skipped.
    static constexpr size_t kMaxPathLength = 4096;

    ARecentFileList(const MIniFile& ini, int size = kDefaultSize);

    // Reads the stored entries (empty, overlong and repeated ones are skipped).
    void Load();
    // Writes every entry and clears the keys of the places left empty.
    void Save() const;

    // The path becomes the first entry; the same file further down goes, and an entry pushed
    // past the last place is dropped.
    void Add(const std::string& path);
    // Takes out the entry at the place (0 = first); other places are ignored.
    void Remove(size_t index);
    // Takes out the entry of that file, under whatever spelling of its path (the file itself
    // may be gone); false when there was none.
    bool Remove(const std::string& path);

    const std::vector<std::string>& Entries() const { return m_entries; }
    int Size() const { return m_size; }

    // The menu text of the entry at the place: "&1 " and the path, shortened by the rule of every
    // shown path when longer than `maxLength` letters (the file name always stays whole);
    // ampersands doubled.
    std::string MenuText(size_t index, size_t maxLength = 40) const;

private:
    const MIniFile& m_ini;
    int m_size;
    std::vector<std::string> m_entries;
};
