// Position marks: numbering the rows of a long index order without reading it whole, kept in
// the table's file and moved on by every write in the write's own commit. Nothing of them is
// trusted that the rows do not bear out: the kept directory and each piece read are checked
// whole (a piece against the directory's checksum and rows), every block read is checked
// against its neighbours, and a counter the file's triggers raise at every change of a
// row tells marks that a write left behind. What fails a check is made anew from the order.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"

using namespace eng;

namespace {

constexpr uint32_t kMarksMagic = 0x324B4D4F;  // "OMK2"
constexpr size_t kMarksHeader = 16;           // magic, number of blocks, checksum of the pieces' entries
constexpr size_t kPieceEntry = 12;            // a piece: rows (4), checksum of its bytes (8)
constexpr size_t kMarkEntry = 12;             // a block: first row id (8), rows (4)
constexpr size_t kMostBlocks = size_t(1) << 24;

size_t PiecesOf(size_t blocks) { return (blocks + kPieceBlocks - 1) / kPieceBlocks; }
size_t BlocksOfPiece(size_t blocks, size_t piece) {
    return std::min(kPieceBlocks, blocks - std::min(blocks, piece * kPieceBlocks));
}
// A transaction that writes more rows than this drops the marks of its tables instead of moving
// them on (an import); they are made anew at the next position that needs them.
constexpr uint32_t kMostTransactionWrites = 64;

uint64_t Get(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, size_t(bytes));
    } else {
        for (int i = bytes; i-- > 0;) v = (v << 8) | p[i];
    }
    return v;
}

void Put(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Statements a position or a write of the marks runs; failures count as "no marks".
bool StepOne(sqlite3_stmt* st, bool* row) {
    int rc = sqlite3_step(st);
    *row = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool ReadGen(Table& t, int64_t* gen) {
    sqlite3_stmt* st = t.Prepare("SELECT n FROM " + t.schema + "._ordergen");
    bool row = false;
    bool ok = st && StepOne(st, &row) && row && sqlite3_column_type(st, 0) == SQLITE_INTEGER;
    if (ok) *gen = sqlite3_column_int64(st, 0);
    if (st) sqlite3_reset(st);
    return ok;
}

// The kept directory of an order's marks with the file's change counter, and one kept piece.
std::string DirectorySql(const Table& t) {
    return "SELECT o.shape, o.marks, o.kept, g.n FROM " + t.schema + "._order o, " + t.schema +
           "._ordergen g WHERE o.ix = ?1";
}
std::string PieceSql(const Table& t) {
    return "SELECT bytes FROM " + t.schema + "._orderpart WHERE ix = ?1 AND part = ?2";
}

// Reads the kept directory of the probe's order's marks as it stands in the file; the pieces
// are read as positions need them.
void LoadMarks(Table& t, Cursor& probe, uint64_t stamp, OrderMarks& m) {
    m = OrderMarks{};
    m.stamp = stamp;
    if (!t.orderTable) return;
    sqlite3_stmt* st = t.Prepare(DirectorySql(t));
    if (!st) return;
    sqlite3_bind_int(st, 1, probe.indexId);
    bool row = false;
    size_t blocks = 0;
    if (StepOne(st, &row) && row) {
        const unsigned char* shape = sqlite3_column_text(st, 0);
        bool sameShape = shape && SqlShape(probe) == reinterpret_cast<const char*>(shape);
        m.valid = sameShape && sqlite3_column_type(st, 2) == SQLITE_INTEGER &&
                  sqlite3_column_type(st, 3) == SQLITE_INTEGER &&
                  sqlite3_column_int64(st, 2) == sqlite3_column_int64(st, 3) &&
                  sqlite3_column_type(st, 1) == SQLITE_BLOB &&
                  ParseOrderMarks(sqlite3_column_blob(st, 1), size_t(sqlite3_column_bytes(st, 1)), &blocks,
                                  &m.pieceRows, &m.keptSums);
        if (m.valid) m.gen = sqlite3_column_int64(st, 3);
    }
    sqlite3_reset(st);
    if (m.valid) {
        m.start.resize(blocks);
        m.count.resize(blocks);
        m.loaded.assign(m.pieceRows.size(), 0);
    } else {
        m.pieceRows.clear();
        m.keptSums.clear();
    }
}

// Reads the pieces that hold the blocks from `from` to `to` (both included) where not read yet;
// false (and the marks no longer valid) when one is missing or not sound.
bool LoadPieces(Cursor& probe, OrderMarks& m, size_t from, size_t to) {
    if (!m.valid || m.start.empty()) return false;
    Table& t = *probe.table;
    const size_t blocks = m.start.size();
    to = std::min(to, blocks - 1);
    for (size_t p = from / kPieceBlocks; p <= to / kPieceBlocks; ++p) {
        if (m.loaded[p]) continue;
        sqlite3_stmt* st = t.Prepare(PieceSql(t));
        bool ok = st && p < m.keptSums.size();
        if (ok) {
            sqlite3_bind_int(st, 1, probe.indexId);
            sqlite3_bind_int64(st, 2, int64_t(p));
            const size_t first = p * kPieceBlocks;
            ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_BLOB &&
                 ParseMarkPiece(sqlite3_column_blob(st, 0), size_t(sqlite3_column_bytes(st, 0)), first, blocks,
                                m.pieceRows[p], m.keptSums[p], &m.start[first], &m.count[first]);
            sqlite3_reset(st);
        }
        if (!ok) {
            m.valid = false;
            return false;
        }
        m.loaded[p] = 1;
    }
    return true;
}

bool LoadAllPieces(Cursor& probe, OrderMarks& m) { return LoadPieces(probe, m, 0, m.start.size()); }

// The rows of each piece read, after its blocks changed.
void Recount(OrderMarks& m) {
    for (size_t p = 0; p < m.pieceRows.size(); ++p) {
        if (!m.loaded[p]) continue;
        uint32_t rows = 0;
        const size_t first = p * kPieceBlocks, n = BlocksOfPiece(m.count.size(), p);
        for (size_t i = first; i < first + n; ++i) rows += m.count[i];
        m.pieceRows[p] = rows;
    }
}

// After blocks were added or taken out (every piece read before): the pieces anew.
void Repiece(OrderMarks& m) {
    const size_t pieces = PiecesOf(m.start.size());
    m.loaded.assign(pieces, 1);
    m.pieceRows.assign(pieces, 0);
    Recount(m);
}

// The marks of the cursor's order at `stamp`, when there are any to trust and they number
// exactly the rows of the table.
OrderMarks* MarksFor(Cursor& probe, uint64_t stamp, uint32_t total) {
    Table& t = *probe.table;
    OrderMarks& m = t.marks[probe.indexId];
    if (m.stamp != stamp) LoadMarks(t, probe, stamp, m);
    if (m.valid && m.Total() != total) m.valid = false;
    return m.valid ? &m : nullptr;
}

// The key of the stored row `rid` in the probe's order; false when there is no such row. Only
// the key's fields are read, not the whole row.
DbiResult StoredKey(Cursor& probe, int64_t rid, std::vector<Value>* key, bool* found) {
    Table& t = *probe.table;
    sqlite3_stmt* st = t.Prepare(probe.sql->keyByRid);
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, rid);
    int rc = sqlite3_step(st);
    *found = rc == SQLITE_ROW;
    if (*found) {
        const int n = probe.indexId >= 0 ? probe.index.keyFieldCount : 0;
        key->resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            ReadValue(t.fields[size_t(probe.index.keyFields[k] - 1)], st, k, (*key)[size_t(k)]);
        }
    }
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    return kDbiOk;
}

