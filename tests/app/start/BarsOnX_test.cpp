// The program in-process on an X display of its own with a window manager, met with the X
// test extension's pointer and keyboard as a person meets it: the main toolbar's and the
// alphabet bar's raised buttons and what a click on them does, the tool hint that comes when
// the pointer rests on a button of the main toolbar or of the Record window and goes again,
// and keys typed faster than the type-ahead editor opens, in the List window and in a record
// picker. The parent test starts Xvfb and openbox and runs the display's tests (disabled when
// run alone) in a second run of this program on that display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <tuple>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/wait.h>

#include "exchange/ui/ARecordPickerDialog.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MToolBar.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace barsonx {

namespace fs = std::filesystem;

TEST(BarsOnX, ToolbarsHintsAndTypeAheadOnADesktop) {
    RunTestsOnADesktop("BarsOnXDisplay.DISABLED_*", "1024x768x24");
}

// The pointer and the keyboard of the display, driven through the X test extension.
class XInput {
public:
    XInput() { m_c = xcb_connect(nullptr, nullptr); }
    ~XInput() { xcb_disconnect(m_c); }

    // The pointer to a point of the screen.
    void Move(QPoint at) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(), static_cast<int16_t>(at.x()),
                            static_cast<int16_t>(at.y()), 0);
        xcb_flush(m_c);
    }
    void Click(QPoint at) {
        Move(at);
        Fake(XCB_BUTTON_PRESS, 1, 0);
        Fake(XCB_BUTTON_RELEASE, 1, 0);
        xcb_flush(m_c);
    }
    // Lower-case letters and Return ("\r"), each key `msPerKey` after the one before as the
    // server plays them: the program handles them as they come, as a fast typist's.
    void Type(const std::string& text, int msPerKey) {
        for (char ch : text) {
            const uint8_t code = m_keys.Code(ch == '\r' ? 0xff0d : static_cast<unsigned char>(ch));
            Fake(XCB_KEY_PRESS, code, static_cast<uint32_t>(msPerKey / 2));
            Fake(XCB_KEY_RELEASE, code, static_cast<uint32_t>(msPerKey - msPerKey / 2));
        }
        xcb_flush(m_c);
    }

private:
    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    // A non-zero time delays the event by that many milliseconds after the one before.
    void Fake(uint8_t type, uint8_t detail, uint32_t delay) {
        xcb_test_fake_input(m_c, type, detail, delay, XCB_NONE, 0, 0, 0);
    }
    xcb_connection_t* m_c;
    xtest::Keyboard m_keys{qEnvironmentVariable("DISPLAY").toStdString()};
};

class BarsOnXDisplay : public ProgramWindowsOnXTest {
protected:
    BarsOnXDisplay() : ProgramWindowsOnXTest("orlotvn-barsonx") {}

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        // Names a dropped key would lead elsewhere: "HAM" finds Hampton, "HM" Hmelnik, "HA"
        // Halvorsen.
        MakeDatabase("Club", [](ADBFileSet&, ADatabase& db) {
            for (const char* last : {"Alves", "Clark", "Halvorsen", "Hampton", "Hmelnik", "Kim"}) AddContact(db, last);
        });
    }

    // Starts the program on the database, its window in front, and clicks the List window's
    // first row: the keyboard is in the list, Alves in the Record window.
    void StartInTheList() {
        ASSERT_NO_FATAL_FAILURE(StartProgram(path));
        pointer.Click(list->viewport()->mapToGlobal(QPoint(20, list->RowHeight() / 2)));
        ASSERT_TRUE(WaitOnDisplay([&] { return list->hasFocus() && record->windowTitle().contains("Alves"); }, 3000));
    }

    static QPoint Center(MToolBar* bar, int command) {
        const int i = bar->Buttons().FindCommand(command);
        if (i < 0) return {};
        const MTBRect r = bar->Buttons().GetButton(i)->rect;
        return bar->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    // Whether the button shows a raised face on the screen: a light line along its top, a
    // dark one along its bottom, the bar's face colour between.
    static bool Raised(const QImage& screen, MToolBar* bar, int command, std::string& seen) {
        const int i = bar->Buttons().FindCommand(command);
        if (i < 0) return seen = "no button", false;
        const MTBRect r = bar->Buttons().GetButton(i)->rect;
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        const int x = origin.x() + r.left + 3;
        const int face = qGray(screen.pixel(origin.x() + 1, origin.y() + 1));
        const int top = qGray(screen.pixel(x, origin.y() + r.top + 1));
        const int bottom = qGray(screen.pixel(x, origin.y() + r.bottom - 2));
        seen = "top " + std::to_string(top) + ", face " + std::to_string(face) + ", bottom " + std::to_string(bottom);
        return top > face && bottom < face;
    }

    // Key presses timed as the server plays them, and the pointer's moves.
    XInput pointer;
};

