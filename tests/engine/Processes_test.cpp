// Two processes on one table: another program seen working, row locks with the holder's name,
// locks of a process that died, tables in use, rows another process committed (and the numbers
// of a long list after them), and a writer killed in the middle of a record written across
// three tables.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "tests/engine/EngineFixture.h"
#include "tests/engine/RowCountWatch.h"

using namespace enginetest;
using Ids = std::vector<double>;

namespace {

// The account without privileges a peer runs as when the test runs as the administrator, whom
// no permission stops.
constexpr uid_t kNobody = 65534;

// The peer program, driven line by line; `unprivileged`: as kNobody when this test runs as the
// administrator.
class Peer {
public:
    explicit Peer(bool unprivileged = false) {
        int in[2], out[2];
        signal(SIGPIPE, SIG_IGN);
        if (pipe(in) != 0 || pipe(out) != 0) return;
        const bool drop = unprivileged && geteuid() == 0;
        m_pid = fork();
        if (m_pid == 0) {
            if (drop && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                         setresuid(kNobody, kNobody, kNobody) != 0)) {
                _exit(126);
            }
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::string exe = (testsupport::BinDir() / "engine_peer").string();
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_to = fdopen(in[1], "w");
        m_from = fdopen(out[0], "r");
    }
    ~Peer() {
        if (m_pid > 0) {
            Send("quit", false);
            Wait();
        }
        if (m_to) fclose(m_to);
        if (m_from) fclose(m_from);
    }
    std::string Send(const std::string& command, bool answer = true) {
        std::fprintf(m_to, "%s\n", command.c_str());
        std::fflush(m_to);
        return answer ? Read() : std::string();
    }
    std::string Read() {
        char line[512] = {};
        if (!std::fgets(line, sizeof line, m_from)) return "eof";
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }
    void Kill() {
        kill(m_pid, SIGKILL);
        Wait();
    }

private:
    void Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
};

}  // namespace

class EngineProcessTest : public EngineTest {
protected:
    // Peers run as another account where the test is the administrator's.
    EngineProcessTest() : EngineTest(testsupport::Reach::EveryAccount) {}

    void StartPeer(Peer& peer, const std::string& user = "bob", const std::string& config = {}) {
        ASSERT_EQ(peer.Send("start " + (config.empty() ? cfg : config) + " " + user + " " + dir.str()), "ok");
    }
    // The configuration of a program whose network control directory is `name` in the test's
    // directory (another than this process's "net").
    std::string OtherControlDirectory(const std::string& name) {
        std::filesystem::create_directories(dir / name);
        const std::string config = Path("IDAPI-" + name + ".CFG");
        testsupport::WriteFile(config, "[\\DRIVERS\\PARADOX\\INIT]\nNET DIR=" + Path(name) + "\n");
        return config;
    }
    std::string Record() const { return Path(kDbiFolderRecordName); }
    std::string RecordNaming(const std::string& netDir) const { return "IDAPI NET CONTROL 1\nNET DIR=" + netDir + "\n"; }
};

TEST_F(EngineProcessTest, RowLockOfAnotherProcessNamesItsHolder) {
    std::string p = People();
    Cur c(db, p);
    for (double id : {1, 2}) ASSERT_EQ(c.Insert(id, "x"), kDbiOk);
    Peer peer;
    StartPeer(peer);
    ASSERT_EQ(peer.Send("open " + p), "ok");
    ASSERT_EQ(peer.Send("lock 1"), "ok");

    ASSERT_EQ(c.SeekId(1), kDbiOk);
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiLockedByUser);
    EXPECT_EQ(Context(kEcUserName), "bob");
    EXPECT_EQ(DbiModifyRecord(c.h, c.b(), false), kDbiLockedByUser);
    EXPECT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiLockedByUser);
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);  // row 2 is free

    ASSERT_EQ(peer.Send("release"), "ok");
    ASSERT_EQ(c.Prior(), kDbiOk);
    ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    EXPECT_EQ(peer.Send("lock 1"), "err 2801 alice");
}

// Whatever name another program opens a table file by, it meets the locks taken under this
// one: a row held here is neither locked nor changed there, and the table is not packed here
// while it is open there. A copy of the file is another table, whose rows are free.
TEST_F(EngineProcessTest, LocksMeetUnderEveryNameOfATableFileAndNotInACopyOfIt) {
    namespace fs = std::filesystem;
    const std::string p = People();
    for (const char* folder : {"Twin", "Copy"}) fs::create_directories(dir / folder);
    fs::create_hard_link(p, dir / "Twin" / "PEOPLE.DB");
    fs::create_symlink(p, dir / "LINK.DB");
    fs::create_directory_symlink(dir.path(), dir / "Alias");
    struct Case {
        const char* what;
        std::string path;
        bool sameFile;
    };
    const Case cases[] = {
        {"the same path", p, true},
        {"a hard link in another folder", Path("Twin/PEOPLE.DB"), true},
        {"a symbolic link to the file", Path("LINK.DB"), true},
        {"its name in a folder reached through a symbolic link", Path("Alias/PEOPLE.DB"), true},
        {"a copy of the file", Path("Copy/PEOPLE.DB"), false},
    };
    Cur c(db, p);
    for (double id : {1, 2}) ASSERT_EQ(c.Insert(id, "x"), kDbiOk);
    fs::copy_file(p, dir / "Copy" / "PEOPLE.DB");
    ASSERT_EQ(c.SeekId(1), kDbiOk);
    ASSERT_EQ(DbiGetNextRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    DbiTableDesc pack;
    std::strcpy(pack.tableName, p.c_str());
    pack.pack = true;
    Peer bob;
    StartPeer(bob);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(bob.Send("open " + k.path), "ok");
        EXPECT_EQ(bob.Send("lock 1"), k.sameFile ? "err 2801 alice" : "ok");
        EXPECT_EQ(bob.Send("rename 1 changed"), k.sameFile ? "err 2801 alice" : "ok");
        EXPECT_EQ(bob.Send("rename 2 changed"), "ok");
        ASSERT_EQ(bob.Send("release"), "ok");
        if (k.sameFile) {
            EXPECT_EQ(DbiDoRestructure(db, 1, &pack, nullptr, nullptr, nullptr, false), kDbiTableInUse);
        }
        ASSERT_EQ(bob.Send("close"), "ok");
    }
    // The row held here kept what it had.
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
    EXPECT_EQ(c.Text(kLast), "x");
}

