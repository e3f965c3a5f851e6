// Position marks of long orders: numbers read through them agree with the rows after every kind
// of write (this handle's, another handle's, inside transactions kept or taken back, a program
// writing the file behind the engine), and marks the file holds that disagree with its rows are
// never believed: they are made anew from the order.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

// Statements prepared in this process while counted (the engine shares this process's SQLite);
// -1 when not counting.
namespace {
std::atomic<int> g_prepared{-1};
}
extern "C" int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** st, const char** tail) {
    using Real = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sqlite3_prepare_v2"));
    if (g_prepared >= 0) ++g_prepared;
    return real(db, sql, bytes, st, tail);
}
extern "C" int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned flags, sqlite3_stmt** st,
                                  const char** tail) {
    using Real = int (*)(sqlite3*, const char*, int, unsigned, sqlite3_stmt**, const char**);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sqlite3_prepare_v3"));
    if (g_prepared >= 0) ++g_prepared;
    return real(db, sql, bytes, flags, st, tail);
}

namespace {

constexpr int kRows = 2300;  // long enough to be numbered through marks

int Upper(void*, int la, const void* a, int lb, const void* b) {
    int n = std::memcmp(a, b, size_t(std::min(la, lb)));
    return n ? n : la - lb;
}

// Runs SQL on a table file behind the engine's back (names in these tests are upper case, so
// a binary order serves for the name index).
void Behind(const std::string& path, const std::string& sql) {
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
    sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr, Upper);
    char* err = nullptr;
    int rc = sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(s);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// The marks the file keeps for the name index: first row ids and row counts of the blocks, and
// whether they agree with the file's change counter; empty when there are none.
struct Kept {
    std::vector<int64_t> start;
    std::vector<uint32_t> count;
    bool agree = false;
};

uint64_t Fnv(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : bytes) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

// The kept blocks: the pieces in _orderpart in their order (whether _order's directory agrees
// with the file's change counter is read beside them).
Kept ReadKept(const std::string& path, size_t* pieces = nullptr) {
    Kept k;
    sqlite3* s = nullptr;
    sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string bytes;
    if (pieces) *pieces = 0;
    if (sqlite3_prepare_v2(s,
                           "SELECT p.bytes, o.kept = g.n FROM _order o, _ordergen g, _orderpart p "
                           "WHERE o.ix = 1 AND p.ix = 1 ORDER BY p.part",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            k.agree = sqlite3_column_int(st, 1) == 1;
            bytes.append(static_cast<const char*>(sqlite3_column_blob(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
            if (pieces) ++*pieces;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(s);
    auto get = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n; i-- > 0;) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
        return v;
    };
    for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
        k.start.push_back(int64_t(get(at, 8)));
        k.count.push_back(uint32_t(get(at + 8, 4)));
    }
    return k;
}

std::string Hex(const std::string& bytes);

// SQL that puts marks in the file behind the engine, kept as the engine keeps them: pieces of
// 42 blocks and a directory of each piece's rows and checksum (the directory's own checksum
// sound unless told).
std::string PutMarksSql(const std::vector<int64_t>& start, const std::vector<uint32_t>& count, bool soundSum = true) {
    auto put = [](std::string& s, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string sql = "DELETE FROM _orderpart WHERE ix = 1;";
    std::string entries;
    for (size_t first = 0, part = 0; first < start.size(); first += 42, ++part) {
        std::string piece;
        uint64_t rows = 0;
        for (size_t i = first; i < std::min(first + 42, start.size()); ++i) {
            put(piece, uint64_t(start[i]), 8);
            put(piece, count[i], 4);
            rows += count[i];
        }
        put(entries, rows, 4);
        put(entries, Fnv(piece), 8);
        sql += "INSERT INTO _orderpart(ix, part, bytes) VALUES(1, " + std::to_string(part) + ", X'" + Hex(piece) + "');";
    }
    std::string dir;
    put(dir, 0x324B4D4F, 4);
    put(dir, start.size(), 4);
    put(dir, Fnv(entries) + (soundSum ? 0 : 1), 8);
    return sql + "UPDATE _order SET marks = X'" + Hex(dir + entries) + "'";
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char ch : bytes) {
        h += digits[ch >> 4];
        h += digits[ch & 15];
    }
    return h;
}

class OrderMarksTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        path = People();
        Cur w(db, path);
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int i = 1; i <= kRows; ++i) {
            rows[i] = Name();
            ASSERT_EQ(w.Insert(i, rows[i]), kDbiOk);
        }
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
        nextId = kRows + 1;
    }

