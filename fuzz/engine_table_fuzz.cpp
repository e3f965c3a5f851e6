// Table files as the engine opens them. The first byte picks how the input becomes a file:
//   0: the rest is the whole file;
//   1: the rest is SQL run on a sound people table (descriptions and rows changed at will,
//      as anyone with the file can), so the fuzzer reaches the checks past the file header.
// The table is then opened through the engine and read the way callers read it: every field
// into a destination of exactly the size the engine describes, BLOBs in bounded pieces, both
// directions, scans of a few fields, counts and sequence numbers. Stepping must end within the
// rows the file holds.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/IdapiTypes.h"
#include "fuzz/FuzzEngine.h"

namespace {

auto& E = fuzzsupport::Engine();

struct Setup : fuzzsupport::EngineWorkspace {
    std::string path;
    std::string sound;  // the bytes of a sound table

    Setup() : EngineWorkspace("engine") {
        path = dir + "/TABLE.DB";
        MakeSound();
    }

    void MakeSound() {
        auto field = [](const char* name, uint16_t type, uint16_t sub, uint16_t units) {
            DbiFieldDesc f;
            std::snprintf(f.name, sizeof f.name, "%s", name);
            f.type = type;
            f.subType = sub;
            f.units1 = units;
            return f;
        };
        DbiFieldDesc fields[] = {field("Id", kFldFloat, 0, 0),        field("Name", kFldZString, 0, 30),
                                 field("Count", kFldInt16, 0, 0),     field("Serial", kFldInt32, kFldSubAutoInc, 0),
                                 field("Notes", kFldBlob, kFldSubBinary, 0), field("Raw", kFldBytes, 0, 8)};
        CreateTable(path, fields, 6);
        DbiCurHandle c = Open(path, 0);
        if (!c) std::abort();
        DbiCursorProps props;
        E.DbiGetCursorProps(c, &props);
        std::vector<uint8_t> rec(props.recordBufferSize);
        const char* names[] = {"Smith", "adams", "Zeta"};
        for (int i = 0; i < 3; ++i) {
            E.DbiInitRecord(c, rec.data());
            double id = i + 1;
            int16_t count = int16_t(i * 7);
            E.DbiPutField(c, 1, rec.data(), &id);
            E.DbiPutField(c, 2, rec.data(), names[i]);
            E.DbiPutField(c, 3, rec.data(), &count);
            E.DbiOpenBlob(c, rec.data(), 5, kDbiReadWrite);
            E.DbiPutBlob(c, rec.data(), 5, 0, 5, "notes");
            E.DbiInsertRecord(c, kDbiNoLock, rec.data());
            E.DbiFreeBlob(c, rec.data(), 5);
        }
        E.DbiCloseCursor(&c);
        E.DbiUseIdleTime();
        std::ifstream in(path, std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), {});
    }
};

void WriteFile(const std::string& path, const char* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The input's SQL may change the file's own tables and nothing outside the file.
int OnlyThisFile(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA: return SQLITE_DENY;
    default: return SQLITE_OK;
    }
}

int StopLongWork(void* steps) {
    return ++*static_cast<int*>(steps) > 2000 ? 1 : 0;
}

int CollateBytes(void*, int la, const void* a, int lb, const void* b) {
    int n = std::memcmp(a, b, size_t(la < lb ? la : lb));
    return n ? n : la - lb;
}

