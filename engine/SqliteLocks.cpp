// SQLite's locks on the table files, held on open file descriptions of their own.
//
// SQLite's unix layer locks a file with process-wide record locks. It keeps one lock state per
// file (per inode) in a process and makes its lock calls through whichever of its descriptors
// of the file is at hand, which such locks allow. But the kernel drops every record lock a
// process holds on a file as soon as the process closes ANY descriptor of it: a file dialog
// guessing a table's type from its first bytes, a copy or a backup reading a table, would end
// a transaction's hold on the file unseen, and another program could write under it.
//
// Every lock call of SQLite is therefore turned into an open-file-description lock on one
// description per file that only this layer holds (the file opened again, for reading and
// writing where it may be, else a duplicate of SQLite's descriptor): a description lock goes
// only with its own description. All of the process's lock calls on one file meet on that one
// description, so they stand to each other as SQLite expects of its process-wide locks (they
// never conflict), and to other programs as before: description locks and process-wide locks
// conflict with each other, so a program on plain SQLite respects them and is respected.
//
// The description goes when SQLite closes the last of its descriptors of the file that made a
// lock call; SQLite holds back the close of a descriptor while any lock of the process on the
// file remains, so none is held then.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/EngineInternal.h"

namespace eng {
namespace {

using FcntlCall = int (*)(int, int, ...);
using CloseCall = int (*)(int);

using FileId = std::pair<dev_t, ino_t>;

struct Holder {
    int fd = -1;
    int users = 0;  // SQLite's descriptors of the file that made a lock call and are open
};

struct DescriptionLocks {
    std::mutex mutex;
    std::map<FileId, Holder> files;
    std::unordered_map<int, FileId> descriptors;  // SQLite's descriptor -> its file
    // The calls that were installed before these (the system's, or another layer's).
    FcntlCall fcntl = nullptr;
    CloseCall close = nullptr;
};

// Never destroyed: SQLite may close files after static destruction began.
DescriptionLocks& TheDescriptionLocks() {
    static auto* locks = new DescriptionLocks;
    return *locks;
}

// A description of the same file as `fd` for this layer alone.
int OpenHolder(int fd, const struct stat& file) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int holder = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    struct stat opened = {};
    if (holder >= 0 && (::fstat(holder, &opened) != 0 || opened.st_dev != file.st_dev || opened.st_ino != file.st_ino)) {
        ::close(holder);
        holder = -1;
    }
    return holder >= 0 ? holder : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// The description that holds the locks of SQLite's descriptor `fd`, -1 when none can be had.
int HolderOf(DescriptionLocks& locks, int fd) {
    std::lock_guard<std::mutex> guard(locks.mutex);
    if (auto known = locks.descriptors.find(fd); known != locks.descriptors.end()) {
        return locks.files[known->second].fd;
    }
    struct stat file = {};
    if (::fstat(fd, &file) != 0) return -1;
    const FileId id{file.st_dev, file.st_ino};
    Holder& holder = locks.files[id];
    if (holder.fd < 0 && (holder.fd = OpenHolder(fd, file)) < 0) {
        locks.files.erase(id);
        return -1;
    }
    ++holder.users;
    locks.descriptors[fd] = id;
    return holder.fd;
}

int LockOnDescription(int fd, int op, ...) {
    va_list args;
    va_start(args, op);
    void* arg = va_arg(args, void*);
    va_end(args);
    DescriptionLocks& locks = TheDescriptionLocks();
    int onDescription;
    switch (op) {
    case F_SETLK: onDescription = F_OFD_SETLK; break;
    case F_SETLKW: onDescription = F_OFD_SETLKW; break;
    case F_GETLK: onDescription = F_OFD_GETLK; break;
    default: return locks.fcntl(fd, op, arg);
    }
    if (!arg) {
        errno = EINVAL;
        return -1;
    }
    // Taken without the table's mutex held: a waiting lock must not keep the others waiting. The
    // holder stays open meanwhile, as `fd` counts among its users until SQLite closes it.
    const int holder = HolderOf(locks, fd);
    if (holder < 0) {
        // Without a description of its own the file is not locked at all: refused, never a
        // process-wide lock that any close would drop.
        errno = ENOLCK;
        return -1;
    }
    auto* asked = static_cast<struct flock*>(arg);
    struct flock lock = *asked;
    lock.l_pid = 0;
    const int result = locks.fcntl(holder, onDescription, &lock);
    if (result == 0 && op == F_GETLK) *asked = lock;
    return result;
}

int CloseTracked(int fd) {
    DescriptionLocks& locks = TheDescriptionLocks();
    {
        std::lock_guard<std::mutex> guard(locks.mutex);
        if (auto known = locks.descriptors.find(fd); known != locks.descriptors.end()) {
            auto file = locks.files.find(known->second);
            locks.descriptors.erase(known);
            if (file != locks.files.end() && --file->second.users <= 0) {
                ::close(file->second.fd);
                locks.files.erase(file);
            }
        }
    }
    return locks.close(fd);
}

}  // namespace

bool KeepSqliteLocksOnDescriptions() {
    static std::mutex once;
    static bool kept = false;
    std::lock_guard<std::mutex> guard(once);
    if (kept) return true;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return false;
    DescriptionLocks& locks = TheDescriptionLocks();
    locks.fcntl = reinterpret_cast<FcntlCall>(vfs->xGetSystemCall(vfs, "fcntl"));
    locks.close = reinterpret_cast<CloseCall>(vfs->xGetSystemCall(vfs, "close"));
    if (!locks.fcntl || !locks.close) return false;
    // The close first: a descriptor known to the lock calls is always seen closing.
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&CloseTracked)) != SQLITE_OK) return false;
    if (vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&LockOnDescription)) != SQLITE_OK) {
        vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(locks.close));
        return false;
    }
    return kept = true;
}

}  // namespace eng
