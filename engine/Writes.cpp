// Row writes and transactions: inserts, changes and deletes, the row counter the file keeps,
// auto-increment numbers, and the handle's transactions.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"

using namespace eng;

namespace eng {

DbiResult WriteRowCount(Table& t, int64_t delta) {
    sqlite3_stmt* st = t.Prepare("UPDATE " + t.schema + "._count SET n = n + ?1");
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, delta);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? kDbiOk : MapSqlite(rc, t.conn, t.path);
}

// The number of rows the file keeps changes with the rows, in the same commit: a write on its
// own updates it at once; the writes of a transaction add up and update it once, at the commit.
DbiResult CountWrite(Table& t, int64_t delta) {
    if (!t.rowCounter || delta == 0) return kDbiOk;
    if (InTransaction(t)) {
        t.pendingRows += delta;
        return kDbiOk;
    }
    return WriteRowCount(t, delta);
}


}  // namespace eng

namespace {

// Assigns an auto-increment field its next number: one past the highest ever given.
DbiResult NextAutoInc(Table& t, const FieldInfo& f, int64_t* out) {
    sqlite3_stmt* st = t.Prepare("SELECT max(ifnull((SELECT value FROM " + t.schema +
                                 "._meta WHERE key = 'autoinc" + std::to_string(f.desc.fieldNum) +
                                 "'), 0), ifnull((SELECT max(" + f.column + ") FROM " + t.schema +
                                 ".data), 0)) + 1");
    if (!st) return kDbiStorageError;
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        return MapSqlite(rc, t.conn, t.path);
    }
    *out = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    st = t.Prepare("INSERT OR REPLACE INTO " + t.schema + "._meta(key, value) VALUES('autoinc" +
                   std::to_string(f.desc.fieldNum) + "', ?1)");
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, *out);
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? kDbiOk : MapSqlite(rc, t.conn, t.path);
}


// Kept statements of a table past which a change writes every column again (one statement)
// rather than only those it changes (a statement for each set of columns changed).
constexpr size_t kModifyStatementsKept = 256;

// Whether a column's stored value and the one a change would write are the same: then the
// column is left out of the change. Reals compare by their bits (a NaN equals itself).
bool SameWriteValue(const Value& stored, const Value& next) {
    if (stored.kind != next.kind) return false;
    switch (stored.kind) {
        case Value::Int: return stored.i == next.i;
        case Value::Real: return std::memcmp(&stored.d, &next.d, sizeof stored.d) == 0;
        case Value::Text:
        case Value::Bytes: return stored.s == next.s;
        case Value::Null: return true;
    }
    return false;
}

// The statement inserting a row with every field, prepared once per field list.
sqlite3_stmt* InsertStatement(Table& t) {
    if (t.insertStatement) {
        sqlite3_reset(t.insertStatement);
        return t.insertStatement;
    }
    std::string sql = "INSERT INTO " + t.schema + ".data(_blank";
    std::string vals = "?1";
    for (size_t f = 0; f < t.fields.size(); ++f) {
        sql += ", " + t.fields[f].column;
        vals += ", ?" + std::to_string(f + 2);
    }
    sql += ") VALUES(" + vals + ")";
    t.insertStatement = t.Prepare(sql);
    return t.insertStatement;
}

}  // namespace

