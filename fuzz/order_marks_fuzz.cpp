// Position marks as a table file keeps them. A sound table long enough to be numbered through
// marks is made once; each input then takes the place of its name order's marks, as anyone with
// the file can write them, and the table is used through the engine: numbers asked for in the
// middle and at both ends, the number of a row reached by a seek, and one change of a row that
// the marks must follow. The first byte picks the form of the rest:
//   0: the rest is the kept bytes as they are;
//   1: the rest is the blocks (first row id 8 bytes, rows 4 bytes, little-endian), given a
//      sound header and checksum, so the fuzzer reaches the checks past them;
//   2: the rest is laid over the sound blocks (each byte mixed into one of theirs), given a
//      sound header and checksum: marks nearly right, as a fault in moving them on would leave;
//   3: the sound marks stay, and the rest is a further piece of them (table _orderpart): the
//      first byte its number, the others its bytes.
// Whatever the marks say, a number must lead to a row of the table or to the end.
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

constexpr int kRows = 2200;

auto& E = fuzzsupport::Engine();

struct Setup : fuzzsupport::EngineWorkspace {
    std::string path;
    std::string sound;  // the bytes of the table with sound marks
    std::string blocks;  // its marks' blocks

    Setup() : EngineWorkspace("marks") {
        path = dir + "/TABLE.DB";
        MakeSound();
    }

    void MakeSound() {
        DbiFieldDesc fields[2];
        std::snprintf(fields[0].name, sizeof fields[0].name, "Id");
        fields[0].type = kFldFloat;
        std::snprintf(fields[1].name, sizeof fields[1].name, "Name");
        fields[1].type = kFldZString;
        fields[1].units1 = 20;
        CreateTable(path, fields, 2);
        DbiCurHandle c = Open(path, 1);
        if (!c) std::abort();
        DbiCursorProps props;
        E.DbiGetCursorProps(c, &props);
        std::vector<uint8_t> rec(props.recordBufferSize);
        DbiTranHandle t = 0;
        E.DbiBeginTran(db, &t);
        for (int i = 1; i <= kRows; ++i) {
            E.DbiInitRecord(c, rec.data());
            double id = i;
            char name[8];
            std::snprintf(name, sizeof name, "N%03d", (i * 37) % 500);
            E.DbiPutField(c, 1, rec.data(), &id);
            E.DbiPutField(c, 2, rec.data(), name);
            E.DbiInsertRecord(c, kDbiNoLock, rec.data());
        }
        E.DbiEndTran(db, t, kDbiTranCommit);
        // A number in the middle makes the marks the file keeps.
        if (E.DbiSetToSeqNo(c, kRows / 2) != kDbiOk) std::abort();
        E.DbiCloseCursor(&c);
        E.DbiUseIdleTime();
        std::ifstream in(path, std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), {});
        sqlite3* s = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(s, "SELECT marks FROM _order", -1, &st, nullptr) != SQLITE_OK ||
            sqlite3_step(st) != SQLITE_ROW || sqlite3_column_bytes(st, 0) <= 16) {
            std::abort();
        }
        blocks.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)) + 16, size_t(sqlite3_column_bytes(st, 0)) - 16);
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Wrapped(const uint8_t* entries, size_t size) {
    auto put = [](std::string& s, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    size -= size % 12;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= entries[i];
        h *= 1099511628211ull;
    }
    std::string out;
    put(out, 0x314B4D4F, 4);
    put(out, size / 12, 4);
    put(out, h, 8);
    return out + std::string(reinterpret_cast<const char*>(entries), size);
}

// Puts the marks in place of the sound ones (or a piece of them beside), agreeing with the
// file's change counter.
void PutMarks(const std::string& path, const std::string& marks, int piece) {
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const char* sql = piece < 0 ? "UPDATE _order SET marks = ?1" : "INSERT INTO _orderpart(ix, part, bytes) VALUES(1, ?2, ?1)";
        if (sqlite3_prepare_v2(s, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_blob(st, 1, marks.data(), int(marks.size()), SQLITE_TRANSIENT);
            if (piece >= 0) sqlite3_bind_int(st, 2, piece);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(s);
}

// The row a cursor stands on must be one the table holds.
void CheckRow(DbiCurHandle c, std::vector<uint8_t>& rec) {
    if (E.DbiGetRecord(c, kDbiNoLock, rec.data(), nullptr) != kDbiOk) return;
    double id = 0;
    bool blank = false;
    E.DbiGetField(c, 1, rec.data(), &id, &blank);
    if (id < 1 || id > kRows) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0 || size > (1u << 16)) return 0;
    WriteFile(setup.path, setup.sound);
    ::unlink((setup.path + "-journal").c_str());
    std::string marks;
    int piece = -1;
    if (data[0] == 3 && size >= 2) {
        piece = data[1];
        marks.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    } else if (data[0] == 2) {
        std::string blocks = setup.blocks;
        for (size_t i = 1; i < size; ++i) blocks[(i * 131) % blocks.size()] ^= char(data[i]);
        marks = Wrapped(reinterpret_cast<const uint8_t*>(blocks.data()), blocks.size());
    } else if (data[0] == 1) {
        marks = Wrapped(data + 1, size - 1);
    } else {
        marks.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    PutMarks(setup.path, marks, piece);
    DbiCurHandle c = setup.Open(setup.path, 1);
    if (c) {
        DbiCursorProps props;
        E.DbiGetCursorProps(c, &props);
        std::vector<uint8_t> rec(props.recordBufferSize);
        uint32_t count = 0, seq = 0;
        E.DbiGetRecordCount(c, &count);
        for (uint32_t at : {count / 2, count / 3, 2 * count / 3, 1u, count, count + 1}) {
            if (at == 0) continue;
            DbiResult r = E.DbiSetToSeqNo(c, at);
            if (r == kDbiOk) {
                CheckRow(c, rec);
                // The row's number is the number it was reached by.
                if (E.DbiGetSeqNo(c, &seq) == kDbiOk && seq != at) __builtin_trap();
            } else if (at <= count && r == kDbiEof) {
                __builtin_trap();  // a number within the count has a row
            }
        }
        // A change of a row the marks must follow, then a number again.
        if (E.DbiSetToSeqNo(c, count / 2 + 1) == kDbiOk && E.DbiGetRecord(c, kDbiNoLock, rec.data(), nullptr) == kDbiOk) {
            E.DbiPutField(c, 2, rec.data(), "N250");
            E.DbiModifyRecord(c, rec.data(), true);
            if (E.DbiSetToSeqNo(c, count / 2) == kDbiOk) CheckRow(c, rec);
        }
        E.DbiCloseCursor(&c);
    }
    E.DbiUseIdleTime();
    return 0;
}