// The main toolbar and the alphabet bar show raised buttons, a disabled command's button none;
// clicks on them run their commands. The pointer resting on a button brings the library's
// hint below it, naming the command by its short name, over the main toolbar and over the
// Record window's bars alike; the hint goes after about 6 seconds, and at once when the
// pointer leaves the bar.
TEST_F(BarsOnXDisplay, DISABLED_BarsShowRaisedButtonsAndTheirHintsComeAndGo) {
    // The keyboard in the List window: no field, nothing to cut.
    ASSERT_NO_FATAL_FAILURE(StartInTheList());
    ASSERT_NE(record->CommandBar(), nullptr);
    ASSERT_NE(record->ButtonBar(), nullptr);

    // The Record window's bars: the short names, not the menu items' texts ("Previous Letter",
    // "2 Phone Numbers", "Delete...").
    MToolBar* commands = record->CommandBar();
    struct Named {
        MToolBar* bar;
        int command;
        QString text;
    };
    const Named named[] = {
        {commands, ID_RECORD_PREVIOUS_LETTER, QStringLiteral("Previous letter")},
        {commands, ID_RECORD_NEXT, QStringLiteral("Next record.")},
        {commands, ID_RECORD_DELETE, QStringLiteral("Delete record")},
        {commands, ID_RECORD_PRINT, QStringLiteral("Print record")},
        {record->ButtonBar(), ID_RECORD_PHONE_NUMBERS, QStringLiteral("Telephone numbers")},
        {record->ButtonBar(), ID_RECORD_FIRST_NOTES, QStringLiteral("First note")},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.text.toStdString());
        MToolHintWnd* hint = n.bar->HintWindow();
        ASSERT_NE(hint, nullptr);
        const QPoint at = Center(n.bar, n.command);
        pointer.Move(at + QPoint(-1, 0));
        pointer.Move(at);
        EXPECT_TRUE(WaitOnDisplay([&] { return hint->isVisible() && hint->Text() == n.text; }, 3000))
            << "the hint reads \"" << hint->Text().toStdString() << "\"";
    }
    uitest::SaveScreen("record_bar_hint_on_x");
    const QPoint print = Center(commands, ID_RECORD_PRINT);
    pointer.Move(print);
    pointer.Move(QPoint(print.x(), commands->mapToGlobal(QPoint(0, commands->height() + 40)).y()));
    EXPECT_TRUE(WaitOnDisplay([&] { return !commands->HintWindow()->isVisible(); }, 500)) << "stayed off the bar";

    // The main window's bars.
    auto* toolbar = frame->findChild<MToolBar*>(QStringLiteral("MainToolbar"));
    auto* alphabet = frame->findChild<MToolBar*>(QStringLiteral("AlphabetBar"));
    ASSERT_NE(toolbar, nullptr) << "the main toolbar is not the library's bar";
    ASSERT_NE(alphabet, nullptr) << "the alphabet bar is not the library's bar";
    pointer.Move(QPoint(600, 700));  // off every bar
    // The bars drawn as they are with the pointer away.
    WaitOnDisplay([&] {
        const QImage now = uitest::Screen();
        std::string ignored;
        return Raised(now, toolbar, ID_FILE_NEW, ignored) && Raised(now, toolbar, ID_HELP_CONTENTS, ignored) &&
               Raised(now, alphabet, ID_ALPHA_LETTER_BASE + 1, ignored) && !Raised(now, toolbar, ID_EDIT_CUT, ignored);
    }, 5000);
    ASSERT_TRUE(uitest::Drain());
    const QImage screen = uitest::Screen();
    uitest::SaveScreen("bars_on_x");
    std::string seen;
    EXPECT_TRUE(Raised(screen, toolbar, ID_FILE_NEW, seen)) << "New: " << seen;
    EXPECT_TRUE(Raised(screen, toolbar, ID_HELP_CONTENTS, seen)) << "Help: " << seen;
    EXPECT_TRUE(Raised(screen, alphabet, ID_ALPHA_LETTER_BASE + 1, seen)) << "B: " << seen;
    // Nothing to cut: a flat face.
    EXPECT_FALSE(Raised(screen, toolbar, ID_EDIT_CUT, seen)) << "Cut: " << seen;

    // A letter of the alphabet bar goes to the List window as typed; its first button to the
    // first record.
    pointer.Click(Center(alphabet, ID_ALPHA_LETTER_BASE + 7));  // H
    EXPECT_TRUE(WaitOnDisplay([&] { return record->windowTitle().contains("Halvorsen"); }, 3000))
        << record->windowTitle().toStdString();
    pointer.Click(Center(alphabet, ID_ALPHA_FIRST));
    EXPECT_TRUE(WaitOnDisplay([&] { return record->windowTitle().contains("Alves"); }, 3000))
        << record->windowTitle().toStdString();

    // The main toolbar's hint: the command's short name, below the pointer. How long it stays
    // is timed by its own showing and going: this test's steps meanwhile (a picture among
    // them) take their time on a busy machine.
    MToolHintWnd* hint = toolbar->HintWindow();
    ASSERT_NE(hint, nullptr);
    struct ShownAndGone : QObject {
        QElapsedTimer clock;
        qint64 shown = -1, gone = -1;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show) shown = clock.elapsed(), gone = -1;
            if (event->type() == QEvent::Hide && shown >= 0) gone = clock.elapsed();
            return false;
        }
    } times;
    times.clock.start();
    hint->installEventFilter(&times);
    const QPoint open = Center(toolbar, ID_FILE_OPEN);
    pointer.Move(open + QPoint(-1, 0));
    pointer.Move(open);
    ASSERT_TRUE(WaitOnDisplay([&] { return hint->isVisible(); }, 3000)) << "no hint over Open";
    EXPECT_EQ(hint->Text(), QStringLiteral("Open"));
    EXPECT_NEAR(hint->geometry().top(), open.y() + 20, 2);
    EXPECT_NEAR(hint->geometry().left(), open.x() - 2, 2);
    uitest::SaveScreen("toolbar_hint_on_x");
    // It stays a while, and goes after about 6 seconds with the pointer still there.
    EXPECT_TRUE(WaitOnDisplay([&] { return times.gone >= 0; }, 30000)) << "still there";
    hint->removeEventFilter(&times);
    EXPECT_GE(times.gone - times.shown, 4500) << "gone early";
    EXPECT_LT(times.gone - times.shown, 7500);
}

