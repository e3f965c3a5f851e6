// Starting and stopping the engine, database handles, and opening tables as cursors.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/EngineEntry.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

using namespace eng;

namespace eng {

// Built at the first call, so it is ready even for code that runs before main. Recursive, so that
// a thread holding it can take it again without blocking on itself.
std::recursive_mutex& Mutex() {
    static std::recursive_mutex m;
    return m;
}

namespace {
// The cursor the last look-up found: a run of calls on one cursor (a row's fields, then its
// insert) looks it up once. Every cursor ends in DestroyCursor, which forgets it.
Cursor* g_lastFound = nullptr;
}  // namespace

// Compares the handle's address with the cursors on record and reads nothing through it, so a
// closed cursor's handle gives null instead of a read of freed memory. The configuration cursors
// are tried first, then those of each database.
Cursor* Check(DbiCurHandle h) {
    // A handle is looked up before it is touched: it may be stale.
    auto* c = reinterpret_cast<Cursor*>(h);
    if (!c) return nullptr;
    if (c == g_lastFound) return c;
    Engine& e = TheEngine();
    if (e.configCursors.count(c)) return g_lastFound = c;
    for (Database* db : e.databases) {
        if (db->cursors.count(c)) return g_lastFound = c;
    }
    return nullptr;
}

// Set membership alone decides, as in Check; the pointer is not followed.
Database* CheckDb(DbiDbHandle h) {
    auto* db = reinterpret_cast<Database*>(h);
    return db && TheEngine().databases.count(db) ? db : nullptr;
}

// Field numbers start at 1: in a table of three fields, 1 to 3 give fields[0] to fields[2], while
// 0 and 4 give null.
const FieldInfo* FieldOf(Cursor& c, uint16_t fieldNum) {
    if (fieldNum == 0 || fieldNum > c.table->fields.size()) return nullptr;
    return &c.table->fields[fieldNum - 1];
}


// Undoes what opening the cursor set up. It erases the cursor from the set it is listed in, so a
// caller that walks such a set must walk a copy.
void DestroyCursor(Cursor* c) {
    if (c == g_lastFound) g_lastFound = nullptr;
    // A configuration list has no table and no database, so it must leave before the lines below
    // use them.
    if (c->kind == Cursor::ConfigList) {
        TheEngine().configCursors.erase(c);
        delete c;
        return;
    }
    // Comes before the delete and while the table is still reachable: the registry knows the row
    // locks by the cursor's address and the table's rowKey.
    ReleaseCursorLocks(*c);
    TheEngine().locks.RemoveUse(c->table->useKey);
    TheEngine().folders.Leave(c->table->path);
    --c->table->cursors;
    c->db->cursors.erase(c);
    delete c;
}

}  // namespace eng

