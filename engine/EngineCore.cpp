// Engine state, errors, table files and database handles.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "engine/EngineEntry.h"
#include "engine/EngineInternal.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/WholeFile.h"

namespace eng {
namespace {

struct ErrorState {
    DbiResult code = 0;
    std::string detail;
    std::map<int, std::string> contexts;
};
thread_local ErrorState t_error;

void CopyText(char* dest, size_t room, std::string_view text) {
    const size_t n = Utf8FitBytes(text, room - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

}  // namespace

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

DbiResult Fail(DbiResult code, std::string_view table, std::string_view detail) {
    t_error = ErrorState{};
    t_error.code = code;
    t_error.detail = std::string(detail);
    if (!table.empty()) t_error.contexts[kEcTableName] = std::string(table);
    return code;
}

bool IsNoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

DbiResult FailSystem(const std::string& table, int error) {
    return Fail(IsNoRoom(error) ? kDbiDiskFull : kDbiOsError, table, std::strerror(error));
}

void SetErrorContext(int context, std::string_view text) {
    t_error.contexts[context] = std::string(text);
}

DbiResult LastErrorCode() { return t_error.code; }
std::string LastErrorDetail() { return t_error.detail; }
std::string LastErrorContext(int context) {
    auto it = t_error.contexts.find(context);
    return it == t_error.contexts.end() ? std::string() : it->second;
}

}  // namespace eng

DbiResult DbiEndTranAside(DbiDbHandle db, DbiTranHandle transaction, DbiTranEnd end, DbiRunWork run,
                          void* context) {
    using namespace eng;
    if (!run || CallScope::ThisThreadInside()) return DbiEndTran(db, transaction, end);
    struct Work {
        DbiDbHandle db = nullptr;
        DbiTranHandle transaction = 0;
        DbiTranEnd end = kDbiTranCommit;
        DbiResult result = kDbiOk;
        ErrorState error;
        bool done = false;
    } work;
    work.db = db;
    work.transaction = transaction;
    work.end = end;
    run(context, [](void* state) {
        auto& w = *static_cast<Work*>(state);
        if (w.done) return;
        w.result = DbiEndTran(w.db, w.transaction, w.end);
        w.error = t_error;
        w.done = true;
    }, &work);
    // A runner that never ran the work leaves the transaction as it was: it ends here.
    if (!work.done) return DbiEndTran(db, transaction, end);
    t_error = std::move(work.error);
    return work.result;
}

namespace eng {

const char* ErrorMessage(DbiResult code) {
    switch (code) {
    case kDbiNoMemory: return "Insufficient memory for this operation.";
    case kDbiNotInitialized: return "The database engine has not been started.";
    case kDbiBof: return "At beginning of table.";
    case kDbiEof: return "At end of table.";
    case kDbiNoCurrentRecord: return "No current record.";
    case kDbiRecordNotFound: return "Record or key not found.";
    case kDbiRecordDeleted: return "The record was deleted by another user.";
    case kDbiKeyViolation: return "Key violation.";
    case kDbiInvalidParam: return "Invalid parameter.";
    case kDbiInvalidHandle: return "Invalid handle.";
    case kDbiInvalidField: return "Invalid field.";
    case kDbiBlobNotOpen: return "BLOB not opened.";
    case kDbiBlobReadOnly: return "BLOB opened read-only.";
    case kDbiInvalidBlobOffset: return "Invalid offset into the BLOB.";
    case kDbiTableReadOnly: return "Table is read only.";
    case kDbiInvalidDesc: return "Invalid table or index description.";
    case kDbiTransactionActive: return "A transaction is already active.";
    case kDbiNoTransaction: return "No transaction is active.";
    case kDbiNotSupported: return "Capability not supported.";
    case kDbiIndexMissing: return "Index does not exist.";
    case kDbiOutsideTransaction: return "The table is outside the open transaction.";
    case kDbiTransactionLost: return "The open transaction was lost.";
    case kDbiNoSuchTable: return "Table does not exist.";
    case kDbiLockedByUser: return "Record locked by another user.";
    case kDbiTableInUse: return "Table is in use by another user.";
    case kDbiLockedByCursor: return "Record locked by another cursor of this program.";
    case kDbiBusy: return "Table is busy; try again later.";
    case kDbiNotLocked: return "Record not locked.";
    case kDbiNotOurTable: return "Not a table of this database engine.";
    case kDbiOsError: return "Operating system error.";
    case kDbiDirNotFound: return "Directory not found or not accessible.";
    case kDbiFileExists: return "File already exists.";
    case kDbiOtherNetDir: return "The folder's tables are in use by a program with another network control directory.";
    case kDbiFolderNotHeld: return "The folder's record of its network control directory cannot be kept: its tables may only be read.";
    case kDbiStorageError: return "The table file is damaged or cannot be written.";
    case kDbiDiskFull: return "The disk is full.";
    case kDbiPathTooLong: return "The file's path is longer than the database engine takes.";
    default: return "";
    }
}

int CollateNoCase(void*, int la, const void* a, int lb, const void* b) {
    return Utf8CompareNoCase(std::string_view(static_cast<const char*>(a), size_t(la)),
                             std::string_view(static_cast<const char*>(b), size_t(lb)));
}

DbiResult MapSqlite(int rc, sqlite3* conn, const std::string& table) {
    std::string msg = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
    // A file that cannot grow for want of room is no damaged file, whichever step found it.
    const int base = rc & 0xFF;
    if (base == SQLITE_FULL ||
        ((base == SQLITE_IOERR || base == SQLITE_CANTOPEN) && conn && IsNoRoom(sqlite3_system_errno(conn)))) {
        return Fail(kDbiDiskFull, table, msg);
    }
    switch (base) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return kDbiOk;
    case SQLITE_CONSTRAINT: return Fail(kDbiKeyViolation, table, msg);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Fail(kDbiBusy, table, msg);
    case SQLITE_NOTADB: return Fail(kDbiNotOurTable, table, msg);
    case SQLITE_NOMEM: return Fail(kDbiNoMemory, table, msg);
    case SQLITE_READONLY: return Fail(kDbiTableReadOnly, table, msg);
    case SQLITE_CANTOPEN: return Fail(kDbiNoSuchTable, table, msg);
    case SQLITE_INTERRUPT: return Fail(kDbiStorageError, table, "damaged: a statement on the file would not end");
    default: return Fail(kDbiStorageError, table, msg);
    }
}

std::string CanonicalPath(const char* path) {
    namespace fs = std::filesystem;
    std::string p = ToSlashes(path ? path : "");
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(p), ec);
    if (ec) return p;
    fs::path dir = abs.parent_path();
    fs::path canonDir = fs::weakly_canonical(dir, ec);
    if (ec) canonDir = dir;
    return (canonDir / abs.filename()).string();
}

std::string TablePathOf(const char* path) {
    std::string canon = CanonicalPath(path);
    struct stat link = {};
    if (::lstat(canon.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        std::filesystem::path target = std::filesystem::canonical(canon, ec);
        if (!ec) return target.string();
    }
    return canon;
}

std::string DefaultUserName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) {
        return pw->pw_name;
    }
    for (const char* var : {"USER", "LOGNAME"}) {
        if (const char* v = std::getenv(var); v && *v) return v;
    }
    return {};
}

