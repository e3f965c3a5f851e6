#pragma once
// Where a path leads when a file is written under it. A file is known by its device and inode,
// never by the name it was given: links are followed as the system follows them when it opens
// the name (a symbolic link that names nothing yet makes the file it names), and a name that
// does not exist yet is known by the folder it would be made in and its name there.
//
// Only '/' separates the parts of the path: the name is taken as the system takes it.
#include <cstdint>
#include <string>
#include <string_view>

struct MFileTarget {
    // A file (of any kind) is there now, under the name the links lead to.
    bool exists = false;
    uint64_t device = 0, inode = 0;  // that file's, when it exists
    // The folder the file is, or would be made, in is there (links resolved).
    bool placed = false;
    uint64_t folderDevice = 0, folderInode = 0;
    std::string folder;  // without a trailing '/', except the root
    std::string name;    // the name in that folder
};

// Follows `path` (relative to the current directory) to the file a write under it would reach.
// Nothing is exists nor placed when the path cannot lead anywhere a file could be written (a
// folder missing, a loop of links, a part that is not a folder).
MFileTarget ResolveFileTarget(std::string_view path);

// The identity of the file at `path` (links followed): false when there is none.
bool FileIdentity(const std::string& path, uint64_t* device, uint64_t* inode);

// Whether a write under `target` reaches the file named `name` in the folder `folder`, whether
// that file is there or not: the same file (device and inode), or the same name in the same
// folder (folder compared by device and inode).
bool TargetIsFile(const MFileTarget& target, const std::string& folder, std::string_view name);
// Whether a write under `target` lands in the folder `folder` (compared by device and inode),
// or reaches one of the files of that folder under another name (a hard link elsewhere).
bool TargetIsInFolder(const MFileTarget& target, const std::string& folder);
