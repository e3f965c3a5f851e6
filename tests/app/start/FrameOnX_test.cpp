// The main window's frame on an X display of its own with a window manager, driven by the
// pointer and the keyboard through the X test extension and read back from the screen: the
// divider between the List and Record windows (its look, the outline while it is dragged, the
// panes moved only when the button is released, the size kept for the next start), a
// property sheet that refuses a tab change (the page clicked never shows, not even under the
// message that says why), and the companion programs' requests on the session bus (the close
// with the Record window's question, refused while a dialog runs). The parent test starts
// Xvfb and openbox and runs the display's tests (disabled when run alone) in a second run of
// this program on that display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MButtons.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MPropertySheet.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "shell/ui/ACompanionBus.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/APrefPropSheet.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/DdeClient.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

// A namespace of its own: the test programs compile their files in batches.
namespace frame_on_x {

namespace fs = std::filesystem;

constexpr uint32_t kControlL = 0xffe3, kAltL = 0xffe9, kReturn = 0xff0d, kEscape = 0xff1b, kLetterS = 0x73;

// The pointer of the display, moved and pressed through the X test extension as a person's
// mouse would be.
class Mouse {
public:
    explicit Mouse(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Mouse() { xcb_disconnect(m_c); }
    void MoveTo(const QPoint& at) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(at.x()),
                            static_cast<int16_t>(at.y()), 0);
        Sync();
    }
    void Press() { Button(XCB_BUTTON_PRESS); }
    void Release() { Button(XCB_BUTTON_RELEASE); }
    void Click(const QPoint& at) {
        MoveTo(at);
        Press();
        Release();
    }

private:
    void Button(uint8_t type) {
        xcb_test_fake_input(m_c, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // A round trip: the server has handled the events when its answer comes.
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
};

QRgb At(const QImage& image, const QPoint& p) { return image.pixel(p); }

// The window manager's frame around a top-level window: left, right, top and bottom (empty
// until the manager has framed it).
std::vector<uint32_t> FrameExtents(const std::string& display, QWidget* window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const std::string bytes =
        xtest::ReadProperty(c, static_cast<xcb_window_t>(window->winId()), xtest::InternAtom(c, "_NET_FRAME_EXTENTS"));
    xcb_disconnect(c);
    std::vector<uint32_t> extents(bytes.size() / 4);
    if (!extents.empty()) std::memcpy(extents.data(), bytes.data(), extents.size() * 4);
    return extents;
}

// How many pixels of two pictures of one size differ, outside `except`.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& except) {
    if (a.size() != b.size()) return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!except.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return differing;
}

// The answer of a companion program's request, sent as such a program sends it: dbus-send on
// the session bus (or, as another account, on the bus given), events flowing meanwhile so that
// this process serves it.
struct Answer {
    int exitCode = -1;
    QString out, err;
};
Answer AskCompanion(const QString& request, const testsupport::ClientAccount* as = nullptr) {
    const testsupport::ClientRun run = testsupport::RunClientProgram(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.orlotvn.dde.ORLOTVN"),
         QString::fromUtf8(kCompanionObjectPath), QString::fromUtf8(kCompanionInterface) + "." + request},
        20000, as);
    return {run.exitCode, QString::fromStdString(run.out), QString::fromStdString(run.err)};
}

TEST(FrameOnX, DividerSheetsAndCompanionRequestsOnADesktop) {
    RunTestsOnADesktop("FrameOnXDisplay.DISABLED_*", "1024x768x24");
}

class FrameOnXDisplay : public ProgramOnXTest {
protected:
    FrameOnXDisplay() : ProgramOnXTest("orlotvn-frame-onx") {}

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        MIniFile ini("ORLOTVN.INI");
        ini.WriteInt("ORLO Telvan", "Width", 900);
        ini.WriteInt("ORLO Telvan", "Height", 600);
        ini.WriteInt("ORLO Telvan", "ResizeX", 300);
        ini.WriteInt("ORLO Telvan", "ResizeY", 200);
        MakeClub();
    }

    // Starts the program on the database; its main window, active on the display.
    AMainFrame* Start(Run& run) {
        return StartOnClub(run, [](AMainFrame* frame) { return frame->Divider() != nullptr; });
    }
    static int Stored(const char* key) { return MIniFile("ORLOTVN.INI").GetInt("ORLO Telvan", key, -1); }
};

