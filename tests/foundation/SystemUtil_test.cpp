#include "foundation/SystemUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/MFileList.h"
#include "foundation/MPrinterSpec.h"
#include "foundation/MTickTimer.h"
#include "foundation/PathUtil.h"
#include "platform/ScriptedServices.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(HashTextTest, ChecksumOfTrimmedText) {
    struct Case {
        const char* text;
        uint16_t hash;
    } cases[] = {
        {"abc", 0xD69D}, {"abc  ", 0xD69D}, {"", 0}, {"   ", 0}, {nullptr, 0},
        {"123456789", 0xC331},  // CRC-16/XMODEM check value 0x31C3, bytes swapped
    };
    for (const Case& c : cases) EXPECT_EQ(HashText(c.text), c.hash) << (c.text ? c.text : "(null)");
    EXPECT_NE(HashText("ABC"), HashText("abc"));
    EXPECT_EQ(HashText("ABC", true), HashText("ABC", false));  // the flag changes nothing
    EXPECT_NE(HashText(" abc"), HashText("abc"));              // leading blanks count
}

TEST(FileTests, ExistenceFoldersAndSpace) {
    TempDir dir;
    WriteFile(dir / "MAIN.DB", "x");
    fs::create_directory(dir / "sub");
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {"", false}, {(dir / "MAIN.DB").string(), true}, {(dir / "main.db").string(), false},
        {(dir / "*.db").string(), true}, {(dir / "M?IN.*").string(), true}, {(dir / "*.txt").string(), false},
        {(dir / "sub").string(), true}, {dir.str() + "\\MAIN.DB", true}, {(dir / "[M]AIN.DB").string(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_FALSE(FileExists(nullptr));

    EXPECT_EQ(CheckDirectory(dir.str().c_str()), kDirectoryOk);
    EXPECT_EQ(CheckDirectory((dir.str() + "/").c_str()), kDirectoryOk);
    EXPECT_EQ(CheckDirectory((dir.str() + "\\sub\\").c_str()), kDirectoryOk);
    EXPECT_EQ(CheckDirectory("/"), kDirectoryOk);
    EXPECT_EQ(CheckDirectory((dir.str() + "/NOFOLDER/").c_str()), kDirectoryNotFound);
    EXPECT_EQ(CheckDirectory((dir / "MAIN.DB").string().c_str()), kDirectoryNotFound);
    EXPECT_EQ(CheckDirectory(""), kDirectoryNoPlace);

    EXPECT_GT(GetDirectoryFreeSpace(dir.str().c_str()), 0u);
    EXPECT_EQ(GetDirectoryFreeSpace((dir.str() + "/missing").c_str()), 0u);
    EXPECT_GT(GetTempDriveFreeSpace(), 0u);
}

TEST(FileTests, LocateFileLooksInTheDataDirectoryFirst) {
    std::string data = theSystemDir.GetPath();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), '/');
    EXPECT_EQ(theWindowsDir.GetPath(), testsupport::SettingsDir().string() + "/");
    MString name("surely-not-shipped.xyz");
    EXPECT_FALSE(LocateFile(name));
    EXPECT_EQ(name, "surely-not-shipped.xyz");
    fs::create_directories(data);
    WriteFile(data + "located.tmp", "x");
    MString found("located.tmp");
    EXPECT_TRUE(LocateFile(found));
    EXPECT_EQ(found, data + "located.tmp");
    fs::remove(data + "located.tmp");
}

