// Runs of reads under one read hold: the file locks they take (counted through SQLite's
// system-call table, which the engine shares with this program), and another process's
// writer getting in while a long run goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "tests/database/DbTestSupport.h"

namespace {

std::atomic<long> g_readHoldLockCalls{0};
int (*g_readHoldRealFcntl)(int, int, ...) = nullptr;

int ReadHoldCountingFcntl(int fd, int op, ...) {
    va_list args;
    va_start(args, op);
    void* arg = va_arg(args, void*);
    va_end(args);
    ++g_readHoldLockCalls;
    return g_readHoldRealFcntl(fd, op, arg);
}

// Counts every fcntl call of SQLite (its file locks) while it lives.
class ReadHoldLockCounter {
public:
    ReadHoldLockCounter() {
        m_vfs = sqlite3_vfs_find(nullptr);
        g_readHoldRealFcntl = reinterpret_cast<int (*)(int, int, ...)>(m_vfs->xGetSystemCall(m_vfs, "fcntl"));
        m_vfs->xSetSystemCall(m_vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(ReadHoldCountingFcntl));
    }
    // What was installed comes back (the engine's own lock calls), never the system's call.
    ~ReadHoldLockCounter() {
        m_vfs->xSetSystemCall(m_vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(g_readHoldRealFcntl));
    }
    long Calls() const { return g_readHoldLockCalls.load(); }

private:
    sqlite3_vfs* m_vfs = nullptr;
};

class ReadHoldTest : public DbTest {
protected:
    static constexpr int kRecords = 600;
    // A handful of lock calls for each of the seven table files.
    static constexpr long kCallsPerHold = 7 * 5;

    // A database of whole records, written in one bulk transaction.
    std::string MakeFilled() {
        std::string path = Create();
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        EXPECT_TRUE(db.Open());
        db.BeginBulk();
        MRecord r;
        for (int i = 0; i < kRecords; ++i) {
            r.Reset();
            dbtest::FillRecord(r, "Name" + std::to_string(1000 + i), i);
            db.AddRecord(r);
        }
        EXPECT_TRUE(db.EndBulk(true));
        return path;
    }
};

// Stepping through every record reading each whole, and placing records by id and position
// (as a category list sorts its members), take the files' locks once per run, not per row.
TEST_F(ReadHoldTest, RunsOfReadsTakeAtMostOneLockCallPerHundredRecords) {
    std::string path = MakeFilled();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    std::vector<double> ids;
    ASSERT_TRUE(db.GoFirst());
    do ids.push_back(db.GetCurrentId());
    while (db.MoveNext());
    ASSERT_EQ(ids.size(), size_t(kRecords));

    struct Run {
        const char* what;
        std::function<int()> reads;  // the records read
    };
    MRecord r;
    const Run runs[] = {
        {"a walk reading whole records",
         [&] {
             int n = 0;
             if (db.GoFirst()) {
                 do n += db.ReadRecord(r, db.GetCurrentId());
                 while (db.MoveNext());
             }
             return n;
         }},
        {"records placed by id and position",
         [&] {
             int n = 0;
             for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                 n += db.GoToId(*it) && db.GetPosition() == uint32_t(ids.rend() - it);
             }
             return n;
         }},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        ReadHoldLockCounter counter;
        // The lock calls of a run of `passes` passes under one hold, less those of the holds
        // taken again because the run outlasted the longest hold (half a second): a slow or
        // busy machine renews the hold more often, and that is not a lock per row.
        auto callsOf = [&](int passes) {
            long before = counter.Calls();
            const auto start = std::chrono::steady_clock::now();
            ABulkReads reads;
            for (int i = 0; i < passes; ++i) EXPECT_EQ(run.reads(), kRecords);
            const auto took = std::chrono::steady_clock::now() - start;
            const long renewals = long(took / std::chrono::milliseconds(500));
            return counter.Calls() - before - renewals * kCallsPerHold;
        };
        const long one = callsOf(1), four = callsOf(4);
        // Each table file's shared lock taken and let go once in the run: a handful of calls
        // for each of the seven files, whatever the number of records.
        EXPECT_LE(one, kCallsPerHold);
        EXPECT_LE(four - one, 3 * kRecords / 100);
    }
}

// A writer in another process waits for the run's hold no longer than the hold lasts: the
// run gives it up between slices of its work and takes it again after the commit.
TEST_F(ReadHoldTest, AnotherProcessCommitsWhileALongRunOfReadsGoesOn) {
    std::string path = MakeFilled();
    ADBFileSet files(path.c_str());
    const std::string contacts = files.GetContactsPath().GetText();
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ABulkReads reads;
    // The run holds the files before the other process starts.
    ASSERT_TRUE(db.GoFirst());
    ASSERT_TRUE(db.ReadRecord(r, db.GetCurrentId()));
    // A program of its own (a forked copy of this one would share its SQLite's idea of the
    // locks this process holds).
    pid_t child = testsupport::StartChildTest("ReadHoldWriter.DISABLED_Run", {"ORLOTVN_READHOLD_FILE=" + contacts});
    ASSERT_GT(child, 0);
    int status = -1;
    bool ended = false;
    int passes = 0;
    // Reads on and on, as a long export does, until the writer is through (or 8 s passed).
    while (!ended && Clock::now() - start < std::chrono::seconds(8)) {
        if (!db.GoFirst()) break;
        do {
            ASSERT_TRUE(db.ReadRecord(r, db.GetCurrentId()));
            ended = waitpid(child, &status, WNOHANG) == child;
        } while (!ended && db.MoveNext());
        ++passes;
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the writer did not get in during " << passes << " passes";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The run goes on and sees the change once it has taken the hold again.
    ABulkReads::Release();
    ASSERT_TRUE(db.GoFirst());
    bool seen = false;
    do {
        ASSERT_TRUE(db.ReadRecord(r, db.GetCurrentId()));
        seen = seen || std::string(r.GetSalutation()) == "Changed elsewhere";
    } while (db.MoveNext());
    EXPECT_TRUE(seen);
}

}  // namespace

// The writer of the test above, in a process of its own: one commit to the contacts file, after
// waiting for the lock at most five seconds.
TEST(ReadHoldWriter, DISABLED_Run) {
    const char* file = getenv("ORLOTVN_READHOLD_FILE");
    ASSERT_NE(file, nullptr);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file, &raw, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(raw, 5000);
        // The salutation has no index, so the engine's collation is not needed.
        rc = sqlite3_exec(raw, "UPDATE data SET f2 = 'Changed elsewhere' WHERE rid = 1", nullptr, nullptr, nullptr);
    }
    sqlite3_close(raw);
    ASSERT_EQ(rc, SQLITE_OK);
}
