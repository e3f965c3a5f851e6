#pragma once
// Folder helpers of the class library and the three well-known directories. On this system
// the Windows directory is the settings directory, and the system and program directories
// (where shipped files are found) are the data directory. Paths are never case-folded; '\' in
// stored or typed paths counts as a separator.
#include <functional>
#include <string>

// The character after the last '\', '/' or ':' of the path; the whole text when it has none;
// null for null.
const char* GetFileNamePart(const char* path);

// A path shortened to fit a place: when `fits` refuses the whole path, the first part (up to
// and including the first separator) is kept in front of "..." and the last three parts, or
// the last two when three still do not fit. A path with too few parts to shorten stays whole.
// At most 259 characters of the path are used; a cut never splits a character. The case is
// kept: on this system two paths that differ in case are different files.
std::string CompactPathText(const std::string& path, const std::function<bool(const std::string&)>& fits);

// Creates the folder and every missing folder above it. 1 when the whole path was created;
// 0 for an empty path, a path that exists already or a folder that cannot be made, in which
// case every folder this call made is removed again.
int CreateDirectoryPath(const char* path);

// Each asked once, then served from the cache; the text ends in '/'.
class MWindowsDir {
public:
    const std::string& GetPath();

private:
    std::string m_path;
};
class MSystemDir {
public:
    const std::string& GetPath();

private:
    std::string m_path;
};
class MProgramDir {
public:
    const std::string& GetPath();

private:
    std::string m_path;
};

extern MWindowsDir theWindowsDir;
extern MSystemDir theSystemDir;
extern MProgramDir theProgramDir;
