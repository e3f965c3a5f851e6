// Operations on whole tables: create, compact, build indexes, copy and delete.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"
#include "platform/TextCase.h"

using namespace eng;

namespace {

std::string IndexKeys(const DbiIndexDesc& ix) {
    std::string keys;
    for (int k = 0; k < ix.keyFieldCount; ++k) {
        if (k) keys += ",";
        keys += std::to_string(ix.keyFields[k]);
    }
    return keys;
}

int IndexFlags(const DbiIndexDesc& ix) {
    bool primary = ix.primary || ix.indexId == 0;
    return (primary ? 1 : 0) | (ix.unique || primary ? 2 : 0) | (ix.caseInsensitive && !primary ? 4 : 0);
}

// Whether the file holds the SQL index `name` (a damaged file may have lost one it describes).
bool SqlIndexExists(Database&, sqlite3* conn, const std::string& schema, const std::string& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, ("SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'index' AND name = ?1").c_str(), -1,
                           &st, nullptr) != SQLITE_OK)
        return true;
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// Builds an index on a table; `fields` describes the table.
DbiResult CreateIndex(Database& db, sqlite3* conn, const std::string& schema, const std::string& path,
                      const std::vector<FieldInfo>& fields, const DbiIndexDesc& ix) {
    if (const char* why = IndexDescProblem(ix, fields)) return Fail(kDbiInvalidDesc, path, why);
    int flags = IndexFlags(ix);
    std::string cols;
    for (int k = 0; k < ix.keyFieldCount; ++k) {
        const FieldInfo& f = fields[ix.keyFields[k] - 1];
        if (k) cols += ", ";
        cols += f.column;
        if (IsText(f)) cols += (flags & 4) ? " COLLATE TVNOCASE" : " COLLATE BINARY";
    }
    std::string name = "x" + std::to_string(ix.indexId);
    if (DbiResult r = db.Exec("DROP INDEX IF EXISTS " + schema + "." + name, conn)) return r;
    if (DbiResult r = db.Exec(std::string("CREATE ") + ((flags & 2) ? "UNIQUE " : "") + "INDEX " + schema + "." +
                                  name + " ON data(" + cols + ")",
                              conn)) {
        return r;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn,
                       ("INSERT OR REPLACE INTO " + schema + "._indexes(num, name, flags, keys) VALUES(?1, ?2, ?3, ?4)").c_str(),
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, ix.indexId);
    sqlite3_bind_text(st, 2, ix.name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, flags);
    std::string keys = IndexKeys(ix);
    sqlite3_bind_text(st, 4, keys.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? kDbiOk : MapSqlite(rc, conn, path);
}

void ForgetTableEverywhere(const std::string& path) {
    for (Database* db : TheEngine().databases) db->ReleaseIdle(path);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Whether a file is one of our tables (read through a private connection).
DbiResult CheckOurs(const std::string& path) {
    sqlite3* c = nullptr;
    if (DbiResult r = OpenPrivateConnection(path, false, &c)) return r;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c, "PRAGMA application_id", -1, &st, nullptr);
    int id = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) id = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(c);
    if (rc == SQLITE_BUSY) return Fail(kDbiBusy, path);
    return id == kAppId ? kDbiOk : Fail(kDbiNotOurTable, path);
}

}  // namespace

