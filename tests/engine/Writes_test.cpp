// Row writes: auto-increment numbers, changes that move a row, read-only cursors,
// transactions across tables, and reads held across statements.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

TEST_F(EngineTest, AutoIncrementNeverGivesANumberTwice) {
    std::string p = People();
    Cur c(db, p);
    auto serial = [&] {
        int32_t s = 0;
        DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr);
        DbiGetField(c.h, kSerial, c.b(), &s, nullptr);
        return s;
    };
    ASSERT_EQ(c.Insert(1, "a"), kDbiOk);
    EXPECT_EQ(serial(), 1);
    ASSERT_EQ(c.Insert(2, "b"), kDbiOk);
    EXPECT_EQ(serial(), 2);
    ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
    ASSERT_EQ(c.Insert(3, "c"), kDbiOk);
    EXPECT_EQ(serial(), 3);
}

TEST_F(EngineTest, ModifyMovesTheRowInItsIndexAndKeepsTheCursorOnIt) {
    std::string p = People();
    Cur w(db, p);
    for (auto [id, name] : {std::pair{1.0, "A"}, {2.0, "B"}, {3.0, "C"}}) ASSERT_EQ(w.Insert(id, name), kDbiOk);
    Cur c(db, p, "IndexName", 1);
    ASSERT_EQ(c.Next(), kDbiOk);  // A
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    DbiPutField(c.h, kLast, c.b(), "D");
    ASSERT_EQ(DbiModifyRecord(c.h, c.b(), true), kDbiOk);
    uint32_t seq = 0;
    ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
    EXPECT_EQ(seq, 3u);
    EXPECT_EQ(c.Next(), kDbiEof);
    EXPECT_EQ(c.All(), (std::vector<double>{2, 3, 1}));
}

TEST_F(EngineTest, ModifyOfALockedRowKeepsWhatItDidNotChangeAndWritesItsWholeImageAfterAnotherWrite) {
    std::string p = People();
    {
        Cur w(db, p);
        ASSERT_EQ(w.Insert(1, "A", "Ann", 1), kDbiOk);
        ASSERT_EQ(w.Insert(2, "B", "Bob", 2), kDbiOk);
    }
    Cur c(db, p, "IndexName", 1);
    auto count = [&] {
        int16_t n = 0;
        DbiGetField(c.h, kCount, c.b(), &n, nullptr);
        return n;
    };
    auto storedCount = [&] {
        sqlite3* s = nullptr;
        EXPECT_EQ(sqlite3_open(p.c_str(), &s), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "SELECT f4 FROM data WHERE f1 = 1", -1, &st, nullptr);
        int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(s);
        return n;
    };
    // Read under the lock and changed in one indexed field: the row moves in that index and
    // keeps every other field.
    ASSERT_EQ(c.Next(), kDbiOk);
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    DbiPutField(c.h, kLast, c.b(), "C");
    ASSERT_EQ(DbiModifyRecord(c.h, c.b(), false), kDbiOk);
    EXPECT_EQ(c.All(), (Ids{2, 1}));
    DbiSetToBegin(c.h);
    ASSERT_EQ(c.Next(), kDbiOk);
    ASSERT_EQ(c.Next(), kDbiOk);
    ASSERT_EQ(c.Id(), 1.0);
    EXPECT_EQ(c.Text(kFirst), "Ann");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(storedCount(), 1);

    // Another program writes a field of the row after it was read: the change then writes the
    // whole record as the cursor holds it, never a mix of both.
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    {
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &s), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(s, "UPDATE data SET f4 = 9 WHERE f1 = 1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(s);
    }
    DbiPutField(c.h, kLast, c.b(), "D");
    ASSERT_EQ(DbiModifyRecord(c.h, c.b(), true), kDbiOk);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(c.All(), (Ids{2, 1}));
}

