// Scans: a run of rows in a cursor's order read for a few fields only, the cursor left on the
// last one. A search through a whole table looks at one or two texts of every row; reading
// each row whole, through the record buffer, costs several times the reading itself.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"

using namespace eng;

namespace {

// The queries reading on from the cursor's place, in turn, each as far as the run needs: the
// row id, then the fields asked for; the key values are bound as the cursor's step queries bind
// them, the size of what is left of the run last. Each is a query of its own rather than one
// compound of subqueries: a compound hands every row through a copy of each of its columns,
// which costs more than reading the row.
std::vector<std::string> ScanSql(const Cursor& c, bool forward, const std::string& columns, int* limitParameter) {
    std::vector<std::string> keys = KeyExprs(c);
    const size_t n = keys.size();
    keys.push_back("rid");
    *limitParameter = int(n) + 4;
    const std::string limit = "?" + std::to_string(*limitParameter);
    const std::string from = " FROM " + c.table->schema + ".data";
    auto order = [&](size_t from) {
        std::string s;
        for (size_t i = from; i < keys.size(); ++i) s += (s.empty() ? "" : ", ") + keys[i] + (forward ? "" : " DESC");
        return s;
    };
    const std::vector<std::string> keyExprs(keys.begin(), keys.begin() + std::ptrdiff_t(n));
    const bool fromEnd = c.pos.kind == Position::Bof || c.pos.kind == Position::Eof;
    if (fromEnd) {
        std::string range = RangeCond(c, keyExprs, false);
        return {"SELECT " + columns + from + (range.empty() ? "" : " WHERE " + range) + " ORDER BY " + order(0) +
                " LIMIT " + limit};
    }
    // On a row: the rows after it, those that share its first j keys before those that share
    // fewer. In the gap before a key (after a seek or a delete): going forward, the row of that
    // key is the first; going backward, the row before it.
    const bool inclusive = forward && c.pos.kind == Position::Before;
    const std::string range = RangeCond(c, keyExprs, true);
    std::vector<std::string> queries;
    for (size_t j = n + 1; j-- > 0;) {
        std::string cond;
        for (size_t i = 0; i < j; ++i) cond += keys[i] + " = ?" + std::to_string(i + 1) + " AND ";
        const char* op = forward ? (inclusive && j == n ? " >= ?" : " > ?") : " < ?";
        cond += keys[j] + op + std::to_string(j + 1);
        cond += range;
        queries.push_back("SELECT " + columns + from + " WHERE " + cond + " ORDER BY " + order(j) + " LIMIT " + limit);
    }
    return queries;
}

}  // namespace

DbiResult DbiScanFields(DbiCurHandle cursor, bool forward, uint16_t fieldCount, const uint16_t* fields,
                        uint32_t maxRows, DbiScanVisit visit, void* context, uint32_t* rowsRead) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (rowsRead) *rowsRead = 0;
    if (!visit || !rowsRead || !fields || fieldCount == 0 || fieldCount > kDbiMaxScanFields || maxRows == 0) {
        return Fail(kDbiInvalidParam);
    }
    Table& t = *c->table;
    // The row id, then the fields; the last row is read whole at the end, to stand on it.
    std::string columns = "rid";
    enum Kind : uint8_t { Text, Binary, Number };
    Kind kinds[kDbiMaxScanFields] = {};
    for (uint16_t i = 0; i < fieldCount; ++i) {
        const FieldInfo* f = FieldOf(*c, fields[i]);
        if (!f) return Fail(kDbiInvalidParam, t.path);
        columns += ", " + f->column;
        const uint16_t type = f->desc.type;
        kinds[i] = type == kFldBlob || type == kFldBytes                          ? Binary
                   : type == kFldFloat || type == kFldInt16 || type == kFldInt32 ? Number
                                                                                  : Text;
    }
    const uint64_t stamp = t.Stamp();
    c->DropAhead();
    c->DropScan();
    // Past the end already: nothing more to read.
    if ((forward && c->pos.kind == Position::Eof) || (!forward && c->pos.kind == Position::Bof)) return kDbiOk;
    int limitParameter = 0;
    const std::vector<std::string> queries = ScanSql(*c, forward, columns, &limitParameter);
    DbiScanValue values[kDbiMaxScanFields];
    uint32_t got = 0;
    int64_t last = 0;
    for (const std::string& sql : queries) {
        if (got == maxRows) break;
        sqlite3_stmt* st = t.Prepare(sql);
        if (!st) return kDbiStorageError;
        if (c->pos.kind == Position::On || c->pos.kind == Position::Before) {
            // Every query numbers its parameters alike; those a query does not use are left
            // unbound (binding past its last one is refused, harmlessly).
            int at = 1;
            for (const Value& v : c->pos.key) BindValue(st, at++, v);
            sqlite3_bind_int64(st, at, c->pos.rid);
        }
        BindRange(*c, st);
        sqlite3_bind_int64(st, limitParameter, maxRows - got);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            last = sqlite3_column_int64(st, 0);
            c->scanRids.push_back(last);
            for (uint16_t i = 0; i < fieldCount; ++i) {
                // One column call each, then the value's own (see ReadValue).
                sqlite3_value* cell = sqlite3_column_value(st, 1 + i);
                values[i] = DbiScanValue{"", 0, 0.0};
                if (kinds[i] == Number) {
                    values[i].number = sqlite3_value_double(cell);
                    continue;
                }
                // The same bytes a whole row's read takes (FieldCopy.cpp ReadRow).
                const void* p = kinds[i] == Binary ? sqlite3_value_blob(cell)
                                                   : static_cast<const void*>(sqlite3_value_text(cell));
                const int size = p ? sqlite3_value_bytes(cell) : 0;
                if (p && size > 0) {
                    values[i].data = static_cast<const char*>(p);
                    values[i].size = uint32_t(size);
                }
            }
            visit(context, got++, values);
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) return MapSqlite(rc, t.conn, t.path);
    }
    *rowsRead = got;
    // Reading the rows found (DbiSetToScanRow) needs nothing of the table but its rows: the
    // cursor's own moves below change none of them.
    c->scanStamp = stamp;
    if (got < maxRows) {
        // The order ended: the cursor is past it, as a step beyond the last row leaves it.
        c->pos = Position{};
        c->pos.kind = forward ? Position::Eof : Position::Bof;
        if (got == 0) return kDbiOk;
    }
    if (got == maxRows) {
        bool found = false;
        if (DbiResult r = FetchByRid(*c, last, &found)) return r;
        if (!found) return Fail(kDbiRecordDeleted, t.path);
        // The row's values keep the kinds they are stored as, so the next run starts after its
        // key as the file holds it.
        PlaceOnRow(*c);
    }
    return kDbiOk;
}

