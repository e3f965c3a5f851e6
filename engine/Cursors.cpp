// Cursors and their positions: the SQL of an index order, stepping, seeks, ranges, and the
// cached orders that number rows.
#include <algorithm>
#include <cstring>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"

using namespace eng;

namespace eng {

// ---- cursors ------------------------------------------------------------------------------
std::vector<std::string> KeyExprs(const Cursor& c) {
    std::vector<std::string> keys;
    if (c.indexId >= 0) {
        for (int k = 0; k < c.index.keyFieldCount; ++k) {
            const FieldInfo& f = c.table->fields[c.index.keyFields[k] - 1];
            std::string e = f.column;
            if (IsText(f)) e += c.index.caseInsensitive ? " COLLATE TVNOCASE" : " COLLATE BINARY";
            keys.push_back(e);
        }
    }
    return keys;
}

std::string RangeCond(const Cursor& c, const std::vector<std::string>& keys, bool leadingAnd) {
    if (!c.ranged || keys.empty()) return {};
    size_t n = keys.size();
    std::string s;
    auto add = [&](const std::string& cond) {
        s += (s.empty() && !leadingAnd) ? cond : " AND " + cond;
    };
    if (c.hasLow) add(keys[0] + (c.lowIncl ? " >= ?" : " > ?") + std::to_string(n + 2));
    if (c.hasHigh) add(keys[0] + (c.highIncl ? " <= ?" : " < ?") + std::to_string(n + 3));
    return s;
}

std::string Join(const std::vector<std::string>& parts, const char* suffix) {
    std::string s;
    for (const auto& p : parts) {
        if (!s.empty()) s += ", ";
        s += p + suffix;
    }
    return s;
}

// Rows after (or before) a key, one index seek per key level: the first level that has a
// row wins.
std::string StepSql(const Cursor& c, bool forward, bool inclusive, const std::string& limit, const std::string& select) {
    std::vector<std::string> keys = KeyExprs(c);
    size_t n = keys.size();
    keys.push_back("rid");
    std::string from = " FROM " + c.table->schema + ".data WHERE ";
    std::string cols = select.empty() ? c.table->ColumnList() : select;
    std::string sql;
    for (size_t j = n + 1; j-- > 0;) {
        std::string cond;
        for (size_t i = 0; i < j; ++i) cond += keys[i] + " = ?" + std::to_string(i + 1) + " AND ";
        const char* op = forward ? (inclusive && j == n ? " >= ?" : " > ?")
                                 : (inclusive && j == n ? " <= ?" : " < ?");
        cond += keys[j] + op + std::to_string(j + 1);
        cond += RangeCond(c, KeyExprs(c), true);
        std::vector<std::string> order(keys.begin() + long(j), keys.end());
        if (!sql.empty()) sql += " UNION ALL ";
        sql += "SELECT * FROM (SELECT " + cols + from + cond + " ORDER BY " +
               Join(order, forward ? "" : " DESC") + " LIMIT " + limit + ")";
    }
    return sql + " LIMIT " + limit;
}

// The parameter of a batch's size: after the key fields, the row id and the range's bounds.
int BatchParameter(const Cursor& c) { return (c.indexId >= 0 ? int(c.index.keyFieldCount) : 0) + 4; }

// The cursor's SQL is the same for every cursor of the table on the same index with the same
// shape of range (the range's values are bound, not written in): it is built once.
std::string SqlShape(const Cursor& c) {
    std::string key = std::to_string(c.indexId) + (c.index.caseInsensitive ? "i" : "c");
    for (int k = 0; k < c.index.keyFieldCount; ++k) key += "," + std::to_string(c.index.keyFields[k]);
    if (c.ranged) key += std::string(c.hasLow ? (c.lowIncl ? "[" : "(") : "-") + (c.hasHigh ? (c.highIncl ? "]" : ")") : "-");
    return key;
}

void BuildSql(Cursor& c) {
    std::string shape = SqlShape(c);
    auto found = c.table->cursorSql.find(shape);
    if (found != c.table->cursorSql.end()) {
        c.sql = found->second;
        return;
    }
    std::vector<std::string> keys = KeyExprs(c);
    std::string range = RangeCond(c, keys, false);
    std::string where = range.empty() ? "" : " WHERE " + range;
    keys.push_back("rid");
    std::string from = " FROM " + c.table->schema + ".data";
    std::string cols = c.table->ColumnList();
    auto sql = std::make_shared<CursorSql>();
    sql->first = "SELECT " + cols + from + where + " ORDER BY " + Join(keys, "") + " LIMIT 1";
    sql->last = "SELECT " + cols + from + where + " ORDER BY " + Join(keys, " DESC") + " LIMIT 1";
    sql->next = StepSql(c, true, false);
    sql->nextIncl = StepSql(c, true, true);
    sql->prior = StepSql(c, false, false);
    sql->priorIncl = StepSql(c, false, true);
    const std::string many = "?" + std::to_string(BatchParameter(c));
    sql->firstMany = "SELECT " + cols + from + where + " ORDER BY " + Join(keys, "") + " LIMIT " + many;
    sql->lastMany = "SELECT " + cols + from + where + " ORDER BY " + Join(keys, " DESC") + " LIMIT " + many;
    sql->nextMany = StepSql(c, true, false, many);
    sql->nextInclMany = StepSql(c, true, true, many);
    sql->priorMany = StepSql(c, false, false, many);
    // A block of the position marks, from (key, row id) on: the rows of the same first key
    // level from that key and row id on, then those of greater first key levels; each one seek
    // of the index (the collation goes with the bound value, so that SQLite matches the
    // comparison to the index), and the second, which reads most of the block, compares
    // nothing per row. Two small statements, where the step statements' one seek per key level
    // in one statement costs more to prepare than reading the block.
    {
        std::vector<std::string> cols, colls;
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            size_t space = keys[i].find(' ');
            cols.push_back(keys[i].substr(0, space));
            colls.push_back(space == std::string::npos ? "" : keys[i].substr(space));
        }
        auto param = [&](size_t i) { return "?" + std::to_string(i + 1) + (i < colls.size() ? colls[i] : ""); };
        const std::string andRange = range.empty() ? "" : " AND " + range;
        const std::string ordered = andRange + " ORDER BY " + Join(keys, "") + " LIMIT " + many + " OFFSET ?" +
                                    std::to_string(BatchParameter(c) + 1);
        if (cols.empty()) {
            sql->ridsFrom.push_back("SELECT rid" + from + " WHERE rid >= ?1" + ordered);
        } else {
            std::string later = "rid", values = param(cols.size());
            for (size_t i = cols.size(); i-- > 1;) {
                later = cols[i] + ", " + later;
                values = param(i) + ", " + values;
            }
            sql->ridsFrom.push_back("SELECT rid" + from + " WHERE " + cols[0] + " = " + param(0) + " AND (" + later +
                                    ") >= (" + values + ")" + ordered);
            sql->ridsFrom.push_back("SELECT rid" + from + " WHERE " + cols[0] + " > " + param(0) + ordered);
        }
    }
    sql->count = "SELECT count(*)" + from + where;
    sql->order = "SELECT rid" + from + where + " ORDER BY " + Join(keys, "");
    sql->orderBack = "SELECT rid" + from + where + " ORDER BY " + Join(keys, " DESC");
    sql->orderSlice = sql->order + " LIMIT :n OFFSET :skip";
    sql->orderBackSlice = sql->orderBack + " LIMIT :n OFFSET :skip";
    sql->byRid = "SELECT " + cols + from + " WHERE rid = ?1";
    {
        std::vector<std::string> keyCols;
        for (int k = 0; k < c.index.keyFieldCount && c.indexId >= 0; ++k) {
            keyCols.push_back(c.table->fields[size_t(c.index.keyFields[k] - 1)].column);
        }
        sql->keyByRid = "SELECT " + (keyCols.empty() ? std::string("rid") : Join(keyCols, "")) + from + " WHERE rid = ?1";
    }
    c.table->cursorSql.emplace(shape, sql);
    c.sql = std::move(sql);
}

