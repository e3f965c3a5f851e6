// The start-up sequence: each step's failure ends the start and undoes what was done; the
// command line and the settings decide what is opened; the first run makes the sample once.
#include "shell/AStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/ScriptedServices.h"
#include "tests/support/TestSupport.h"

namespace {

// Records every step the sequence takes; each answer can be set by the test.
class RecordingHost : public AStartupHost {
public:
    // Steps in the order they were taken. Entries with an argument put it after a blank, so "open
    // " with its blank finds the openings of databases and nothing else.
    std::vector<std::string> log;
    // The defaults describe a start in which each step succeeds, so a test sets just the answer it
    // is about.
    bool createOk = true, startOk = true, openStdOk = true, disabled = false, frameOk = true;
    bool setupOk = true, prefsOk = true, openOk = true, ctrlShift = false, minimized = false;
    std::string netDir = "/srv/net";
    // What GetNetDir answers once the set-up dialog has been accepted. Empty here means a set-up
    // that still leaves no directory.
    std::string netDirAfterSetup = "/srv/net";
    std::string disabledIn;  // a network directory whose security disables the account
    bool stdOpen = false;
    // Goes up only when CreateEngine succeeds and down with DeleteEngine, so 0 after the clean-up
    // means that no session was left behind.
    int engines = 0;  // live engine sessions
    int starts = 0;

    bool CreateEngine() override { log.push_back("create"); if (createOk) ++engines; return createOk; }
    // A delete without a live session is logged but does not take the count below 0.
    void DeleteEngine() override { log.push_back("delete"); if (engines > 0) --engines; }
    void SetReadOnly(bool) override {}
    bool StartEngine() override { log.push_back("start"); ++starts; return startOk; }
    void ShutdownEngine() override { log.push_back("shutdown"); }
    // Opening leaves no entry in the log, only the state in stdOpen; closing is logged even when
    // nothing was open.
    bool OpenStandardDatabase() override { stdOpen = openStdOk; return openStdOk; }
    bool IsStandardDatabaseOpen() override { return stdOpen; }
    void CloseStandardDatabase() override { stdOpen = false; log.push_back("closeStd"); }
    void SetLocalize(bool) override {}
    // The answer depends on the network directory at the moment of the call, so it can change once
    // set-up has chosen another. An empty disabledIn has to be ruled out first: it would equal an
    // empty netDir and disable the account before set-up.
    bool LoadUserRightsAccountDisabled() override {
        log.push_back("rights");
        return disabled || (!disabledIn.empty() && netDir == disabledIn);
    }
    std::string GetNetDir() override { return netDir; }
    void ShowNetworkButton(bool) override {}
    bool LoadMapi() override { return false; }
    void UnloadMapi() override {}
    bool ShowSplash() override { log.push_back("splash"); return true; }
    void RemoveSplash() override {}
    bool CreateMainFrame() override { log.push_back("frame"); return frameOk; }
    void DestroyMainFrame() override { log.push_back("destroyFrame"); }
    void ShowMainFrame(bool maximized) override { log.push_back(maximized ? "showMax" : "show"); }
    // Accepting the dialog switches netDir; cancelling leaves it as it was.
    bool RunSetupDialog() override {
        log.push_back("setup");
        if (setupOk) netDir = netDirAfterSetup;
        return setupOk;
    }
    bool RunPreferences() override { log.push_back("prefs"); return prefsOk; }
    bool ControlShiftHeld() override { return ctrlShift; }
    bool StartsMinimized() override { return minimized; }
    void ShowStartMessage() override {}
    void SetStatusMessage(int) override {}
    // The entry shows how the database was asked for: "open /d/Office.db" for a plain opening,
    // "open <path> [Sample database] new" with a description and without asking.
    bool OpenDatabase(const std::string& path, const std::string& description, bool ask) override {
        log.push_back("open " + path + (description.empty() ? "" : " [" + description + "]") + (ask ? "" : " new"));
        // A database made without asking is there afterwards.
        if (openOk && !ask) testsupport::WriteFile(path, "database");
        return openOk;
    }
    bool RestoreFromFile(const std::string& path) override { log.push_back("restore " + path); return true; }
    void SetDdeTopic(const std::string& topic) override { log.push_back("topic " + topic); }

