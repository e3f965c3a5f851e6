#include "foundation/MWinIniIntl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/WholeFile.h"

namespace {

// WIN.INI written as another program writes it: the whole file at once, in place, never through
// the program's profile functions.
void WriteWinIni(const std::string& text) {
    std::ofstream out(theWinIni.GetFullPath(), std::ios::binary | std::ios::trunc);
    out << text;
}

class WinIniIntlTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(theWinIni.GetFullPath());
        WinIniIntlChanged();
    }
    void TearDown() override {
        std::filesystem::remove(theWinIni.GetFullPath());
        WinIniIntlChanged();
    }
    // Monday 7 March 2005, 14:05:09.
    const CalTime t{9, 5, 14, 7, 3, 2005, 0, 0};
};

// Each [Intl] key that the calendar library follows changes the texts it writes once the notice
// has read the file again: the short and long date, the time with and without seconds, and the
// AM/PM text.
TEST_F(WinIniIntlTest, TheNoticeReadsTheFormatsAgainFromTheFile) {
    struct Case {
        const char* intl;  // the [Intl] section's lines
        const char* shortDate;
        const char* longDate;
        const char* time;  // "%T%lp"
        const char* timeSeconds;
    } cases[] = {
        {"", "3/7/05", "Monday, March 7, 2005", "2:05 PM", "2:05:09"},
        {"iTime=1\n", "3/7/05", "Monday, March 7, 2005", "14:05", "14:05:09"},
        {"iTime=1\ns2359=h\n", "3/7/05", "Monday, March 7, 2005", "14:05 h", "14:05:09"},
        {"s1159=vorm.\ns2359=nachm.\n", "3/7/05", "Monday, March 7, 2005", "2:05 nachm.", "2:05:09"},
        {"iTLZero=1\n", "3/7/05", "Monday, March 7, 2005", "02:05 PM", "02:05:09"},
        {"sTime=.\n", "3/7/05", "Monday, March 7, 2005", "2.05 PM", "2.05.09"},
        {"iTime=1\niTLZero=1\nsTime=h\n", "3/7/05", "Monday, March 7, 2005", "14h05", "14h05h09"},
        {"sShortDate=dd.MM.yyyy\n", "07.03.2005", "Monday, March 7, 2005", "2:05 PM", "2:05:09"},
        {"sLongDate=yyyy-MM-dd dddd\n", "3/7/05", "2005-03-07 Monday", "2:05 PM", "2:05:09"},
        {"sLongDate=d. MMMM yyyy\nsShortDate=d/M/yyyy\n", "7/3/2005", "7. March 2005", "2:05 PM", "2:05:09"},
        // Names match without regard to case, and the first of two equal keys counts.
        {"ITIME=1\nitime=0\n", "3/7/05", "Monday, March 7, 2005", "14:05", "14:05:09"},
        // Back to the defaults.
        {"", "3/7/05", "Monday, March 7, 2005", "2:05 PM", "2:05:09"},
    };
    for (const Case& c : cases) {
        WriteWinIni(std::string("[Extensions]\ntxt=notepad.exe ^.txt\n\n[intl]\n") + c.intl);
        WinIniIntlChanged();
        EXPECT_EQ(t.Format("%D"), c.shortDate) << c.intl;
        EXPECT_EQ(t.Format("%lD"), c.longDate) << c.intl;
        EXPECT_EQ(t.Format("%T%lp"), c.time) << c.intl;
        EXPECT_EQ(t.Format("%lT"), c.timeSeconds) << c.intl;
    }
}