void BindRange(const Cursor& c, sqlite3_stmt* st) {
    if (!c.ranged || c.indexId < 0) return;
    int n = c.index.keyFieldCount;
    if (c.hasLow) BindValue(st, n + 2, c.low);
    if (c.hasHigh) BindValue(st, n + 3, c.high);
}

std::vector<Value> KeyOfRow(const Cursor& c, const std::vector<Value>& row) {
    std::vector<Value> key;
    if (c.indexId >= 0) {
        key.reserve(static_cast<size_t>(c.index.keyFieldCount));
        for (int k = 0; k < c.index.keyFieldCount; ++k) key.push_back(row[c.index.keyFields[k] - 1]);
    }
    return key;
}

// Runs a row query; on a row the cursor's row cache holds it and *found is true.
DbiResult RunRow(Cursor& c, sqlite3_stmt* st, bool* found) {
    *found = false;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        ReadRow(*c.table, st, c.row, c.rowBlank, c.rowRid);
        c.rowStamp = c.table->changeGen;
        *found = true;
        sqlite3_reset(st);
        return kDbiOk;
    }
    sqlite3_reset(st);
    if (rc == SQLITE_DONE) return kDbiOk;
    return MapSqlite(rc, c.table->conn, c.table->path);
}

void PlaceOnRow(Cursor& c) {
    c.pos.kind = Position::On;
    c.pos.rid = c.rowRid;
    // Into the key's own values: each move of a walk sets it, and its texts keep their room.
    if (c.indexId < 0) {
        c.pos.key.clear();
        return;
    }
    c.pos.key.resize(static_cast<size_t>(c.index.keyFieldCount));
    for (int k = 0; k < c.index.keyFieldCount; ++k) c.pos.key[size_t(k)] = c.row[c.index.keyFields[k] - 1];
}

// Takes a row read ahead, when it is still valid.
bool RowReadAhead(Cursor& c, int64_t rid) {
    Table& t = *c.table;
    if (t.rowsAheadStamp != t.changeGen) return false;
    auto it = t.rowsAhead.find(rid);
    if (it == t.rowsAhead.end()) return false;
    c.row = it->second.row;
    c.rowBlank = it->second.blank;
    c.rowRid = rid;
    c.rowStamp = t.changeGen;
    return true;
}

constexpr size_t kRowsAhead = 32;

