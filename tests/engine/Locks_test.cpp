// Row locks between cursors of one process, who may use the lock registry, and the record of
// the control directory that governs a folder of tables.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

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
        EXPECT_EQ(Context(kEcFileName), AsContext(file));
        DbiErrorInfo info;
        DbiGetErrorInfo(false, &info);
        EXPECT_STREQ(info.codeText, c.reason);
    }
    ASSERT_EQ(StartLocksEngine(cfg, ""), kDbiOk);  // for the fixture's tear-down
}

namespace {
// Holds a file the way a program that uses its folder holds it (a shared lock of the whole
// file on a description of its own), until destroyed.
class OutsideHold {
public:
    explicit OutsideHold(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct flock whole = {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(m_fd, F_OFD_SETLK, &whole), 0) << path;
    }
    ~OutsideHold() { ::close(m_fd); }

private:
    int m_fd;
};
}  // namespace

// The record of the folder's control directory comes from the disk, written by anybody who may
// write the folder. One nobody holds is stale whatever it holds, and is taken over. One that is
// held names the directory whose programs may share the folder; one held that cannot be read
// keeps others out until its holder is gone (whose locks could not be seen), never longer.
TEST_F(EngineTest, TheFoldersRecordIsReadForWhatItNamesAndNeverTrustedBlindly) {
    const std::string p = People();
    const std::string record = Path(kDbiFolderRecordName);
    const std::string head = "IDAPI NET CONTROL 1\n";
    const std::string ours = head + "NET DIR=" + Path("net") + "\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* heldAnswer;  // the directory refused in while held, "" none, nullptr: opens
    };
    const Case cases[] = {
        {"this program's directory", ours, nullptr},
        {"with a line of a later version", ours + "HOST=elsewhere\n", nullptr},
        {"another directory", head + "NET DIR=/srv/phones/net\n", "/srv/phones/net"},
        {"empty", "", ""},
        {"another program's text", "PDOXUSRS\x01\x02\x03", ""},
        {"the head alone", head, ""},
        {"no end of line", head + "NET DIR=" + Path("net"), ""},
        {"a relative directory", head + "NET DIR=net\n", ""},
        {"no directory", head + "NET DIR=\n", ""},
        {"a control byte", head + "NET DIR=/srv/\x1b[2Jnet\n", ""},
        {"a zero byte after it", ours + std::string(1, '\0') + "\n", ""},
        {"longer than a record is", head + "NET DIR=/" + std::string(5000, 'a') + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool held : {true, false}) {
            SCOPED_TRACE(held ? "held" : "stale");
            testsupport::WriteFile(record, c.bytes);
            std::unique_ptr<OutsideHold> hold = held ? std::make_unique<OutsideHold>(record) : nullptr;
            Cur cur(db, p);
            if (held && c.heldAnswer) {
                EXPECT_EQ(cur.open, kDbiOtherNetDir);
                EXPECT_EQ(Context(kEcDirName), c.heldAnswer);
                EXPECT_EQ(testsupport::ReadFile(record), c.bytes) << "a held record is left as it is";
                continue;
            }
            EXPECT_EQ(cur.open, kDbiOk);
            if (!held) {
                EXPECT_EQ(testsupport::ReadFile(record), ours);
            }
        }
    }
}

// The record is shared like the tables of its folder: with the folder's group in a directory set
// up for one, else the account's alone, whatever the umask. A link, a pipe or a file of several
// names in its place is never written through nor waited on: the folder's tables are read, and a
// write is refused naming the file and the reason.
TEST_F(EngineTest, TheFoldersRecordIsSharedLikeItsTablesAndNeverALink) {
    const mode_t oldMask = ::umask(022);
    const std::string victim = Path("victim.txt");
    struct Case {
        const char* what;
        mode_t dirMode;
        const char* plant;   // nullptr, "link", "fifo", "hardlink"
        mode_t recordMode;   // while the folder is in use
        const char* reason;  // of a refusal
    };
    const Case cases[] = {
        {"a plain folder", 0755, nullptr, 0600, nullptr},
        {"a folder set up for a group", 02770, nullptr, 0660, nullptr},
        {"a link", 02770, "link", 0, "it is a symbolic link"},
        {"not a file", 0755, "fifo", 0, "it is not an ordinary file"},
        {"a second name of another file", 0755, "hardlink", 0, "it has more than one name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path("folder" + std::to_string(++n));
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.dirMode), 0);
        const std::string table = folder + "/PEOPLE.DB", record = folder + "/" + kDbiFolderRecordName;
        ASSERT_EQ(CreatePeople(db, table), kDbiOk);
        testsupport::WriteFile(victim, "precious");
        const std::string_view plant = c.plant ? c.plant : "";
        const int planted = plant == "link"       ? ::symlink(victim.c_str(), record.c_str())
                            : plant == "fifo"     ? ::mkfifo(record.c_str(), 0600)
                            : plant == "hardlink" ? ::link(victim.c_str(), record.c_str())
                                                  : 0;
        ASSERT_EQ(planted, 0);
        Cur cur(db, table);
        EXPECT_EQ(testsupport::ReadFile(victim), "precious");
        if (c.reason) {
            EXPECT_EQ(cur.open, kDbiFolderNotHeld);
            EXPECT_EQ(Context(kEcFileName), AsContext(record));
            DbiErrorInfo info;
            DbiGetErrorInfo(false, &info);
            EXPECT_STREQ(info.codeText, c.reason);
            Cur reader(db, table, nullptr, 0, kDbiReadOnly);
            EXPECT_EQ(reader.open, kDbiOk);
            EXPECT_EQ(testsupport::ReadFile(victim), "precious");
            continue;
        }
        ASSERT_EQ(cur.open, kDbiOk);
        struct stat st = {};
        ASSERT_EQ(::lstat(record.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.recordMode);
    }
    ::umask(oldMask);
}