TEST(PathTests, FileNamePartAndFolderPaths) {
    struct Case {
        const char* path;
        const char* part;
    } cases[] = {{"C:\\DATA\\CONTACTS.DB", "CONTACTS.DB"}, {"A:FILE.TXT", "FILE.TXT"}, {"NAME.DB", "NAME.DB"},
                 {"/home/u/x.db", "x.db"}, {"dir/", ""}};
    for (const Case& c : cases) EXPECT_STREQ(GetFileNamePart(c.path), c.part);
    EXPECT_EQ(GetFileNamePart(nullptr), nullptr);

    TempDir dir;
    std::string a = dir.str() + "/A";
    fs::create_directory(a);
    EXPECT_EQ(CreateDirectoryPath(a.c_str()), 0);  // exists: nothing made, nothing removed
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_EQ(CreateDirectoryPath((a + "\\B\\C\\").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(a + "/B/C"));
    // D can be made, E cannot (a file stands there): D goes again.
    WriteFile(a + "/E", "");
    fs::create_directory(a + "/X");
    WriteFile(a + "/X/F", "");
    EXPECT_EQ(CreateDirectoryPath((a + "/D/G/../../X/F").c_str()), 0);
    EXPECT_FALSE(fs::exists(a + "/D"));
    EXPECT_EQ(CreateDirectoryPath(""), 0);
    EXPECT_EQ(CreateDirectoryPath(nullptr), 0);
}

TEST(PathTests, CompactPathKeepsTheFrontAndTheLastPartsThatFit) {
    // `room` characters fit.
    auto within = [](size_t room) { return [room](const std::string& t) { return t.size() < room; }; };
    struct Case {
        const char* path;
        size_t room;
        const char* shown;
    } cases[] = {
        {"C:\\DATA\\A\\B\\C\\MAIN.DB", 100, "C:\\DATA\\A\\B\\C\\MAIN.DB"},  // fits: whole
        {"C:\\DATA\\A\\B\\C\\MAIN.DB", 20, "C:\\...\\B\\C\\MAIN.DB"},         // last three parts
        {"C:\\DATA\\A\\B\\C\\MAIN.DB", 16, "C:\\...\\C\\MAIN.DB"},            // still too wide: two
        {"/home/me/work/phones/main.db", 10, "/.../phones/main.db"},
        {"/home/me/work/phones/main.db", 25, "/.../work/phones/main.db"},
        {"/home/Me/A.db", 3, "/home/Me/A.db"},       // too few parts: whole, case kept
        {"NOSEPARATOR.DB", 3, "NOSEPARATOR.DB"},
    };
    for (const Case& c : cases) EXPECT_EQ(CompactPathText(c.path, within(c.room)), c.shown) << c.path;
    // A long path is cut at 259 characters, never inside one.
    std::string longPath = "/" + std::string(300, 'x');
    EXPECT_EQ(CompactPathText(longPath, nullptr).size(), 259u);
    std::string accented = "/" + std::string(257, 'x') + "\xc3\xa9\xc3\xa9";
    EXPECT_EQ(CompactPathText(accented, nullptr), "/" + std::string(257, 'x') + "\xc3\xa9");
}

TEST(MFileListTest, PatternsSizesAndDeletion) {
    struct Split {
        const char* path;
        const char* folder;
        const char* pattern;
    } splits[] = {{"C:\\DATA\\*.DB", "C:/DATA/", "*.DB"}, {"*.DB", "", "*.DB"}, {"/x.db", "/", "x.db"}, {"a/b/", "a/b/", ""}};
    for (const Split& s : splits) {
        MFileList list;
        list.SetFolder("keep");
        list.SetPath(s.path);
        EXPECT_EQ(list.GetFolder(), s.folder) << s.path;
        EXPECT_EQ(list.GetPattern(), s.pattern) << s.path;
    }

    TempDir dir;
    WriteFile(dir / "ORLOTVMN.DB", std::string(100, 'a'));
    WriteFile(dir / "ORLOTVNB.db", std::string(250, 'b'));
    WriteFile(dir / "README", "ignored");
    fs::create_directory(dir / "ORLOTVAD.DB");
    MFileList list;
    EXPECT_EQ(list.GetTotalSize("*.DB", dir.str().c_str()), 350u);
    ASSERT_EQ(list.GetPaths().size(), 3u);
    EXPECT_EQ(list.GetPaths()[0], dir.str() + "/ORLOTVAD.DB");
    EXPECT_TRUE(list.Scan("*.*", dir.str().c_str()));
    EXPECT_EQ(list.GetPaths().size(), 4u);  // never "." or ".."
    EXPECT_TRUE(list.Scan("README.*", dir.str().c_str()));
    EXPECT_FALSE(list.Scan("*.XYZ", dir.str().c_str()));
    EXPECT_TRUE(list.GetPaths().empty());

    // A folder that is not empty cannot be deleted: the deletion stops there.
    WriteFile(dir / "ORLOTVAD.DB" / "inner", "x");
    EXPECT_FALSE(list.DeleteFiles("ORLOTV*.DB", dir.str().c_str()));
    EXPECT_FALSE(fs::exists(dir / "ORLOTVNB.db"));
    EXPECT_FALSE(fs::exists(dir / "ORLOTVMN.DB"));
    EXPECT_TRUE(fs::exists(dir / "ORLOTVAD.DB"));
    EXPECT_EQ(list.GetPaths().size(), 1u);
    fs::remove(dir / "ORLOTVAD.DB" / "inner");
    EXPECT_TRUE(list.DeleteFiles("ORLOTV*.DB", dir.str().c_str()));
    EXPECT_TRUE(list.DeleteFiles("*.none", dir.str().c_str()));
    EXPECT_TRUE(fs::exists(dir / "README"));
}

TEST(MTickTimerTest, ElapsedAcrossWrapAndPauses) {
    MScriptedClock clock(946684800, 0xFFFFFFFFu - 255);
    MTickTimer timer;
    clock.AdvanceMs(512);
    EXPECT_EQ(clock.TickCount(), 256u);
    EXPECT_EQ(timer.GetElapsedMs(), 512u);

    timer.Reset(1000);
    clock.SetTicks(6000);
    EXPECT_EQ(timer.GetElapsedSeconds(), 5);
    timer.Pause();
    clock.AdvanceMs(2000);
    EXPECT_EQ(timer.GetElapsedSeconds(), 7);  // a running pause still counts
    timer.Resume();
    EXPECT_EQ(timer.GetElapsedSeconds(), 5);
    timer.Resume();  // no pause: nothing changes
    clock.AdvanceMs(1000);
    EXPECT_EQ(timer.GetElapsedSeconds(), 6);
    EXPECT_EQ(timer.GetElapsedMs(7000), 2000u);
    EXPECT_EQ(timer.GetStartTick(), 7000u);
}

TEST(PumpTest, PumpsGoThroughTheIdleService) {
    MScriptedClock clock;
    MScriptedIdle idle(&clock);
    PumpMessagesFor(0);
    PumpMessagesFor(250);
    EXPECT_EQ(PumpPendingMessages(), 0);
    EXPECT_EQ(idle.Pumps(), 3);
    EXPECT_EQ(idle.WaitedMilliseconds(), 250u);
}

TEST(MPrinterSpecTest, ParsesDeviceDriverAndPort) {
    MPrinterSpec spec;
    EXPECT_TRUE(spec.ParseSpec("HP LaserJet 4 , HPPCL5MS , LPT1:"));
    EXPECT_EQ(spec.GetDevice(), "HP LaserJet 4");
    EXPECT_EQ(spec.GetDriver(), "HPPCL5MS");
    EXPECT_EQ(spec.GetPort(), "LPT1:");
    EXPECT_TRUE(spec.ParseSpec("\"Office, 2nd floor\",cups"));
    EXPECT_EQ(spec.GetDevice(), "Office, 2nd floor");
    EXPECT_EQ(spec.GetDriver(), "cups");
    EXPECT_EQ(spec.GetPort(), "");
    EXPECT_FALSE(spec.ParseSpec(""));
    EXPECT_EQ(spec.GetDevice(), "");
    EXPECT_FALSE(spec.ParseSpec(nullptr));

    TempDir dir;
    MIniFile ini((dir / "P.INI").string());
    ini.WriteString("ORLO Telvan", "ORLOTVN.INI", "Label printer,drv,usb:");
    EXPECT_TRUE(spec.ParseFromProfile(&ini, 2, 275));
    EXPECT_EQ(spec.GetPort(), "usb:");
    EXPECT_FALSE(spec.ParseFromProfile(&ini, 2, 276));
}

}  // namespace