// Reads the rows of up to kRowsAhead row ids in one query.
DbiResult ReadRowsAhead(Table& t, const std::vector<int64_t>& rids) {
    if (t.rowsAheadStamp != t.changeGen || t.rowsAhead.size() > 4 * kRowsAhead) {
        t.rowsAhead.clear();
        t.rowsAheadStamp = t.changeGen;
    }
    std::string sql = "SELECT " + t.ColumnList() + " FROM " + t.schema + ".data WHERE rid IN (?1";
    for (size_t i = 2; i <= kRowsAhead; ++i) sql += ", ?" + std::to_string(i);
    sqlite3_stmt* st = t.Prepare(sql + ")");
    if (!st) return kDbiStorageError;
    for (size_t i = 0; i < rids.size() && i < kRowsAhead; ++i) sqlite3_bind_int64(st, int(i) + 1, rids[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Table::KeptRow kept;
        int64_t rid = 0;
        ReadRow(t, st, kept.row, kept.blank, rid);
        t.rowsAhead[rid] = std::move(kept);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        t.rowsAhead.clear();
        return MapSqlite(rc, t.conn, t.path);
    }
    return kDbiOk;
}

void KeepRowAhead(Cursor& c) {
    Table& t = *c.table;
    if (t.rowsAheadStamp != t.changeGen || t.rowsAhead.size() > 4 * kRowsAhead) {
        t.rowsAhead.clear();
        t.rowsAheadStamp = t.changeGen;
    }
    Table::KeptRow& kept = t.rowsAhead[c.rowRid];
    kept.row = std::move(c.row);
    kept.blank = c.rowBlank;
}

DbiResult FetchByRid(Cursor& c, int64_t rid, bool* found) {
    if (RowReadAhead(c, rid)) {
        *found = true;
        return kDbiOk;
    }
    sqlite3_stmt* st = c.table->Prepare(c.sql->byRid);
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, rid);
    return RunRow(c, st, found);
}

// The number of rows in the cursor's order (inside its range): kept by the file itself where it
// can, counted otherwise; remembered until the next change.
DbiResult CountRows(Cursor& c, uint64_t stamp, uint32_t* count) {
    Table& t = *c.table;
    if (c.ranged) {
        if (c.rangeOrder.stamp != stamp) c.rangeOrder.Reset(stamp);
        if (c.rangeOrder.totalKnown) {
            *count = c.rangeOrder.total;
            return kDbiOk;
        }
    } else if (t.countStamp == stamp) {
        *count = t.count;
        return kDbiOk;
    }
    bool kept = !c.ranged && t.rowCounter;
    sqlite3_stmt* st = t.Prepare(kept ? "SELECT n FROM " + t.schema + "._count" : c.sql->count);
    if (!st) return kDbiStorageError;
    if (!kept) BindRange(c, st);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        return MapSqlite(rc, t.conn, t.path);
    }
    int64_t n = sqlite3_column_int64(st, 0) + (kept && InTransaction(t) ? t.pendingRows : 0);
    *count = uint32_t(std::max<int64_t>(0, n));
    sqlite3_reset(st);
    if (c.ranged) {
        c.rangeOrder.total = *count;
        c.rangeOrder.totalKnown = true;
    } else {
        t.count = *count;
        t.countStamp = stamp;
    }
    return kDbiOk;
}

// Reads the whole order.
DbiResult LoadWholeOrder(Cursor& c, OrderCache& oc) {
    uint64_t stamp = oc.stamp;
    oc.Reset(stamp);
    sqlite3_stmt* st = c.table->Prepare(c.sql->order);
    if (!st) return kDbiStorageError;
    BindRange(c, st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) oc.head.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        oc.Reset(~0ull);
        return MapSqlite(rc, c.table->conn, c.table->path);
    }
    oc.IndexWhole();
    oc.complete = oc.totalKnown = true;
    oc.total = uint32_t(oc.head.size());
    if (!c.ranged) {
        c.table->count = oc.total;
        c.table->countStamp = stamp;
        MarksFromWholeOrder(c, oc);
    }
    return kDbiOk;
}

// Reads `n` more rows of the order from its start (or from its end, which needs the total).
DbiResult LoadOrderEnd(Cursor& c, OrderCache& oc, bool fromEnd, uint32_t n) {
    std::vector<int64_t>& rows = fromEnd ? oc.tail : oc.head;
    sqlite3_stmt* st = c.table->Prepare(fromEnd ? c.sql->orderBackSlice : c.sql->orderSlice);
    if (!st) return kDbiStorageError;
    BindRange(c, st);
    sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":n"), n);
    sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":skip"), int64_t(rows.size()));
    uint32_t got = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int64_t rid = sqlite3_column_int64(st, 0);
        rows.push_back(rid);
        oc.Index(rid, fromEnd ? oc.total + 1 - uint32_t(rows.size()) : uint32_t(rows.size()));
        ++got;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        oc.Reset(~0ull);
        return MapSqlite(rc, c.table->conn, c.table->path);
    }
    if (!fromEnd && got < n) {
        // The start reached the end: every row is known.
        oc.complete = oc.totalKnown = true;
        oc.total = uint32_t(oc.head.size());
        oc.tail.clear();
    }
    return kDbiOk;
}

constexpr uint32_t kFirstOrderChunk = 64;
constexpr uint32_t kLongestOrderEnd = 1024;

