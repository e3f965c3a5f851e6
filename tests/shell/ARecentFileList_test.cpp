// The recent-file list's menu texts: short paths whole, long ones shortened by the rule of every
// shown path (whole folder names from the folder's middle, the file name kept), ampersands
// doubled so that they show; empty and repeated entries of the settings file are skipped.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/MIniFile.h"
#include "shell/ARecentFileList.h"
#include "tests/support/TestSupport.h"

TEST(RecentFileList, MenuTextsAreNumberedShortenedAndEscaped) {
    testsupport::TempDir dir;
    MIniFile ini((dir / "recent.ini").string().c_str());
    ARecentFileList list(ini);
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"/home/ann/Contacts.db", "&1 /home/ann/Contacts.db"},
        {"/home/ann/a very long folder name/and another one/Club Members.db",
         "&1 /home/\u2026/and another one/Club Members.db"},
        {"/srv/Tom & Jerry.db", "&1 /srv/Tom && Jerry.db"},
        // A name longer than the room stays whole; its folder goes first.
        {"/x/a-file-name-that-alone-is-longer-than-forty.db", "&1 /x/a-file-name-that-alone-is-longer-than-forty.db"},
        {"/home/ann/x/a-file-name-that-alone-is-longer-than-forty.db",
         "&1 /\u2026/a-file-name-that-alone-is-longer-than-forty.db"},
        {"relative/folder/that/is/long/enough/to/shorten/P.db", "&1 relative/folder/that/\u2026/to/shorten/P.db"},
    };
    for (const auto& c : cases) {
        list.Add(c.path);
        EXPECT_EQ(list.MenuText(0), c.text) << c.path;
    }
    EXPECT_EQ(list.MenuText(5), "&6 /home/ann/Contacts.db");
    EXPECT_EQ(list.MenuText(6), "");

    ini.WriteString("Recent File List", "File1", "/home/ann/Contacts.db");
    ini.WriteString("Recent File List", "File2", "");
    ini.WriteString("Recent File List", "File3", "/srv/B.db");
    ini.WriteString("Recent File List", "File4", "/home/ann/Contacts.db");
    list.Load();
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/home/ann/Contacts.db", "/srv/B.db"}));
}

// An entry goes under any spelling of its file's path, also once the file is gone: a relative
// path, one through "..", one through a link to its folder. Other entries stay.
TEST(RecentFileList, AnEntryIsTakenOutUnderAnySpellingOfItsPath) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directory_symlink(dir / "data", dir / "link");
    testsupport::WriteFile(dir / "data" / "A.db", "x");
    MIniFile ini((dir / "recent.ini").string().c_str());
    const std::string a = (dir / "data" / "A.db").string(), b = (dir / "data" / "B.db").string();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const std::string& spelling : {a, std::string("data/A.db"), (dir / "data" / ".." / "data" / "A.db").string(),
                                        (dir / "link" / "A.db").string()}) {
        for (bool gone : {false, true}) {
            SCOPED_TRACE(spelling + (gone ? " (gone)" : ""));
            if (gone) std::filesystem::remove(a);
            else testsupport::WriteFile(a, "x");
            ARecentFileList list(ini);
            list.Add(b);
            list.Add(a);
            EXPECT_TRUE(list.Remove(spelling));
            EXPECT_EQ(list.Entries(), std::vector<std::string>{b});
            EXPECT_FALSE(list.Remove(spelling));
        }
    }
    std::filesystem::current_path(cwd);
}