DbiResult DbiCreateTable(DbiDbHandle dbh, bool overwrite, const DbiTableDesc* desc) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    db->EndReadHold();
    if (!desc) return Fail(kDbiInvalidParam);
    if (DbiResult r = CheckFields(*desc)) return r;
    std::string path = CanonicalPath(desc->tableName);
    if (DbiResult r = CheckPathLength(path, kDbiMaxNewTablePath)) return r;
    FolderUse folder(path, FolderUse::kMake);
    if (DbiResult r = folder.result()) return r;
    LockRegistry& locks = TheEngine().locks;
    bool exclusive = false;
    TableKey replaced;
    if (FileExists(path)) {
        if (!overwrite) return Fail(kDbiFileExists, path);
        if (!UseKeyOfPath(path, &replaced)) return Fail(kDbiOsError, path, std::strerror(errno));
        if (locks.LocalUse(replaced) > 0) return Fail(kDbiTableInUse, path);
        if (locks.BeginExclusive(replaced, &exclusive) != kDbiOk) return Fail(kDbiTableInUse, path);
        ForgetTableEverywhere(path);
    }
    std::vector<FieldInfo> fields;
    for (int i = 0; i < desc->fieldCount; ++i) {
        FieldInfo f;
        f.desc = desc->fields[i];
        f.desc.fieldNum = uint16_t(i + 1);
        f.column = "f" + std::to_string(i + 1);
        fields.push_back(f);
    }
    // Build the file beside its place and move it in whole.
    std::string temp = path + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    sqlite3* c = nullptr;
    DbiResult r = OpenPrivateConnection(temp, true, &c);
    if (r == kDbiOk) {
        std::string sql = "PRAGMA application_id = " + std::to_string(kAppId) + "; PRAGMA user_version = " +
                          std::to_string(kFormatVersion) +
                          "; BEGIN; CREATE TABLE _fields(num INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER, "
                          "subtype INTEGER, units1 INTEGER, units2 INTEGER);"
                          "CREATE TABLE _indexes(num INTEGER PRIMARY KEY, name TEXT NOT NULL, flags INTEGER, keys TEXT);"
                          "CREATE TABLE _meta(key TEXT PRIMARY KEY, value);"
                          "CREATE TABLE data(rid INTEGER PRIMARY KEY, _blank INTEGER NOT NULL DEFAULT 0";
        for (const FieldInfo& f : fields) {
            switch (f.desc.type) {
            case kFldZString: sql += ", " + f.column + " TEXT NOT NULL DEFAULT ''"; break;
            case kFldFloat: sql += ", " + f.column + " REAL NOT NULL DEFAULT 0"; break;
            case kFldInt16:
            case kFldInt32: sql += ", " + f.column + " INTEGER NOT NULL DEFAULT 0"; break;
            default: sql += ", " + f.column + " BLOB"; break;
            }
        }
        // The file keeps its number of rows, so that counting does not read every row.
        sql += "); CREATE TABLE _count(n INTEGER NOT NULL); INSERT INTO _count VALUES(0);";
        r = db->Exec(sql, c);
        for (const FieldInfo& f : fields) {
            if (r != kDbiOk) break;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(c, "INSERT INTO _fields VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &st, nullptr);
            sqlite3_bind_int(st, 1, f.desc.fieldNum);
            sqlite3_bind_text(st, 2, f.desc.name, int(strnlen(f.desc.name, sizeof f.desc.name)), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, f.desc.type);
            sqlite3_bind_int(st, 4, f.desc.subType);
            sqlite3_bind_int(st, 5, f.desc.units1);
            sqlite3_bind_int(st, 6, f.desc.units2);
            int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) r = MapSqlite(rc, c, path);
        }
        for (int i = 0; r == kDbiOk && desc->indexes && i < desc->indexCount; ++i) {
            r = CreateIndex(*db, c, "main", path, fields, desc->indexes[i]);
        }
        if (r == kDbiOk) r = db->Exec("COMMIT", c);
        sqlite3_close_v2(c);
    }
    if (r == kDbiOk) {
        ::unlink((path + "-journal").c_str());
        if (::rename(temp.c_str(), path.c_str()) != 0) r = FailSystem(path, errno);
    }
    if (r != kDbiOk) {
        ::unlink(temp.c_str());
        // The table is named, whichever step failed.
        if (LastErrorContext(kEcTableName).empty()) SetErrorContext(kEcTableName, path);
    }
    locks.EndExclusive(replaced, exclusive);
    return r;
}

