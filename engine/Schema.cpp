// The schema of a table: its field and index descriptions as the file keeps them, and the
// checks a description must pass. A table file comes from outside: its descriptions decide
// how many bytes every later copy moves, so they pass the same checks as a description a
// caller gives for a new table before anything is read by them.
#include <cstdio>
#include <cstdlib>
#include <set>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"
#include "platform/TextCase.h"

namespace eng {

const char* FieldDescProblem(const DbiFieldDesc& f) {
    switch (f.type) {
    case kFldZString:
        if (f.units1 == 0 || f.units1 > kDbiMaxTextChars) return "text size";
        return nullptr;
    case kFldBytes:
        if (f.units1 == 0 || f.units1 > kDbiMaxBytes) return "byte size";
        return nullptr;
    case kFldInt16:
    case kFldInt32:
    case kFldFloat:
    case kFldBlob: return nullptr;
    default: return "field type";
    }
}

const char* IndexDescProblem(const DbiIndexDesc& ix, const std::vector<FieldInfo>& fields) {
    if (ix.keyFieldCount == 0 || ix.keyFieldCount > kDbiMaxKeyFields) return "key field count";
    for (int k = 0; k < ix.keyFieldCount; ++k) {
        uint16_t fn = ix.keyFields[k];
        if (fn == 0 || fn > fields.size()) return "key field";
        if (fields[fn - 1].desc.type == kFldBlob) return "BLOB key field";
    }
    return nullptr;
}

DbiResult CheckFields(const DbiTableDesc& d) {
    if (d.fieldCount == 0 || d.fieldCount > kDbiMaxFields || !d.fields) return Fail(kDbiInvalidDesc, d.tableName);
    for (int i = 0; i < d.fieldCount; ++i) {
        if (FieldDescProblem(d.fields[i])) return Fail(kDbiInvalidDesc, d.tableName, d.fields[i].name);
    }
    return kDbiOk;
}

namespace {

// The key list as the file keeps it: field numbers joined by commas, nothing else.
bool ParseKeys(const unsigned char* text, DbiIndexDesc& ix) {
    if (!text || !*text) return false;
    const char* p = reinterpret_cast<const char*>(text);
    for (;;) {
        if (*p < '0' || *p > '9') return false;
        unsigned long n = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + unsigned(*p - '0');
            if (n > 0xFFFF) return false;
            ++p;
        }
        if (ix.keyFieldCount >= kDbiMaxKeyFields) return false;
        ix.keyFields[ix.keyFieldCount++] = uint16_t(n);
        if (*p == 0) return true;
        if (*p++ != ',') return false;
    }
}

std::string SchemaText(const unsigned char* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The triggers the engine makes itself (that count changes of the rows for the position
// marks), exactly as SQLite keeps their text.
bool IsOwnTrigger(const std::string& name, const std::string& sql) {
    for (const char* what : {"INSERT", "UPDATE", "DELETE"}) {
        const std::string own = std::string("_order_") + what;
        if (name == own) {
            return sql == "CREATE TRIGGER " + own + " AFTER " + what + " ON data BEGIN UPDATE _ordergen SET n = n + 1; END";
        }
    }
    return false;
}

void CopyName(char* dest, size_t room, const unsigned char* text) {
    Utf8CopyField(dest, room, text ? reinterpret_cast<const char*>(text) : "");
}

}  // namespace

DbiResult Table::LoadSchema() {
    // The cursor SQL names the columns and the attached schema.
    cursorSql.clear();
    std::string s = schema;
    sqlite3_stmt* st = nullptr;
    auto prep = [&](const std::string& sql) {
        sqlite3_finalize(st);
        st = nullptr;
        return sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr);
    };
    // A description the engine cannot use: the file is refused as damaged, nothing of it read.
    auto damaged = [&](std::string_view what, std::string_view name = {}) {
        sqlite3_finalize(st);
        st = nullptr;
        DbiResult r = Fail(kDbiStorageError, path, what);
        if (!name.empty()) SetErrorContext(kEcFieldName, name);
        return r;
    };
    int rc = prep("PRAGMA " + s + ".application_id");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        DbiResult r = MapSqlite(rc, conn, path);
        return r == kDbiStorageError ? Fail(kDbiNotOurTable, path) : r;
    }
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        DbiResult r = MapSqlite(rc, conn, path);
        sqlite3_finalize(st);
        return r == kDbiOk || r == kDbiStorageError ? Fail(kDbiNotOurTable, path) : r;
    }
    if (sqlite3_column_int(st, 0) != kAppId) {
        sqlite3_finalize(st);
        return Fail(kDbiNotOurTable, path);
    }
    // What the file holds besides: ordinary tables and indexes alone, and the engine's own
    // triggers. A view or a trigger another program wrote would run its SQL on every read or
    // write (a view may be endless), a virtual table someone else's code.
    rc = prep("SELECT type, name, rootpage, sql FROM " + s + ".sqlite_master");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return MapSqlite(rc, conn, path);
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const std::string type = SchemaText(sqlite3_column_text(st, 0));
        const std::string name = SchemaText(sqlite3_column_text(st, 1));
        const bool stored = sqlite3_column_int64(st, 2) > 0;
        const bool known = ((type == "table" || type == "index") && stored) ||
                           (type == "trigger" && IsOwnTrigger(name, SchemaText(sqlite3_column_text(st, 3))));
        if (!known) return damaged("schema object: " + type, name);
    }
    if (rc != SQLITE_DONE) {
        DbiResult r = MapSqlite(rc, conn, path);
        sqlite3_finalize(st);
        return r;
    }
    std::vector<FieldInfo> newFields;
    std::vector<IndexInfo> newIndexes;
    bool autoInc = false;
    rc = prep("SELECT num, name, type, subtype, units1, units2 FROM " + s + "._fields ORDER BY num");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return Fail(kDbiNotOurTable, path, sqlite3_errmsg(conn));
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (newFields.size() >= size_t(kDbiMaxFields)) return damaged("more fields than the engine supports");
        FieldInfo f;
        // Fields are numbered 1, 2, ... without gaps: the number names the column and the
        // field's bit among the blank flags.
        int64_t num = sqlite3_column_int64(st, 0);
        CopyName(f.desc.name, sizeof f.desc.name, sqlite3_column_text(st, 1));
        if (num != int64_t(newFields.size()) + 1) return damaged("field number", f.desc.name);
        int64_t values[4];
        for (int i = 0; i < 4; ++i) {
            values[i] = sqlite3_column_int64(st, 2 + i);
            if (values[i] < 0 || values[i] > 0xFFFF) return damaged("field description", f.desc.name);
        }
        f.desc.fieldNum = uint16_t(num);
        f.desc.type = uint16_t(values[0]);
        f.desc.subType = uint16_t(values[1]);
        f.desc.units1 = uint16_t(values[2]);
        f.desc.units2 = uint16_t(values[3]);
        if (const char* why = FieldDescProblem(f.desc)) return damaged(why, f.desc.name);
        f.column = "f" + std::to_string(f.desc.fieldNum);
        if (f.desc.type == kFldInt32 && f.desc.subType == kFldSubAutoInc) autoInc = true;
        newFields.push_back(std::move(f));
    }
    if (rc != SQLITE_DONE) {
        DbiResult r = MapSqlite(rc, conn, path);
        sqlite3_finalize(st);
        return r;
    }
    if (newFields.empty()) return damaged("no fields");
    // Every field has its column in the rows: a stored one (a generated column would compute
    // what another program chose). Which columns refuse blanks (NULL) is kept for the keys.
    rc = prep("SELECT name, \"notnull\", hidden FROM pragma_table_xinfo('data', '" + s + "')");
    std::set<std::string> columns, notNull;
    while (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const std::string n = SchemaText(sqlite3_column_text(st, 0));
        if (sqlite3_column_int(st, 2) != 0) return damaged("computed column", n);
        columns.insert(n);
        if (sqlite3_column_int(st, 1) != 0) notNull.insert(n);
    }
    for (const char* c : {"rid", "_blank"}) {
        if (!columns.count(c)) return damaged("row columns");
    }
    for (const FieldInfo& f : newFields) {
        if (!columns.count(f.column)) return damaged("field column", f.desc.name);
    }
    rc = prep("SELECT num, name, flags, keys FROM " + s + "._indexes ORDER BY num");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return Fail(kDbiNotOurTable, path, sqlite3_errmsg(conn));
    }
    std::set<uint16_t> ids;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        IndexInfo ix;
        int64_t num = sqlite3_column_int64(st, 0);
        CopyName(ix.desc.name, sizeof ix.desc.name, sqlite3_column_text(st, 1));
        if (num < 0 || num > 0xFFFF || !ids.insert(uint16_t(num)).second) return damaged("index number", ix.desc.name);
        ix.desc.indexId = uint16_t(num);
        int64_t flags = sqlite3_column_int64(st, 2);
        if (flags < 0 || flags > 7) return damaged("index flags", ix.desc.name);
        ix.desc.primary = flags & 1;
        ix.desc.unique = flags & 2;
        ix.desc.caseInsensitive = flags & 4;
        ix.desc.maintained = true;
        if (!ParseKeys(sqlite3_column_text(st, 3), ix.desc)) return damaged("index keys", ix.desc.name);
        if (const char* why = IndexDescProblem(ix.desc, newFields)) return damaged(why, ix.desc.name);
        // A walk steps from key to key by comparisons that a NULL never passes: a key column
        // that may hold one would end walks early or skip rows. The engine's own files refuse
        // NULL in every field column.
        for (int k = 0; k < ix.desc.keyFieldCount; ++k) {
            const FieldInfo& f = newFields[ix.desc.keyFields[k] - 1];
            if (!notNull.count(f.column)) return damaged("key field allows NULL", f.desc.name);
        }
        ix.sqlName = "x" + std::to_string(ix.desc.indexId);
        newIndexes.push_back(std::move(ix));
    }
    if (rc != SQLITE_DONE) {
        DbiResult r = MapSqlite(rc, conn, path);
        sqlite3_finalize(st);
        return r;
    }
    // Files made before the row counter was kept are counted row by row instead.
    rc = prep("SELECT count(*) FROM " + s + ".sqlite_master WHERE type = 'table' AND name = '_count'");
    rowCounter = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
    // Position marks kept by the file, which every write then moves on.
    rc = prep("SELECT count(*) FROM " + s + ".sqlite_master WHERE type = 'table' AND name IN ('_order', '_ordergen', '_orderpart')");
    orderTable = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 3;
    rc = prep("PRAGMA " + s + ".schema_version");
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) schemaVersion = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    fields = std::move(newFields);
    indexes = std::move(newIndexes);
    hasAutoInc = autoInc;
    LayoutFields(fields, &recordSize);
    return kDbiOk;
}

