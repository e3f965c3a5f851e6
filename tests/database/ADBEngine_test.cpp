// The engine connection: configuration check and repair, start and stop, the standard
// database, the user name and the network control directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "database/ADBEngine.h"
#include "database/EngineLoader.h"
#include "foundation/MIniFile.h"
#include "foundation/MRegistryValue.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// A missing value and an empty one both come back as "", because the default passed here is empty.
std::string Reg(int key, const char* value) {
    MRegistryString v(key, value, "");
    return v.Get().ToStdString();
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on
// to its next line.
void SetReg(int key, const char* value, const std::string& text) {
    MRegistryString v(key, value, "");
    ASSERT_TRUE(v.Write(text.c_str()));
}

class ADBEngineTest : public ::testing::Test {
protected:
    // Each test starts with no registry file and no IDAPI.CFG, so CheckConfiguration has
    // everything to fill in. USERNAME is cleared because GetUserName prefers it to the engine's
    // own name.
    void SetUp() override {
        std::filesystem::remove(RegistryFilePath());
        std::filesystem::remove(SettingsFilePath("IDAPI.CFG"));
        theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
        theIniFile.DeleteSection("ORLO Telvan");
        unsetenv("USERNAME");
    }
    // Runs after the test body, when the engines local to it are already destroyed. The engine is
    // ended while its library is still loaded, and the unload comes last.
    void TearDown() override {
        DbiExit();
        UnloadEngineLibrary();
    }
    // Messages pile up over a whole test, so a count of 2 later on includes the one checked
    // before.
    MScriptedPrompt prompt;
    testsupport::TempDir dir{"orlotvn-dbengine"};
};

}  // namespace

// With nothing in the registry, the check takes the library's directory from the program's own,
// creates a configuration file in the settings directory and writes both paths back without
// asking.
TEST_F(ADBEngineTest, ConfigurationIsRepairedFromTheLibraryBesideTheProgram) {
    ADBEngine engine;
    ASSERT_TRUE(engine.CheckConfiguration());
    EXPECT_TRUE(prompt.Texts().empty());
    std::string dll = Reg(IDS_BDE_KEY, "DLLPATH");
    EXPECT_EQ(dll, ProgramDirectory());
    EXPECT_EQ(Reg(IDS_BDE_KEY, "CONFIGFILE01"), SettingsFilePath("IDAPI.CFG"));
    EXPECT_TRUE(std::filesystem::exists(SettingsFilePath("IDAPI.CFG")));
    EXPECT_EQ(Reg(IDS_BDE_BLW32_KEY, "BLAPIPATH"), dll);
    EXPECT_EQ(Reg(IDS_BDE_BLW32_KEY, "LOCALE_LIB3"), dll + "\\EUROPE.BLL");

    // A configuration file beside the library is taken first.
    SetReg(IDS_BDE_KEY, "DLLPATH", dir.str());
    // The first check stored a path here. Blanking it makes the next check choose a file again,
    // and this time it finds the one beside the library.
    SetReg(IDS_BDE_KEY, "CONFIGFILE01", "");
    testsupport::WriteFile(dir / "IDAPI.CFG", "[\\DRIVERS\\PARADOX\\INIT]\n");
    ASSERT_TRUE(engine.CheckConfiguration());
    EXPECT_EQ(Reg(IDS_BDE_KEY, "CONFIGFILE01"), (dir / "IDAPI.CFG").string());
}

TEST_F(ADBEngineTest, BrokenConfigurationIsReportedAndStopsTheStart) {
    ADBEngine engine;
    SetReg(IDS_BDE_KEY, "DLLPATH", dir.str());
    SetReg(IDS_BDE_KEY, "CONFIGFILE01", (dir / "gone.cfg").string());
    EXPECT_FALSE(engine.Start());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The Registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Database Engine\\CONFIGFILE01 " +
                                     (dir / "gone.cfg").string() +
                                     " does not exist.\nPlease reinstall ORLO Telvan or correct the registry setting.");
    EXPECT_FALSE(engine.IsStarted());

    // No library beside the program and no DLLPATH: the blank-path message.
    std::string bin = getenv("ORLOTVN_BIN_DIR");
    // Pointing the program directory at the temporary one, which holds no library, leaves the
    // repair nothing to put in the blank DLLPATH.
    setenv("ORLOTVN_BIN_DIR", dir.str().c_str(), 1);
    SetReg(IDS_BDE_KEY, "DLLPATH", "");
    // The result is kept and tested only after the variable is restored, so a failure cannot leave
    // the changed directory to later tests.
    bool checked = engine.CheckConfiguration();
    setenv("ORLOTVN_BIN_DIR", bin.c_str(), 1);
    EXPECT_FALSE(checked);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Requests()[1].style & MB_ICONMASK, MB_ICONSTOP);

    // A library that cannot be started.
    SetReg(IDS_BDE_KEY, "CONFIGFILE01", "");
    // The configuration file is no longer the obstacle here, so Start gets as far as the library
    // and fails with a different message.
    SetReg(IDS_BDE_KEY, "DLLPATH", dir.str());
    EXPECT_FALSE(engine.Start());
    EXPECT_EQ(prompt.Texts().back(), "Could not initialize Borland Database Engine.\nPlease reinstall ORLO Telvan.");
}