void ApplySql(const std::string& path, const std::string& sql) {
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(s);
        return;
    }
    sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr, CollateBytes);
    sqlite3_limit(s, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(s, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_set_authorizer(s, OnlyThisFile, nullptr);
    int steps = 0;
    sqlite3_progress_handler(s, 1000, StopLongWork, &steps);
    sqlite3_exec(s, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// The number of rows the file holds, read past the engine; -1 when unreadable.
int64_t RowsInFile(const std::string& path) {
    sqlite3* s = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(s, "SELECT count(*) FROM data", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            n = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(s);
    return n;
}

size_t Room(const DbiFieldDesc& f) {
    switch (f.type) {
    case kFldZString: return DbiTextBytes(f.units1);
    case kFldBytes: return f.units1;
    case kFldInt16: return 2;
    case kFldInt32: return 4;
    case kFldFloat: return 8;
    default: return 0;
    }
}

void ReadFields(DbiCurHandle c, std::vector<uint8_t>& rec, const std::vector<DbiFieldDesc>& descs) {
    for (size_t i = 0; i < descs.size(); ++i) {
        uint16_t num = uint16_t(i + 1);
        if (descs[i].type == kFldBlob) {
            if (E.DbiOpenBlob(c, rec.data(), num, kDbiReadOnly) != kDbiOk) continue;
            uint32_t size = 0;
            E.DbiGetBlobSize(c, rec.data(), num, &size);
            std::vector<uint8_t> piece(64);
            for (uint32_t at = 0; at < size && at < (1u << 20); at += 64) {
                uint32_t got = 0;
                E.DbiGetBlob(c, rec.data(), num, at, uint32_t(piece.size()), piece.data(), &got);
            }
            E.DbiFreeBlob(c, rec.data(), num);
            continue;
        }
        // Exactly the room described: a longer copy shows as a heap overflow.
        std::vector<uint8_t> dest(Room(descs[i]));
        bool blank = false;
        E.DbiGetField(c, num, rec.data(), dest.empty() ? nullptr : dest.data(), &blank);
    }
}

struct Counted {
    std::vector<uint16_t>* fields;
    uint32_t visits;
};

// Every byte a scan hands over is looked at, within the size it gives.
void TouchValues(void* context, uint32_t row, const DbiScanValue* values) {
    auto* counted = static_cast<Counted*>(context);
    if (row != counted->visits++) __builtin_trap();  // rows counted from 0, one by one
    std::vector<uint16_t>* fields = counted->fields;
    volatile unsigned sum = 0;
    for (size_t i = 0; i < fields->size(); ++i) {
        for (uint32_t k = 0; k < values[i].size; ++k) sum = sum + static_cast<unsigned char>(values[i].data[k]);
    }
}

// Runs of a few rows with every field (as many as a scan takes), forward from the start and
// backward from the end, as many rows as the file holds: no run hands over more rows than
// asked. (A run goes on from the last row's stored key; an index whose order disagrees with
// the collation, as a file written elsewhere may have, can give rows again, so callers bound
// a scan by the number of rows, as the find does.)
// After each run its rows are gone back to, one of them on its own and then all of them read
// in a batch first, each into a record buffer whose fields are read.
void Scan(DbiCurHandle c, std::vector<uint8_t>& rec, const std::vector<DbiFieldDesc>& descs, int64_t rows) {
    const size_t fieldCount = descs.size();
    std::vector<uint16_t> fields;
    for (size_t i = 0; i < fieldCount && i < kDbiMaxScanFields; ++i) fields.push_back(uint16_t(i + 1));
    if (fields.empty()) return;
    for (bool forward : {true, false}) {
        if (forward) {
            E.DbiSetToBegin(c);
        } else {
            E.DbiSetToEnd(c);
        }
        int64_t read = 0;
        for (int run = 0; run < 100; ++run) {
            uint32_t got = 0;
            Counted counted{&fields, 0};
            if (E.DbiScanFields(c, forward, uint16_t(fields.size()), fields.data(), 3, TouchValues, &counted, &got) !=
                    kDbiOk ||
                got == 0) {
                break;
            }
            if (got > 3 || counted.visits != got) __builtin_trap();  // more rows than asked or reported
            E.DbiSetToScanRow(c, got - 1, rec.data());
            const uint32_t all[] = {0, 1, 2};
            if (E.DbiReadScanRows(c, all, got) == kDbiOk) {
                for (uint32_t row = 0; row < got; ++row) {
                    if (E.DbiSetToScanRow(c, row, rec.data()) == kDbiOk) ReadFields(c, rec, descs);
                }
            }
            // Back where the run ended, for the next run to go on from.
            E.DbiSetToScanRow(c, got - 1, nullptr);
            read += got;
            if (rows < 0 || read >= rows) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    if (data[0] == 0) {
        WriteFile(setup.path, rest, size - 1);
    } else {
        WriteFile(setup.path, setup.sound.data(), setup.sound.size());
        ApplySql(setup.path, std::string(rest, size - 1));
    }
    ::unlink((setup.path + "-journal").c_str());
    int64_t rows = RowsInFile(setup.path);
    for (uint16_t index : {uint16_t(0), uint16_t(1)}) {
        DbiCurHandle c = nullptr;
        if (E.DbiOpenTable(setup.db, setup.path.c_str(), "PARADOX", nullptr, nullptr, index, kDbiReadOnly, kDbiShared,
                         kDbiXltField, false, nullptr, &c) != kDbiOk) {
            continue;
        }
        DbiCursorProps props;
        if (E.DbiGetCursorProps(c, &props) == kDbiOk) {
            std::vector<DbiFieldDesc> descs(props.fieldCount);
            E.DbiGetFieldDescs(c, descs.data());
            std::vector<uint8_t> rec(props.recordBufferSize);
            E.DbiInitRecord(c, rec.data());
            int64_t steps = 0;
            while (E.DbiGetNextRecord(c, kDbiNoLock, rec.data(), nullptr) == kDbiOk) {
                if (rows >= 0 && ++steps > rows) __builtin_trap();  // stepping that does not end
                ReadFields(c, rec, descs);
                if (steps > 200) break;
            }
            uint32_t count = 0, seq = 0;
            E.DbiGetRecordCount(c, &count);
            E.DbiSetToEnd(c);
            for (int back = 0; back < 200 && E.DbiGetPriorRecord(c, kDbiNoLock, rec.data(), nullptr) == kDbiOk; ++back) {
                E.DbiGetSeqNo(c, &seq);
            }
            Scan(c, rec, descs, rows);
            if (count > 0) E.DbiSetToSeqNo(c, count < 100 ? count : 100);
        }
        E.DbiCloseCursor(&c);
    }
    E.DbiUseIdleTime();
    return 0;
}
