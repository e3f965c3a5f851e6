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
    if (!TheEngine().initialized) return Fail(kDbiNotInitialized)

// ---- handles (Opening.cpp) -------------------------------------------------------------------
// A handle is looked up before it is touched: it may be stale. nullptr when unknown.
Cursor* Check(DbiCurHandle h);
Database* CheckDb(DbiDbHandle h);
void DestroyCursor(Cursor* c);

#define CURSOR(var, handle)                                                        \
    Cursor* var = Check(handle);                                                   \
    if (!var || var->kind != Cursor::TableCursor) return Fail(kDbiInvalidHandle)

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
// Resolves an index by name or number; nullptr with *physical for the physical order.
DbiResult ResolveIndex(Table& t, const char* name, uint16_t id, const IndexInfo** out, bool* physical);
void SetIndex(Cursor& c, const IndexInfo* ix);
std::vector<Value> KeyOfRow(const Cursor& c, const std::vector<Value>& row);
// Stands the cursor on the row its row cache holds.
void PlaceOnRow(Cursor& c);
DbiResult FetchByRid(Cursor& c, int64_t rid, bool* found);
// Makes sure the row cache holds the current row.
DbiResult CurrentRow(Cursor& c);
// After a write of this process to row `rid` has been counted (Touch): the whole orders the
// table had at stamp `before` take it in place (`row`: the values it has now, nullptr when it
// was deleted; `moved`: it was in the orders before). Orders are read again when another
// connection's commit came in between.
void OrdersTakeWrite(Table& t, uint64_t before, int64_t rid, const std::vector<Value>* row, bool moved);

// Whether a write to the table is part of the handle's open transaction.
inline bool InTransaction(const Table& t) { return t.db->inTransaction && !t.privateConn; }

// ---- row locks (Locks.cpp) -------------------------------------------------------------------
void ReleaseCursorLocks(Cursor& c);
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