    // Few names, so that many rows share a key and block edges fall among equal names.
    std::string Name() {
        std::string n = "N";
        n += char('A' + random() % 26);
        n += char('A' + random() % 4);
        return n;
    }

    Ids ModelOrder() const {
        std::vector<std::pair<std::string, double>> sorted;
        for (auto& [id, last] : rows) sorted.emplace_back(last, id);
        std::sort(sorted.begin(), sorted.end());
        Ids order;
        for (auto& [last, id] : sorted) order.push_back(id);
        return order;
    }

    // Every row at its number and every number of its row, through a handle of its own
    // (numbers read from the file, as after opening) or through `c`; middle numbers are asked
    // for first, so they are not reached by a walk from either end.
    void Check(const char* what, Cur* c = nullptr) {
        SCOPED_TRACE(what);
        DbiDbHandle fresh = nullptr;
        std::unique_ptr<Cur> own;
        if (!c) {
            ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &fresh), kDbiOk);
            own = std::make_unique<Cur>(fresh, path, "IndexName", 1);
            c = own.get();
        }
        Ids order = ModelOrder();
        const auto n = uint32_t(order.size());
        ASSERT_EQ(c->Count(), n);
        std::vector<uint32_t> asked;
        for (uint32_t at : {n / 2, n / 3, 2 * n / 3, n / 2 + 1}) asked.push_back(at);
        // Every number as a jump (each one far from the one before), which reads its row alone
        // and checks its block without reading it; then every number walked, which reads
        // whole blocks.
        for (uint32_t i = 0; i < n; ++i) asked.push_back(uint32_t((uint64_t(i) * 7919) % n) + 1);
        for (uint32_t at = 1; at <= n; ++at) asked.push_back(at);
        for (uint32_t at : asked) {
            ASSERT_EQ(DbiSetToSeqNo(c->h, at), kDbiOk) << at;
            ASSERT_EQ(DbiGetRecord(c->h, kDbiNoLock, c->b(), nullptr), kDbiOk) << at;
            ASSERT_EQ(c->Id(), order[at - 1]) << at;
        }
        EXPECT_EQ(DbiSetToSeqNo(c->h, n + 1), kDbiEof);
        // The number of a row reached by a seek, without a number asked for before.
        for (uint32_t at : {n / 2, n / 5, 4 * n / 5}) {
            Cur probe(c == own.get() ? fresh : db, path, "IndexName", 1);
            ASSERT_EQ(probe.Next(), kDbiOk);
            ASSERT_EQ(DbiSwitchToIndex(&probe.h, nullptr, nullptr, 0, false), kDbiOk);
            ASSERT_EQ(probe.SeekId(order[at - 1]), kDbiOk);
            ASSERT_EQ(probe.Next(), kDbiOk);
            ASSERT_EQ(DbiSwitchToIndex(&probe.h, "IndexName", nullptr, 1, true), kDbiOk);
            uint32_t seq = 0;
            ASSERT_EQ(DbiGetSeqNo(probe.h, &seq), kDbiOk);
            EXPECT_EQ(seq, at);
        }
        own.reset();
        if (fresh) {
            EXPECT_EQ(DbiCloseDatabase(&fresh), kDbiOk);
        }
    }

    // The kept blocks bear out the rows: each starts at its row of the order, and their rows
    // add up to the table's.
    void ExpectKeptAgreeWithRows(const Kept& k) {
        std::map<double, int64_t> rid;
        sqlite3* s = nullptr;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(s, "SELECT f1, rid FROM data", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) rid[sqlite3_column_double(st, 0)] = sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
        sqlite3_close(s);
        const Ids order = ModelOrder();
        size_t at = 0;
        for (size_t b = 0; b < k.start.size(); ++b) {
            if (b > 0) {
                ASSERT_LT(at, order.size());
                EXPECT_EQ(k.start[b], rid[order[at]]) << "block " << b;
            }
            at += k.count[b];
        }
        EXPECT_EQ(at, order.size());
    }

    double Pick() {
        auto it = rows.begin();
        std::advance(it, long(random() % rows.size()));
        return it->first;
    }

    // One write of `w`: an add, a rename or a delete, chosen at random.
    void Write(Cur& w, int kind = -1) {
        switch (kind >= 0 ? kind : int(random() % 3)) {
        case 0: {
            double id = nextId++;
            rows[id] = Name();
            ASSERT_EQ(w.Insert(id, rows[id]), kDbiOk);
            break;
        }
        case 1: {
            double id = Pick();
            rows[id] = Name();
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiPutField(w.h, kLast, w.b(), rows[id].c_str()), kDbiOk);
            ASSERT_EQ(DbiModifyRecord(w.h, w.b(), false), kDbiOk);
            break;
        }
        default: {
            double id = Pick();
            rows.erase(id);
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiDeleteRecord(w.h, nullptr), kDbiOk);
            break;
        }
        }
    }

    std::mt19937 random{31};
    std::string path;
    std::map<double, std::string> rows;  // id -> last name
    double nextId = 1;
};

}  // namespace