// Reads more of the start of the order (or of its end, which needs the total), so that it holds
// at least `need` rows, in chunks that double. Further in, or towards the middle, the whole
// order is cheaper in one go (a chunk skips the rows before it again), and a long walk goes on
// from there.
DbiResult GrowOrder(Cursor& c, OrderCache& oc, bool fromEnd, uint64_t need) {
    size_t have = fromEnd ? oc.tail.size() : oc.head.size();
    uint64_t want = std::max<uint64_t>({need, 2 * have, kFirstOrderChunk});
    if (want > kLongestOrderEnd || (oc.totalKnown && 2 * want >= oc.total)) {
        // In a long order the marks read the block of rows that holds the position instead.
        bool done = false;
        if (!fromEnd || oc.totalKnown) {
            uint64_t pos = fromEnd ? uint64_t(oc.total) + 1 - need : need;
            if (pos >= 1 && pos <= 0xFFFFFFFFull) {
                if (DbiResult r = MarkedBlockAt(c, oc, uint32_t(pos), &done)) return r;
                if (!done && MarksFromWalk(c, oc)) {
                    if (DbiResult r = MarkedBlockAt(c, oc, uint32_t(pos), &done)) return r;
                }
            }
        }
        return done ? kDbiOk : LoadWholeOrder(c, oc);
    }
    return LoadOrderEnd(c, oc, fromEnd, uint32_t(want - have));
}

// The order with the row id of position `pos` (1-based) known; kDbiEof past the last row.
DbiResult OrderAt(Cursor& c, uint32_t pos, OrderCache** out) {
    Table& t = *c.table;
    *out = nullptr;
    for (int attempt = 0;; ++attempt) {
        uint64_t stamp = t.Stamp();
        OrderCache& oc = c.ranged ? c.rangeOrder : t.orders[c.indexId];
        // Another connection's write while the order was read reads it again; the third time
        // the whole order is read, and that counts.
        if (oc.stamp != stamp && attempt < 3) oc.Reset(stamp);
        int64_t rid = 0;
        if (oc.RidAt(pos, &rid)) {
            *out = &oc;
            return kDbiOk;
        }
        if (oc.complete) return Fail(kDbiEof, t.path);
        // Near the start the rows are read without counting them first.
        if (!oc.totalKnown && pos <= std::max<size_t>(kFirstOrderChunk, 2 * oc.head.size())) {
            if (DbiResult r = attempt >= 2 ? LoadWholeOrder(c, oc) : GrowOrder(c, oc, false, pos)) return r;
            continue;
        }
        uint32_t total = 0;
        if (DbiResult r = CountRows(c, stamp, &total)) return r;
        if (pos > total) return Fail(kDbiEof, t.path);
        if (!oc.totalKnown) {
            oc.total = total;
            oc.totalKnown = true;
        }
        uint32_t fromEnd = total - pos + 1;
        bool back = fromEnd < pos;
        DbiResult r = attempt >= 2 ? LoadWholeOrder(c, oc) : GrowOrder(c, oc, back, back ? fromEnd : pos);
        if (r != kDbiOk) return r;
    }
}

// The position of a row in the cursor's order; 0 when the row is not in it.
DbiResult PositionOfRow(Cursor& c, int64_t rid, uint32_t* pos) {
    uint64_t stamp = c.table->Stamp();
    OrderCache& oc = c.ranged ? c.rangeOrder : c.table->orders[c.indexId];
    if (oc.stamp != stamp) oc.Reset(stamp);
    *pos = oc.PositionOf(rid);
    if (*pos != 0 || oc.complete) return kDbiOk;
    bool done = false;
    if (DbiResult r = MarkedBlockOf(c, oc, rid, pos, &done)) return r;
    if (done) return kDbiOk;
    if (MarksFromWalk(c, oc)) {
        if (DbiResult r = MarkedBlockOf(c, oc, rid, pos, &done)) return r;
        if (done) return kDbiOk;
    }
    if (DbiResult r = LoadWholeOrder(c, oc)) return r;
    *pos = oc.PositionOf(rid);
    return kDbiOk;
}

// A whole order of the table takes a row this process wrote: the row leaves its old place
// (when `moved`) and, when it is still in the table, goes before the first row after it in
// the order, found with one index seek.
bool PlaceWrittenRow(Table& t, int indexId, OrderCache& oc, int64_t rid, const std::vector<Value>* row, bool moved) {
    if (moved && !oc.Remove(rid)) return false;
    if (!row) return true;
    Cursor probe;
    probe.table = &t;
    const IndexInfo* ix = indexId >= 0 ? t.FindIndex(nullptr, uint16_t(indexId), false) : nullptr;
    if (indexId >= 0 && !ix) return false;
    probe.indexId = indexId;
    if (ix) probe.index = ix->desc;
    BuildSql(probe);
    sqlite3_stmt* st = t.Prepare(probe.sql->next);
    if (!st) return false;
    int at = 1;
    for (const Value& v : KeyOfRow(probe, *row)) BindValue(st, at++, v);
    sqlite3_bind_int64(st, at, rid);
    bool found = false;
    if (RunRow(probe, st, &found) != kDbiOk) return false;
    uint32_t pos = found ? oc.PositionOf(probe.rowRid) : oc.total + 1;
    return pos != 0 && oc.Insert(pos, rid);
}

// A transaction that writes more rows than this to a table drops its whole orders instead of
// moving them on: each row moved costs a query and a shift of the order, so that a long run of
// writes (an import, a deletion in groups) would cost more for every row the table holds, and
// reading an order again, once, when it is next needed costs less.
constexpr uint32_t kMostPlacedWrites = 64;

