#include "foundation/SystemUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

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

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Widths in characters (code points), so that the cases read as what they show.
int Characters(std::string_view text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The rule of every shown path: the lead, the file's name and the words after the path whole,
// whole folder names given up from the folder's middle; a name alone too wide gives up its own
// middle; a text with no room even for that, its middle.
TEST(PathTests, ElidedPathKeepsTheLeadTheNameAndTheWordsWhole) {
    const std::string deleted = " has been deleted.";
    const std::string pdf = "Print to File (PDF): ";
    struct Case {
        std::string lead, path, words;
        int room;
        std::string shown;
    } cases[] = {
        // Short: whole.
        {"", "/home/ann/Club.db", deleted, 100, "/home/ann/Club.db has been deleted."},
        // A long folder keeps its first and last folders that fit, in turn from each end.
        {"", "/home/ann/a very long folder/another one/shell/Club.db", deleted, 40,
         "/home/\u2026/shell/Club.db has been deleted."},
        {"", "/home/ann/a very long folder/another one/shell/Club.db", deleted, 43,
         "/home/ann/\u2026/shell/Club.db has been deleted."},
        {pdf, "/tmp/pathsx/reports/of/the/club/labels_output_file.pdf", "", 62,
         pdf + "/tmp/pathsx/\u2026/club/labels_output_file.pdf"},
        // Only the root and "…" are left of the folder.
        {pdf, "/tmp/pathsx/reports/labels_output_file.pdf", "", 46, pdf + "/\u2026/labels_output_file.pdf"},
        // A name alone wider than the room keeps its start and its end; lead and words stay.
        {"", "/tmp/x/customer-contacts-all-information.pdf", "", 20, "/\u2026/customer\u2026tion.pdf"},
        {"", "/tmp/x/customer-contacts-all-information.pdf", deleted, 30, "/\u2026/cust\u2026.pdf has been deleted."},
        // No folder, or the root alone.
        {"", "Club Members.db", "", 10, "Club \u2026s.db"},
        {"", "/Club Members of the year.db", "", 12, "/Club \u2026ar.db"},
        // A relative path, and one with the other separator and a drive.
        {"", "reports/2026/december/summary.pdf", "", 21, "reports/\u2026/summary.pdf"},
        {"", "reports/2026/december/summary.pdf", "", 20, "\u2026/summary.pdf"},
        {"", "C:\\DATA\\A\\B\\C\\MAIN.DB", "", 16, "C:\\\u2026\\B\\C\\MAIN.DB"},
        // A folder's path ending in a separator keeps its last folder as its name.
        {"", "/srv/phones/shared/database folders/", "", 25, "/srv/\u2026/database folders/"},
        // Not even the lead and the words fit: the text keeps its start and its end.
        {pdf, "/x/y.pdf", "", 5, "Pr\u2026df"},
    };
    for (const Case& c : cases) {
        const std::string text = c.lead + c.path + c.words;
        SCOPED_TRACE(text + " in " + std::to_string(c.room));
        const std::string shown = ElidePathText(text, c.lead.size(), c.path.size(), c.room, Characters);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(Characters(shown), std::max(c.room, 1));
    }
    // Without a measure, and where it fits, the text is what it was.
    EXPECT_EQ(ElidePathText("/a/b/c.db", 0, 9, 1, nullptr), "/a/b/c.db");
    EXPECT_EQ(ShortestPathText("Saved /a/b/c.db here.", 6, 9), "Saved /\u2026/c.db here.");
}

// A cut falls between letters: never inside a character's bytes, never between a letter and
// its combining accent, however the width is counted.
TEST(PathTests, ElidedPathNeverSplitsALetter) {
    auto bytes = [](std::string_view text) { return static_cast<int>(text.size()); };
    const std::string path =
        "/Gr\u00f6\u00dfe/\u00dcbersicht der \u00c4nderungen/Stra\u00dfen-\u00e9t\u00e9-\u4e2d\u6587-\u00fcberall.db";
    for (int room = 1; room <= static_cast<int>(path.size()); ++room) {
        const std::string shown = ElidePathText(path, 0, path.size(), room, bytes);
        SCOPED_TRACE(shown);
        // Whole UTF-8: every lead byte is followed by as many follow bytes as it announces.
        for (size_t i = 0; i < shown.size();) {
            const unsigned char c = static_cast<unsigned char>(shown[i]);
            const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            ASSERT_NE(length, 0u) << "a cut inside a character at byte " << i;
            ASSERT_LE(i + length, shown.size());
            for (size_t k = 1; k < length; ++k) ASSERT_EQ(static_cast<unsigned char>(shown[i + k]) & 0xC0, 0x80);
            i += length;
        }
    }
    // "é" written as e and a combining acute accent: the accent stays with its letter.
    std::string decomposed = "/x/";
    for (int i = 0; i < 12; ++i) decomposed += "e\u0301";
    decomposed += ".db";
    for (int room = 4; room < 20; ++room) {
        const std::string shown = ElidePathText(decomposed, 0, decomposed.size(), room, Characters);
        SCOPED_TRACE(shown);
        EXPECT_EQ(shown.find("\u2026\u0301"), std::string::npos);
        EXPECT_EQ(Occurrences(shown, "e"), Occurrences(shown, "\u0301"));
    }
    // Bytes that are no UTF-8 at all are shortened without reading past the text.
    const std::string broken = "\xff\xfe/\x80\x80/abc\xc3";
    EXPECT_LE(ElidePathText(broken, 0, broken.size(), 4, bytes).size(), broken.size() + 3);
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
