// How DDE services, topics and the shell's open commands appear on the session bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ADdeBusNames.h"
#include "shell/ADdeServer.h"

namespace {

TEST(DdeBusNames, ServicesAndTopicsMapToWellFormedNamesAndBack) {
    EXPECT_EQ(DdeBusName("ORLOTVN"), "org.orlotvn.dde.ORLOTVN");
    EXPECT_EQ(DdeBusName("orlotvn"), "org.orlotvn.dde.ORLOTVN");  // DDE names ignore case
    EXPECT_EQ(DdeBusName("FAXMNG"), "org.orlotvn.dde.FAXMNG");
    // A bus name element must not begin with a digit.
    EXPECT_EQ(DdeBusName("3COM"), "org.orlotvn.dde._33COM");

    struct Case {
        const char* topic;
        const char* path;
    } cases[] = {
        {"ORLOTVN", "/org/orlotvn/dde/ORLOTVN"},
        {"Dial", "/org/orlotvn/dde/DIAL"},
        {" MY WORK", "/org/orlotvn/dde/_20MY_20WORK"},
        {"A_B", "/org/orlotvn/dde/A_5FB"},
        {"2ND", "/org/orlotvn/dde/_32ND"},
        {"K\xC3\x96LN", "/org/orlotvn/dde/K_C3_96LN"},
        {"", "/org/orlotvn/dde/_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DdeObjectPath(c.topic), c.path) << c.topic;
        std::string topic = "unset";
        ASSERT_TRUE(DdeTopicFromPath(c.path, topic)) << c.path;
        // Letters come back upper-cased; the server compares topics without regard to case.
        std::string upper = c.topic;
        for (char& ch : upper) ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
        EXPECT_EQ(topic, upper) << c.path;
    }
    for (const char* bad : {"/org/orlotvn/dde", "/org/orlotvn/dde/", "/org/orlotvn/dde/A/B",
                            "/org/orlotvn/ddeX/A", "/other/ORLOTVN", "/org/orlotvn/dde/A_4",
                            "/org/orlotvn/dde/A_GG"}) {
        std::string topic;
        EXPECT_FALSE(DdeTopicFromPath(bad, topic)) << bad;
    }
}

TEST(DdeBusNames, ShellCommandsRoundTripAndRefuseMalformedText) {
    const std::string path = "/home/me/My \"best\" contacts.db";
    const std::string open = DdeShellOpenCommand(path);
    EXPECT_EQ(open, "[open(\"/home/me/My \"\"best\"\" contacts.db\")]");
    std::vector<ADdeShellCommand> commands;
    ASSERT_TRUE(ParseDdeShellCommands(open, commands));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "open");
    EXPECT_EQ(commands[0].args, std::vector<std::string>{path});

    ASSERT_TRUE(ParseDdeShellCommands("[open(\"a.db\")] [printto(\"b.db\", \"lp\")]", commands));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].name, "printto");
    EXPECT_EQ(commands[1].args, (std::vector<std::string>{"b.db", "lp"}));

    for (const char* bad : {"", "open(\"a\")", "[open(\"a\")", "[open(a)]", "[open(\"a)]",
                            "[(\"a\")]", "[open(\"a\")]x", "[open(\"a\" \"b\")]"}) {
        EXPECT_FALSE(ParseDdeShellCommands(bad, commands)) << bad;
    }
}

TEST(DdeBusNames, RequestItemsAreToldFromExecuteCommands) {
    for (const char* item : {"[GETVERSION", "[getcount(ALL)]", " [FORMATLAYOUT([LAST])]",
                             "[GETSECURITY(/tmp/a.db)]"}) {
        EXPECT_TRUE(IsDdeRequestItem(item)) << item;
    }
    for (const char* command : {"[OPEN(/tmp/a.db)]", "[MOVENEXT(]", "[SET(Last Name,GETVERSION)]",
                                "GETVERSION", ""}) {
        EXPECT_FALSE(IsDdeRequestItem(command)) << command;
    }
}

}  // namespace