// Only a difference in a value that some window shows counts as a change: a write of another
// section, of another key of [Intl], the same values written again or a difference past what any
// reader takes gives no notice; so do the windows' own keys outside the calendar's.
TEST_F(WinIniIntlTest, OnlyAChangeOfAShownValueCounts) {
    const std::string longValue(400, 'x');
    WriteWinIni("[Intl]\niTime=1\nsCountry=Norway\ns1159=" + longValue + "\n");
    EXPECT_TRUE(WinIniIntlChanged());
    EXPECT_FALSE(WinIniIntlChanged()) << "nothing written since";

    struct Case {
        const char* what;
        std::string file;
        bool counts;
    } cases[] = {
        {"the same again", "[Intl]\niTime=1\nsCountry=Norway\ns1159=" + longValue + "\n", false},
        {"another section", "[Intl]\niTime=1\nsCountry=Norway\ns1159=" + longValue + "\n[Ports]\nCOM1:=9600\n", false},
        {"a key no window shows", "[Intl]\niTime=1\nsCountry=Sweden\ns1159=" + longValue + "\n", false},
        {"blanks and quotes", "[ intl ]\n  iTime = \"1\"\ns1159=" + longValue + "\n", false},
        {"past the read limit", "[Intl]\niTime=1\ns1159=" + longValue + "y\n", false},
        {"the 24-hour setting", "[Intl]\niTime=0\ns1159=" + longValue + "\n", true},
        {"the decimal separator", "[Intl]\niTime=0\ns1159=" + longValue + "\nsDecimal=,\n", true},
        {"the thousands separator", "[Intl]\niTime=0\ns1159=" + longValue + "\nsDecimal=,\nsThousand=.\n", true},
        {"the country", "[Intl]\niTime=0\ns1159=" + longValue + "\nsDecimal=,\nsThousand=.\niCountry=47\n", true},
        {"a key taken away", "[Intl]\niTime=0\ns1159=" + longValue + "\nsDecimal=,\niCountry=47\n", true},
        {"an empty value for a missing one", "[Intl]\niTime=0\ns1159=" + longValue + "\nsDecimal=,\niCountry=47\nsThousand=\n", true},
    };
    for (const Case& c : cases) {
        WriteWinIni(c.file);
        EXPECT_EQ(WinIniIntlChanged(), c.counts) << c.what;
    }
    // The file deleted: every value is missing, which is a change; made again as it was, another.
    std::filesystem::remove(theWinIni.GetFullPath());
    EXPECT_TRUE(WinIniIntlChanged());
    EXPECT_EQ(t.Format("%T%lp"), "2:05 PM");
    EXPECT_FALSE(WinIniIntlChanged());
    WriteWinIni("[Intl]\niTime=1\n");
    EXPECT_TRUE(WinIniIntlChanged());
    EXPECT_EQ(t.Format("%T%lp"), "14:05");
    EXPECT_EQ(MWinIniIntl::Read().Find("ITIME"), std::optional<std::string>("1"));
    EXPECT_FALSE(MWinIniIntl::Read().Find("sDecimal").has_value());
}

// The program's own write takes effect at its next format (theWinIni sends the library's notice
// itself), and the file's notice still counts it, so that the windows follow too; a key deleted
// through theWinIni is no different.
TEST_F(WinIniIntlTest, TheProgramsOwnWritesAreChangesToo) {
    ASSERT_TRUE(theWinIni.WriteString("Intl", "sShortDate", "yyyy/M/d"));
    EXPECT_EQ(t.Format("%D"), "2005/3/7");
    EXPECT_TRUE(WinIniIntlChanged());
    ASSERT_TRUE(theWinIni.DeleteKey("Intl", "sShortDate"));
    EXPECT_EQ(t.Format("%D"), "3/7/05");
    EXPECT_TRUE(WinIniIntlChanged());
    ASSERT_TRUE(theWinIni.WriteString("Intl", "iTime", nullptr));  // a null text deletes the key
    EXPECT_FALSE(WinIniIntlChanged());
}

