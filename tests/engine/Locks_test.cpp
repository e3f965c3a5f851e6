// Row locks between cursors of one process, and who may use the lock registry.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(EngineTest, TheLockRegistryIsSharedWithTheDirectorysGroupNeverWithEveryone) {
    DbiExit();
    mode_t old = ::umask(022);
    struct Case {
        const char* what;
        mode_t dirMode;
        mode_t want;  // permission bits of the new registry file
    };
    for (const Case& c : {Case{"plain directory, umask 022", 0755, 0640},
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
