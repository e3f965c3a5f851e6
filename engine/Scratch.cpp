// The scratch main file of a database handle's connection. It never holds data, but SQLite
// keeps the super-journal of a commit across several tables beside it, and that journal
// decides after a crash whether the tables roll back: it must live on the tables' own
// filesystem (a temporary directory may be emptied at boot), so the scratch file follows the
// tables. Scratch files and super-journals of processes that died are cleared away, after
// the tables they name have rolled back.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/EngineEntry.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

namespace eng {
namespace {

// The machine's name as it may stand in a file name: processes of other machines that share
// the directory are told apart by it, never taken for dead.
std::string HostTag() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return "host";
    std::string tag;
    for (const char* p = host; *p && tag.size() < 64; ++p) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        tag += plain ? c : '_';
    }
    return tag.empty() ? "host" : tag;
}

bool Exists(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

// The process id of a scratch file of this machine ("idapi-<host>-<pid>-<n>.tmp", or the
// older "idapi-<pid>-<n>.tmp"), or 0.
long ScratchOwner(const std::string& base, const std::string& host) {
    const std::string prefix = "idapi-", suffix = ".tmp";
    if (base.size() <= prefix.size() + suffix.size() || base.compare(0, prefix.size(), prefix) != 0 ||
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    std::string middle = base.substr(prefix.size(), base.size() - prefix.size() - suffix.size());
    size_t lastDash = middle.rfind('-');
    if (lastDash == std::string::npos || lastDash == 0) return 0;
    size_t pidDash = middle.rfind('-', lastDash - 1);
    std::string pid = pidDash == std::string::npos ? middle.substr(0, lastDash)
                                                   : middle.substr(pidDash + 1, lastDash - pidDash - 1);
    if (pidDash != std::string::npos && middle.substr(0, pidDash) != host) return 0;
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atol(pid.c_str());
}

bool Dead(long pid) { return pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Whether a table's journal still names a super-journal (by its file name): SQLite ends the
// journal of a commit across files with the super-journal's name, its length and checksum
// and a magic number. A journal that names another one, or none, no longer needs it.
bool NamesSuper(const std::string& journal, const std::string& superName) {
    static const unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    MReadFile in;
    if (in.Open(journal) != MReadResult::kRead) return false;
    const off_t size = in.Status().st_size;
    if (size < 16) return false;
    unsigned char tail[16];
    if (::pread(in.Descriptor(), tail, 16, size - 16) != 16 || std::memcmp(tail + 8, kMagic, 8) != 0) return false;
    uint32_t length = (uint32_t(tail[0]) << 24) | (uint32_t(tail[1]) << 16) | (uint32_t(tail[2]) << 8) | tail[3];
    if (length == 0 || length > 4096 || off_t(length) + 16 > size) return false;
    std::string name(length, '\0');
    if (::pread(in.Descriptor(), name.data(), length, size - 16 - off_t(length)) != ssize_t(length)) return false;
    name.resize(strnlen(name.c_str(), name.size()));
    return PathFileName(name) == superName;
}

// Rolls back the tables a super-journal names (SQLite does so when it opens a table whose
// journal is hot), then removes the super-journal once none of them needs it.
void Recover(const std::string& super) {
    MReadFile in;
    std::string text;
    if (in.Open(super) == MReadResult::kRead) {
        text.resize(64 * 1024);  // names of at most a few dozen journals
        const ssize_t got = ::pread(in.Descriptor(), text.data(), text.size(), 0);
        text.resize(got > 0 ? size_t(got) : 0);
    }
    std::vector<std::string> children;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) end = text.size();
        std::string child = text.substr(at, end - at);
        const std::string tail = "-journal";
        if (child.size() > tail.size() && child.compare(child.size() - tail.size(), tail.size(), tail) == 0) {
            children.push_back(child);
        }
        at = end + 1;
    }
    bool pending = false;
    for (const std::string& child : children) {
        if (!Exists(child)) continue;
        std::string table = child.substr(0, child.size() - 8);
        sqlite3* c = nullptr;
        if (Exists(table) && OpenPrivateConnection(table, false, &c) == kDbiOk) {
            sqlite3_exec(c, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(c);
        if (NamesSuper(child, std::string(PathFileName(super)))) pending = true;
    }
    // A journal that could not roll back now still needs the super-journal; the next open of
    // its table finishes the work and SQLite removes it then.
    if (!pending) ::unlink(super.c_str());
}

}  // namespace

void ClearDeadScratch(const std::string& dir) {
    std::string host = HostTag();
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.compare(0, 6, "idapi-") == 0) names.push_back(name);
        }
        ::closedir(d);
    }
    // Super-journals first, while their owner's scratch file still marks them as a dead
    // process's. One kept earlier because a table's journal still named it has outlived its
    // scratch file: it is looked at again on every pass, by the owner its name carries.
    for (const std::string& name : names) {
        const size_t super = name.find(".tmp-mj");
        if (super != std::string::npos && Dead(ScratchOwner(name.substr(0, super + 4), host))) {
            Recover(JoinPath(dir, name));
        }
    }
    for (const std::string& name : names) {
        if (!Dead(ScratchOwner(name, host))) continue;
        std::string path = JoinPath(dir, name);
        ::unlink((path + "-journal").c_str());
        ::unlink(path.c_str());
    }
}