mode_t NewFileMode(const std::string& path) {
    // Contacts are the account's own: nobody else reads them, except in a directory set up for
    // a group (its set-group-id bit on, as the shared set-up makes it), where the group shares
    // them whatever the creator's umask.
    struct stat dir = {};
    std::string folder(PathDirectory(path));
    if (folder.empty()) folder = ".";
    return ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISGID) ? 0660 : 0600;
}

namespace {
// Gives a statement up once it has run this many of SQLite's steps (counted in the handler's
// calls): an engine call on a file of any size the engine makes stays far below it, a file
// another program wrote cannot keep the program in one call for ever.
constexpr int kProgressEvery = 10000;
constexpr uint64_t kMostProgressCalls = 50000;

int GiveUpEndlessWork(void*) {
    return ++TheEngine().progressCalls > kMostProgressCalls ? 1 : 0;
}
}  // namespace

DbiResult CheckPathLength(const std::string& path, size_t most) {
    if (path.size() <= most) return kDbiOk;
    return Fail(kDbiPathTooLong, path,
                "the path has " + std::to_string(path.size()) + " bytes, at most " + std::to_string(most) + " are taken");
}

DbiResult OpenPrivateConnection(const std::string& path, bool create, sqlite3** conn) {
    *conn = nullptr;
    // Before anything is made: a file the storage layer cannot open would be left behind.
    if (DbiResult r = CheckPathLength(path, kDbiMaxTablePath)) return r;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (create) {
        // SQLite would make the file readable by every account (and its journals take the
        // file's mode): it is made here first, with the mode it keeps.
        const mode_t mode = NewFileMode(path);
        // The name is new to the engine (a scratch file's, or a file about to be moved in): one
        // found there was put there by someone else, and is not written through.
        flags |= SQLITE_OPEN_NOFOLLOW;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) {
            Fail(kDbiFileExists, path);
            SetErrorContext(kEcFileName, path);
            return kDbiFileExists;
        }
        if (fd >= 0) {
            ::fchmod(fd, mode);
            ::close(fd);
        }
    }
    sqlite3* c = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &c, flags, nullptr);
    if (rc != SQLITE_OK) {
        DbiResult r = MapSqlite(rc, c, path);
        sqlite3_close_v2(c);
        return r;
    }
    // A file is read as data, never as code: the schema another program wrote may not call
    // functions with side effects, and no statement runs without end.
    sqlite3_db_config(c, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_progress_handler(c, kProgressEvery, GiveUpEndlessWork, nullptr);
    WaitWhenBusy(c);
    sqlite3_extended_result_codes(c, 1);
    sqlite3_create_collation_v2(c, "TVNOCASE", SQLITE_UTF8, nullptr, CollateNoCase, nullptr);
    *conn = c;
    return kDbiOk;
}