    // Compares whole entries, so "show" does not match "showMax", and an opening is found only
    // with its exact suffixes.
    bool Has(const std::string& step) const {
        for (const auto& s : log) if (s == step) return true;
        return false;
    }
    // Counts entries by their beginning: rfind from position 0 can match only at the start, and
    // each match adds 1.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& s : log) n += s.rfind(prefix, 0) == 0;
        return n;
    }
};

class StartupTest : public ::testing::Test {
protected:
    // Without the settings file and the sample every test begins as a first run. Removing a file
    // that is not there is no error.
    void SetUp() override {
        std::filesystem::remove(SettingsFilePath("ORLOTVN.INI"));
        std::filesystem::remove(AStartup::SampleDatabasePath());
        // A shipped backup in a data directory of this test's own.
        const char* previous = getenv("ORLOTVN_DATA_DIR");
        // Copied before setenv, which may invalidate the pointer getenv returned. An unset
        // variable and an empty one are both kept as "", and TearDown unsets the variable for
        // either.
        previousDataDir = previous ? previous : "";
        setenv("ORLOTVN_DATA_DIR", data.str().c_str(), 1);
        testsupport::WriteFile(data / "orlotvn.tvb", "backup");
    }
    void TearDown() override {
        if (previousDataDir.empty()) unsetenv("ORLOTVN_DATA_DIR");
        else setenv("ORLOTVN_DATA_DIR", previousDataDir.c_str(), 1);
    }
    std::string previousDataDir;
    // The default "<absent>" tells a key that is missing from one stored with an empty value.
    static std::string Stored(const char* key) {
        MStringHandle value(MIniFile("ORLOTVN.INI").GetString("ORLO Telvan", key, "<absent>"));
        return value->GetText();
    }
    void SetDatabaseKey(const char* path) {
        MIniFile ini("ORLOTVN.INI");
        ini.WriteString("ORLO Telvan", "Database", path);
    }
    testsupport::TempDir data;
    RecordingHost host;
    MScriptedPrompt prompt;
};

// A first start makes the sample and fills it from the shipped backup. The later starts work on
// the settings and files the earlier ones left, so the order of the parts matters.
TEST_F(StartupTest, FirstRunWithoutADatabaseMakesTheSampleOnce) {
    {
        AStartup startup(host, theIniFile);
        ASSERT_TRUE(startup.InitInstance(ParseCommandLine({})));
        startup.CleanUp();
    }
    // One opening in all, together with the exact entry below, shows that the sample was the only
    // database opened.
    EXPECT_EQ(host.Count("open "), 1);
    EXPECT_TRUE(host.Has("open " + AStartup::SampleDatabasePath() + " [Sample database] new"));
    EXPECT_TRUE(host.Has("restore " + (data / "orlotvn.tvb").string()));
    EXPECT_EQ(host.engines, 0);
    // The start database is still the person's to choose: the sample is not written there.
    EXPECT_EQ(Stored("Database"), "<absent>");
    // This key is what the first run leaves behind. The case "the sample deleted" below shows that
    // a missing sample file alone does not bring the sample back.
    EXPECT_EQ(Stored("SampleDB"), "No");

    // Later starts open only the database Preferences names: without one, none (the sample
    // stays where it is, in the File menu's list); they never make the sample again.
    struct Later {
        const char* name;
        const char* database;  // the "Database" setting (null: none)
        bool sampleThere;
        std::string opened;  // "" for none
    };
    // The cases share one settings file and one sample, so the case that deletes the sample has to
    // come last: nothing puts the file back for a case after it.
    const Later later[] = {
        {"no database chosen", nullptr, true, ""},
        {"a database chosen in Preferences", "/d/Office.db", true, "/d/Office.db"},
        {"the sample deleted", nullptr, false, ""},
    };
    for (const Later& c : later) {
        SCOPED_TRACE(c.name);
        MIniFile ini("ORLOTVN.INI");
        // The key is deleted, not just left alone, because the case before may have written it.
        if (c.database) ini.WriteString("ORLO Telvan", "Database", c.database);
        else ini.DeleteKey("ORLO Telvan", "Database");
        if (!c.sampleThere) std::filesystem::remove(AStartup::SampleDatabasePath());
        // A new host for each start, so that its log holds the steps of this start only.
        RecordingHost again;
        AStartup next(again, theIniFile);
        ASSERT_TRUE(next.InitInstance(ParseCommandLine({})));
        EXPECT_EQ(again.Count("open "), c.opened.empty() ? 0 : 1);
        if (!c.opened.empty()) {
            // Looked at before CleanUp, which can add steps: the opening is the last step of the
            // start, and the entry carries neither a description nor "new".
            EXPECT_EQ(again.log.back(), "open " + c.opened);
        }
        EXPECT_EQ(again.Count("restore "), 0);
        next.CleanUp();
    }

    // A sample that could not be made is not opened by the next start.
    theIniFile.DeleteSection("ORLO Telvan");
    // With the section gone its "No" is gone too, so this start is a first run again; the sample's
    // file was removed by the last case above.
    RecordingHost failing;
    // The opening is still logged but writes no file, as when the sample cannot be made.
    failing.openOk = false;
    {
        AStartup third(failing, theIniFile);
        ASSERT_TRUE(third.InitInstance(ParseCommandLine({})));
        third.CleanUp();
    }
    EXPECT_EQ(failing.Count("open "), 1);
    // The backup is restored only into a sample that was made, so the failed opening must not be
    // followed by a restore.
    EXPECT_EQ(failing.Count("restore "), 0);
    EXPECT_EQ(Stored("Database"), "<absent>");
    RecordingHost after;
    AStartup fourth(after, theIniFile);
    ASSERT_TRUE(fourth.InitInstance(ParseCommandLine({})));
    // The failed attempt counts as the one first run: the next start does not try again.
    EXPECT_EQ(after.Count("open "), 0);
    fourth.CleanUp();
}

