// Turns on the table files between programs. SQLite lets a statement that finds a file locked
// poll for it, and a program that commits a group of writes and begins the next one at once
// takes the lock again long before a poller of another program looks: that one would be kept
// out for as long as the groups go on, and fail when its wait ran out. So the turns are handed
// over in the lock registry of the control directory:
// - a program whose statement finds a file locked says that it waits (a byte of its session's)
//   from its first poll until the engine call that waited ends, and counts the waits it ended;
// - a program holds the turn (another byte of its session's) from the start of a transaction
//   to its end;
// - a program about to begin a transaction first stands back until every wait of another
//   program it sees then has ended (each ended once, however soon the same program waits
//   again) or its program is gone: a run of groups lets each waiting writer in between two of
//   its groups, however long the writer takes to notice on a loaded machine;
// - a waiter's patience runs only while no other program that holds the turn is at work: a
//   transaction in flight ends, and its program then stands back. One that holds the turn
//   while it waits itself (perhaps for this very program) stops no clock, nor does one that
//   died (the kernel drops its locks).
// Several runs of groups take turns with each other the same way.
#include <unistd.h>

#include <chrono>
#include <iterator>

#include "engine/EngineEntry.h"

namespace eng {

int CallScope::s_depth = 0;
thread_local int CallScope::t_depth = 0;

CallScope::~CallScope() {
    --t_depth;
    if (--s_depth == 0 && TheEngine().locks.IsWaiting()) TheEngine().locks.EndWaiting();
}

namespace {

using Clock = std::chrono::steady_clock;

// A waiter polls often, so that a program that stands back for it is kept no longer than a
// moment: the first polls come quickly, then one every kPollMs.
constexpr int kFirstPollsMs[] = {1, 2, 5};
constexpr int kPollMs = 10;
// However long others keep the turn, a wait ends after this (a program stopped in the middle of
// a transaction, or one that keeps a transaction open without end).
constexpr auto kLongestWait = std::chrono::minutes(5);
// A program standing back waits at most this long for a wait it saw to end: a waiter that
// runs gives up after kBusyWaitMs of its own while nobody holds the turn, and one that does
// not run (stopped) keeps nobody out for good.
constexpr auto kLongestStandBack = std::chrono::milliseconds(2 * kBusyWaitMs);

struct Waiting {
    Clock::time_point since;     // the first poll
    Clock::time_point lastPoll;
    Clock::duration counted{};   // waited while nobody at work held the turn
};
Waiting g_wait;

int BusyWait(void*, int count) {
    LockRegistry& locks = TheEngine().locks;
    const auto now = Clock::now();
    if (count == 0) {
        g_wait = Waiting{now, now, {}};
    } else {
        if (!locks.TurnTakenByOneAtWork()) g_wait.counted += now - g_wait.lastPoll;
        g_wait.lastPoll = now;
    }
    if (g_wait.counted >= std::chrono::milliseconds(kBusyWaitMs) || now - g_wait.since >= kLongestWait) return 0;
    locks.BeginWaiting();
    const int pauseMs = count < int(std::size(kFirstPollsMs)) ? kFirstPollsMs[count] : kPollMs;
    ::usleep(useconds_t(pauseMs) * 1000);
    return 1;
}

}  // namespace

void WaitWhenBusy(sqlite3* conn) { sqlite3_busy_handler(conn, BusyWait, nullptr); }

int BeginWriting(sqlite3* conn) {
    sqlite3_busy_handler(conn, nullptr, nullptr);
    int rc = SQLITE_OK;
    for (int count = 0;; ++count) {
        rc = sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if ((rc & 0xff) != SQLITE_BUSY) break;
        // The failed statement ended the write locks it took; should a transaction still be
        // open, it goes too.
        if (!sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!BusyWait(nullptr, count)) break;
    }
    WaitWhenBusy(conn);
    return rc;
}

void YieldToWaiters() {
    LockRegistry& locks = TheEngine().locks;
    // A transaction of this program still open (another database) holds the turn: a waiter may
    // be waiting for it, and would keep this one standing back for nothing.
    if (locks.HoldsTurn()) return;
    std::vector<LockRegistry::Wait> waits = locks.WaitsOfOthers();
    const auto start = Clock::now();
    while (!waits.empty() && Clock::now() - start < kLongestStandBack) {
        std::erase_if(waits, [&](const LockRegistry::Wait& w) { return !locks.StillWaiting(w); });
        if (!waits.empty()) ::usleep(1000);
    }
}

}  // namespace eng