void ClearLeftovers(const std::string& tablePath) {
    // A process killed as it began a write leaves its table's journal empty: SQLite takes such
    // a journal for nothing to roll back and leaves it for ever. It is gone once this process
    // holds the table's write lock, which every writer takes before it makes its journal, so
    // that a writer at work keeps its own.
    const std::string journal = tablePath + "-journal";
    struct stat st = {};
    if (::lstat(journal.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        sqlite3* c = nullptr;
        if (OpenPrivateConnection(tablePath, false, &c) == kDbiOk) {
            sqlite3_busy_timeout(c, 0);
            if (sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                if (::lstat(journal.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(journal.c_str());
                sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        sqlite3_close_v2(c);
    }
    // The scratch files of processes that died beside the table go now, not only when a handle
    // next makes one there.
    ClearDeadScratch(std::string(PathDirectory(tablePath)));
}

DbiResult OpenScratch(const std::string& dir, std::string* path, sqlite3** conn) {
    static int counter = 0;
    ClearDeadScratch(dir);
    std::string p = JoinPath(dir, "idapi-" + HostTag() + "-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(++counter) + ".tmp");
    sqlite3* c = nullptr;
    if (DbiResult r = OpenPrivateConnection(p, true, &c)) return r;
    sqlite3_exec(c, "PRAGMA main.journal_mode=DELETE; PRAGMA main.synchronous=FULL", nullptr, nullptr, nullptr);
    *path = p;
    *conn = c;
    return kDbiOk;
}

void Database::PlaceScratchBeside(const std::string& tablePath) {
    std::string dir(PathDirectory(tablePath));
    if (dir.empty() || dir == PathDirectory(scratchPath) || inTransaction) return;
    // The scratch file's folder may be gone (a database deleted with its folder): SQLite keeps
    // the super-journal of every commit over several tables beside it, so no such commit could
    // succeed any more. The idle tables let go, the scratch file moves beside the new table.
    struct stat st = {};
    if (!scratchPath.empty() && ::stat(scratchPath.c_str(), &st) != 0) ReleaseIdle();
    if (AttachedCount() > 0) return;
    for (auto& [p, t] : tables) {
        if (!t->privateConn) return;
    }
    std::string path;
    sqlite3* c = nullptr;
    // A directory the handle cannot write to keeps the scratch file where it is.
    if (OpenScratch(dir, &path, &c) != kDbiOk) return;
    sqlite3_close_v2(conn);
    ::unlink(scratchPath.c_str());
    ::unlink((scratchPath + "-journal").c_str());
    conn = c;
    scratchPath = path;
}

}  // namespace eng