// A program of an earlier release holds rows under process-wide record locks of the same lock
// file, which name its process: a row it holds is refused and named after that process's
// session (here this test's own process, alice, holding every row byte of the file, which lie
// above 2^45).
TEST_F(EngineProcessTest, ARowHeldUnderAProcessWideLockIsRefusedAndNamedByItsProcess) {
    const std::string p = People();
    Cur c(db, p);
    ASSERT_EQ(c.Insert(1, "x"), kDbiOk);
    Peer bob;
    StartPeer(bob);
    ASSERT_EQ(bob.Send("open " + p), "ok");
    const int fd = ::open(Path("net/IDAPILCK.NET").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock rows = {};
    rows.l_type = F_WRLCK;
    rows.l_whence = SEEK_SET;
    rows.l_start = off_t(1) << 45;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &rows), 0);
    EXPECT_EQ(bob.Send("lock 1"), "err 2801 alice");
    ::close(fd);
    EXPECT_EQ(bob.Send("lock 1"), "ok");
}

// The rows a transaction wrote are given up together when it ends, a stretch of the lock file
// at a time. A row another cursor of this process still holds stays held against another
// program, also when its byte lies among the freed ones, and so does a written row its own
// cursor locked again; every other written row is free to that program afterwards.
TEST_F(EngineProcessTest, RowsFreedTogetherAtATransactionsEndLeaveTheRowsStillHeldLocked) {
    std::string p = People();
    constexpr int kRows = 60;
    Cur a(db, p), held(db, p);
    for (int id = 1; id <= kRows; ++id) ASSERT_EQ(a.Insert(id, "x"), kDbiOk);
    auto stillHeld = [](int id) { return id % 4 == 0 || id == 7; };
    for (DbiTranEnd end : {kDbiTranCommit, kDbiTranAbort}) {
        SCOPED_TRACE(end == kDbiTranCommit ? "commit" : "rollback");
        DbiTranHandle tran = 0;
        ASSERT_EQ(DbiBeginTran(db, &tran), kDbiOk);
        for (int id = 1; id <= kRows; ++id) {
            // Every fourth row is held by the other cursor, among the rows written.
            Cur& c = id % 4 == 0 ? held : a;
            ASSERT_EQ(c.SeekId(id), kDbiOk);
            ASSERT_EQ(DbiGetNextRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
            if (&c == &a) {
                ASSERT_EQ(DbiModifyRecord(a.h, a.b(), true), kDbiOk);
            }
        }
        ASSERT_EQ(a.SeekId(7), kDbiOk);
        ASSERT_EQ(DbiGetNextRecord(a.h, kDbiWriteLock, a.b(), nullptr), kDbiOk);
        ASSERT_EQ(DbiEndTran(db, tran, end), kDbiOk);

        Peer peer;
        StartPeer(peer);
        ASSERT_EQ(peer.Send("open " + p), "ok");
        for (int id = 1; id <= kRows; ++id) {
            SCOPED_TRACE(id);
            EXPECT_EQ(peer.Send("lock " + std::to_string(id)), stillHeld(id) ? "err 2801 alice" : "ok");
            ASSERT_EQ(peer.Send("release"), "ok");
        }
        ASSERT_EQ(DbiRelRecordLock(a.h, true), kDbiOk);
        ASSERT_EQ(DbiRelRecordLock(held.h, true), kDbiOk);
        for (int id : {4, 7, 60}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(peer.Send("lock " + std::to_string(id)), "ok");
            ASSERT_EQ(peer.Send("release"), "ok");
        }
    }
}

TEST_F(EngineProcessTest, AnotherProgramIsSeenFromItsEngineStartUntilItEndsOrDies) {
    auto others = [] {
        bool seen = false;
        EXPECT_EQ(DbiOtherSessions(&seen), kDbiOk);
        return seen;
    };
    EXPECT_FALSE(others());
    for (bool dies : {false, true}) {
        SCOPED_TRACE(dies);
        {
            Peer peer;
            EXPECT_FALSE(others());  // running, its engine not yet started
            StartPeer(peer);
            EXPECT_TRUE(others());
            if (dies) peer.Kill();
        }
        EXPECT_FALSE(others());
    }
    EXPECT_EQ(DbiOtherSessions(nullptr), kDbiInvalidParam);
}

TEST_F(EngineProcessTest, LocksOfAProcessThatDiedAreReleased) {
    std::string p = People();
    Cur c(db, p);
    ASSERT_EQ(c.Insert(1, "x"), kDbiOk);
    {
        Peer peer;
        StartPeer(peer);
        ASSERT_EQ(peer.Send("open " + p), "ok");
        ASSERT_EQ(peer.Send("lock 1"), "ok");
        ASSERT_EQ(c.SeekId(1), kDbiOk);
        ASSERT_EQ(c.Next(), kDbiOk);
        ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiLockedByUser);
        peer.Kill();
    }
    EXPECT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
    DbiCloseCursor(&c.h);
    EXPECT_EQ(DbiDeleteTable(db, p.c_str(), "PARADOX"), kDbiOk);  // no use left behind either
}

