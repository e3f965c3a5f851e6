#pragma once
// A second program that holds a lock on a phone database: this test program again, started for
// its hidden child test (LockHolderChild.cpp, built into every test program that includes this),
// which locks a record (role "record") or the telephone types' counter row (role "counter") and
// lets go when told, or adds a record of a last name (role "insert:" and the name).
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
        // The limit only catches a child that never locks: its start takes half a minute when
        // the processors are shared by many programs.
        ASSERT_TRUE(WaitForFile(m_signals / "locked", 180));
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