void OrdersTakeWrite(Table& t, uint64_t before, int64_t rid, const std::vector<Value>* row, bool moved) {
    // The write has been counted (Touch); a commit of another connection since `before` counts
    // once more, and every order is read again.
    uint64_t now = t.Stamp();
    const bool tooMany = InTransaction(t) && ++t.transactionWrites > kMostPlacedWrites;
    for (auto& [indexId, oc] : t.orders) {
        if (oc.stamp != before || !oc.complete) continue;
        if (tooMany) {
            oc = OrderCache{};  // its memory too
            continue;
        }
        if (now == before + 1 && PlaceWrittenRow(t, indexId, oc, rid, row, moved)) {
            oc.stamp = now;
        } else {
            oc.Reset(~0ull);
        }
    }
    if (now == before + 1 && t.countStamp == before) {
        t.count = uint32_t(int64_t(t.count) + (row ? !moved : -1));
        t.countStamp = now;
    }
}

constexpr uint32_t kFirstBatch = 4;
constexpr uint32_t kLargestBatch = 32;

DbiResult Step(Cursor& c, bool forward) {
    Table& t = *c.table;
    uint64_t stamp = t.Stamp();
    // The rows the last query read on, while they are still the next ones.
    bool goingOn = false;
    if (c.aheadStamp == stamp && c.aheadForward == forward && c.pos.kind == Position::On &&
        c.pos.rid == c.aheadAfter) {
        if (c.aheadNext < c.ahead.size()) {
            auto& [rid, kept] = c.ahead[c.aheadNext++];
            c.row = std::move(kept.row);
            c.rowBlank = kept.blank;
            c.rowRid = rid;
            c.rowStamp = stamp;
            c.aheadAfter = rid;
            PlaceOnRow(c);
            return kDbiOk;
        }
        if (c.aheadAtEnd) {
            c.DropAhead();
            c.pos = Position{};
            c.pos.kind = forward ? Position::Eof : Position::Bof;
            return Fail(forward ? kDbiEof : kDbiBof, t.path);
        }
        goingOn = true;
    }
    const uint32_t batch = goingOn ? std::min(kLargestBatch, 2 * c.aheadBatch) : kFirstBatch;
    c.DropAhead();
    // While the neighbour's row id is known in this order, the neighbour is a lookup.
    if (c.pos.kind == Position::On) {
        OrderCache* oc = nullptr;
        if (c.ranged) {
            oc = &c.rangeOrder;
        } else if (auto it = t.orders.find(c.indexId); it != t.orders.end()) {
            oc = &it->second;
        }
        uint32_t at = oc && oc->stamp == stamp ? oc->PositionOf(c.pos.rid) : 0;
        if (at != 0) {
            if (!forward && at == 1) {
                c.pos = Position{};
                return Fail(kDbiBof, t.path);
            }
            if (forward && oc->totalKnown && at >= oc->total) {
                c.pos = Position{};
                c.pos.kind = Position::Eof;
                return Fail(kDbiEof, t.path);
            }
            // A walk that leaves the rows read at either end reads on.
            uint32_t to = forward ? at + 1 : at - 1;
            int64_t rid = 0;
            if (!oc->RidAt(to, &rid) && !oc->complete &&
                (forward ? at == oc->head.size() : oc->totalKnown && oc->total - at + 1 == oc->tail.size())) {
                if (DbiResult r = GrowOrder(c, *oc, !forward, forward ? to : oc->total - to + 1)) return r;
                if (t.Stamp() != stamp) oc->Reset(~0ull);
            }
            // A row read ahead is taken as it is; otherwise the rows that follow in the index
            // are read a batch at a time below, not one query per row.
            if (oc->stamp == stamp && oc->RidAt(to, &rid) && RowReadAhead(c, rid)) {
                PlaceOnRow(c);
                return kDbiOk;
            }
        }
    }
    // Just after a seek the cursor stands in the gap before the row found, which it read: while
    // nothing changed, that row is the next one.
    if (forward && c.pos.kind == Position::Before && c.rowStamp == stamp && c.rowRid == c.pos.rid) {
        PlaceOnRow(c);
        return kDbiOk;
    }
    const std::string* sql = nullptr;
    bool keyed = false;
    switch (c.pos.kind) {
    case Position::Bof:
        if (!forward) return Fail(kDbiBof, t.path);
        sql = &c.sql->firstMany;
        break;
    case Position::Eof:
        if (forward) return Fail(kDbiEof, t.path);
        sql = &c.sql->lastMany;
        break;
    case Position::On:
        sql = forward ? &c.sql->nextMany : &c.sql->priorMany;
        keyed = true;
        break;
    case Position::Before:
        sql = forward ? &c.sql->nextInclMany : &c.sql->priorMany;
        keyed = true;
        break;
    }
    sqlite3_stmt* st = t.Prepare(*sql);
    if (!st) return kDbiStorageError;
    if (keyed) {
        int at = 1;
        for (const Value& v : c.pos.key) BindValue(st, at++, v);
        sqlite3_bind_int64(st, at, c.pos.rid);
    }
    BindRange(c, st);
    sqlite3_bind_int64(st, BatchParameter(c), batch);
    // The first row is the step's; the rest wait for the next steps.
    uint32_t got = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (got++ == 0) {
            ReadRow(t, st, c.row, c.rowBlank, c.rowRid);
            c.rowStamp = t.changeGen;
        } else {
            std::pair<int64_t, Table::KeptRow> next;
            ReadRow(t, st, next.second.row, next.second.blank, next.first);
            c.ahead.push_back(std::move(next));
        }
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        c.DropAhead();
        return MapSqlite(rc, t.conn, t.path);
    }
    if (got == 0) {
        c.pos = Position{};
        c.pos.kind = forward ? Position::Eof : Position::Bof;
        return Fail(forward ? kDbiEof : kDbiBof, t.path);
    }
    PlaceOnRow(c);
    c.aheadAfter = c.rowRid;
    c.aheadStamp = t.changeGen;
    c.aheadForward = forward;
    c.aheadAtEnd = got < batch;
    c.aheadBatch = batch;
    return kDbiOk;
}