// Other parts of a program open and close the files its engine holds (a file dialog looking
// into a folder, a copy, a search for stale lock files). No such close may drop a lock of the
// engine: a row it holds stays refused to another program, which is told the holder's name; a
// table it has open cannot be deleted; and while it writes a table, or holds its reads, no
// other program gets the file's exclusive lock (plain SQLite, as any program would ask). What
// such a program holds keeps this process's SQLite out in turn.
TEST_F(EngineProcessTest, NoLockOfTheEngineGoesWhenTheProgramClosesAnotherDescriptorOfItsFile) {
    const std::string p = People();
    const std::string q = Path("OTHER.DB");
    ASSERT_EQ(CreatePeople(db, q), kDbiOk);
    Cur c(db, p), other(db, q);
    for (double id : {1, 2, 3}) ASSERT_EQ(c.Insert(id, "x"), kDbiOk);
    ASSERT_EQ(other.Insert(1, "y"), kDbiOk);
    // Two more sessions: a refused one is named from what the holder left in the lock file,
    // not because it is the only other program there.
    Peer carol, bob, plain;
    StartPeer(carol, "carol");
    StartPeer(bob);
    ASSERT_EQ(carol.Send("open " + q), "ok");
    ASSERT_EQ(carol.Send("lock 1"), "ok");
    ASSERT_EQ(c.SeekId(1), kDbiOk);
    ASSERT_EQ(DbiGetNextRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);

    const std::string lockFile = Path("net/IDAPILCK.NET");
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    for (bool writing : {true, false}) {
        SCOPED_TRACE(writing ? "a write transaction in flight" : "reads held");
        DbiTranHandle t = 0;
        if (writing) {
            ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
            ASSERT_EQ(c.SeekId(3), kDbiOk);
            ASSERT_EQ(c.Next(), kDbiOk);
            DbiPutField(c.h, kLast, c.b(), "written");
            ASSERT_EQ(DbiModifyRecord(c.h, c.b(), false), kDbiOk);
        } else {
            ASSERT_EQ(DbiHoldReads(db), kDbiOk);
            EXPECT_EQ(c.Count(), 3u);
        }
        for (const std::string& file : {lockFile, p, Record()}) {
            SCOPED_TRACE(file);
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            char head[16];
            EXPECT_GE(::read(fd, head, sizeof head), 0);
            ::close(fd);

            ASSERT_EQ(bob.Send("open " + p), "ok");
            EXPECT_EQ(bob.Send("lock 1"), "err 2801 alice");
            ASSERT_EQ(bob.Send("close"), "ok");
            EXPECT_EQ(bob.Send("delete " + p), "err 2803");
            EXPECT_EQ(plain.Send("rawlock " + p), "err 5");  // SQLITE_BUSY
            ASSERT_EQ(other.SeekId(1), kDbiOk);
            ASSERT_EQ(other.Next(), kDbiOk);
            EXPECT_EQ(DbiGetRecord(other.h, kDbiWriteLock, other.b(), nullptr), kDbiLockedByUser);
            EXPECT_EQ(Context(kEcUserName), "carol");
        }
        if (writing) {
            ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
        } else {
            ASSERT_EQ(DbiReleaseReads(db), kDbiOk);
        }
        // Let go, the file is another program's to take.
        EXPECT_EQ(plain.Send("rawlock " + p), "ok");
    }
    ASSERT_EQ(DbiRelRecordLock(c.h, true), kDbiOk);
    ASSERT_EQ(bob.Send("open " + p), "ok");
    EXPECT_EQ(bob.Send("lock 1"), "ok");

    // The other way round: what a program on plain SQLite holds keeps this process's SQLite out.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(p.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto rawBegin = [&] {
        const int rc = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    };
    ASSERT_EQ(plain.Send("rawhold " + p), "ok");
    EXPECT_EQ(rawBegin(), SQLITE_BUSY);
    ASSERT_EQ(plain.Send("rawend"), "ok");
    EXPECT_EQ(rawBegin(), SQLITE_OK);
    sqlite3_close(raw);
}

TEST_F(EngineProcessTest, TableInUseByAnotherProcessRefusesCopyDeleteAndPack) {
    std::string p = People();
    std::string copy = Path("COPY.DB");
    DbiTableDesc pack;
    std::strcpy(pack.tableName, p.c_str());
    pack.pack = true;
    Peer peer;
    StartPeer(peer);
    ASSERT_EQ(peer.Send("open " + p), "ok");
    EXPECT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", copy.c_str()), kDbiTableInUse);
    EXPECT_EQ(DbiDeleteTable(db, p.c_str(), "PARADOX"), kDbiTableInUse);
    EXPECT_EQ(DbiDoRestructure(db, 1, &pack, nullptr, nullptr, nullptr, false), kDbiTableInUse);
    EXPECT_EQ(CreatePeople(db, p), kDbiTableInUse);
    EXPECT_FALSE(std::filesystem::exists(copy));
    ASSERT_EQ(peer.Send("close"), "ok");
    EXPECT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", copy.c_str()), kDbiOk);
    EXPECT_EQ(DbiDoRestructure(db, 1, &pack, nullptr, nullptr, nullptr, false), kDbiOk);
    EXPECT_EQ(DbiDeleteTable(db, p.c_str(), "PARADOX"), kDbiOk);
    // While this process deletes, the peer cannot open; afterwards the table is gone.
    EXPECT_EQ(peer.Send("open " + p), "err 2728");
}