// The first number away from both ends makes the marks and keeps them; then writes of every
// kind move them on, and numbers read through them, cold or by a handle that stays open, agree
// with the rows.
TEST_F(OrderMarksTest, NumbersAgreeWithTheRowsAfterEveryKindOfWrite) {
    EXPECT_TRUE(ReadKept(path).start.empty());
    Check("made from the whole order");
    Kept made = ReadKept(path);
    ASSERT_GT(made.start.size(), 10u);
    EXPECT_TRUE(made.agree);

    Cur w(db, path);
    Cur c(db, path, "IndexName", 1);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        Write(w, round % 3);
        Check("alone, open handle", &c);
    }
    Check("alone, read from the file");
    EXPECT_TRUE(ReadKept(path).agree);

    // Rows piling up in one place move block boundaries into the neighbours, then cut blocks in
    // two; removing them joins blocks again.
    for (int part = 0; part < 5; ++part) {
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int k = 0; k < 60; ++k) {
            double id = nextId++;
            rows[id] = "NM";
            ASSERT_EQ(w.Insert(id, rows[id]), kDbiOk);
        }
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    }
    Kept grown = ReadKept(path);
    EXPECT_TRUE(grown.agree);
    ExpectKeptAgreeWithRows(grown);
    EXPECT_GT(grown.start.size(), made.start.size());
    Check("after blocks were cut", &c);
    Check("after blocks were cut, from the file");
    for (int part = 0; part < 5; ++part) {
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int k = 0; k < 60; ++k) Write(w, 2);
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    }
    EXPECT_TRUE(ReadKept(path).agree);
    Check("after many deletes, from the file");

    // A transaction taken back leaves the marks as they were.
    Kept before = ReadKept(path);
    {
        std::map<double, std::string> keep = rows;
        double keepNext = nextId;
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int k = 0; k < 6; ++k) Write(w);
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranAbort), kDbiOk);
        rows = keep;
        nextId = keepNext;
    }
    EXPECT_EQ(ReadKept(path).count, before.count);
    Check("taken back", &c);

    // Another handle's writes move the marks on as well.
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    {
        Cur theirs(other, path);
        for (int k = 0; k < 6; ++k) Write(theirs, k % 3);
    }
    ASSERT_EQ(DbiCloseDatabase(&other), kDbiOk);
    EXPECT_TRUE(ReadKept(path).agree);
    Check("another handle's writes", &c);

    // An import-sized transaction drops them instead; the next number makes them anew.
    {
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int k = 0; k < 100; ++k) Write(w);
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    }
    EXPECT_TRUE(ReadKept(path).start.empty());
    Check("after a long transaction", &c);
    EXPECT_TRUE(ReadKept(path).agree);
}

