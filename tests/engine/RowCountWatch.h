#pragma once
// Sees, through SQLite's own trace of the statements it runs, whether opening a table counted
// every row of it, how much work the statements did and how many write transactions were
// committed: every connection SQLite opens while a watch lives is traced.
#include <sqlite3.h>

#include <regex>
#include <string>

namespace enginetest {

class RowCountWatch {
public:
    RowCountWatch() {
        Reset();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
    }
    ~RowCountWatch() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
    RowCountWatch(const RowCountWatch&) = delete;
    RowCountWatch& operator=(const RowCountWatch&) = delete;

    // Statements run so far that count the rows of a table's data.
    int Counted() const { return Tally(); }
    // Steps of SQLite's machine that the statements finished so far took: the work of the
    // engine's calls, counted alike whether rows are walked one by one or by one statement.
    long long Steps() const { return StepTally(); }
    // Transactions that wrote and were committed so far (each one flushes the files it wrote).
    int Commits() const { return CommitTally(); }
    void Reset() {
        Tally() = 0;
        StepTally() = 0;
        CommitTally() = 0;
    }

private:
    static int& Tally() {
        static int n = 0;
        return n;
    }
    static long long& StepTally() {
        static long long n = 0;
        return n;
    }
    static int& CommitTally() {
        static int n = 0;
        return n;
    }
    // SQLite calls it for a commit of a transaction that wrote, not for one that only read.
    static int Committing(void*) {
        ++CommitTally();
        return 0;
    }
    static int Trace(unsigned type, void*, void* p, void* x) {
        if (type == SQLITE_TRACE_PROFILE) {
            StepTally() += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(p), SQLITE_STMTSTATUS_VM_STEP, 1);
            return 0;
        }
        static const std::regex counting(R"(count\(\*\) FROM \w+\.data\b)", std::regex::icase);
        const char* sql = static_cast<const char*>(x);
        if (sql && std::regex_search(sql, counting)) ++Tally();
        return 0;
    }
    static int Install(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &Trace, nullptr);
        sqlite3_commit_hook(db, &Committing, nullptr);
        return SQLITE_OK;
    }
};

}  // namespace enginetest
