// The engine's entry points.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/EngineInternal.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

using namespace eng;

namespace {

// Function-local static, so the mutex exists before its first use, whatever the order in which
// global objects are built. It has to be recursive: DbiExit calls DbiCloseDatabase while it holds
// the lock itself, and a plain mutex would hang there.
std::recursive_mutex& Mutex() {
    static std::recursive_mutex m;
    return m;
}

// Goes first in an entry point that returns DbiResult. It declares a guard in the caller's own
// scope, so the lock lasts until that function returns, and it may itself return from the
// function. Everything below that reads or changes the engine, its databases and cursors counts on
// this lock being held. DbiInitFn and DbiGetErrorInfo lock by hand instead, because they must also
// work while the engine is not initialized.
#define ENGINE_ENTRY                                           \
    std::lock_guard<std::recursive_mutex> guard_(Mutex());     \
    if (!TheEngine().initialized) return Fail(kDbiNotInitialized)

bool IsText(const FieldInfo& f) { return f.desc.type == kFldZString; }
// Numbers have no value that could mean "empty", so for them ImageOf saves the blank bit in the
// file. Text and bytes do without: RowToBuffer works their bit out from an empty value.
bool IsNumber(const FieldInfo& f) {
    return f.desc.type == kFldInt16 || f.desc.type == kFldInt32 || f.desc.type == kFldFloat;
}

// ---- record buffers -----------------------------------------------------------------------
uint8_t* Bytes(void* b) { return static_cast<uint8_t*>(b); }
const uint8_t* Bytes(const void* b) { return static_cast<const uint8_t*>(b); }

// A record buffer begins with a header: the magic number in bytes 0-3, the field count in 4-7, the
// row id in 8-15 and the blank bits in 16-23. The fields follow at their own offsets. The numbers
// go through memcpy because a caller's buffer need not be aligned. A row id of 0 marks a record
// that is not stored yet; DbiOpenBlob relies on that.
int64_t BufferRid(const void* buf) {
    int64_t rid;
    std::memcpy(&rid, Bytes(buf) + 8, 8);
    return rid;
}
void SetBufferRid(void* buf, int64_t rid) { std::memcpy(Bytes(buf) + 8, &rid, 8); }
// Bit f stands for the 0-based field f, so field number 3 is bit 2, with the value 4. A set bit
// means that the field is blank.
uint64_t BufferBlank(const void* buf) {
    uint64_t bits;
    std::memcpy(&bits, Bytes(buf) + 16, 8);
    return bits;
}
void SetBufferBlank(void* buf, uint64_t bits) { std::memcpy(Bytes(buf) + 16, &bits, 8); }

// The value of field `f` (0-based) in a buffer.
Value FieldValue(const Table& t, const void* buf, size_t f) {
    const FieldInfo& fi = t.fields[f];
    const uint8_t* p = Bytes(buf) + fi.desc.offset;
    Value v;
    switch (fi.desc.type) {
    case kFldZString:
        v.kind = Value::Text;
        // strnlen stops at the field's length, so a text without a closing zero does not run on
        // into the next field.
        v.s.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), fi.desc.length));
        break;
    case kFldInt16: {
        int16_t x;
        std::memcpy(&x, p, 2);
        v.kind = Value::Int;
        v.i = x;
        break;
    }
    case kFldInt32: {
        int32_t x;
        std::memcpy(&x, p, 4);
        v.kind = Value::Int;
        v.i = x;
        break;
    }
    case kFldFloat:
        v.kind = Value::Real;
        std::memcpy(&v.d, p, 8);
        break;
    case kFldBytes:
        v.kind = Value::Bytes;
        v.s.assign(reinterpret_cast<const char*>(p), fi.desc.length);
        break;
    default: break;
    }
    return v;
}

void StoreValue(const Table& t, void* buf, size_t f, const Value& v) {
    const FieldInfo& fi = t.fields[f];
    uint8_t* p = Bytes(buf) + fi.desc.offset;
    // The whole field is cleared first. That removes the rest of a longer earlier value, pads
    // short byte fields with zeros and supplies the closing zero of a text.
    std::memset(p, 0, fi.desc.length);
    switch (fi.desc.type) {
    case kFldZString: {
        // One byte stays free for the closing zero. The byte limit comes first and the limit of
        // units1 after it, so the stored text keeps to both.
        size_t n = std::min(v.s.size(), size_t(fi.desc.length - 1));
        n = Utf8PrefixBytes(std::string_view(v.s).substr(0, n), fi.desc.units1);
        std::memcpy(p, v.s.data(), n);
        break;
    }
    case kFldInt16: {
        // A real value goes through int64_t, which drops the fraction towards zero: 2.9 becomes 2
        // and -2.9 becomes -2.
        int16_t x = int16_t(v.kind == Value::Real ? int64_t(v.d) : v.i);
        std::memcpy(p, &x, 2);
        break;
    }
    case kFldInt32: {
        int32_t x = int32_t(v.kind == Value::Real ? int64_t(v.d) : v.i);
        std::memcpy(p, &x, 4);
        break;
    }
    case kFldFloat: {
        double d = v.kind == Value::Int ? double(v.i) : v.d;
        std::memcpy(p, &d, 8);
        break;
    }
    case kFldBytes: std::memcpy(p, v.s.data(), std::min(v.s.size(), size_t(fi.desc.length))); break;
    default: break;
    }
}