// ===== start and stop =====================================================================
DbiResult DbiInitFn(uint16_t, const DbiEnv* env) {
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    Engine& e = TheEngine();
    // Starts are not counted: a second call succeeds, ignores its env, and one DbiExit ends them
    // all.
    if (e.initialized) return kDbiOk;
    sqlite3_initialize();
    // A lock that no close of another descriptor may drop, or no table at all.
    if (!KeepSqliteLocksOnDescriptions()) {
        return Fail(kDbiOsError, {}, "the table files cannot be locked so that no other descriptor of them drops the locks");
    }
    // Configuration: what the caller gives, else the engine's registry values (written by the
    // program's configuration check and its network set-up), else IDAPI.CFG beside the library.
    auto registry = [](long keyId, long valueId) {
        // A missing key name, value name or stored value all come out as an empty string, which
        // sends the caller on to the next source.
        const char* key = FindResourceString(keyId);
        const char* value = FindResourceString(valueId);
        if (!key || !value) return std::string();
        return MRegistryKey::Open(key).QueryString(value).value_or(std::string());
    };
    if (env && env->configFile && *env->configFile) {
        e.configFile = ToSlashes(env->configFile);
    } else if (std::string cfg = registry(IDS_BDE_KEY, IDS_BDE_CONFIGFILE); !cfg.empty()) {
        e.configFile = ToSlashes(cfg);
    } else {
        Dl_info info{};
        std::string dir;
        // Looks up the module that contains this very function, which gives the library's own path
        // and not the working directory.
        if (dladdr(reinterpret_cast<void*>(&DbiInitFn), &info) && info.dli_fname) {
            dir = std::string(PathDirectory(info.dli_fname));
        }
        e.configFile = JoinPath(dir, "IDAPI.CFG");
    }
    // The branches below assign it only when they find a value, so a directory from an earlier
    // start would otherwise survive.
    e.netDir.clear();
    if (env && env->netDir && *env->netDir) {
        e.netDir = ToSlashes(env->netDir);
    } else if (std::string net = registry(IDS_BDE_PARADOX_INIT_KEY, IDS_BDE_NETDIR); !net.empty()) {
        e.netDir = ToSlashes(net);
    } else {
        std::vector<DbiCfgDesc> rows;
        // A failed read is no error here: netDir stays empty, and the lock registry then uses the
        // account's settings directory. If several nodes match, the last one wins.
        if (ReadConfigList(e.configFile, "\\DRIVERS\\PARADOX\\INIT", &rows) == kDbiOk) {
            for (const DbiCfgDesc& r : rows) {
                if (!r.hasSubnodes && Utf8CompareNoCase(r.nodeName, "NET DIR") == 0) e.netDir = ToSlashes(r.value);
            }
        }
    }
    e.userName = env && env->userName && *env->userName ? env->userName : DefaultUserName();
    if (e.privateDir.empty()) e.privateDir = TempDirectory();
    // Needs netDir and userName settled, as the user name is written into the session's record. On
    // failure initialized stays false, so a later call tries everything again.
    if (DbiResult r = e.locks.Open(e.netDir, e.userName)) return r;
    // Only after Open, which settles the directory: netDir may be empty or reach it through a
    // link.
    e.folders.SetControlDirectory(e.locks.Directory());
    e.initialized = true;
    return kDbiOk;
}

DbiResult DbiExit() {
    ENGINE_ENTRY;
    Engine& e = TheEngine();
    // Each round takes the first database anew, because DbiCloseDatabase removes it from the set;
    // an iterator kept across the call would be invalid.
    while (!e.databases.empty()) {
        DbiDbHandle h = reinterpret_cast<DbiDbHandle>(*e.databases.begin());
        DbiCloseDatabase(&h);
    }
    for (Cursor* c : std::vector<Cursor*>(e.configCursors.begin(), e.configCursors.end())) DestroyCursor(c);
    // Folders and locks close last, since destroying cursors and closing databases above still
    // gives back folder uses, row locks and turns.
    e.folders.CloseAll();
    e.locks.Close();
    e.initialized = false;
    // Cleared so that the next start falls back to the temporary directory.
    e.privateDir.clear();
    return kDbiOk;
}

DbiResult DbiSetPrivateDir(const char* directory) {
    ENGINE_ENTRY;
    std::string dir = ToSlashes(directory ? directory : "");
    if (dir.empty()) {
        TheEngine().privateDir = TempDirectory();
        return kDbiOk;
    }
    std::error_code ec;
    // On a refusal the earlier private directory stays in force.
    if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
        Fail(kDbiDirNotFound);
        SetErrorContext(kEcDirName, dir);
        return kDbiDirNotFound;
    }
    TheEngine().privateDir = dir;
    return kDbiOk;
}

DbiResult DbiOpenDatabase(const char*, const char*, DbiOpenMode, DbiShareMode, const char*, DbiDbHandle* out) {
    ENGINE_ENTRY;
    if (!out) return Fail(kDbiInvalidParam);
    *out = nullptr;
    Engine& e = TheEngine();
    // Until release() below, an early return deletes the object. Afterwards the engine's set holds
    // the only pointer, and DbiCloseDatabase deletes it.
    auto db = std::make_unique<Database>();
    // The connection's own file is a scratch database: it never holds data, but a commit
    // across several tables needs a real main file to keep its journal beside. It starts in
    // the private directory and moves beside the tables as they join.
    if (DbiResult r = OpenScratch(e.privateDir, &db->scratchPath, &db->conn)) {
        Fail(r);
        SetErrorContext(kEcDirName, e.privateDir);
        return r;
    }
    Database* raw = db.release();
    e.databases.insert(raw);
    *out = reinterpret_cast<DbiDbHandle>(raw);
    return kDbiOk;
}

