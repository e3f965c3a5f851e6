// Two processes on one database: record locks with the holder's name, changes seen by the
// other, and a process killed in the middle of an update. The second process is this test
// program again, started for its hidden child test with its part in the environment.
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "tests/database/DbTestSupport.h"

namespace {

using testsupport::Touch;
using testsupport::WaitChild;
using testsupport::WaitForFile;

pid_t StartChild(const std::string& role, const std::string& db, const std::string& netDir,
                 const std::string& signals) {
    return testsupport::StartChildTest("DbChild.DISABLED_Run",
                                       {"ORLOTVN_CHILD_ROLE=" + role, "ORLOTVN_CHILD_DB=" + db,
                                        "ORLOTVN_CHILD_NET=" + netDir, "ORLOTVN_CHILD_SIGNALS=" + signals});
}

std::filesystem::path g_signals;

// Save v of the saving child: every save gives the names version v; every save not a multiple
// of three the office number too, and every third one (v % 3 == 2) also a user field and the
// categories. Each kind of save commits a different set of table files.
void SaveVersion(MRecord& r, int v) {
    const std::string text = "v" + std::to_string(v);
    r.SetIgnoreRights(1);
    r.SetLastName(text.c_str());
    if (v % 3 == 0) return;
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, text.c_str(), ""));
    if (v % 3 == 1) return;
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, text.c_str()));
    r.RemoveAllCategories();
    r.AddCategory(text.c_str());
}

// The version of the last save up to v that wrote a part of the kinds `kinds` (v % 3 values).
int LastVersionOfKind(int v, std::initializer_list<int> kinds) {
    for (; v > 0; --v) {
        if (std::find(kinds.begin(), kinds.end(), v % 3) != kinds.end()) return v;
    }
    return 0;
}

void StopInTheMiddle(int step) {
    if (step != 4) return;
    Touch(g_signals / "middle");
    for (;;) pause();
}

}  // namespace

// The child's part; runs only when started by a test below.
TEST(DbChild, DISABLED_Run) {
    const char* role = getenv("ORLOTVN_CHILD_ROLE");
    ASSERT_NE(role, nullptr);
    std::string path = getenv("ORLOTVN_CHILD_DB");
    g_signals = getenv("ORLOTVN_CHILD_SIGNALS");
    LocateIniFiles();
    auto engine = dbtest::StartEngine(getenv("ORLOTVN_CHILD_NET"));
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    if (std::string(role) == "hold") {
        // Keeps the database open with contact 1 locked until it is told to go (or killed).
        ASSERT_TRUE(db.LockRecord(1.0));
        Touch(g_signals / "locked");
        ASSERT_TRUE(WaitForFile(g_signals / "release"));
    } else if (std::string(role) == "lock") {
        ASSERT_TRUE(db.LockRecord(1.0));
        Touch(g_signals / "locked");
        ASSERT_TRUE(WaitForFile(g_signals / "release"));
        r.SetIgnoreRights(1);
        r.SetLastName("Child");
        ASSERT_TRUE(db.UpdateRecord(r));
        Touch(g_signals / "updated");
        ASSERT_TRUE(WaitForFile(g_signals / "check"));
        MRecord seen;
        ASSERT_TRUE(db.ReadRecord(seen, 1.0));
        testsupport::WriteFile(g_signals / "seen", seen.GetLastName());
    } else if (std::string(role) == "rename") {
        ASSERT_TRUE(db.RenamePhoneType("Office", "Desk"));
        ASSERT_TRUE(db.RenameCategory("WORK", "JOB"));
        Touch(g_signals / "renamed");
    } else if (std::string(role) == "saveforever") {
        // Goes on from the version the record holds, until it is killed.
        for (int v = std::atoi(r.GetLastName() + 1) + 1;; ++v) {
            ASSERT_TRUE(db.ReadRecord(r, 1.0));
            SaveVersion(r, v);
            ASSERT_TRUE(db.UpdateRecord(r));
            if (v % 3 == 2) Touch(g_signals / "saved");
        }
    } else if (std::string(role) == "kill") {
        ADatabase::theWriteStepHook = StopInTheMiddle;
        r.SetIgnoreRights(1);
        r.SetLastName("Half");
        r.GetPhoneList().RemoveAll();
        r.GetPhoneList().AddOrReplace(APhoneRecord(3, "PC", 0, 0, 0, "999", ""));
        db.UpdateRecord(r);
    }
    db.Close();
    dbtest::StopEngine(engine);
}