// The divider as the screen shows it: a white line, a button-face line, then the shadow-coloured
// body. Dragged with the mouse it draws an outline where it would go while the panes stay;
// released, the panes move there and the List window's new size is kept. Stacked the same,
// up and down; a pane maximised from the keyboard hides it.
TEST_F(FrameOnXDisplay, DISABLED_TheDividerDrawsAnOutlineAndMovesThePanesAtTheRelease) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    MDivider* divider = frame->Divider();
    QWidget* listPlace = frame->ListPane()->parentWidget();
    QWidget* recordPlace = frame->RecordPane()->parentWidget();
    Mouse mouse(Display());

    struct Case {
        const char* name;
        bool stacked;
        QPoint drag;
        const char* key;
        int start;
    };
    const Case cases[] = {{"side by side", false, QPoint(80, 0), "ResizeX", 300},
                          {"stacked", true, QPoint(0, -60), "ResizeY", 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stacked) {
            ASSERT_TRUE(frame->RunCommand(ID_WINDOW_TILE_HORIZONTAL));
            // Laid out stacked, and the bar's light edge on the screen.
            ASSERT_TRUE(WaitOnDisplay([&] {
                if (!divider->IsHorizontal() || listPlace->height() != c.start) return false;
                const QPoint edge = divider->mapToGlobal(QPoint(divider->width() / 2, 0));
                return At(uitest::Screen(), edge) == QColor(Qt::white).rgb();
            }, 5000)) << "the panes were not stacked";
        }
        ASSERT_EQ(divider->IsHorizontal(), c.stacked);
        auto along = [&](const QPoint& p) { return c.stacked ? p.y() : p.x(); };
        const QRect listBefore = listPlace->geometry(), recordBefore = recordPlace->geometry(),
                    barBefore = divider->geometry();
        ASSERT_EQ(along(barBefore.topLeft()), c.start);
        ASSERT_EQ(c.stacked ? listBefore.height() : listBefore.width(), c.start);

        // Its three colours, across the bar at its middle.
        const QImage before = uitest::Screen();
        const QPoint middle = divider->mapToGlobal(QPoint(0, 0)) +
                              (c.stacked ? QPoint(divider->width() / 2, 0) : QPoint(0, divider->height() / 2));
        const QPoint across = c.stacked ? QPoint(0, 1) : QPoint(1, 0);
        EXPECT_EQ(At(before, middle), QColor(Qt::white).rgb());
        EXPECT_EQ(At(before, middle + across), GetSysColorCached(COLOR_BTNFACE).rgb());
        for (int i = 2; i < (c.stacked ? divider->height() : divider->width()); ++i)
            EXPECT_EQ(At(before, middle + i * across), GetSysColorCached(COLOR_BTNSHADOW).rgb()) << i;

        // Pressed and dragged in steps: an outline follows the pointer, nothing else moves.
        const QPoint grip = divider->mapToGlobal(divider->rect().center());
        mouse.MoveTo(grip);
        mouse.Press();
        ASSERT_TRUE(WaitOnDisplay([&] { return divider->IsDragging(); }, 3000));
        // Each step once the outline has followed the one before.
        for (int step = 1; step <= 4; ++step) {
            mouse.MoveTo(grip + c.drag * step / 4);
            ASSERT_TRUE(WaitOnDisplay([&] {
                QWidget* outline = divider->Feedback();
                return outline && outline->isVisible() && outline->geometry() == barBefore.translated(c.drag * step / 4);
            }, 3000)) << "the outline is not where the pointer is, step " << step;
        }
        QWidget* outline = divider->Feedback();
        ASSERT_NE(outline, nullptr);
        ASSERT_TRUE(WaitOnDisplay([&] { return outline->isVisible() && outline->geometry() == barBefore.translated(c.drag); }, 3000))
            << "the outline is not where the pointer is";
        // The outline drawn on the screen.
        const QPoint edge = outline->mapToGlobal(c.stacked ? QPoint(outline->width() / 2 & ~1, 0)
                                                           : QPoint(0, outline->height() / 2 & ~1));
        WaitOnDisplay([&] { return At(uitest::Screen(), edge) != At(before, edge); }, 5000);
        ASSERT_TRUE(uitest::Drain());
        EXPECT_EQ(listPlace->geometry(), listBefore);
        EXPECT_EQ(recordPlace->geometry(), recordBefore);
        EXPECT_EQ(divider->geometry(), barBefore);
        EXPECT_EQ(Stored(c.key), c.start);
        const QImage during = uitest::Screen();
        // The outline's dotted edge, where the pane's picture was before; the bar itself still
        // at its place.
        EXPECT_NE(At(during, edge), At(before, edge));
        EXPECT_EQ(At(during, middle), QColor(Qt::white).rgb());
        uitest::SaveScreenshot(frame, std::string("divider_dragged_") + (c.stacked ? "stacked" : "side_by_side"));

        // Released: the panes move to the outline's place, which the settings keep.
        mouse.Release();
        ASSERT_TRUE(WaitOnDisplay([&] { return !divider->IsDragging(); }, 3000));
        const int moved = c.start + along(c.drag);
        // The panes laid out at the bar's new place and drawn there.
        WaitOnDisplay([&] {
            return !outline->isVisible() && along(divider->pos()) == moved &&
                   At(uitest::Screen(), middle + c.drag) == QColor(Qt::white).rgb();
        }, 5000);
        ASSERT_TRUE(uitest::Drain());
        EXPECT_FALSE(outline->isVisible());
        EXPECT_EQ(along(divider->pos()), moved);
        EXPECT_EQ(c.stacked ? listPlace->height() : listPlace->width(), moved);
        EXPECT_EQ(c.stacked ? recordPlace->y() : recordPlace->x(),
                  c.stacked ? divider->geometry().bottom() + 1 : divider->geometry().right() + 1);
        EXPECT_EQ(Stored(c.key), moved);
        const QPoint movedMiddle = middle + c.drag;
        EXPECT_EQ(At(uitest::Screen(), movedMiddle), QColor(Qt::white).rgb());
    }

    // Ctrl+Alt+S: the active pane takes the whole place and the divider goes; again, both panes
    // are back with the divider where it was left.
    const QRect barLeft = divider->geometry();
    xtest::Keyboard keyboard(Display());
    keyboard.Chord({kControlL, kAltL, kLetterS});
    ASSERT_TRUE(WaitOnDisplay([&] { return !divider->isVisible(); }, 3000)) << "Ctrl+Alt+S did not maximise a pane";
    EXPECT_TRUE(listPlace->isHidden() != recordPlace->isHidden());
    QWidget* alone = listPlace->isHidden() ? recordPlace : listPlace;
    EXPECT_EQ(alone->geometry(), frame->Panes()->rect());
    keyboard.Chord({kControlL, kAltL, kLetterS});
    ASSERT_TRUE(WaitOnDisplay([&] { return divider->isVisible(); }, 3000)) << "Ctrl+Alt+S did not restore the panes";
    EXPECT_EQ(divider->geometry(), barLeft);
    EXPECT_TRUE(listPlace->isVisible() && recordPlace->isVisible());
}

