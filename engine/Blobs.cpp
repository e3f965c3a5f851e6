// BLOB fields: a BLOB opened on a record buffer is read whole and written back with the row.
#include <algorithm>
#include <cstring>

#include "engine/EngineEntry.h"
#include "engine/FieldCopy.h"

using namespace eng;

// ===== BLOBs ================================================================================
namespace {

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
    const size_t index = size_t(fieldNum) - 1;
    if (rid != 0 && c->rowRid == rid && c->rowStamp == c->table->Stamp() && index < c->row.size()) {
        // The cursor's row, read since the last change, holds the BLOB.
        blob.data = c->row[index].s;
    } else if (rid != 0) {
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
    if (offset > b->data.size()) return Fail(kDbiInvalidBlobOffset, c->table->path);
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
    if (length < b->data.size()) b->data.resize(length);
    return kDbiOk;
}

DbiResult DbiFreeBlob(DbiCurHandle cursor, void* buf, uint16_t fieldNum) {
    ENGINE_ENTRY;
    CURSOR(c, cursor);
    Blob* b = nullptr;
    if (DbiResult r = BlobOf(*c, buf, fieldNum, &b)) return r;
    c->blobs.erase({buf, fieldNum});
    return kDbiOk;
}
