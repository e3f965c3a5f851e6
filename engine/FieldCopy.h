#pragma once
// Record buffers and field copies. Every value that moves between a caller's record buffer, a
// row the engine read and an SQL statement passes through these, so the bounds live here once.
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineInternal.h"

namespace eng {

inline bool IsText(const FieldInfo& f) { return f.desc.type == kFldZString; }
inline bool IsNumber(const FieldInfo& f) {
    return f.desc.type == kFldInt16 || f.desc.type == kFldInt32 || f.desc.type == kFldFloat;
}

inline uint8_t* Bytes(void* b) { return static_cast<uint8_t*>(b); }
inline const uint8_t* Bytes(const void* b) { return static_cast<const uint8_t*>(b); }

// The header of a record buffer (see kRecHeader).
inline int64_t BufferRid(const void* buf) {
    int64_t rid;
    std::memcpy(&rid, Bytes(buf) + 8, 8);
    return rid;
}
inline void SetBufferRid(void* buf, int64_t rid) { std::memcpy(Bytes(buf) + 8, &rid, 8); }
inline uint64_t BufferBlank(const void* buf) {
    uint64_t bits;
    std::memcpy(&bits, Bytes(buf) + 16, 8);
    return bits;
}
inline void SetBufferBlank(void* buf, uint64_t bits) { std::memcpy(Bytes(buf) + 16, &bits, 8); }

// Copies a field of a record buffer to a caller's destination of the field's room.
void CopyFieldOut(const FieldInfo& f, const uint8_t* from, void* dest);
// The value of field `f` (0-based) in a buffer.
Value FieldValue(const Table& t, const void* buf, size_t f);
void StoreValue(const Table& t, void* buf, size_t f, const Value& v);
// `keep`: SQLITE_TRANSIENT (SQLite copies the text) or SQLITE_STATIC (the caller keeps `v`
// unchanged until the statement is reset and unbound).
void BindValue(sqlite3_stmt* st, int at, const Value& v, sqlite3_destructor_type keep = SQLITE_TRANSIENT);
// Reads the value of field `fi` from column `col` of the row a statement stands on.
void ReadValue(const FieldInfo& fi, sqlite3_stmt* st, int col, Value& v);
// Reads the row a statement stands on (columns: rid, _blank, fields...).
void ReadRow(const Table& t, sqlite3_stmt* st, std::vector<Value>& row, uint64_t& blank, int64_t& rid);
void RowToBuffer(const Table& t, const std::vector<Value>& row, uint64_t blank, int64_t rid, void* buf);

// The row a buffer describes, ready to bind: values, blank bits of numbers, BLOB contents.
struct RowImage {
    std::vector<Value> values;
    uint64_t blank = 0;
    std::vector<int> blobFields;  // 0-based fields whose BLOB is written
};
RowImage ImageOf(Cursor& c, const void* buf, bool insert);

}  // namespace eng
