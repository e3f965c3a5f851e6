// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager: a message that names a path deep in folders (File > New of a name of 245 letters in
// a folder of a long name, refused as too deep) shows the whole path inside the screen. The box
// keeps the width message boxes wrap their words at, well inside the screen, and on the screen's
// picture no letter of its text reaches its right edge: the lines that have no room break
// (after a "/" where they can, else anywhere), and the box is as tall as its lines take.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/MIniFile.h"
#include "tests/app/onx/ProgramOnDesk.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TestSupport.h"

namespace long_path_message_on_x {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";
// Letters are drawn in black on the box's light face; anything this dark is a letter (or the
// icon's mark, at the box's left).
constexpr int kLetterGrey = 90;

class LongPathMessageOnX : public ::testing::Test, protected xdesk::ProgramOnDesk {
protected:
    LongPathMessageOnX() : ProgramOnDesk("onx-long-path-") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDesk());
        // The file dialogs start in the deep folder (its path as long as a setting holds): the
        // name typed is a name there, which the name box's list of names there (none) leaves
        // alone.
        ASSERT_GE(deep.string().size(), files.path().string().size() + 20) << "the test's folder is too deep";
        fs::create_directories(deep);
        MIniFile("ORLOTVN.INI").WriteString("ORLO Telvan", "FileOpenDir", deep.c_str());
        program.setWorkingDirectory(QString::fromStdString(deep.string()));
        ASSERT_TRUE(desk.StartProgramUntil(program, files.path(), runtime.path(), [&] {
            main = desk.Find(kMainTitle);
            return main && desk.Clients().size() == 1 && Dde({"[GETCOUNT(ALL)]"}) == 0;
        })) << "the program did not come up; windows: " << Listed();
    }
    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(10000);
    }

    const fs::path deep = files.path() / std::string(250 - std::min<size_t>(230, files.path().string().size()), 'a');
};

TEST_F(LongPathMessageOnX, ARefusalNamingADeepPathWrapsItInsideTheScreen) {
    const std::string name = std::string(245, 'x') + ".db";
    const std::string path = (deep / name).string();
    ASSERT_GT(path.size(), 490u);

    ASSERT_TRUE(desk.Activate(main));
    const int popups = desk.Popups();
    desk.Key("alt+f");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the File menu did not open";
    desk.Key("n");
    const xcb_window_t dialog = Window("New");
    ASSERT_TRUE(dialog);
    desk.Key("alt+n");
    desk.Type(name);
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() <= popups; }, 30000));
    desk.Key("Return");
    const xcb_window_t message = Window(kProduct);
    ASSERT_TRUE(message) << "the name was not refused";

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(desk.Origin(message, x, y) && desk.Size(message, width, height));
    EXPECT_GE(x, 0);
    EXPECT_LE(x + width, desk.ScreenWidth()) << "the box runs past the screen";
    EXPECT_LE(y + height, desk.ScreenHeight()) << "the box runs past the screen";
    // It wraps at the width a message box wraps its words at (half this screen), not stretched
    // toward the screen's edges by words it could not break, which it then cut.
    EXPECT_LE(width, desk.ScreenWidth() * 6 / 10) << "the box is " << width << " wide";
    // Its picture, once its lines are drawn: the rows above the button row, the icon's column
    // left out. The text reaches no nearer the right edge than the box's margin, and stands on
    // many lines (the path alone takes several twice).
    int right = -1;
    int lines = 0;
    const bool drawn = WaitUntil(
        [&] {
            const QImage screen = desk.Picture();
            right = -1;
            lines = 0;
            bool inLine = false;
            for (int row = y + 4; row < y + height - 48; ++row) {
                bool letters = false;
                for (int column = x + 50; column < x + width; ++column) {
                    if (qGray(screen.pixel(column, row)) >= kLetterGrey) continue;
                    letters = true;
                    right = std::max(right, column);
                }
                if (letters && !inLine) ++lines;
                inLine = letters;
            }
            return lines >= 8;
        },
        30000);
    Record("refused");
    ASSERT_TRUE(drawn) << "the text stands on " << lines << " lines";
    EXPECT_LT(right, x + width - 6) << "the text runs to the box's right edge (box " << x << ".." << x + width << ")";

    // The message goes and leaves the name in the dialog, which Escape closes.
    desk.Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return desk.Find(kProduct) == 0; }, 30000)) << "windows: " << Listed();
    ASSERT_TRUE(WaitUntil([&] { return desk.Active() == dialog; }, 30000)) << "windows: " << Listed();
    desk.Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return desk.Clients().size() == 1; }, 30000)) << "windows: " << Listed();
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace long_path_message_on_x
