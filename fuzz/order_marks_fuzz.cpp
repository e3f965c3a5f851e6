// Position marks as a table file keeps them: the blocks in pieces of 42 (table _orderpart), and
// a directory of each piece's rows and checksum (table _order). A sound table long enough to be
// numbered through marks is made once; each input then takes the place of its name order's
// marks, as anyone with the file can write them, and the table is used through the engine:
// numbers asked for in the middle and at both ends, the number of a row reached by a seek, and
// one change of a row that the marks must follow. The first byte picks the form of the rest:
//   0: the rest is the directory's bytes as they are (the sound pieces stay);
//   1: the rest is the blocks (first row id 8 bytes, rows 4 bytes, little-endian), kept in
//      pieces with a sound directory, so the fuzzer reaches the checks past them;
//   2: the rest is laid over the sound blocks (each byte mixed into one of theirs), kept with a
//      sound directory: marks nearly right, as a fault in moving them on would leave;
//   3: the sound marks stay, and the rest takes the place of one piece (or is a piece beside
//      them): the first byte its number, the others its bytes.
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
        CreateIdNameTable(path);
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
            sqlite3_prepare_v2(s, "SELECT bytes FROM _orderpart WHERE ix = 1 ORDER BY part", -1, &st, nullptr) != SQLITE_OK) {
            std::abort();
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            blocks.append(static_cast<const char*>(sqlite3_column_blob(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        if (blocks.size() < 24) std::abort();
        sqlite3_close(s);
    }
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

uint64_t Fnv(const char* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= uint8_t(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Marks of these blocks as the engine keeps them: the pieces and the directory.
struct Kept {
    std::vector<std::string> pieces;
    std::string directory;
};

Kept Wrapped(const uint8_t* entries, size_t size) {
    auto put = [](std::string& s, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    size -= size % 12;
    Kept k;
    std::string list;
    for (size_t at = 0; at < size; at += 42 * 12) {
        k.pieces.emplace_back(reinterpret_cast<const char*>(entries) + at, std::min<size_t>(42 * 12, size - at));
        const std::string& piece = k.pieces.back();
        // The rows of each block added up (a sum past 32 bits is cut, as the field is).
        uint64_t sum = 0;
        for (size_t e = 0; e < piece.size(); e += 12) {
            uint32_t r = 0;
            for (int i = 0; i < 4; ++i) r |= uint32_t(uint8_t(piece[e + 8 + size_t(i)])) << (8 * i);
            sum += r;
        }
        put(list, sum, 4);
        put(list, Fnv(piece.data(), piece.size()), 8);
    }
    put(k.directory, 0x324B4D4F, 4);
    put(k.directory, size / 12, 4);
    put(k.directory, Fnv(list.data(), list.size()), 8);
    k.directory += list;
    return k;
}

// Puts marks in place of the sound ones, agreeing with the file's change counter: a directory
// (unless empty) and pieces (all of them when `whole`, else each beside or in place of the one
// of its number).
void PutMarks(const std::string& path, const std::string& directory, const std::vector<std::pair<int, std::string>>& pieces,
              bool whole) {
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        if (whole) sqlite3_exec(s, "DELETE FROM _orderpart", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        if (!directory.empty() && sqlite3_prepare_v2(s, "UPDATE _order SET marks = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_blob(st, 1, directory.data(), int(directory.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
        st = nullptr;
        if (sqlite3_prepare_v2(s, "INSERT OR REPLACE INTO _orderpart(ix, part, bytes) VALUES(1, ?2, ?1)", -1, &st,
                               nullptr) == SQLITE_OK) {
            for (const auto& [part, bytes] : pieces) {
                sqlite3_bind_blob(st, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int(st, 2, part);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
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
    auto numbered = [](const Kept& k) {
        std::vector<std::pair<int, std::string>> pieces;
        for (size_t i = 0; i < k.pieces.size(); ++i) pieces.emplace_back(int(i), k.pieces[i]);
        return pieces;
    };
    if (data[0] == 3 && size >= 2) {
        PutMarks(setup.path, {}, {{data[1], std::string(reinterpret_cast<const char*>(data + 2), size - 2)}}, false);
    } else if (data[0] == 2) {
        std::string blocks = setup.blocks;
        for (size_t i = 1; i < size; ++i) blocks[(i * 131) % blocks.size()] ^= char(data[i]);
        Kept k = Wrapped(reinterpret_cast<const uint8_t*>(blocks.data()), blocks.size());
        PutMarks(setup.path, k.directory, numbered(k), true);
    } else if (data[0] == 1) {
        Kept k = Wrapped(data + 1, size - 1);
        PutMarks(setup.path, k.directory, numbered(k), true);
    } else {
        PutMarks(setup.path, std::string(reinterpret_cast<const char*>(data + 1), size - 1), {}, false);
    }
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
