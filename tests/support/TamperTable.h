#pragma once
// Runs SQL on a table file behind the engine's back, as anyone with the file can: the tests that
// show how damaged or changed files are met make their damage with it. The target that includes
// this links SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace testsupport {

inline void TamperTable(const std::string& path, const std::string& sql) {
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
    // The text indexes name this collation; any order will do for changing the file.
    sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr,
                             [](void*, int la, const void* a, int lb, const void* b) {
                                 int n = std::memcmp(a, b, size_t(std::min(la, lb)));
                                 return n ? n : la - lb;
                             });
    char* err = nullptr;
    const int rc = sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(s);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

}  // namespace testsupport