// ---- order caches -------------------------------------------------------------------------
void OrderCache::Reset(uint64_t newStamp) {
    stamp = newStamp;
    complete = totalKnown = false;
    total = 0;
    head.clear();
    tail.clear();
    dense.clear();
    sparse.clear();
    edits.clear();
    added.clear();
    middle.clear();
}

void OrderCache::AddMiddle(uint32_t first, std::vector<int64_t> rids) {
    // A few runs are kept (a screen may span two blocks, a walk goes back and forth); then
    // they start again. They are looked through rather than indexed: a run is read for one
    // position, and indexing it would cost more than the reads it serves.
    if (middle.size() >= 8) middle.clear();
    // A run read again takes the place of those it covers (a row alone read for a jump, a
    // block read as a walk comes to it): positions are looked up in the run starting last
    // before them.
    const auto last = first + uint32_t(rids.size());
    auto it = middle.upper_bound(first);
    if (it != middle.begin() && std::prev(it)->first + std::prev(it)->second.size() > first) --it;
    while (it != middle.end() && it->first < last) it = middle.erase(it);
    middle[first] = std::move(rids);
}

uint32_t OrderCache::PositionOf(int64_t rid) const {
    uint32_t pos = 0;
    size_t from = 0;
    if (auto it = added.find(rid); it != added.end()) {
        pos = it->second.first;
        from = it->second.second;
    } else if (!dense.empty()) {
        if (rid < 0 || uint64_t(rid) >= dense.size()) return 0;
        pos = dense[size_t(rid)];
    } else {
        auto at = sparse.find(rid);
        pos = at == sparse.end() ? 0 : at->second;
    }
    if (pos == 0) {
        for (const auto& [first, run] : middle) {
            auto found = std::find(run.begin(), run.end(), rid);
            if (found != run.end()) return first + uint32_t(found - run.begin());
        }
        return 0;
    }
    for (size_t e = from; e < edits.size(); ++e) {
        if (edits[e].added) {
            if (pos >= edits[e].pos) ++pos;
        } else if (pos > edits[e].pos) {
            --pos;
        }
    }
    return pos;
}

void OrderCache::IndexWhole() {
    dense.clear();
    sparse.clear();
    edits.clear();
    added.clear();
    int64_t maxRid = 0;
    bool negative = false;
    for (int64_t rid : head) {
        maxRid = std::max(maxRid, rid);
        negative |= rid < 0;
    }
    if (!negative && uint64_t(maxRid) < 4 * head.size() + 1024) {
        dense.assign(size_t(maxRid) + 1, 0);
        for (size_t i = 0; i < head.size(); ++i) dense[size_t(head[i])] = uint32_t(i + 1);
    } else {
        for (size_t i = 0; i < head.size(); ++i) Index(head[i], uint32_t(i + 1));
    }
}

// Past this many edits, moving a position on costs more than building the index again.
constexpr size_t kMostOrderEdits = 64;

bool OrderCache::Insert(uint32_t pos, int64_t rid) {
    if (!complete || pos == 0 || pos > head.size() + 1 || PositionOf(rid) != 0) return false;
    head.insert(head.begin() + (pos - 1), rid);
    total = uint32_t(head.size());
    edits.push_back({pos, true});
    added[rid] = {pos, uint32_t(edits.size())};
    if (edits.size() > kMostOrderEdits) IndexWhole();
    return true;
}

bool OrderCache::Remove(int64_t rid) {
    uint32_t pos = complete ? PositionOf(rid) : 0;
    if (pos == 0 || pos > head.size() || head[pos - 1] != rid) return false;
    head.erase(head.begin() + (pos - 1));
    total = uint32_t(head.size());
    if (added.erase(rid) == 0) {
        if (!dense.empty()) {
            dense[size_t(rid)] = 0;
        } else {
            sparse.erase(rid);
        }
    }
    edits.push_back({pos, false});
    if (edits.size() > kMostOrderEdits) IndexWhole();
    return true;
}

bool OrderCache::RidAt(uint32_t pos, int64_t* rid) const {
    if (pos == 0) return false;
    if (pos <= head.size()) {
        *rid = head[pos - 1];
        return true;
    }
    if (totalKnown && pos <= total && total - pos < tail.size()) {
        *rid = tail[total - pos];
        return true;
    }
    auto run = middle.upper_bound(pos);
    if (run == middle.begin()) return false;
    --run;
    if (pos - run->first >= run->second.size()) return false;
    *rid = run->second[pos - run->first];
    return true;
}