// The child of the access test: checks each database as another account would (an account
// without privileges when the test runs as the administrator, whom no permission stops), and
// writes one line for each: "open" or "refused", the message shown ("-" for none; its line
// breaks as "|"), the first contact's name when it opened ("-" otherwise), whether the
// database opened to be read and whether the rights then let the user write ("to be read, ro";
// "-" when refused).
TEST(DbAccessChild, DISABLED_Run) {
    const char* list = getenv("ORLOTVN_CHILD_DBS");
    ASSERT_NE(list, nullptr);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::setgroups(0, nullptr), 0);
        ASSERT_EQ(::setresgid(65534, 65534, 0), 0);
        ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
    }
    setenv("ORLOTVN_HOME", getenv("ORLOTVN_CHILD_HOME"), 1);
    LocateIniFiles();
    std::string out;
    {
        auto engine = dbtest::StartEngine(getenv("ORLOTVN_CHILD_NET"));
        std::istringstream paths(list);
        for (std::string path; std::getline(paths, path, ';');) {
            MScriptedPrompt prompt;
            std::string name = "-", access = "-";
            ADBFileSet files(path.c_str());
            const bool ok = files.Validate(true);
            if (ok) {
                access = std::string(files.IsOpenedToRead() ? "to be read" : "to be written") +
                         (CurrentRights().IsReadOnly() ? ", ro" : ", rw");
                ADatabase db(files);
                MRecord r;
                if (db.Open() && db.ReadRecord(r, 1.0)) name = r.GetLastName();
            }
            std::string message = prompt.Texts().empty() ? "-" : prompt.Texts()[0];
            std::replace(message.begin(), message.end(), '\n', '|');
            out += std::string(ok ? "open" : "refused") + "\t" + message + "\t" + name + "\t" + access + "\n";
        }
        dbtest::StopEngine(engine);
    }
    testsupport::WriteFile(getenv("ORLOTVN_CHILD_OUT"), out);
    // The test program's own folders are the administrator's to clear away.
    if (root) {
        ASSERT_EQ(::setresuid(0, 0, 0), 0);
    }
}

class DbProcessTest : public DbTest {
protected:
    // Children run as another account where the test is the administrator's.
    DbProcessTest() : DbTest(testsupport::Reach::EveryAccount) {}

    void SetUp() override {
        DbTest::SetUp();
        path = Create();
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Lee");
        ASSERT_TRUE(db.AddRecord(r));
        std::filesystem::create_directories(signals);
    }
    std::string path;
    std::filesystem::path signals = dir / "signals";
};

TEST_F(DbProcessTest, SecondProcessSeesTheLockOwnerAndTheSavedChanges) {
    pid_t child = StartChild("lock", path, netDir, signals.string());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(signals / "locked"));
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_FALSE(db.LockRecord(1.0));
    // Both processes run as this account: the holder's name is the account's.
    EXPECT_EQ(db.GetLockOwner().ToStdString(), SecurityUserName().ToStdString());
    MRecord r;
    EXPECT_FALSE(db.DeleteRecord(1.0));
    MRecord locked;
    locked.SetIgnoreRights(1);
    ASSERT_TRUE(db.ReadRecord(locked, 1.0));
    EXPECT_FALSE(db.UpdateRecord(locked)) << "another process holds the record";

    Touch(signals / "release");
    ASSERT_TRUE(WaitForFile(signals / "updated"));
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    EXPECT_STREQ(r.GetLastName(), "Child");
    EXPECT_EQ(r.GetPhoneCount(), 3);
    ASSERT_TRUE(db.LockRecord(1.0));
    r.SetLastName("Parent");
    ASSERT_TRUE(db.UpdateRecord(r));
    Touch(signals / "check");
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_EQ(testsupport::ReadFile(signals / "seen"), "Parent");
}