// SQLITE_TRANSIENT makes SQLite take its own copy of text and bytes, so the Value may be gone
// before the statement is stepped. DbiSetToKey depends on it, since it binds temporaries. An empty
// Bytes value is bound as a BLOB of length zero, not as NULL; ImageOf picks the Null kind where
// NULL is wanted.
void BindValue(sqlite3_stmt* st, int at, const Value& v) {
    switch (v.kind) {
    case Value::Int: sqlite3_bind_int64(st, at, v.i); break;
    case Value::Real: sqlite3_bind_double(st, at, v.d); break;
    case Value::Text: sqlite3_bind_text(st, at, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
    case Value::Bytes: sqlite3_bind_blob(st, at, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
    case Value::Null: sqlite3_bind_null(st, at); break;
    }
}

// Reads the row a statement stands on (columns: rid, _blank, fields...).
void ReadRow(const Table& t, sqlite3_stmt* st, std::vector<Value>& row, uint64_t& blank, int64_t& rid) {
    // The column positions are fixed: 0 is the row id, 1 the blank bits, and field f sits at f +
    // 2. The selects that end up here take their columns from ColumnList(), so that list and this
    // reader have to change together.
    rid = sqlite3_column_int64(st, 0);
    blank = uint64_t(sqlite3_column_int64(st, 1));
    row.resize(t.fields.size());
    for (size_t f = 0; f < t.fields.size(); ++f) {
        const FieldInfo& fi = t.fields[f];
        Value& v = row[f];
        int col = int(f) + 2;
        switch (fi.desc.type) {
        case kFldZString: {
            v.kind = Value::Text;
            // The text is asked for before its size: the text call may convert the value, and the
            // byte count that follows then belongs to the converted form. For NULL the pointer is
            // null and the count 0, which gives an empty string.
            const unsigned char* s = sqlite3_column_text(st, col);
            v.s.assign(s ? reinterpret_cast<const char*>(s) : "", size_t(sqlite3_column_bytes(st, col)));
            break;
        }
        case kFldInt16:
        case kFldInt32:
            v.kind = Value::Int;
            v.i = sqlite3_column_int64(st, col);
            break;
        case kFldFloat:
            v.kind = Value::Real;
            v.d = sqlite3_column_double(st, col);
            break;
        case kFldBytes: {
            v.kind = Value::Bytes;
            const void* b = sqlite3_column_blob(st, col);
            v.s.assign(b ? static_cast<const char*>(b) : "", size_t(sqlite3_column_bytes(st, col)));
            break;
        }
        default: v.kind = Value::Null; break;  // BLOBs are read through DbiOpenBlob
        }
    }
}

// Turns a row as ReadRow left it into the caller's buffer: header, row id, fields, and the blank
// bits last. BLOB fields are skipped, so their place in the buffer stays zero.
void RowToBuffer(const Table& t, const std::vector<Value>& row, uint64_t blank, int64_t rid, void* buf) {
    std::memset(buf, 0, t.recordSize);
    uint32_t magic = kRecMagic, count = uint32_t(t.fields.size());
    std::memcpy(buf, &magic, 4);
    std::memcpy(Bytes(buf) + 4, &count, 4);
    SetBufferRid(buf, rid);
    // Starts from the bits kept in the file, which cover the numbers, and adds a bit for each text
    // or byte field that is empty. If a table has a text in field 1 and a blank number in field 2,
    // the file holds 2; with the text empty as well the buffer gets 3.
    uint64_t bits = blank;
    for (size_t f = 0; f < t.fields.size(); ++f) {
        if (t.fields[f].desc.type == kFldBlob || t.fields[f].desc.type == kFldBytes) continue;
        StoreValue(t, buf, f, row[f]);
        if (IsText(t.fields[f]) && row[f].s.empty()) bits |= uint64_t(1) << f;
    }
    for (size_t f = 0; f < t.fields.size(); ++f) {
        if (t.fields[f].desc.type == kFldBytes) {
            StoreValue(t, buf, f, row[f]);
            if (row[f].s.empty()) bits |= uint64_t(1) << f;
        }
    }
    SetBufferBlank(buf, bits);
}

// ---- cursors ------------------------------------------------------------------------------
std::vector<std::string> KeyExprs(const Cursor& c) {
    // The key columns as SQL expressions, in index order; key field numbers are 1-based. The
    // COLLATE part has to match what CreateIndex wrote, or SQLite cannot use the index for the
    // comparison and the sort. In physical order the list is empty, and callers then sort by the
    // row id they append.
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

// Limits the first key field only. Parameter numbers are shared by the cursor's SQL: with n key
// fields, ?1 to ?n are the key values, ?n+1 is the row id, ?n+2 the low bound and ?n+3 the high
// bound. For an index on two fields the bounds are therefore ?4 and ?5. BindRange uses the same
// numbers, so change both or neither.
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
std::string StepSql(const Cursor& c, bool forward, bool inclusive) {
    // The row id goes last as a tie-breaker: it is unique, so rows with equal keys still have one
    // definite order and a walk neither repeats nor skips one of them.
    std::vector<std::string> keys = KeyExprs(c);
    size_t n = keys.size();
    keys.push_back("rid");
    std::string from = " FROM " + c.table->schema + ".data WHERE ";
    std::string cols = c.table->ColumnList();
    std::string sql;
    // Runs from the longest prefix to the shortest. For keys a and b going forward it writes three
    // selects: a = ?1 AND b = ?2 AND rid > ?3, then a = ?1 AND b > ?2, then a > ?1. Their rows lie
    // further and further from the start, so the first select that yields a row holds the nearest
    // neighbour, and the outer LIMIT 1 stops there.
    for (size_t j = n + 1; j-- > 0;) {
        std::string cond;
        for (size_t i = 0; i < j; ++i) cond += keys[i] + " = ?" + std::to_string(i + 1) + " AND ";
        // Only the select that compares the row id may include the place itself. At the shorter
        // prefixes >= would bring back rows with an equal key that lie before the start.
        const char* op = forward ? (inclusive && j == n ? " >= ?" : " > ?")
                                 : (inclusive && j == n ? " <= ?" : " < ?");
        cond += keys[j] + op + std::to_string(j + 1);
        cond += RangeCond(c, KeyExprs(c), true);
        // Keys before j are fixed by equality, so sorting by the rest is enough and matches one
        // seek in the index.
        std::vector<std::string> order(keys.begin() + long(j), keys.end());
        if (!sql.empty()) sql += " UNION ALL ";
        // The inner select is wrapped because SQLite does not accept ORDER BY and LIMIT on the
        // single parts of a UNION ALL.
        sql += "SELECT * FROM (SELECT " + cols + from + cond + " ORDER BY " +
               Join(order, forward ? "" : " DESC") + " LIMIT 1)";
    }
    return sql + " LIMIT 1";
}

// Writes all SQL texts of the cursor from its index and range. It must run again after either one
// changes, as SetIndex, DbiSetRange and DbiResetRange do; otherwise the old texts would be bound
// with the new parameters.
void BuildSql(Cursor& c) {
    std::vector<std::string> keys = KeyExprs(c);
    std::string range = RangeCond(c, keys, false);
    std::string where = range.empty() ? "" : " WHERE " + range;
    keys.push_back("rid");
    std::string from = " FROM " + c.table->schema + ".data";
    std::string cols = c.table->ColumnList();
    c.sql.first = "SELECT " + cols + from + where + " ORDER BY " + Join(keys, "") + " LIMIT 1";
    c.sql.last = "SELECT " + cols + from + where + " ORDER BY " + Join(keys, " DESC") + " LIMIT 1";
    c.sql.next = StepSql(c, true, false);
    c.sql.nextIncl = StepSql(c, true, true);
    c.sql.prior = StepSql(c, false, false);
    c.sql.priorIncl = StepSql(c, false, true);
    c.sql.count = "SELECT count(*)" + from + where;
    c.sql.order = "SELECT rid" + from + where + " ORDER BY " + Join(keys, "");
    c.sql.orderBack = "SELECT rid" + from + where + " ORDER BY " + Join(keys, " DESC");
    // Carries no range condition: it finds a row by its id wherever the row lies.
    c.sql.byRid = "SELECT " + cols + from + " WHERE rid = ?1";
}

// Binds the bounds at the numbers RangeCond gave them. Without a range, or in physical order, the
// SQL has no such parameters and nothing is bound.
void BindRange(const Cursor& c, sqlite3_stmt* st) {
    if (!c.ranged || c.indexId < 0) return;
    int n = c.index.keyFieldCount;
    if (c.hasLow) BindValue(st, n + 2, c.low);
    if (c.hasHigh) BindValue(st, n + 3, c.high);
}

// The row's key values in index order. A Position keeps them next to the row id, so that stepping
// can go on from the place even after the row itself has been deleted. In physical order the key
// is empty and the row id alone is the place.
std::vector<Value> KeyOfRow(const Cursor& c, const std::vector<Value>& row) {
    std::vector<Value> key;
    if (c.indexId >= 0) {
        for (int k = 0; k < c.index.keyFieldCount; ++k) key.push_back(row[c.index.keyFields[k] - 1]);
    }
    return key;
}

// Runs a row query; on a row the cursor's row cache holds it and *found is true.
DbiResult RunRow(Cursor& c, sqlite3_stmt* st, bool* found) {
    *found = false;
    // Having no row is not a failure here: the result is kDbiOk with *found false, and the caller
    // decides whether that means the end of the table, a deleted row or a key not found. In that
    // case the row cache keeps its earlier contents.
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        ReadRow(*c.table, st, c.row, c.rowBlank, c.rowRid);
        // Marks which state of the table the cached row belongs to. CurrentRow compares this with
        // Stamp() and reads the row again when they differ.
        c.rowStamp = c.table->changeGen;
        *found = true;
        // Resetting at once ends the read. A select left standing on its row would keep its hold
        // on the file and get in the way of writers.
        sqlite3_reset(st);
        return kDbiOk;
    }
    sqlite3_reset(st);
    if (rc == SQLITE_DONE) return kDbiOk;
    return MapSqlite(rc, c.table->conn, c.table->path);
}

// Expects the row cache to hold the wanted row already, so it follows RunRow, FetchByRid or code
// that filled the cache itself. The key is taken with the cursor's present index, so after a
// change of index SetIndex has to come first.
void PlaceOnRow(Cursor& c) {
    c.pos.kind = Position::On;
    c.pos.rid = c.rowRid;
    c.pos.key = KeyOfRow(c, c.row);
}

DbiResult FetchByRid(Cursor& c, int64_t rid, bool* found) {
    sqlite3_stmt* st = c.table->Prepare(c.sql.byRid);
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, rid);
    return RunRow(c, st, found);
}

// Whether a write to the table is part of the handle's open transaction.
bool InTransaction(const Table& t) { return t.db->inTransaction && !t.privateConn; }

// The number of rows in the cursor's order (inside its range): kept by the file itself where it
// can, counted otherwise; remembered until the next change.
DbiResult CountRows(Cursor& c, uint64_t stamp, uint32_t* count) {
    // There are two places where a count is remembered: a ranged cursor has its own in rangeOrder,
    // the others share the one in the table. Both are valid only for the stamp they were taken
    // under.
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
    sqlite3_stmt* st = t.Prepare(kept ? "SELECT n FROM " + t.schema + "._count" : c.sql.count);
    if (!st) return kDbiStorageError;
    if (!kept) BindRange(c, st);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        return MapSqlite(rc, t.conn, t.path);
    }
    // Inside a transaction the number in _count is behind, since the transaction's own inserts and
    // deletes are written there only at the commit. With 100 in the file, three inserts and one
    // delete so far, pendingRows is 2 and the answer is 102.
    int64_t n = sqlite3_column_int64(st, 0) + (kept && InTransaction(t) ? t.pendingRows : 0);
    *count = uint32_t(std::max<int64_t>(0, n));
    sqlite3_reset(st);
    if (c.ranged) {
        c.rangeOrder.total = *count;
        c.rangeOrder.totalKnown = true;
    } else {
        t.count = *count;
        // This is the stamp the caller took before the count was read. If the table changes
        // afterwards the stamps no longer match, and the next call counts again.
        t.countStamp = stamp;
    }
    return kDbiOk;
}

// Reads the whole order.
DbiResult LoadWholeOrder(Cursor& c, OrderCache& oc) {
    // Reset() sets the stamp it is given, so the present one is saved first: the rows about to be
    // read are filed under the stamp the caller checked.
    uint64_t stamp = oc.stamp;
    oc.Reset(stamp);
    sqlite3_stmt* st = c.table->Prepare(c.sql.order);
    if (!st) return kDbiStorageError;
    BindRange(c, st);
    int64_t maxRid = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int64_t rid = sqlite3_column_int64(st, 0);
        maxRid = std::max(maxRid, rid);
        oc.head.push_back(rid);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        // A half-read order must not be used. The stamp ~0 serves as "matches nothing", so the
        // next user starts over.
        oc.Reset(~0ull);
        return MapSqlite(rc, c.table->conn, c.table->path);
    }
    // Two ways to find a position by row id. If the ids are fairly compact, a plain array indexed
    // by the id is used, with 0 for "not in the order"; with 1000 rows that holds for ids up to
    // 5023. With widely scattered ids such an array would be mostly empty, so each row is entered
    // through Index() instead.
    if (maxRid >= 0 && uint64_t(maxRid) < 4 * oc.head.size() + 1024) {
        oc.dense.assign(size_t(maxRid) + 1, 0);
        for (size_t i = 0; i < oc.head.size(); ++i) oc.dense[size_t(oc.head[i])] = uint32_t(i + 1);
    } else {
        for (size_t i = 0; i < oc.head.size(); ++i) oc.Index(oc.head[i], uint32_t(i + 1));
    }
    oc.complete = oc.totalKnown = true;
    oc.total = uint32_t(oc.head.size());
    // The complete order of an unranged cursor also gives the table's row count, so a later
    // CountRows needs no query. A range must not do this, as it knows only its own rows.
    if (!c.ranged) {
        c.table->count = oc.total;
        c.table->countStamp = stamp;
    }
    return kDbiOk;
}

// Reads `n` more rows of the order from its start (or from its end, which needs the total).
DbiResult LoadOrderEnd(Cursor& c, OrderCache& oc, bool fromEnd, uint32_t n) {
    // The tail is kept backwards: its first entry is the last row of the order, the second the one
    // before it.
    std::vector<int64_t>& rows = fromEnd ? oc.tail : oc.head;
    // SQLite numbers named parameters after the highest number used so far, so :n and :skip do not
    // collide with the bounds ?n+2 and ?n+3. Their numbers depend on the SQL in front of them,
    // which is why they are looked up by name below.
    sqlite3_stmt* st = c.table->Prepare((fromEnd ? c.sql.orderBack : c.sql.order) + " LIMIT :n OFFSET :skip");
    if (!st) return kDbiStorageError;
    BindRange(c, st);
    sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":n"), n);
    // Skips what an earlier call has read, so the new rows join on to it. That holds only while
    // the table is unchanged; the callers compare stamps for this.
    sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":skip"), int64_t(rows.size()));
    uint32_t got = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int64_t rid = sqlite3_column_int64(st, 0);
        rows.push_back(rid);
        // For rows from the end the position is counted down from the total: with 500 rows the
        // third one read has position 500 + 1 - 3 = 498. This is why the total must be known
        // before the tail is read.
        oc.Index(rid, fromEnd ? oc.total + 1 - uint32_t(rows.size()) : uint32_t(rows.size()));
        ++got;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        oc.Reset(~0ull);
        return MapSqlite(rc, c.table->conn, c.table->path);
    }
    // Fewer rows than asked for means that the end was reached. If exactly n came back there may
    // be more, and the next call finds out.
    if (!fromEnd && got < n) {
        // The start reached the end: every row is known.
        oc.complete = oc.totalKnown = true;
        oc.total = uint32_t(oc.head.size());
        oc.tail.clear();
    }
    return kDbiOk;
}

constexpr uint32_t kFirstOrderChunk = 64;
// Beyond this many rows GrowOrder stops extending the head or the tail and reads the whole order.
constexpr uint32_t kLongestOrderEnd = 1024;

// Reads more of the start of the order (or of its end, which needs the total), so that it holds
// at least `need` rows, in chunks that double. Further in, or towards the middle, the whole
// order is cheaper in one go (a chunk skips the rows before it again), and a long walk goes on
// from there.
DbiResult GrowOrder(Cursor& c, OrderCache& oc, bool fromEnd, uint64_t need) {
    size_t have = fromEnd ? oc.tail.size() : oc.head.size();
    // Takes the largest of what is needed, double what is there, and the first chunk. With 64 rows
    // held and row 65 needed, want is 128 and 64 more rows are read.
    uint64_t want = std::max<uint64_t>({need, 2 * have, kFirstOrderChunk});
    // If the chunk would cover half of the order or more, the whole is read right away: with a
    // known total of 200, want = 128 gives 256 >= 200.
    if (want > kLongestOrderEnd || (oc.totalKnown && 2 * want >= oc.total)) return LoadWholeOrder(c, oc);
    return LoadOrderEnd(c, oc, fromEnd, uint32_t(want - have));
}

