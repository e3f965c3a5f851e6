// A second engine process for the engine tests: reads one command per line on standard input
// ("open" opens a table for writing, "openread" to be read) and answers one line ("ok ..." or
// "err <hex result> <user>", with " dir=<directory>" when the failure names one) on standard
// output. "rawlock" asks plain SQLite, as any other program on the files would (best in a peer
// whose engine never started), for a table file's exclusive lock at once: "ok" or "err <SQLite
// result code>"; "rawhold" takes it and keeps it until "rawend".
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/engine/EngineTestUtil.h"

using namespace enginetest;

namespace {

DbiDbHandle g_db = nullptr;
Cur* g_cur = nullptr;
sqlite3* g_raw = nullptr;  // plain SQLite on a table file

void Reply(DbiResult r, const std::string& extra = {}) {
    if (r == kDbiOk) {
        std::cout << "ok" << (extra.empty() ? "" : " " + extra) << std::endl;
    } else {
        char user[kDbiMaxMsg] = {}, dir[kDbiMaxMsg] = {};
        DbiGetErrorContext(kEcUserName, user);
        DbiGetErrorContext(kEcDirName, dir);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", r);
        std::string line = std::string("err ") + hex;
        if (user[0]) line += std::string(" ") + user;
        if (dir[0]) line += std::string(" dir=") + dir;
        std::cout << line << std::endl;
    }
}

// Writes version v of record 1 across three tables in one transaction, for ever. `partly`:
// version v writes A alone when v % 3 == 0, A and C when v % 3 == 1, all three when v % 3 == 2;
// the others stay attached and held by the transaction.
[[noreturn]] void WriteForever(const std::string& dir, bool partly) {
    Cur a(g_db, dir + "/A.DB"), b(g_db, dir + "/B.DB"), c(g_db, dir + "/C.DB");
    // Partly: goes on from the version A holds.
    int first = 1;
    if (partly && a.Next() == kDbiOk) first = std::atoi(a.Text(kLast).c_str() + 1) + 1;
    for (int v = first;; ++v) {
        std::string text = "v" + std::to_string(v);
        DbiTranHandle t = 0;
        if (DbiBeginTran(g_db, &t) != kDbiOk) _exit(3);
        for (Cur* one : {&a, &c}) {
            if (partly && one == &c && v % 3 == 0) continue;
            if (one->SeekId(1) != kDbiOk || one->Next() != kDbiOk) _exit(4);
            DbiPutField(one->h, kLast, one->b(), text.c_str());
            if (DbiModifyRecord(one->h, one->b(), false) != kDbiOk) _exit(5);
        }
        if (partly && v % 3 != 2) {
            if (DbiEndTran(g_db, t, kDbiTranCommit) != kDbiOk) _exit(8);
            if (v == first) std::cout << "ok started" << std::endl;
            continue;
        }
        std::vector<char> key(b.buf.size());
        DbiInitRecord(b.h, key.data());
        double id = 1;
        DbiPutField(b.h, kId, key.data(), &id);
        DbiSetRange(b.h, false, 1, 0, key.data(), true, 1, 0, key.data(), true);
        while (b.Next() == kDbiOk) {
            if (DbiDeleteRecord(b.h, nullptr) != kDbiOk) _exit(6);
        }
        DbiResetRange(b.h);
        for (int16_t n = 0; n < 3; ++n) {
            if (b.Insert(1, text, "", n) != kDbiOk) _exit(7);
        }
        if (DbiEndTran(g_db, t, kDbiTranCommit) != kDbiOk) _exit(8);
        if (v == first) std::cout << "ok started" << std::endl;
    }
}

// A run of groups, for ever: each group one transaction that rewrites row `id` of the table
// again and again for `ms` milliseconds (its last name the group's number), then commits, and
// the next group begins at once.
[[noreturn]] void GroupsForever(const std::string& table, double id, int ms) {
    Cur c(g_db, table);
    for (int group = 1;; ++group) {
        DbiTranHandle t = 0;
        if (DbiBeginTran(g_db, &t) != kDbiOk) _exit(3);
        const std::string text = "g" + std::to_string(group);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (c.SeekId(id) != kDbiOk || c.Next() != kDbiOk) _exit(4);
            DbiPutField(c.h, kLast, c.b(), text.c_str());
            if (DbiModifyRecord(c.h, c.b(), false) != kDbiOk) _exit(5);
        } while (std::chrono::steady_clock::now() < end);
        if (DbiEndTran(g_db, t, kDbiTranCommit) != kDbiOk) _exit(8);
        if (group == 1) std::cout << "ok started" << std::endl;
    }
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "start") {
            std::string cfg, user, priv;
            in >> cfg >> user >> priv;
            DbiEnv env;
            env.configFile = cfg.c_str();
            env.userName = user.c_str();
            DbiResult r = DbiInitFn(kDbiInterfaceVersion, &env);
            if (r == kDbiOk) r = DbiSetPrivateDir(priv.c_str());
            if (r == kDbiOk) r = DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &g_db);
            Reply(r);
        } else if (cmd == "open" || cmd == "openread") {
            std::string path;
            in >> path;
            delete g_cur;
            g_cur = new Cur(g_db, path, nullptr, 0, cmd == "open" ? kDbiReadWrite : kDbiReadOnly);
            Reply(g_cur->open);
        } else if (cmd == "close") {
            delete g_cur;
            g_cur = nullptr;
            Reply(kDbiOk);
        } else if (cmd == "insert") {
            double id;
            std::string name;
            in >> id >> name;
            Reply(g_cur->Insert(id, name));
        } else if (cmd == "rename") {
            double id;
            std::string name;
            in >> id >> name;
            DbiResult r = g_cur->SeekId(id);
            if (r == kDbiOk) r = g_cur->Next();
            if (r == kDbiOk) r = DbiPutField(g_cur->h, kLast, g_cur->b(), name.c_str());
            if (r == kDbiOk) r = DbiModifyRecord(g_cur->h, g_cur->b(), false);
            Reply(r);
        } else if (cmd == "lock") {
            double id;
            in >> id;
            DbiResult r = g_cur->SeekId(id);
            if (r == kDbiOk) r = DbiGetNextRecord(g_cur->h, kDbiWriteLock, g_cur->b(), nullptr);
            Reply(r);
        } else if (cmd == "release") {
            Reply(DbiRelRecordLock(g_cur->h, true));
        } else if (cmd == "delete") {
            std::string path;
            in >> path;
            Reply(DbiDeleteTable(g_db, path.c_str(), "PARADOX"));
        } else if (cmd == "rawlock" || cmd == "rawhold") {
            std::string path;
            in >> path;
            sqlite3_close(g_raw);
            g_raw = nullptr;
            int rc = sqlite3_open_v2(path.c_str(), &g_raw, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(g_raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK && cmd == "rawlock") sqlite3_exec(g_raw, "ROLLBACK", nullptr, nullptr, nullptr);
            std::cout << (rc == SQLITE_OK ? "ok" : "err " + std::to_string(rc)) << std::endl;
        } else if (cmd == "rawend") {
            sqlite3_close(g_raw);  // a transaction in flight rolls back
            g_raw = nullptr;
            Reply(kDbiOk);
        } else if (cmd == "count") {
            Reply(kDbiOk, std::to_string(g_cur->Count()));
        } else if (cmd == "begin") {
            DbiTranHandle t;
            Reply(DbiBeginTran(g_db, &t));
        } else if (cmd == "commit") {
            Reply(DbiEndTran(g_db, 0, kDbiTranCommit));
        } else if (cmd == "writeforever" || cmd == "writeforeverpartly") {
            std::string dir;
            in >> dir;
            WriteForever(dir, cmd == "writeforeverpartly");
        } else if (cmd == "groupsforever") {
            std::string table;
            double id = 0;
            int ms = 0;
            in >> table >> id >> ms;
            GroupsForever(table, id, ms);
        } else if (cmd == "quit") {
            break;
        } else {
            Reply(kDbiInvalidParam);
        }
    }
    delete g_cur;
    sqlite3_close(g_raw);
    DbiExit();
    return 0;
}
