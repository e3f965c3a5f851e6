// Row locks between cursors of one process, and who may use the lock registry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;

TEST_F(EngineTest, RowLocksBetweenCursorsOfOneProcess) {
    std::string p = People();
    Cur a(db, p), b(db, p);
    for (double id : {1, 2}) ASSERT_EQ(a.Insert(id, "x"), kDbiOk);
    ASSERT_EQ(a.SeekId(1), kDbiOk);
    ASSERT_EQ(DbiGetNextRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
    ASSERT_EQ(b.SeekId(1), kDbiOk);
    ASSERT_EQ(b.Next(), kDbiOk);  // reads take no locks
    EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiLockedByCursor);
    EXPECT_EQ(Context(kEcUserName), "alice");
    EXPECT_EQ(DbiModifyRecord(b.h, b.b(), false), kDbiLockedByCursor);
    EXPECT_EQ(DbiDeleteRecord(b.h, nullptr), kDbiLockedByCursor);
    // The holder itself may lock again; another row is free.
    EXPECT_EQ(DbiGetRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
    ASSERT_EQ(b.Next(), kDbiOk);
    EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiOk);
    EXPECT_EQ(DbiRelRecordLock(b.h, false), kDbiOk);
    EXPECT_EQ(DbiRelRecordLock(b.h, false), kDbiNotLocked);
    // Modify with freeing the lock, then the other cursor gets it.
    ASSERT_EQ(b.Prior(), kDbiOk);
    ASSERT_EQ(DbiModifyRecord(a.h, a.b(), true), kDbiOk);
    EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiOk);
    // Closing a cursor releases its locks.
    DbiCloseCursor(&b.h);
    EXPECT_EQ(DbiGetRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
}

// A row written inside a transaction stays locked until the transaction ends, also when the
// write frees its lock or deletes the row: another user could otherwise lock the row as it
// stood before the change, read that and write over the change once it is committed.
TEST_F(EngineTest, RowsWrittenInATransactionStayLockedUntilItEnds) {
    std::string p = People();
    Cur a(db, p), b(db, p);
    for (double id : {1, 2, 3}) ASSERT_EQ(a.Insert(id, "x"), kDbiOk);
    for (DbiTranEnd end : {kDbiTranCommit, kDbiTranAbort}) {
        SCOPED_TRACE(end == kDbiTranCommit ? "commit" : "rollback");
        DbiTranHandle tran = 0;
        ASSERT_EQ(DbiBeginTran(db, &tran), kDbiOk);
        ASSERT_EQ(a.SeekId(1), kDbiOk);
        ASSERT_EQ(DbiGetNextRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
        ASSERT_EQ(DbiModifyRecord(a.h, a.b(), true), kDbiOk);
        // A lock released without a write goes at once.
        ASSERT_EQ(a.SeekId(3), kDbiOk);
        ASSERT_EQ(DbiGetNextRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
        ASSERT_EQ(DbiRelRecordLock(a.h, true), kDbiOk);
        ASSERT_EQ(b.SeekId(1), kDbiOk);
        ASSERT_EQ(b.Next(), kDbiOk);
        EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiLockedByCursor);
        ASSERT_EQ(b.SeekId(3), kDbiOk);
        ASSERT_EQ(b.Next(), kDbiOk);
        EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiOk);
        EXPECT_EQ(DbiRelRecordLock(b.h, false), kDbiOk);
        ASSERT_EQ(DbiEndTran(db, tran, end), kDbiOk);
        ASSERT_EQ(b.SeekId(1), kDbiOk);
        ASSERT_EQ(b.Next(), kDbiOk);
        EXPECT_EQ(DbiGetRecord(b.h, kDbiWriteLock, b.b(), nullptr), kDbiOk);
        EXPECT_EQ(DbiRelRecordLock(b.h, false), kDbiOk);
    }
}

TEST_F(EngineTest, TheLockRegistryIsSharedWithTheDirectorysGroupNeverWithEveryone) {
    DbiExit();
    mode_t old = ::umask(022);
    struct Case {
        const char* what;
        mode_t dirMode;
        mode_t want;  // permission bits of the new registry file
    };
    for (const Case& c : {Case{"plain directory, umask 022", 0755, 0600},
                          Case{"directory set up for a group", 02770, 0660}}) {
        SCOPED_TRACE(c.what);
        std::string net = Path(std::string("net-") + (c.dirMode & S_ISGID ? "group" : "plain"));
        std::filesystem::create_directories(net);
        ASSERT_EQ(::chmod(net.c_str(), c.dirMode), 0);
        DbiEnv env;
        env.configFile = cfg.c_str();
        env.netDir = net.c_str();
        ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, &env), kDbiOk);
        struct stat st = {};
        ASSERT_EQ(::stat((net + "/IDAPILCK.NET").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.want);
        DbiExit();
    }
    ::umask(old);
    DbiEnv env;
    env.configFile = cfg.c_str();
    ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, &env), kDbiOk);  // for the fixture's tear-down
}