// Preferences and Options keep their size, as every dialog of the program does: the window
// manager frames them without a resize handle, whose bar would show as a line under their
// buttons.
TEST_F(FrameOnXDisplay, DISABLED_TheSheetsHaveNoResizeHandleUnderTheirButtons) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    xtest::Keyboard keyboard(Display());
    for (int command : {ID_FILE_PREFERENCES, ID_EDIT_OPTIONS}) {
        SCOPED_TRACE(command);
        bool ran = false;
        uitest::RunModal(
            [&] { return frame->RunCommand(command) ? 1 : 0; },
            [&](QWidget* sheet) {
                ASSERT_TRUE(WaitOnDisplay([&] { return sheet->isActiveWindow() && FrameExtents(Display(), sheet).size() == 4; }, 5000));
                ASSERT_TRUE(uitest::Drain());
                const std::vector<uint32_t> frameAround = FrameExtents(Display(), sheet);
                // The frame's bottom is the same thin border as its sides.
                EXPECT_EQ(frameAround[3], frameAround[0]) << "left " << frameAround[0] << ", bottom " << frameAround[3];
                EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
                uitest::SaveScreen(command == ID_FILE_PREFERENCES ? "preferences_on_screen" : "options_on_screen");
                ran = true;
                keyboard.Chord({kEscape});
            },
            30000);
        EXPECT_TRUE(ran);
    }
}