DbiResult DbiDoRestructure(DbiDbHandle dbh, uint16_t descCount, const DbiTableDesc* desc, const char*, const char*,
                           const char*, bool) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (!desc || descCount != 1) return Fail(kDbiInvalidParam);
    if (!desc->pack) return Fail(kDbiNotSupported, desc->tableName);
    if (db->inTransaction) return Fail(kDbiTransactionActive, desc->tableName);
    db->EndReadHold();
    std::string path = TablePathOf(desc->tableName);
    LockRegistry& locks = TheEngine().locks;
    bool exclusive = false;
    TableKey key;
    if (!FileExists(path) || !UseKeyOfPath(path, &key)) return Fail(kDbiNoSuchTable, path);
    FolderUse folder(path, FolderUse::kMake);
    if (DbiResult r = folder.result()) return r;
    if (locks.BeginExclusive(key, &exclusive) != kDbiOk) return Fail(kDbiTableInUse, path);
    Table* t = nullptr;
    DbiResult r = db->Acquire(path, &t);
    if (r == kDbiOk) {
        // Compacting drops the room of deleted rows; row ids stay (they are the rows' keys).
        // Position marks are made anew from the order afterwards, so compacting (and the
        // rebuilding of indexes that comes with it) also mends marks nothing else showed wrong.
        t->Stamp();  // marks another handle made since the table joined
        if (t->orderTable) db->Exec("DELETE FROM " + t->schema + "._order; DELETE FROM " + t->schema + "._orderpart", t->conn);
        t->marks.clear();
        t->FinalizeAll();
        if (t->privateConn || db->AttachedCount() < sqlite3_limit(db->conn, SQLITE_LIMIT_ATTACHED, -1)) {
            r = db->Exec("VACUUM " + t->schema, t->conn);
            for (const IndexInfo& ix : t->indexes) {
                if (r != kDbiOk) break;
                if (SqlIndexExists(*db, t->conn, t->schema, ix.sqlName))
                    r = db->Exec("REINDEX " + t->schema + "." + ix.sqlName, t->conn);
            }
        } else {
            // VACUUM attaches a copy of its own beside the table: on a shared connection with
            // every place taken it would fail, so the file is compacted through a connection
            // of its own (nothing of this table reads it meanwhile, its statements are gone).
            sqlite3* c = nullptr;
            r = OpenPrivateConnection(path, false, &c);
            if (r == kDbiOk) {
                r = db->Exec("VACUUM", c);
                if (r == kDbiOk) r = db->Exec("REINDEX", c);
                sqlite3_close_v2(c);
            }
        }
        // An index the table describes but the file lost is made anew (a unique one over rows
        // that share a key is refused as a key violation).
        bool made = false;
        for (const IndexInfo& ix : t->indexes) {
            if (r != kDbiOk) break;
            if (SqlIndexExists(*db, t->conn, t->schema, ix.sqlName)) continue;
            r = CreateIndex(*db, t->conn, t->schema, t->path, t->fields, ix.desc);
            made = true;
        }
        if (made) {
            t->FinalizeAll();
            t->LoadSchema();
        }
        t->Touch();
    }
    locks.EndExclusive(key, exclusive);
    return r;
}

