// The schema of a table: its field and index descriptions as the file keeps them, and the
// checks a description must pass.
#include <cstdio>
#include <cstdlib>

#include "engine/EngineEntry.h"

namespace eng {

DbiResult Table::LoadSchema() {
    std::string s = schema;
    sqlite3_stmt* st = nullptr;
    auto prep = [&](const std::string& sql) {
        sqlite3_finalize(st);
        st = nullptr;
        return sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr);
    };
    int rc = prep("PRAGMA " + s + ".application_id");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return MapSqlite(rc, conn, path);
    }
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        DbiResult r = MapSqlite(rc, conn, path);
        sqlite3_finalize(st);
        return r == kDbiOk ? Fail(kDbiNotOurTable, path) : r;
    }
    if (sqlite3_column_int(st, 0) != kAppId) {
        sqlite3_finalize(st);
        return Fail(kDbiNotOurTable, path);
    }
    fields.clear();
    indexes.clear();
    hasAutoInc = false;
    rc = prep("SELECT num, name, type, subtype, units1, units2 FROM " + s +
              "._fields ORDER BY num");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return Fail(kDbiNotOurTable, path, sqlite3_errmsg(conn));
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        FieldInfo f;
        f.desc.fieldNum = uint16_t(sqlite3_column_int(st, 0));
        std::snprintf(f.desc.name, sizeof f.desc.name, "%s",
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        f.desc.type = uint16_t(sqlite3_column_int(st, 2));
        f.desc.subType = uint16_t(sqlite3_column_int(st, 3));
        f.desc.units1 = uint16_t(sqlite3_column_int(st, 4));
        f.desc.units2 = uint16_t(sqlite3_column_int(st, 5));
        f.column = "f" + std::to_string(f.desc.fieldNum);
        if (f.desc.type == kFldInt32 && f.desc.subType == kFldSubAutoInc) hasAutoInc = true;
        fields.push_back(std::move(f));
    }
    rc = prep("SELECT num, name, flags, keys FROM " + s + "._indexes ORDER BY num");
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return Fail(kDbiNotOurTable, path, sqlite3_errmsg(conn));
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        IndexInfo ix;
        ix.desc.indexId = uint16_t(sqlite3_column_int(st, 0));
        std::snprintf(ix.desc.name, sizeof ix.desc.name, "%s",
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        int flags = sqlite3_column_int(st, 2);
        ix.desc.primary = flags & 1;
        ix.desc.unique = flags & 2;
        ix.desc.caseInsensitive = flags & 4;
        ix.desc.maintained = true;
        std::string keys = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        size_t at = 0;
        while (at < keys.size() && ix.desc.keyFieldCount < kDbiMaxKeyFields) {
            ix.desc.keyFields[ix.desc.keyFieldCount++] = uint16_t(std::atoi(keys.c_str() + at));
            at = keys.find(',', at);
            if (at == std::string::npos) break;
            ++at;
        }
        ix.sqlName = "x" + std::to_string(ix.desc.indexId);
        indexes.push_back(std::move(ix));
    }
    // Files made before the row counter was kept are counted row by row instead.
    rc = prep("SELECT count(*) FROM " + s + ".sqlite_master WHERE type = 'table' AND name = '_count'");
    rowCounter = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
    rc = prep("PRAGMA " + s + ".schema_version");
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) schemaVersion = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    LayoutFields(fields, &recordSize);
    return kDbiOk;
}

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

}  // namespace eng
