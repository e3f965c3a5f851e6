#pragma once
// A second program that holds a lock on a phone database: this test program again, started for
// its hidden child test, which locks a record (role "record") or the telephone types' counter
// row (role "counter") and lets go when told. Include it in one test file of a test program;
// further files of the same program define ORLOTVN_LOCK_HOLDER_ELSEWHERE before including it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "database/ADBTable.h"
#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "tests/database/DbTestSupport.h"

namespace {

using testsupport::Touch;
using testsupport::WaitForFile;

pid_t StartChild(const std::string& role, const std::string& db, const std::string& netDir,
                 const std::string& signalDir, double id) {
    return testsupport::StartChildTest(
        "RecordChild.DISABLED_Run",
        {"ORLOTVN_CHILD_ROLE=" + role, "ORLOTVN_CHILD_DB=" + db, "ORLOTVN_CHILD_NET=" + netDir,
         "ORLOTVN_CHILD_SIGNALS=" + signalDir, "ORLOTVN_CHILD_ID=" + std::to_string(static_cast<int>(id))});
}

}  // namespace

#ifndef ORLOTVN_LOCK_HOLDER_ELSEWHERE
// The child's part: holds a lock until told to let go.
TEST(RecordChild, DISABLED_Run) {
    std::string role = getenv("ORLOTVN_CHILD_ROLE");
    std::string path = getenv("ORLOTVN_CHILD_DB");
    std::filesystem::path signalDir = getenv("ORLOTVN_CHILD_SIGNALS");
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
        Touch(signalDir / "locked");
        ASSERT_TRUE(WaitForFile(signalDir / "release", 60));
        if (role != "record") types.Cancel();
        db.Unlock();
        db.Close();
    }
    dbtest::StopEngine(engine);
}
#endif

// Starts the child and waits until it holds its lock; Release lets it go and waits for its end.
class LockHolder {
public:
    explicit LockHolder(std::filesystem::path signalDir) : m_signals(std::move(signalDir)) {}
    ~LockHolder() { Release(); }
    // `netDir` is the engine's network control directory of this program.
    void Start(const std::string& role, const std::string& db, const std::string& netDir, double id) {
        std::filesystem::create_directories(m_signals);
        m_child = StartChild(role, db, netDir, m_signals.string(), id);
        ASSERT_GT(m_child, 0);
        ASSERT_TRUE(WaitForFile(m_signals / "locked"));
    }
    void Release() {
        if (m_child <= 0) return;
        Touch(m_signals / "release");
        int status = testsupport::WaitChild(m_child);
        m_child = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

private:
    std::filesystem::path m_signals;
    pid_t m_child = -1;
};