// ---- tables ---------------------------------------------------------------------------------
namespace {
bool SameLayout(const std::vector<FieldInfo>& a, const std::vector<FieldInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t f = 0; f < a.size(); ++f) {
        if (a[f].desc.type != b[f].desc.type || a[f].desc.length != b[f].desc.length ||
            a[f].desc.offset != b[f].desc.offset) {
            return false;
        }
    }
    return true;
}
}  // namespace

Table::~Table() { FinalizeAll(); }

void Table::FinalizeAll() {
    versionStatement = nullptr;
    insertStatement = nullptr;
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
}

sqlite3_stmt* Table::Prepare(const std::string& sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(conn, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) {
        MapSqlite(rc, conn, path);
        return nullptr;
    }
    statements.emplace(sql, stmt);
    return stmt;
}

std::string Table::ColumnList() const {
    std::string cols = "rid, _blank";
    for (const FieldInfo& f : fields) cols += ", " + f.column;
    return cols;
}

namespace {
// Header bytes 16..39 of a table file: [2] and [3] the file format's write and read versions
// (2 in write-ahead log mode, where commits leave the header alone), [8..24) the commit stamp.
constexpr int kHeaderFrom = 16;
constexpr size_t kHeaderBytes = 24;
constexpr size_t kStampAt = 8;

bool ReadCommitStamp(sqlite3_file* file, unsigned char* stamp) {
    unsigned char header[kHeaderBytes];
    if (!file || !file->pMethods || file->pMethods->xRead(file, header, int(kHeaderBytes), kHeaderFrom) != SQLITE_OK) {
        return false;
    }
    if (header[2] != 1 || header[3] != 1) return false;
    std::memcpy(stamp, header + kStampAt, 16);
    return true;
}

// File systems where a byte another process wrote is seen by a read at once, without a lock.
// A network file system may serve an old copy until its lock is taken.
bool OnLocalFileSystem(const std::string& path) {
    struct statfs fs = {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x794C7630UL:  // overlay
    case 0xF2F52010UL:  // f2fs
    case 0x2FC12FC1UL:  // zfs
        return true;
    default: return false;
    }
}
}  // namespace

void Table::WatchFile() {
    file = nullptr;
    commitStampKnown = false;
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(conn, schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK) file = f;
    localFile = file && OnLocalFileSystem(path);
}

uint64_t NewOthersGeneration() {
    // Far apart, so that one table's count never runs into the next table's first value.
    static std::atomic<uint64_t> tables{0};
    return (tables.fetch_add(1) + 1) << 32;
}

uint64_t Table::Stamp() {
    // A transaction of the handle's connection holds every attached file against other
    // writers from its start to its end, so their version, once read inside it, stands.
    const bool held = !privateConn && db && (db->inTransaction || db->readsHeld);
    if (held && dataVersion != -1 && stampedInTransaction == db->transactionSerial) return changeGen;
    // Outside a transaction, a commit stamp unchanged since the version was read says nobody
    // committed meanwhile. A commit in progress (its stamp written, its journal not yet gone)
    // is seen either way: the version read under the lock decides.
    const bool ownTransaction = !sqlite3_get_autocommit(conn);
    if (!held && !ownTransaction && commitStampKnown) {
        unsigned char now[16];
        if (ReadCommitStamp(file, now) && std::memcmp(now, commitStamp, sizeof now) == 0) return changeGen;
    }
    commitStampKnown = false;
    if (!versionStatement) {
        versionStatement = Prepare("PRAGMA " + schema + ".data_version");
    } else {
        sqlite3_reset(versionStatement);
    }
    sqlite3_stmt* st = versionStatement;
    if (st && sqlite3_step(st) == SQLITE_ROW) {
        stampedInTransaction = held ? db->transactionSerial : 0;
        int64_t v = sqlite3_column_int64(st, 0);
        // The statement still holds SQLite's read lock: the stamp read now belongs to the
        // version just read (no commit can come between them).
        if (!held && !ownTransaction && localFile) commitStampKnown = ReadCommitStamp(file, commitStamp);
        sqlite3_reset(st);
        if (v != dataVersion) {
            if (dataVersion != -1) {
                ++changeGen;
                ++othersGen;
                // Another connection may have built or replaced an index meanwhile.
                sqlite3_stmt* sv = Prepare("PRAGMA " + schema + ".schema_version");
                if (sv && sqlite3_step(sv) == SQLITE_ROW && sqlite3_column_int64(sv, 0) != schemaVersion) {
                    sqlite3_reset(sv);
                    FinalizeAll();
                    // Callers sized their record buffers by the fields they were given: a file
                    // whose fields changed under open cursors keeps the layout it had.
                    std::vector<FieldInfo> before = fields;
                    uint32_t sizeBefore = recordSize;
                    bool autoIncBefore = hasAutoInc;
                    if (LoadSchema() == kDbiOk && !SameLayout(before, fields)) {
                        fields = std::move(before);
                        recordSize = sizeBefore;
                        hasAutoInc = autoIncBefore;
                    }
                } else if (sv) {
                    sqlite3_reset(sv);
                }
            }
            dataVersion = v;
        }
    }
    return changeGen;
}