// Preferences with a network directory that the Network page refuses: a click on the General
// tab brings the page's message up over the Network page, and the General page never shows,
// neither under the message nor after it. With a directory the page accepts, the click shows it.
TEST_F(FrameOnXDisplay, DISABLED_ARefusedTabChangeNeverShowsThePageClicked) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    Mouse mouse(Display());
    xtest::Keyboard keyboard(Display());
    bool ran = false;
    uitest::RunModal(
        [&] { return frame->RunCommand(ID_FILE_PREFERENCES) ? 1 : 0; },
        [&](QWidget* dialog) {
            auto* sheet = qobject_cast<APrefPropSheet*>(dialog);
            ASSERT_NE(sheet, nullptr) << dialog->metaObject()->className();
            ASSERT_TRUE(WaitOnDisplay([&] { return sheet->isActiveWindow(); }, 5000));
            QTabWidget* tabs = sheet->Tabs();
            QWidget* network = tabs->widget(0);
            QWidget* general = tabs->widget(1);
            auto* directory = uitest::ControlAs<QComboBox>(network, IDC_NET_DIRECTORY);
            ASSERT_NE(directory, nullptr);
            const QString good = directory->currentText();
            uitest::Retype(directory->lineEdit(), QStringLiteral("not/a/full/path"));
            int generalShown = 0;
            struct Counter : QObject {
                int* shows;
                explicit Counter(int* s) : shows(s) {}
                bool eventFilter(QObject*, QEvent* e) override {
                    if (e->type() == QEvent::Show) ++*shows;
                    return false;
                }
            } counter(&generalShown);
            general->installEventFilter(&counter);
            ASSERT_TRUE(uitest::Drain());
            const QRect pageArea(network->mapTo(sheet, QPoint(0, 0)), network->size());
            const QImage before = sheet->grab().toImage().copy(pageArea);

            // The click on "General": the message comes up, the Network page stays under it.
            QTabBar* bar = tabs->tabBar();
            bool sawMessage = false;
            uitest::RunModal(
                [&] {
                    mouse.Click(bar->mapToGlobal(bar->tabRect(1).center()));
                    WaitOnDisplay([&] { return sawMessage; }, 10000);
                    return 0;
                },
                [&](QWidget* message) {
                    ASSERT_NE(qobject_cast<QMessageBox*>(message), nullptr) << message->metaObject()->className();
                    ASSERT_TRUE(WaitOnDisplay([&] { return message->isActiveWindow(); }, 5000));
                    ASSERT_TRUE(uitest::Drain());
                    EXPECT_EQ(generalShown, 0);
                    EXPECT_FALSE(general->isVisible());
                    EXPECT_TRUE(network->isVisible());
                    EXPECT_EQ(bar->currentIndex(), 0);
                    // The page as it was, but for the directory's field, which shows the
                    // keyboard's focus only while the sheet is the active window.
                    const QRect field = QRect(directory->mapTo(network, QPoint(0, 0)), directory->size()).adjusted(-3, -3, 3, 3);
                    EXPECT_EQ(DifferingPixels(sheet->grab().toImage().copy(pageArea), before, field), 0)
                        << "the page changed under the message";
                    uitest::SaveScreen("preferences_refused_tab_change");
                    sawMessage = true;
                    keyboard.Chord({kReturn});
                });
            ASSERT_TRUE(sawMessage);
            ASSERT_TRUE(WaitOnDisplay([&] { return QApplication::activeModalWidget() == sheet; }, 5000));
            ASSERT_TRUE(uitest::Drain());
            EXPECT_EQ(generalShown, 0);
            EXPECT_EQ(tabs->currentIndex(), 0);

            // A directory the page takes: the same click shows General.
            uitest::Retype(directory->lineEdit(), good);
            mouse.Click(bar->mapToGlobal(bar->tabRect(1).center()));
            EXPECT_TRUE(WaitOnDisplay([&] { return tabs->currentIndex() == 1 && general->isVisible(); }, 5000));
            EXPECT_EQ(generalShown, 1);
            ran = true;
            keyboard.Chord({kEscape});
        },
        60000);
    EXPECT_TRUE(ran);
}