// Settings no one would write cannot crash, hang or overrun the formatting: every text stays
// within the room asked for, and the settings that cannot be used fall back to what fits.
TEST_F(WinIniIntlTest, AbsurdSettingsFormatWithinBounds) {
    const std::string huge(200000, 'd');
    const std::string manyPercents(5000, '%');
    std::string file = "[Intl]\n";
    file += "iTime=99999999999999999999999\n";
    file += "iTLZero=-0x7fffffffffff\n";
    file += "s1159=" + std::string(10000, 'A') + "\n";
    file += "s2359=\xff\xfe\xc3(" + std::string(300, '\x80') + "\n";
    file += "sShortDate=" + huge + "\n";
    file += "sLongDate='" + manyPercents + "\n";
    file += "sTime=\xe2\x82\n";
    file += "sDecimal=" + huge + "\n";
    WriteWinIni(file);
    EXPECT_TRUE(WinIniIntlChanged());
    const CalTimeIntl& intl = GetCalTimeIntl();
    EXPECT_LE(intl.shortDate.size(), 15u);
    EXPECT_LE(intl.longDate.size(), 31u);
    EXPECT_LE(intl.am.size(), 14u * 4);
    EXPECT_LE(intl.pm.size(), 14u * 4);
    for (const char* format : {"%D", "%lD", "%T", "%lT", "%T %p", "%D %T %p\r\n", "%lT%lp"}) {
        for (int room : {0, 1, 5, 40, 255}) {
            const std::string text = t.Format(format, room);
            EXPECT_LE(static_cast<int>(text.size()), room) << format;
        }
        char small[4];
        EXPECT_LT(t.Format(small, sizeof small, format), static_cast<int>(sizeof small)) << format;
    }
    // A huge value is kept only as far as any reader takes it.
    ASSERT_TRUE(MWinIniIntl::Read().Find("sDecimal").has_value());
    EXPECT_EQ(MWinIniIntl::Read().Find("sDecimal")->size(), kProfileReadLimit);
}

// Another program puts something that is not a file in place of WIN.INI: a fifo that nothing
// writes, a link to /dev/zero, a file past the bound of files read whole. The notice neither
// waits nor runs out of memory, and the formats in force stay: nothing the windows show has
// changed. Deleting it goes back to the defaults, and a file put back is followed again.
TEST_F(WinIniIntlTest, SomethingThatIsNotAFileInItsPlaceKeepsTheFormats) {
    namespace fs = std::filesystem;
    const fs::path path = theWinIni.GetFullPath();
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }},
        {"a file past the bound",
         [&] {
             WriteWinIni("[Intl]\niTime=0\n");
             fs::resize_file(path, kWholeFileLimit + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWinIni("[Intl]\niTime=1\nsShortDate=dd.MM.yyyy\n");
        EXPECT_TRUE(WinIniIntlChanged());
        fs::remove(path);
        c.make();
        EXPECT_FALSE(WinIniIntlChanged());
        EXPECT_EQ(t.Format("%T%lp"), "14:05");
        EXPECT_EQ(t.Format("%D"), "07.03.2005");
        fs::remove(path);
        EXPECT_TRUE(WinIniIntlChanged());
        EXPECT_EQ(t.Format("%T%lp"), "2:05 PM");
    }
}

// The stamp tells a file replaced by rename from the one it replaced, even at the same size,
// and a write in place by its size or time.
TEST(FileStamp, TellsAReplacedFileFromTheOldOne) {
    const std::string path = theWinIni.GetFullPath();
    WriteWinIni("[Intl]\niTime=1\n");
    const MFileStamp first = MFileStamp::Of(path);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first, MFileStamp::Of(path));
    {
        std::ofstream out(path + ".new", std::ios::binary);
        out << "[Intl]\niTime=0\n";
    }
    std::filesystem::rename(path + ".new", path);
    const MFileStamp replaced = MFileStamp::Of(path);
    EXPECT_NE(first.inode, replaced.inode);
    WriteWinIni("[Intl]\niTime=0\nsTime=.\n");
    const MFileStamp written = MFileStamp::Of(path);
    EXPECT_EQ(written.inode, replaced.inode);
    EXPECT_NE(written, replaced);
    std::filesystem::remove(path);
    EXPECT_FALSE(MFileStamp::Of(path).exists);
    EXPECT_EQ(MFileStamp::Of(path), MFileStamp());
}

}  // namespace