const IndexInfo* Table::FindIndex(const char* name, uint16_t id, bool byNameOnly) const {
    if (name && *name) {
        for (const IndexInfo& ix : indexes) {
            if (Utf8CompareNoCase(ix.desc.name, name) == 0) return &ix;
        }
        return nullptr;
    }
    if (byNameOnly) return nullptr;
    for (const IndexInfo& ix : indexes) {
        if (ix.desc.indexId == id) return &ix;
    }
    return nullptr;
}

// ---- database handles ---------------------------------------------------------------------
DbiResult Database::Exec(const std::string& sql, sqlite3* c) {
    if (!c) c = conn;
    char* err = nullptr;
    int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) return MapSqlite(rc, c, {});
    return kDbiOk;
}

namespace {
// Sets a file's journal mode; false when SQLite keeps another one.
bool SetJournalMode(sqlite3_stmt* st, const char* mode) {
    bool set = st && sqlite3_step(st) == SQLITE_ROW &&
               sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), mode) == 0;
    sqlite3_reset(st);
    return set;
}
}  // namespace

DbiResult Database::Commit() {
    // SQLite counts every file a transaction holds for writing, and a commit of more than one
    // makes, syncs and deletes a super-journal, with directory syncs, even when only one of
    // them changed (a transaction begun for writing holds every attached file). A file held
    // without changes has nothing to journal: its journal goes to memory for the commit, which
    // leaves it out. SQLite refuses that for a file with changes, which keeps its journal on
    // disk and its place in the super-journal, so the commit stays all-or-nothing across the
    // files it changes.
    std::vector<std::pair<std::string, Table*>> quiet;
    auto leaveOut = [&](const std::string& schema, Table* t) {
        const std::string sql = "PRAGMA " + schema + ".journal_mode=MEMORY";
        sqlite3_stmt* st = nullptr;
        if (t) {
            st = t->Prepare(sql);
        } else if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            st = nullptr;
        }
        if (SetJournalMode(st, "memory")) quiet.emplace_back(schema, t);
        if (!t) sqlite3_finalize(st);
    };
    leaveOut("main", nullptr);
    for (auto& [path, t] : tables) {
        if (!t->privateConn) leaveOut(t->schema, t.get());
    }
    DbiResult r = Exec("COMMIT");
    if (r != kDbiOk) Exec("ROLLBACK");
    for (const auto& [schema, t] : quiet) {
        const std::string sql = "PRAGMA " + schema + ".journal_mode=DELETE";
        if (!t || !SetJournalMode(t->Prepare(sql), "delete")) journalsInMemory.push_back(schema);
    }
    DbiResult back = journalsInMemory.empty() ? kDbiOk : JournalsOnDisk();
    return r != kDbiOk ? r : back;
}

DbiResult Database::JournalsOnDisk() {
    // Only a transaction still open can keep a file from its journal: SQLite changes the mode
    // of a file without changes at once.
    // A file detached meanwhile is set again when it joins.
    std::vector<std::string> left;
    for (const std::string& schema : journalsInMemory) {
        sqlite3_stmt* st = nullptr;
        std::string sql = "PRAGMA " + schema + ".journal_mode=DELETE";
        if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && !SetJournalMode(st, "delete")) {
            left.push_back(schema);
        }
        sqlite3_finalize(st);
    }
    journalsInMemory.swap(left);
    return journalsInMemory.empty() ? kDbiOk : Fail(kDbiStorageError, {}, "journal mode");
}

void Database::EndReadHold() {
    if (!readsHeld) return;
    readsHeld = false;
    // Nothing was written under it: the end only lets the locks go.
    if (Exec("COMMIT") != kDbiOk) Exec("ROLLBACK");
}