// The order with the row id of position `pos` (1-based) known; kDbiEof past the last row.
DbiResult OrderAt(Cursor& c, uint32_t pos, OrderCache** out) {
    Table& t = *c.table;
    *out = nullptr;
    for (int attempt = 0;; ++attempt) {
        uint64_t stamp = t.Stamp();
        // Cursors without a range share one order for each index of the table, under -1 for the
        // physical order. A ranged cursor has an order of its own, because its positions count
        // from the start of the range.
        OrderCache& oc = c.ranged ? c.rangeOrder : t.orders[c.indexId];
        // Another connection's write while the order was read reads it again; the third time
        // the whole order is read, and that counts.
        if (oc.stamp != stamp && attempt < 3) oc.Reset(stamp);
        int64_t rid = 0;
        if (oc.RidAt(pos, &rid)) {
            *out = &oc;
            return kDbiOk;
        }
        // Every row is known and this position is not among them, so it lies past the end.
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
        // Picks the nearer end: with 1000 rows, position 990 is the 11th from the end, so 11 rows
        // of the tail are enough instead of 990 of the head.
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
    // A 0 from an incomplete order says only that the row has not been read yet; from a complete
    // one it means that the row is not in the order. A row's position cannot be asked for
    // directly, so the whole order is read to settle it.
    if (*pos != 0 || oc.complete) return kDbiOk;
    if (DbiResult r = LoadWholeOrder(c, oc)) return r;
    *pos = oc.PositionOf(rid);
    return kDbiOk;
}

// Moves to the neighbouring row and leaves it in the row cache. It first tries the order already
// held in memory, and if that does not answer it runs the cursor's SQL from the stored key and row
// id. Past either end the position becomes Bof or Eof and the matching error is returned, so a
// step the other way re-enters at the last or the first row.
DbiResult Step(Cursor& c, bool forward) {
    Table& t = *c.table;
    uint64_t stamp = t.Stamp();
    // While the neighbour's row id is known in this order, the neighbour is a lookup.
    if (c.pos.kind == Position::On) {
        OrderCache* oc = nullptr;
        if (c.ranged) {
            // Looks the order up with find, not with [], so that merely walking a table does not
            // create an empty order for it.
            oc = &c.rangeOrder;
        } else if (auto it = t.orders.find(c.indexId); it != t.orders.end()) {
            oc = &it->second;
        }
        // An order with another stamp counts as unknown. Position 0 then leads to the SQL below,
        // which works from the key and needs no positions.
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
            // Only a row at the inner edge of the head or tail makes the order grow. With 1000
            // rows and a tail of 64, the tail reaches from 937 to 1000; at 937 the test gives 1000
            // - 937 + 1 = 64, and stepping back asks for 65 rows from the end. From a row
            // elsewhere that lacks a neighbour the SQL is used.
            if (!oc->RidAt(to, &rid) && !oc->complete &&
                (forward ? at == oc->head.size() : oc->totalKnown && oc->total - at + 1 == oc->tail.size())) {
                if (DbiResult r = GrowOrder(c, *oc, !forward, forward ? to : oc->total - to + 1)) return r;
                // If the table changed while rows were being added, the order mixes two states. It
                // is thrown away, and the step goes on with the SQL.
                if (t.Stamp() != stamp) oc->Reset(~0ull);
            }
            if (oc->stamp == stamp && oc->RidAt(to, &rid)) {
                bool found = false;
                if (DbiResult r = FetchByRid(c, rid, &found)) return r;
                // If the row is gone in spite of the matching stamp, nothing has been moved yet
                // and the SQL below looks for the next one.
                if (found) {
                    PlaceOnRow(c);
                    return kDbiOk;
                }
            }
        }
    }
    const std::string* sql = nullptr;
    bool keyed = false;
    switch (c.pos.kind) {
    case Position::Bof:
        if (!forward) return Fail(kDbiBof, t.path);
        sql = &c.sql.first;
        break;
    case Position::Eof:
        if (forward) return Fail(kDbiEof, t.path);
        sql = &c.sql.last;
        break;
    case Position::On:
        sql = forward ? &c.sql.next : &c.sql.prior;
        keyed = true;
        break;
    case Position::Before:
        // A Before position is the gap in front of the place it stores. Forward therefore includes
        // that place, so a row found by DbiSetToKey is returned by the next read, while backward
        // leaves it out.
        sql = forward ? &c.sql.nextIncl : &c.sql.prior;
        keyed = true;
        break;
    }
    sqlite3_stmt* st = t.Prepare(*sql);
    if (!st) return kDbiStorageError;
    if (keyed) {
        // Key values take ?1 to ?n and the row id ?n+1, as StepSql numbered them. In physical
        // order the key is empty and the row id becomes ?1.
        int at = 1;
        for (const Value& v : c.pos.key) BindValue(st, at++, v);
        sqlite3_bind_int64(st, at, c.pos.rid);
    }
    BindRange(c, st);
    bool found = false;
    if (DbiResult r = RunRow(c, st, &found)) return r;
    if (!found) {
        c.pos = Position{};
        c.pos.kind = forward ? Position::Eof : Position::Bof;
        return Fail(forward ? kDbiEof : kDbiBof, t.path);
    }
    PlaceOnRow(c);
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
    // Both tests are needed. The stamp shows that the table has not changed, and the row id that
    // the cache belongs to this position: DbiGetSeqNo, for one, can leave another row in the
    // cache.
    if (c.rowStamp == stamp && c.rowRid == c.pos.rid) return kDbiOk;
    bool found = false;
    if (DbiResult r = FetchByRid(c, c.pos.rid, &found)) return r;
    if (!found) {
        c.pos.kind = Position::Before;  // keep the place of the vanished row
        return Fail(kDbiRecordDeleted, c.table->path);
    }
    // Another cursor or program may have changed the key fields. With the fresh key the next step
    // starts from where the row stands now.
    c.pos.key = KeyOfRow(c, c.row);
    return kDbiOk;
}

// Searches the configuration lists and then the cursors of each open database. A null handle or
// one that is not registered gives nullptr, which the callers turn into kDbiInvalidHandle.
Cursor* Check(DbiCurHandle h) {
    // A handle is looked up before it is touched: it may be stale.
    auto* c = reinterpret_cast<Cursor*>(h);
    if (!c) return nullptr;
    Engine& e = TheEngine();
    if (e.configCursors.count(c)) return c;
    for (Database* db : e.databases) {
        if (db->cursors.count(c)) return c;
    }
    return nullptr;
}

Database* CheckDb(DbiDbHandle h) {
    auto* db = reinterpret_cast<Database*>(h);
    return db && TheEngine().databases.count(db) ? db : nullptr;
}

// Declares the cursor variable or returns from the calling function. Configuration lists are
// refused because they have no table behind them; DbiCloseCursor, DbiGetNextRecord and DbiAddIndex
// call Check themselves, as they deal with both kinds. It comes after ENGINE_ENTRY, since the
// lookup reads sets that the lock guards.
#define CURSOR(var, handle)                                                        \
    Cursor* var = Check(handle);                                                   \
    if (!var || var->kind != Cursor::TableCursor) return Fail(kDbiInvalidHandle)

// Field numbers are 1-based in the interface and 0-based in the vector. Number 0 and numbers past
// the last field give nullptr.
const FieldInfo* FieldOf(Cursor& c, uint16_t fieldNum) {
    if (fieldNum == 0 || fieldNum > c.table->fields.size()) return nullptr;
    return &c.table->fields[fieldNum - 1];
}

