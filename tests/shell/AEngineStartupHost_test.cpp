// The start-up sequence on the real engine session: the network set-up at the first start,
// its cancellation and a missing engine library.
#include "shell/AEngineStartupHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/ADBEngine.h"
#include "database/AUserRights.h"
#include "foundation/MIniFile.h"
#include "foundation/MRegistryValue.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

// The real engine half with windows that only record what they were asked.
class EngineHost : public AEngineStartupHost {
public:
    std::string setupDirectory;  // what the Setup dialog stores; empty: Cancel
    // Counted before the directory is looked at, so a cancelled dialog counts as a run too.
    int setupRuns = 0;
    bool frameShown = false;

    bool ShowSplash() override { return true; }
    void RemoveSplash() override {}
    void ShowNetworkButton(bool) override {}
    bool LoadMapi() override { return false; }
    void UnloadMapi() override {}
    bool CreateMainFrame() override { return true; }
    void DestroyMainFrame() override {}
    void ShowMainFrame(bool) override { frameShown = true; }
    // Stands in for the user: an empty setupDirectory answers as Cancel, anything else goes to the
    // real engine, whose verdict is returned. It dereferences theDBEngine, so the start must have
    // created the engine before it asks for the set-up.
    bool RunSetupDialog() override {
        ++setupRuns;
        if (setupDirectory.empty()) return false;
        return theDBEngine->SetNetDir(setupDirectory.c_str());
    }
    bool RunPreferences() override { return true; }
    bool ControlShiftHeld() override { return false; }
    bool StartsMinimized() override { return false; }
    void ShowStartMessage() override {}
    void SetStatusMessage(int) override {}
    bool OpenDatabase(const std::string&, const std::string&, bool) override { return false; }
    bool RestoreFromFile(const std::string&) override { return false; }
    void SetDdeTopic(const std::string&) override {}
};

class EngineStartupTest : public ::testing::Test {
protected:
    // Each test must begin as a first start. A network directory or library path kept from an
    // earlier test would change whether Setup is asked for; removing a file that does not exist is
    // no error.
    void SetUp() override {
        std::filesystem::remove(RegistryFilePath());
        std::filesystem::remove(SettingsFilePath("IDAPI.CFG"));
        std::filesystem::remove(SettingsFilePath("ORLOTVN.INI"));
    }
    MScriptedPrompt prompt;
    // Belongs to the fixture so that the directory outlives every host and is still there for a
    // second start within one test.
    testsupport::TempDir net{"orlotvn-net"};
};

TEST_F(EngineStartupTest, FirstStartAsksForTheNetworkDirectoryAndRestartsTheEngine) {
    EngineHost host;
    host.setupDirectory = net.str();
    AStartup startup(host, theIniFile);
    ASSERT_TRUE(startup.InitInstance(ParseCommandLine({"-e"})));
    EXPECT_EQ(host.setupRuns, 1);
    EXPECT_TRUE(host.frameShown);
    ASSERT_NE(theDBEngine, nullptr);
    EXPECT_TRUE(theDBEngine->IsStarted());
    EXPECT_TRUE(theDBEngine->IsDatabaseOpen());
    // The engine gives the directory back with a closing slash. Paths compare element by element,
    // and "/tmp/n/" has an empty last element that "/tmp/n" lacks, so the slash is added here.
    EXPECT_EQ(std::filesystem::path(theDBEngine->GetNetDir().ToStdString()), std::filesystem::path(net.str() + "/"));
    startup.CleanUp();
    EXPECT_EQ(theDBEngine, nullptr);
    EXPECT_EQ(theUserRights, nullptr);
    // A repeated clean-up must cope with globals that are already null.
    startup.CleanUp();

    // The next start finds the directory and asks nothing.
    EngineHost again;
    // This host has no setupDirectory, so a dialog would count as cancelled.
    AStartup second(again, theIniFile);
    ASSERT_TRUE(second.InitInstance(ParseCommandLine({"-e"})));
    EXPECT_EQ(again.setupRuns, 0);
    second.CleanUp();
}

TEST_F(EngineStartupTest, CancelledNetworkSetUpEndsTheStart) {
    EngineHost host;
    AStartup startup(host, theIniFile);
    // No CleanUp follows: the failed start itself must leave theDBEngine null.
    EXPECT_FALSE(startup.InitInstance(ParseCommandLine({})));
    EXPECT_EQ(host.setupRuns, 1);
    EXPECT_FALSE(host.frameShown);
    EXPECT_EQ(theDBEngine, nullptr);
}

TEST_F(EngineStartupTest, MissingEngineLibraryEndsTheStart) {
    testsupport::TempDir empty{"orlotvn-nolib"};
    // Points the engine's library path at an empty directory, where no library can be found.
    MRegistryString dllPath(IDS_BDE_KEY, IDS_BDE_DLLPATH, "");
    ASSERT_TRUE(dllPath.Write(empty.str().c_str()));
    EngineHost host;
    // Set so that a cancelled dialog cannot be the cause of the failure.
    host.setupDirectory = net.str();
    AStartup startup(host, theIniFile);
    EXPECT_FALSE(startup.InitInstance(ParseCommandLine({"-e"})));
    EXPECT_FALSE(host.frameShown);
    EXPECT_FALSE(prompt.Texts().empty());  // the engine says why
    EXPECT_EQ(theDBEngine, nullptr);
    EXPECT_EQ(theUserRights, nullptr);
}

}  // namespace