TEST_F(EngineProcessTest, ReaderSeesRowsAnotherProcessCommitted) {
    std::string p = People();
    Cur c(db, p, "IndexName", 1);
    ASSERT_EQ(c.Insert(1, "M"), kDbiOk);
    ASSERT_EQ(c.Next(), kDbiEof);
    Peer peer;
    StartPeer(peer);
    ASSERT_EQ(peer.Send("open " + p), "ok");
    ASSERT_EQ(peer.Send("insert 2 A"), "ok");
    ASSERT_EQ(peer.Send("insert 3 Z"), "ok");
    EXPECT_EQ(c.Count(), 3u);
    EXPECT_EQ(c.All(), (Ids{2, 1, 3}));
    // Rows of an open transaction stay unseen until the commit.
    ASSERT_EQ(peer.Send("begin"), "ok");
    ASSERT_EQ(peer.Send("insert 4 B"), "ok");
    EXPECT_EQ(c.Count(), 3u);
    ASSERT_EQ(peer.Send("commit"), "ok");
    EXPECT_EQ(c.Count(), 4u);
    ASSERT_EQ(DbiSetToSeqNo(c.h, 2), kDbiOk);
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
    EXPECT_EQ(c.Id(), 4);
    EXPECT_EQ(peer.Send("count"), "ok 4");
    // The row a cursor stands on is read again after each change of the other process, and
    // stays as it was while nothing changes.
    for (const char* name : {"N", "O"}) {
        ASSERT_EQ(peer.Send(std::string("rename 4 ") + name), "ok");
        for (int read = 0; read < 2; ++read) {
            ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
            EXPECT_EQ(c.Text(kLast), name);
        }
    }
}

// A row the cursor holds is taken again as it stands in the file once another program changed
// it: a seek by its key, a read with a write lock after a seek, and a read with a write lock on
// the row the cursor stands on each give the change, never the copy the cursor held.
TEST_F(EngineProcessTest, ARowAnotherProgramChangedIsReadAsChangedBySeeksAndLocks) {
    const std::string p = People();
    Cur c(db, p);
    ASSERT_EQ(c.Insert(1, "before"), kDbiOk);
    Peer peer;
    StartPeer(peer);
    ASSERT_EQ(peer.Send("open " + p), "ok");
    const std::function<DbiResult()> reads[] = {
        [&] { return c.SeekId(1) == kDbiOk ? c.Next() : kDbiRecordNotFound; },
        [&] {
            return c.SeekId(1) == kDbiOk ? DbiGetNextRecord(c.h, kDbiWriteLock, c.b(), nullptr) : kDbiRecordNotFound;
        },
        [&] { return DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr); },
    };
    int n = 0;
    for (const auto& read : reads) {
        SCOPED_TRACE(n);
        ASSERT_EQ(c.SeekId(1), kDbiOk);
        ASSERT_EQ(c.Next(), kDbiOk);  // held by the cursor as it is now
        const std::string name = "changed" + std::to_string(++n);
        ASSERT_EQ(peer.Send("rename 1 " + name), "ok");
        ASSERT_EQ(read(), kDbiOk);
        EXPECT_EQ(c.Text(kLast), name);
        ASSERT_EQ(DbiRelRecordLock(c.h, true), kDbiOk);
    }
}

TEST_F(EngineProcessTest, WriterKilledMidRecordLeavesOldOrNewNeverAMix) {
    std::string dirName = dir.str();
    for (const char* name : {"A.DB", "B.DB", "C.DB"}) {
        ASSERT_EQ(CreatePeople(db, Path(name), true, name[0] == 'B'), kDbiOk);
    }
    {
        Cur a(db, Path("A.DB")), b(db, Path("B.DB")), c(db, Path("C.DB"));
        ASSERT_EQ(a.Insert(1, "v0"), kDbiOk);
        ASSERT_EQ(c.Insert(1, "v0"), kDbiOk);
        for (int16_t n = 0; n < 3; ++n) ASSERT_EQ(b.Insert(1, "v0", "", n), kDbiOk);
    }
    std::mt19937 random(12345);
    int lastVersion = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        {
            Peer peer;
            StartPeer(peer);
            peer.Send("writeforever " + dirName, false);
            ASSERT_EQ(peer.Read(), "ok started");
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
            peer.Kill();
        }
        Cur a(db, Path("A.DB")), b(db, Path("B.DB")), c(db, Path("C.DB"));
        ASSERT_EQ(a.Next(), kDbiOk);
        ASSERT_EQ(c.Next(), kDbiOk);
        std::string version = a.Text(kLast);
        EXPECT_EQ(c.Text(kLast), version);
        std::vector<std::string> details;
        while (b.Next() == kDbiOk) details.push_back(b.Text(kLast));
        EXPECT_EQ(details, std::vector<std::string>(3, version));
        int v = std::atoi(version.c_str() + 1);
        EXPECT_GE(v, 1);
        lastVersion = v;
    }
    EXPECT_GT(lastVersion, 0);
}

