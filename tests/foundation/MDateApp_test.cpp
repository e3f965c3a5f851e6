/*
 * Checks how a command line is split into words, with quotes keeping spaces and empty arguments,
 * and how the profile setting replaces the default command.
 */
#include "foundation/MDateApp.h"

#include <gtest/gtest.h>

#include "platform/PrivateProfile.h"

namespace {

TEST(DateApp, CommandTextSplitsIntoProgramAndArgumentsWithoutAShell) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommandText("gnome-control-center datetime"), (V{"gnome-control-center", "datetime"}));
    EXPECT_EQ(SplitCommandText("  \"/opt/my tools/clock\"  -x \"\" "), (V{"/opt/my tools/clock", "-x", ""}));
    EXPECT_EQ(SplitCommandText("prog; rm -rf ~"), (V{"prog;", "rm", "-rf", "~"}));  // just words
    EXPECT_TRUE(SplitCommandText("   ").empty());
}

TEST(DateApp, SettingNamesTheProgramAndAnEmptySettingStartsNothing) {
    EXPECT_EQ(DateAppCommand(), SplitCommandText(kDefaultDateApp));
    ASSERT_TRUE(WriteProfileString("orlo.ini", "ORLO", "DateApp", "timeadmin --zone"));
    EXPECT_EQ(DateAppCommand(), (std::vector<std::string>{"timeadmin", "--zone"}));
    ASSERT_TRUE(WriteProfileString("orlo.ini", "ORLO", "DateApp", ""));
    EXPECT_TRUE(DateAppCommand().empty());
    // An empty value differs from a missing one, which gives the default, so the key itself must
    // go or later tests would find no command.
    DeleteProfileKey("orlo.ini", "ORLO", "DateApp");
}

}  // namespace