namespace {

// Starts the engine with the fixture's configuration file and the given network directory
// (none: the configuration names none either).
DbiResult StartLocksEngine(const std::string& cfg, const std::string& net) {
    DbiEnv env;
    env.configFile = cfg.c_str();
    env.netDir = net.c_str();
    return DbiInitFn(kDbiInterfaceVersion, &env);
}

}  // namespace

TEST_F(EngineTest, WithoutANetworkDirectoryTheLockFileIsTheAccountsOwnNeverTheSharedTemporaryOnes) {
    DbiExit();
    // The shared temporary directory as a first account and an attacker left it: a lock file
    // of another account that this one may not write, and one that links to a file of ours.
    const std::string tmp = Path("tmp");
    std::filesystem::create_directories(tmp);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::string victim = Path("victim.txt");
    testsupport::WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), (tmp + "/IDAPILCK.NET").c_str()), 0);
    const std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string noNet = Path("IDAPI-NONET.CFG");
    testsupport::WriteFile(noNet, "[\\DRIVERS\\PARADOX\\INIT]\nNET DIR=\n");
    const DbiResult started = StartLocksEngine(noNet, "");
    setenv("TMPDIR", savedTmp.c_str(), 1);
    if (savedTmp.empty()) unsetenv("TMPDIR");
    ASSERT_EQ(started, kDbiOk);
    EXPECT_EQ(testsupport::ReadFile(victim), "precious");
    struct stat st = {};
    ASSERT_EQ(::lstat((testsupport::SettingsDir() / "IDAPILCK.NET").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    DbiExit();
    ASSERT_EQ(StartLocksEngine(cfg, ""), kDbiOk);  // for the fixture's tear-down
}

TEST_F(EngineTest, ALockFileThatIsALinkOrAStrangersIsRefusedByNameAndReason) {
    DbiExit();
    struct Case {
        const char* what;
        mode_t dirMode;
        const char* plant;  // "link", "stranger", "fifo"
        const char* reason;  // nullptr: taken
    };
    const Case cases[] = {
        {"a link in a directory every account writes", 01777, "link", "it is a symbolic link"},
        {"a link in a group's directory", 02770, "link", "it is a symbolic link"},
        {"another account's file in a directory every account writes", 01777, "stranger", "it belongs to another account"},
        {"not a file", 02770, "fifo", "it is not an ordinary file"},
        // The shared set-up: the group's members take the file whoever made it.
        {"another account's file in a group's directory", 02770, "stranger", nullptr},
    };
    const std::string victim = Path("victim.txt");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another account's file can only be made by the administrator.
        if (std::string(c.plant) == "stranger" && ::geteuid() != 0) continue;
        const std::string net = Path("shared" + std::to_string(++n));
        std::filesystem::create_directories(net);
        ASSERT_EQ(::chmod(net.c_str(), c.dirMode), 0);
        const std::string file = net + "/IDAPILCK.NET";
        testsupport::WriteFile(victim, "precious");
        if (std::string(c.plant) == "link") {
            ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0);
        } else if (std::string(c.plant) == "fifo") {
            ASSERT_EQ(::mkfifo(file.c_str(), 0660), 0);
        } else {
            testsupport::WriteFile(file, "");
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        const DbiResult r = StartLocksEngine(cfg, net);
        EXPECT_EQ(testsupport::ReadFile(victim), "precious");
        if (!c.reason) {
            EXPECT_EQ(r, kDbiOk);
            DbiExit();
            continue;
        }
        EXPECT_EQ(r, kDbiOsError);
        EXPECT_EQ(Context(kEcFileName), file);
        DbiErrorInfo info;
        DbiGetErrorInfo(false, &info);
        EXPECT_STREQ(info.codeText, c.reason);
    }
    ASSERT_EQ(StartLocksEngine(cfg, ""), kDbiOk);  // for the fixture's tear-down
}