TEST_F(EngineTest, ReadOnlyCursorsRefuseWrites) {
    std::string p = People();
    Cur w(db, p);
    ASSERT_EQ(w.Insert(1, "x"), kDbiOk);
    Cur r(db, p, nullptr, 0, kDbiReadOnly);
    ASSERT_EQ(r.Next(), kDbiOk);
    EXPECT_EQ(r.Insert(2, "y"), kDbiTableReadOnly);
    EXPECT_EQ(DbiGetRecord(r.h, kDbiWriteLock, r.b(), nullptr), kDbiTableReadOnly);
    EXPECT_EQ(DbiModifyRecord(r.h, r.b(), false), kDbiTableReadOnly);
    EXPECT_EQ(DbiDeleteRecord(r.h, nullptr), kDbiTableReadOnly);
    EXPECT_EQ(DbiOpenBlob(r.h, r.b(), kNotes, kDbiReadWrite), kDbiTableReadOnly);
    EXPECT_EQ(w.Count(), 1u);
}

TEST_F(EngineTest, TransactionsSpanTablesAllOrNothing) {
    std::string p = People();
    std::string q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    Cur a(db, p), b(db, q);
    DbiTranHandle t = 0;
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    EXPECT_EQ(DbiBeginTran(db, &t), kDbiTransactionActive);
    ASSERT_EQ(a.Insert(1, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(1, "y"), kDbiOk);
    EXPECT_EQ(a.Count(), 1u);  // the writer sees its own rows
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranAbort), kDbiOk);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiNoTransaction);

    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    ASSERT_EQ(a.Insert(2, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(2, "y"), kDbiOk);
    EXPECT_EQ(b.Insert(2, "dup"), kDbiKeyViolation);  // a failed write leaves the rest
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    EXPECT_EQ(Cur(other, p).All(), (Ids{2}));
    EXPECT_EQ(Cur(other, q).All(), (Ids{2}));
    DbiCloseDatabase(&other);
}

// A commit handed to another thread (as the windows' thread hands a long one) lands whole, and
// what failed there is what the caller reads afterwards, not what failed on its own thread
// before; a runner that never runs the work leaves the end to the call itself.
TEST_F(EngineTest, AnEndRunAsideLandsAndItsFailureIsTheCallers) {
    std::string p = People();
    std::string q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    Cur a(db, p), b(db, q);
    struct Runner {
        std::thread::id ranOn;
        int runs = 0;
        bool run = true;
    } runner;
    DbiRunWork onAThread = [](void* context, void (*work)(void*), void* state) {
        auto& r = *static_cast<Runner*>(context);
        if (!r.run) return;
        ++r.runs;
        std::thread([&] {
            r.ranOn = std::this_thread::get_id();
            work(state);
        }).join();
    };
    DbiTranHandle t = 0;
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    ASSERT_EQ(a.Insert(1, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(1, "y"), kDbiOk);
    ASSERT_EQ(DbiEndTranAside(db, t, kDbiTranCommit, onAThread, &runner), kDbiOk);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_NE(runner.ranOn, std::this_thread::get_id());
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    EXPECT_EQ(Cur(other, p).All(), (Ids{1}));
    EXPECT_EQ(Cur(other, q).All(), (Ids{1}));
    DbiCloseDatabase(&other);

    // This thread's last failure is another one; the end's own replaces it.
    EXPECT_EQ(a.Insert(1, "again"), kDbiKeyViolation);
    EXPECT_EQ(DbiEndTranAside(db, t, kDbiTranCommit, onAThread, &runner), kDbiNoTransaction);
    DbiErrorInfo info;
    ASSERT_EQ(DbiGetErrorInfo(false, &info), kDbiOk);
    EXPECT_EQ(info.errorCode, kDbiNoTransaction);

    runner.run = false;
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    ASSERT_EQ(a.Insert(2, "x"), kDbiOk);
    ASSERT_EQ(DbiEndTranAside(db, t, kDbiTranCommit, onAThread, &runner), kDbiOk);
    EXPECT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiNoTransaction) << "the transaction was left open";
    EXPECT_EQ(a.All(), (Ids{1, 2}));
}