DbiResult Database::Acquire(const std::string& path, Table** out) {
    *out = nullptr;
    struct stat st = {};
    bool exists = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    auto it = tables.find(path);
    if (it != tables.end()) {
        Table* t = it->second.get();
        // Another program may have deleted or replaced an idle table since it was attached.
        if (t->cursors > 0 || (exists && t->device == uint64_t(st.st_dev) && t->inode == uint64_t(st.st_ino))) {
            *out = t;
            return kDbiOk;
        }
        if (inTransaction) {
            *out = t;
            return kDbiOk;
        }
        ReleaseIdle(path);
    }
    if (!exists) return Fail(kDbiNoSuchTable, path);
    // A file is attached once, whatever its name. SQLite keeps the locks of one file together
    // for every connection of the process, so the same file under a second name would wait
    // for the lock the first name holds (every transaction takes every attached file) and
    // never get it; and each name would keep a journal of its own for the one file. A name
    // that went before (the file was renamed since, or another link names it) is let go where
    // nothing uses it now; while something does, the file is in use under that name.
    for (const auto& [other, t] : tables) {
        if (t->device != uint64_t(st.st_dev) || t->inode != uint64_t(st.st_ino)) continue;
        if (t->cursors > 0 || inTransaction) {
            Fail(kDbiTableInUse, path, "The file is open under another name: " + other);
            SetErrorContext(kEcFileName, other);
            return kDbiTableInUse;
        }
        ReleaseIdle(std::string(other));
        break;
    }
    // A file joins the connection only outside a transaction.
    EndReadHold();
    if (!inTransaction) ClearLeftovers(path);
    auto table = std::make_unique<Table>();
    table->device = uint64_t(st.st_dev);
    table->inode = uint64_t(st.st_ino);
    table->useKey = UseKeyOfFile(table->inode);
    table->db = this;
    table->path = path;
    // A table joins the handle's connection so that one transaction spans every table; the
    // connection takes a limited number of files, and none can join while a transaction runs:
    // such a table gets a connection of its own (outside the transaction).
    if (!inTransaction) PlaceScratchBeside(path);
    int attached = AttachedCount();
    if (attached >= sqlite3_limit(conn, SQLITE_LIMIT_ATTACHED, -1) && !inTransaction) {
        ReleaseIdle();
        attached = AttachedCount();
    }
    if (inTransaction || attached >= sqlite3_limit(conn, SQLITE_LIMIT_ATTACHED, -1)) {
        sqlite3* c = nullptr;
        if (DbiResult r = OpenPrivateConnection(path, false, &c)) return r;
        table->conn = c;
        table->privateConn = true;
        table->schema = "main";
    } else {
        if (DbiResult r = AttachShared(*table)) return r;
    }
    DbiResult r = table->LoadSchema();
    if (r == kDbiOk) {
        table->rowKey = RowKeyOfTable(table->inode, table->fields);
        r = SetFileModes(*table);
        if (r == kDbiOk) r = table->CheckRowCount();
        if (r == kDbiOk) table->WatchFile();
    }
    if (r != kDbiOk) {
        table->FinalizeAll();
        if (table->privateConn) {
            sqlite3_close_v2(table->conn);
        } else {
            Detach(table->schema);
        }
        return r;
    }
    *out = table.get();
    tables.emplace(path, std::move(table));
    if (inTransaction) JoinTransaction(**out);
    return kDbiOk;
}

DbiResult Database::AttachShared(Table& t) {
    if (DbiResult r = CheckPathLength(t.path, kDbiMaxTablePath)) return r;
    t.conn = conn;
    t.privateConn = false;
    t.schema = "t" + std::to_string(++attachCounter);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, t.path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, t.schema.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? kDbiOk : MapSqlite(rc, conn, t.path);
}

DbiResult Database::SetFileModes(Table& t) {
    // Rollback journals keep a write to several tables atomic (write-ahead logs would
    // not); commits reach the disk before they count.
    const std::string& s = t.schema;
    DbiResult r = Exec("PRAGMA " + s + ".journal_mode=DELETE; PRAGMA " + s + ".synchronous=FULL; PRAGMA " + s +
                           ".cache_size=-" + std::to_string(kFileCacheBytes / 1024) + "; PRAGMA " + s +
                           ".mmap_size=" + std::to_string(kMapBytes),
                       t.conn);
    return r == kDbiStorageError ? Fail(kDbiNotOurTable, t.path) : r;
}

bool Database::MoveTable(Table& t, bool shared) {
    if (inTransaction || t.privateConn != shared) return false;
    EndReadHold();
    sqlite3* was = t.conn;
    const std::string wasSchema = t.schema;
    t.FinalizeAll();
    DbiResult r = kDbiOk;
    if (shared) {
        r = AttachShared(t);
        if (r == kDbiOk) {
            r = SetFileModes(t);
            if (r != kDbiOk) Detach(t.schema);
        }
    } else {
        sqlite3* own = nullptr;
        r = OpenPrivateConnection(t.path, false, &own);
        if (r == kDbiOk) {
            t.conn = own;
            t.privateConn = true;
            t.schema = "main";
            r = SetFileModes(t);
            if (r != kDbiOk) sqlite3_close_v2(own);
        }
    }
    if (r != kDbiOk) {
        t.conn = was;
        t.privateConn = !shared;
        t.schema = wasSchema;
        return false;
    }
    if (shared) {
        sqlite3_close_v2(was);
    } else {
        Detach(wasSchema);
    }
    // Statements and versions belonged to the other connection: everything cached from them
    // is read anew, and every cursor's SQL names the new schema.
    t.cursorSql.clear();
    t.dataVersion = -1;
    // The new connection did not see what other programs did before the move.
    t.countVouched = false;
    t.stampedInTransaction = 0;
    t.markedInTransaction = 0;
    t.WatchFile();
    t.Touch();
    for (Cursor* c : cursors) {
        if (c->table == &t && c->kind == Cursor::TableCursor) BuildSql(*c);
    }
    return true;
}