// Makes sure the row cache holds the current row.
DbiResult CurrentRow(Cursor& c) {
    if (c.pos.kind != Position::On) {
        return Fail(c.pos.kind == Position::Bof ? kDbiBof
                    : c.pos.kind == Position::Eof ? kDbiEof
                                                  : kDbiNoCurrentRecord,
                    c.table->path);
    }
    uint64_t stamp = c.table->Stamp();
    if (c.rowStamp == stamp && c.rowRid == c.pos.rid) return kDbiOk;
    bool found = false;
    if (DbiResult r = FetchByRid(c, c.pos.rid, &found)) return r;
    if (!found) {
        c.pos.kind = Position::Before;  // keep the place of the vanished row
        return Fail(kDbiRecordDeleted, c.table->path);
    }
    c.pos.key = KeyOfRow(c, c.row);
    return kDbiOk;
}

// Resolves an index by name or number; nullptr with *physical for the physical order.
DbiResult ResolveIndex(Table& t, const char* name, uint16_t id, const IndexInfo** out, bool* physical) {
    *out = nullptr;
    *physical = false;
    if ((!name || !*name) && id == 0) {
        *out = t.FindIndex(nullptr, 0, false);
        if (!*out) *physical = true;
        return kDbiOk;
    }
    *out = t.FindIndex(name, id, false);
    if (!*out) {
        Fail(kDbiIndexMissing, t.path);
        if (name && *name) SetErrorContext(kEcIndexName, name);
        return kDbiIndexMissing;
    }
    return kDbiOk;
}

void SetIndex(Cursor& c, const IndexInfo* ix) {
    c.indexId = ix ? ix->desc.indexId : -1;
    c.index = ix ? ix->desc : DbiIndexDesc{};
    c.ranged = false;
    c.rangeOrder = OrderCache{};
    c.DropAhead();
    c.DropScan();
    BuildSql(c);
}

}  // namespace eng

DbiResult DbiSwitchToIndex(DbiCurHandle* cursor, const char* indexName, const char*, uint16_t indexId, bool keepCurrent) {
    ENGINE_ENTRY;
    if (!cursor) return Fail(kDbiInvalidParam);
    CURSOR(c, *cursor);
    c->table->Stamp();
    const IndexInfo* ix = nullptr;
    bool physical = false;
    if (DbiResult r = ResolveIndex(*c->table, indexName, indexId, &ix, &physical)) return r;
    bool keep = keepCurrent && c->pos.kind == Position::On;
    int64_t rid = c->pos.rid;
    SetIndex(*c, ix);
    c->pos = Position{};
    PreparePositionReads(*c);
    if (keep) {
        bool found = false;
        if (FetchByRid(*c, rid, &found) == kDbiOk && found) PlaceOnRow(*c);
    }
    return kDbiOk;
}


// ===== rows =================================================================================
DbiResult DbiSetToBegin(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    c->pos = Position{};
    return kDbiOk;
}

DbiResult DbiSetToEnd(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    c->pos = Position{};
    c->pos.kind = Position::Eof;
    return kDbiOk;
}

namespace {

DbiResult ReadInto(Cursor& c, DbiLockType lock, void* buf, DbiRecordProps* props) {
    if (lock == kDbiWriteLock) {
        if (c.readOnly) return Fail(kDbiTableReadOnly, c.table->path);
        if (DbiResult r = LockCurrent(c)) return r;
        // The row may have changed before the lock was taken: it is read again unless the
        // table's stamp, looked at now that the lock is held, says nobody changed it since.
        if (DbiResult r = CurrentRow(c)) {
            TheEngine().locks.UnlockRow(c.table->rowKey, c.pos.rid, &c);
            c.locks.erase(c.pos.rid);
            return r;
        }
    }
    if (buf) RowToBuffer(*c.table, c.row, c.rowBlank, c.rowRid, buf);
    if (props) {
        *props = DbiRecordProps{};
        props->locked = c.locks.count(c.rowRid) > 0;
    }
    return kDbiOk;
}

}  // namespace

DbiResult DbiGetNextRecord(DbiCurHandle cursor, DbiLockType lock, void* buf, DbiRecordProps* props) {
    ENGINE_ENTRY;
    Cursor* c = Check(cursor);
    if (!c) return Fail(kDbiInvalidHandle);
    if (c->kind == Cursor::ConfigList) {
        if (c->cfgNext >= c->cfgRows.size()) return Fail(kDbiEof);
        if (buf) *static_cast<DbiCfgDesc*>(buf) = c->cfgRows[c->cfgNext];
        ++c->cfgNext;
        return kDbiOk;
    }
    if (DbiResult r = Step(*c, true)) return r;
    return ReadInto(*c, lock, buf, props);
}

DbiResult DbiGetPriorRecord(DbiCurHandle cursor, DbiLockType lock, void* buf, DbiRecordProps* props) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (DbiResult r = Step(*c, false)) return r;
    return ReadInto(*c, lock, buf, props);
}

DbiResult DbiGetRecord(DbiCurHandle cursor, DbiLockType lock, void* buf, DbiRecordProps* props) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (DbiResult r = CurrentRow(*c)) return r;
    return ReadInto(*c, lock, buf, props);
}

