/*
 * Finds out which file a path leads to and compares files by device and inode, not by spelling.
 * ResolveFileTarget() follows the links of the last part, then notes the identity of the file, if
 * there is one (`exists`), and of its folder (`placed`). The two tests build on that: the file's
 * identity finds it under other names, the folder's identity also covers a file that is not there
 * yet.
 */
#include "platform/FileTarget.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// As many links as the system follows before it gives up on a name.
constexpr int kMaxLinks = 40;

// stat() follows links, so a link and the file behind it have the same identity. On failure the
// outputs are left alone.
bool Identity(const std::string& path, uint64_t* device, uint64_t* inode) {
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *device = static_cast<uint64_t>(st.st_dev);
    *inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool ReadLink(const std::string& path, std::string* target) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        // readlink() cuts a long target without an error, so a full buffer may hold only part of
        // it and is doubled for another try, up to 1 MiB. An empty target counts as failure, which
        // lets the caller use front().
        if (static_cast<size_t>(n) < buffer.size()) {
            target->assign(buffer.data(), static_cast<size_t>(n));
            return !target->empty();
        }
        if (buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

// The folder part of an absolute path ("/" for a name in the root) and the name after it.
void Split(const std::string& path, std::string* folder, std::string* name) {
    // The path must contain a slash; ResolveFileTarget() sees to that by making it absolute first.
    // "/a.tvb" gives "/" and "a.tvb", while "/x/" gives an empty name.
    const size_t cut = path.rfind('/');
    *folder = cut == 0 ? std::string("/") : path.substr(0, cut);
    *name = path.substr(cut + 1);
}

std::string Joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

}  // namespace

bool FileIdentity(const std::string& path, uint64_t* device, uint64_t* inode) {
    return !path.empty() && Identity(path, device, inode);
}

// An early return hands back what was filled so far, so `exists` and `placed` have to be looked at
// separately: either can be false while the other is true.
MFileTarget ResolveFileTarget(std::string_view path) {
    MFileTarget target;
    if (path.empty()) return target;
    std::string p(path);
    if (p.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return target;
        p = Joined(cwd, p);
        std::free(cwd);
    }
    // The last part is followed link by link, as an open that may make the file follows it;
    // the folders above it are left to the system (realpath below).
    int links = 0;
    for (;; ++links) {
        // Ends a circle of links such as a to b to a: the name reached after 40 links is still
        // looked at, after one more the search gives up.
        if (links > kMaxLinks) return target;
        struct stat st = {};
        if (::lstat(p.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                std::string link, folder, name;
                if (!ReadLink(p, &link)) return target;
                Split(p, &folder, &name);
                // A relative link counts from the folder that holds it, not from the working
                // directory: /a/b pointing to "c/d" leads to /a/c/d.
                p = link.front() == '/' ? link : Joined(folder, link);
                continue;
            }
            struct stat file = {};
            if (::stat(p.c_str(), &file) != 0) return target;
            target.exists = true;
            target.device = static_cast<uint64_t>(file.st_dev);
            target.inode = static_cast<uint64_t>(file.st_ino);
            break;
        }
        // A missing name is a valid end, since the file may yet be made there; a link to nothing
        // ends here with its target's name. Any other error gives up.
        if (errno != ENOENT) return target;
        break;
    }
    std::string folder, name;
    Split(p, &folder, &name);
    if (name.empty()) return target;  // a folder's name: no file is written under it
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return target;
    target.folder = real;
    std::free(real);
    target.name = name;
    target.placed = Identity(target.folder, &target.folderDevice, &target.folderInode);
    return target;
}

bool TargetIsFile(const MFileTarget& target, const std::string& folder, std::string_view name) {
    if (folder.empty() || name.empty()) return false;
    uint64_t device = 0, inode = 0;
    // Same device and inode means the same file, also through a link or under a second name.
    if (target.exists && Identity(Joined(folder, name), &device, &inode) && device == target.device &&
        inode == target.inode) {
        return true;
    }
    // Otherwise the name must be equal and the folder the same one, which works for a file that
    // does not exist yet.
    if (!target.placed || target.name != name) return false;
    return Identity(folder, &device, &inode) && device == target.folderDevice && inode == target.folderInode;
}

bool TargetIsInFolder(const MFileTarget& target, const std::string& folder) {
    if (folder.empty()) return false;
    uint64_t device = 0, inode = 0;
    if (!Identity(folder, &device, &inode)) return false;
    if (target.placed && device == target.folderDevice && inode == target.folderInode) return true;
    // Hard links cannot cross devices, so the folder is listed only when it lies on the file's
    // device.
    if (!target.exists || target.device != device) return false;
    // A second name elsewhere of one of the folder's files.
    bool found = false;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (!found) {
            const dirent* e = ::readdir(d);
            if (!e) break;
            const std::string entry = e->d_name;
            if (entry == "." || entry == "..") continue;
            uint64_t fileDevice = 0, fileInode = 0;
            // An entry that cannot be examined, such as one deleted meanwhile, does not match and
            // the listing goes on.
            found = Identity(Joined(folder, entry), &fileDevice, &fileInode) && fileDevice == target.device &&
                    fileInode == target.inode;
        }
        ::closedir(d);
    }
    return found;
}
