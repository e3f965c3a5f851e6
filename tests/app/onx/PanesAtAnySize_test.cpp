// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, its List and Record windows given the sizes a person's drag or a stored setting can
// give them: the divider dragged to the screen's edge, a List window stored nearly as wide (or,
// stacked, as high) as the main window, a main window narrowed to a little more than the List
// window. Each time the program must still answer a person: a second after the Record window's
// page is laid out again its File menu opens from the keyboard, and File > Exit ends it. A drag
// keeps only a width at which the Record window has room for its page.
#include <gtest/gtest.h>

#include <QProcess>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TestSupport.h"

namespace panes_at_any_size {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";
// The Record window's page is laid out again this long after its size last changed.
constexpr int kPageRebuildMs = 1000;
// The Record window's page is 300 dialog units wide: more than a pixel a unit in its font.
constexpr int kRecordPageAtLeast = 300;

class PanesOnX : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(desk.Start(error)) << error;
        MIniFile ini("ORLOTVN.INI");
        ini.WriteBool(kProduct, "Splash560", true);
    }
    void TearDown() override { Stop(); }

    // Starts the program; on its first start it answers its two questions with Enter, as the
    // README's user does. True once the main window shows the sample database alone.
    bool Start() {
        if (!desk.StartProgram(program, files.path(), runtime.path())) return false;
        return WaitUntil(
                   [&] {
                       if (program.state() != QProcess::Running) return true;
                       for (const char* question : {"ORLO Telvan Setup", "Select Indexes"}) {
                           if (xcb_window_t w = desk.Find(question)) {
                               if (desk.Activate(w)) desk.Key("Return");
                               WaitUntil([&] { return desk.Find(question) != w; }, 10000);
                           }
                       }
                       main = desk.Find(kMainTitle);
                       return main && desk.Clients().size() == 1;
                   },
                   90000) &&
               program.state() == QProcess::Running;
    }
    // Ends a program that is still there, by force when it does not end when asked.
    void Stop() {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill(), program.waitForFinished(5000);
    }

    // The program answers a person: Alt+F opens the File menu, and its Exit ends the program
    // cleanly.
    void AnswersAndExits(const std::string& what) {
        ASSERT_TRUE(desk.Activate(main)) << "the main window could not be activated";
        const int before = desk.Popups();
        desk.Key("alt+f");
        if (!WaitUntil([&] { return desk.Popups() > before; }, 10000)) {
            Record(what + " no menu");
            FAIL() << "the File menu did not open";
        }
        desk.Key("x");
        ASSERT_TRUE(program.waitForFinished(20000)) << "File > Exit did not end the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    // Keeps a picture of the screen beside the build's other pictures.
    void Record(const std::string& what) {
        const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
        if (!dir) return;
        fs::create_directories(dir);
        std::string name = "onx-panes-" + what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
        desk.Picture().save(QString::fromStdString((fs::path(dir) / (name + ".png")).string()));
    }

    xdesk::Desktop desk;
    QProcess program;
    xcb_window_t main = 0;
    testsupport::TempDir files{"orlotvn-onx-files"};  // the program's home folder
    testsupport::TempDir runtime{"orlotvn-onx-run"};
};

TEST_F(PanesOnX, AtEverySizeADragOrAStoredSettingGivesTheProgramAnswers) {
    struct Case {
        const char* name;
        bool stacked;
        int width, height;  // the main window's stored size
        int listSize;       // the stored width (stacked: height) of the List window
        bool dragToEdge;    // the divider is dragged to the screen's right edge
    } const cases[] = {
        {"stored-List-nearly-as-wide-as-the-window", false, 1000, 700, 997, false},
        {"main-window-narrowed-to-437", false, 437, 600, 417, false},
        {"main-window-narrowed-to-440", false, 440, 600, 417, false},
        {"divider-dragged-to-the-screen-edge", false, 1000, 700, 300, true},
        {"stacked-stored-List-nearly-as-high-as-the-window", true, 900, 700, 690, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            MIniFile ini("ORLOTVN.INI");
            ini.WriteInt(kProduct, "Width", c.width);
            ini.WriteInt(kProduct, "Height", c.height);
            ini.WriteInt(kProduct, "Left", 0);
            ini.WriteInt(kProduct, "Top", 0);
            ini.WriteBool(kProduct, "DisplayHorizontal", c.stacked);
            ini.WriteInt(kProduct, c.stacked ? "ResizeY" : "ResizeX", c.listSize);
            // Only the first start shows the sample by itself; later ones open what the
            // settings name.
            const std::string sample = JoinPath(SettingsDirectory(), "orlotvn.db");
            if (fs::exists(sample)) ini.WriteString(kProduct, "Database", sample.c_str());
        }
        ASSERT_TRUE(Start()) << "the program did not come up with the sample database";
        int windowWidth = 0, windowHeight = 0;
        ASSERT_TRUE(desk.Size(main, windowWidth, windowHeight));
        if (c.dragToEdge) {
            int x = 0, y = 0;
            ASSERT_TRUE(desk.Origin(main, x, y));
            // The divider stands where the List window ends, across the panes' whole height.
            desk.Drag(x + c.listSize + 1, y + windowHeight / 2, desk.ScreenWidth() - 1, y + windowHeight / 2);
        }
        // The Record window lays its page out again for its new size.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPageRebuildMs + 1500));
        Record(c.name);
        ASSERT_EQ(program.state(), QProcess::Running);
        AnswersAndExits(c.name);
        if (c.dragToEdge) {
            const int kept = MIniFile("ORLOTVN.INI").GetInt(kProduct, "ResizeX", -1);
            EXPECT_GT(kept, c.listSize) << "the drag moved nothing";
            EXPECT_LE(kept + kRecordPageAtLeast, windowWidth) << "the Record window was left no room";
        }
        Stop();
    }
}

}  // namespace panes_at_any_size
