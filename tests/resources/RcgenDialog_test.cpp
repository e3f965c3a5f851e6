#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Runs the resource compiler on one script; the exit code, with the generated files in `dir`.
int Compile(const testsupport::TempDir& dir, const std::string& script) {
    testsupport::WriteFile(dir / "test.rc", script);
    std::string rcgen = (testsupport::BinDir() / ".." / "tools-host" / "rcgen").string();
    std::string cmd = rcgen + " " + (dir / "ids.h").string() + " " + (dir / "data.cpp").string() + " " +
                      (dir / "test.rc").string() + " 2>" + (dir / "err.txt").string();
    return std::system(cmd.c_str());
}

}  // namespace

TEST(RcgenDialog, CompilesLayoutsWithNamedStylesAndIds) {
    testsupport::TempDir dir;
    ASSERT_EQ(Compile(dir,
                      "ID IDC_NAME 1001\n"
                      "DIALOG IDD_SAMPLE 300 0 0 100 50\n"
                      "  STYLE WS_POPUP | DS_SETFONT  # a comment\n"
                      "  CAPTION \"Sample \\\"one\\\"\"\n"
                      "  FONT 8 \"MS Sans Serif\"\n"
                      "  CONTROL IDC_NAME \"edit\" \"\" 5 5 90 12 WS_BORDER | ES_AUTOHSCROLL\n"
                      "  CONTROL IDC_HIDDEN=1002 \"static\" \"x\" 1 1 1 1 NOT WS_VISIBLE\n"
                      "  CONTROL IDOK \"button\" \"OK\" 5 30 40 14 0x1\n"
                      "END\n"),
              0)
        << testsupport::ReadFile(dir / "err.txt");
    std::string ids = testsupport::ReadFile(dir / "ids.h");
    EXPECT_NE(ids.find("IDD_SAMPLE = 300;"), std::string::npos);
    EXPECT_NE(ids.find("IDC_HIDDEN = 1002;"), std::string::npos);
    std::string data = testsupport::ReadFile(dir / "data.cpp");
    // WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, then WS_CHILD alone, then the default button.
    EXPECT_NE(data.find("{1001, \"edit\", 1350566016ul, \"\", 5, 5, 90, 12}"), std::string::npos) << data;
    EXPECT_NE(data.find("{1002, \"static\", 1073741824ul, \"x\", 1, 1, 1, 1}"), std::string::npos) << data;
    EXPECT_NE(data.find("{1, \"button\", 1342177281ul, \"OK\", 5, 30, 40, 14}"), std::string::npos) << data;
    EXPECT_NE(data.find("\"Sample \\\"one\\\"\", 8, \"MS Sans Serif\""), std::string::npos) << data;
}

TEST(RcgenDialog, RefusesBrokenLayouts) {
    const char* broken[] = {
        "DIALOG IDD_A 1 0 0 10 10\n  CONTROL 5 \"edit\" \"\" 0 0 1 1\n",                      // no END
        "DIALOG IDD_A 1 0 0 10 10\n  STYLE WS_NOSUCH\nEND\n",                                 // unknown style
        "DIALOG IDD_A 1 0 0 10 10\n  CONTROL IDC_MISSING \"edit\" \"\" 0 0 1 1\nEND\n",        // unknown id
        "DIALOG IDD_A 1 0 0 10 10\nEND\nDIALOG IDD_B 1 0 0 10 10\nEND\n",                     // id twice
        "DIALOG IDD_A 1 0 0 10 10\n  CONTROL 5 \"\" \"\" 0 0 1 1\nEND\n",                      // no class
        "DIALOG IDD_A 1 0 0 10 10\n  BOGUS\nEND\n",                                           // unknown line
        "ID IDOK 5\n",                                                                        // standard name
    };
    for (const char* script : broken) {
        testsupport::TempDir dir;
        EXPECT_NE(Compile(dir, script), 0) << script;
        EXPECT_FALSE(testsupport::ReadFile(dir / "err.txt").empty()) << script;
    }
}
