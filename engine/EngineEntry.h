#pragma once
// What the engine's entry points share: one lock around every call, the checks of the handles
// callers pass, and the helpers each part of the engine offers the others.
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineInternal.h"

namespace eng {

// Every entry runs under one lock: callers may use the engine from several threads.
std::recursive_mutex& Mutex();

#define ENGINE_ENTRY                                           \
    std::lock_guard<std::recursive_mutex> guard_(Mutex());     \
    CallScope call_;                                           \
    if (!TheEngine().initialized) return Fail(kDbiNotInitialized); \
    TheEngine().progressCalls = 0

// ---- handles (Opening.cpp) -------------------------------------------------------------------
// A handle is looked up before it is touched: it may be stale. nullptr when unknown.
Cursor* Check(DbiCurHandle h);
Database* CheckDb(DbiDbHandle h);
void DestroyCursor(Cursor* c);

// A table's last use decides which tables the handle's connection holds when it cannot hold all.
#define CURSOR(var, handle)                                                        \
    Cursor* var = Check(handle);                                                   \
    if (!var || var->kind != Cursor::TableCursor) return Fail(kDbiInvalidHandle);  \
    var->table->lastUse = ++var->db->useClock

// The field of a 1-based number; nullptr when out of range.
const FieldInfo* FieldOf(Cursor& c, uint16_t fieldNum);

// ---- schema (Schema.cpp) ---------------------------------------------------------------------
// What is wrong with a field or index description, or nullptr when the engine can use it. The
// same rules hold for a new table's description and for the descriptions a file keeps.
const char* FieldDescProblem(const DbiFieldDesc& f);
const char* IndexDescProblem(const DbiIndexDesc& ix, const std::vector<FieldInfo>& fields);
// Checks a description a caller gives for a new table.
DbiResult CheckFields(const DbiTableDesc& d);

// ---- cursors and positions (Cursors.cpp) -----------------------------------------------------
// The key expressions of the cursor's index, with their collations.
std::vector<std::string> KeyExprs(const Cursor& c);
// Rows after (or before) a key and row id bound as ?1.., the row id last; `select` the
// columns read (all when empty).
std::string StepSql(const Cursor& c, bool forward, bool inclusive, const std::string& limit = "1",
                    const std::string& select = {});
// The parameter number of a batch's size in the stepping SQL.
int BatchParameter(const Cursor& c);
std::string SqlShape(const Cursor& c);
void BuildSql(Cursor& c);
DbiResult RunRow(Cursor& c, sqlite3_stmt* st, bool* found);
DbiResult CountRows(Cursor& c, uint64_t stamp, uint32_t* count);
// Resolves an index by name or number; nullptr with *physical for the physical order.
DbiResult ResolveIndex(Table& t, const char* name, uint16_t id, const IndexInfo** out, bool* physical);
void SetIndex(Cursor& c, const IndexInfo* ix);
std::vector<Value> KeyOfRow(const Cursor& c, const std::vector<Value>& row);
// Stands the cursor on the row its row cache holds.
void PlaceOnRow(Cursor& c);
DbiResult FetchByRid(Cursor& c, int64_t rid, bool* found);
// Keeps the row just read from `c` (its values, blank bits and row id) as a row read ahead,
// which the next read of that row takes while nothing changed.
void KeepRowAhead(Cursor& c);
// The key expressions of the cursor's index (with their collation), the condition of its
// range (parameters after the key fields and the row id), and the binding of the range.
std::vector<std::string> KeyExprs(const Cursor& c);
std::string RangeCond(const Cursor& c, const std::vector<std::string>& keys, bool leadingAnd);
void BindRange(const Cursor& c, sqlite3_stmt* st);
// Makes sure the row cache holds the current row.
DbiResult CurrentRow(Cursor& c);
// After a write of this process to row `rid` has been counted (Touch): the whole orders the
// table had at stamp `before` take it in place (`row`: the values it has now, nullptr when it
// was deleted; `moved`: it was in the orders before). Orders are read again when another
// connection's commit came in between.
void OrdersTakeWrite(Table& t, uint64_t before, int64_t rid, const std::vector<Value>* row, bool moved);

// ---- position marks (OrderMarks.cpp) ---------------------------------------------------------
// A cursor of no range standing for the order of `indexId` (-1: physical) of `t`, to read
// rows without touching a caller's cursor; false when the index is gone.
bool OrderProbe(Table& t, int indexId, Cursor* probe);
// Far from both ends of a long order: the block of rows holding position `pos` (1-based) read
// into `oc` with the marks, *done false when there are none to trust (the caller reads the
// whole order, which makes them).
DbiResult MarkedBlockAt(Cursor& c, OrderCache& oc, uint32_t pos, bool* done);
// A cursor on a long order (one that positions number through the marks) has the statements
// of a jump prepared: the first jump after opening then only reads. A short order's opening
// reads the order itself, which is all that its positions need; a long order's first jump
// would spend more on preparing its statements than on its reads. Failures are left to the
// jump, which reports them.
void PreparePositionReads(Cursor& c);
// The same for the position of a row: *pos 0 when the row is not in the table.
DbiResult MarkedBlockOf(Cursor& c, OrderCache& oc, int64_t rid, uint32_t* pos, bool* done);
// After the whole order was read: makes and keeps marks of it where there are none to trust.
void MarksFromWholeOrder(Cursor& c, const OrderCache& oc);
// A long order without marks to trust: makes and keeps them in one walk through the order,
// holding none of its row ids, so that numbering rows after a long transaction (which drops
// the marks) does not keep the whole order in memory. False when none were made (a short
// order, reads held, a write refused): the caller reads the whole order, which makes them.
bool MarksFromWalk(Cursor& c, OrderCache& oc);
// A row write moves the kept marks on, inside the write's transaction: MarksBeforeWrite before
// the row's statement (where the row stood, for a change or delete), MarksAfterWrite after
// it (`row`: its values now, nullptr when deleted; `changed`: a row was written). Marks that
// cannot be moved on are dropped, never left wrong; the write itself goes on either way.
struct MarkedRow {
    int indexId = -1;
    size_t block = 0;
    bool placed = false;  // the row stood in `block`
    std::vector<Value> key;
};
void MarksBeforeWrite(Table& t, uint64_t before, int64_t rid, bool existing, std::vector<MarkedRow>* rows);
void MarksAfterWrite(Table& t, uint64_t before, int64_t rid, std::vector<MarkedRow>& rows,
                     const std::vector<Value>* row, bool changed);
// Whether the table's file keeps marks a write must move on (read inside the write).
bool HasKeptMarks(Table& t);
// The handle's transaction ends: marks it moved on are written before its commit (false on
// failure), and stand for the stamp after it, or are read again after a rollback.
bool MarksBeforeCommit(Table& t);
void MarksAfterTransaction(Table& t, uint64_t was, bool committed);

// Whether a write to the table is part of the handle's open transaction.
inline bool InTransaction(const Table& t) { return t.db->inTransaction && !t.privateConn; }

// A table on a connection of its own stands outside the handle's open transaction: a write to
// it would commit alone, whatever becomes of the transaction. It joins the transaction where
// that has written nothing yet; otherwise the write is refused, so that the caller rolls the
// whole transaction back.
inline DbiResult RefuseWriteApart(Table& t) {
    Database& db = *t.db;
    if (!db.inTransaction) return kDbiOk;
    if (db.transactionLost) return Fail(kDbiTransactionLost, t.path);
    // The first write of a transaction brings the tables that belong with its table into it.
    db.JoinTransaction(t);
    if (!t.privateConn) return kDbiOk;
    if (db.transactionLost) return Fail(kDbiTransactionLost, t.path);
    return Fail(kDbiOutsideTransaction, t.path);
}

// ---- row locks (Locks.cpp) -------------------------------------------------------------------
// Every lock of the cursor, those kept to the end of the transaction too (the cursor goes).
void ReleaseCursorLocks(Cursor& c);
// The locks kept to the end of the transaction (it ended).
void ReleaseLocksToTranEnd(Cursor& c);
// Lets the cursor's lock of a row it wrote go: at once outside a transaction, else when the
// transaction ends.
void FreeRowLock(Cursor& c, int64_t rid);
// Locks the current row for the cursor; the holder's name goes to the error context.
DbiResult LockCurrent(Cursor& c);
// Whether the cursor may write a row: writable and not locked by anybody else.
DbiResult TestWritable(Cursor& c, int64_t rid);

// ---- writes (Writes.cpp) ---------------------------------------------------------------------
// A write outside a caller's transaction that needs several statements runs in one of its
// own; inside one it is a savepoint.
class WriteScope {
public:
    // A write that reads first takes the table at once; one that starts with its write takes
    // only the table written (the handle's other tables stay free for other programs).
    explicit WriteScope(Table& t, bool readsFirst = true) : m_t(t) {
        m_nested = t.db->inTransaction && !t.privateConn;
        if (!t.privateConn) t.db->EndReadHold();
        // Every file of the handle's connection is held for writing from its start.
        m_holdsAll = readsFirst && !m_nested && !t.privateConn;
        if (!t.privateConn && !t.db->journalsInMemory.empty() && t.db->JournalsOnDisk() != kDbiOk) return;
        m_ok = t.db->Exec(m_nested ? "SAVEPOINT w" : readsFirst ? "BEGIN IMMEDIATE" : "BEGIN", t.conn) == kDbiOk;
    }
    bool ok() const { return m_ok; }
    DbiResult Commit() {
        m_done = true;
        if (m_nested) return m_t.db->Exec("RELEASE w", m_t.conn);
        if (m_holdsAll) return m_t.db->Commit();
        DbiResult r = m_t.db->Exec("COMMIT", m_t.conn);
        if (r != kDbiOk) m_t.db->Exec("ROLLBACK", m_t.conn);
        return r;
    }
    ~WriteScope() {
        if (m_done || !m_ok) return;
        if (m_nested) {
            m_t.db->Exec("ROLLBACK TO w; RELEASE w", m_t.conn);
        } else {
            m_t.db->Exec("ROLLBACK", m_t.conn);
        }
    }

private:
    Table& m_t;
    bool m_nested = false;
    bool m_holdsAll = false;
    bool m_ok = false;
    bool m_done = false;
};

DbiResult WriteRowCount(Table& t, int64_t delta);
// The number of rows the file keeps changes with the rows, in the same commit.
DbiResult CountWrite(Table& t, int64_t delta);

}  // namespace eng