TEST_F(StartupTest, FirstRunWithADatabaseSettingOpensItAndMakesNoSample) {
    SetDatabaseKey("/d/Office.db");
    AStartup startup(host, theIniFile);
    ASSERT_TRUE(startup.InitInstance(ParseCommandLine({})));
    EXPECT_EQ(host.Count("open "), 1);
    EXPECT_TRUE(host.Has("open /d/Office.db"));
    MIniFile ini("ORLOTVN.INI");
    // The default is true, so false can only come from a value stored in the file.
    EXPECT_FALSE(ini.GetBool("ORLO Telvan", "SampleDB", true));  // cleared even so
    startup.CleanUp();
}

TEST_F(StartupTest, CommandLineDecidesWhatOpens) {
    // Set for all the blocks below, so a start that opens nothing, or something else, does so
    // against a database named in the settings.
    SetDatabaseKey("/d/Office.db");
    {
        RecordingHost h;
        AStartup s(h, theIniFile);
        ASSERT_TRUE(s.InitInstance(ParseCommandLine({"-e"})));
        EXPECT_EQ(h.Count("open "), 0);
        s.CleanUp();
    }
    {
        RecordingHost h;
        AStartup s(h, theIniFile);
        // The path given takes the place of the one in the settings, and the topic "crm" reaches
        // the host in capitals.
        ASSERT_TRUE(s.InitInstance(ParseCommandLine({"/home/Ann/Phones.db", "-T", "crm"})));
        EXPECT_TRUE(h.Has("open /home/Ann/Phones.db"));
        EXPECT_TRUE(h.Has("topic CRM"));
        s.CleanUp();
    }
    {
        // A database that cannot be opened leaves the program running.
        RecordingHost h;
        h.openOk = false;
        AStartup s(h, theIniFile);
        EXPECT_TRUE(s.InitInstance(ParseCommandLine({"/missing.db"})));
        s.CleanUp();
    }
    {
        // Ctrl+Shift: normal size, nothing opened.
        MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Maximized", true);
        RecordingHost h;
        h.ctrlShift = true;
        AStartup s(h, theIniFile);
        ASSERT_TRUE(s.InitInstance(ParseCommandLine({})));
        // The settings ask for a maximized window, which would be logged as "showMax"; the exact
        // entry "show" proves that the keys override it.
        EXPECT_TRUE(h.Has("show"));
        EXPECT_EQ(h.Count("open "), 0);
        s.CleanUp();
    }
}