// The order of a one-field key (the primary index, by id) is numbered through marks of its
// own: jumps and walks read through them after writes agree with the rows.
// A handle that comes to a long order, opened on it or switched to it, has the statements of a
// jump ready: its first jump prepares none (that would cost it more than its reads), whether
// it goes through the marks or reads the rows from the nearer end.
TEST_F(OrderMarksTest, TheFirstJumpInALongOrderPreparesNoStatement) {
    Check("made from the whole order");  // keeps the marks in the file
    const Ids order = ModelOrder();
    const size_t n = order.size();
    for (bool switched : {false, true}) {
        for (size_t at : {n / 2, n / 3, n - 100}) {
            SCOPED_TRACE(std::string(switched ? "switched to the order, " : "opened on the order, ") +
                         std::to_string(at));
            DbiDbHandle fresh = nullptr;
            ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &fresh), kDbiOk);
            {
                Cur c(fresh, path, switched ? nullptr : "IndexName", switched ? 0 : 1);
                if (switched) {
                    ASSERT_EQ(DbiSwitchToIndex(&c.h, "IndexName", nullptr, 1, false), kDbiOk);
                }
                g_prepared = 0;
                ASSERT_EQ(DbiSetToSeqNo(c.h, uint32_t(at)), kDbiOk);
                ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
                EXPECT_EQ(g_prepared.exchange(-1), 0);
                EXPECT_EQ(c.Id(), order[at - 1]);
            }
            EXPECT_EQ(DbiCloseDatabase(&fresh), kDbiOk);
        }
    }
}

TEST_F(OrderMarksTest, NumbersOfTheIdOrderAgreeWithTheRowsAfterWrites) {
    Cur w(db, path);
    {
        Cur first(db, path);
        ASSERT_EQ(DbiSetToSeqNo(first.h, uint32_t(rows.size() / 2)), kDbiOk);  // makes the marks
    }
    for (int k = 0; k < 30; ++k) Write(w, k % 3);
    DbiDbHandle fresh = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &fresh), kDbiOk);
    {
        Cur c(fresh, path);
        Ids order;
        for (auto& [id, last] : rows) order.push_back(id);
        const auto n = uint32_t(order.size());
        std::vector<uint32_t> asked;
        for (uint32_t i = 0; i < n; ++i) asked.push_back(uint32_t((uint64_t(i) * 7919) % n) + 1);
        for (uint32_t at = n / 2; at <= n / 2 + 300; ++at) asked.push_back(at);
        for (uint32_t at : asked) {
            ASSERT_EQ(DbiSetToSeqNo(c.h, at), kDbiOk) << at;
            ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk) << at;
            ASSERT_EQ(c.Id(), order[at - 1]) << at;
        }
    }
    EXPECT_EQ(DbiCloseDatabase(&fresh), kDbiOk);
}

// Heap bytes the process holds apart from SQLite's own (its page caches grow with the pages a
// walk reads, whichever way the rows are numbered).
long long HeapBesidesSqlite() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd) - static_cast<long long>(sqlite3_memory_used());
}