// Up to `n` row ids of the order from the first row of block `block` on.
DbiResult ReadRids(Cursor& probe, const OrderMarks& m, size_t block, uint32_t n, std::vector<int64_t>* rids, bool* sound) {
    Table& t = *probe.table;
    rids->clear();
    *sound = true;
    sqlite3_stmt* st = nullptr;
    if (block == 0) {
        st = t.Prepare(probe.sql->order + " LIMIT ?1");
        if (!st) return kDbiStorageError;
        sqlite3_bind_int64(st, 1, n);
    } else {
        std::vector<Value> key;
        bool found = false;
        if (DbiResult r = StoredKey(probe, m.start[block], &key, &found)) return r;
        if (!found) {
            *sound = false;  // a block starts at a row that is not there
            return kDbiOk;
        }
        // The rows of the first row's key from its row id on, then those of the keys after it.
        for (const std::string& sql : probe.sql->ridsFrom) {
            if (rids->size() >= n) break;
            st = t.Prepare(sql);
            if (!st) return kDbiStorageError;
            int at = 1;
            for (const Value& v : key) BindValue(st, at++, v);
            sqlite3_bind_int64(st, at, m.start[block]);
            sqlite3_bind_int64(st, BatchParameter(probe), int64_t(n - rids->size()));
            sqlite3_bind_int64(st, BatchParameter(probe) + 1, 0);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) rids->push_back(sqlite3_column_int64(st, 0));
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
        }
        return kDbiOk;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) rids->push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? kDbiOk : MapSqlite(rc, t.conn, t.path);
}

// Reads block `block` and checks it against the marks: it starts at its first row, holds its
// number of rows, and the next block's first row (or the order's end) follows.
// The same for the blocks from `block` up to (not including) `end`, in one read: each block's
// first row stands where the rows before it say.
DbiResult ReadBlock(Cursor& probe, OrderMarks& m, size_t block, std::vector<int64_t>* rids, bool* sound,
                    size_t end = 0) {
    end = std::clamp<size_t>(end, block + 1, m.start.size());
    if (!LoadPieces(probe, m, block, end)) {
        *sound = false;
        return kDbiOk;
    }
    uint64_t n = 0;
    for (size_t b = block; b < end; ++b) n += m.count[b];
    if (DbiResult r = ReadRids(probe, m, block, uint32_t(n + 1), rids, sound)) return r;
    if (!*sound) return kDbiOk;
    bool last = end == m.start.size();
    *sound = (block == 0 || (!rids->empty() && (*rids)[0] == m.start[block])) &&
             (last ? rids->size() == n : rids->size() == n + 1 && (*rids)[n] == m.start[end]);
    for (size_t b = block + 1, at = m.count[block]; *sound && b < end; at += m.count[b++]) {
        *sound = at < rids->size() && (*rids)[at] == m.start[b];
    }
    rids->resize(std::min<size_t>(rids->size(), n));
    return kDbiOk;
}

