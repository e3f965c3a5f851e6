// Turns on the table files between programs. SQLite lets a statement that finds a file locked
// poll for it, and a program that commits a group of writes and begins the next one at once
// takes the lock again long before a poller of another program looks: that one is kept out for
// as long as the groups go on, and fails when its wait runs out. So a program that waits says so
// in the lock registry (a byte of its session's), from its first poll until the engine call that
// waited ends, and a program about to begin a transaction first lets such a waiter have its turn.
#include <unistd.h>

#include <chrono>
#include <iterator>

#include "engine/EngineEntry.h"

namespace eng {

int CallScope::s_depth = 0;

CallScope::~CallScope() {
    if (--s_depth == 0 && TheEngine().locks.IsWaiting()) TheEngine().locks.EndWaiting();
}

namespace {

using Clock = std::chrono::steady_clock;

// A waiter polls often, so that a program that stands back for it is kept no longer than a
// moment: the first polls come quickly, then one every kPollMs.
constexpr int kFirstPollsMs[] = {1, 2, 5};
constexpr int kPollMs = 10;
// How long a transaction's begin stands back for the programs that wait: a waiter that has
// not taken the lock by then waits for something else (or gets no processor), and the writes
// go on; such a waiter gives up after kBusyWaitMs at most.
constexpr auto kLongestYield = std::chrono::milliseconds(250);

Clock::time_point g_waitSince;

int BusyWait(void*, int count) {
    const auto now = Clock::now();
    if (count == 0) g_waitSince = now;
    if (now - g_waitSince >= std::chrono::milliseconds(kBusyWaitMs)) return 0;
    TheEngine().locks.BeginWaiting();
    const int pauseMs = count < int(std::size(kFirstPollsMs)) ? kFirstPollsMs[count] : kPollMs;
    ::usleep(useconds_t(pauseMs) * 1000);
    return 1;
}

}  // namespace

void WaitWhenBusy(sqlite3* conn) { sqlite3_busy_handler(conn, BusyWait, nullptr); }

void YieldToWaiters() {
    LockRegistry& locks = TheEngine().locks;
    const auto start = Clock::now();
    while (locks.OthersWaiting() && Clock::now() - start < kLongestYield) ::usleep(1000);
}

}  // namespace eng