TEST_F(ADBEngineTest, StartOpenCloseStop) {
    theIniFile.WriteString("ORLO Telvan", "TempDir", dir.str().c_str());
    {
        ADBEngine engine;
        ASSERT_TRUE(engine.Start());
        EXPECT_TRUE(engine.Start());  // started already
        ASSERT_TRUE(engine.OpenDatabase());
        DbiDbHandle db = engine.GetDatabaseHandle();
        EXPECT_NE(db, nullptr);
        EXPECT_TRUE(engine.OpenDatabase());
        EXPECT_EQ(engine.GetDatabaseHandle(), db);  // not opened twice
        EXPECT_TRUE(engine.GetLastCallOk());
        // The private directory holds the connection's scratch file.
        bool scratch = false;
        // The directory starts empty, so one .tmp file found in it must come from the connection.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) scratch |= e.path().extension() == ".tmp";
        EXPECT_TRUE(scratch);
        engine.CloseDatabase();
        EXPECT_FALSE(engine.IsDatabaseOpen());
        // Opened again so that the destructor meets an open database and has both the closing and
        // the stopping to do.
        ASSERT_TRUE(engine.OpenDatabase());
    }  // the destructor closes and stops
    EXPECT_EQ(EngineLibraryHandle(), nullptr);
    EXPECT_TRUE(prompt.Texts().empty());

    // A private directory that does not exist is reported as operation 1014.
    theIniFile.WriteString("ORLO Telvan", "TempDir", (dir / "absent").string().c_str());
    ADBEngine engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("1014-2C02: ", 0), 0u) << prompt.Texts()[0];
}

// The sources are added from weakest to strongest, and each one overrides those before it: the
// program's name, the engine's user, USERNAME, then the UserName setting. Blanks around a name are
// trimmed, so " carol " gives "carol".
TEST_F(ADBEngineTest, UserNameFromSettingEnvironmentOrEngine) {
    ADBEngine engine;
    theIniFile.WriteString("ORLO Telvan", "UserName", "   ");
    EXPECT_EQ(engine.GetUserName(), "ORLO Telvan");  // blanks count as empty; no engine yet
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.OpenDatabase());
    char account[kDbiMaxUserName];
    DbiGetNetUserName(account);
    EXPECT_EQ(engine.GetUserName(), account);
    setenv("USERNAME", " carol ", 1);
    EXPECT_EQ(engine.GetUserName(), "carol");
    theIniFile.WriteString("ORLO Telvan", "UserName", " dave");
    EXPECT_EQ(engine.GetUserName(), "dave");
    unsetenv("USERNAME");
}

TEST_F(ADBEngineTest, NetworkDirectoryFromRegistryOrConfiguration) {
    {
        ADBEngine engine;
        ASSERT_TRUE(engine.Start());
        EXPECT_EQ(engine.GetNetDir(), "");  // neither names one, and nothing is written
        EXPECT_EQ(Reg(IDS_BDE_PARADOX_INIT_KEY, "NET DIR"), "");
    }
    // Written between two engines, so that the next Start finds the new NET DIR.
    testsupport::WriteFile(SettingsFilePath("IDAPI.CFG"),
                           "[\\DRIVERS\\PARADOX\\INIT]\nNET DIR=" + (dir / "net").string() + "\n");
    {
        ADBEngine engine;
        ASSERT_TRUE(engine.Start());
        EXPECT_EQ(engine.GetNetDir(), (dir / "net").string() + "/");
        EXPECT_EQ(Reg(IDS_BDE_PARADOX_INIT_KEY, "NET DIR"), (dir / "net").string());  // copied over
    }
    // What SetNetDir is given, what the registry then holds, and what GetNetDir makes of that.
    struct Case {
        const char* given;
        const char* stored;
        const char* returned;
    };
    ADBEngine engine;
    // A closing separator is dropped for storage and a "/" added on return: "D:\Net\" is stored as
    // "D:\Net" and comes back as "D:\Net/". The roots "/" and "C:\" keep theirs, since without it
    // they would no longer name a root, and they get no second one.
    for (const Case& c : {Case{"/srv/share/", "/srv/share", "/srv/share/"}, Case{"/srv/share", "/srv/share", "/srv/share/"},
                          Case{"/", "/", "/"}, Case{"C:\\", "C:\\", "C:\\"}, Case{"D:\\Net\\", "D:\\Net", "D:\\Net/"}}) {
        SCOPED_TRACE(c.given);
        EXPECT_TRUE(engine.SetNetDir(c.given));
        EXPECT_EQ(Reg(IDS_BDE_PARADOX_INIT_KEY, "NET DIR"), c.stored);
        EXPECT_EQ(engine.GetNetDir(), c.returned);
    }
    EXPECT_FALSE(engine.SetNetDir(nullptr));
}

TEST_F(ADBEngineTest, ALockFileTheEngineCannotUseIsNamedWithItsReasonNotTakenForABadInstallation) {
    // Somebody planted a link in the shared network directory.
    // Deeper than the room of an engine error context: the lock file is named whole.
    const std::filesystem::path net = dir / ("shared-" + std::string(150, 's'));
    std::filesystem::create_directories(net);
    // Writable by everyone with the sticky bit, like /tmp. An explicit chmod is needed because the
    // umask would mask the mode given at creation.
    ASSERT_EQ(::chmod(net.c_str(), 01777), 0);
    testsupport::WriteFile(dir / "target", "precious");
    std::filesystem::create_symlink(dir / "target", net / "IDAPILCK.NET");
    SetReg(IDS_BDE_PARADOX_INIT_KEY, "NET DIR", net.string());
    ADBEngine engine;
    EXPECT_FALSE(engine.Start());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0],
              "The database engine cannot use its lock file " + (net / "IDAPILCK.NET").string() +
                  ": it is a symbolic link.");
    // Writing the lock through the link would have changed this file, so its old text shows that
    // the link was not followed for writing.
    EXPECT_EQ(testsupport::ReadFile(dir / "target"), "precious");
    SetReg(IDS_BDE_PARADOX_INIT_KEY, "NET DIR", "");
}
