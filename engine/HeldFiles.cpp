// The files the engine holds, for a program that is about to write a file a user named: a
// table, a journal or a lock file written over under the engine's feet loses the data in it,
// or the locks that keep two programs from writing one row (see DbiHoldsFile).
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineEntry.h"
#include "platform/FileTarget.h"
#include "platform/Paths.h"
#include "platform/WholeFile.h"

namespace eng {
namespace {

// One file the engine holds: its name in its folder, and the beginning of the names it may
// make beside it (a commit's super-journals are named after the scratch file, with a random
// tail), when any.
struct HeldName {
    std::string folder;
    std::string name;
    bool namePrefix = false;
};

void AddFile(std::vector<HeldName>& held, const std::string& path, std::string_view suffix = {}, bool prefix = false) {
    if (path.empty()) return;
    held.push_back({std::string(PathDirectory(path)), std::string(PathFileName(path)) + std::string(suffix), prefix});
}

std::vector<HeldName> HeldNames() {
    Engine& e = TheEngine();
    std::vector<HeldName> held;
    for (Database* db : e.databases) {
        for (const auto& [path, table] : db->tables) {
            AddFile(held, table->path);
            AddFile(held, table->path, "-journal");
        }
        AddFile(held, db->scratchPath);
        AddFile(held, db->scratchPath, "-journal");
        AddFile(held, db->scratchPath, "-mj", true);
    }
    if (e.locks.IsOpen()) held.push_back({e.locks.Directory(), kDbiLockFileName, false});
    for (const std::string& folder : e.folders.Folders()) held.push_back({folder, kDbiFolderRecordName, false});
    return held;
}

bool Reaches(const MFileTarget& target, const HeldName& file) {
    if (!file.namePrefix) return TargetIsFile(target, file.folder, file.name);
    if (!target.placed || target.name.compare(0, file.name.size(), file.name) != 0) return false;
    MFileTarget folder = ResolveFileTarget(JoinPath(file.folder, "."));
    return folder.exists && folder.device == target.folderDevice && folder.inode == target.folderInode;
}

}  // namespace
}  // namespace eng

DbiResult DbiHoldsFile(const char* path, bool* held) {
    using namespace eng;
    ENGINE_ENTRY;
    if (!path || !held) return Fail(kDbiInvalidParam);
    *held = false;
    // Tables no cursor uses any more are let go first, as the idle time lets them go: a file
    // held is one in use. A handle that holds its reads keeps its files until it lets them go
    // (they count as held meanwhile).
    for (Database* db : TheEngine().databases) {
        if (!db->readsHeld) db->ReleaseIdle();
    }
    const MFileTarget target = ResolveFileTarget(path);
    // The files attached now, also when their name has since been given to another file.
    if (target.exists) {
        for (Database* db : TheEngine().databases) {
            for (const auto& [name, table] : db->tables) {
                if (table->inode != 0 && table->device == target.device && table->inode == target.inode) {
                    *held = true;
                    return kDbiOk;
                }
            }
        }
    }
    for (const HeldName& file : HeldNames()) {
        if (Reaches(target, file)) {
            *held = true;
            break;
        }
    }
    return kDbiOk;
}

namespace eng {
namespace {

// Whether the open file is a table of ours, told by its first bytes alone (the format's header
// and the mark every table of ours carries in it).
bool IsTableOfOurs(int fd) {
    unsigned char header[72] = {};
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
    static constexpr char kFormat[] = "SQLite format 3";
    const uint32_t mark = (uint32_t{header[68]} << 24) | (uint32_t{header[69]} << 16) | (uint32_t{header[70]} << 8) |
                          uint32_t{header[71]};
    return std::memcmp(header, kFormat, sizeof kFormat) == 0 && mark == static_cast<uint32_t>(kAppId);
}

}  // namespace
}  // namespace eng

DbiResult DbiIsTableFile(const char* path, bool* table) {
    using namespace eng;
    if (!path || !table) return kDbiInvalidParam;
    // Without the engine's lock: nothing is attached, nothing is written.
    MReadFile file;
    *table = file.Open(path) == MReadResult::kRead && IsTableOfOurs(file.Descriptor());
    return kDbiOk;
}

DbiResult DbiTableFileHasField(const char* path, const char* field, bool* has) {
    using namespace eng;
    if (!path || !field || !has) return kDbiInvalidParam;
    *has = false;
    MReadFile file;
    if (file.Open(path) != MReadResult::kRead || !IsTableOfOurs(file.Descriptor())) return kDbiOk;
    // A database's own file holds a few rows: a larger file is no such file. Its bytes are read
    // through the descriptor checked above and looked into in memory, so nothing is attached,
    // nothing written, and a name swapped meanwhile for a fifo or a device is never opened.
    constexpr off_t kMostBytes = off_t{4} << 20;
    const off_t size = file.Status().st_size;
    if (size <= 0 || size > kMostBytes) return kDbiOk;
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
    if (!bytes) return kDbiOk;
    off_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(file.Descriptor(), bytes + done, static_cast<size_t>(size - done), done);
        if (n <= 0) break;
        done += n;
    }
    sqlite3* c = nullptr;
    if (done != size || sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_free(bytes);
        sqlite3_close_v2(c);
        return kDbiOk;
    }
    // The bytes are the connection's from here, freed with it also when they are refused.
    if (sqlite3_deserialize(c, "main", bytes, size, size, SQLITE_DESERIALIZE_READONLY | SQLITE_DESERIALIZE_FREEONCLOSE) !=
        SQLITE_OK) {
        sqlite3_close_v2(c);
        return kDbiOk;
    }
    {
        sqlite3_db_config(c, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c, "SELECT 1 FROM _fields WHERE name = ?1 COLLATE NOCASE LIMIT 1", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, field, -1, SQLITE_TRANSIENT);
            *has = sqlite3_step(st) == SQLITE_ROW;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(c);
    return kDbiOk;
}
