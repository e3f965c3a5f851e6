#pragma once
// The record writes of a long run (Replace All, Assign Categories) in groups, each group one
// transaction of the database's bulk mode, as an import writes: a transaction per record would
// sync the disk several times for every record. A group ends after kWriteGroupRecords records
// or once it is kWriteGroupTime old, so that other programs wait for the database's write lock
// only briefly; it is committed whole or taken back whole, and a process that dies keeps every
// group committed before and nothing of the one in flight. A record written in a group stays
// locked against other programs until its group is committed (the engine keeps the locks of
// rows a transaction wrote to its end), so nobody reads and rewrites its old state meanwhile.
//
// The run asks nobody anything while a group is open: before a question (a record another
// program holds) it ends the group, so the other program is not kept waiting on the answer.
#include <chrono>
#include <cstddef>
#include <functional>

class ADatabase;

inline constexpr size_t kWriteGroupRecords = 1000;
inline constexpr std::chrono::milliseconds kWriteGroupTime{1000};

class AWriteGroup {
public:
    explicit AWriteGroup(ADatabase& database);
    // Commits the group in flight.
    ~AWriteGroup();
    AWriteGroup(const AWriteGroup&) = delete;
    AWriteGroup& operator=(const AWriteGroup&) = delete;

    // Before a record's write: opens a group when none is open. False when none can be opened
    // (another transaction runs): the write then stands alone, in its own transaction.
    bool Join();
    // After a record's write in the group: the group is committed once it is full or old
    // enough. False when that commit failed (the group is gone).
    bool Wrote();
    // Between writes: commits the group once it is old enough, so that a stretch of records
    // that need no write does not keep the database's write lock. False when the commit failed.
    bool Tick();
    // Ends the group in flight: committed, or with `commit` false taken back. False when a
    // commit failed; true also when no group was open.
    bool End(bool commit = true);
    bool IsOpen() const { return m_open; }
    // Records written in the group in flight.
    size_t Held() const { return m_held; }
    // How many groups were committed.
    size_t Committed() const { return m_committed; }

    // Test hooks: smaller groups, and a clock a test moves by hand.
    void SetLimits(size_t records, std::chrono::milliseconds age) {
        m_maxRecords = records;
        m_maxAge = age;
    }
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    bool Due() const;

    ADatabase& m_database;
    bool m_open = false;
    size_t m_held = 0;
    size_t m_committed = 0;
    size_t m_maxRecords = kWriteGroupRecords;
    std::chrono::milliseconds m_maxAge = kWriteGroupTime;
    std::chrono::steady_clock::time_point m_start;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
};