TEST_F(StartupTest, FailuresEndTheStartAndCleanUp) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas in the table convert to it because they capture
        // nothing, so they can change only the host they are given.
        void (*arrange)(RecordingHost&);
        size_t prompts;
    };
    // Set-up runs when the network directory is empty, Preferences when it is still empty
    // afterwards. The last case therefore clears both directories before it cancels Preferences.
    const Case cases[] = {
        {"engine session", [](RecordingHost& h) { h.createOk = false; }, 0},
        {"engine library missing", [](RecordingHost& h) { h.startOk = false; }, 0},
        {"standard database", [](RecordingHost& h) { h.openStdOk = false; }, 0},
        {"disabled account", [](RecordingHost& h) { h.disabled = true; }, 1},
        {"main window", [](RecordingHost& h) { h.frameOk = false; }, 0},
        {"network set-up cancelled", [](RecordingHost& h) { h.netDir = ""; h.setupOk = false; }, 0},
        {"account disabled in the directory chosen at set-up",
         [](RecordingHost& h) {
             // The start begins with the directory "", which differs from disabledIn, so the
             // account passes at first. Set-up then makes netDir "/srv/net", and the rights loaded
             // again from there end the start with one message.
             h.netDir = "";
             h.disabledIn = h.netDirAfterSetup;
         },
         1},
        {"preferences cancelled", [](RecordingHost& h) { h.netDir = ""; h.netDirAfterSetup = ""; h.prefsOk = false; }, 0},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        c.arrange(h);
        MScriptedPrompt p;
        AStartup s(h, theIniFile);
        EXPECT_FALSE(s.InitInstance(ParseCommandLine({}))) << c.name;
        // Checked before CleanUp is called below, so InitInstance itself has to undo its steps
        // when it fails.
        EXPECT_EQ(h.engines, 0) << c.name;
        EXPECT_FALSE(h.stdOpen) << c.name;
        EXPECT_FALSE(s.EngineStarted()) << c.name;
        EXPECT_EQ(h.Count("open "), 0) << c.name;
        // An ASSERT, because the first text is read next and an empty list would have none.
        ASSERT_EQ(p.Requests().size(), c.prompts) << c.name;
        if (c.prompts) {
            EXPECT_EQ(p.Texts()[0], "Your account has been disabled.  Please contact your ORLO Telvan database administrator.");
        }
        // Clean-up may run again without harm.
        size_t steps = h.log.size();
        s.CleanUp();
        EXPECT_EQ(h.log.size(), steps) << c.name;
    }
}

// A start without a network directory runs set-up, then starts the engine again with the directory
// chosen there.
TEST_F(StartupTest, NetworkSetUpRestartsTheEngine) {
    host.netDir = "";
    AStartup startup(host, theIniFile);
    ASSERT_TRUE(startup.InitInstance(ParseCommandLine({"-e"})));
    EXPECT_TRUE(host.Has("setup"));
    // Once with no directory and once after set-up.
    EXPECT_EQ(host.starts, 2);
    // Looked at before CleanUp, so the entry belongs to the restart and not to the end of the
    // program.
    EXPECT_TRUE(host.Has("closeStd"));
    // The user's rights are loaded again from the directory chosen.
    const auto setup = std::find(host.log.begin(), host.log.end(), "setup");
    // The search begins at "setup", so rights loaded before it do not count. Were "setup" missing,
    // the search would begin at the end and the check would fail.
    EXPECT_NE(std::find(setup, host.log.end(), "rights"), host.log.end());
    EXPECT_FALSE(host.Has("prefs"));  // the directory is known by then
    startup.CleanUp();
    // The engine was started twice, yet one clean-up has to leave no session alive.
    EXPECT_EQ(host.engines, 0);
}

TEST_F(StartupTest, SplashOnlyWhenWantedAndNotMinimised) {
    {
        RecordingHost h;
        h.minimized = true;
        AStartup s(h, theIniFile);
        ASSERT_TRUE(s.InitInstance(ParseCommandLine({"-e"})));
        EXPECT_FALSE(h.Has("splash"));
        s.CleanUp();
    }
    // Written only after the first block, so there being minimised is the sole reason for no
    // splash. The next host is not minimised, and this setting alone keeps the splash away.
    MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", true);
    RecordingHost h;
    AStartup s(h, theIniFile);
    ASSERT_TRUE(s.InitInstance(ParseCommandLine({"-e"})));
    EXPECT_FALSE(h.Has("splash"));
    s.CleanUp();
}

}  // namespace