DbiResult DbiSetToScanRow(DbiCurHandle cursor, uint32_t row, void* recordBuffer) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Table& t = *c->table;
    // Rows written since (by anybody) may stand elsewhere in the order, or be gone.
    if (row >= c->scanRids.size() || c->scanStamp != t.Stamp()) return Fail(kDbiNoCurrentRecord, t.path);
    const int64_t rid = c->scanRids[row];
    if (c->pos.kind != Position::On || c->pos.rid != rid || c->rowRid != rid || c->rowStamp != c->scanStamp) {
        c->DropAhead();
        auto kept = std::find_if(c->scanKept.begin(), c->scanKept.begin() + std::ptrdiff_t(c->scanKeptCount),
                                 [rid](const Cursor::ScanKept& k) { return k.rid == rid && !k.taken; });
        if (kept != c->scanKept.begin() + std::ptrdiff_t(c->scanKeptCount)) {
            // The cursor's row so far leaves its storage for the next batch.
            c->row.swap(kept->kept.row);
            c->rowBlank = kept->kept.blank;
            c->rowRid = rid;
            c->rowStamp = c->scanStamp;
            kept->taken = true;
        } else {
            bool found = false;
            if (DbiResult r = FetchByRid(*c, rid, &found)) return r;
            if (!found) return Fail(kDbiNoCurrentRecord, t.path);
        }
        PlaceOnRow(*c);
    }
    if (recordBuffer) RowToBuffer(t, c->row, c->rowBlank, c->rowRid, recordBuffer);
    return kDbiOk;
}

DbiResult DbiReadScanRows(DbiCurHandle cursor, const uint32_t* rows, uint32_t count) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Table& t = *c->table;
    if (count > 0 && !rows) return Fail(kDbiInvalidParam, t.path);
    if (c->scanStamp != t.Stamp()) return Fail(kDbiNoCurrentRecord, t.path);
    for (uint32_t i = 0; i < count; ++i) {
        if (rows[i] >= c->scanRids.size()) return Fail(kDbiInvalidParam, t.path);
    }
    // A batch's parameters left unbound are NULL, which no row id equals.
    constexpr uint32_t kBatch = 32;
    c->scanKeptCount = 0;
    std::string sql = "SELECT " + t.ColumnList() + " FROM " + t.schema + ".data WHERE rid IN (?1";
    for (uint32_t i = 2; i <= kBatch; ++i) sql += ", ?" + std::to_string(i);
    sqlite3_stmt* st = t.Prepare(sql + ")");
    if (!st) return kDbiStorageError;
    for (uint32_t from = 0; from < count; from += kBatch) {
        sqlite3_clear_bindings(st);
        for (uint32_t i = from; i < count && i < from + kBatch; ++i) {
            sqlite3_bind_int64(st, int(i - from) + 1, c->scanRids[rows[i]]);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (c->scanKeptCount == c->scanKept.size()) c->scanKept.emplace_back();
            Cursor::ScanKept& slot = c->scanKept[c->scanKeptCount++];
            ReadRow(t, st, slot.kept.row, slot.kept.blank, slot.rid);
            slot.taken = false;
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            c->scanKeptCount = 0;
            return MapSqlite(rc, t.conn, t.path);
        }
    }
    return kDbiOk;
}