namespace {
// The key in _meta of the record a clean close leaves: SQLite's change counter of the file
// after the close's own commit and the number of rows then, as text "<counter> <rows>".
constexpr const char* kCleanCloseKey = "cleanclose";

// SQLite's file change counter (header bytes 24..27): with a rollback journal every commit
// raises it, whichever program makes it. Read through SQLite's own handle of the file, under
// the lock the caller's transaction holds.
bool ReadSchemaChangeCounter(sqlite3* conn, const std::string& schema, uint32_t* counter) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(conn, schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        !f->pMethods)
        return false;
    unsigned char b[4] = {};
    if (f->pMethods->xRead(f, b, sizeof b, 24) != SQLITE_OK) return false;
    *counter = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    return true;
}

// The connection's data version of the file: it changes when another connection commits.
int64_t ReadSchemaDataVersion(sqlite3* conn, const std::string& schema) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "PRAGMA " + schema + ".data_version";
    int64_t v = -1;
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// "<counter> <rows>" exactly, as a clean close writes it.
bool ParseCleanClose(const unsigned char* text, int bytes, uint32_t* counter, int64_t* rows) {
    if (!text || bytes <= 0 || bytes > 40) return false;
    const std::string s(reinterpret_cast<const char*>(text), size_t(bytes));
    unsigned long long c = 0;
    long long n = 0;
    int used = 0;
    if (std::sscanf(s.c_str(), "%llu %lld%n", &c, &n, &used) != 2 || used != int(s.size())) return false;
    if (c > 0xFFFFFFFFull || n < 0) return false;
    if (s != std::to_string(c) + " " + std::to_string(n)) return false;
    *counter = uint32_t(c);
    *rows = n;
    return true;
}
}  // namespace