DbiResult DbiInsertRecord(DbiCurHandle cursor, DbiLockType lock, void* buf) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (DbiResult r = RefuseWriteApart(*c->table)) return r;
    if (!c->table->privateConn) c->db->EndReadHold();
    if (!buf) return Fail(kDbiInvalidParam);
    if (c->readOnly) return Fail(kDbiTableReadOnly, c->table->path);
    Table& t = *c->table;
    const uint64_t before = t.Stamp();
    RowImage img = ImageOf(*c, buf, true);
    std::unique_ptr<WriteScope> scope;
    if (t.hasAutoInc || ((t.rowCounter || t.orderTable) && !InTransaction(t))) {
        scope = std::make_unique<WriteScope>(t, t.hasAutoInc);
        if (!scope->ok()) return Fail(kDbiBusy, t.path);
    }
    std::vector<MarkedRow> marked;
    MarksBeforeWrite(t, before, 0, false, &marked);
    if (t.hasAutoInc) {
        for (size_t f = 0; f < t.fields.size(); ++f) {
            const FieldInfo& fi = t.fields[f];
            if (fi.desc.type == kFldInt32 && fi.desc.subType == kFldSubAutoInc) {
                int64_t next = 0;
                if (DbiResult r = NextAutoInc(t, fi, &next)) return r;
                img.values[f].kind = Value::Int;
                img.values[f].i = next;
                img.blank &= ~(uint64_t(1) << f);
            }
        }
    }
    sqlite3_stmt* st = InsertStatement(t);
    if (!st) return kDbiStorageError;
    // Every parameter is bound anew; the texts are the image's own, alive until the step is
    // done, and unbound before they go.
    sqlite3_bind_int64(st, 1, int64_t(img.blank));
    for (size_t f = 0; f < t.fields.size(); ++f) BindValue(st, int(f) + 2, img.values[f], SQLITE_STATIC);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        DbiResult r = MapSqlite(rc, t.conn, t.path);
        return r;
    }
    int64_t rid = sqlite3_last_insert_rowid(t.conn);
    if (DbiResult r = CountWrite(t, 1)) return r;
    MarksAfterWrite(t, before, rid, marked, &img.values, true);
    if (scope) {
        if (DbiResult r = scope->Commit()) {
            if (InTransaction(t) && t.rowCounter) --t.pendingRows;
            return r;
        }
    }
    t.Touch();
    OrdersTakeWrite(t, before, rid, &img.values, false);
    c->row = std::move(img.values);
    c->rowBlank = img.blank;
    c->rowRid = rid;
    c->rowStamp = t.Stamp();
    PlaceOnRow(*c);
    SetBufferRid(buf, rid);
    if (lock == kDbiWriteLock) return LockCurrent(*c);
    return kDbiOk;
}