TEST_F(EngineProcessTest, WriterKilledInCommitsOfSomeOfItsTablesLeavesEachAsOneCommitLeftIt) {
    // Transactions that hold three tables and change one, two or all of them.
    std::string dirName = dir.str();
    for (const char* name : {"A.DB", "B.DB", "C.DB"}) {
        ASSERT_EQ(CreatePeople(db, Path(name), true, name[0] == 'B'), kDbiOk);
    }
    {
        Cur a(db, Path("A.DB")), b(db, Path("B.DB")), c(db, Path("C.DB"));
        ASSERT_EQ(a.Insert(1, "v0"), kDbiOk);
        ASSERT_EQ(c.Insert(1, "v0"), kDbiOk);
        for (int16_t n = 0; n < 3; ++n) ASSERT_EQ(b.Insert(1, "v0", "", n), kDbiOk);
    }
    // The version of the last commit up to v that changed a table written when v % 3 is `from`
    // or more.
    auto lastOf = [](int v, int from) {
        while (v > 0 && v % 3 < from) --v;
        return "v" + std::to_string(v);
    };
    std::mt19937 random(97531);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        {
            Peer peer;
            StartPeer(peer);
            peer.Send("writeforeverpartly " + dirName, false);
            ASSERT_EQ(peer.Read(), "ok started");
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
            peer.Kill();
        }
        Cur a(db, Path("A.DB")), b(db, Path("B.DB")), c(db, Path("C.DB"));
        ASSERT_EQ(a.Next(), kDbiOk);
        ASSERT_EQ(c.Next(), kDbiOk);
        int v = std::atoi(a.Text(kLast).c_str() + 1);
        EXPECT_GE(v, 1);
        EXPECT_EQ(c.Text(kLast), lastOf(v, 1));
        std::vector<std::string> details;
        while (b.Next() == kDbiOk) details.push_back(b.Text(kLast));
        EXPECT_EQ(details, std::vector<std::string>(3, lastOf(v, 2)));
    }
}

TEST_F(EngineProcessTest, ACommitsJournalsLiveBesideTheTablesAndADeadWritersAreClearedAway) {
    // The writer's private directory is a temporary directory that a reboot empties.
    std::string tables = Path("tables");
    std::string temp = Path("tmp");
    std::filesystem::create_directories(tables);
    std::filesystem::create_directories(temp);
    for (const char* name : {"A.DB", "B.DB", "C.DB"}) {
        ASSERT_EQ(CreatePeople(db, tables + "/" + name, true, name[0] == 'B'), kDbiOk);
    }
    {
        Cur a(db, tables + "/A.DB"), b(db, tables + "/B.DB"), c(db, tables + "/C.DB");
        ASSERT_EQ(a.Insert(1, "v0"), kDbiOk);
        ASSERT_EQ(c.Insert(1, "v0"), kDbiOk);
        for (int16_t n = 0; n < 3; ++n) ASSERT_EQ(b.Insert(1, "v0", "", n), kDbiOk);
    }
    auto scratchFiles = [](const std::string& d) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(d)) {
            std::string n = e.path().filename().string();
            if (n.rfind("idapi-", 0) == 0) names.push_back(n);
        }
        return names;
    };
    std::mt19937 random(4321);
    std::set<std::string> earlierWriters;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::string thisWriter;
        {
            Peer peer;
            ASSERT_EQ(peer.Send("start " + cfg + " bob " + temp), "ok");
            peer.Send("writeforever " + tables, false);
            ASSERT_EQ(peer.Read(), "ok started");
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
            // The writer's scratch file (and with it any super-journal) is beside the tables.
            EXPECT_TRUE(scratchFiles(temp).empty());
            EXPECT_FALSE(scratchFiles(tables).empty());
            peer.Kill();
        }
        // Nothing of the commit was in the temporary directory: emptying it loses nothing.
        for (const auto& e : std::filesystem::directory_iterator(temp)) std::filesystem::remove_all(e.path());
        // A handle that places its scratch file beside the tables clears the dead writer's away.
        DbiDbHandle other = nullptr;
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
        {
            Cur a(other, tables + "/A.DB"), b(other, tables + "/B.DB"), c(other, tables + "/C.DB");
            ASSERT_EQ(a.Next(), kDbiOk);
            ASSERT_EQ(c.Next(), kDbiOk);
            std::string version = a.Text(kLast);
            EXPECT_EQ(c.Text(kLast), version);
            std::vector<std::string> details;
            while (b.Next() == kDbiOk) details.push_back(b.Text(kLast));
            EXPECT_EQ(details, std::vector<std::string>(3, version));
            // The dead writer's scratch file is gone. A super-journal of the commit it died in
            // may stay while a table's journal still names it, but no longer than until the
            // next handle's pass: nothing of a writer of an earlier round is left.
            std::string mine = "-" + std::to_string(::getpid()) + "-";
            for (const std::string& n : scratchFiles(tables)) {
                if (n.find(mine) != std::string::npos) continue;
                EXPECT_NE(n.find(".tmp-mj"), std::string::npos) << "a dead writer's scratch file is left: " << n;
                const std::string owner = n.substr(0, n.find(".tmp"));
                EXPECT_EQ(earlierWriters.count(owner), 0u) << n;
                thisWriter = owner;
            }
        }
        DbiCloseDatabase(&other);
        if (!thisWriter.empty()) earlierWriters.insert(thisWriter);
    }
}

