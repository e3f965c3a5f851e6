// Word lists in the INI file: read sorted from the all-digit keys, written back sorted,
// once each and renumbered.
#include <gtest/gtest.h>

#include "foundation/MIniFile.h"
#include "shell/AWordList.h"
#include "tests/support/TestSupport.h"

TEST(WordList, ReadsDigitKeysSortedAndWritesANormalisedRenumberedSection) {
    testsupport::TempDir dir;
    std::string path = (dir / "words.ini").string();
    MIniFile ini(path.c_str());
    ini.WriteString("Titles", "0", "mr.");
    ini.WriteString("Titles", "1", "Dr.");
    ini.WriteString("Titles", "5", "Mr.");
    ini.WriteString("Titles", "x", "stray");
    EXPECT_EQ(ReadWordList(ini, "Titles"), (std::vector<std::string>{"Dr.", "Mr.", "mr."}));

    ASSERT_TRUE(WriteWordList(ini, "Titles", {"b", "", "a", "b", " "}));
    EXPECT_EQ(ReadWordList(ini, "Titles"), (std::vector<std::string>{" ", "a", "b"}));
    MStringHandle stray(ini.GetString("Titles", "x", "gone"));
    EXPECT_EQ(stray->ToStdString(), "gone");

    ASSERT_TRUE(WriteWordList(ini, "Titles", {}));
    EXPECT_TRUE(ReadWordList(ini, "Titles").empty());
}