namespace {
// A table file without its extension: the name of the folder beside it that belongs with it.
std::string_view WithoutExtension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) ? path.substr(0, dot) : path;
}

// Whether two table files belong together: in one folder, or one in the folder named like
// the other (a database's main file and the folder of its other tables).
bool Together(const std::string& a, const std::string& b) {
    const std::string_view da = PathDirectory(a), db = PathDirectory(b);
    return da == db || da == WithoutExtension(b) || db == WithoutExtension(a);
}
}  // namespace

bool Database::JoinTransaction(Table& t) {
    if (!inTransaction || transactionLost || readsHeld) return false;
    if (sqlite3_total_changes64(conn) != changesAtBegin) return false;
    // The tables that belong with it are written in the same transaction most likely: they
    // join with it, it first.
    std::vector<Table*> joining;
    if (t.privateConn) joining.push_back(&t);
    for (auto& [path, s] : tables) {
        if (s.get() != &t && s->privateConn && Together(s->path, t.path)) joining.push_back(s.get());
    }
    if (joining.empty()) return false;
    // What every file of the transaction is at now: nobody may change one while the
    // transaction is down, or what it read would no longer stand.
    auto versions = [&] {
        std::vector<std::pair<std::string, int64_t>> v;
        for (auto& [path, s] : tables) {
            if (s->privateConn) continue;
            sqlite3_stmt* st = nullptr;
            const std::string sql = "PRAGMA " + s->schema + ".data_version";
            int64_t n = -1;
            if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            v.emplace_back(s->schema, n);
        }
        return v;
    };
    const auto before = versions();
    if (Exec("ROLLBACK") != kDbiOk) return false;
    inTransaction = false;
    const int limit = sqlite3_limit(conn, SQLITE_LIMIT_ATTACHED, -1);
    for (Table* j : joining) {
        if (AttachedCount() >= limit) {
            // A place is taken from a table of no use to the transaction so far, the one used
            // longest ago.
            Table* lowest = nullptr;
            for (auto& [path, s] : tables) {
                if (!s->privateConn && s->lastUse <= useAtBegin && !Together(s->path, t.path) &&
                    (!lowest || s->lastUse < lowest->lastUse))
                    lowest = s.get();
            }
            if (!lowest || !MoveTable(*lowest, false) || AttachedCount() >= limit) break;
        }
        MoveTable(*j, true);
    }
    const bool joined = !t.privateConn;
    if (BeginWriting(conn) != SQLITE_OK) {
        inTransaction = true;
        transactionLost = true;
        return false;
    }
    inTransaction = true;
    ++transactionSerial;
    changesAtBegin = sqlite3_total_changes64(conn);
    const auto after = versions();
    for (const auto& was : before) {
        const bool same = std::find(after.begin(), after.end(), was) != after.end();
        // A file that left the transaction for a place was not used in it.
        const bool gone = std::none_of(after.begin(), after.end(), [&](const auto& a) { return a.first == was.first; });
        if (!same && !gone) {
            transactionLost = true;
            return false;
        }
    }
    return joined;
}


void Database::GatherTables() {
    if (inTransaction) return;
    bool apart = false;
    for (const auto& [path, t] : tables) apart = apart || t->privateConn;
    if (!apart) return;
    // Idle tables let go of their places (and those apart of their connections): the next use
    // attaches them again where there is room.
    ReleaseIdle();
    // A transaction about to begin most likely writes the tables that belong with the one used
    // last, then the ones used most lately: those get the connection's places.
    const Table* last = nullptr;
    for (auto& [path, t] : tables) {
        if (!last || t->lastUse > last->lastUse) last = t.get();
    }
    if (!last) return;
    auto rank = [&](const Table* t) { return std::pair{Together(t->path, last->path), t->lastUse}; };
    std::vector<Table*> waiting;
    for (auto& [path, t] : tables) {
        if (t->privateConn) waiting.push_back(t.get());
    }
    std::sort(waiting.begin(), waiting.end(), [&](const Table* a, const Table* b) { return rank(a) > rank(b); });
    const int limit = sqlite3_limit(conn, SQLITE_LIMIT_ATTACHED, -1);
    for (Table* t : waiting) {
        if (AttachedCount() >= limit) {
            Table* lowest = nullptr;
            for (auto& [path, s] : tables) {
                if (!s->privateConn && (!lowest || rank(s.get()) < rank(lowest))) lowest = s.get();
            }
            if (!lowest || !(rank(lowest) < rank(t)) || !MoveTable(*lowest, false)) return;
            if (AttachedCount() >= limit) return;
        }
        // One that cannot join stays apart; a write to it inside the transaction is refused.
        MoveTable(*t, true);
    }
}