// A long transaction drops the marks of a long order; the next number, of a position or of a
// row, makes them again without keeping the row ids of the whole order in memory (12 bytes a
// row, which would follow the size of the table), and is right.
TEST_F(OrderMarksTest, MarksMadeAgainAfterALongTransactionHoldNotTheWholeOrder) {
    constexpr int kMore = 10000;
    constexpr long long kWholeOrderBytes = 12LL * (kRows + kMore);
    Cur w(db, path);
    auto longTransaction = [&] {
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int k = 0; k < kMore / 2; ++k) {
            const double id = nextId++;
            rows[id] = Name();
            ASSERT_EQ(w.Insert(id, rows[id]), kDbiOk);
        }
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
        ASSERT_TRUE(ReadKept(path).start.empty());
    };
    for (bool ofRow : {false, true}) {
        SCOPED_TRACE(ofRow ? "the number of a row" : "the row of a number");
        longTransaction();
        const Ids order = ModelOrder();
        const auto n = uint32_t(order.size());
        const uint32_t at = n / 2 + 7;
        DbiDbHandle fresh = nullptr;
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &fresh), kDbiOk);
        {
            Cur c(fresh, path, "IndexName", 1);
            ASSERT_EQ(c.Next(), kDbiOk);
            long long before = 0, after = 0;
            if (ofRow) {
                ASSERT_EQ(DbiSwitchToIndex(&c.h, nullptr, nullptr, 0, false), kDbiOk);
                ASSERT_EQ(c.SeekId(order[at - 1]), kDbiOk);
                ASSERT_EQ(c.Next(), kDbiOk);
                ASSERT_EQ(DbiSwitchToIndex(&c.h, "IndexName", nullptr, 1, true), kDbiOk);
                uint32_t seq = 0;
                before = HeapBesidesSqlite();
                ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
                after = HeapBesidesSqlite();
                EXPECT_EQ(seq, at);
            } else {
                before = HeapBesidesSqlite();
                ASSERT_EQ(DbiSetToSeqNo(c.h, at), kDbiOk);
                after = HeapBesidesSqlite();
                ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
                EXPECT_EQ(c.Id(), order[at - 1]);
            }
            EXPECT_LT(after - before, kWholeOrderBytes / 4);
        }
        EXPECT_EQ(DbiCloseDatabase(&fresh), kDbiOk);
        const Kept kept = ReadKept(path);
        EXPECT_TRUE(kept.agree);
        ExpectKeptAgreeWithRows(kept);
    }
}

// Compacting the table (as rebuilding its indexes does) drops its marks, whatever they say; the
// next number in the middle makes them anew.
TEST_F(OrderMarksTest, CompactingMakesTheMarksAnew) {
    Check("made");
    ASSERT_FALSE(ReadKept(path).start.empty());
    DbiTableDesc d;
    std::strcpy(d.tableName, path.c_str());
    d.pack = true;
    ASSERT_EQ(DbiDoRestructure(db, 1, &d, nullptr, nullptr, nullptr, false), kDbiOk);
    EXPECT_TRUE(ReadKept(path).start.empty());
    Check("after compacting");
    EXPECT_TRUE(ReadKept(path).agree);
}