TEST_F(DbProcessTest, NamesRenamedByAnotherProcessAreSeenInReadsAndLists) {
    // Lookup files last written long ago, as in a database in use for a while: what this
    // process keeps of them must still give way to another process's rename.
    ADBFileSet files(path.c_str());
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const MString& file : {files.GetPhoneTypePath(), files.GetCategoryPath()}) {
        std::filesystem::last_write_time(file.GetText(), old);
    }
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    EXPECT_NE(db.FindPhoneType("Office"), -1);

    pid_t child = StartChild("rename", path, netDir, signals.string());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(signals / "renamed"));
    EXPECT_EQ(WaitChild(child), 0);
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    EXPECT_GE(r.GetPhoneList().FindByName("Desk"), 0);
    EXPECT_LT(r.GetPhoneList().FindByName("Office"), 0);
    EXPECT_GE(r.FindCategory("JOB"), 0);
    EXPECT_LT(r.FindCategory("WORK"), 0);
    EXPECT_EQ(db.FindPhoneType("Office"), -1);
    MStringArray types;
    db.GetPhoneTypeNames(types);
    std::vector<std::string> names;
    for (int i = 0; i < types.GetSize(); ++i) names.push_back(types.GetStringAt(i)->ToStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "Desk"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Office"), names.end());
}

TEST_F(DbProcessTest, AKilledUpdateLeavesTheOldRecordWhole) {
    pid_t child = StartChild("kill", path, netDir, signals.string());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(signals / "middle"));
    kill(child, SIGKILL);
    int status = WaitChild(child);
    EXPECT_TRUE(WIFSIGNALED(status));

    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 1u);
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, 1.0));
    EXPECT_STREQ(r.GetLastName(), "Lee");
    EXPECT_EQ(r.GetPhoneCount(), 3);
    EXPECT_EQ(r.GetUserFieldCount(), 2);
    EXPECT_EQ(r.GetCategoryCount(), 2);
    EXPECT_STREQ(r.GetSecondNote(), "Second note\nwith two lines");
    // The dead process's lock is gone with it.
    EXPECT_TRUE(db.LockRecord(1.0));
    EXPECT_TRUE(db.Unlock());
}

TEST_F(DbProcessTest, ASaverKilledAtAnyTimeLeavesEachRecordAsOneSaveLeftIt) {
    // Saves that write one, two or all of a record's table files, each killed at a random
    // moment: every part of the record must come from the same save.
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, 1.0));
        SaveVersion(r, 0);
        ASSERT_TRUE(db.UpdateRecord(r));
    }
    std::mt19937 random(2468);
    int last = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(signals / "saved");
        pid_t child = StartChild("saveforever", path, netDir, signals.string());
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForFile(signals / "saved"));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        kill(child, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(WaitChild(child)));

        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(db.GetRecordCount(), 1u);
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, 1.0));
        r.SetIgnoreRights(1);
        ASSERT_EQ(r.GetLastName()[0], 'v');
        int v = std::atoi(r.GetLastName() + 1);
        EXPECT_GT(v, last);
        last = v;
        std::string phone = "v" + std::to_string(LastVersionOfKind(v, {1, 2}));
        std::string field = "v" + std::to_string(LastVersionOfKind(v, {2}));
        ASSERT_EQ(r.GetPhoneCount(), 3);
        EXPECT_EQ(r.GetPhoneList().GetAt(r.GetPhoneList().FindByType(0))->m_number.ToStdString(), phone);
        ASSERT_EQ(r.GetUserFieldCount(), 2);
        EXPECT_EQ(r.GetFieldList().GetAt(r.GetFieldList().FindByType(0))->m_value.ToStdString(), field);
        ASSERT_EQ(r.GetCategoryCount(), 1);
        EXPECT_EQ(std::string(r.GetCategory(0)), "V" + field.substr(1));
        EXPECT_STREQ(r.GetSecondNote(), "Second note\nwith two lines");
    }
}