// The row id `k` rows after the first row of block `block` (k below its number of rows), read
// without reading the rows between: the index skips them. The block is checked as a whole read
// of it is: it starts at its first row, and the row its number of rows after that is the next
// block's first (or the order ends there). False in *sound when a check fails.
DbiResult RidInBlock(Cursor& probe, OrderMarks& m, size_t block, uint32_t k, int64_t* rid, bool* sound) {
    *sound = false;
    if (!LoadPieces(probe, m, block, block + 1)) return kDbiOk;
    const uint32_t n = m.count[block];
    if (k >= n) return kDbiOk;
    Table& t = *probe.table;
    std::vector<Value> key;
    // The rows of the first row's key read one by one (all but the last of ridsFrom), up to
    // the row after the block; the rest of the order after them is skipped through.
    std::vector<int64_t> near;
    if (block > 0) {
        bool found = false;
        if (DbiResult r = StoredKey(probe, m.start[block], &key, &found)) return r;
        if (!found) return kDbiOk;  // a block starts at a row that is not there
        const std::vector<std::string>& sqls = probe.sql->ridsFrom;
        for (size_t i = 0; i + 1 < sqls.size() && near.size() <= n; ++i) {
            sqlite3_stmt* st = t.Prepare(sqls[i]);
            if (!st) return kDbiStorageError;
            int at = 1;
            for (const Value& v : key) BindValue(st, at++, v);
            sqlite3_bind_int64(st, at, m.start[block]);
            sqlite3_bind_int64(st, BatchParameter(probe), int64_t(n + 1 - near.size()));
            sqlite3_bind_int64(st, BatchParameter(probe) + 1, 0);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) near.push_back(sqlite3_column_int64(st, 0));
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
        }
        if (probe.sql->ridsFrom.size() > 1 && (near.empty() || near[0] != m.start[block])) return kDbiOk;
    }
    // The row `x` rows from the block's first row; *found false past the order's end.
    auto rowAt = [&](uint32_t x, int64_t* out, bool* found) -> DbiResult {
        *found = false;
        if (x < near.size()) {
            *out = near[x];
            *found = true;
            return kDbiOk;
        }
        sqlite3_stmt* st = nullptr;
        if (block == 0) {
            st = t.Prepare(probe.sql->orderSlice);
            if (!st) return kDbiStorageError;
            sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":n"), 1);
            sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":skip"), x);
        } else {
            st = t.Prepare(probe.sql->ridsFrom.back());
            if (!st) return kDbiStorageError;
            int at = 1;
            if (probe.sql->ridsFrom.size() > 1) {
                // The keys after the first row's first key level: its own value is the bound.
                BindValue(st, at++, key[0]);
            } else {
                for (const Value& v : key) BindValue(st, at++, v);
                sqlite3_bind_int64(st, at, m.start[block]);
            }
            sqlite3_bind_int64(st, BatchParameter(probe), 1);
            sqlite3_bind_int64(st, BatchParameter(probe) + 1, int64_t(x - near.size()));
        }
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            *out = sqlite3_column_int64(st, 0);
            *found = true;
        }
        sqlite3_reset(st);
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? kDbiOk : MapSqlite(rc, t.conn, t.path);
    };
    bool found = false;
    int64_t after = 0;
    if (DbiResult r = rowAt(n, &after, &found)) return r;
    if (block + 1 < m.start.size()) {
        if (!found || after != m.start[block + 1]) return kDbiOk;
    } else {
        if (found) return kDbiOk;  // more rows than the marks count
        if (DbiResult r = rowAt(n - 1, &after, &found)) return r;
        if (!found) return kDbiOk;
    }
    if (DbiResult r = rowAt(k, rid, &found)) return r;
    *sound = found;
    return kDbiOk;
}

// The reads of one position are made under one read lock of the file (outside a transaction
// each statement would take the lock, look for a journal left behind and let the lock go).
class ReadHold {
public:
    explicit ReadHold(Table& t) : m_table(t) {
        if (!sqlite3_get_autocommit(t.conn)) return;
        sqlite3_stmt* st = t.Prepare("BEGIN");
        m_held = st && sqlite3_step(st) == SQLITE_DONE;
        if (st) sqlite3_reset(st);
    }
    ~ReadHold() {
        if (!m_held) return;
        // Nothing was written: the end only lets the lock go.
        for (const char* sql : {"COMMIT", "ROLLBACK"}) {
            sqlite3_stmt* st = m_table.Prepare(sql);
            bool ended = st && sqlite3_step(st) == SQLITE_DONE;
            if (st) sqlite3_reset(st);
            if (ended || sqlite3_get_autocommit(m_table.conn)) break;
        }
    }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

private:
    Table& m_table;
    bool m_held = false;
};

// A walk by numbers (or along the rows) reads this many blocks (about 1,000 rows) at a time.
constexpr size_t kWalkBlocks = 1024 / kMarkRows;

// Where a key and row id go among the blocks: the last block whose first row is not after them,
// found with one row read per halving. False in *sound when a block's first row is not there.
DbiResult BlockOf(Cursor& probe, OrderMarks& m, const std::vector<Value>& key, int64_t rid, size_t* block,
                  bool* sound) {
    Table& t = *probe.table;
    *block = 0;
    *sound = true;
    if (m.start.size() <= 1) return kDbiOk;
    // (keys, rid) of the row read <= the ones bound, level by level, with the index's collations.
    std::vector<std::string> keys = KeyExprs(probe);
    const std::string ridParam = "?" + std::to_string(keys.size() + 1);
    std::string cond = "rid <= " + ridParam;
    for (size_t i = keys.size(); i-- > 0;) {
        std::string p = "?" + std::to_string(i + 1);
        cond = "(" + keys[i] + " < " + p + " OR (" + keys[i] + " = " + p + " AND " + cond + "))";
    }
    sqlite3_stmt* st = t.Prepare("SELECT " + cond + " FROM " + t.schema + ".data WHERE rid = ?" +
                                 std::to_string(keys.size() + 2));
    if (!st) return kDbiStorageError;
    size_t lo = 0, hi = m.start.size() - 1;  // block lo starts at or before the row; the answer is in [lo, hi]
    while (lo < hi) {
        size_t mid = lo + (hi - lo + 1) / 2;
        if (!LoadPieces(probe, m, mid, mid)) {
            *sound = false;
            return kDbiOk;
        }
        sqlite3_reset(st);
        int at = 1;
        for (const Value& v : key) BindValue(st, at++, v);
        sqlite3_bind_int64(st, at++, rid);
        sqlite3_bind_int64(st, at, m.start[mid]);
        int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW || sqlite3_column_type(st, 0) != SQLITE_INTEGER) {
            sqlite3_reset(st);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
            *sound = false;
            return kDbiOk;
        }
        bool notAfter = sqlite3_column_int(st, 0) != 0;
        sqlite3_reset(st);
        if (notAfter) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    *block = lo;
    return kDbiOk;
}