// Marks the file holds that disagree with its rows, whatever their damage, are never believed:
// numbers still agree with the rows, and the marks are made anew.
TEST_F(OrderMarksTest, MarksThatDisagreeWithTheRowsAreMadeAnew) {
    Check("made");
    const Kept sound = ReadKept(path);
    ASSERT_GT(sound.start.size(), 4u);
    // Damage among the blocks that number the middle, which no walk from either end reaches.
    const size_t mid = sound.start.size() / 2;
    std::vector<uint32_t> shifted = sound.count;
    shifted[mid] += 5;
    shifted[mid + 1] -= 5;
    std::vector<int64_t> gone = sound.start;
    gone[mid] = 999999;
    std::vector<uint32_t> longer = sound.count;
    longer.back() += 1;
    struct Case {
        const char* what;
        std::string sql;
    } cases[] = {
        {"a row written behind the engine",
         "UPDATE data SET f2 = 'NA' WHERE rid = (SELECT rid FROM data ORDER BY rid DESC LIMIT 1)"},
        {"bytes changed", PutMarksSql(sound.start, sound.count, false)},
        {"cut short", "UPDATE _order SET marks = substr(marks, 1, 20)"},
        {"rows moved between blocks", PutMarksSql(sound.start, shifted)},
        {"a block starting at a row that is not there", PutMarksSql(gone, sound.count)},
        {"more rows than the table holds", PutMarksSql(sound.start, longer)},
        {"a piece changed behind its directory",
         "UPDATE _orderpart SET bytes = substr(bytes, 13, 12) || substr(bytes, 1, 12) || substr(bytes, 25) "
         "WHERE part = 0"},
        {"marks of another index", "UPDATE _order SET shape = '0c,1'"},
        {"not marks at all", "UPDATE _order SET marks = 'text'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Behind(path, c.sql);
        if (std::string(c.what) == "a row written behind the engine") {
            rows[std::prev(rows.end())->first] = "NA";
        }
        Check("cold");
        Kept now = ReadKept(path);
        EXPECT_TRUE(now.agree);
        EXPECT_FALSE(now.start.empty());
    }
}

// Marks of a longer list are kept in several pieces; a write rewrites the pieces it changes and
// a piece missing or out of place leaves marks that are made anew.
TEST_F(OrderMarksTest, MarksInSeveralPiecesFollowWritesAndAreMadeAnewWhenOneIsMissing) {
    {
        Cur w(db, path);
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int k = 0; k < 4000; ++k) Write(w, 0);
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    }
    Check("made");
    size_t pieces = 0;
    Kept made = ReadKept(path, &pieces);
    EXPECT_GE(pieces, 3u);
    EXPECT_TRUE(made.agree);
    Cur w(db, path);
    for (int k = 0; k < 9; ++k) Write(w, k % 3);
    Kept moved = ReadKept(path, &pieces);
    EXPECT_TRUE(moved.agree);
    ExpectKeptAgreeWithRows(moved);
    EXPECT_GE(pieces, 3u);
    Check("after writes, from the file");
    // Rows piling up in the last piece, written by handles that read only the pieces they
    // needed, cut blocks there (the blocks after them move between pieces); removing them
    // joins blocks again.
    std::vector<double> piled;
    for (bool add : {true, false}) {
        SCOPED_TRACE(add ? "cut" : "joined");
        DbiDbHandle other = nullptr;
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
        {
            Cur theirs(other, path);
            for (int part = 0; part < 5; ++part) {
                DbiTranHandle t = 0;
                ASSERT_EQ(DbiBeginTran(other, &t), kDbiOk);
                for (int k = 0; k < 60; ++k) {
                    if (add) {
                        piled.push_back(nextId++);
                        rows[piled.back()] = "NZZ";
                        ASSERT_EQ(theirs.Insert(piled.back(), "NZZ"), kDbiOk);
                    } else {
                        rows.erase(piled.back());
                        ASSERT_EQ(theirs.SeekId(piled.back()), kDbiOk);
                        ASSERT_EQ(theirs.Next(), kDbiOk);
                        ASSERT_EQ(DbiDeleteRecord(theirs.h, nullptr), kDbiOk);
                        piled.pop_back();
                    }
                }
                ASSERT_EQ(DbiEndTran(other, t, kDbiTranCommit), kDbiOk);
            }
        }
        ASSERT_EQ(DbiCloseDatabase(&other), kDbiOk);
        Kept now = ReadKept(path, &pieces);
        EXPECT_TRUE(now.agree);
        ExpectKeptAgreeWithRows(now);
        if (add) {
            EXPECT_GT(now.start.size(), moved.start.size());
        }
        EXPECT_GE(pieces, 3u);
        Check("from the file");
    }
    for (const char* damage : {"DELETE FROM _orderpart WHERE part = 1", "UPDATE _orderpart SET part = part + 5"}) {
        SCOPED_TRACE(damage);
        Behind(path, damage);
        Check("cold");
        EXPECT_TRUE(ReadKept(path, &pieces).agree);
        EXPECT_GE(pieces, 3u);
    }
}
