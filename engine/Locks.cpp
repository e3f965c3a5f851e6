// Row locks as cursors take them (the registry that shares them between processes is
// LockRegistry.cpp).
#include "engine/EngineEntry.h"

using namespace eng;

namespace eng {

// A row that stands in both sets is given up by this loop; UnlockRows later finds no owner for it
// and passes it by. The table must still be there, since its rowKey finds the locks.
void ReleaseCursorLocks(Cursor& c) {
    for (int64_t rid : c.locks) TheEngine().locks.UnlockRow(c.table->rowKey, rid, &c);
    c.locks.clear();
    ReleaseLocksToTranEnd(c);
}

void ReleaseLocksToTranEnd(Cursor& c) {
    // A row the cursor locked again since it wrote it stays locked.
    std::set<int64_t> freed;
    for (int64_t rid : c.locksToTranEnd)
        if (!c.locks.count(rid)) freed.insert(freed.end(), rid);
    TheEngine().locks.UnlockRows(c.table->rowKey, freed, &c);
    c.locksToTranEnd.clear();
}

// Inside a transaction the registry lock is kept and the row only moves to the other set, so no
// other program can lock it before the transaction ends.
void FreeRowLock(Cursor& c, int64_t rid) {
    if (!c.locks.erase(rid)) return;
    if (InTransaction(*c.table)) {
        c.locksToTranEnd.insert(rid);
        return;
    }
    TheEngine().locks.UnlockRow(c.table->rowKey, rid, &c);
}

DbiResult LockCurrent(Cursor& c) {
    std::string holder;
    DbiResult r = TheEngine().locks.LockRow(c.table->rowKey, c.pos.rid, &c, &holder);
    if (r != kDbiOk) {
        Fail(r, c.table->path);
        SetErrorContext(kEcUserName, holder);
        return r;
    }
    // LockRow accepts a row this cursor already owns without counting it again, so after two calls
    // for one row a single unlock frees it.
    c.locks.insert(c.pos.rid);
    return kDbiOk;
}

// Only looks and takes no lock: the answer holds for the moment of the call. A row locked by this
// same cursor passes, because the cursor's address is the owner.
DbiResult TestWritable(Cursor& c, int64_t rid) {
    if (c.readOnly) return Fail(kDbiTableReadOnly, c.table->path);
    std::string holder;
    DbiResult r = TheEngine().locks.TestRow(c.table->rowKey, rid, &c, &holder);
    if (r != kDbiOk) {
        Fail(r, c.table->path);
        SetErrorContext(kEcUserName, holder);
    }
    return r;
}

}  // namespace eng

DbiResult DbiOtherSessions(bool* others) {
    ENGINE_ENTRY;
    if (!others) return Fail(kDbiInvalidParam);
    *others = TheEngine().locks.OtherSessions();
    return kDbiOk;
}

DbiResult DbiRelRecordLock(DbiCurHandle cursor, bool all) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (all) {
        // Rows written in the open transaction stay locked until it ends.
        for (int64_t rid : c->locks)
            if (!c->locksToTranEnd.count(rid)) TheEngine().locks.UnlockRow(c->table->rowKey, rid, c);
        // Rows skipped above leave this set too, but stay in locksToTranEnd. ReleaseLocksToTranEnd
        // frees only rows missing here, so they go at the transaction's end.
        c->locks.clear();
        return kDbiOk;
    }
    if (c->pos.kind != Position::On && c->pos.kind != Position::Before) return Fail(kDbiNoCurrentRecord);
    if (!c->locks.erase(c->pos.rid)) return Fail(kDbiNotLocked, c->table->path);
    TheEngine().locks.UnlockRow(c->table->rowKey, c->pos.rid, c);
    return kDbiOk;
}