// A companion program's close request closes the main window as File Exit does: with a record
// changed, the Record window's question comes first, and Cancel there keeps the program open
// (the answer says so). While that question or any other dialog is up a close request is
// refused as busy, and the dialog and the window stay. The menu rebuild is answered and changes
// nothing. A program of another account is refused.
TEST_F(FrameOnXDisplay, DISABLED_ACompanionsCloseRequestClosesTheMainWindowAsExitDoes) {
    Run run;
    AMainFrame* frame = Start(run);
    ASSERT_NE(frame, nullptr);
    ADdeService dde(run.app);
    ASSERT_TRUE(dde.Start());
    ACompanionBus companion([&] { return static_cast<QWidget*>(run.app.MainFrame()); });
    ASSERT_TRUE(companion.Start(QDBusConnection::sessionBus()));
    QSignalSpy closing(frame, &AMainFrame::frameClosing);
    Mouse mouse(Display());

    // The menu rebuild: answered, nothing else.
    Answer rebuild = AskCompanion(QStringLiteral("ORLOLAUNCHMENUBUILD"));
    EXPECT_EQ(rebuild.exitCode, 0) << rebuild.err.toStdString();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Under a dialog: refused, the dialog and the window stay.
    uitest::RunModal([&] { return frame->RunCommand(ID_APP_ABOUT) ? 1 : 0; },
                     [&](QWidget* about) {
                         const Answer busy = AskCompanion(QStringLiteral("FX_KILL_APPS"));
                         EXPECT_EQ(busy.exitCode, 1);
                         EXPECT_TRUE(busy.err.contains(QString::fromUtf8(kCompanionErrorBusy))) << busy.err.toStdString();
                         EXPECT_TRUE(about->isVisible());
                         EXPECT_TRUE(frame->isVisible());
                         static_cast<QDialog*>(about)->reject();
                     });
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(closing.count(), 0);

    // A record changed: the question comes; a second request meanwhile is refused; Cancel keeps
    // the program open and the change.
    auto* last = uitest::ControlAs<QLineEdit>(frame->RecordPane(), IDC_REC_LAST_NAME);
    ASSERT_NE(last, nullptr);
    last->setFocus();
    last->selectAll();
    uitest::Type(last, QStringLiteral("Zimmer"));
    auto answerQuestion = [&](int answer, Answer* during) {
        return [&, answer, during](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr) << dialog->metaObject()->className();
            EXPECT_EQ(box->text(), QStringLiteral("Save changes?"));
            ASSERT_TRUE(WaitOnDisplay([&] { return box->isActiveWindow(); }, 5000));
            if (during) *during = AskCompanion(QStringLiteral("ORLO_KILL_KORVAND_APPS"));
            EXPECT_TRUE(box->isVisible());
            uitest::SaveScreen("companion_close_question");
            for (QAbstractButton* button : box->buttons())
                if (button->property("orlotvnAnswer").toInt() == answer)
                    mouse.Click(button->mapToGlobal(button->rect().center()));
        };
    };
    Answer first, during;
    uitest::RunModal([&] { first = AskCompanion(QStringLiteral("FX_KILL_APPS")); return 0; },
                     answerQuestion(IDCANCEL, &during), 30000);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("boolean false"))) << first.out.toStdString();
    EXPECT_EQ(during.exitCode, 1);
    EXPECT_TRUE(during.err.contains(QString::fromUtf8(kCompanionErrorBusy))) << during.err.toStdString();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(last->text(), QStringLiteral("Zimmer"));

    // A program of another account on a bus it shares with this one: refused, nothing closes.
    if (geteuid() == 0) {
        testsupport::SharedBus shared;
        std::string error;
        const std::string address = shared.Start(error);
        ASSERT_FALSE(address.empty()) << "no shared bus: " << error;
        {
            QDBusConnection connection =
                QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("shared"));
            ASSERT_TRUE(connection.isConnected());
            ASSERT_TRUE(connection.registerService(QStringLiteral("org.orlotvn.dde.ORLOTVN")));
            ACompanionBus onShared([&] { return static_cast<QWidget*>(run.app.MainFrame()); });
            ASSERT_TRUE(onShared.Start(connection));
            const testsupport::ClientAccount stranger{65534, address};
            const Answer refused = AskCompanion(QStringLiteral("FX_KILL_APPS"), &stranger);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_TRUE(refused.err.contains(QStringLiteral("AccessDenied"))) << refused.err.toStdString();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the question came for a stranger";
            EXPECT_TRUE(frame->isVisible());
            // This program's own account on the same bus is served.
            const testsupport::ClientAccount own{geteuid(), address};
            EXPECT_EQ(AskCompanion(QStringLiteral("ORLOLAUNCHMENUBUILD"), &own).exitCode, 0);
            onShared.Stop();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("shared"));
    }

    // Asked again and answered No: the change is dropped and the main window closes.
    uitest::RunModal([&] { first = AskCompanion(QStringLiteral("FX_KILL_APPS")); return 0; },
                     answerQuestion(IDNO, nullptr), 30000);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("boolean true"))) << first.out.toStdString();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(frame->isVisible());
    companion.Stop();
}

}  // namespace frame_on_x