// Keys typed 12 ms apart into the List window and into a record picker all reach the popup
// editor that the first one opens, over the list's top-left corner, in capitals; Enter finds
// the record the whole text names.
TEST_F(BarsOnXDisplay, DISABLED_KeysTypedFastIntoAListAllReachItsPopupEditor) {
    ASSERT_NO_FATAL_FAILURE(StartInTheList());

    // The editor that opens runs its own loop: it is looked at from a timer of that loop, once
    // the run is in, and then takes Enter.
    auto editor = [] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); };
    auto field = [&]() -> QLineEdit* { return editor() ? editor()->findChild<QLineEdit*>() : nullptr; };
    auto typeIntoEditor = [&](const std::string& keys, QWidget* under, const std::string& picture) {
        QString seen = "no editor";
        QRect box;
        QTimer look;
        QElapsedTimer since, shown;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QLineEdit* edit = editor() != under ? field() : nullptr;
            if (!edit) return;
            if (!since.isValid()) since.start();
            // Each key takes 12 ms; a lost one never comes.
            if (edit->text().size() < static_cast<int>(keys.size()) && since.elapsed() < 1000) return;
            // The keys are in before the window manager has shown the editor: it is looked at
            // once it is on the screen.
            QWindow* window = editor()->windowHandle();
            if (window && window->isExposed() && !shown.isValid()) shown.start();
            if ((!shown.isValid() || shown.elapsed() < 200) && since.elapsed() < 3000) return;
            look.stop();
            seen = edit->text();
            box = editor()->frameGeometry();
            uitest::SaveScreen(picture);
            pointer.Type("\r", 12);
        });
        look.start(10);
        pointer.Type(keys, 12);
        WaitOnDisplay([&] { return !look.isActive() && editor() == under; }, 5000);
        look.stop();
        return std::make_pair(seen, box);
    };

    auto [text, box] = typeIntoEditor("ham", nullptr, "list_type_ahead_on_x");
    EXPECT_EQ(text, QStringLiteral("HAM"));
    const QRect over(list->mapToGlobal(QPoint(0, 0)), list->size());
    EXPECT_TRUE(over.contains(box.topLeft()) && box.left() - over.left() < 40 && box.top() - over.top() < 40)
        << "the editor at " << box.x() << "," << box.y() << ", the list at " << over.x() << "," << over.y();
    EXPECT_LT(box.width(), over.width());
    EXPECT_TRUE(WaitOnDisplay([&] { return record->windowTitle().contains("Hampton"); }, 3000))
        << record->windowTitle().toStdString();

    // A record picker over the same records ("Select Record(s)").
    ARecordPickerDialog picker(nullptr, run->windows.Document().GetListDatabase(), &run->windows.Document());
    picker.setWindowModality(Qt::ApplicationModal);
    picker.show();
    ASSERT_TRUE(WaitOnDisplay([&] { return picker.isActiveWindow() && picker.PickerList()->hasFocus(); }, 5000));
    std::tie(text, box) = typeIntoEditor("hal", &picker, "picker_type_ahead_on_x");
    EXPECT_EQ(text, QStringLiteral("HAL"));
    ADatabaseListBox& rows = picker.PickerList()->List();
    EXPECT_EQ(rows.GetSelectedCount(), 1);
    EXPECT_TRUE(rows.GetSel(2)) << "Halvorsen's row is not the one selected";
    picker.EndDialog(IDCANCEL);
}

}  // namespace barsonx