void Database::Detach(const std::string& schema) {
    if (Exec("DETACH DATABASE " + schema) != kDbiOk) leftAttached.push_back(schema);
}

int Database::AttachedCount() {
    int count = 0;
    // Rows of seq, name, file; main is always listed, temp once it is used.
    auto row = [](void* n, int columns, char** values, char**) {
        if (columns > 1 && values[1] && std::strcmp(values[1], "main") != 0 && std::strcmp(values[1], "temp") != 0)
            ++*static_cast<int*>(n);
        return 0;
    };
    sqlite3_exec(conn, "PRAGMA database_list", row, &count, nullptr);
    return count;
}

void Database::ReleaseIdle(const std::string& onlyPath) {
    if (inTransaction) return;
    EndReadHold();
    // A file SQLite would not let go of before (a statement still read it) is let go now; left
    // attached, it would take a place of the connection for good, while no table counts it.
    std::vector<std::string> retry;
    retry.swap(leftAttached);
    for (const std::string& schema : retry) Detach(schema);
    for (auto it = tables.begin(); it != tables.end();) {
        Table* t = it->second.get();
        if (t->cursors == 0 && (onlyPath.empty() || onlyPath == it->first)) {
            t->FinalizeAll();
            t->RecordCleanClose();
            if (t->privateConn) {
                sqlite3_close_v2(t->conn);
            } else {
                Detach(t->schema);
            }
            it = tables.erase(it);
        } else {
            ++it;
        }
    }
}

void Database::UnmapFiles() {
    if (inTransaction) return;
    EndReadHold();
    // The pages of a file read through its map count as the program's memory for as long as
    // they stay mapped: after a long read (every address copied, every record given a category)
    // as much as the files read. A map is let go when it is made smaller; the next read maps the
    // file again as it needs it, from the system's cache of the file.
    for (auto& [path, t] : tables) {
        const std::string& s = t->schema;
        Exec("PRAGMA " + s + ".mmap_size=0; PRAGMA " + s + ".mmap_size=" + std::to_string(kMapBytes), t->conn);
    }
}

// ---- configuration file -------------------------------------------------------------------
// The configuration is an INI file whose section names are node paths ("\DRIVERS\PARADOX\INIT").
DbiResult ReadConfigList(const std::string& file, const std::string& nodePath,
                         std::vector<DbiCfgDesc>* rows) {
    rows->clear();
    std::string text;
    if (ReadWholeFile(file, text) != MReadResult::kRead) return Fail(kDbiNoSuchTable, {}, "configuration file " + file);
    auto norm = [](std::string p) {
        p = ToSlashes(p);
        while (!p.empty() && p.back() == '/') p.pop_back();
        if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
        return p;
    };
    auto trim = [](std::string t) {
        size_t a = t.find_first_not_of(" \t\r");
        size_t b = t.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    };
    std::string node = norm(nodePath);
    std::string section;
    bool inNode = false;
    std::vector<std::string> subnodes;
    // Each subnode once, however many sections name it (the file is any size within the bound).
    struct NoCaseHash {
        size_t operator()(const std::string& s) const { return static_cast<size_t>(Utf8HashNoCase(s)); }
    };
    struct NoCaseSame {
        bool operator()(const std::string& a, const std::string& b) const { return Utf8CompareNoCase(a, b) == 0; }
    };
    std::unordered_set<std::string, NoCaseHash, NoCaseSame> known;
    uint16_t id = 0;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = trim(text.substr(at, nl - at));
        at = nl + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = norm(trim(line.substr(1, line.size() - 2)));
            inNode = Utf8CompareNoCase(section, node) == 0;
            std::string prefix = node == "/" ? "/" : node + "/";
            if (section.size() > prefix.size() &&
                Utf8CompareNoCase(section.substr(0, prefix.size()), prefix) == 0) {
                std::string child = section.substr(prefix.size());
                child = child.substr(0, child.find('/'));
                if (known.insert(child).second) subnodes.push_back(child);
            }
            continue;
        }
        if (!inNode) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        DbiCfgDesc row;
        row.nodeId = ++id;
        CopyText(row.nodeName, sizeof row.nodeName, trim(line.substr(0, eq)));
        CopyText(row.value, sizeof row.value, trim(line.substr(eq + 1)));
        rows->push_back(row);
    }
    for (const auto& s : subnodes) {
        DbiCfgDesc row;
        row.nodeId = ++id;
        CopyText(row.nodeName, sizeof row.nodeName, s);
        row.hasSubnodes = true;
        rows->push_back(row);
    }
    return kDbiOk;
}

}  // namespace eng