// Two programs with different network control directories on one database, as two accounts
// that each kept the directory their first start proposed: their record locks live in two lock
// files that never meet, and the later save would silently overwrite the earlier. The second
// is refused with a message that names the directory in use, whole however long its path;
// programs of one directory share the database as before; a holder killed on the spot keeps
// nobody out afterwards.
TEST_F(DbProcessTest, ADatabaseIsUsedUnderOneControlDirectoryAtATime) {
    // Longer than the room of an engine error context.
    const std::string otherNet = (dir / ("net-b-" + std::string(200, 'b'))).string();
    std::filesystem::create_directories(otherNet);
    struct Case {
        const char* what;
        std::string childNet;
    };
    for (const Case& c : {Case{"the same control directory", netDir}, Case{"another control directory", otherNet}}) {
        SCOPED_TRACE(c.what);
        const bool shared = c.childNet == netDir;
        std::filesystem::remove_all(signals);
        std::filesystem::create_directories(signals);
        pid_t child = StartChild("hold", path, c.childNet, signals.string());
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForFile(signals / "locked"));
        {
            MScriptedPrompt prompt;
            ADBFileSet files(path.c_str());
            EXPECT_EQ(files.Validate(true), shared);
            if (shared) {
                ADatabase db(files);
                ASSERT_TRUE(db.Open());
                EXPECT_FALSE(db.LockRecord(1.0)) << "the child's lock is seen";
                EXPECT_TRUE(prompt.Texts().empty());
            } else {
                ASSERT_EQ(prompt.Texts().size(), 1u);
                EXPECT_EQ(prompt.Texts()[0],
                          "This database is in use by a program with another Paradox control file directory:\n" +
                              otherNet +
                              "\nEvery program that opens it must use the same directory (File Preferences); choose "
                              "it, or try again when that program has closed the database.\n" +
                              path);
                // Past the check, the tables refuse all the same: nothing can be read or locked.
                ADatabase db(files);
                EXPECT_FALSE(db.Open());
            }
        }
        kill(child, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(WaitChild(child)));
        // The dead holder's lock and its hold of the database went with it.
        MScriptedPrompt prompt;
        ADBFileSet files(path.c_str());
        ASSERT_TRUE(files.Validate(true));
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, 1.0));
        ASSERT_TRUE(db.LockRecord(1.0));
        r.SetIgnoreRights(1);
        r.SetLastName(c.what);
        EXPECT_TRUE(db.UpdateRecord(r));
        EXPECT_TRUE(prompt.Texts().empty());
    }
}

// Rebuild Indexes removes the lock files nobody holds. The record of a folder it opened may go
// meanwhile (its last holder removes it on the way out) and another program make a new one under
// the same name and hold it: only the file the rebuild opened and found stale goes, never that
// new one, which keeps programs of another control directory out while the other program works.
std::string g_raceRecord;
std::filesystem::path g_raceSignals;
pid_t g_raceChild = -1;

void ANewHolderComesAsTheRecordIsOpened(const std::string& file) {
    if (file != g_raceRecord || g_raceChild > 0) return;
    ASSERT_EQ(::unlink(file.c_str()), 0);
    g_raceChild = StartChild("hold", getenv("ORLOTVN_RACE_DB"), getenv("ORLOTVN_RACE_NET"), g_raceSignals.string());
    ASSERT_GT(g_raceChild, 0);
    ASSERT_TRUE(WaitForFile(g_raceSignals / "locked"));
}

TEST_F(DbProcessTest, RebuildRemovesOnlyTheStaleRecordItOpenedNeverOneAnotherProgramMadeMeanwhile) {
    ADBFileSet files(path.c_str());
    g_raceRecord = JoinPath(files.GetSubDirectory().View(), kDbiFolderRecordName);
    g_raceSignals = signals;
    g_raceChild = -1;
    setenv("ORLOTVN_RACE_DB", path.c_str(), 1);
    setenv("ORLOTVN_RACE_NET", netDir.c_str(), 1);
    // Left by a program that died.
    testsupport::WriteFile(g_raceRecord, "IDAPI NET CONTROL 1\nNET DIR=/gone\n");
    theLockFileOpenedHook = ANewHolderComesAsTheRecordIsOpened;
    {
        MScriptedPrompt prompt;
        RemoveLockFiles(path.c_str());
    }
    theLockFileOpenedHook = nullptr;
    ASSERT_GT(g_raceChild, 0);
    // The other program's record stands, naming its directory, and still keeps another one out.
    EXPECT_EQ(testsupport::ReadFile(g_raceRecord), "IDAPI NET CONTROL 1\nNET DIR=" + netDir + "\n");
    const std::string otherNet = (dir / "net-b").string();
    std::filesystem::create_directories(otherNet);
    const std::filesystem::path otherSignals = dir / "signals-b";
    std::filesystem::create_directories(otherSignals);
    pid_t other = StartChild("hold", path, otherNet, otherSignals.string());
    ASSERT_GT(other, 0);
    const int status = WaitChild(other);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a program of another directory got in";
    EXPECT_FALSE(std::filesystem::exists(otherSignals / "locked"));
    Touch(signals / "release");
    EXPECT_EQ(WaitChild(g_raceChild), 0);
}