DbiResult Table::CheckRowCount() {
    // The kept number of rows must be one row that agrees with the rows: a file whose number
    // disagrees (damaged, or changed behind the engine) would hide rows or promise rows that
    // are not there. It is counted anew and written back; where the file cannot be written the
    // rows are counted on every ask instead.
    countVouched = false;
    if (!rowCounter) return kDbiOk;
    sqlite3_stmt* st = nullptr;
    // A file nobody has committed to since a clean close recorded its change counter still
    // holds the rows it had then, and their number: it is not counted. Any commit since (of
    // this engine or another program, or one a crash left half done and SQLite rolled back
    // over a commit) has moved the counter on. Files closed before this record was kept have
    // none, and are counted.
    if (sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        const std::string sql = "SELECT (SELECT count(*) FROM " + schema + "._count), (SELECT n FROM " + schema +
                                "._count), (SELECT value FROM " + schema + "._meta WHERE key = '" + kCleanCloseKey +
                                "')";
        bool clean = false;
        int64_t version = -1;
        if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_int64(st, 0) == 1 && sqlite3_column_type(st, 1) == SQLITE_INTEGER &&
            sqlite3_column_type(st, 2) == SQLITE_TEXT) {
            uint32_t recorded = 0, counter = 0;
            int64_t rows = -1;
            clean = ParseCleanClose(sqlite3_column_text(st, 2), sqlite3_column_bytes(st, 2), &recorded, &rows) &&
                    rows == sqlite3_column_int64(st, 1) && ReadSchemaChangeCounter(conn, schema, &counter) &&
                    counter == recorded;
            if (clean) version = ReadSchemaDataVersion(conn, schema);
        }
        sqlite3_finalize(st);
        st = nullptr;
        if (sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
            clean = false;
        }
        if (clean && version != -1) {
            countVouched = true;
            vouchedVersion = version;
            return kDbiOk;
        }
    }
    // Read before the rows are counted: a commit of another connection after it keeps the
    // close from vouching for the number.
    const int64_t version = ReadSchemaDataVersion(conn, schema);
    std::string sql = "SELECT (SELECT count(*) FROM " + schema + "._count), (SELECT n FROM " + schema +
                      "._count), (SELECT count(*) FROM " + schema + ".data)";
    int rc = sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(st);
        return MapSqlite(rc, conn, path);
    }
    bool sound = sqlite3_column_int64(st, 0) == 1 && sqlite3_column_type(st, 1) == SQLITE_INTEGER &&
                 sqlite3_column_int64(st, 1) == sqlite3_column_int64(st, 2);
    sqlite3_finalize(st);
    if (sound) {
        countVouched = version != -1;
        vouchedVersion = version;
        return kDbiOk;
    }
    // Counted inside the write, so that a row another program adds meanwhile is not missed.
    if (BeginWriting(conn) == SQLITE_OK) {
        bool ok = db->Exec("DELETE FROM " + schema + "._count; INSERT INTO " + schema + "._count SELECT count(*) FROM " +
                               schema + ".data",
                           conn) == kDbiOk &&
                  db->Exec("COMMIT", conn) == kDbiOk;
        if (ok) {
            countVouched = version != -1;
            vouchedVersion = version;
            return kDbiOk;
        }
        db->Exec("ROLLBACK", conn);
    }
    rowCounter = false;
    return kDbiOk;
}

