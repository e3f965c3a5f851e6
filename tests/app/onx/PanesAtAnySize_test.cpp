// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, its List and Record windows given every size a person's drag or a stored setting can
// give them, side by side and stacked: a List window stored far larger than the main window, the
// divider dragged past the near edge and past the far edge, and the main window made as small as
// the window manager lets it be. After each the program must idle (no processor time spent on
// layouts that never end) and answer a person (its File menu opens from the keyboard), and at the
// end File > Exit ends it. The divider goes wherever it is dragged: at the near edge the List
// window keeps nothing, at the far edge (as for a size stored beyond the window) the Record
// window keeps a strip as wide as a caption button (stacked, its caption line).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TestSupport.h"

namespace panes_at_any_size {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";
// Far larger than any window: the List window takes all it can.
constexpr int kBeyondTheWindow = 5000;
// The Record window's strip with its frame, and the bar, are less than this.
constexpr int kStripAtMost = 40;

// Where the divider stands across the line from `from` to `to` of the screen (one coordinate
// changes): the first place whose pixel is white and the next two each darker than the one
// before, as the bar paints its white line, its face-coloured line and its shadow-coloured body.
// The same must hold on every other line over half of `spread` around the line `across`, as the
// bar runs from edge to edge: no text or frame is taken for it.
std::optional<int> FindBar(const QImage& screen, bool stacked, int across, int from, int to, int spread) {
    auto at = [&](int along, int line) {
        const QPoint p = stacked ? QPoint(line, along) : QPoint(along, line);
        return screen.rect().contains(p) ? qGray(screen.pixel(p)) : -1;
    };
    auto barAt = [&](int along, int line) {
        const int a = at(along, line), b = at(along + 1, line), c = at(along + 2, line);
        return a == 255 && b >= 0 && c >= 0 && b < a && c < b;
    };
    auto barAcross = [&](int along) {
        for (int line = across - spread / 4; line <= across + spread / 4; line += 2)
            if (!barAt(along, line)) return false;
        return true;
    };
    for (int along = from; along + 2 <= to; ++along)
        if (barAt(along, across) && barAcross(along)) return along;
    return std::nullopt;
}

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
        return desk.StartProgramUntil(program, files.path(), runtime.path(),
                                      [&] { return (main = desk.Find(kMainTitle)) != 0 && desk.Clients().size() == 1; });
    }
    // Ends a program that is still there, by force when it does not end when asked.
    void Stop() {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill(), program.waitForFinished(5000);
    }

    // The program idles once its windows are laid out (the Record window lays its page out again
    // a second after its size last changed), and answers a person: Alt+F opens the File menu,
    // which Escape closes again.
    void IdlesAndAnswers(const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(program.state(), QProcess::Running);
        if (!xdesk::Idles(program.processId(), 20000)) {
            Record(what + " busy");
            FAIL() << "the program keeps spending processor time";
        }
        Record(what);
        ASSERT_TRUE(desk.Activate(main)) << "the main window could not be activated";
        const int before = desk.Popups();
        desk.Key("alt+f");
        if (!WaitUntil([&] { return desk.Popups() > before; }, 10000)) {
            Record(what + " no menu");
            FAIL() << "the File menu did not open";
        }
        desk.Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return desk.Popups() == before; }, 10000)) << "the File menu did not close";
    }
    // File > Exit ends the program cleanly.
    void Exits() {
        ASSERT_TRUE(desk.Activate(main)) << "the main window could not be activated";
        const int before = desk.Popups();
        desk.Key("alt+f");
        ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > before; }, 10000)) << "the File menu did not open";
        desk.Key("x");
        ASSERT_TRUE(program.waitForFinished(20000)) << "File > Exit did not end the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    // The main window's inside on the screen.
    QRect Inside() {
        int x = 0, y = 0, width = 0, height = 0;
        if (!desk.Origin(main, x, y) || !desk.Size(main, width, height)) return {};
        return {x, y, width, height};
    }
    // Where the divider's left (stacked: top) edge stands on the screen, looked for across the
    // middle of the main window.
    std::optional<int> BarNow(bool stacked) {
        const QRect in = Inside();
        return stacked ? FindBar(desk.Picture(), true, in.center().x(), in.top(), in.bottom(), in.width() / 2)
                       : FindBar(desk.Picture(), false, in.center().y(), in.left(), in.right(), in.height() / 2);
    }
    // The same once the window has painted what a closed menu uncovered.
    std::optional<int> Bar(bool stacked) {
        std::optional<int> bar;
        WaitUntil([&] { return (bar = BarNow(stacked)).has_value(); }, 5000);
        return bar;
    }
    // The divider dragged from where it stands to a point of the screen past the window's edge.
    void DragBar(bool stacked, int bar, int to) {
        const QRect in = Inside();
        const QPoint grip = stacked ? QPoint(in.center().x(), bar + 1) : QPoint(bar + 1, in.center().y());
        const QPoint end = stacked ? QPoint(grip.x(), to) : QPoint(to, grip.y());
        desk.Drag(grip.x(), grip.y(), end.x(), end.y());
    }
    static int Stored(const char* key) { return MIniFile("ORLOTVN.INI").GetInt(kProduct, key, -1); }

    // Keeps a picture of the screen beside the build's other pictures.
    void Record(const std::string& what) { desk.SavePicture("onx-panes-" + what); }

    xdesk::Desktop desk;
    QProcess program;
    xcb_window_t main = 0;
    testsupport::TempDir files{"orlotvn-onx-files"};  // the program's home folder
    testsupport::TempDir runtime{"orlotvn-onx-run"};
};