// Files and folders of a database that this account may not read are there all the same: the
// message says so and names the one in the way, instead of taking the database for moved. A
// contact table that is really missing keeps its own message, and a database this account may
// read but not write still opens to be read.
TEST_F(DbProcessTest, AFileThisAccountMayNotReadIsNamedNotTakenForMoved) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* folder;  // of the database Phones.db
        const char* denied;  // below the folder: made unreadable (nullptr: none)
        bool missingContacts;
        bool readOnly;  // every folder and file may be read, none written
    };
    const Case cases[] = {
        {"the database's folder", "a", "", false, false},
        {"the folder of its tables", "b", "Phones", false, false},
        {"the main file", "c", "Phones.db", false, false},
        {"the contact table", "d", "Phones/ORLOTVMN.DB", false, false},
        {"a detail table", "e", "Phones/ORLOTVTT.DB", false, false},
        {"a missing contact table", "f", nullptr, true, false},
        {"read but not written", "g", nullptr, false, true},
    };
    // The other account's own settings, control directory and temporary folder (this one's may
    // be closed to others), and where it answers.
    const fs::path home = dir / "home-child", net = dir / "net-child", outDir = dir / "out", tmp = dir / "tmp-child";
    for (const fs::path& shared : {home, net, outDir, tmp}) {
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::string list;
    for (const Case& c : cases) {
        const fs::path folder = dir / c.folder;
        const std::string db = Create(std::string(c.folder) + "/Phones.db");
        {
            ADBFileSet files(db.c_str());
            ADatabase open(files);
            ASSERT_TRUE(open.Open());
            MRecord r;
            dbtest::FillRecord(r, "Lee");
            ASSERT_TRUE(open.AddRecord(r));
        }
        if (c.missingContacts) fs::remove(folder / "Phones" / "ORLOTVMN.DB");
        // Everything readable by everyone first, as a shared database is; then the one denied.
        const mode_t folderMode = c.readOnly ? 0555 : 0755, fileMode = c.readOnly ? 0444 : 0644;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            ASSERT_EQ(::chmod(e.path().c_str(), e.is_directory() ? folderMode : fileMode), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
        if (c.denied) {
            ASSERT_EQ(::chmod((folder / c.denied).lexically_normal().c_str(), 0), 0);
        }
        list += (list.empty() ? "" : ";") + db;
    }
    pid_t child = testsupport::StartChildTest(
        "DbAccessChild.DISABLED_Run", {"ORLOTVN_CHILD_DBS=" + list, "ORLOTVN_CHILD_HOME=" + home.string(),
                                       "ORLOTVN_CHILD_NET=" + net.string(),
                                       "ORLOTVN_CHILD_OUT=" + (outDir / "seen").string(), "TMPDIR=" + tmp.string()});
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitChild(child), 0);
    std::istringstream seen(testsupport::ReadFile(outDir / "seen"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line;
        ASSERT_TRUE(std::getline(seen, line));
        const fs::path folder = dir / c.folder;
        std::string expected;
        if (c.denied) {
            const std::string named = (folder / c.denied).lexically_normal().string();
            expected = "refused\t" + (named.back() == '/' ? named.substr(0, named.size() - 1) : named) +
                       " exists, but this account may not read or write it.  Ask the owner of the database for "
                       "access.\t-\t-";
        } else if (c.missingContacts) {
            expected = "refused\tCannot find database sub table.  If you moved the main database file to a new "
                       "location, you need to move its subdirectory as well.|" +
                       (folder / "Phones" / "ORLOTVMN.DB").string() + "\t-\t-";
        } else if (c.readOnly) {
            // No record of the folder's control directory can be kept there: it opens to be read.
            expected = "open\tThis database is opened to be read only: its lock file|" +
                       (folder / kDbiFolderRecordName).string() +
                       "|cannot be opened for writing: Permission denied.  Without that file a program with another "
                       "Paradox control file directory could change the same records unseen.\tLee\tto be read, ro";
        } else {
            expected = "open\t-\tLee\tto be written, rw";
        }
        EXPECT_EQ(line, expected);
    }
    // Put back for the clean-up of a test that does not run as the administrator.
    for (const Case& c : cases) {
        for (const char* below : {"", "Phones", "Phones.db", "Phones/ORLOTVMN.DB", "Phones/ORLOTVTT.DB"}) {
            ::chmod((dir / c.folder / below).lexically_normal().c_str(), 0700);
        }
    }
}
