#pragma once
// MFileList: the files (and folders) of one folder whose names match a pattern, with their
// total size and a delete-all. Patterns use * and ? and match names without regard to case;
// "*.*" and a trailing ".*" also match names without an extension. "." and ".." are never
// listed.
#include <cstdint>
#include <string>
#include <vector>

class MFileList {
public:
    MFileList() = default;
    MFileList(const char* pathWithPattern, const char* folder);

    // The part after the last separator becomes the pattern, the part up to and including it
    // the folder; a text without separator is the pattern alone and empties the folder.
    // Nothing for null.
    void SetPath(const char* pathWithPattern);
    // Nothing for null; otherwise the folder, ending in '/' when it is not empty.
    void SetFolder(const char* folder);

    // Applies the non-null arguments, then lists folder + pattern; false when nothing matches.
    bool Scan(const char* pathWithPattern = nullptr, const char* folder = nullptr);
    // Scan, then the total size of what was found.
    uint64_t GetTotalSize(const char* pathWithPattern, const char* folder);
    // Scan, then deletes what was found from the last to the first, each dropped from the list
    // once gone; false at the first that cannot be deleted (the rest stays).
    bool DeleteFiles(const char* pathWithPattern, const char* folder);

    const std::string& GetPattern() const { return m_pattern; }
    const std::string& GetFolder() const { return m_folder; }
    const std::vector<std::string>& GetPaths() const { return m_paths; }
    uint64_t GetTotal() const { return m_total; }

private:
    std::string m_pattern;
    std::string m_folder;
    std::vector<std::string> m_paths;
    uint64_t m_total = 0;
};

// True when `name` matches `pattern` the way file searches match (see above).
bool MatchFilePattern(const std::string& name, const std::string& pattern);