// Resolves an index by name or number; nullptr with *physical for the physical order.
DbiResult ResolveIndex(Table& t, const char* name, uint16_t id, const IndexInfo** out, bool* physical) {
    *out = nullptr;
    *physical = false;
    // Asking for nothing in particular means the primary index, or the physical order if the table
    // has none. The latter is a valid answer, not an error; a named or numbered index that does
    // not exist is one.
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

// Keeps a copy of the index description, so the cursor does not point into the table's index list,
// which LoadSchema may rebuild. A range is dropped because its bounds were values of the old
// index's first key field. The position is left alone, and its key still belongs to the old index:
// a caller with a cursor already in use has to set it anew.
void SetIndex(Cursor& c, const IndexInfo* ix) {
    c.indexId = ix ? ix->desc.indexId : -1;
    c.index = ix ? ix->desc : DbiIndexDesc{};
    c.ranged = false;
    c.rangeOrder = OrderCache{};
    BuildSql(c);
}

void ReleaseCursorLocks(Cursor& c) {
    for (int64_t rid : c.locks) TheEngine().locks.UnlockRow(c.table->path, rid, &c);
    c.locks.clear();
}

// Undoes what DbiOpenTable set up: row locks, the use entry for the path, the table's cursor count
// and the registration in the database. The locks go first because they are held in the name of
// this pointer. The cursor is taken out of its set here, so code that walks such a set has to walk
// a copy.
void DestroyCursor(Cursor* c) {
    if (c->kind == Cursor::ConfigList) {
        TheEngine().configCursors.erase(c);
        delete c;
        return;
    }
    ReleaseCursorLocks(*c);
    TheEngine().locks.RemoveUse(c->table->path);
    --c->table->cursors;
    c->db->cursors.erase(c);
    delete c;
}

DbiResult LockCurrent(Cursor& c) {
    std::string holder;
    DbiResult r = TheEngine().locks.LockRow(c.table->path, c.pos.rid, &c, &holder);
    if (r != kDbiOk) {
        Fail(r, c.table->path);
        SetErrorContext(kEcUserName, holder);
        return r;
    }
    // The cursor remembers its locks so that they can be released together when it closes.
    c.locks.insert(c.pos.rid);
    return kDbiOk;
}

// Asked before a change: refuses read-only cursors and rows that the lock registry reports as
// held, and passes on the holder's name. It enters nothing in the cursor's own list of locks.
DbiResult TestWritable(Cursor& c, int64_t rid) {
    if (c.readOnly) return Fail(kDbiTableReadOnly, c.table->path);
    std::string holder;
    DbiResult r = TheEngine().locks.TestRow(c.table->path, rid, &c, &holder);
    if (r != kDbiOk) {
        Fail(r, c.table->path);
        SetErrorContext(kEcUserName, holder);
    }
    return r;
}

// A write outside a caller's transaction that needs several statements runs in one of its
// own; inside one it is a savepoint.
class WriteScope {
public:
    // A write that reads first takes the table at once; one that starts with its write takes
    // only the table written (the handle's other tables stay free for other programs).
    explicit WriteScope(Table& t, bool readsFirst = true) : m_t(t) {
        // SQLite knows no BEGIN within a transaction, hence the savepoint. A table on a private
        // connection is not part of the handle's transaction and gets one of its own.
        m_nested = t.db->inTransaction && !t.privateConn;
        m_ok = t.db->Exec(m_nested ? "SAVEPOINT w" : readsFirst ? "BEGIN IMMEDIATE" : "BEGIN", t.conn) == kDbiOk;
    }
    bool ok() const { return m_ok; }
    DbiResult Commit() {
        // Set before anything runs, so the destructor does nothing more even if the commit fails.
        // A failed COMMIT is rolled back right here, as otherwise the connection would be left in
        // an open transaction.
        m_done = true;
        if (m_nested) return m_t.db->Exec("RELEASE w", m_t.conn);
        DbiResult r = m_t.db->Exec("COMMIT", m_t.conn);
        if (r != kDbiOk) m_t.db->Exec("ROLLBACK", m_t.conn);
        return r;
    }
    // Undoes the work when a function returns early without Commit(); the error returns in
    // DbiInsertRecord and DbiDeleteRecord count on it. ROLLBACK TO undoes the changes but leaves
    // the savepoint standing, so RELEASE has to remove it as well.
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
    bool m_ok = false;
    bool m_done = false;
};

DbiResult WriteRowCount(Table& t, int64_t delta) {
    // Adds to the stored number instead of writing a total worked out earlier, so rows counted by
    // other programs in the meantime are not lost.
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

// Assigns an auto-increment field its next number: one past the highest ever given.
DbiResult NextAutoInc(Table& t, const FieldInfo& f, int64_t* out) {
    // Takes the larger of the number noted in _meta and the highest value in the data. If 10 was
    // given last and its row was deleted, so that the data ends at 7, the next is 11 and not 8; an
    // empty new table starts at 1. Both ifnull are needed, since SQLite's max of two values is
    // NULL as soon as one of them is. Reading and noting the number must happen in one WriteScope,
    // or two programs could draw the same one.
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

// The row a buffer describes, ready to bind: values, blank bits of numbers, BLOB contents.
struct RowImage {
    std::vector<Value> values;
    uint64_t blank = 0;
    std::vector<int> blobFields;  // 0-based fields whose BLOB is written
};

// Gathers the values for an INSERT or UPDATE from the buffer and from the BLOBs opened on it. For
// an update, a BLOB that was not opened for writing is missing from blobFields, and
// DbiModifyRecord then leaves its column alone.
RowImage ImageOf(Cursor& c, const void* buf, bool insert) {
    Table& t = *c.table;
    RowImage img;
    img.values.resize(t.fields.size());
    uint64_t bits = BufferBlank(buf);
    for (size_t f = 0; f < t.fields.size(); ++f) {
        const FieldInfo& fi = t.fields[f];
        if (fi.desc.type == kFldBlob) {
            // Open BLOBs are filed under the buffer's address and the field number. The caller has
            // to store the record from the same buffer it opened the BLOB with, or its changes are
            // not found here.
            auto it = c.blobs.find({buf, fi.desc.fieldNum});
            if (it != c.blobs.end() && it->second.writable) {
                // An empty BLOB is stored as NULL, the same as one never written.
                img.values[f].kind = it->second.data.empty() ? Value::Null : Value::Bytes;
                img.values[f].s = it->second.data;
                img.blobFields.push_back(int(f));
            } else if (insert) {
                img.blobFields.push_back(int(f));  // a new row's BLOB starts empty
            }
            continue;
        }
        bool blank = bits & (uint64_t(1) << f);
        if (blank) {
            Value v;
            v.kind = IsText(fi) ? Value::Text : fi.desc.type == kFldBytes ? Value::Bytes
                     : fi.desc.type == kFldFloat                          ? Value::Real
                                                                          : Value::Int;
            img.values[f] = v;
            // Only numbers keep their bit in _blank. For text and bytes the empty value says it,
            // and RowToBuffer sets the bit again on reading.
            if (IsNumber(fi)) img.blank |= uint64_t(1) << f;
        } else {
            img.values[f] = FieldValue(t, buf, f);
        }
    }
    return img;
}

}  // namespace

// ===== start and stop =====================================================================
DbiResult DbiInitFn(uint16_t, const DbiEnv* env) {
    // ENGINE_ENTRY would refuse here, as this is the call that makes the engine initialized. A
    // second call returns kDbiOk without looking at its arguments; new settings need a DbiExit
    // first.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    Engine& e = TheEngine();
    if (e.initialized) return kDbiOk;
    sqlite3_initialize();
    // Configuration: what the caller gives, else the engine's registry values (written by the
    // program's configuration check and its network set-up), else IDAPI.CFG beside the library.
    auto registry = [](long keyId, long valueId) {
        const char* key = FindResourceString(keyId);
        const char* value = FindResourceString(valueId);
        if (!key || !value) return std::string();
        // A missing resource string and a missing registry value both come out as an empty string,
        // which counts as "not set" and lets the next source have its turn.
        return MRegistryKey::Open(key).QueryString(value).value_or(std::string());
    };
    if (env && env->configFile && *env->configFile) {
        e.configFile = ToSlashes(env->configFile);
    } else if (std::string cfg = registry(IDS_BDE_KEY, IDS_BDE_CONFIGFILE); !cfg.empty()) {
        e.configFile = ToSlashes(cfg);
    } else {
        Dl_info info{};
        std::string dir;
        // Asks the loader which file this very function came from, which gives the folder of the
        // library and not the working folder. If that fails, dir stays empty and only the bare
        // name is joined to it.
        if (dladdr(reinterpret_cast<void*>(&DbiInitFn), &info) && info.dli_fname) {
            dir = std::string(PathDirectory(info.dli_fname));
        }
        e.configFile = JoinPath(dir, "IDAPI.CFG");
    }
    e.netDir.clear();
    if (env && env->netDir && *env->netDir) {
        e.netDir = ToSlashes(env->netDir);
    } else if (std::string net = registry(IDS_BDE_PARADOX_INIT_KEY, IDS_BDE_NETDIR); !net.empty()) {
        e.netDir = ToSlashes(net);
    } else {
        std::vector<DbiCfgDesc> rows;
        // The last source for the network directory. A configuration file that cannot be read is
        // no error here: netDir just stays empty. Entries with subnodes are branches and have no
        // value to take.
        if (ReadConfigList(e.configFile, "\\DRIVERS\\PARADOX\\INIT", &rows) == kDbiOk) {
            for (const DbiCfgDesc& r : rows) {
                if (!r.hasSubnodes && Utf8CompareNoCase(r.nodeName, "NET DIR") == 0) e.netDir = ToSlashes(r.value);
            }
        }
    }
    e.userName = env && env->userName && *env->userName ? env->userName : DefaultUserName();
    if (e.privateDir.empty()) e.privateDir = TempDirectory();
    // The registry of locks needs both the network directory and the user name, so it is opened
    // last. If it fails, initialized stays false and the caller may try again.
    if (DbiResult r = e.locks.Open(e.netDir, e.userName)) return r;
    e.initialized = true;
    return kDbiOk;
}

DbiResult DbiExit() {
    ENGINE_ENTRY;
    Engine& e = TheEngine();
    // Takes the first database each time instead of iterating, because DbiCloseDatabase removes it
    // from the set and would invalidate the iterator.
    while (!e.databases.empty()) {
        DbiDbHandle h = reinterpret_cast<DbiDbHandle>(*e.databases.begin());
        DbiCloseDatabase(&h);
    }
    // Works on a copy, since DestroyCursor erases from the set being walked.
    for (Cursor* c : std::vector<Cursor*>(e.configCursors.begin(), e.configCursors.end())) DestroyCursor(c);
    e.locks.Close();
    e.initialized = false;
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
    // Checked now because DbiOpenDatabase will create its scratch files there. Databases already
    // open keep the path they were opened with; the new directory counts for later ones.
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
    // Together with the process id this gives every handle a scratch file of its own, such as
    // idapi-4711-1.tmp and idapi-4711-2.tmp for process 4711. Two handles, or two programs with
    // the same private directory, do not meet in one file.
    static int counter = 0;
    auto db = std::make_unique<Database>();
    // The connection's own file is a scratch database in the private directory: it never holds
    // data, but a commit across several tables needs a real main file to keep its journal
    // beside.
    db->scratchPath = JoinPath(e.privateDir, "idapi-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(++counter) + ".tmp");
    if (DbiResult r = OpenPrivateConnection(db->scratchPath, true, &db->conn)) {
        Fail(r);
        SetErrorContext(kEcDirName, e.privateDir);
        return r;
    }
    // SQLite commits several attached files as one only with a rollback journal, not in WAL mode,
    // so the main file is put into that mode explicitly.
    db->Exec("PRAGMA main.journal_mode=DELETE; PRAGMA main.synchronous=FULL");
    // From here on the set in the engine stands for ownership: the object lives until
    // DbiCloseDatabase erases it there and deletes it.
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
    // The order matters: cursors point to tables, and tables use the connection, so they are taken
    // down in that sequence. The cursor set is copied because DestroyCursor changes it.
    for (Cursor* c : std::vector<Cursor*>(db->cursors.begin(), db->cursors.end())) DestroyCursor(c);
    // A transaction still open is given up, not committed.
    if (db->inTransaction) {
        db->Exec("ROLLBACK");
        db->inTransaction = false;
    }
    db->ReleaseIdle();
    db->tables.clear();
    // The _v2 form also accepts a connection that still has statements; SQLite then frees it when
    // the last of them is finalized.
    sqlite3_close_v2(db->conn);
    ::unlink(db->scratchPath.c_str());
    ::unlink((db->scratchPath + "-journal").c_str());
    TheEngine().databases.erase(db);
    delete db;
    *handle = nullptr;
    return kDbiOk;
}

DbiResult DbiGetNetUserName(char* name) {
    ENGINE_ENTRY;
    if (!name) return Fail(kDbiInvalidParam);
    std::string user = DefaultUserName();
    // The caller's buffer must hold kDbiMaxUserName bytes. A longer name is cut to leave room for
    // the closing zero.
    size_t n = std::min(user.size(), size_t(kDbiMaxUserName - 1));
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
    // The whole list is read at opening, and DbiGetNextRecord then hands out one row after the
    // other from memory. Later changes to the file do not show in this cursor.
    if (DbiResult r = ReadConfigList(TheEngine().configFile, nodePath ? nodePath : "", &c->cfgRows)) {
        SetErrorContext(kEcFileName, TheEngine().configFile);
        return r;
    }
    TheEngine().configCursors.insert(c.get());
    *cursor = reinterpret_cast<DbiCurHandle>(c.release());
    return kDbiOk;
}

DbiResult DbiUseIdleTime() {
    ENGINE_ENTRY;
    for (Database* db : TheEngine().databases) db->ReleaseIdle();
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
    // Locks, tables and file checks all go by the canonical path, so different spellings of one
    // file have to become the same string first.
    std::string canon = CanonicalPath(path);
    Table* t = nullptr;
    if (DbiResult r = db->Acquire(canon, &t)) return r;
    t->Stamp();
    const IndexInfo* ix = nullptr;
    bool physical = false;
    if (DbiResult r = ResolveIndex(*t, indexName, indexId, &ix, &physical)) return r;
    LockRegistry& locks = TheEngine().locks;
    // Exclusive use fails if another program has the table, but also if this one has it open
    // already. The test comes before AddUse, or the cursor's own entry would count against it.
    if (share == kDbiExclusive && (locks.UsedByOthers(canon) || locks.LocalUse(canon) > 0)) {
        return Fail(kDbiTableInUse, canon);
    }
    if (locks.AddUse(canon) != kDbiOk) return Fail(kDbiTableInUse, canon);
    auto c = std::make_unique<Cursor>();
    c->db = db;
    c->table = t;
    c->readOnly = mode == kDbiReadOnly;
    c->xlt = xlt == kDbiXltField;
    SetIndex(*c, ix);
    // This count, the AddUse entry above and the place in db->cursors are the three things
    // DestroyCursor takes back; a new step here needs its counterpart there. A new cursor stands
    // before the first row, so the first DbiGetNextRecord returns row 1.
    ++t->cursors;
    db->cursors.insert(c.get());
    *cursor = reinterpret_cast<DbiCurHandle>(c.release());
    return kDbiOk;
}

DbiResult DbiCloseCursor(DbiCurHandle* cursor) {
    ENGINE_ENTRY;
    if (!cursor) return Fail(kDbiInvalidParam);
    // Uses Check and not CURSOR, so that lists from DbiOpenCfgInfoList can be closed too. The
    // caller's handle is cleared afterwards.
    Cursor* c = Check(*cursor);
    if (!c) return Fail(kDbiInvalidHandle);
    DestroyCursor(c);
    *cursor = nullptr;
    return kDbiOk;
}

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
    // The physical order has the internal number -1 and is reported as 0, the number of the
    // primary index. hasPrimary tells a caller which of the two it is.
    props->currentIndex = uint16_t(std::max(c->indexId, 0));
    props->hasPrimary = c->table->FindIndex(nullptr, 0, false) != nullptr;
    props->readOnly = c->readOnly;
    props->ranged = c->ranged;
    return kDbiOk;
}

namespace {

// Refuses a table description before any file is touched. Text needs 1 to 4096 units and byte
// fields at least one; the number types and BLOBs bring no length to check. Types not listed are
// refused.
DbiResult CheckFields(const DbiTableDesc& d) {
    if (d.fieldCount == 0 || d.fieldCount > kDbiMaxFields || !d.fields) return Fail(kDbiInvalidDesc, d.tableName);
    for (int i = 0; i < d.fieldCount; ++i) {
        const DbiFieldDesc& f = d.fields[i];
        switch (f.type) {
        case kFldZString:
            if (f.units1 == 0 || f.units1 > 4096) return Fail(kDbiInvalidDesc, d.tableName, f.name);
            break;
        case kFldBytes:
            if (f.units1 == 0) return Fail(kDbiInvalidDesc, d.tableName, f.name);
            break;
        case kFldInt16:
        case kFldInt32:
        case kFldFloat:
        case kFldBlob: break;
        default: return Fail(kDbiInvalidDesc, d.tableName, f.name);
        }
    }
    return kDbiOk;
}

// Field numbers in key order, such as "2,1" for an index on field 2 and then field 1. The string
// is stored in _indexes, and DbiAddIndex compares two indexes by it, so order counts.
std::string IndexKeys(const DbiIndexDesc& ix) {
    std::string keys;
    for (int k = 0; k < ix.keyFieldCount; ++k) {
        if (k) keys += ",";
        keys += std::to_string(ix.keyFields[k]);
    }
    return keys;
}

// Bit 1 is primary, 2 unique, 4 case-insensitive. Index 0 counts as primary whatever its
// description says, and a primary index is always unique and never case-insensitive. A unique,
// case-insensitive secondary index gives 6; the same settings on index 0 give 3.
int IndexFlags(const DbiIndexDesc& ix) {
    bool primary = ix.primary || ix.indexId == 0;
    return (primary ? 1 : 0) | (ix.unique || primary ? 2 : 0) | (ix.caseInsensitive && !primary ? 4 : 0);
}

// Builds an index on a table; `fields` describes the table.
DbiResult CreateIndex(Database& db, sqlite3* conn, const std::string& schema, const std::string& path,
                      const std::vector<FieldInfo>& fields, const DbiIndexDesc& ix) {
    // Creates the SQLite index and records it in _indexes. Both callers run it inside a
    // transaction, so that the index and its entry appear together or not at all.
    if (ix.keyFieldCount == 0 || ix.keyFieldCount > kDbiMaxKeyFields) return Fail(kDbiInvalidDesc, path);
    int flags = IndexFlags(ix);
    std::string cols;
    for (int k = 0; k < ix.keyFieldCount; ++k) {
        uint16_t fn = ix.keyFields[k];
        if (fn == 0 || fn > fields.size()) return Fail(kDbiInvalidDesc, path, "key field");
        const FieldInfo& f = fields[fn - 1];
        if (f.desc.type == kFldBlob) return Fail(kDbiInvalidDesc, path, "BLOB key field");
        if (k) cols += ", ";
        cols += f.column;
        // The same collations as in KeyExprs; if the two differ, the cursor's sorts no longer
        // match the index.
        if (IsText(f)) cols += (flags & 4) ? " COLLATE TVNOCASE" : " COLLATE BINARY";
    }
    std::string name = "x" + std::to_string(ix.indexId);
    // An index with the same number is replaced. Its SQL name depends on the number only, so the
    // user's name for it never becomes part of the SQL.
    if (DbiResult r = db.Exec("DROP INDEX IF EXISTS " + schema + "." + name, conn)) return r;
    // SQLite wants the schema in front of the index name and none in front of the table, which it
    // looks for in the same schema. A unique index on data that already holds duplicates fails
    // here.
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

// Before a file is replaced or deleted, the databases have to let go of it, or they would go on
// reading the old file. Only idle tables are released, so the callers first make sure that no
// local cursor is open on the path.
void ForgetTableEverywhere(const std::string& path) {
    for (Database* db : TheEngine().databases) db->ReleaseIdle(path);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // Given an error code, exists() does not throw; a path that cannot be examined counts as not
    // there.
    return std::filesystem::exists(path, ec);
}

// Whether a file is one of our tables (read through a private connection).
DbiResult CheckOurs(const std::string& path) {
    sqlite3* c = nullptr;
    if (DbiResult r = OpenPrivateConnection(path, false, &c)) return r;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c, "PRAGMA application_id", -1, &st, nullptr);
    int id = 0;
    // A file that is not an SQLite database already fails at the prepare or the step, leaves id at
    // 0 and ends as kDbiNotOurTable. Busy is told apart, because such a file may well be ours and
    // the caller can try again.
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
    if (!desc) return Fail(kDbiInvalidParam);
    if (DbiResult r = CheckFields(*desc)) return r;
    std::string path = CanonicalPath(desc->tableName);
    LockRegistry& locks = TheEngine().locks;
    bool exclusive = false;
    // An existing table may be replaced only if the caller agreed, no cursor of this program is on
    // it and no other program uses it. The exclusive hold lasts until the new file is in place.
    if (FileExists(path)) {
        if (!overwrite) return Fail(kDbiFileExists, path);
        if (locks.LocalUse(path) > 0) return Fail(kDbiTableInUse, path);
        if (locks.BeginExclusive(path, &exclusive) != kDbiOk) return Fail(kDbiTableInUse, path);
        ForgetTableEverywhere(path);
    }
    std::vector<FieldInfo> fields;
    for (int i = 0; i < desc->fieldCount; ++i) {
        FieldInfo f;
        f.desc = desc->fields[i];
        // Numbers follow the order in the description, whatever fieldNum the caller filled in.
        // Columns are called f1, f2 and so on, which keeps the user's field names out of the SQL;
        // they are stored in _fields.
        f.desc.fieldNum = uint16_t(i + 1);
        f.column = "f" + std::to_string(i + 1);
        fields.push_back(f);
    }
    // Build the file beside its place and move it in whole.
    std::string temp = path + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    // Until the rename at the end an old table stays as it was, so a failure on the way costs only
    // the temporary file. Being in the same directory, the rename replaces the old file in one
    // step.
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
        // Text and number columns are NOT NULL, so the comparisons in StepSql do not meet a NULL
        // in them; a comparison with NULL is never true, and such a row would be skipped. Byte and
        // BLOB columns may be NULL, which reads as empty.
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
            // The name is measured within its array, so one that fills the array without a closing
            // zero is still read correctly.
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
        // Closed before the rename, so the finished file is moved with no connection on it. After
        // an error this also drops the transaction that was not committed.
        sqlite3_close_v2(c);
    }
    if (r == kDbiOk) {
        ::unlink((path + "-journal").c_str());
        // The journal of the old file was removed just before. If one stayed behind, SQLite could
        // take it for the new file's and play old pages back into it.
        if (::rename(temp.c_str(), path.c_str()) != 0) r = Fail(kDbiOsError, path, std::strerror(errno));
    }
    if (r != kDbiOk) ::unlink(temp.c_str());
    locks.EndExclusive(path, exclusive);
    return r;
}

DbiResult DbiDoRestructure(DbiDbHandle dbh, uint16_t descCount, const DbiTableDesc* desc, const char*, const char*,
                           const char*, bool) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (!desc || descCount != 1) return Fail(kDbiInvalidParam);
    if (!desc->pack) return Fail(kDbiNotSupported, desc->tableName);
    // SQLite cannot run VACUUM inside a transaction, so the caller has to end it first.
    if (db->inTransaction) return Fail(kDbiTransactionActive, desc->tableName);
    std::string path = CanonicalPath(desc->tableName);
    LockRegistry& locks = TheEngine().locks;
    bool exclusive = false;
    if (!FileExists(path)) return Fail(kDbiNoSuchTable, path);
    if (locks.BeginExclusive(path, &exclusive) != kDbiOk) return Fail(kDbiTableInUse, path);
    Table* t = nullptr;
    DbiResult r = db->Acquire(path, &t);
    if (r == kDbiOk) {
        // Compacting drops the room of deleted rows; row ids stay (they are the rows' keys).
        t->FinalizeAll();
        // VACUUM also fails while statements are still running on the connection, which is why
        // they were all finalized above.
        r = db->Exec("VACUUM " + t->schema, t->conn);
        for (const IndexInfo& ix : t->indexes) {
            if (r != kDbiOk) break;
            r = db->Exec("REINDEX " + t->schema + "." + ix.sqlName, t->conn);
        }
        t->Touch();
    }
    locks.EndExclusive(path, exclusive);
    return r;
}

DbiResult DbiAddIndex(DbiDbHandle dbh, DbiCurHandle cursor, const char* path, const char*, const DbiIndexDesc* index,
                      const char*) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!index) return Fail(kDbiInvalidParam);
    Table* t = nullptr;
    // A table cursor decides both the table and its database; the database handle and the path
    // count only without one.
    if (Cursor* c = Check(cursor); c && c->kind == Cursor::TableCursor) {
        t = c->table;
        db = c->db;
    } else {
        if (!db) return Fail(kDbiInvalidHandle);
        if (!path) return Fail(kDbiInvalidParam);
        if (DbiResult r = db->Acquire(CanonicalPath(path), &t)) return r;
    }
    if (!t->privateConn && !db->inTransaction) t->FinalizeAll();
    t->Stamp();
    // Building an index that stands already is a no-op.
    for (const IndexInfo& ix : t->indexes) {
        // Equal means the same number, flags and key fields, and the same name without regard to
        // case. Then nothing is written and no write lock is needed.
        if (ix.desc.indexId == index->indexId && IndexFlags(ix.desc) == IndexFlags(*index) &&
            IndexKeys(ix.desc) == IndexKeys(*index) && Utf8CompareNoCase(ix.desc.name, index->name) == 0) {
            return kDbiOk;
        }
    }
    WriteScope scope(*t);
    if (!scope.ok()) return Fail(kDbiBusy, t->path);
    DbiResult r = kDbiOk;
    for (const IndexInfo& ix : t->indexes) {
        // A name belongs to one index: if another number carries it, that index is dropped
        // together with its entry. Indexes without a name do not clash.
        if (ix.desc.indexId != index->indexId && index->name[0] &&
            Utf8CompareNoCase(ix.desc.name, index->name) == 0) {
            r = db->Exec("DROP INDEX IF EXISTS " + t->schema + "." + ix.sqlName + "; DELETE FROM " + t->schema +
                             "._indexes WHERE num = " + std::to_string(ix.desc.indexId),
                         t->conn);
        }
    }
    if (r == kDbiOk) r = CreateIndex(*db, t->conn, t->schema, t->path, t->fields, *index);
    if (r == kDbiOk) r = scope.Commit();
    t->FinalizeAll();
    t->LoadSchema();
    t->Touch();
    if (r != kDbiOk) Fail(r, t->path), SetErrorContext(kEcIndexName, index->name);
    return r;
}