DbiResult DbiCloseDatabase(DbiDbHandle* handle) {
    ENGINE_ENTRY;
    if (!handle) return Fail(kDbiInvalidParam);
    Database* db = CheckDb(*handle);
    if (!db) return Fail(kDbiInvalidHandle);
    // Walks a copy, because DestroyCursor erases from db->cursors. The cursors go first: they
    // still use the tables that are cleared further down.
    for (Cursor* c : std::vector<Cursor*>(db->cursors.begin(), db->cursors.end())) DestroyCursor(c);
    db->EndReadHold();
    if (db->inTransaction) {
        // Rolled back before the turn is given up, so other programs see the turn held for as long
        // as the transaction is open.
        db->Exec("ROLLBACK");
        db->inTransaction = false;
        TheEngine().locks.GiveTurn();
    }
    db->ReleaseIdle();
    db->tables.clear();
    // Unlike sqlite3_close, this does not refuse when statements are still open; SQLite then frees
    // the connection once the last of them is finalized.
    sqlite3_close_v2(db->conn);
    ::unlink(db->scratchPath.c_str());
    ::unlink((db->scratchPath + "-journal").c_str());
    TheEngine().databases.erase(db);
    delete db;
    KeepWriteBudget();
    *handle = nullptr;
    return kDbiOk;
}

DbiResult DbiGetNetUserName(char* name) {
    ENGINE_ENTRY;
    if (!name) return Fail(kDbiInvalidParam);
    // Reports the default name, even when DbiInitFn was given another one for the session.
    std::string user = DefaultUserName();
    // One byte is left for the terminating zero, so the caller's buffer must hold kDbiMaxUserName
    // bytes.
    const size_t n = Utf8FitBytes(user, kDbiMaxUserName - 1);
    std::memcpy(name, user.data(), n);
    name[n] = 0;
    return kDbiOk;
}

DbiResult DbiOpenCfgInfoList(DbiObjHandle, DbiOpenMode, DbiCfgMode, const char* nodePath, DbiCurHandle* cursor) {
    ENGINE_ENTRY;
    if (!cursor) return Fail(kDbiInvalidParam);
    *cursor = nullptr;
    auto c = std::make_unique<Cursor>();
    c->kind = Cursor::ConfigList;
    if (DbiResult r = ReadConfigList(TheEngine().configFile, nodePath ? nodePath : "", &c->cfgRows)) {
        SetErrorContext(kEcFileName, TheEngine().configFile);
        return r;
    }
    // Listed with the engine and not with a database, so closing a database leaves it open;
    // DbiCloseCursor or DbiExit ends it.
    TheEngine().configCursors.insert(c.get());
    *cursor = reinterpret_cast<DbiCurHandle>(c.release());
    return kDbiOk;
}

DbiResult DbiUseIdleTime() {
    ENGINE_ENTRY;
    for (Database* db : TheEngine().databases) {
        db->ReleaseIdle();
        db->UnmapFiles();
    }
    return kDbiOk;
}

