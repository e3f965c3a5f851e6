#pragma once
// Folder helpers of the class library and the three well-known directories. On this system
// the Windows directory is the settings directory, and the system and program directories
// (where shipped files are found) are the data directory. Paths are never case-folded; '\' in
// stored or typed paths counts as a separator.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The character after the last '\', '/' or ':' of the path; the whole text when it has none;
// null for null.
const char* GetFileNamePart(const char* path);

// The width a text takes where it is shown, in the caller's unit (pixels of a font, letters).
using MTextWidth = std::function<int(std::string_view text)>;

// The one rule for every text that shows a file's path (a dialog's line, a progress window,
// the information line, a menu entry): `text` shortened to `room` wide. The path stands at
// byte `pathStart` of the text (UTF-8) and is `pathLength` bytes long; what comes before it
// (the lead) and after it (the words that follow) stay whole, and so does the file's name
// (the path's last part, with the separator before it). The folder gives way from its middle,
// whole folder names at a time, to "…": as many of its first and its last folders stay as fit.
// When not even the lead, "…", the name and the words fit, the name gives up its own middle,
// and when not even that fits, the whole text its middle. A cut never splits a letter (a
// character with its combining marks counts as one). A text that fits is returned as it is;
// so is every text for an empty `width`. The case is kept: on this system two paths that
// differ in case are different files.
std::string ElidePathText(std::string_view text, size_t pathStart, size_t pathLength, int room,
                          const MTextWidth& width);
// The shortest text that rule gives before the file's name has to give way: the lead, the
// folder's root (a leading separator) and "…", the name and the words.
std::string ShortestPathText(std::string_view text, size_t pathStart, size_t pathLength);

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