// Numbers in the middle of a long list, read through the position marks its file keeps, follow
// the adds and renames of another process, alone and in a transaction, both in a cursor that
// stays open and in one opened afterwards.
TEST_F(EngineProcessTest, NumbersOfALongListFollowAnotherProcesssWrites) {
    std::string p = People();
    std::map<double, std::string> rows;
    auto name = [](int i) {
        char text[8];
        std::snprintf(text, sizeof text, "N%04d", (i * 37) % 2000);
        return std::string(text);
    };
    {
        Cur w(db, p);
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int i = 1; i <= 2300; ++i) {
            rows[i] = name(i);
            ASSERT_EQ(w.Insert(i, rows[i]), kDbiOk);
        }
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    }
    auto check = [&](Cur& c, const char* what) {
        SCOPED_TRACE(what);
        std::vector<std::pair<std::string, double>> sorted;
        for (auto& [id, last] : rows) sorted.emplace_back(last, id);
        std::sort(sorted.begin(), sorted.end());
        const auto n = uint32_t(sorted.size());
        ASSERT_EQ(c.Count(), n);
        std::vector<uint32_t> asked{n / 2, n / 3, 2 * n / 3};
        for (uint32_t at = 1; at <= n; ++at) asked.push_back(at);
        for (uint32_t at : asked) {
            ASSERT_EQ(DbiSetToSeqNo(c.h, at), kDbiOk) << at;
            ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk) << at;
            ASSERT_EQ(c.Id(), sorted[at - 1].second) << at;
        }
    };
    Cur c(db, p, "IndexName", 1);
    check(c, "marks made");
    Peer peer;
    StartPeer(peer);
    ASSERT_EQ(peer.Send("open " + p), "ok");
    // Rows added and moved in the middle, where the marks number them.
    for (int k = 0; k < 20; ++k) {
        double id = 3000 + k;
        rows[id] = "N1000";
        ASSERT_EQ(peer.Send("insert " + std::to_string(int(id)) + " N1000"), "ok");
    }
    rows[5] = "N0001";
    ASSERT_EQ(peer.Send("rename 5 N0001"), "ok");
    // The other process moved the marks on with its writes: they still agree with the file.
    auto agree = [&] {
        sqlite3* s = nullptr;
        sqlite3_stmt* st = nullptr;
        bool yes = sqlite3_open_v2(p.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                   sqlite3_prepare_v2(s, "SELECT o.kept = g.n FROM _order o, _ordergen g WHERE o.ix = 1", -1, &st,
                                      nullptr) == SQLITE_OK &&
                   sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
        sqlite3_finalize(st);
        sqlite3_close(s);
        return yes;
    };
    EXPECT_TRUE(agree());
    check(c, "open cursor, the other's writes");
    ASSERT_EQ(peer.Send("begin"), "ok");
    for (int k = 0; k < 10; ++k) {
        double id = 4000 + k;
        rows[id] = "N0999";
        ASSERT_EQ(peer.Send("insert " + std::to_string(int(id)) + " N0999"), "ok");
    }
    ASSERT_EQ(peer.Send("commit"), "ok");
    EXPECT_TRUE(agree());
    check(c, "open cursor, the other's transaction");
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    {
        Cur fresh(other, p, "IndexName", 1);
        check(fresh, "opened afterwards");
    }
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);
}

// A writer that dies leaves no clean close behind: the next open counts the rows, while one
// that quits cleanly leaves the file to be trusted.
TEST_F(EngineProcessTest, WriterKilledLeavesTheRowsToBeCountedAndOneThatQuitsDoesNot) {
    std::string p = People();
    {
        Cur w(db, p);
        for (double id : {1.0, 2.0, 3.0}) ASSERT_EQ(w.Insert(id, "x"), kDbiOk);
    }
    ASSERT_EQ(DbiCloseDatabase(&db), kDbiOk);
    RowCountWatch watch;
    struct Case {
        const char* what;
        bool kill;
        uint32_t rows;
    };
    for (const Case& c : {Case{"killed", true, 4}, Case{"quit", false, 5}}) {
        SCOPED_TRACE(c.what);
        {
            Peer peer;
            StartPeer(peer);
            ASSERT_EQ(peer.Send("open " + p), "ok");
            ASSERT_EQ(peer.Send("insert " + std::to_string(c.rows) + " y"), "ok");
            if (c.kill) {
                // Killed inside a transaction that wrote, after a commit.
                ASSERT_EQ(peer.Send("begin"), "ok");
                ASSERT_EQ(peer.Send("insert 99 z"), "ok");
                peer.Kill();
            }
        }
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiOk);
        watch.Reset();
        {
            Cur r(db, p);
            ASSERT_EQ(r.open, kDbiOk);
            EXPECT_EQ(watch.Counted() > 0, c.kill);
            EXPECT_EQ(r.Count(), c.rows);
        }
        ASSERT_EQ(DbiCloseDatabase(&db), kDbiOk);
    }
}

// Programs of two network control directories keep their row locks in two lock files that never
// meet: on one folder of tables the later save would silently overwrite the earlier. A folder is
// therefore used under one control directory at a time; a program of another is refused, told
// which directory governs the folder, until the last program of that directory is done with it.
TEST_F(EngineProcessTest, AFolderOfTablesIsUsedUnderOneControlDirectoryAtATime) {
    std::string p = People();
    const std::string netA = Path("net"), netB = Path("net-b");
    const std::string configB = OtherControlDirectory("net-b");
    Cur mine(db, p);
    ASSERT_EQ(mine.Insert(1, "x"), kDbiOk);
    ASSERT_EQ(mine.SeekId(1), kDbiOk);
    ASSERT_EQ(DbiGetNextRecord(mine.h, kDbiWriteLock, mine.b(), nullptr), kDbiOk);
    EXPECT_EQ(testsupport::ReadFile(Record()), RecordNaming(netA));
    Peer other, same;
    StartPeer(other, "carol", configB);
    StartPeer(same);
    EXPECT_EQ(other.Send("open " + p), "err 2C09 dir=" + AsContext(netA));
    // Programs of the same directory share the folder, and see each other's row locks.
    ASSERT_EQ(same.Send("open " + p), "ok");
    EXPECT_EQ(same.Send("lock 1"), "err 2801 alice");
    // The folder stays governed while any program of its directory uses it.
    DbiCloseCursor(&mine.h);
    EXPECT_EQ(other.Send("open " + p), "err 2C09 dir=" + AsContext(netA));
    ASSERT_EQ(same.Send("close"), "ok");
    EXPECT_FALSE(std::filesystem::exists(Record())) << "the folder is recorded only while in use";
    ASSERT_EQ(other.Send("open " + p), "ok");
    EXPECT_EQ(other.Send("lock 1"), "ok");

    // Now the other directory governs it, for every use of its tables.
    Cur refused(db, p);
    EXPECT_EQ(refused.open, kDbiOtherNetDir);
    EXPECT_EQ(Context(kEcDirName), AsContext(netB));
    EXPECT_EQ(Context(kEcFileName), AsContext(Record()));
    DbiTableDesc pack;
    std::strcpy(pack.tableName, p.c_str());
    pack.pack = true;
    EXPECT_EQ(DbiDoRestructure(db, 1, &pack, nullptr, nullptr, nullptr, false), kDbiOtherNetDir);
    EXPECT_EQ(DbiDeleteTable(db, p.c_str(), "PARADOX"), kDbiOtherNetDir);
    EXPECT_EQ(DbiCopyTable(db, false, p.c_str(), "PARADOX", Path("COPY.DB").c_str()), kDbiOtherNetDir);
    EXPECT_EQ(CreatePeople(db, Path("NEW.DB")), kDbiOtherNetDir);
    EXPECT_FALSE(std::filesystem::exists(Path("COPY.DB")));
    EXPECT_FALSE(std::filesystem::exists(Path("NEW.DB")));
    ASSERT_EQ(other.Send("close"), "ok");
    Cur again(db, p);
    EXPECT_EQ(again.open, kDbiOk);
}