// ===== tables ===============================================================================
DbiResult DbiOpenTable(DbiDbHandle dbh, const char* path, const char*, const char* indexName, const char*,
                       uint16_t indexId, DbiOpenMode mode, DbiShareMode share, DbiXltMode xlt, bool,
                       const void*, DbiCurHandle* cursor) {
    ENGINE_ENTRY;
    if (!cursor || !path) return Fail(kDbiInvalidParam);
    *cursor = nullptr;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    std::string canon = TablePathOf(path);
    // The folder first: under another control directory nothing of its tables is touched, and
    // its tables are written only while this program holds the folder's record.
    FolderUse folder(canon, mode == kDbiReadWrite ? FolderUse::kWrite : FolderUse::kRead);
    if (DbiResult r = folder.result()) return r;
    Table* t = nullptr;
    if (DbiResult r = db->Acquire(canon, &t)) return r;
    t->Stamp();
    const IndexInfo* ix = nullptr;
    bool physical = false;
    // Resolved before the use is counted, so an unknown index returns with nothing to undo.
    if (DbiResult r = ResolveIndex(*t, indexName, indexId, &ix, &physical)) return r;
    LockRegistry& locks = TheEngine().locks;
    // Has to come before AddUse, which would make LocalUse count this very opening. Cursors of
    // this program stand in the way just as other programs do.
    if (share == kDbiExclusive && (locks.UsedByOthers(t->useKey) || locks.LocalUse(t->useKey) > 0)) {
        return Fail(kDbiTableInUse, canon);
    }
    // Only the first use of a table in this process takes the shared lock; later ones just raise
    // the count. No return follows that leaves the use behind: any new failure exit below must
    // call RemoveUse.
    if (locks.AddUse(t->useKey) != kDbiOk) return Fail(kDbiTableInUse, canon);
    folder.Keep();  // until DestroyCursor
    auto c = std::make_unique<Cursor>();
    c->db = db;
    c->table = t;
    c->readOnly = mode == kDbiReadOnly;
    c->xlt = xlt == kDbiXltField;
    SetIndex(*c, ix);
    PreparePositionReads(*c);
    ++t->cursors;
    // A running number instead of a time: the table with the higher value was opened more
    // recently.
    t->lastUse = ++db->useClock;
    db->cursors.insert(c.get());
    *cursor = reinterpret_cast<DbiCurHandle>(c.release());
    return kDbiOk;
}

DbiResult DbiCloseCursor(DbiCurHandle* cursor) {
    ENGINE_ENTRY;
    if (!cursor) return Fail(kDbiInvalidParam);
    Cursor* c = Check(*cursor);
    if (!c) return Fail(kDbiInvalidHandle);
    // Check has proved the handle live, which DestroyCursor relies on, as it reads the cursor at
    // once.
    DestroyCursor(c);
    *cursor = nullptr;
    return kDbiOk;
}

namespace {
// A table whose file, or whose folder (where a write keeps its journal), this account may not
// write can only be read, whatever mode its cursor asked for.
bool MayOnlyRead(const Table& t) {
    const std::string folder(PathDirectory(t.path));
    // AT_EACCESS asks for the effective user, the one file opens are judged by. The folder needs
    // both write and search permission, because a journal is created in it; a path without a
    // folder part means the current directory.
    return ::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0 ||
           ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}
}  // namespace

DbiResult DbiGetCursorProps(DbiCurHandle cursor, DbiCursorProps* props) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!props) return Fail(kDbiInvalidParam);
    c->table->Stamp();
    *props = DbiCursorProps{};
    std::snprintf(props->tableName, sizeof props->tableName, "%s", c->table->path.c_str());
    props->fieldCount = uint16_t(c->table->fields.size());
    props->recordBufferSize = c->table->recordSize;
    props->indexCount = uint16_t(c->table->indexes.size());
    // A negative indexId is reported as 0, where the bare cast would turn -1 into 65535.
    props->currentIndex = uint16_t(std::max(c->indexId, 0));
    props->hasPrimary = c->table->FindIndex(nullptr, 0, false) != nullptr;
    // Permissions are asked at each call, so the answer can change while the cursor stays open.
    props->readOnly = c->readOnly || MayOnlyRead(*c->table);
    props->ranged = c->ranged;
    return kDbiOk;
}

DbiResult DbiGetFieldDescs(DbiCurHandle cursor, DbiFieldDesc* descs) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!descs) return Fail(kDbiInvalidParam);
    // No size is passed: the caller must provide room for as many entries as DbiGetCursorProps
    // reports in fieldCount. Field number n lands in descs[n - 1].
    for (size_t f = 0; f < c->table->fields.size(); ++f) descs[f] = c->table->fields[f].desc;
    return kDbiOk;
}