DbiResult DbiSwitchToIndex(DbiCurHandle* cursor, const char* indexName, const char*, uint16_t indexId, bool keepCurrent) {
    ENGINE_ENTRY;
    if (!cursor) return Fail(kDbiInvalidParam);
    CURSOR(c, *cursor);
    c->table->Stamp();
    const IndexInfo* ix = nullptr;
    bool physical = false;
    if (DbiResult r = ResolveIndex(*c->table, indexName, indexId, &ix, &physical)) return r;
    // Only a cursor on a row has something to keep. The row id is saved before the switch because
    // it means the same in every order, while the key values belong to the old index.
    bool keep = keepCurrent && c->pos.kind == Position::On;
    int64_t rid = c->pos.rid;
    SetIndex(*c, ix);
    c->pos = Position{};
    if (keep) {
        bool found = false;
        // PlaceOnRow builds the key anew for the new index. If the row has been deleted meanwhile,
        // the cursor stays before the first row and the switch still succeeds.
        if (FetchByRid(*c, rid, &found) == kDbiOk && found) PlaceOnRow(*c);
    }
    return kDbiOk;
}

DbiResult DbiCopyTable(DbiDbHandle dbh, bool overwrite, const char* source, const char*, const char* destination) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (!source || !destination) return Fail(kDbiInvalidParam);
    std::string src = CanonicalPath(source), dst = CanonicalPath(destination);
    if (!FileExists(src)) return Fail(kDbiNoSuchTable, src);
    if (DbiResult r = CheckOurs(src)) return r;
    LockRegistry& locks = TheEngine().locks;
    if (FileExists(dst)) {
        if (!overwrite) {
            Fail(kDbiFileExists, dst);
            SetErrorContext(kEcFileName, dst);
            return kDbiFileExists;
        }
        if (locks.LocalUse(dst) > 0 || locks.UsedByOthers(dst)) return Fail(kDbiTableInUse, dst);
    }
    // The source may be open in this program but not in another one. The copy is read through a
    // connection of its own and so contains what has been committed.
    if (locks.UsedByOthers(src)) return Fail(kDbiTableInUse, src);
    std::string temp = dst + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    sqlite3 *from = nullptr, *to = nullptr;
    DbiResult r = OpenPrivateConnection(src, false, &from);
    if (r == kDbiOk) r = OpenPrivateConnection(temp, true, &to);
    if (r == kDbiOk) {
        sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
        // -1 copies all pages in a single step, so the copy shows one state of the source.
        // SQLITE_DONE is the only success; a busy file ends here as an error, without another try.
        int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(to);
        if (b) sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) r = MapSqlite(rc, to, dst);
    }
    sqlite3_close_v2(from);
    sqlite3_close_v2(to);
    if (r == kDbiOk) {
        if (overwrite) ForgetTableEverywhere(dst);
        ::unlink((dst + "-journal").c_str());
        if (::rename(temp.c_str(), dst.c_str()) != 0) r = Fail(kDbiOsError, dst, std::strerror(errno));
    }
    if (r != kDbiOk) ::unlink(temp.c_str());
    return r;
}