// A folder whose record of its control directory cannot be made or held here (a directory in
// its place, a record this account may not open) would keep nobody of another directory out:
// two programs of two directories would each lock the same row in a lock file of their own and
// the later save would undo the earlier. Such a folder's tables are refused for writing, with
// the record and the reason, and may still be read.
TEST_F(EngineProcessTest, AFolderWhoseRecordCannotBeKeptIsOpenedOnlyToBeRead) {
    struct Case {
        const char* what;
        bool directory;      // a directory in the record's place, else a record nobody may open
        const char* reason;  // what the refusal says
    };
    const Case cases[] = {
        {"a directory named as the record", true, "cannot be opened for writing: Is a directory"},
        {"a record this account may not open", false, "cannot be opened for writing: Permission denied"},
    };
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path("shared" + std::to_string(++n)), table = folder + "/PEOPLE.DB",
                          record = folder + "/" + kDbiFolderRecordName;
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(CreatePeople(db, table), kDbiOk);
        {
            Cur made(db, table);
            ASSERT_EQ(made.Insert(1, "Before"), kDbiOk);
        }
        ASSERT_EQ(::chmod(table.c_str(), 0666), 0);
        if (c.directory) {
            ASSERT_EQ(::mkdir(record.c_str(), 0777), 0);
        } else {
            // The administrator's record, no one else's; or, run unprivileged, one whose owner
            // took every permission away.
            testsupport::WriteFile(record, RecordNaming(Path("net")));
            ASSERT_EQ(::chmod(record.c_str(), geteuid() == 0 ? 0600 : 0), 0);
        }
        // Two programs of two control directories, neither able to keep the record.
        std::vector<std::unique_ptr<Peer>> peers;
        for (const char* net : {"net-c", "net-d"}) {
            const std::string config = OtherControlDirectory(net + std::to_string(n));
            ASSERT_EQ(::chmod(Path(net + std::to_string(n)).c_str(), 0777), 0);
            ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
            peers.push_back(std::make_unique<Peer>(!c.directory));
            StartPeer(*peers.back(), net, config);
        }
        for (auto& peer : peers) {
            EXPECT_EQ(peer->Send("open " + table), "err 2C0A");
            EXPECT_EQ(peer->Send("openread " + table), "ok");
            EXPECT_EQ(peer->Send("count"), "ok 1");
        }
        if (c.directory) {
            Cur mine(db, table);
            EXPECT_EQ(mine.open, kDbiFolderNotHeld);
            EXPECT_EQ(Context(kEcFileName), AsContext(record));
            DbiErrorInfo info;
            DbiGetErrorInfo(false, &info);
            EXPECT_STREQ(info.codeText, c.reason);
            // Nothing that writes the folder's tables gets in either.
            DbiTableDesc pack;
            std::strcpy(pack.tableName, table.c_str());
            pack.pack = true;
            EXPECT_EQ(DbiDoRestructure(db, 1, &pack, nullptr, nullptr, nullptr, false), kDbiFolderNotHeld);
            EXPECT_EQ(DbiCopyTable(db, false, People().c_str(), "PARADOX", (folder + "/COPY.DB").c_str()),
                      kDbiFolderNotHeld);
            EXPECT_EQ(CreatePeople(db, folder + "/NEW.DB"), kDbiFolderNotHeld);
            EXPECT_EQ(DbiDeleteTable(db, table.c_str(), "PARADOX"), kDbiFolderNotHeld);
            Cur read(db, table, nullptr, 0, kDbiReadOnly);
            EXPECT_EQ(read.open, kDbiOk);
            EXPECT_EQ(read.Count(), 1u);
            // Once the record can be kept, the tables are written again.
            ASSERT_EQ(::rmdir(record.c_str()), 0);
            Cur again(db, table);
            EXPECT_EQ(again.open, kDbiOk);
        }
    }
}

