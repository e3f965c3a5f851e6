#pragma once
// Sees, through SQLite's own trace of the statements it runs, whether opening a table counted
// every row of it: every connection SQLite opens while a watch lives is traced.
#include <sqlite3.h>

#include <regex>
#include <string>

namespace enginetest {

class RowCountWatch {
public:
    RowCountWatch() {
        Tally() = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
    }
    ~RowCountWatch() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
    RowCountWatch(const RowCountWatch&) = delete;
    RowCountWatch& operator=(const RowCountWatch&) = delete;

    // Statements run so far that count the rows of a table's data.
    int Counted() const { return Tally(); }
    void Reset() { Tally() = 0; }

private:
    static int& Tally() {
        static int n = 0;
        return n;
    }
    static int Trace(unsigned, void*, void*, void* x) {
        static const std::regex counting(R"(count\(\*\) FROM \w+\.data\b)", std::regex::icase);
        const char* sql = static_cast<const char*>(x);
        if (sql && std::regex_search(sql, counting)) ++Tally();
        return 0;
    }
    static int Install(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Trace, nullptr);
        return SQLITE_OK;
    }
};

}  // namespace enginetest