bool RunBound(sqlite3_stmt* st) {
    bool row = false;
    bool ok = st && StepOne(st, &row);
    if (st) sqlite3_reset(st);
    return ok;
}

// Writes marks (and the change counter they agree with) inside the open write: the pieces
// that differ from those the file holds, and the directory.
bool WriteMarks(Table& t, int indexId, const std::string& shape, OrderMarks& m) {
    const size_t blocks = m.start.size();
    const size_t pieces = PiecesOf(blocks);
    if (blocks == 0 || m.count.size() != blocks || m.loaded.size() != pieces || m.pieceRows.size() != pieces) {
        return false;
    }
    std::vector<uint64_t> sums(pieces);
    for (size_t p = 0; p < pieces; ++p) {
        if (!m.loaded[p]) {
            // Not read, so not changed: the file holds it as it was.
            if (p >= m.keptSums.size()) return false;
            sums[p] = m.keptSums[p];
            continue;
        }
        const size_t first = p * kPieceBlocks;
        const std::string bytes = FormatMarkPiece(&m.start[first], &m.count[first], BlocksOfPiece(blocks, p));
        sums[p] = MarksChecksum(bytes.data(), bytes.size());
        if (p < m.keptSums.size() && m.keptSums[p] == sums[p]) continue;
        sqlite3_stmt* st =
            t.Prepare("INSERT OR REPLACE INTO " + t.schema + "._orderpart(ix, part, bytes) VALUES(?1, ?2, ?3)");
        if (!st) return false;
        sqlite3_bind_int(st, 1, indexId);
        sqlite3_bind_int64(st, 2, int64_t(p));
        sqlite3_bind_blob(st, 3, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        if (!RunBound(st)) return false;
    }
    if (m.keptSums.empty() || m.keptSums.size() > pieces) {
        // Pieces past the end (all of them when what the file holds is not known).
        sqlite3_stmt* st = t.Prepare("DELETE FROM " + t.schema + "._orderpart WHERE ix = ?1 AND part >= ?2");
        if (!st) return false;
        sqlite3_bind_int(st, 1, indexId);
        sqlite3_bind_int64(st, 2, int64_t(pieces));
        if (!RunBound(st)) return false;
    }
    const std::string directory = FormatOrderMarks(blocks, m.pieceRows, sums);
    sqlite3_stmt* st = t.Prepare("INSERT OR REPLACE INTO " + t.schema + "._order(ix, shape, marks, kept) VALUES(?1, ?2, ?3, ?4)");
    if (!st) return false;
    sqlite3_bind_int(st, 1, indexId);
    sqlite3_bind_text(st, 2, shape.data(), int(shape.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, directory.data(), int(directory.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, m.gen);
    if (!RunBound(st)) return false;
    m.keptSums = std::move(sums);
    return true;
}

void DeleteMarks(Table& t, int indexId) {
    for (const char* table : {"_order", "_orderpart"}) {
        sqlite3_stmt* st = t.Prepare("DELETE FROM " + t.schema + "." + table + " WHERE ix = ?1");
        if (!st) continue;
        sqlite3_bind_int(st, 1, indexId);
        RunBound(st);
    }
}

// The tables and triggers that keep marks, made once in a file that has none.
bool MakeOrderTables(Table& t) {
    const std::string& s = t.schema;
    std::string sql = "CREATE TABLE IF NOT EXISTS " + s +
                      "._order(ix INTEGER PRIMARY KEY, shape TEXT NOT NULL, marks BLOB NOT NULL, kept INTEGER NOT NULL);"
                      "CREATE TABLE IF NOT EXISTS " + s + "._ordergen(n INTEGER NOT NULL);"
                      "CREATE TABLE IF NOT EXISTS " + s +
                      "._orderpart(ix INTEGER NOT NULL, part INTEGER NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY(ix, part));"
                      "INSERT INTO " + s + "._ordergen SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM " + s + "._ordergen);";
    for (const char* what : {"INSERT", "UPDATE", "DELETE"}) {
        sql += "CREATE TRIGGER IF NOT EXISTS " + s + "._order_" + what + " AFTER " + what +
               " ON data BEGIN UPDATE _ordergen SET n = n + 1; END;";
    }
    if (t.db->Exec(sql, t.conn) != kDbiOk) return false;
    t.orderTable = true;
    // The schema changed through this connection: not a change of another program's.
    sqlite3_stmt* st = t.Prepare("PRAGMA " + s + ".schema_version");
    bool row = false;
    if (st && StepOne(st, &row) && row) t.schemaVersion = sqlite3_column_int64(st, 0);
    if (st) sqlite3_reset(st);
    return true;
}

// Keeps marks made from the whole order read at m.stamp, in a write of their own (or inside the
// handle's transaction). Nothing is waited for: with another program writing, they are made
// again another time.
bool KeepMarks(Table& t, Cursor& probe, OrderMarks& m) {
    // A run of reads under one hold (a find, an export) is not broken up for them.
    if (!t.privateConn && t.db->readsHeld) return false;
    sqlite3_busy_timeout(t.conn, 0);
    bool kept = false;
    {
        WriteScope scope(t, true);
        if (scope.ok() && t.Stamp() == m.stamp && (t.orderTable || MakeOrderTables(t)) && ReadGen(t, &m.gen) &&
            WriteMarks(t, probe.indexId, SqlShape(probe), m)) {
            kept = scope.Commit() == kDbiOk;
        }
    }
    WaitWhenBusy(t.conn);
    return kept;
}

// Marks that could not be kept are not used: a later lookup makes them again.
void KeepOrDropMarks(Table& t, Cursor& probe, OrderMarks& m) {
    m.valid = KeepMarks(t, probe, m);
    if (m.valid) return;
    m.start.clear();
    m.count.clear();
    m.pieceRows.clear();
    m.loaded.clear();
}

// Drops a row from the marks; false when they do not agree with it (the caller drops them).
bool TakeOut(Cursor& probe, OrderMarks& m, const MarkedRow& old, int64_t rid) {
    size_t i = old.block;
    if (i >= m.count.size() || !LoadPieces(probe, m, i > 0 ? i - 1 : 0, i + 1) || m.count[i] == 0) return false;
    --m.count[i];
    if (i > 0 && m.start[i] == rid) {
        if (m.count[i] == 0) {
            // Blocks move between pieces: every piece is read first.
            if (!LoadAllPieces(probe, m)) return false;
            m.start.erase(i);
            m.count.erase(i);
            Repiece(m);
            return true;
        }
        // The block now starts at the row after the one that left: the first row past its old
        // key (which may be the row itself, moved on within the block).
        Table& t = *probe.table;
        sqlite3_stmt* st = t.Prepare(probe.sql->next);
        if (!st) return false;
        int at = 1;
        for (const Value& v : old.key) BindValue(st, at++, v);
        sqlite3_bind_int64(st, at, rid);
        bool found = false;
        if (RunRow(probe, st, &found) != kDbiOk || !found) return false;
        if (i + 1 < m.start.size() && probe.rowRid == m.start[i + 1]) return false;
        m.start[i] = probe.rowRid;
    }
    // Neighbours that together hold no more than a built block are joined.
    const bool withBefore = i > 0 && m.count[i - 1] + m.count[i] <= kMarkRows;
    const bool withAfter = !withBefore && i + 1 < m.count.size() && m.count[i] + m.count[i + 1] <= kMarkRows;
    if (withBefore || withAfter) {
        if (!LoadAllPieces(probe, m)) return false;
        const size_t gone = withBefore ? i : i + 1;
        m.count[gone - 1] += m.count[gone];
        m.start.erase(gone);
        m.count.erase(gone);
        Repiece(m);
        return true;
    }
    Recount(m);
    return true;
}

// Adds a row to the marks; a block grown past twice its built length is cut in two.
bool PutIn(Cursor& probe, OrderMarks& m, const std::vector<Value>& key, int64_t rid) {
    size_t i = 0;
    bool sound = true;
    if (BlockOf(probe, m, key, rid, &i, &sound) != kDbiOk || !sound || !LoadPieces(probe, m, i, i + 1)) return false;
    ++m.count[i];
    if (m.count[i] <= 2 * kMarkRows) {
        Recount(m);
        return true;
    }
    // A neighbour no longer than a built block takes rows across the boundary, so that only
    // the marks of the one or two pieces of the two blocks change; only when both neighbours
    // are longer is the block cut in two, which moves the blocks after it between pieces.
    const uint32_t n = m.count[i];
    const bool toAfter = i + 1 < m.count.size() && m.count[i + 1] <= kMarkRows;
    const bool toBefore = !toAfter && i > 0 && LoadPieces(probe, m, i - 1, i - 1) && m.count[i - 1] <= kMarkRows;
    if (toAfter || toBefore) {
        const uint32_t moved = (n - m.count[toAfter ? i + 1 : i - 1]) / 2;
        // The row that starts the block after the boundary, that many rows into this block.
        const uint32_t at = toAfter ? n - moved : moved;
        std::vector<int64_t> rids;
        if (ReadRids(probe, m, i, at + 1, &rids, &sound) != kDbiOk || !sound || rids.size() != size_t(at) + 1) {
            return false;
        }
        if (toAfter) {
            m.start[i + 1] = rids[at];
            m.count[i + 1] += moved;
        } else {
            m.start[i] = rids[at];
            m.count[i - 1] += moved;
        }
        m.count[i] -= moved;
        Recount(m);
        return true;
    }
    uint32_t half = m.count[i] / 2;
    std::vector<int64_t> rids;
    if (ReadRids(probe, m, i, half + 1, &rids, &sound) != kDbiOk || !sound || rids.size() != size_t(half) + 1) return false;
    if (!LoadAllPieces(probe, m)) return false;
    m.start.insert(i + 1, rids[half]);
    m.count.insert(i + 1, m.count[i] - half);
    m.count[i] = half;
    Repiece(m);
    return true;
}

}  // namespace

namespace eng {

uint64_t MarksChecksum(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

bool ParseOrderMarks(const void* data, size_t size, size_t* blocks, std::vector<uint32_t>* rows,
                     std::vector<uint64_t>* sums) {
    *blocks = 0;
    rows->clear();
    sums->clear();
    if (!data || size < kMarksHeader) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    if (Get(p, 4) != kMarksMagic) return false;
    const uint64_t n = Get(p + 4, 4);
    if (n == 0 || n > kMostBlocks) return false;
    const size_t pieces = PiecesOf(size_t(n));
    if (size - kMarksHeader != pieces * kPieceEntry) return false;
    if (Get(p + 8, 8) != MarksChecksum(p + kMarksHeader, size - kMarksHeader)) return false;
    uint64_t total = 0;
    for (size_t i = 0; i < pieces; ++i) {
        const unsigned char* e = p + kMarksHeader + i * kPieceEntry;
        const auto r = uint32_t(Get(e, 4));
        // No piece holds more rows than its blocks may.
        if (uint64_t(r) > uint64_t(BlocksOfPiece(size_t(n), i)) * 2 * kMarkRows) break;
        total += r;
        rows->push_back(r);
        sums->push_back(Get(e + 4, 8));
    }
    if (rows->size() != pieces || total > 0xFFFFFFFFull) {
        rows->clear();
        sums->clear();
        return false;
    }
    *blocks = size_t(n);
    return true;
}

std::string FormatOrderMarks(size_t blocks, const std::vector<uint32_t>& rows, const std::vector<uint64_t>& sums) {
    std::string entries;
    entries.reserve(rows.size() * kPieceEntry);
    for (size_t i = 0; i < rows.size() && i < sums.size(); ++i) {
        Put(entries, rows[i], 4);
        Put(entries, sums[i], 8);
    }
    std::string out;
    Put(out, kMarksMagic, 4);
    Put(out, blocks, 4);
    Put(out, MarksChecksum(entries.data(), entries.size()), 8);
    return out + entries;
}

bool ParseMarkPiece(const void* data, size_t size, size_t first, size_t blocks, uint32_t rows, uint64_t sum,
                    int64_t* start, uint32_t* count) {
    if (!data || first >= blocks || first % kPieceBlocks != 0) return false;
    const size_t n = BlocksOfPiece(blocks, first / kPieceBlocks);
    if (size != n * kMarkEntry || MarksChecksum(data, size) != sum) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* e = p + i * kMarkEntry;
        const auto at = int64_t(Get(e, 8));
        const auto k = uint32_t(Get(e + 8, 4));
        // The first block starts the order; every other starts at a row of its own and none
        // is longer than a block grows before it is cut.
        if ((first + i == 0 && at != 0) || (first + i > 0 && k == 0) || k > 2 * kMarkRows) return false;
        total += k;
        start[i] = at;
        count[i] = k;
    }
    return total == rows;
}

std::string FormatMarkPiece(const int64_t* start, const uint32_t* count, size_t n) {
    std::string out;
    out.reserve(n * kMarkEntry);
    for (size_t i = 0; i < n; ++i) {
        Put(out, uint64_t(start[i]), 8);
        Put(out, count[i], 4);
    }
    return out;
}

bool OrderProbe(Table& t, int indexId, Cursor* probe) {
    probe->table = &t;
    probe->db = t.db;
    const IndexInfo* ix = indexId >= 0 ? t.FindIndex(nullptr, uint16_t(indexId), false) : nullptr;
    if (indexId >= 0 && !ix) return false;
    probe->indexId = indexId;
    if (ix) probe->index = ix->desc;
    BuildSql(*probe);
    return true;
}

void PreparePositionReads(Cursor& c) {
    Table& t = *c.table;
    // A file whose number of rows is not kept would be counted whole for it.
    if (c.ranged || !t.orderTable || !t.rowCounter) return;
    uint32_t total = 0;
    if (CountRows(c, t.Stamp(), &total) != kDbiOk || total <= kMarkedOrder) return;
    Cursor probe;
    if (!OrderProbe(t, c.indexId, &probe)) return;
    // What a jump runs: near an end the rows from that end; further in the marks' read lock,
    // directory and piece, the key of a block's first row, the steps from it and the row.
    for (const std::string& sql : {probe.sql->orderSlice, probe.sql->orderBackSlice, std::string("BEGIN"),
                                   std::string("COMMIT"), DirectorySql(t), PieceSql(t), probe.sql->keyByRid,
                                   probe.sql->byRid}) {
        t.Prepare(sql);
    }
    for (const std::string& sql : probe.sql->ridsFrom) t.Prepare(sql);
}

DbiResult MarkedBlockAt(Cursor& c, OrderCache& oc, uint32_t pos, bool* done) {
    *done = false;
    if (c.ranged || pos == 0) return kDbiOk;
    Table& t = *c.table;
    uint32_t total = 0;
    if (DbiResult r = CountRows(c, oc.stamp, &total)) return r;
    if (total <= kMarkedOrder || pos > total) return kDbiOk;
    Cursor probe;
    if (!OrderProbe(t, c.indexId, &probe)) return kDbiOk;
    ReadHold hold(t);
    OrderMarks* m = MarksFor(probe, oc.stamp, total);
    if (!m) return kDbiOk;
    // The piece that holds the position, then its block.
    uint32_t first = 1;
    size_t piece = 0;
    while (piece + 1 < m->pieceRows.size() && pos >= first + m->pieceRows[piece]) first += m->pieceRows[piece++];
    size_t block = piece * kPieceBlocks;
    const size_t pieceEnd = block + BlocksOfPiece(m->count.size(), piece);
    if (!LoadPieces(probe, *m, block, block)) return kDbiOk;  // made anew from the whole order
    while (block + 1 < pieceEnd && pos >= first + m->count[block]) first += m->count[block++];
    // A jump reads its own row alone; a walk by numbers either way reads the block it comes to
    // whole, and the steps after it are lookups.
    if (c.lastSeqNo == 0 || (pos != c.lastSeqNo + 1 && pos + 1 != c.lastSeqNo)) {
        int64_t rid = 0;
        bool sound = false;
        if (DbiResult r = RidInBlock(probe, *m, block, pos - first, &rid, &sound)) return r;
        if (!sound) {
            m->valid = false;  // made anew from the whole order the caller reads now
            return kDbiOk;
        }
        // The row itself is read now, under the same lock, for the read of it that follows.
        if (sqlite3_stmt* st = t.Prepare(probe.sql->byRid)) {
            sqlite3_bind_int64(st, 1, rid);
            bool found = false;
            if (RunRow(probe, st, &found) == kDbiOk && found) KeepRowAhead(probe);
        }
        oc.total = total;
        oc.totalKnown = true;
        oc.AddMiddle(pos, {rid});
        *done = true;
        return kDbiOk;
    }
    // A long walk goes on into the blocks that follow in its direction: they are read with this
    // one (a screen of rows that only crosses into the next block reads that one alone).
    size_t end = block + 1;
    const bool longWalk = c.lastSeqNo != 0 && c.walkLength >= kMarkRows;
    if (longWalk && pos == c.lastSeqNo + 1) {
        end = block + kWalkBlocks;
    } else if (longWalk && pos + 1 == c.lastSeqNo) {
        if (!LoadPieces(probe, *m, block >= kWalkBlocks ? block - kWalkBlocks : 0, block)) return kDbiOk;
        for (size_t back = 1; back < kWalkBlocks && block > 0; ++back) first -= m->count[--block];
    }
    std::vector<int64_t> rids;
    bool sound = false;
    if (DbiResult r = ReadBlock(probe, *m, block, &rids, &sound, end)) return r;
    if (!sound) {
        m->valid = false;  // made anew from the whole order the caller reads now
        return kDbiOk;
    }
    oc.total = total;
    oc.totalKnown = true;
    oc.AddMiddle(first, std::move(rids));
    *done = true;
    return kDbiOk;
}

DbiResult MarkedBlockOf(Cursor& c, OrderCache& oc, int64_t rid, uint32_t* pos, bool* done) {
    *done = false;
    *pos = 0;
    if (c.ranged) return kDbiOk;
    Table& t = *c.table;
    uint32_t total = 0;
    if (DbiResult r = CountRows(c, oc.stamp, &total)) return r;
    if (total <= kMarkedOrder) return kDbiOk;
    Cursor probe;
    if (!OrderProbe(t, c.indexId, &probe)) return kDbiOk;
    ReadHold hold(t);
    OrderMarks* m = MarksFor(probe, oc.stamp, total);
    if (!m) return kDbiOk;
    std::vector<Value> key;
    bool found = false;
    if (DbiResult r = StoredKey(probe, rid, &key, &found)) return r;
    if (!found) {
        *done = true;  // not in the table
        return kDbiOk;
    }
    size_t block = 0;
    bool sound = false;
    if (DbiResult r = BlockOf(probe, *m, key, rid, &block, &sound)) return r;
    std::vector<int64_t> rids;
    if (sound) {
        if (DbiResult r = ReadBlock(probe, *m, block, &rids, &sound)) return r;
    }
    auto at = std::find(rids.begin(), rids.end(), rid);
    if (!sound || at == rids.end()) {
        m->valid = false;
        return kDbiOk;
    }
    uint32_t first = 1;
    const size_t piece = block / kPieceBlocks;
    for (size_t p = 0; p < piece; ++p) first += m->pieceRows[p];
    for (size_t i = piece * kPieceBlocks; i < block; ++i) first += m->count[i];
    *pos = first + uint32_t(at - rids.begin());
    oc.total = total;
    oc.totalKnown = true;
    oc.AddMiddle(first, std::move(rids));
    *done = true;
    return kDbiOk;
}

void MarksFromWholeOrder(Cursor& c, const OrderCache& oc) {
    if (c.ranged || !oc.complete || oc.total <= kMarkedOrder) return;
    Table& t = *c.table;
    Cursor probe;
    if (!OrderProbe(t, c.indexId, &probe)) return;
    OrderMarks& m = t.marks[c.indexId];
    if (m.stamp == oc.stamp && (m.valid || m.built)) return;
    m = OrderMarks{};
    m.stamp = oc.stamp;
    m.built = true;
    for (size_t i = 0; i < oc.head.size(); i += kMarkRows) {
        m.start.push_back(i == 0 ? 0 : oc.head[i]);
        m.count.push_back(uint32_t(std::min<size_t>(kMarkRows, oc.head.size() - i)));
    }
    Repiece(m);
    KeepOrDropMarks(t, probe, m);
}

bool MarksFromWalk(Cursor& c, OrderCache& oc) {
    if (c.ranged) return false;
    Table& t = *c.table;
    // Marks made here could not be kept inside a run of held reads: the whole order is read.
    if (!t.privateConn && t.db->readsHeld) return false;
    uint32_t counted = 0;
    if (CountRows(c, oc.stamp, &counted) != kDbiOk || counted <= kMarkedOrder) return false;  // read whole
    Cursor probe;
    if (!OrderProbe(t, c.indexId, &probe)) return false;
    OrderMarks& m = t.marks[c.indexId];
    if (m.stamp == oc.stamp && (m.valid || m.built)) return false;
    sqlite3_stmt* st = t.Prepare(c.sql->order);
    if (!st) return false;
    OrderMarks made;
    made.stamp = oc.stamp;
    made.built = true;
    uint64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (rows % kMarkRows == 0) {
            made.start.push_back(rows == 0 ? 0 : sqlite3_column_int64(st, 0));
            made.count.push_back(kMarkRows);
        }
        ++rows;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE || rows > 0xFFFFFFFFull) return false;
    if (rows <= kMarkedOrder) return false;
    if (rows % kMarkRows != 0) made.count[made.count.size() - 1] = uint32_t(rows % kMarkRows);
    const auto total = uint32_t(rows);
    t.count = total;
    t.countStamp = oc.stamp;
    oc.total = total;
    oc.totalKnown = true;
    m = std::move(made);
    Repiece(m);
    KeepOrDropMarks(t, probe, m);
    return m.valid;
}

bool HasKeptMarks(Table& t) {
    if (!t.orderTable) return false;
    const bool inTransaction = InTransaction(t);
    if (!inTransaction || t.markedInTransaction != t.db->transactionSerial) {
        t.markedIndexes.clear();
        sqlite3_stmt* st = t.Prepare("SELECT ix FROM " + t.schema + "._order");
        if (!st) return false;
        while (sqlite3_step(st) == SQLITE_ROW) t.markedIndexes.push_back(sqlite3_column_int(st, 0));
        sqlite3_reset(st);
        t.markedInTransaction = inTransaction ? t.db->transactionSerial : 0;
    }
    return !t.markedIndexes.empty();
}

void MarksBeforeWrite(Table& t, uint64_t before, int64_t rid, bool existing, std::vector<MarkedRow>* rows) {
    rows->clear();
    if (!t.orderTable) return;
    // The marks are read before the row is written: the file is taken for writing first (that
    // file alone, not every file of the handle), so that no other program's write can come in
    // between and the write cannot be refused for a lock held while reading.
    if (!InTransaction(t)) {
        sqlite3_stmt* st = t.Prepare("UPDATE " + t.schema + "._ordergen SET n = n WHERE 0");
        if (!RunBound(st)) return;  // the row's write reports the lock
    }
    if (!HasKeptMarks(t)) return;
    std::vector<int> dropped;
    for (int indexId : t.markedIndexes) {
        Cursor probe;
        OrderMarks& m = t.marks[indexId];
        bool keep = OrderProbe(t, indexId, &probe);
        if (keep && m.stamp != before) LoadMarks(t, probe, before, m);
        keep = keep && m.valid && (!InTransaction(t) || ++m.writes <= kMostTransactionWrites);
        MarkedRow row;
        row.indexId = indexId;
        if (keep && existing) {
            bool found = false, sound = false;
            keep = StoredKey(probe, rid, &row.key, &found) == kDbiOk && found &&
                   BlockOf(probe, m, row.key, rid, &row.block, &sound) == kDbiOk && sound;
            row.placed = true;
        }
        if (!keep) {
            m.valid = false;
            DeleteMarks(t, indexId);
            dropped.push_back(indexId);
            continue;
        }
        rows->push_back(std::move(row));
    }
    for (int indexId : dropped) std::erase(t.markedIndexes, indexId);
}

void MarksAfterWrite(Table& t, uint64_t before, int64_t rid, std::vector<MarkedRow>& rows, const std::vector<Value>* row,
                     bool changed) {
    if (rows.empty()) return;
    int64_t gen = 0;
    const bool counted = ReadGen(t, &gen);
    for (MarkedRow& mr : rows) {
        OrderMarks& m = t.marks[mr.indexId];
        Cursor probe;
        bool ok = m.valid && counted && OrderProbe(t, mr.indexId, &probe);
        if (ok && changed) {
            // Exactly this write changed a row since the marks last agreed with the file.
            ok = gen == m.gen + 1 && (!mr.placed || TakeOut(probe, m, mr, rid)) &&
                 (!row || PutIn(probe, m, KeyOfRow(probe, *row), rid));
            m.gen = gen;
        }
        if (ok && changed) {
            if (InTransaction(t)) {
                m.dirty = true;
            } else {
                ok = WriteMarks(t, mr.indexId, SqlShape(probe), m);
            }
        }
        if (!ok) {
            m.valid = false;
            m.dirty = false;
            DeleteMarks(t, mr.indexId);
            std::erase(t.markedIndexes, mr.indexId);
            continue;
        }
        // They stand for the table as this write leaves it (the caller counts it next).
        m.stamp = before + 1;
    }
}

bool MarksBeforeCommit(Table& t) {
    for (auto& [indexId, m] : t.marks) {
        if (!m.dirty) continue;
        m.dirty = false;
        Cursor probe;
        if (!m.valid || !OrderProbe(t, indexId, &probe) || !WriteMarks(t, indexId, SqlShape(probe), m)) {
            m.valid = false;
            DeleteMarks(t, indexId);
        }
    }
    return true;
}

void MarksAfterTransaction(Table& t, uint64_t was, bool committed) {
    t.markedInTransaction = 0;
    for (auto& [indexId, m] : t.marks) {
        m.dirty = false;
        m.writes = 0;
        if (committed && m.stamp == was) {
            m.stamp = t.changeGen;
        } else {
            m.stamp = ~0ull;
        }
    }
}

}  // namespace eng