// Turns on a table between programs: two runs of groups (each group a transaction of a few
// hundred milliseconds, the next begun at once) and a program saving one row now and then beside
// them. Each save gets its turn between the groups, and each run between the other's: neither
// run stands still while the other writes.
TEST_F(EngineProcessTest, TwoRunsOfGroupsAndASaverBesideThemEachGetTheirTurn) {
    const std::string p = People();
    Cur mine(db, p);
    for (double id : {1, 2, 3}) ASSERT_EQ(mine.Insert(id, "g0"), kDbiOk);
    auto group = [&](double id) {
        EXPECT_EQ(mine.SeekId(id), kDbiOk);
        EXPECT_EQ(mine.Next(), kDbiOk);
        return std::atoi(mine.Text(kLast).c_str() + 1);
    };
    Peer one, two;
    StartPeer(one, "bob");
    StartPeer(two, "carol");
    for (Peer* peer : {&one, &two}) ASSERT_EQ(peer->Send("open " + p), "ok");
    one.Send("groupsforever " + p + " 1 200", false);
    two.Send("groupsforever " + p + " 2 200", false);
    ASSERT_EQ(one.Read(), "ok started");
    ASSERT_EQ(two.Read(), "ok started");
    const int before[2] = {group(1), group(2)};
    for (int save = 0; save < 8; ++save) {
        SCOPED_TRACE(save);
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        ASSERT_EQ(mine.SeekId(3), kDbiOk);
        ASSERT_EQ(mine.Next(), kDbiOk);
        DbiPutField(mine.h, kLast, mine.b(), ("s" + std::to_string(save)).c_str());
        ASSERT_EQ(DbiModifyRecord(mine.h, mine.b(), false), kDbiOk);
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(group(1), before[0] + 1) << "the first run stood still";
    EXPECT_GT(group(2), before[1] + 1) << "the second run stood still";
    one.Kill();
    two.Kill();
}

// Neither a waiter that dies nor a run that dies in its group keeps anybody waiting: the kernel
// drops what each said of itself in the lock file with its locks.
TEST_F(EngineProcessTest, AWaiterOrARunThatDiesKeepsNobodyWaiting) {
    const std::string p = People();
    Cur mine(db, p);
    ASSERT_EQ(mine.Insert(1, "x"), kDbiOk);
    auto write = [&](const char* name) {
        DbiTranHandle t = 0;
        DbiResult r = DbiBeginTran(db, &t);
        if (r == kDbiOk && (r = mine.SeekId(1)) == kDbiOk && (r = mine.Next()) == kDbiOk) {
            DbiPutField(mine.h, kLast, mine.b(), name);
            r = DbiModifyRecord(mine.h, mine.b(), false);
        }
        const DbiResult end = DbiEndTran(db, t, r == kDbiOk ? kDbiTranCommit : kDbiTranAbort);
        return r == kDbiOk ? end : r;
    };
    using Clock = std::chrono::steady_clock;
    {
        SCOPED_TRACE("a waiter");
        Peer waiter;
        StartPeer(waiter);
        ASSERT_EQ(waiter.Send("open " + p), "ok");
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        waiter.Send("rename 1 w", false);  // waits for this process's transaction
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        waiter.Kill();
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
        // The next transaction does not stand back for the dead one's wait.
        const auto start = Clock::now();
        EXPECT_EQ(write("after the waiter"), kDbiOk);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }
    {
        SCOPED_TRACE("a run in its group");
        Peer run;
        StartPeer(run);
        ASSERT_EQ(run.Send("open " + p), "ok");
        ASSERT_EQ(run.Send("begin"), "ok");
        ASSERT_EQ(run.Send("rename 1 r"), "ok");
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            run.Kill();
        });
        // Waits for the run's group, and gets in once the run is gone.
        EXPECT_EQ(write("after the run"), kDbiOk);
        killer.join();
        ASSERT_EQ(mine.SeekId(1), kDbiOk);
        ASSERT_EQ(mine.Next(), kDbiOk);
        EXPECT_EQ(mine.Text(kLast), "after the run");
    }
}

// A program that died holding the folder leaves its record behind; nobody holds it, so the next
// program takes the folder over, whatever its directory.
TEST_F(EngineProcessTest, AFolderWhoseHolderDiedIsTakenOver) {
    std::string p = People();
    for (const char* net : {"net-b", "net"}) {
        SCOPED_TRACE(net);
        {
            Peer holder;
            StartPeer(holder, "carol", net == std::string("net") ? cfg : OtherControlDirectory(net));
            ASSERT_EQ(holder.Send("open " + p), "ok");
            holder.Kill();
        }
        EXPECT_EQ(testsupport::ReadFile(Record()), RecordNaming(Path(net)));
        Cur c(db, p);
        EXPECT_EQ(c.open, kDbiOk);
        EXPECT_EQ(testsupport::ReadFile(Record()), RecordNaming(Path("net")));
    }
}

// Openers of two directories at the same moment: the record is written only under the lock no
// other holder may share, so one directory gets in and the other is refused, never both.
TEST_F(EngineProcessTest, OpenersOfTwoDirectoriesAtOnceNeverBothGetIn) {
    std::string p = People();
    const std::string configB = OtherControlDirectory("net-b");
    constexpr int kPeers = 6;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<Peer>());
        StartPeer(*peers.back(), "user" + std::to_string(i), i % 2 ? configB : cfg);
    }
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (auto& peer : peers) peer->Send("open " + p, false);
        std::set<int> in;  // the directories whose programs got in
        for (int i = 0; i < kPeers; ++i) {
            const std::string answer = peers[size_t(i)]->Read();
            if (answer == "ok") {
                in.insert(i % 2);
            } else {
                EXPECT_EQ(answer.rfind("err 2C09 dir=", 0), 0u) << answer;
            }
        }
        EXPECT_EQ(in.size(), 1u);
        for (auto& peer : peers) ASSERT_EQ(peer->Send("close"), "ok");
    }
}