// Another program takes the write locks of the same two files in the other order. A begin
// that finds the second file taken must not keep the first while it waits: the other program,
// holding the second, waits for the first, and each would wait until one of them gave up.
TEST_F(EngineTest, ABeginThatFindsAFileTakenHoldsNoOtherWhileItWaits) {
    const std::string p = People();
    const std::string q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    Cur a(db, p), b(db, q);
    ASSERT_EQ(a.Insert(1, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(1, "y"), kDbiOk);
    sqlite3* holdsSecond = nullptr;
    sqlite3* wantsFirst = nullptr;
    ASSERT_EQ(sqlite3_open_v2(q.c_str(), &holdsSecond, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(p.c_str(), &wantsFirst, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(wantsFirst, 3000);
    ASSERT_EQ(sqlite3_exec(holdsSecond, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    int firstTaken = -1;
    std::thread other([&] {
        // The begin below is waiting by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        firstTaken = sqlite3_exec(wantsFirst, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (firstTaken == SQLITE_OK) sqlite3_exec(wantsFirst, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(holdsSecond, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    DbiTranHandle t = 0;
    EXPECT_EQ(DbiBeginTran(db, &t), kDbiOk);
    other.join();
    EXPECT_EQ(firstTaken, SQLITE_OK);
    ASSERT_EQ(a.Insert(2, "x"), kDbiOk);
    ASSERT_EQ(b.Insert(2, "y"), kDbiOk);
    EXPECT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    EXPECT_EQ(a.All(), (Ids{1, 2}));
    EXPECT_EQ(b.All(), (Ids{1, 2}));
    sqlite3_close(wantsFirst);
    sqlite3_close(holdsSecond);
}

// The handle's connection takes a limited number of table files; a table beyond them, or one
// opened while a transaction runs, is on a connection of its own. A transaction must still be
// all-or-nothing across every table it writes: tables apart join the connection when it
// begins, or join it while it has written nothing yet, and a write to one still apart is
// refused instead of committing alone.
TEST_F(EngineTest, TransactionsOverMoreTablesThanTheConnectionTakesAreAllOrNothing) {
    struct Case {
        const char* name;
        int tables;        // opened, each with a cursor, before the transaction
        int idle;          // of the first ones, cursors closed again before it begins
        bool openInside;   // one more table opened once the transaction runs
        bool refused;      // a write of the transaction is refused
    };
    const Case cases[] = {
        {"room made by idle tables", 13, 4, false, false},
        {"no room: every table busy", 13, 0, false, true},
        {"table opened inside the transaction", 4, 0, true, false},
        {"table opened inside, no room for all", 10, 0, true, true},
    };
    char tag = 'a';
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ++tag;
        std::vector<std::string> paths;
        std::vector<std::unique_ptr<Cur>> open;
        const int all = k.tables + (k.openInside ? 1 : 0);
        for (int n = 0; n < all; ++n) {
            paths.push_back(Path(std::string(1, tag) + std::to_string(n) + ".DB"));
            ASSERT_EQ(CreatePeople(db, paths.back()), kDbiOk) << n;
        }
        for (int n = 0; n < k.tables; ++n) {
            open.push_back(std::make_unique<Cur>(db, paths[size_t(n)]));
            ASSERT_EQ(open.back()->open, kDbiOk) << n;
            ASSERT_EQ(open.back()->Insert(1, "before"), kDbiOk) << n;
        }
        for (int n = 0; n < k.idle; ++n) open[size_t(n)].reset();
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        if (k.openInside) {
            open.push_back(std::make_unique<Cur>(db, paths.back()));
            ASSERT_EQ(open.back()->open, kDbiOk);
        }
        std::vector<DbiResult> wrote;
        for (auto& c : open) wrote.push_back(c ? c->Insert(2, "inside") : kDbiOk);
        const bool refused = std::any_of(wrote.begin(), wrote.end(), [](DbiResult r) { return r != kDbiOk; });
        for (DbiResult r : wrote) EXPECT_TRUE(r == kDbiOk || r == kDbiOutsideTransaction) << r;
        if (refused) {
            // The refusal says why in its own words, not those of a second begin.
            char msg[kDbiMaxMsg] = {};
            ASSERT_EQ(DbiGetErrorString(kDbiOutsideTransaction, msg), kDbiOk);
            EXPECT_STREQ(msg, "The table is outside the open transaction.");
        }
        EXPECT_EQ(refused, k.refused) << "writes refused";
        // A caller rolls back what it could not write whole; when all went in, it commits.
        ASSERT_EQ(DbiEndTran(db, t, refused ? kDbiTranAbort : kDbiTranCommit), kDbiOk);
        const uint32_t rows = refused ? 1u : 2u;
        for (size_t n = 0; n < open.size(); ++n) {
            if (!open[n]) continue;
            const uint32_t here = n == size_t(k.tables) ? rows - 1 : rows;
            EXPECT_EQ(open[n]->Count(), here) << paths[n];
            // Another handle reads what reached the file.
            DbiDbHandle other = nullptr;
            ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
            EXPECT_EQ(Cur(other, paths[n]).Count(), here) << paths[n];
            DbiCloseDatabase(&other);
        }
        // A table refused once joins the next transaction when there is room for it then.
        if (refused) {
            open.resize(std::min<size_t>(open.size(), 3));
            std::unique_ptr<Cur> last = std::make_unique<Cur>(db, paths.back());
            ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
            EXPECT_EQ(last->Insert(3, "later"), kDbiOk);
            EXPECT_EQ(open[0]->Insert(3, "later"), kDbiOk);
            ASSERT_EQ(DbiEndTran(db, t, kDbiTranAbort), kDbiOk);
            EXPECT_EQ(last->All(), k.openInside ? Ids{} : Ids{1});
            EXPECT_EQ(open[0]->All(), Ids{1});
        }
        open.clear();
    }
}

// While any database of the engine writes in a transaction, SQLite's memory is held to the
// engine's budget; outside them the process's own use of SQLite is not held, and a limit the
// program set itself is left as it is.
TEST_F(EngineTest, TransactionsHoldSqliteMemoryToTheBudgetOnlyWhileTheyRun) {
    auto limit = [] { return sqlite3_soft_heap_limit64(-1); };
    struct Reset {
        ~Reset() { sqlite3_soft_heap_limit64(0); }
    } reset;
    std::string p = People();
    Cur a(db, p);
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    ASSERT_EQ(limit(), 0);
    DbiTranHandle t = 0, u = 0;
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    EXPECT_GT(limit(), 0);
    ASSERT_EQ(a.Insert(1, "x"), kDbiOk);
    ASSERT_EQ(DbiBeginTran(other, &u), kDbiOk);
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    EXPECT_GT(limit(), 0) << "the other database still writes";
    ASSERT_EQ(DbiEndTran(other, u, kDbiTranAbort), kDbiOk);
    EXPECT_EQ(limit(), 0);
    // A database closed in the middle of its transaction ends it.
    ASSERT_EQ(DbiBeginTran(other, &u), kDbiOk);
    EXPECT_GT(limit(), 0);
    DbiCloseDatabase(&other);
    EXPECT_EQ(limit(), 0);

    const sqlite3_int64 own = sqlite3_int64(64) << 20;
    sqlite3_soft_heap_limit64(own);
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    EXPECT_EQ(limit(), own);
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    EXPECT_EQ(limit(), own);
    EXPECT_EQ(a.All(), (Ids{1}));
}

// A transaction holds every table of the handle but commits only those it changed; the others
// must journal on disk again at their next change.
TEST_F(EngineTest, TablesATransactionLeftUnchangedJournalTheirNextChangesOnDisk) {
    std::string p = People(), q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    Cur a(db, p), b(db, q);
    auto journalOf = [](const std::string& table) { return std::filesystem::exists(table + "-journal"); };
    enum How { kCommit, kAbort, kOwn };
    const std::pair<const char*, How> firsts[] = {
        {"a committed transaction", kCommit},
        {"an abandoned one", kAbort},
        // A numbered row takes every table of the handle for the write, as a transaction does.
        {"a numbered row outside a transaction", kOwn},
    };
    double id = 0;
    for (const auto& [what, how] : firsts) {
        SCOPED_TRACE(what);
        DbiTranHandle t = 0;
        if (how != kOwn) {
            ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        }
        ASSERT_EQ(a.Insert(++id, "x"), kDbiOk);
        if (how != kOwn) {
            ASSERT_EQ(DbiEndTran(db, t, how == kCommit ? kDbiTranCommit : kDbiTranAbort), kDbiOk);
        }

        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        ASSERT_EQ(b.Insert(++id, "y"), kDbiOk);
        EXPECT_TRUE(journalOf(q));
        EXPECT_FALSE(journalOf(p));
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
        EXPECT_FALSE(journalOf(q));
    }
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(b.Count(), 3u);
}

// Reads held across statements: another connection's commit waits for the release, this
// handle's own writes, transactions and newly opened tables end the hold first and land on
// their own, and what others committed before a new hold is seen under it.
TEST_F(EngineTest, HeldReadsKeepOtherCommitsOutUntilReleasedAndEndAtOwnWrites) {
    std::string p = People();
    Cur a(db, p);
    ASSERT_EQ(a.Insert(1, "a"), kDbiOk);
    ASSERT_EQ(a.Insert(2, "b"), kDbiOk);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(p.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(raw, 0);
    // Whether another connection could commit now: the lock a commit needs, at once.
    auto rawWrite = [&] {
        int rc = sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    };
    auto rawCount = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM data", -1, &st, nullptr);
        int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };

    EXPECT_EQ(DbiHoldReads(nullptr), kDbiInvalidHandle);
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);  // held already
    EXPECT_EQ(a.All(), (Ids{1, 2}));
    EXPECT_EQ(rawWrite(), SQLITE_BUSY);
    EXPECT_EQ(rawCount(), 2);  // others still read
    ASSERT_EQ(DbiReleaseReads(db), kDbiOk);
    EXPECT_EQ(rawWrite(), SQLITE_OK);
    EXPECT_EQ(DbiReleaseReads(db), kDbiOk);  // nothing held

    // A write of the handle under a hold is committed at once, and the hold is gone.
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    EXPECT_EQ(a.Count(), 2u);
    ASSERT_EQ(a.Insert(3, "c"), kDbiOk);
    EXPECT_EQ(rawCount(), 3);
    EXPECT_EQ(rawWrite(), SQLITE_OK);

    // Rows another handle committed between two holds are seen under the second.
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    EXPECT_EQ(a.All(), (Ids{1, 2, 3}));
    ASSERT_EQ(DbiReleaseReads(db), kDbiOk);
    ASSERT_EQ(Cur(other, p).Insert(4, "d"), kDbiOk);
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    EXPECT_EQ(a.All(), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(a.Count(), 4u);

    // A transaction begun under a hold ends it; a hold asked for inside one changes nothing.
    DbiTranHandle t = 0;
    ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    ASSERT_EQ(a.Insert(5, "e"), kDbiOk);
    ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    EXPECT_EQ(rawCount(), 5);
    EXPECT_EQ(rawWrite(), SQLITE_OK);

    // A table opened under a hold joins the handle and takes writes.
    std::string q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    EXPECT_EQ(a.Count(), 5u);
    Cur b(db, q);
    ASSERT_EQ(b.open, kDbiOk);
    ASSERT_EQ(b.Insert(1, "x"), kDbiOk);
    EXPECT_EQ(Cur(other, q).All(), (Ids{1}));
    ASSERT_EQ(DbiHoldReads(db), kDbiOk);
    EXPECT_EQ(b.All(), (Ids{1}));
    EXPECT_EQ(a.Count(), 5u);
    ASSERT_EQ(DbiReleaseReads(db), kDbiOk);
    EXPECT_EQ(rawWrite(), SQLITE_OK);
    sqlite3_close(raw);
    DbiCloseDatabase(&other);
}

// The change stamp a reader notes before reading a table tells it later whether anything was
// written since: every write of this handle, in a transaction or not, and other connections'
// commits change it; reads do not.
TEST_F(EngineTest, ChangeStampMovesWithEveryWriteAndNotWithReads) {
    std::string p = People();
    Cur a(db, p);
    ASSERT_EQ(a.Insert(1, "one"), kDbiOk);
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    auto b = std::make_unique<Cur>(other, p);
    auto stamp = [&] {
        uint64_t s = 0;
        EXPECT_EQ(DbiGetChangeStamp(a.h, &s), kDbiOk);
        return s;
    };
    auto modify = [](Cur& c, const char* last) {
        if (DbiResult r = c.SeekId(1)) return r;
        if (DbiResult r = c.Next()) return r;
        DbiPutField(c.h, kLast, c.b(), last);
        return DbiModifyRecord(c.h, c.b(), true);
    };
    const std::pair<const char*, std::function<DbiResult()>> writes[] = {
        {"insert", [&] { return a.Insert(2, "two"); }},
        {"modify", [&] { return modify(a, "uno"); }},
        {"delete", [&] { return a.SeekId(2) == kDbiOk && a.Next() == kDbiOk ? DbiDeleteRecord(a.h, nullptr) : kDbiRecordNotFound; }},
        {"insert in a transaction", [&] {
             DbiTranHandle t = 0;
             if (DbiResult r = DbiBeginTran(db, &t)) return r;
             DbiResult r = a.Insert(3, "three");
             return r ? r : DbiEndTran(db, t, kDbiTranCommit);
         }},
        {"another connection's insert", [&] { return b->Insert(4, "four"); }},
        {"another connection's modify", [&] { return modify(*b, "eins"); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        const uint64_t before = stamp();
        a.All();
        EXPECT_EQ(stamp(), before) << "reads change nothing";
        ASSERT_EQ(write(), kDbiOk);
        EXPECT_NE(stamp(), before);
    }
    uint64_t s = 0;
    EXPECT_EQ(DbiGetChangeStamp(a.h, nullptr), kDbiInvalidParam);
    EXPECT_EQ(DbiGetChangeStamp(nullptr, &s), kDbiInvalidHandle);
    b.reset();
    DbiCloseDatabase(&other);
}

// The others' stamp moves with another connection's commit (another program's) and with
// nothing this handle does: its own writes, in a transaction or not, and reads leave it.
TEST_F(EngineTest, OthersStampMovesOnlyWithAnotherConnectionsCommits) {
    std::string p = People();
    Cur a(db, p);
    ASSERT_EQ(a.Insert(1, "one"), kDbiOk);
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    auto b = std::make_unique<Cur>(other, p);
    auto stamp = [&] {
        uint64_t s = 0;
        EXPECT_EQ(DbiGetOthersStamp(a.h, &s), kDbiOk);
        return s;
    };
    auto modify = [](Cur& c, const char* last) {
        if (DbiResult r = c.SeekId(1)) return r;
        if (DbiResult r = c.Next()) return r;
        DbiPutField(c.h, kLast, c.b(), last);
        return DbiModifyRecord(c.h, c.b(), true);
    };
    const struct {
        const char* what;
        std::function<DbiResult()> write;
        bool others;
    } writes[] = {
        {"insert", [&] { return a.Insert(2, "two"); }, false},
        {"modify", [&] { return modify(a, "uno"); }, false},
        {"delete", [&] { return a.SeekId(2) == kDbiOk && a.Next() == kDbiOk ? DbiDeleteRecord(a.h, nullptr) : kDbiRecordNotFound; }, false},
        {"insert in a transaction", [&] {
             DbiTranHandle t = 0;
             if (DbiResult r = DbiBeginTran(db, &t)) return r;
             DbiResult r = a.Insert(3, "three");
             return r ? r : DbiEndTran(db, t, kDbiTranCommit);
         }, false},
        {"another connection's insert", [&] { return b->Insert(4, "four"); }, true},
        {"another connection's modify", [&] { return modify(*b, "eins"); }, true},
        {"this handle's insert after them", [&] { return a.Insert(5, "five"); }, false},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        const uint64_t before = stamp();
        a.All();
        EXPECT_EQ(stamp(), before) << "reads change nothing";
        ASSERT_EQ(w.write(), kDbiOk);
        if (w.others) EXPECT_NE(stamp(), before);
        else EXPECT_EQ(stamp(), before);
    }
    uint64_t s = 0;
    EXPECT_EQ(DbiGetOthersStamp(a.h, nullptr), kDbiInvalidParam);
    EXPECT_EQ(DbiGetOthersStamp(nullptr, &s), kDbiInvalidHandle);
    b.reset();
    DbiCloseDatabase(&other);
}