DbiResult DbiDeleteTable(DbiDbHandle dbh, const char* path, const char*) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (!path) return Fail(kDbiInvalidParam);
    std::string p = CanonicalPath(path);
    if (!FileExists(p)) return Fail(kDbiNoSuchTable, p);
    if (DbiResult r = CheckOurs(p)) return r;
    LockRegistry& locks = TheEngine().locks;
    if (locks.LocalUse(p) > 0) return Fail(kDbiTableInUse, p);
    bool exclusive = false;
    if (locks.BeginExclusive(p, &exclusive) != kDbiOk) return Fail(kDbiTableInUse, p);
    ForgetTableEverywhere(p);
    DbiResult r = kDbiOk;
    if (::unlink(p.c_str()) != 0) r = Fail(kDbiOsError, p, std::strerror(errno));
    // The journal goes only after the table is really gone: as long as the file exists, it might
    // need the journal to recover.
    if (r == kDbiOk) ::unlink((p + "-journal").c_str());
    locks.EndExclusive(p, exclusive);
    return r;
}

// ===== rows =================================================================================
DbiResult DbiSetToBegin(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    // Moves the position only: no row is read and row locks stay. A fresh Position stands before
    // the first row, so the next forward read returns that one.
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

// Expects the cursor on a row that is in the row cache, as Step and CurrentRow leave it. The
// buffer and the properties are both optional.
DbiResult ReadInto(Cursor& c, DbiLockType lock, void* buf, DbiRecordProps* props) {
    if (lock == kDbiWriteLock) {
        if (c.readOnly) return Fail(kDbiTableReadOnly, c.table->path);
        if (DbiResult r = LockCurrent(c)) return r;
        // The row may have changed before the lock was taken.
        c.rowStamp = ~0ull;
        if (DbiResult r = CurrentRow(c)) {
            // The row vanished before it was locked. CurrentRow has moved the position to the gap
            // but left its row id, so the right lock is given back.
            TheEngine().locks.UnlockRow(c.table->path, c.pos.rid, &c);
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
    // A configuration list has rows of its own kind: the buffer is taken as a DbiCfgDesc, and lock
    // and properties play no part. The list runs forward only.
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
        // Steps ahead just to learn the following row and then puts the position back. After row 5
        // has been deleted the answer is 5 again, now the number of the row that moved up. With no
        // row behind the gap the error from Step is returned.
        DbiResult s = Step(*c, true);
        int64_t next = c->pos.rid;
        c->pos = keep;
        if (s != kDbiOk) return s;
        rid = next;
    }
    uint32_t at = 0;
    if (DbiResult r = PositionOfRow(*c, rid, &at)) return r;
    // The row is not in this order: it has been deleted, or it lies outside the cursor's range.
    if (at == 0) return Fail(kDbiRecordDeleted, c->table->path);
    *seqNo = at;
    return kDbiOk;
}

DbiResult DbiSetToSeqNo(DbiCurHandle cursor, uint32_t seqNo) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (seqNo == 0) return Fail(kDbiInvalidParam, c->table->path);
    OrderCache* oc = nullptr;
    // The counterpart of DbiGetSeqNo, 1-based within the index and range. The position changes
    // only at the end, so after an error the cursor is still where it was.
    if (DbiResult r = OrderAt(*c, seqNo, &oc)) return r;
    int64_t rid = 0;
    oc->RidAt(seqNo, &rid);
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
    // The cursors may belong to different database handles and use different indexes, but must be
    // on the same file. Only the row id is carried over; the key is worked out again for the
    // destination's own index.
    if (d->table->path != s->table->path) return Fail(kDbiInvalidParam, d->table->path);
    if (s->pos.kind == Position::Bof || s->pos.kind == Position::Eof) {
        d->pos = Position{};
        d->pos.kind = s->pos.kind;
        return kDbiOk;
    }
    if (s->pos.kind != Position::On) return Fail(kDbiNoCurrentRecord, s->table->path);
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
    // Key values are accepted only in the form of a record buffer, read field by field with
    // FieldValue.
    if (!keyBuffer || directKey) return Fail(kDbiInvalidParam, c->table->path);
    if (c->indexId < 0) return Fail(kDbiIndexMissing, c->table->path);
    int n = c->index.keyFieldCount;
    // 0, or more fields than the index has, means the whole key; a smaller number searches by the
    // leading fields.
    int m = fieldCount == 0 || fieldCount > n ? n : fieldCount;
    std::vector<std::string> keys = KeyExprs(*c);
    std::vector<std::string> order = keys;
    order.push_back("rid");
    std::string cols = c->table->ColumnList();
    std::string from = " FROM " + c->table->schema + ".data WHERE ";
    std::string range = RangeCond(*c, keys, true);
    std::string sql;
    if (cond == kDbiKeyEq) {
        std::string where;
        // With fewer fields than the index has, several rows may match; the sort by all keys and
        // the row id makes it the first of them.
        for (int i = 0; i < m; ++i) where += (i ? " AND " : "") + keys[size_t(i)] + " = ?" + std::to_string(i + 1);
        sql = "SELECT " + cols + from + where + range + " ORDER BY " + Join(order, "") + " LIMIT 1";
    } else {
        // Finds the first row at or after the given key, built like StepSql with one select for
        // each level. For two fields a and b: a = ?1 AND b >= ?2 comes first, then a > ?1. Only
        // the last given field may be equal; at the levels before it, equal rows were already
        // covered.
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
    c->table->Stamp();
    sqlite3_stmt* st = c->table->Prepare(sql);
    if (!st) return kDbiStorageError;
    for (int i = 0; i < m; ++i) BindValue(st, i + 1, FieldValue(*c->table, keyBuffer, c->index.keyFields[i] - 1));
    // The bounds keep their numbers n + 2 and n + 3 even if only m fields are searched, because
    // RangeCond counts the fields of the index. The numbers between are simply not used.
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
    // The stored key and row id stay those of the row found. A forward read returns this row, a
    // backward one the row in front of it.
    c->pos.kind = Position::Before;
    return kDbiOk;
}

DbiResult DbiSetRange(DbiCurHandle cursor, bool keyItself, uint16_t, uint16_t, const void* key1, bool key1Included,
                      uint16_t, uint16_t, const void* key2, bool key2Included) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (keyItself) return Fail(kDbiNotSupported, c->table->path);
    if (c->indexId < 0) return Fail(kDbiIndexMissing, c->table->path);
    // The range works on the first key field alone; the values of further key fields in the
    // buffers are not looked at.
    size_t first = c->index.keyFields[0] - 1;
    // A null key leaves that side open, and two null keys are the same as no range.
    c->hasLow = key1 != nullptr;
    c->hasHigh = key2 != nullptr;
    if (key1) c->low = FieldValue(*c->table, key1, first);
    if (key2) c->high = FieldValue(*c->table, key2, first);
    c->lowIncl = key1Included;
    c->highIncl = key2Included;
    c->ranged = c->hasLow || c->hasHigh;
    // The old positions were counted in another range. The order is dropped and the SQL written
    // again after all the flags are set, since BuildSql reads them; the cursor then starts before
    // the first row of the range.
    c->rangeOrder = OrderCache{};
    BuildSql(*c);
    c->pos = Position{};
    return kDbiOk;
}

DbiResult DbiResetRange(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    c->ranged = c->hasLow = c->hasHigh = false;
    c->rangeOrder = OrderCache{};
    BuildSql(*c);
    c->pos = Position{};
    return kDbiOk;
}

DbiResult DbiInitRecord(DbiCurHandle cursor, void* buf) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!buf) return Fail(kDbiInvalidParam);
    std::memset(buf, 0, c->table->recordSize);
    uint32_t magic = kRecMagic, count = uint32_t(c->table->fields.size());
    std::memcpy(buf, &magic, 4);
    std::memcpy(Bytes(buf) + 4, &count, 4);
    // A new record starts with all fields blank: three fields give (1 << 3) - 1 = 7. From 64
    // fields on all bits are set directly, because shifting a 64-bit number by 64 is undefined.
    // The row id stays 0, which marks the record as not stored.
    SetBufferBlank(buf, count >= 64 ? ~0ull : ((uint64_t(1) << count) - 1));
    return kDbiOk;
}

