// The menus' letters in-process on an X display of its own with a window manager, pressed as a
// person presses them with the X test extension: Alt+F and a letter runs the File command of
// that letter (M Administer, I Import, and the others whose letters a person might confuse),
// and a letter two items of one menu share (P in the Record menu, P in the List window's
// right-button menu) moves between them and runs neither. The parent test starts Xvfb and
// openbox and runs the display's tests (disabled when run alone) in a second run of this
// program on that display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <string>
#include <vector>

#include "database/ASecurityTables.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "phonebook/ADocumentPrinting.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/ARecordPane.h"
#include "printing/ui/APrintCommands.h"
#include "shell/ui/AMainFrame.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace menulettersonx {

TEST(MenuLettersOnX, LettersRunTheirCommandsAndSharedLettersRunNone) {
    RunTestsOnADesktop("MenuLettersOnXDisplay.DISABLED_*", "1024x768x24");
}

// Presses `letter` in the menu that is open or opens next, `times` times, each once the menu
// has taken the one before (its key's release has reached the menu), and then Escape; notes the
// highlighted item after each press, and whether the menu closed by itself (an item that runs
// closes it). It works from a timer, so it goes on inside a menu's own event loop (the
// right-button menu's).
class LetterPresses : public QObject {
public:
    LetterPresses(xtest::Input& input, char letter, int times) : m_input(input), m_letter(letter), m_times(times) {
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start(20);
    }
    ~LetterPresses() override { qApp->removeEventFilter(this); }
    bool Done() const { return m_done; }
    std::vector<std::string> active;
    bool closedByItself = false;
    bool gaveUp = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && watched == m_menu) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && key->text() == QString(QChar(m_letter))) m_taken = true;
        }
        return false;
    }

private:
    void Look() {
        if (m_done) return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!m_menu) {
            if (!menu || !menu->isVisible()) return;
            m_menu = menu;
            Press();
            return;
        }
        if (!m_menu || !m_menu->isVisible()) {
            closedByItself = true;
            Finish();
            return;
        }
        if (!m_taken) {
            // A key that never came is said, and the menu closed, rather than a test that hangs.
            if (m_since.elapsed() > 10000) {
                gaveUp = true;
                m_input.Key("Escape");
                Finish();
            }
            return;
        }
        QAction* now = m_menu->activeAction();
        active.push_back(now ? now->text().toStdString() : std::string());
        if (static_cast<int>(active.size()) < m_times) {
            Press();
        } else {
            m_input.Key("Escape");
            Finish();
        }
    }
    void Press() {
        m_taken = false;
        m_since.start();
        m_input.Key(std::string(1, m_letter));
    }
    void Finish() {
        m_done = true;
        m_timer.stop();
    }

    xtest::Input& m_input;
    const char m_letter;
    const int m_times;
    QTimer m_timer;
    QPointer<QMenu> m_menu;
    bool m_taken = false;
    QElapsedTimer m_since;
    bool m_done = false;
};

class MenuLettersOnXDisplay : public ProgramWindowsOnXTest {
protected:
    MenuLettersOnXDisplay() : ProgramWindowsOnXTest("orlotvn-menulettersonx") {}
    ~MenuLettersOnXDisplay() override {
        run.reset();
        SetDocumentPrinting(formerPrinting);
        ARecordPane::SetDialer(nullptr);
    }

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        // With the tables of security: the user administers a database nobody has secured.
        MakeDatabase("Club", [](ADBFileSet&, ADatabase& db) {
            ASSERT_TRUE(CreateSecurityTables());
            ASSERT_NE(GetOrCreateUserId(nullptr), 0);
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName("Adams");
            r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", ""));
            ASSERT_TRUE(db.AddRecord(r));
            for (const char* last : {"Baker", "Clark"}) AddContact(db, last);
        });
        // The dialogs of data exchange and printing as the program has them.
        ASSERT_NO_FATAL_FAILURE(StartProgram(path, [&](Run& r) { r.windows.SetDialogs(&exchange); }));
        exchange.SetParent(frame);
        ARecordPane::SetDialer([this](QWidget*, const QString& number, const QString&) {
            dialled.push_back(number.toStdString());
            return true;
        });
    }

    // The windows of the program on the screen.
    int ShownWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w)) ++n;
        return n;
    }

    AExchangeDialogs exchange;
    APrintCommands printing;
    ADocumentPrinting* formerPrinting = SetDocumentPrinting(&printing);
    std::vector<std::string> dialled;
};