DbiResult DbiAddIndex(DbiDbHandle dbh, DbiCurHandle cursor, const char* path, const char*, const DbiIndexDesc* index,
                      const char*) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!index) return Fail(kDbiInvalidParam);
    Table* t = nullptr;
    // A cursor holds its table's folder; a table named by its path is held for this call.
    std::optional<FolderUse> folder;
    if (Cursor* c = Check(cursor); c && c->kind == Cursor::TableCursor) {
        t = c->table;
        db = c->db;
        // A cursor of a folder only read builds nothing there.
        if (!TheEngine().folders.Holds(t->path)) return Fail(kDbiFolderNotHeld, t->path);
    } else {
        if (!db) return Fail(kDbiInvalidHandle);
        if (!path) return Fail(kDbiInvalidParam);
        const std::string canon = TablePathOf(path);
        folder.emplace(canon, FolderUse::kMake);
        if (DbiResult r = folder->result()) return r;
        if (DbiResult r = db->Acquire(canon, &t)) return r;
    }
    if (DbiResult r = RefuseWriteApart(*t)) return r;
    if (!t->privateConn && !db->inTransaction) t->FinalizeAll();
    t->Stamp();
    // Building an index that stands already is a no-op.
    for (const IndexInfo& ix : t->indexes) {
        if (ix.desc.indexId == index->indexId && IndexFlags(ix.desc) == IndexFlags(*index) &&
            IndexKeys(ix.desc) == IndexKeys(*index) && Utf8CompareNoCase(ix.desc.name, index->name) == 0) {
            return kDbiOk;
        }
    }
    WriteScope scope(*t);
    if (!scope.ok()) return Fail(kDbiBusy, t->path);
    DbiResult r = kDbiOk;
    for (const IndexInfo& ix : t->indexes) {
        if (ix.desc.indexId != index->indexId && index->name[0] &&
            Utf8CompareNoCase(ix.desc.name, index->name) == 0) {
            r = db->Exec("DROP INDEX IF EXISTS " + t->schema + "." + ix.sqlName + "; DELETE FROM " + t->schema +
                             "._indexes WHERE num = " + std::to_string(ix.desc.indexId),
                         t->conn);
        }
    }
    if (r == kDbiOk) r = CreateIndex(*db, t->conn, t->schema, t->path, t->fields, *index);
    // Marks of an index built anew are made anew from its order.
    if (r == kDbiOk && t->orderTable) {
        const std::string which = " WHERE ix = " + std::to_string(index->indexId);
        r = db->Exec("DELETE FROM " + t->schema + "._order" + which + "; DELETE FROM " + t->schema + "._orderpart" + which,
                     t->conn);
    }
    if (r == kDbiOk) r = scope.Commit();
    t->marks.erase(index->indexId);
    t->FinalizeAll();
    t->LoadSchema();
    t->Touch();
    if (r != kDbiOk) Fail(r, t->path), SetErrorContext(kEcIndexName, index->name);
    return r;
}


DbiResult DbiCopyTable(DbiDbHandle dbh, bool overwrite, const char* source, const char*, const char* destination) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    db->EndReadHold();
    if (!source || !destination) return Fail(kDbiInvalidParam);
    std::string src = CanonicalPath(source), dst = CanonicalPath(destination);
    if (!FileExists(src)) return Fail(kDbiNoSuchTable, src);
    if (DbiResult r = CheckPathLength(dst, kDbiMaxNewTablePath)) return r;
    FolderUse sourceFolder(src, FolderUse::kRead), targetFolder(dst, FolderUse::kMake);
    if (DbiResult r = sourceFolder.result()) return r;
    if (DbiResult r = targetFolder.result()) return r;
    if (DbiResult r = CheckOurs(src)) return r;
    LockRegistry& locks = TheEngine().locks;
    if (TableKey target; UseKeyOfPath(dst, &target)) {
        if (!overwrite) {
            Fail(kDbiFileExists, dst);
            SetErrorContext(kEcFileName, dst);
            return kDbiFileExists;
        }
        if (locks.LocalUse(target) > 0 || locks.UsedByOthers(target)) return Fail(kDbiTableInUse, dst);
    }
    TableKey copied;
    if (!UseKeyOfPath(src, &copied)) return Fail(kDbiNoSuchTable, src);
    if (locks.UsedByOthers(copied)) return Fail(kDbiTableInUse, src);
    std::string temp = dst + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    sqlite3 *from = nullptr, *to = nullptr;
    DbiResult r = OpenPrivateConnection(src, false, &from);
    if (r == kDbiOk) r = OpenPrivateConnection(temp, true, &to);
    if (r == kDbiOk) {
        sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
        int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(to);
        if (b) sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) r = MapSqlite(rc, to, dst);
    }
    sqlite3_close_v2(from);
    sqlite3_close_v2(to);
    if (r == kDbiOk) {
        if (overwrite) ForgetTableEverywhere(dst);
        ::unlink((dst + "-journal").c_str());
        if (::rename(temp.c_str(), dst.c_str()) != 0) r = FailSystem(dst, errno);
    }
    if (r != kDbiOk) ::unlink(temp.c_str());
    return r;
}