DbiResult DbiInsertRecord(DbiCurHandle cursor, DbiLockType lock, void* buf) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!buf) return Fail(kDbiInvalidParam);
    if (c->readOnly) return Fail(kDbiTableReadOnly, c->table->path);
    Table& t = *c->table;
    // Takes the values from the buffer before any transaction is opened, which keeps the write
    // short.
    RowImage img = ImageOf(*c, buf, true);
    std::string sql = "INSERT INTO " + t.schema + ".data(_blank";
    std::string vals = "?1";
    for (size_t f = 0; f < t.fields.size(); ++f) {
        sql += ", " + t.fields[f].column;
        vals += ", ?" + std::to_string(f + 2);
    }
    sql += ") VALUES(" + vals + ")";
    std::unique_ptr<WriteScope> scope;
    // A transaction is needed only if more than one statement has to succeed together: drawing a
    // number and inserting, or inserting and updating _count. Inside the caller's transaction the
    // count is only added up in memory, so a table without auto-increment needs no scope there.
    if (t.hasAutoInc || (t.rowCounter && !InTransaction(t))) {
        scope = std::make_unique<WriteScope>(t, t.hasAutoInc);
        if (!scope->ok()) return Fail(kDbiBusy, t.path);
    }
    if (t.hasAutoInc) {
        for (size_t f = 0; f < t.fields.size(); ++f) {
            const FieldInfo& fi = t.fields[f];
            if (fi.desc.type == kFldInt32 && fi.desc.subType == kFldSubAutoInc) {
                int64_t next = 0;
                // Leaving here, or at any error below, destroys the scope, which takes back the
                // number already noted in _meta.
                if (DbiResult r = NextAutoInc(t, fi, &next)) return r;
                img.values[f].kind = Value::Int;
                img.values[f].i = next;
                // The assigned number replaces whatever the buffer held, so the field is no longer
                // blank even if the caller left it so.
                img.blank &= ~(uint64_t(1) << f);
            }
        }
    }
    sqlite3_stmt* st = t.Prepare(sql);
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, int64_t(img.blank));
    for (size_t f = 0; f < t.fields.size(); ++f) BindValue(st, int(f) + 2, img.values[f]);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        DbiResult r = MapSqlite(rc, t.conn, t.path);
        return r;
    }
    int64_t rid = sqlite3_last_insert_rowid(t.conn);
    // Before the commit, so that the row and the stored count reach the file together.
    if (DbiResult r = CountWrite(t, 1)) return r;
    if (scope) {
        if (DbiResult r = scope->Commit()) {
            // The savepoint was not released, so the row does not count. CountWrite had added it
            // to pendingRows, and that is taken back.
            if (InTransaction(t) && t.rowCounter) --t.pendingRows;
            return r;
        }
    }
    t.Touch();
    c->row = img.values;
    c->rowBlank = img.blank;
    c->rowRid = rid;
    // Touch() came first, so this is the stamp after the insert and the cached row counts as
    // current. Taken before Touch(), it would be out of date at once.
    c->rowStamp = t.Stamp();
    PlaceOnRow(*c);
    // From now on the buffer stands for a stored row, and DbiOpenBlob with it reads the BLOB from
    // the table.
    SetBufferRid(buf, rid);
    if (lock == kDbiWriteLock) return LockCurrent(*c);
    return kDbiOk;
}

DbiResult DbiModifyRecord(DbiCurHandle cursor, void* buf, bool freeLock) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!buf) return Fail(kDbiInvalidParam);
    if (c->pos.kind != Position::On) return Fail(kDbiNoCurrentRecord, c->table->path);
    Table& t = *c->table;
    int64_t rid = c->pos.rid;
    // Comes before anything is built or written: a row held by someone else must not be changed.
    if (DbiResult r = TestWritable(*c, rid)) return r;
    RowImage img = ImageOf(*c, buf, false);
    std::string sql = "UPDATE " + t.schema + ".data SET _blank = ?1";
    for (size_t f = 0; f < t.fields.size(); ++f) {
        if (t.fields[f].desc.type == kFldBlob &&
            std::find(img.blobFields.begin(), img.blobFields.end(), int(f)) == img.blobFields.end()) {
            continue;  // a BLOB not opened for writing keeps its contents
        }
        sql += ", " + t.fields[f].column + " = ?" + std::to_string(f + 2);
    }
    // The row id takes the number after the last field: with three fields, ?1 is the blank bits,
    // ?2 to ?4 are the fields and ?5 is the row id.
    sql += " WHERE rid = ?" + std::to_string(t.fields.size() + 2);
    sqlite3_stmt* st = t.Prepare(sql);
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, int64_t(img.blank));
    // Binds a value for skipped BLOBs too. Their numbers do not occur in the SQL, so this has no
    // effect, and the numbering stays the same for every combination of BLOBs.
    for (size_t f = 0; f < t.fields.size(); ++f) BindValue(st, int(f) + 2, img.values[f]);
    sqlite3_bind_int64(st, int(t.fields.size()) + 2, rid);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    // SQLite counts rows that matched, even if their values stayed the same. 0 therefore means
    // that the row no longer exists.
    bool changed = sqlite3_changes(t.conn) > 0;
    t.Touch();
    // erase() tells whether this cursor held the lock, so UnlockRow is called only for a lock of
    // its own.
    if (freeLock && c->locks.erase(rid)) TheEngine().locks.UnlockRow(t.path, rid, c);
    if (!changed) {
        c->pos.kind = Position::Before;
        return Fail(kDbiRecordDeleted, t.path);
    }
    c->row = img.values;
    c->rowBlank = img.blank;
    c->rowRid = rid;
    c->rowStamp = ~0ull;  // BLOB columns were not all read back
    // The change may have moved the row within the index. With the new key the next step goes on
    // from its new place.
    c->pos.key = KeyOfRow(*c, c->row);
    return kDbiOk;
}

DbiResult DbiDeleteRecord(DbiCurHandle cursor, void*) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (c->pos.kind != Position::On) return Fail(kDbiNoCurrentRecord, c->table->path);
    Table& t = *c->table;
    int64_t rid = c->pos.rid;
    if (DbiResult r = TestWritable(*c, rid)) return r;
    std::unique_ptr<WriteScope> scope;
    // Deleting and updating _count have to be committed together. Nothing is read beforehand, so
    // the scope begins without taking the write lock at once.
    if (t.rowCounter && !InTransaction(t)) {
        scope = std::make_unique<WriteScope>(t, false);
        if (!scope->ok()) return Fail(kDbiBusy, t.path);
    }
    sqlite3_stmt* st = t.Prepare("DELETE FROM " + t.schema + ".data WHERE rid = ?1");
    if (!st) return kDbiStorageError;
    sqlite3_bind_int64(st, 1, rid);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    bool deleted = sqlite3_changes(t.conn) > 0;
    // If someone else deleted the row first, the count must not go down a second time; a change of
    // 0 does nothing.
    if (DbiResult r = CountWrite(t, deleted ? -1 : 0)) return r;
    if (scope) {
        if (DbiResult r = scope->Commit()) return r;
    }
    t.Touch();
    // The row id and key stay in the position after the lock is gone, so a forward step finds the
    // row that followed the deleted one.
    if (c->locks.erase(rid)) TheEngine().locks.UnlockRow(t.path, rid, c);
    c->pos.kind = Position::Before;  // the gap where the row stood
    return deleted ? kDbiOk : Fail(kDbiRecordDeleted, t.path);
}

DbiResult DbiRelRecordLock(DbiCurHandle cursor, bool all) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (all) {
        ReleaseCursorLocks(*c);
        return kDbiOk;
    }
    // A gap is accepted as well, since it still names a row id: after DbiSetToKey that is the row
    // found, and the cursor may hold its lock.
    if (c->pos.kind != Position::On && c->pos.kind != Position::Before) return Fail(kDbiNoCurrentRecord);
    if (!c->locks.erase(c->pos.rid)) return Fail(kDbiNotLocked, c->table->path);
    TheEngine().locks.UnlockRow(c->table->path, c->pos.rid, c);
    return kDbiOk;
}

DbiResult DbiSaveChanges(DbiCurHandle cursor) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    (void)c;  // every write is on disk when its statement or transaction ends
    return kDbiOk;
}

// ===== fields ===============================================================================
DbiResult DbiGetField(DbiCurHandle cursor, uint16_t fieldNum, const void* buf, void* dest, bool* blank) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    const FieldInfo* f = FieldOf(*c, fieldNum);
    if (!f) return Fail(kDbiInvalidField, c->table->path);
    if (!buf) return Fail(kDbiInvalidParam);
    if (f->desc.type == kFldBlob) return Fail(kDbiNotSupported, c->table->path, f->desc.name);
    const uint8_t* p = Bytes(buf) + f->desc.offset;
    bool isBlank = BufferBlank(buf) & (uint64_t(1) << (fieldNum - 1));
    // A text that begins with a zero is blank even if its bit is not set, for instance after an
    // empty string was put into it.
    if (IsText(*f) && p[0] == 0) isBlank = true;
    if (blank) *blank = isBlank;
    if (dest) {
        if (IsText(*f)) {
            // dest needs room for the text and its closing zero. Other types are copied in their
            // full length, so there dest must be as large as the field. Both dest and blank may be
            // null if the caller wants only the other.
            size_t n = strnlen(reinterpret_cast<const char*>(p), f->desc.length);
            std::memcpy(dest, p, n);
            static_cast<char*>(dest)[n] = 0;
        } else {
            std::memcpy(dest, p, f->desc.length);
        }
    }
    return kDbiOk;
}