// Alt+F and a letter: what comes up is the command of that letter, closed with Escape (the
// question of Administer answered No).
TEST_F(MenuLettersOnXDisplay, DISABLED_AltFAndALetterRunsTheCommandOfThatLetter) {
    std::vector<std::string> shown;
    answers.onAnswer = [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        shown.push_back(box ? box->text().toStdString() : w->windowTitle().toStdString());
    };
    const struct {
        const char* letter;
        const char* shown;  // the title of the window that comes, or the question it asks
    } cases[] = {
        {"m", "You are about to set the user/group access privileges for this database.  Do you want to continue?"},
        {"i", "Import"},
        {"r", "ORLO Telvan"},  // the Preferences sheet, under the program's name
        {"l", "Print Labels"},
        {"d", "Delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        shown.clear();
        answers.Queue({{"key:Escape"}});
        ASSERT_NO_FATAL_FAILURE(Menu("f", c.letter));
        EXPECT_TRUE(WaitOnDisplay([&] { return answers.Done(); }, 30000)) << "nothing came";
        WaitForTheCommandsEnd();
        EXPECT_EQ(shown, std::vector<std::string>{c.shown});
    }
}

// P is the letter of two items of the Record menu (Print record, Dial Primary Number) and of the
// List window's right-button menu (Search Phone Numbers, Paste Record(s)). Pressed again and
// again it moves the highlight from one to the other that can be chosen and round again, stays
// on the only one that can, and the menu stays: nothing runs.
TEST_F(MenuLettersOnXDisplay, DISABLED_ALetterTwoItemsShareMovesBetweenThemAndRunsNeither) {
    ASSERT_TRUE(WaitOnDisplay([&] { return record->windowTitle().endsWith("Adams"); }))
        << record->windowTitle().toStdString();
    const std::string print = "&Print record", dial = "Dial &Primary Number...\tF3";
    const std::string search = "Search &Phone Numbers...";
    struct Case {
        const char* what;
        bool recordMenu;    // else the List window's right-button menu
        bool withPrinter;   // Print record can be chosen
        std::vector<std::string> active;
    };
    const Case cases[] = {
        {"the Record menu, Print record off", true, false, {dial, dial, dial}},
        {"the Record menu", true, true, {print, dial, print}},
        {"the List window's right-button menu, Paste Record(s) off", false, false, {search, search, search}},
    };
    const int windows = ShownWindows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDocumentPrinting(c.withPrinter ? &printing : nullptr);
        const auto main = static_cast<xcb_window_t>(frame->winId());
        ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(main); }, 5000)) << "the keyboard is elsewhere";
        LetterPresses presses(input, 'p', static_cast<int>(c.active.size()));
        if (c.recordMenu) {
            input.Key("alt+r");
        } else {
            const QRect rows = list->viewport()->rect();
            input.Click(list->viewport()->mapToGlobal(QPoint(rows.width() / 2, rows.height() - 10)), 3);
        }
        EXPECT_TRUE(WaitOnDisplay([&] { return presses.Done(); }, 60000));
        EXPECT_FALSE(presses.gaveUp);
        EXPECT_FALSE(presses.closedByItself);
        EXPECT_EQ(presses.active, c.active);
        ASSERT_TRUE(WaitOnDisplay([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        // The menu bar gives up the keyboard with a second Escape.
        if (c.recordMenu) input.Key("Escape");
        EXPECT_TRUE(dialled.empty());
        EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(ShownWindows(), windows);
    }
}

}  // namespace menulettersonx
