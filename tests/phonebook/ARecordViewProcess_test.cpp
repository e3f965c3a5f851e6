// The Record window against a second program on the same database: a record locked there is
// not edited here (the typed change is taken back and the holder named), and a save that fails
// keeps the edit and the lock and says so. The second program is this test program again,
// started for its hidden child test.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "database/ADBTable.h"
#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "tests/phonebook/RecordViewTestSupport.h"

extern char** environ;

namespace {

bool WaitForFile(const std::filesystem::path& p, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Touch(const std::filesystem::path& p) { testsupport::WriteFile(p, "x"); }

pid_t StartChild(const std::string& role, const std::string& db, const std::string& netDir,
                 const std::string& signals, double id) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("ORLOTVN_CHILD_ROLE=" + role);
    env.push_back("ORLOTVN_CHILD_DB=" + db);
    env.push_back("ORLOTVN_CHILD_NET=" + netDir);
    env.push_back("ORLOTVN_CHILD_SIGNALS=" + signals);
    env.push_back("ORLOTVN_CHILD_ID=" + std::to_string(static_cast<int>(id)));
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RecordChild.DISABLED_Run";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

}  // namespace

// The child's part: holds a lock until told to let go.
TEST(RecordChild, DISABLED_Run) {
    std::string role = getenv("ORLOTVN_CHILD_ROLE");
    std::string path = getenv("ORLOTVN_CHILD_DB");
    std::filesystem::path signals = getenv("ORLOTVN_CHILD_SIGNALS");
    double id = std::atof(getenv("ORLOTVN_CHILD_ID"));
    LocateIniFiles();
    auto engine = std::make_unique<ADBEngine>();
    theDBEngine = engine.get();
    engine->SetNetDir(getenv("ORLOTVN_CHILD_NET"));
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(engine->OpenDatabase());
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        APhoneTypeTable types(StandardDatabase(), files);
        if (role == "record") {
            ASSERT_TRUE(db.LockRecord(id));
        } else {
            // The counter row of the telephone types: nobody can add a type meanwhile.
            ASSERT_TRUE(types.Open());
            ASSERT_TRUE(types.SetRangeByType(-1) && types.First());
            ASSERT_TRUE(types.LockRow());
        }
        Touch(signals / "locked");
        ASSERT_TRUE(WaitForFile(signals / "release", 60));
        if (role != "record") types.Cancel();
        db.Unlock();
        db.Close();
    }
    dbtest::StopEngine(engine);
}

class RecordProcessTest : public RecordViewTest {
protected:
    void StartHolding(const std::string& role, double id) {
        std::filesystem::create_directories(signals);
        child = StartChild(role, path, netDir, signals.string(), id);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForFile(signals / "locked"));
    }
    void Release() {
        if (child <= 0) return;
        Touch(signals / "release");
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    void TearDown() override {
        Release();
        RecordViewTest::TearDown();
    }
    std::filesystem::path signals = dir / "signals";
    pid_t child = -1;
};

TEST_F(RecordProcessTest, ARecordLockedElsewhereIsNotEditedAndTheHolderIsNamed) {
    view.BindDocument(doc.get());
    ASSERT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    StartHolding("record", bergId);

    view.OnControlText(IDC_REC_CITY, "Elsewhere");
    ASSERT_EQ(prompt.Texts().size(), 1u);
    // Both programs run as this account: the holder's name is the account's.
    EXPECT_EQ(prompt.Texts()[0], std::string("The record is currently locked by:\r\n") + SecurityUserName().GetText());
    EXPECT_EQ(prompt.Requests()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(view.GetPage().GetText(IDC_REC_CITY), MString("Springfield"));
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_FALSE(view.IsModified());

    // Nor can it be deleted.
    ASSERT_TRUE(view.OnCommand(kCmdRecordDelete));
    EXPECT_EQ(prompt.Texts().back(), "Cannot delete record.");
    EXPECT_EQ(doc->ids.size(), 2u);

    // Once the other program lets go, the same change locks it here.
    Release();
    view.OnControlText(IDC_REC_CITY, "Elsewhere");
    EXPECT_EQ(view.GetEditMode(), 2);
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(std::string(Stored(bergId)->GetCity(0)), "Elsewhere");
}

TEST_F(RecordProcessTest, AFailedSaveKeepsTheEditAndTheLockAndSaysWhy) {
    view.BindDocument(doc.get());
    view.OnControlText(IDC_REC_CITY, "Ogden");
    ASSERT_TRUE(RecordDb().IsLocked());
    // A telephone type the database does not know yet has to be added by the write; while the
    // other program holds the types' counter, that write fails.
    view.GetRecord().GetPhoneList().AddOrReplace(APhoneRecord(-1, "Satellite 7", 0, 0, 0, "555-0999", ""));
    StartHolding("counter", 0);

    view.OnCommand(kCmdRecordSave);
    // The database layer may report the held counter first; the window then says why the
    // record was not saved.
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_EQ(prompt.Texts().back(), MString(IDS_REC_SAVE_FAILED).GetText());
    EXPECT_EQ(beep.Beeps().size(), 1u);
    EXPECT_EQ(view.GetEditMode(), 2);
    EXPECT_TRUE(view.IsModified());
    EXPECT_TRUE(RecordDb().IsLocked());
    EXPECT_EQ(view.GetPage().GetText(IDC_REC_CITY), MString("Ogden"));
    EXPECT_EQ(std::string(Stored(bergId)->GetCity(0)), "Springfield");

    Release();
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(bergId);
    EXPECT_EQ(std::string(stored->GetCity(0)), "Ogden");
    EXPECT_EQ(stored->GetPhoneCount(), 2);
    EXPECT_FALSE(RecordDb().IsLocked());
}