DbiResult DbiGetRecordCount(DbiCurHandle cursor, uint32_t* count) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!count) return Fail(kDbiInvalidParam);
    return CountRows(*c, c->table->Stamp(), count);
}

DbiResult DbiGetChangeStamp(DbiCurHandle cursor, uint64_t* stamp) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!stamp) return Fail(kDbiInvalidParam);
    *stamp = c->table->Stamp();
    return kDbiOk;
}

DbiResult DbiGetOthersStamp(DbiCurHandle cursor, uint64_t* stamp) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!stamp) return Fail(kDbiInvalidParam);
    c->table->Stamp();  // notices what other connections committed meanwhile
    *stamp = c->table->othersGen;
    return kDbiOk;
}

DbiResult DbiGetSeqNo(DbiCurHandle cursor, uint32_t* seqNo) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!seqNo) return Fail(kDbiInvalidParam);
    *seqNo = 0;
    if (c->pos.kind == Position::Bof) return Fail(kDbiBof, c->table->path);
    if (c->pos.kind == Position::Eof) return Fail(kDbiEof, c->table->path);
    int64_t rid = c->pos.rid;
    if (c->pos.kind == Position::Before) {
        // In a gap: the number of the row that follows.
        Position keep = c->pos;
        DbiResult s = Step(*c, true);
        int64_t next = c->pos.rid;
        c->pos = keep;
        if (s != kDbiOk) return s;
        rid = next;
    }
    uint32_t at = 0;
    if (DbiResult r = PositionOfRow(*c, rid, &at)) return r;
    if (at == 0) return Fail(kDbiRecordDeleted, c->table->path);
    *seqNo = at;
    return kDbiOk;
}

DbiResult DbiSetToSeqNo(DbiCurHandle cursor, uint32_t seqNo) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (seqNo == 0) return Fail(kDbiInvalidParam, c->table->path);
    OrderCache* oc = nullptr;
    if (DbiResult r = OrderAt(*c, seqNo, &oc)) return r;
    int64_t rid = 0;
    oc->RidAt(seqNo, &rid);
    // A walk by numbers, either way, reads the rows it comes to next in one go.
    const bool walk = c->lastSeqNo != 0 && (seqNo == c->lastSeqNo + 1 || seqNo + 1 == c->lastSeqNo);
    const bool down = seqNo + 1 == c->lastSeqNo;
    c->lastSeqNo = seqNo;
    c->walkLength = walk ? c->walkLength + 1 : 0;
    if (walk && !RowReadAhead(*c, rid)) {
        std::vector<int64_t> rids;
        int64_t next = 0;
        for (uint32_t at = seqNo; at != 0 && rids.size() < kRowsAhead && oc->RidAt(at, &next); at = down ? at - 1 : at + 1) {
            rids.push_back(next);
        }
        if (DbiResult r = ReadRowsAhead(*c->table, rids)) return r;
    }
    bool found = false;
    if (DbiResult f = FetchByRid(*c, rid, &found)) return f;
    if (!found) return Fail(kDbiRecordDeleted, c->table->path);
    PlaceOnRow(*c);
    return kDbiOk;
}

DbiResult DbiSetToCursor(DbiCurHandle destination, DbiCurHandle source) {
    ENGINE_ENTRY;
    CURSOR(d, destination);
    CURSOR(s, source);
    if (d->table->path != s->table->path) return Fail(kDbiInvalidParam, d->table->path);
    if (s->pos.kind == Position::Bof || s->pos.kind == Position::Eof) {
        d->pos = Position{};
        d->pos.kind = s->pos.kind;
        return kDbiOk;
    }
    if (s->pos.kind != Position::On) return Fail(kDbiNoCurrentRecord, s->table->path);
    // The source's row, read since the last change, is taken as it is; a cursor that stands
    // on it already stays.
    if (d->table == s->table && s->rowRid == s->pos.rid && s->rowStamp == d->table->Stamp()) {
        if (d->pos.kind == Position::On && d->pos.rid == s->rowRid && d->rowRid == s->rowRid &&
            d->rowStamp == s->rowStamp) {
            return kDbiOk;
        }
        d->row = s->row;
        d->rowBlank = s->rowBlank;
        d->rowRid = s->rowRid;
        d->rowStamp = s->rowStamp;
        PlaceOnRow(*d);
        return kDbiOk;
    }
    bool found = false;
    if (DbiResult r = FetchByRid(*d, s->pos.rid, &found)) return r;
    if (!found) return Fail(kDbiRecordDeleted, d->table->path);
    PlaceOnRow(*d);
    return kDbiOk;
}