DbiResult DbiPutField(DbiCurHandle cursor, uint16_t fieldNum, void* buf, const void* source) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    const FieldInfo* f = FieldOf(*c, fieldNum);
    if (!f) return Fail(kDbiInvalidField, c->table->path);
    if (!buf) return Fail(kDbiInvalidParam);
    if (f->desc.type == kFldBlob) return Fail(kDbiNotSupported, c->table->path, f->desc.name);
    uint64_t bits = BufferBlank(buf);
    uint64_t bit = uint64_t(1) << (fieldNum - 1);
    uint8_t* p = Bytes(buf) + f->desc.offset;
    std::memset(p, 0, f->desc.length);
    // No source means blank: the field has been cleared above and its bit is set. This is how a
    // number becomes blank and not 0.
    if (!source) {
        SetBufferBlank(buf, bits | bit);
        return kDbiOk;
    }
    if (IsText(*f)) {
        std::string_view text(static_cast<const char*>(source),
                              strnlen(static_cast<const char*>(source), f->desc.length - 1 + 4096));
        // Cut three times: to the field's units, then to its bytes with one left for the closing
        // zero, then once more through Utf8PrefixBytes, because the byte cut may fall inside a
        // character.
        size_t n = Utf8PrefixBytes(text, f->desc.units1);
        n = std::min(n, size_t(f->desc.length - 1));
        n = Utf8PrefixBytes(text.substr(0, n), f->desc.units1);
        std::memcpy(p, text.data(), n);
    } else {
        std::memcpy(p, source, f->desc.length);
    }
    SetBufferBlank(buf, bits & ~bit);
    return kDbiOk;
}

// ===== BLOBs ================================================================================
namespace {

// Finds the copy that DbiOpenBlob made for this buffer and field. The pointer stays good only
// until the BLOB is freed or opened again.
DbiResult BlobOf(Cursor& c, const void* buf, uint16_t fieldNum, Blob** out) {
    const FieldInfo* f = FieldOf(c, fieldNum);
    if (!f || f->desc.type != kFldBlob) return Fail(kDbiInvalidField, c.table->path);
    auto it = c.blobs.find({buf, fieldNum});
    if (it == c.blobs.end()) return Fail(kDbiBlobNotOpen, c.table->path, f->desc.name);
    *out = &it->second;
    return kDbiOk;
}

}  // namespace

DbiResult DbiOpenBlob(DbiCurHandle cursor, void* buf, uint16_t fieldNum, DbiOpenMode mode) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    const FieldInfo* f = FieldOf(*c, fieldNum);
    if (!f || f->desc.type != kFldBlob) return Fail(kDbiInvalidField, c->table->path);
    if (!buf) return Fail(kDbiInvalidParam);
    if (mode == kDbiReadWrite && c->readOnly) return Fail(kDbiTableReadOnly, c->table->path);
    Blob blob;
    blob.writable = mode == kDbiReadWrite;
    int64_t rid = BufferRid(buf);
    // Row id 0 is a record not stored yet: there is nothing to read and the BLOB starts empty.
    // Otherwise the whole content is loaded into memory. If the row has been deleted meanwhile,
    // the step ends without a row and the BLOB is empty too.
    if (rid != 0) {
        Table& t = *c->table;
        sqlite3_stmt* st = t.Prepare("SELECT " + f->column + " FROM " + t.schema + ".data WHERE rid = ?1");
        if (!st) return kDbiStorageError;
        sqlite3_bind_int64(st, 1, rid);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const void* b = sqlite3_column_blob(st, 0);
            blob.data.assign(b ? static_cast<const char*>(b) : "", size_t(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_reset(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    }
    // Opening the same field again replaces the earlier copy, along with changes that were not
    // stored. Changes reach the table only when the record is inserted or modified with this
    // buffer.
    c->blobs[{buf, fieldNum}] = std::move(blob);
    return kDbiOk;
}

DbiResult DbiGetBlobSize(DbiCurHandle cursor, const void* buf, uint16_t fieldNum, uint32_t* size) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!size) return Fail(kDbiInvalidParam);
    Blob* b = nullptr;
    if (DbiResult r = BlobOf(*c, buf, fieldNum, &b)) return r;
    *size = uint32_t(b->data.size());
    return kDbiOk;
}

DbiResult DbiGetBlob(DbiCurHandle cursor, const void* buf, uint16_t fieldNum, uint32_t offset, uint32_t length,
                     void* dest, uint32_t* got) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Blob* b = nullptr;
    if (DbiResult r = BlobOf(*c, buf, fieldNum, &b)) return r;
    // An offset equal to the size is allowed and gives 0 bytes, so a reader can go on in pieces
    // until nothing comes. With 10 bytes, offset 8 and length 5 give 2.
    if (offset > b->data.size()) return Fail(kDbiInvalidBlobOffset, c->table->path);
    uint32_t n = uint32_t(std::min<size_t>(length, b->data.size() - offset));
    if (n && !dest) return Fail(kDbiInvalidParam);
    if (n) std::memcpy(dest, b->data.data() + offset, n);
    if (got) *got = n;
    return kDbiOk;
}

DbiResult DbiPutBlob(DbiCurHandle cursor, void* buf, uint16_t fieldNum, uint32_t offset, uint32_t length,
                     const void* source) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Blob* b = nullptr;
    if (DbiResult r = BlobOf(*c, buf, fieldNum, &b)) return r;
    if (!b->writable) return Fail(kDbiBlobReadOnly, c->table->path);
    if (length && !source) return Fail(kDbiInvalidParam);
    // Writing may start at the end at most, so a BLOB grows without gaps.
    if (offset > b->data.size()) return Fail(kDbiInvalidBlobOffset, c->table->path);
    // The sum is formed in size_t, since two 32-bit numbers could wrap round. With 10 bytes,
    // writing 5 at offset 8 makes it 13 long; writing inside the BLOB does not shorten it.
    if (offset + size_t(length) > b->data.size()) b->data.resize(offset + size_t(length));
    if (length) std::memcpy(b->data.data() + offset, source, length);
    return kDbiOk;
}

DbiResult DbiTruncateBlob(DbiCurHandle cursor, void* buf, uint16_t fieldNum, uint32_t length) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Blob* b = nullptr;
    if (DbiResult r = BlobOf(*c, buf, fieldNum, &b)) return r;
    if (!b->writable) return Fail(kDbiBlobReadOnly, c->table->path);
    // Only shortens; a length beyond the end changes nothing and is no error.
    if (length < b->data.size()) b->data.resize(length);
    return kDbiOk;
}

DbiResult DbiFreeBlob(DbiCurHandle cursor, void* buf, uint16_t fieldNum) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Blob* b = nullptr;
    if (DbiResult r = BlobOf(*c, buf, fieldNum, &b)) return r;
    // Drops the copy in memory without writing it. A changed BLOB must therefore be freed after
    // the record has been stored, not before.
    c->blobs.erase({buf, fieldNum});
    return kDbiOk;
}

// ===== character sets =========================================================================
namespace {
struct LanguageDriver {};
// Exists only to have an address: DbiGetLdObj hands it out as a handle that is not null, and the
// two conversions do not look at it.
LanguageDriver g_driver;

// Both directions use this, and the text stays as it is: it is copied, not recoded, so dataLoss is
// always false. Length 0 means the whole string; otherwise at most that many bytes are taken, cut
// through Utf8PrefixBytes. dest needs one byte more than that for the closing zero.
DbiResult CopyConverted(char* dest, const char* src, uint32_t length, bool* dataLoss) {
    if (!dest || !src) return Fail(kDbiInvalidParam);
    size_t n = std::strlen(src);
    if (length) n = Utf8PrefixBytes(std::string_view(src, std::min<size_t>(n, length)), SIZE_MAX);
    // memmove, because callers may convert a text in place with dest and src the same.
    std::memmove(dest, src, n);
    dest[n] = 0;
    if (dataLoss) *dataLoss = false;
    return kDbiOk;
}
}  // namespace

DbiResult DbiGetLdObj(DbiCurHandle cursor, DbiObjHandle* languageDriver) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    (void)c;
    if (!languageDriver) return Fail(kDbiInvalidParam);
    *languageDriver = reinterpret_cast<DbiObjHandle>(&g_driver);
    return kDbiOk;
}

DbiResult DbiNativeToAnsi(DbiObjHandle, char* ansi, const char* native, uint32_t length, bool* dataLoss) {
    ENGINE_ENTRY;
    return CopyConverted(ansi, native, length, dataLoss);
}

DbiResult DbiAnsiToNative(DbiObjHandle, char* native, const char* ansi, uint32_t length, bool* dataLoss) {
    ENGINE_ENTRY;
    return CopyConverted(native, ansi, length, dataLoss);
}

// ===== errors =================================================================================
namespace {
// dest must hold kDbiMaxMsg bytes. Longer texts are shortened to leave room for the closing zero.
void CopyOut(char* dest, std::string_view text) {
    size_t n = Utf8PrefixBytes(text.substr(0, std::min(text.size(), size_t(kDbiMaxMsg - 1))), SIZE_MAX);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}
}  // namespace

DbiResult DbiGetErrorInfo(bool, DbiErrorInfo* info) {
    // No check for initialized, so the reason of a failed DbiInitFn can still be asked for. A null
    // pointer is answered without Fail, which would replace the very error the caller is asking
    // about.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    if (!info) return kDbiInvalidParam;
    *info = DbiErrorInfo{};
    // The last failure: its code and the storage layer's own words, when it gave any.
    info->errorCode = LastErrorCode();
    CopyOut(info->codeText, LastErrorDetail());
    return kDbiOk;
}

DbiResult DbiGetErrorString(DbiResult code, char* message) {
    if (!message) return kDbiInvalidParam;
    CopyOut(message, ErrorMessage(code));
    return kDbiOk;
}

DbiResult DbiGetErrorContext(int16_t context, char* text) {
    if (!text) return kDbiInvalidParam;
    CopyOut(text, LastErrorContext(context));
    return kDbiOk;
}

// ===== transactions ===========================================================================
DbiResult DbiBeginTran(DbiDbHandle dbh, DbiTranHandle* transaction) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    // One transaction for each database handle; they do not nest.
    if (db->inTransaction) return Fail(kDbiTransactionActive);
    // IMMEDIATE takes the write lock now, so another program's lock shows up here and not in the
    // middle of the caller's changes.
    if (DbiResult r = db->Exec("BEGIN IMMEDIATE")) return r;
    db->inTransaction = true;
    if (transaction) *transaction = ++db->transactionId;
    return kDbiOk;
}

DbiResult DbiEndTran(DbiDbHandle dbh, DbiTranHandle, DbiTranEnd end) {
    ENGINE_ENTRY;
    Database* db = CheckDb(dbh);
    if (!db) return Fail(kDbiInvalidHandle);
    if (!db->inTransaction) return Fail(kDbiNoTransaction);
    DbiResult r = kDbiOk;
    if (end == kDbiTranCommit) {
        // The counts added up by CountWrite are written just before the COMMIT and so become part
        // of it. After the first failure the rest are skipped and everything is rolled back. This
        // has to happen while inTransaction is still set, because InTransaction() picks out the
        // tables concerned.
        for (auto& [path, t] : db->tables) {
            if (r == kDbiOk && InTransaction(*t) && t->pendingRows != 0) r = WriteRowCount(*t, t->pendingRows);
        }
        if (r == kDbiOk) r = db->Exec("COMMIT");
        if (r != kDbiOk) db->Exec("ROLLBACK");
    } else {
        r = db->Exec("ROLLBACK");
    }
    // The transaction is over whatever the result; after a failed commit the rollback has ended
    // it.
    db->inTransaction = false;
    for (auto& [path, t] : db->tables) {
        // Written or rolled back, the pending numbers must not be counted again. Touch() makes
        // remembered rows, orders and counts out of date, since after a rollback they could show
        // rows that no longer exist.
        t->pendingRows = 0;
        t->Touch();
    }
    return r;
}