void Table::RecordCleanClose() {
    // Only a number found right at the open, with every commit since this connection's own
    // (which keep it), is vouched for; the file must not be held by a transaction of it.
    const bool vouched = countVouched && rowCounter && pendingRows == 0;
    countVouched = false;
    if (!vouched || !conn || !sqlite3_get_autocommit(conn)) return;
    // Another program at work on the file is not waited for: the next open counts instead.
    sqlite3_busy_timeout(conn, 0);
    if (sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // The read lock taken here keeps every other program from committing until this
        // transaction ends, so the counter read now is the one this commit moves on by one.
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT (SELECT count(*) FROM " + schema + "._count), (SELECT n FROM " + schema +
                                "._count), (SELECT value FROM " + schema + "._meta WHERE key = '" + kCleanCloseKey +
                                "')";
        bool write = false;
        int64_t rows = -1;
        uint32_t counter = 0;
        if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_int64(st, 0) == 1 && sqlite3_column_type(st, 1) == SQLITE_INTEGER &&
            ReadSchemaChangeCounter(conn, schema, &counter) && ReadSchemaDataVersion(conn, schema) == vouchedVersion) {
            rows = sqlite3_column_int64(st, 1);
            uint32_t recorded = 0;
            int64_t recordedRows = -1;
            // Nothing committed since the last clean close: its record still stands.
            const bool current = sqlite3_column_type(st, 2) == SQLITE_TEXT &&
                                 ParseCleanClose(sqlite3_column_text(st, 2), sqlite3_column_bytes(st, 2), &recorded,
                                                 &recordedRows) &&
                                 recorded == counter && recordedRows == rows;
            write = !current && rows >= 0;
        }
        sqlite3_finalize(st);
        st = nullptr;
        bool done = false;
        if (write) {
            const std::string value = std::to_string(uint32_t(counter + 1)) + " " + std::to_string(rows);
            const std::string put = "INSERT OR REPLACE INTO " + schema + "._meta(key, value) VALUES(?1, ?2)";
            if (sqlite3_prepare_v2(conn, put.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, kCleanCloseKey, -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
                done = sqlite3_step(st) == SQLITE_DONE;
            }
            sqlite3_finalize(st);
        }
        if (!(done && sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK))
            sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WaitWhenBusy(conn);
}

}  // namespace eng