DbiResult DbiSetToKey(DbiCurHandle cursor, DbiSearchCond cond, bool directKey, uint16_t fieldCount, uint16_t,
                      const void* keyBuffer) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!keyBuffer || directKey) return Fail(kDbiInvalidParam, c->table->path);
    if (c->indexId < 0) return Fail(kDbiIndexMissing, c->table->path);
    int n = c->index.keyFieldCount;
    int m = fieldCount == 0 || fieldCount > n ? n : fieldCount;
    std::string shape = "key" + std::to_string(int(cond)) + "/" + std::to_string(m) + "/" + SqlShape(*c);
    auto known = c->table->cursorSql.find(shape);
    std::shared_ptr<const CursorSql> text;
    if (known != c->table->cursorSql.end()) text = known->second;
    if (!text) {
    std::vector<std::string> keys = KeyExprs(*c);
    std::vector<std::string> order = keys;
    order.push_back("rid");
    std::string cols = c->table->ColumnList();
    std::string from = " FROM " + c->table->schema + ".data WHERE ";
    std::string range = RangeCond(*c, keys, true);
    std::string sql;
    if (cond == kDbiKeyEq) {
        std::string where;
        for (int i = 0; i < m; ++i) where += (i ? " AND " : "") + keys[size_t(i)] + " = ?" + std::to_string(i + 1);
        sql = "SELECT " + cols + from + where + range + " ORDER BY " + Join(order, "") + " LIMIT 1";
    } else {
        for (int j = m; j-- > 0;) {
            std::string where;
            for (int i = 0; i < j; ++i) where += keys[size_t(i)] + " = ?" + std::to_string(i + 1) + " AND ";
            where += keys[size_t(j)] + (j == m - 1 ? " >= ?" : " > ?") + std::to_string(j + 1);
            std::vector<std::string> tail(order.begin() + j, order.end());
            if (!sql.empty()) sql += " UNION ALL ";
            sql += "SELECT * FROM (SELECT " + cols + from + where + range + " ORDER BY " + Join(tail, "") +
                   " LIMIT 1)";
        }
        sql += " LIMIT 1";
    }
    auto kept = std::make_shared<CursorSql>();
    kept->first = std::move(sql);
    c->table->cursorSql.emplace(shape, kept);
    text = std::move(kept);
    }
    Table& t = *c->table;
    t.Stamp();
    // A seek for a whole key of a unique index may find its row without a query: the row the
    // cursor holds (a record read is locked by its id next), or one among the rows read ahead
    // of a walk (a find reads each contact it comes to by its id).
    const bool ownRow = c->rowStamp == t.changeGen && c->rowRid == c->pos.rid &&
                        (c->pos.kind == Position::On || c->pos.kind == Position::Before);
    const bool ahead = t.rowsAheadStamp == t.changeGen && !t.rowsAhead.empty();
    if (cond == kDbiKeyEq && !c->ranged && m == n && (c->index.unique || c->index.primary) &&
        !c->index.caseInsensitive && (ownRow || ahead)) {
        std::vector<Value> sought;
        for (int i = 0; i < m; ++i) sought.push_back(FieldValue(t, keyBuffer, c->index.keyFields[i] - 1));
        auto same = [](const Value& a, const Value& b) {
            if (a.kind != b.kind) return false;
            switch (a.kind) {
            case Value::Int: return a.i == b.i;
            case Value::Real: return a.d == b.d;
            case Value::Text:
            case Value::Bytes: return a.s == b.s;
            default: return false;
            }
        };
        auto holds = [&](const std::vector<Value>& row) {
            bool match = row.size() == t.fields.size();
            for (int i = 0; match && i < m; ++i) match = same(row[size_t(c->index.keyFields[i] - 1)], sought[size_t(i)]);
            return match;
        };
        if (ownRow && holds(c->row)) {
            PlaceOnRow(*c);
            c->pos.kind = Position::Before;
            return kDbiOk;
        }
        for (const auto& [rid, kept] : t.rowsAhead) {
            if (!ahead) break;
            if (!holds(kept.row)) continue;
            c->row = kept.row;
            c->rowBlank = kept.blank;
            c->rowRid = rid;
            c->rowStamp = t.changeGen;
            PlaceOnRow(*c);
            c->pos.kind = Position::Before;
            return kDbiOk;
        }
    }
    sqlite3_stmt* st = c->table->Prepare(text->first);
    if (!st) return kDbiStorageError;
    for (int i = 0; i < m; ++i) BindValue(st, i + 1, FieldValue(*c->table, keyBuffer, c->index.keyFields[i] - 1));
    BindRange(*c, st);
    bool found = false;
    if (DbiResult r = RunRow(*c, st, &found)) return r;
    if (!found) {
        c->pos = Position{};
        c->pos.kind = Position::Eof;
        return Fail(kDbiRecordNotFound, c->table->path);
    }
    // In the gap before the row found, so that the next read returns it.
    PlaceOnRow(*c);
    c->pos.kind = Position::Before;
    return kDbiOk;
}

DbiResult DbiSetRange(DbiCurHandle cursor, bool keyItself, uint16_t, uint16_t, const void* key1, bool key1Included,
                      uint16_t, uint16_t, const void* key2, bool key2Included) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (keyItself) return Fail(kDbiNotSupported, c->table->path);
    if (c->indexId < 0) return Fail(kDbiIndexMissing, c->table->path);
    size_t first = c->index.keyFields[0] - 1;
    c->hasLow = key1 != nullptr;
    c->hasHigh = key2 != nullptr;
    if (key1) c->low = FieldValue(*c->table, key1, first);
    if (key2) c->high = FieldValue(*c->table, key2, first);
    c->lowIncl = key1Included;
    c->highIncl = key2Included;
    c->ranged = c->hasLow || c->hasHigh;
    c->rangeOrder = OrderCache{};
    c->DropAhead();
    c->DropScan();
    BuildSql(*c);
    c->pos = Position{};
    return kDbiOk;
}

DbiResult DbiResetRange(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    c->ranged = c->hasLow = c->hasHigh = false;
    c->rangeOrder = OrderCache{};
    c->DropAhead();
    c->DropScan();
    BuildSql(*c);
    c->pos = Position{};
    return kDbiOk;
}