DbiResult DbiDeleteTable(DbiDbHandle dbh, const char* path, const char*) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    db->EndReadHold();
    if (!path) return Fail(kDbiInvalidParam);
    std::string p = CanonicalPath(path);
    if (!FileExists(p)) return Fail(kDbiNoSuchTable, p);
    FolderUse folder(p, FolderUse::kMake);
    if (DbiResult r = folder.result()) return r;
    if (DbiResult r = CheckOurs(p)) return r;
    LockRegistry& locks = TheEngine().locks;
    TableKey key;
    if (!UseKeyOfPath(p, &key)) return Fail(kDbiNoSuchTable, p);
    if (locks.LocalUse(key) > 0) return Fail(kDbiTableInUse, p);
    bool exclusive = false;
    if (locks.BeginExclusive(key, &exclusive) != kDbiOk) return Fail(kDbiTableInUse, p);
    ForgetTableEverywhere(p);
    DbiResult r = kDbiOk;
    if (::unlink(p.c_str()) != 0) r = FailSystem(p, errno);
    if (r == kDbiOk) ::unlink((p + "-journal").c_str());
    locks.EndExclusive(key, exclusive);
    return r;
}

namespace {
// The number of rows the file keeps, counted against its rows and mended where it disagrees:
// an open trusts the number while the file is as its last clean close left it, so a number
// damaged without a commit (by the disk, say) is caught here. Counted and mended under one
// lock, so that no commit comes between; a file that cannot be written is left as it is.
void MendCheckedTableRowCount(sqlite3* c) {
    sqlite3_stmt* st = nullptr;
    bool kept = sqlite3_prepare_v2(c, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '_count'", -1,
                                   &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
    sqlite3_finalize(st);
    st = nullptr;
    if (!kept || sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    bool sound = true;
    if (sqlite3_prepare_v2(c, "SELECT (SELECT count(*) FROM _count), (SELECT n FROM _count), (SELECT count(*) FROM data)",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        sound = sqlite3_column_int64(st, 0) == 1 && sqlite3_column_type(st, 1) == SQLITE_INTEGER &&
                sqlite3_column_int64(st, 1) == sqlite3_column_int64(st, 2);
    }
    sqlite3_finalize(st);
    const bool mended = !sound && sqlite3_exec(c, "DELETE FROM _count; INSERT INTO _count SELECT count(*) FROM data",
                                               nullptr, nullptr, nullptr) == SQLITE_OK &&
                        sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!mended) sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
}
}  // namespace

DbiResult DbiCheckTable(DbiDbHandle dbh, const char* path) {
    ENGINE_ENTRY;
    if (!CheckDb(dbh)) return Fail(kDbiInvalidHandle);
    if (!path) return Fail(kDbiInvalidParam);
    const std::string canon = TablePathOf(path);
    if (!FileExists(canon)) return Fail(kDbiNoSuchTable, canon);
    // SQLite's own full check: the pages, every row against every index (an index whose
    // bytes were damaged hides rows from walks by it) and the NOT NULL of the columns. It reads
    // what the file holds committed, on a connection of its own.
    sqlite3* c = nullptr;
    if (DbiResult r = OpenPrivateConnection(canon, false, &c)) return r;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c, "PRAGMA integrity_check(10)", -1, &st, nullptr);
    std::string findings;
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* line = sqlite3_column_text(st, 0);
        std::string text = line ? reinterpret_cast<const char*>(line) : "";
        if (text == "ok") continue;
        if (!findings.empty()) findings += "; ";
        findings += text;
        rc = SQLITE_OK;
    }
    DbiResult r = kDbiOk;
    if (rc != SQLITE_DONE) {
        r = MapSqlite(rc, c, canon);
        // A file SQLite cannot read at all is as damaged as one it finds faults in.
        if (r == kDbiNotOurTable) r = Fail(kDbiStorageError, canon, sqlite3_errmsg(c));
    } else if (!findings.empty()) {
        // The first thousand bytes say enough; where more were found, the cut is marked.
        constexpr size_t kMostFindings = 1000;
        if (findings.size() > kMostFindings) findings = findings.substr(0, Utf8FitBytes(findings, kMostFindings)) + "\u2026";
        r = Fail(kDbiStorageError, canon, findings);
    }
    sqlite3_finalize(st);
    if (r == kDbiOk) MendCheckedTableRowCount(c);
    sqlite3_close_v2(c);
    return r;
}