TEST_F(PanesOnX, AtEverySizeTheProgramIdlesAndAnswers) {
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "stacked" : "side by side");
        const char* key = stacked ? "ResizeY" : "ResizeX";
        {
            MIniFile ini("ORLOTVN.INI");
            ini.WriteInt(kProduct, "Width", 900);
            ini.WriteInt(kProduct, "Height", 650);
            ini.WriteInt(kProduct, "Left", 0);
            ini.WriteInt(kProduct, "Top", 0);
            ini.WriteBool(kProduct, "DisplayHorizontal", stacked);
            ini.WriteInt(kProduct, key, kBeyondTheWindow);
            // Only the first start shows the sample by itself; later ones open what the
            // settings name.
            const std::string sample = JoinPath(SettingsDirectory(), "orlotvn.db");
            if (fs::exists(sample)) ini.WriteString(kProduct, "Database", sample.c_str());
        }
        ASSERT_TRUE(Start()) << "the program did not come up with the sample database";
        const QRect in = Inside();
        const int windowEnd = stacked ? in.bottom() : in.right();

        // A List window stored far larger than the main window: the Record window keeps its
        // strip at the far edge, and the stored size stays for a larger window.
        ASSERT_NO_FATAL_FAILURE(IdlesAndAnswers(std::string(key) + "-beyond-the-window"));
        EXPECT_EQ(Stored(key), kBeyondTheWindow);
        const std::optional<int> farPlace = Bar(stacked);
        ASSERT_TRUE(farPlace) << "no divider on the screen";
        if (!stacked) {
            EXPECT_GT(*farPlace, windowEnd - kStripAtMost);
        }

        // Dragged past the near edge: the List window keeps nothing.
        DragBar(stacked, *farPlace, 0);
        ASSERT_TRUE(WaitUntil([&] { return Stored(key) == 0; }, 10000)) << "the drag stored " << Stored(key);
        ASSERT_NO_FATAL_FAILURE(IdlesAndAnswers(std::string(key) + "-at-the-near-edge"));
        const std::optional<int> nearPlace = Bar(stacked);
        ASSERT_TRUE(nearPlace) << "no divider on the screen";
        ASSERT_LT(*nearPlace, *farPlace);
        if (!stacked) {
            EXPECT_LT(*nearPlace - in.left(), kStripAtMost);
        }

        // Dragged past the far edge: the divider stops at the Record window's far edge, which is
        // stored; the Record window keeps its strip there, the bar standing where a stored size
        // beyond the window put it.
        DragBar(stacked, *nearPlace, stacked ? desk.ScreenHeight() - 1 : desk.ScreenWidth() - 1);
        ASSERT_TRUE(WaitUntil([&] { return Stored(key) > 0; }, 10000)) << "the drag stored nothing";
        ASSERT_NO_FATAL_FAILURE(IdlesAndAnswers(std::string(key) + "-at-the-far-edge"));
        EXPECT_TRUE(WaitUntil([&] { return BarNow(stacked) == farPlace; }, 5000)) << "the divider is elsewhere";
        // The bar's place from the near edge, which the List window was given, and the strip the
        // stored place leaves the Record window beyond it.
        const int given = *farPlace - *nearPlace, strip = Stored(key) - given;
        EXPECT_GT(strip, 0);
        EXPECT_LT(strip, kStripAtMost);

        // The main window made as small as the window manager lets it be.
        desk.Resize(main, 1, 1);
        ASSERT_TRUE(WaitUntil([&] { return Inside().width() < in.width() && Inside().height() < in.height(); }, 10000))
            << "the main window kept its size";
        ASSERT_NO_FATAL_FAILURE(IdlesAndAnswers(std::string(key) + "-smallest-window"));
        EXPECT_EQ(Stored(key), given + strip);  // the drag's place stays for a larger window

        ASSERT_NO_FATAL_FAILURE(Exits());
    }
}

}  // namespace panes_at_any_size
