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

DbiResult DbiIsTableFile(const char* path, bool* table) {
    using namespace eng;
    if (!path || !table) return kDbiInvalidParam;
    *table = false;
    // Told by the file's first bytes alone (the format's header and the mark every table of
    // ours carries in it), without the engine's lock: nothing is attached, nothing is written.
    MReadFile file;
    if (file.Open(path) != MReadResult::kRead) return kDbiOk;
    unsigned char header[72] = {};
    if (::pread(file.Descriptor(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return kDbiOk;
    static constexpr char kFormat[] = "SQLite format 3";
    const uint32_t mark = (uint32_t{header[68]} << 24) | (uint32_t{header[69]} << 16) | (uint32_t{header[70]} << 8) |
                          uint32_t{header[71]};
    *table = std::memcmp(header, kFormat, sizeof kFormat) == 0 && mark == static_cast<uint32_t>(kAppId);
    return kDbiOk;
}

DbiResult DbiTableFileHasField(const char* path, const char* field, bool* has) {
    using namespace eng;
    if (!path || !field || !has) return kDbiInvalidParam;
    *has = false;
    bool table = false;
    if (DbiIsTableFile(path, &table) != kDbiOk || !table) return kDbiOk;
    // Read through a connection of its own that may only read: nothing is attached or
    // written, and a file some program is writing answers "busy" at once (no field).
    sqlite3* c = nullptr;
    if (sqlite3_open_v2(path, &c, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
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
