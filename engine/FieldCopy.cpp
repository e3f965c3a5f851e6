// Record buffers and field copies: the layout of a buffer, moving values between buffers, rows
// and SQL, and every copy into a caller's memory.
#include <algorithm>
#include <cstring>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"
#include "platform/TextCase.h"

using namespace eng;

namespace eng {

// Fields sit at 8-byte boundaries after the header, each with the room its type needs.
void LayoutFields(std::vector<FieldInfo>& fields, uint32_t* recordSize) {
    uint32_t at = kRecHeader;
    for (FieldInfo& f : fields) {
        uint32_t len = 0;
        switch (f.desc.type) {
        case kFldZString: len = DbiTextBytes(f.desc.units1); break;
        case kFldInt16: len = 2; break;
        case kFldInt32: len = 4; break;
        case kFldFloat: len = 8; break;
        case kFldBytes: len = f.desc.units1; break;
        case kFldBlob: len = 8; break;
        default: len = 8; break;
        }
        at = (at + 7) & ~7u;
        f.desc.offset = at;
        f.desc.length = len;
        at += len;
    }
    *recordSize = (at + 7) & ~7u;
}

// A caller's destination for a field holds the field's room in the record buffer (its type's
// size; for text DbiTextBytes(units1), the terminator included) and never more is written.
// The room comes from a description checked on open, so a file cannot make it larger than the
// caller's own description of the field.
void CopyFieldOut(const FieldInfo& f, const uint8_t* from, void* dest) {
    if (IsText(f)) {
        size_t n = strnlen(reinterpret_cast<const char*>(from), f.desc.length - 1);
        std::memcpy(dest, from, n);
        static_cast<char*>(dest)[n] = 0;
    } else {
        std::memcpy(dest, from, f.desc.length);
    }
}

namespace {
// Sets `v` to the value of field `f` (0-based) in a buffer, in the room `v` already has.
void ReadFieldValue(const Table& t, const void* buf, size_t f, Value& v) {
    const FieldInfo& fi = t.fields[f];
    const uint8_t* p = Bytes(buf) + fi.desc.offset;
    switch (fi.desc.type) {
    case kFldZString:
        v.kind = Value::Text;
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
}
}  // namespace

// The value of field `f` (0-based) in a buffer.
Value FieldValue(const Table& t, const void* buf, size_t f) {
    Value v;
    ReadFieldValue(t, buf, f, v);
    return v;
}

// A value as a whole number: a real one cut toward zero, within the 64-bit range (as SQLite
// converts it; a cast of a real past that range would be undefined).
static int64_t WholeNumber(const Value& v) {
    if (v.kind != Value::Real) return v.i;
    if (!(v.d == v.d)) return 0;
    if (v.d >= 9223372036854775807.0) return INT64_MAX;
    if (v.d <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(v.d);
}

void StoreValue(const Table& t, void* buf, size_t f, const Value& v) {
    const FieldInfo& fi = t.fields[f];
    uint8_t* p = Bytes(buf) + fi.desc.offset;
    std::memset(p, 0, fi.desc.length);
    switch (fi.desc.type) {
    case kFldZString: {
        const size_t n = Utf8PrefixBytes(v.s, fi.desc.units1, fi.desc.length - 1);
        std::memcpy(p, v.s.data(), n);
        break;
    }
    case kFldInt16: {
        int16_t x = int16_t(WholeNumber(v));
        std::memcpy(p, &x, 2);
        break;
    }
    case kFldInt32: {
        int32_t x = int32_t(WholeNumber(v));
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

void BindValue(sqlite3_stmt* st, int at, const Value& v, sqlite3_destructor_type keep) {
    switch (v.kind) {
    case Value::Int: sqlite3_bind_int64(st, at, v.i); break;
    case Value::Real: sqlite3_bind_double(st, at, v.d); break;
    case Value::Text: sqlite3_bind_text(st, at, v.s.data(), int(v.s.size()), keep); break;
    case Value::Bytes: sqlite3_bind_blob(st, at, v.s.data(), int(v.s.size()), keep); break;
    case Value::Null: sqlite3_bind_null(st, at); break;
    }
}

void ReadValue(const FieldInfo& fi, sqlite3_stmt* st, int col, Value& v) {
    // The column's value is taken once and read through the value calls: each column call
    // looks the column up again and checks the connection's state, which a row of many fields
    // pays for several times a field. The engine's one lock keeps every other thread out.
    sqlite3_value* cell = sqlite3_column_value(st, col);
    // A file written by the engine stores each field as its type says. One written by anyone
    // else may hold, say, a text in a number's column: the record buffer gets the converted
    // value, as ever, but the value keeps the kind it is stored as, so that a key bound from it
    // finds the row again in the order the file keeps (a converted key would put the row
    // elsewhere, and a walk that goes on from there could come round to rows it already gave).
    const int stored = sqlite3_value_type(cell);
    auto storedKind = [&](Value::Kind declared) {
        switch (stored) {
        case SQLITE_INTEGER: return Value::Int;
        case SQLITE_FLOAT: return Value::Real;
        case SQLITE_TEXT: return Value::Text;
        case SQLITE_BLOB: return Value::Bytes;
        case SQLITE_NULL: return Value::Null;
        default: return declared;
        }
    };
    switch (fi.desc.type) {
    case kFldZString: {
        const unsigned char* s = sqlite3_value_text(cell);
        v.s.assign(s ? reinterpret_cast<const char*>(s) : "", size_t(sqlite3_value_bytes(cell)));
        v.kind = storedKind(Value::Text);
        v.i = v.kind == Value::Int ? sqlite3_value_int64(cell) : 0;
        v.d = v.kind == Value::Real ? sqlite3_value_double(cell) : 0;
        break;
    }
    case kFldInt16:
    case kFldInt32:
    case kFldFloat: {
        v.i = sqlite3_value_int64(cell);
        v.d = sqlite3_value_double(cell);
        const Value::Kind declared = fi.desc.type == kFldFloat ? Value::Real : Value::Int;
        v.kind = storedKind(declared);
        if (v.kind == Value::Text || v.kind == Value::Bytes) {
            const void* b = sqlite3_value_blob(cell);
            v.s.assign(b ? static_cast<const char*>(b) : "", b ? size_t(sqlite3_value_bytes(cell)) : 0);
        } else {
            v.s.clear();
        }
        break;
    }
    case kFldBytes: {
        const void* b = sqlite3_value_blob(cell);
        v.s.assign(b ? static_cast<const char*>(b) : "", b ? size_t(sqlite3_value_bytes(cell)) : 0);
        v.kind = storedKind(Value::Bytes);
        v.i = v.kind == Value::Int ? sqlite3_value_int64(cell) : 0;
        v.d = v.kind == Value::Real ? sqlite3_value_double(cell) : 0;
        break;
    }
    case kFldBlob: {
        // Kept with the row, so that opening the BLOB of a row just read needs no query.
        const void* b = sqlite3_value_blob(cell);
        v.kind = b ? Value::Bytes : Value::Null;
        v.s.assign(b ? static_cast<const char*>(b) : "", b ? size_t(sqlite3_value_bytes(cell)) : 0);
        break;
    }
    default: v.kind = Value::Null; break;
    }
}

// Reads the row a statement stands on (columns: rid, _blank, fields...).
void ReadRow(const Table& t, sqlite3_stmt* st, std::vector<Value>& row, uint64_t& blank, int64_t& rid) {
    rid = sqlite3_column_int64(st, 0);
    blank = uint64_t(sqlite3_column_int64(st, 1));
    row.resize(t.fields.size());
    for (size_t f = 0; f < t.fields.size(); ++f) ReadValue(t.fields[f], st, int(f) + 2, row[f]);
}

void RowToBuffer(const Table& t, const std::vector<Value>& row, uint64_t blank, int64_t rid, void* buf) {
    std::memset(buf, 0, t.recordSize);
    uint32_t magic = kRecMagic, count = uint32_t(t.fields.size());
    std::memcpy(buf, &magic, 4);
    std::memcpy(Bytes(buf) + 4, &count, 4);
    SetBufferRid(buf, rid);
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

RowImage ImageOf(Cursor& c, const void* buf, bool insert) {
    Table& t = *c.table;
    RowImage img;
    img.values.resize(t.fields.size());
    uint64_t bits = BufferBlank(buf);
    for (size_t f = 0; f < t.fields.size(); ++f) {
        const FieldInfo& fi = t.fields[f];
        if (fi.desc.type == kFldBlob) {
            auto it = c.blobs.find({buf, fi.desc.fieldNum});
            if (it != c.blobs.end() && it->second.writable) {
                img.values[f].kind = it->second.data.empty() ? Value::Null : Value::Bytes;
                img.values[f].s = it->second.data;
                img.blobFields.push_back(int(f));
            } else if (insert) {
                img.blobFields.push_back(int(f));  // a new row's BLOB starts empty
            }
            continue;
        }
        bool blank = bits & (uint64_t(1) << f);
        // Each value is written in place: a row image is made for every row written.
        Value& v = img.values[f];
        if (blank) {
            v.kind = IsText(fi) ? Value::Text : fi.desc.type == kFldBytes ? Value::Bytes
                     : fi.desc.type == kFldFloat                          ? Value::Real
                                                                          : Value::Int;
            if (IsNumber(fi)) img.blank |= uint64_t(1) << f;
        } else {
            ReadFieldValue(t, buf, f, v);
        }
    }
    return img;
}


}  // namespace eng

DbiResult DbiInitRecord(DbiCurHandle cursor, void* buf) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    if (!buf) return Fail(kDbiInvalidParam);
    std::memset(buf, 0, c->table->recordSize);
    uint32_t magic = kRecMagic, count = uint32_t(c->table->fields.size());
    std::memcpy(buf, &magic, 4);
    std::memcpy(Bytes(buf) + 4, &count, 4);
    SetBufferBlank(buf, count >= 64 ? ~0ull : ((uint64_t(1) << count) - 1));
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
    if (IsText(*f) && p[0] == 0) isBlank = true;
    if (blank) *blank = isBlank;
    if (dest) CopyFieldOut(*f, p, dest);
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
    if (!source) {
        std::memset(p, 0, f->desc.length);
        SetBufferBlank(buf, bits | bit);
        return kDbiOk;
    }
    if (IsText(*f)) {
        std::string_view text(static_cast<const char*>(source),
                              strnlen(static_cast<const char*>(source), f->desc.length - 1 + 4096));
        const size_t n = Utf8PrefixBytes(text, f->desc.units1, f->desc.length - 1);
        // The text, then zeros to the field's end (the terminator among them).
        std::memmove(p, text.data(), n);
        std::memset(p + n, 0, f->desc.length - n);
    } else {
        std::memmove(p, source, f->desc.length);
    }
    SetBufferBlank(buf, bits & ~bit);
    return kDbiOk;
}


// ===== character sets =========================================================================
namespace {
struct LanguageDriver {};
LanguageDriver g_driver;

DbiResult CopyConverted(char* dest, const char* src, uint32_t length, bool* dataLoss) {
    if (!dest || !src) return Fail(kDbiInvalidParam);
    size_t n = std::strlen(src);
    if (length) n = Utf8FitBytes(std::string_view(src, n), length);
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