DbiResult DbiModifyRecord(DbiCurHandle cursor, void* buf, bool freeLock) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (DbiResult r = RefuseWriteApart(*c->table)) return r;
    if (!c->table->privateConn) c->db->EndReadHold();
    if (!buf) return Fail(kDbiInvalidParam);
    if (c->pos.kind != Position::On) return Fail(kDbiNoCurrentRecord, c->table->path);
    Table& t = *c->table;
    int64_t rid = c->pos.rid;
    if (DbiResult r = TestWritable(*c, rid)) return r;
    const uint64_t before = t.Stamp();
    RowImage img = ImageOf(*c, buf, false);
    // With position marks the change and their move are one commit.
    std::unique_ptr<WriteScope> scope;
    if (t.orderTable && !InTransaction(t)) {
        scope = std::make_unique<WriteScope>(t, false);
        if (!scope->ok()) return Fail(kDbiBusy, t.path);
    }
    std::vector<MarkedRow> marked;
    MarksBeforeWrite(t, before, rid, true, &marked);
    // The row as it stands is known when the cursor read it under its own lock since the last
    // change anybody made: then only the columns that differ are written, and SQLite rewrites
    // only the indexes over them instead of every index of the table.
    const bool rowRead = c->rowRid == rid && c->rowStamp == before && c->row.size() == t.fields.size();
    const bool rowKnown = rowRead && c->locks.count(rid) > 0 && t.statements.size() < kModifyStatementsKept;
    std::string sql = "UPDATE " + t.schema + ".data SET _blank = ?1";
    std::vector<char> written(t.fields.size(), 0);
    for (size_t f = 0; f < t.fields.size(); ++f) {
        if (t.fields[f].desc.type == kFldBlob &&
            std::find(img.blobFields.begin(), img.blobFields.end(), int(f)) == img.blobFields.end()) {
            continue;  // a BLOB not opened for writing keeps its contents
        }
        if (rowKnown && t.fields[f].desc.type != kFldBlob && SameWriteValue(c->row[f], img.values[f])) continue;
        written[f] = 1;
        sql += ", " + t.fields[f].column + " = ?" + std::to_string(f + 2);
    }
    sql += " WHERE rid = ?" + std::to_string(t.fields.size() + 2);
    sqlite3_stmt* st = t.Prepare(sql);
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, int64_t(img.blank));
    for (size_t f = 0; f < t.fields.size(); ++f)
        if (written[f]) BindValue(st, int(f) + 2, img.values[f]);
    sqlite3_bind_int64(st, int(t.fields.size()) + 2, rid);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    bool changed = sqlite3_changes(t.conn) > 0;
    MarksAfterWrite(t, before, rid, marked, &img.values, changed);
    if (scope) {
        if (DbiResult r = scope->Commit()) return r;
    }
    t.Touch();
    if (freeLock) FreeRowLock(*c, rid);
    if (!changed) {
        c->pos.kind = Position::Before;
        return Fail(kDbiRecordDeleted, t.path);
    }
    OrdersTakeWrite(t, before, rid, &img.values, true);
    // The row holds the image now, and a BLOB not written what it held before: known where
    // that was read since the last change, so that the next read of the row needs no query.
    bool known = true;
    for (size_t f = 0; f < t.fields.size(); ++f) {
        if (t.fields[f].desc.type != kFldBlob || written[f]) continue;
        if (rowRead) {
            img.values[f] = std::move(c->row[f]);
        } else {
            known = false;
        }
    }
    c->row = std::move(img.values);
    c->rowBlank = img.blank;
    c->rowRid = rid;
    c->rowStamp = known ? t.Stamp() : ~0ull;
    c->pos.key = KeyOfRow(*c, c->row);
    return kDbiOk;
}

DbiResult DbiDeleteRecord(DbiCurHandle cursor, void*) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (DbiResult r = RefuseWriteApart(*c->table)) return r;
    if (!c->table->privateConn) c->db->EndReadHold();
    if (c->pos.kind != Position::On) return Fail(kDbiNoCurrentRecord, c->table->path);
    Table& t = *c->table;
    int64_t rid = c->pos.rid;
    if (DbiResult r = TestWritable(*c, rid)) return r;
    const uint64_t before = t.Stamp();
    std::unique_ptr<WriteScope> scope;
    if ((t.rowCounter || t.orderTable) && !InTransaction(t)) {
        scope = std::make_unique<WriteScope>(t, false);
        if (!scope->ok()) return Fail(kDbiBusy, t.path);
    }
    std::vector<MarkedRow> marked;
    MarksBeforeWrite(t, before, rid, true, &marked);
    sqlite3_stmt* st = t.Prepare("DELETE FROM " + t.schema + ".data WHERE rid = ?1");
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, rid);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    bool deleted = sqlite3_changes(t.conn) > 0;
    if (DbiResult r = CountWrite(t, deleted ? -1 : 0)) return r;
    MarksAfterWrite(t, before, rid, marked, nullptr, deleted);
    if (scope) {
        if (DbiResult r = scope->Commit()) return r;
    }
    t.Touch();
    if (deleted) OrdersTakeWrite(t, before, rid, nullptr, true);
    FreeRowLock(*c, rid);
    c->pos.kind = Position::Before;  // the gap where the row stood
    return deleted ? kDbiOk : Fail(kDbiRecordDeleted, t.path);
}


DbiResult DbiSaveChanges(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    (void)c;  // every write is on disk when its statement or transaction ends
    return kDbiOk;
}


