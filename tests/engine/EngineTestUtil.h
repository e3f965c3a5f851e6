#pragma once
// Small helpers over the engine's entry points for the engine tests and their peer process.
#include <cstring>
#include <string>
#include <vector>

#include "engine/IdapiTypes.h"

namespace enginetest {

// A people table: Id FLOAT, LastName, FirstName, Count INT16, Serial INT32 auto-increment,
// Notes BLOB, Raw BYTES 8. Primary index on Id; "IndexName" on LastName, FirstName, Id.
enum : uint16_t { kId = 1, kLast, kFirst, kCount, kSerial, kNotes, kRaw };

inline std::vector<DbiFieldDesc> PeopleFields() {
    auto field = [](const char* name, uint16_t type, uint16_t sub, uint16_t units) {
        DbiFieldDesc f;
        std::strncpy(f.name, name, sizeof f.name - 1);
        f.type = type;
        f.subType = sub;
        f.units1 = units;
        return f;
    };
    return {field("Id", kFldFloat, 0, 0),          field("LastName", kFldZString, 0, 30),
            field("FirstName", kFldZString, 0, 30), field("Count", kFldInt16, 0, 0),
            field("Serial", kFldInt32, kFldSubAutoInc, 0), field("Notes", kFldBlob, kFldSubBinary, 0),
            field("Raw", kFldBytes, 0, 8)};
}

inline DbiIndexDesc PrimaryIndex(std::initializer_list<uint16_t> keys) {
    DbiIndexDesc ix;
    ix.indexId = 0;
    ix.primary = ix.unique = true;
    for (uint16_t k : keys) ix.keyFields[ix.keyFieldCount++] = k;
    return ix;
}

inline DbiIndexDesc SecondaryIndex(const char* name, uint16_t id, std::initializer_list<uint16_t> keys) {
    DbiIndexDesc ix;
    std::strncpy(ix.name, name, sizeof ix.name - 1);
    ix.indexId = id;
    ix.caseInsensitive = true;
    for (uint16_t k : keys) ix.keyFields[ix.keyFieldCount++] = k;
    return ix;
}

inline DbiIndexDesc NameIndex() { return SecondaryIndex("IndexName", 1, {kLast, kFirst, kId}); }

// Creates the people table (overwriting) with both indexes; a detail table has the primary
// index on Id and Count (several rows per Id) and "IndexType" on Count.
inline DbiResult CreatePeople(DbiDbHandle db, const std::string& path, bool withName = true, bool detail = false) {
    auto fields = PeopleFields();
    DbiIndexDesc ix[2] = {PrimaryIndex({kId}), NameIndex()};
    if (detail) ix[0] = PrimaryIndex({kId, kCount}), ix[1] = SecondaryIndex("IndexType", 1, {kCount});
    DbiTableDesc d;
    std::strncpy(d.tableName, path.c_str(), sizeof d.tableName - 1);
    d.fieldCount = uint16_t(fields.size());
    d.fields = fields.data();
    d.indexCount = withName ? 2 : 1;
    d.indexes = ix;
    return DbiCreateTable(db, true, &d);
}

// A cursor with its record buffer, closed at the end.
struct Cur {
    DbiCurHandle h = nullptr;
    std::vector<char> buf;
    DbiResult open = kDbiOk;

    Cur(DbiDbHandle db, const std::string& path, const char* index = nullptr, uint16_t id = 0,
        DbiOpenMode mode = kDbiReadWrite) {
        open = DbiOpenTable(db, path.c_str(), "PARADOX", index, nullptr, id, mode, kDbiShared, kDbiXltField, false,
                            nullptr, &h);
        if (open == kDbiOk) {
            DbiCursorProps p;
            DbiGetCursorProps(h, &p);
            buf.assign(p.recordBufferSize, 0);
            DbiInitRecord(h, buf.data());
        }
    }
    ~Cur() {
        if (h) DbiCloseCursor(&h);
    }
    Cur(const Cur&) = delete;
    Cur& operator=(const Cur&) = delete;
    void* b() { return buf.data(); }

    DbiResult Insert(double id, const std::string& last, const std::string& first = {}, int16_t count = 0) {
        DbiInitRecord(h, b());
        DbiPutField(h, kId, b(), &id);
        DbiPutField(h, kLast, b(), last.c_str());
        DbiPutField(h, kFirst, b(), first.c_str());
        DbiPutField(h, kCount, b(), &count);
        return DbiInsertRecord(h, kDbiNoLock, b());
    }
    double Id() {
        double v = 0;
        DbiGetField(h, kId, b(), &v, nullptr);
        return v;
    }
    std::string Text(uint16_t field) {
        char t[DbiTextBytes(30)] = {};
        DbiGetField(h, field, b(), t, nullptr);
        return t;
    }
    DbiResult Next() { return DbiGetNextRecord(h, kDbiNoLock, b(), nullptr); }
    DbiResult Prior() { return DbiGetPriorRecord(h, kDbiNoLock, b(), nullptr); }
    // Ids of every row from the current place on.
    std::vector<double> Rest() {
        std::vector<double> ids;
        while (Next() == kDbiOk) ids.push_back(Id());
        return ids;
    }
    std::vector<double> All() {
        DbiSetToBegin(h);
        return Rest();
    }
    uint32_t Count() {
        uint32_t n = 0;
        DbiGetRecordCount(h, &n);
        return n;
    }
    // Seeks the first key field of the current index.
    DbiResult SeekId(double id, DbiSearchCond cond = kDbiKeyEq) {
        std::vector<char> key(buf.size());
        DbiInitRecord(h, key.data());
        DbiPutField(h, kId, key.data(), &id);
        return DbiSetToKey(h, cond, false, 1, 0, key.data());
    }
};

}  // namespace enginetest