// ===== transactions ===========================================================================
void eng::KeepWriteBudget() {
    Engine& e = TheEngine();
    bool writing = false;
    for (const Database* db : e.databases) writing = writing || db->inTransaction;
    if (writing && !e.budgetSet) {
        // A limit the program set is its own to keep.
        if (sqlite3_soft_heap_limit64(-1) != 0) return;
        sqlite3_soft_heap_limit64(kCacheBudgetBytes);
        e.budgetSet = true;
    } else if (!writing && e.budgetSet) {
        sqlite3_soft_heap_limit64(0);
        e.budgetSet = false;
    }
}

DbiResult DbiBeginTran(DbiDbHandle dbh, DbiTranHandle* transaction) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (db->inTransaction) return Fail(kDbiTransactionActive);
    db->EndReadHold();
    // Holding no lock now, this program lets the others that wait for a table file have their
    // turn before taking the files again (a run writing group after group would keep them out).
    YieldToWaiters();
    db->GatherTables();
    if (!db->journalsInMemory.empty() && db->JournalsOnDisk() != kDbiOk) return kDbiStorageError;
    if (int rc = BeginWriting(db->conn)) return MapSqlite(rc, db->conn, {});
    TheEngine().locks.TakeTurn();
    db->inTransaction = true;
    db->transactionLost = false;
    db->changesAtBegin = sqlite3_total_changes64(db->conn);
    db->useAtBegin = db->useClock;
    KeepWriteBudget();
    ++db->transactionSerial;
    if (transaction) *transaction = ++db->transactionId;
    return kDbiOk;
}

DbiResult DbiHoldReads(DbiDbHandle dbh) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (db->inTransaction || db->readsHeld) return kDbiOk;
    // Deferred: each file is locked for reading at its first read, as a statement would.
    if (DbiResult r = db->Exec("BEGIN")) return r;
    db->readsHeld = true;
    // The versions read under the hold stand until it ends.
    ++db->transactionSerial;
    return kDbiOk;
}

DbiResult DbiReleaseReads(DbiDbHandle dbh) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    db->EndReadHold();
    return kDbiOk;
}

DbiResult DbiEndTran(DbiDbHandle dbh, DbiTranHandle, DbiTranEnd end) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (!db->inTransaction) return Fail(kDbiNoTransaction);
    DbiResult r = kDbiOk;
    if (db->transactionLost) {
        // Nothing of it is left to commit or roll back.
        r = end == kDbiTranCommit ? Fail(kDbiTransactionLost) : kDbiOk;
        db->Exec("ROLLBACK");
    } else if (end == kDbiTranCommit) {
        for (auto& [path, t] : db->tables) {
            if (r == kDbiOk && InTransaction(*t) && t->pendingRows != 0) r = WriteRowCount(*t, t->pendingRows);
            if (r == kDbiOk && InTransaction(*t)) MarksBeforeCommit(*t);
        }
        if (r == kDbiOk) {
            r = db->Commit();
        } else {
            db->Exec("ROLLBACK");
        }
    } else {
        r = db->Exec("ROLLBACK");
    }
    db->inTransaction = false;
    db->transactionLost = false;
    TheEngine().locks.GiveTurn();
    // The rows the transaction changed are free to others now that their change is in (or gone).
    for (Cursor* c : db->cursors) ReleaseLocksToTranEnd(*c);
    KeepWriteBudget();
    const bool committed = end == kDbiTranCommit && r == kDbiOk;
    for (auto& [path, t] : db->tables) {
        t->pendingRows = 0;
        t->transactionWrites = 0;
        uint64_t was = t->changeGen;
        t->Touch();
        if (!t->privateConn) MarksAfterTransaction(*t, was, committed);
        // A commit leaves the orders as the transaction's writes made them. Another
        // connection's commit after the last look still shows at the next one (the version
        // read then differs) and every order is read again.
        if (!committed || t->privateConn) continue;
        for (auto& [indexId, oc] : t->orders) {
            if (oc.stamp == was) oc.stamp = t->changeGen;
        }
        if (t->countStamp == was) t->countStamp = t->changeGen;
    }
    return r;
}
