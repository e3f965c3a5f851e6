// The main window without a database: which commands are on, the bars and their switches, the
// hints in the information line, the alphabet bar's letter buttons, the panes and the title.
#include "shell/ui/AMainFrame.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFrame>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QIcon>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <vector>

#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MButtons.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MToolBar.h"
#include "platform/Paths.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/HelpService.h"
#include "platform/ui/QtServices.h"
#include "resources/resource_ids.h"
#include "shell/ui/AAboutDialog.h"
#include "shell/ui/AStatusBar.h"
#include "shell/ui/AToolbarPictures.h"
#include "shell/ui/AToolbarsDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
        theIniFile.DeleteSection("ORLO Telvan");
    }
    bool Enabled(AMainFrame& f, int id) {
        f.UpdateCommands();
        return f.Action(id) && f.Action(id)->isEnabled();
    }
};

TEST_F(FrameTest, CommandsOfLaterWindowsStayOffAndTheFramesOwnWork) {
    AMainFrame frame;
    frame.show();
    // Windows that belong to later parts are not offered.
    for (int id : {ID_FILE_PRINT_LABELS, ID_LIST_FIND, ID_RECORD_NEW, ID_DIAL_PAD,
                   ID_MODEM_SETTINGS, ID_FILE_IMPORT, ID_HELP_NEWSLETTER})
        EXPECT_FALSE(Enabled(frame, id)) << id;
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_DELETE, ID_FILE_REBUILD_INDEXES, ID_APP_EXIT,
                   ID_FILE_PREFERENCES, ID_VIEW_TOOLBARS, ID_APP_ABOUT, ID_SECURITY_STATUS})
        EXPECT_TRUE(Enabled(frame, id)) << id;
    // Split and tiling need both panes.
    EXPECT_FALSE(Enabled(frame, ID_WINDOW_SPLIT));
    EXPECT_FALSE(frame.RunCommand(ID_FILE_IMPORT));

    // Edit commands follow the focused edit.
    QLineEdit edit(&frame);
    edit.show();
    edit.setFocus();
    uitest::Pump();
    EXPECT_FALSE(Enabled(frame, ID_EDIT_CUT));
    EXPECT_FALSE(Enabled(frame, ID_EDIT_SELECT_ALL));
    edit.setText(QStringLiteral("Ann Lee"));
    EXPECT_TRUE(Enabled(frame, ID_EDIT_SELECT_ALL));
    ASSERT_TRUE(frame.RunCommand(ID_EDIT_SELECT_ALL));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("Ann Lee"));
    ASSERT_TRUE(frame.RunCommand(ID_EDIT_CUT));
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(Enabled(frame, ID_EDIT_UNDO));
}

TEST_F(FrameTest, TelephonysCommandsAndHangUpRunOnceInstalled) {
    AMainFrame frame;
    frame.show();
    std::vector<int> ran;
    int hangUps = 0;
    frame.HangUp();  // nothing installed: nothing to stop
    frame.AddCommandHandler({ID_DIAL_PAD, ID_MODEM_SETTINGS}, [&](int id) {
        ran.push_back(id);
        return true;
    });
    frame.SetHangUpRoutine([&] { ++hangUps; });
    EXPECT_TRUE(Enabled(frame, ID_DIAL_PAD));
    EXPECT_TRUE(Enabled(frame, ID_MODEM_SETTINGS));
    ASSERT_TRUE(frame.RunCommand(ID_DIAL_PAD));
    ASSERT_TRUE(frame.RunCommand(ID_MODEM_SETTINGS));
    EXPECT_EQ(ran, (std::vector<int>{ID_DIAL_PAD, ID_MODEM_SETTINGS}));
    frame.HangUp();
    EXPECT_EQ(hangUps, 1);
}

TEST_F(FrameTest, BarSwitchesAreStoredAndHintsShowForFiveSeconds) {
    AMainFrame frame;
    frame.show();
    ASSERT_NE(frame.Toolbar(), nullptr);
    ASSERT_NE(frame.AlphabetBar(), nullptr);
    ASSERT_NE(frame.StatusBar(), nullptr);
    EXPECT_FALSE(frame.AlphabetBar()->isEnabled());  // no List window yet

    frame.ShowCommandHint(ID_ALPHA_LETTER_BASE + 3);
    EXPECT_TRUE(frame.StatusBar()->IsTemporaryShown());
    EXPECT_EQ(frame.StatusBar()->TemporaryMessage(), QStringLiteral("Locate alphabetic record."));
    frame.ShowCommandHint(0);  // an item without a hint ends it at once
    EXPECT_FALSE(frame.StatusBar()->IsTemporaryShown());

    ASSERT_TRUE(frame.RunCommand(ID_VIEW_ALPHABET_BAR));
    EXPECT_EQ(frame.AlphabetBar(), nullptr);
    EXPECT_FALSE(theIniFile.GetBool("ORLO Telvan", "ShowAlphabet", true));
    ASSERT_TRUE(frame.RunCommand(ID_VIEW_STATUS_BAR));
    EXPECT_EQ(frame.StatusBar(), nullptr);
    EXPECT_FALSE(theIniFile.GetBool("ORLO Telvan", "ShowDil", true));
    frame.UpdateCommands();
    EXPECT_FALSE(frame.Action(ID_VIEW_STATUS_BAR)->isChecked());

    // A new window takes the stored switches.
    AMainFrame next;
    EXPECT_EQ(next.AlphabetBar(), nullptr);
    EXPECT_EQ(next.StatusBar(), nullptr);
    EXPECT_NE(next.Toolbar(), nullptr);
}

// The information line is the window's bottom strip, whatever bars were switched off and on:
// nothing lies under it or over it.
TEST_F(FrameTest, TheInformationLineIsTheBottomStripOfTheWindow) {
    AMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        AStatusBar* bar = frame.StatusBar();
        ASSERT_NE(bar, nullptr);
        // The window lays itself out again once the bars changed.
        uitest::WaitUntil([&] {
            return bar->isVisible() && bar->mapTo(&frame, QPoint(0, bar->height() - 1)).y() == frame.height() - 1 &&
                   bar->width() == frame.width();
        });
        const QRect line(bar->mapTo(&frame, QPoint(0, 0)), bar->size());
        EXPECT_EQ(line.bottom(), frame.height() - 1);
        EXPECT_EQ(line.width(), frame.width());
        for (int x : {2, frame.width() / 2, frame.width() - 3}) {
            QWidget* at = frame.childAt(x, line.center().y());
            EXPECT_TRUE(at == bar || bar->isAncestorOf(at)) << x << " " << (at ? at->metaObject()->className() : "nothing");
        }
    };
    check("as started");
    ASSERT_TRUE(frame.RunCommand(ID_VIEW_STATUS_BAR));
    ASSERT_TRUE(frame.RunCommand(ID_VIEW_STATUS_BAR));
    check("information line off and on");
    ASSERT_TRUE(frame.RunCommand(ID_VIEW_ALPHABET_BAR));
    check("alphabet bar off");
    ASSERT_TRUE(frame.RunCommand(ID_VIEW_ALPHABET_BAR));
    check("alphabet bar on again");
}

// The bars' buttons are for the mouse: when the window comes to the front with nothing focused,
// and while Tab walks through it, no toolbar or alphabet button takes the keyboard (a key meant
// for the panes would run the button's command).
TEST_F(FrameTest, TheBarsButtonsNeverTakeTheKeyboard) {
    AMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    auto onABar = [&](QWidget* w) {
        return w && ((frame.Toolbar() && frame.Toolbar()->isAncestorOf(w)) ||
                     (frame.AlphabetBar() && frame.AlphabetBar()->isAncestorOf(w)));
    };
    EXPECT_FALSE(onABar(QApplication::focusWidget()));
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &frame, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_FALSE(onABar(focus)) << "Tab " << i + 1 << ": " << focus->property("commandId").toInt();
    }
}

// The main window opens no larger than the screen, with its size from the settings or without
// one, so that its information line and the Record window's right side are on the screen.
TEST_F(FrameTest, TheWindowFitsTheScreen) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (int stored : {0, 4000}) {
        SCOPED_TRACE(stored);
        if (stored) {
            theIniFile.WriteInt("ORLO Telvan", "Width", stored);
            theIniFile.WriteInt("ORLO Telvan", "Height", stored);
        }
        AMainFrame frame;
        EXPECT_LE(frame.width(), room.width());
        EXPECT_LE(frame.height(), room.height());
        EXPECT_GE(frame.width(), 320);
    }
    // A smaller stored size stays as it is.
    theIniFile.WriteInt("ORLO Telvan", "Width", 500);
    theIniFile.WriteInt("ORLO Telvan", "Height", 400);
    AMainFrame frame;
    EXPECT_EQ(frame.size(), QSize(500, 400));
}

// The divider goes wherever it is dragged between the two panes' far edges, side by side and
// stacked: at the near edge the List window keeps nothing; at the far edge, as with a stored size
// beyond the window, the Record window keeps a strip of one caption button's width (stacked: its
// caption line) inside its frame, and the stored size keeps its value for a larger window.
TEST_F(FrameTest, TheDividerGoesToEitherEdgeAndTheRecordWindowKeepsItsStrip) {
    auto* list = new QLabel(QStringLiteral("list"));
    auto* record = new QLabel(QStringLiteral("record"));
    AMainFrame frame;
    frame.resize(1000, 800);
    frame.show();
    frame.SetListPane(list);
    frame.SetRecordPane(record);
    uitest::Pump();
    QWidget* listPlace = list->parentWidget();
    QWidget* recordPlace = record->parentWidget();
    MDivider* divider = frame.Divider();
    ASSERT_NE(divider, nullptr);
    const int border = 2 * qobject_cast<QFrame*>(recordPlace)->frameWidth();
    const int caption = recordPlace->findChild<QWidget*>(QStringLiteral("paneCaptionBar"))->sizeHint().height();
    const int button = recordPlace->findChild<QWidget*>(QStringLiteral("paneMaximize"))->width();
    ASSERT_GT(button, 0);
    struct Case {
        const char* name;
        bool stacked;
        int stored;     // the stored width (stacked: height) of the List window
        int dragTo;     // then the divider dragged this far past either edge
    } const cases[] = {
        {"side by side, beyond any screen", false, 2147483647, -100000},
        {"side by side, beyond the window", false, 5000, 100000},
        {"stacked, beyond the window", true, 5000, -100000},
        {"stacked, none", true, 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* key = c.stacked ? "ResizeY" : "ResizeX";
        theIniFile.WriteInt("ORLO Telvan", key, c.stored);
        ASSERT_TRUE(frame.RunCommand(c.stacked ? ID_WINDOW_TILE_HORIZONTAL : ID_WINDOW_TILE_VERTICAL));
        uitest::Pump();
        auto along = [&](const QSize& s) { return c.stacked ? s.height() : s.width(); };
        auto at = [&](const QPoint& p) { return c.stacked ? p.y() : p.x(); };
        const int room = along(frame.Panes()->size()), thickness = along(divider->size());
        const int strip = border + (c.stacked ? caption : button);
        if (c.stored > 0) EXPECT_EQ(along(recordPlace->size()), strip);
        else EXPECT_EQ(along(listPlace->size()), 0);
        EXPECT_EQ(along(listPlace->size()) + thickness + along(recordPlace->size()), room);
        EXPECT_EQ(theIniFile.GetInt("ORLO Telvan", key, 1), c.stored);
        // The drag's outline stops at the panes' far edges, nowhere before.
        EXPECT_EQ(at(divider->DragRect(100000).topLeft()), room - thickness);
        EXPECT_EQ(at(divider->DragRect(-100000).topLeft()), 0);

        // Dragged with the mouse past an edge: the bar stops there and its place is stored.
        const QPoint grip = divider->rect().center();
        const QPoint to = grip + (c.stacked ? QPoint(0, c.dragTo) : QPoint(c.dragTo, 0));
        QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), divider->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(divider, &move);
        QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, to);
        uitest::Pump();
        const bool far = c.dragTo > 0;
        EXPECT_EQ(theIniFile.GetInt("ORLO Telvan", key, -1), far ? room - thickness : 0);
        EXPECT_EQ(along(listPlace->size()), far ? room - thickness - strip : 0);
        EXPECT_EQ(along(recordPlace->size()), far ? strip : room - thickness);
        EXPECT_EQ(at(recordPlace->geometry().topLeft()), at(divider->geometry().topLeft()) + thickness);

        // A larger window gives the List window the stored size back, up to the strip.
        frame.resize(1100, 900);
        uitest::Pump();
        const int larger = along(frame.Panes()->size());
        EXPECT_EQ(along(listPlace->size()), far ? room - thickness : 0);
        EXPECT_EQ(along(recordPlace->size()), larger - thickness - along(listPlace->size()));
        frame.resize(1000, 800);
        uitest::Pump();
    }
}

TEST_F(FrameTest, AlphabetButtonFollowsTheLettersPlace) {
    theWinIni.WriteInt("intl", "iCountry", 49);
    AMainFrame frame;
    frame.SetAlphabetBarState(true, true, QStringLiteral("Ö"));
    EXPECT_TRUE(frame.AlphabetBar()->isEnabled());
    EXPECT_EQ(frame.CheckedAlphabetButton(), ID_ALPHA_LETTER_BASE + 16);  // "AÄBCDEFGHIJKLMNOÖ"
    frame.SetAlphabetBarState(true, true, QStringLiteral("7"));
    EXPECT_EQ(frame.CheckedAlphabetButton(), ID_ALPHA_FIRST);
    frame.SetAlphabetBarState(false, false, QString());
    EXPECT_EQ(frame.CheckedAlphabetButton(), 0);
    theWinIni.DeleteKey("intl", "iCountry");
}

// The alphabet bar is built again when the country of the settings asks for other letters
// while the program runs, so that a letter's button types that letter; a change of another
// setting leaves the bar as it is.
TEST_F(FrameTest, AlphabetBarTakesTheLettersOfANewCountry) {
    theWinIni.DeleteKey("intl", "iCountry");
    AMainFrame frame;
    frame.show();
    frame.SetAlphabetBarState(true, true, QStringLiteral("B"));
    ASSERT_EQ(frame.CheckedAlphabetButton(), ID_ALPHA_LETTER_BASE + 1);
    MToolBar* const before = frame.AlphabetBar();
    const int buttons = before->Buttons().GetCount();
    auto eventually = [](const std::function<bool()>& done) { return uitest::WaitUntil(done); };
    const int broadcasts = MIntlWatcher::Instance().Broadcasts();
    ASSERT_TRUE(theWinIni.WriteString("intl", "sShortDate", "d.M.yy"));
    ASSERT_TRUE(eventually([&] { return MIntlWatcher::Instance().Broadcasts() > broadcasts; }));
    EXPECT_EQ(frame.AlphabetBar(), before);

    ASSERT_TRUE(theWinIni.WriteInt("intl", "iCountry", 49));  // "AÄBC...": B is the third
    ASSERT_TRUE(eventually([&] { return frame.CheckedAlphabetButton() == ID_ALPHA_LETTER_BASE + 2; }));
    EXPECT_EQ(frame.AlphabetBar()->Buttons().GetCount(), buttons + 3);
    EXPECT_TRUE(frame.AlphabetBar()->isEnabled());
    theWinIni.DeleteKey("intl", "iCountry");
    theWinIni.DeleteKey("intl", "sShortDate");
    ASSERT_TRUE(eventually([&] { return frame.CheckedAlphabetButton() == ID_ALPHA_LETTER_BASE + 1; }));
}

TEST_F(FrameTest, PanesTakeTheirPlacesWithTheStoredOrientation) {
    theIniFile.WriteInt("ORLO Telvan", "ResizeX", 250);
    theIniFile.WriteInt("ORLO Telvan", "ResizeY", 150);
    AMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    auto* list = new QLabel(QStringLiteral("list"));
    auto* record = new QLabel(QStringLiteral("record"));
    frame.SetListPane(list);
    EXPECT_FALSE(Enabled(frame, ID_WINDOW_SPLIT));
    frame.SetRecordPane(record);
    uitest::Pump();
    EXPECT_TRUE(Enabled(frame, ID_WINDOW_TILE_HORIZONTAL));
    ASSERT_NE(frame.Divider(), nullptr);
    EXPECT_FALSE(frame.Divider()->IsHorizontal());
    // Side by side: the List window's stored width, the divider, the Record window the rest.
    QWidget* listPlace = list->parentWidget();
    QWidget* recordPlace = record->parentWidget();
    EXPECT_EQ(listPlace->geometry(), QRect(0, 0, 250, frame.Panes()->height()));
    EXPECT_EQ(frame.Divider()->x(), 250);
    EXPECT_EQ(recordPlace->x(), frame.Divider()->geometry().right() + 1);
    EXPECT_EQ(recordPlace->geometry().right(), frame.Panes()->width() - 1);
    // A wider window widens the Record window only.
    frame.resize(1000, 600);
    uitest::Pump();
    EXPECT_EQ(listPlace->width(), 250);
    EXPECT_EQ(recordPlace->geometry().right(), frame.Panes()->width() - 1);
    ASSERT_TRUE(frame.RunCommand(ID_WINDOW_TILE_HORIZONTAL));
    EXPECT_TRUE(frame.PanesStacked());
    EXPECT_TRUE(frame.Divider()->IsHorizontal());
    EXPECT_EQ(listPlace->geometry(), QRect(0, 0, frame.Panes()->width(), 150));
    EXPECT_EQ(frame.Divider()->y(), 150);
    EXPECT_EQ(recordPlace->y(), frame.Divider()->geometry().bottom() + 1);
    EXPECT_TRUE(theIniFile.GetBool("ORLO Telvan", "DisplayHorizontal", false));
    // A maximised pane takes the whole place, without the divider.
    frame.MaximizePane(recordPlace);
    EXPECT_EQ(recordPlace->geometry(), frame.Panes()->rect());
    EXPECT_FALSE(frame.Divider()->isVisible());
    frame.RestorePanes();
    EXPECT_TRUE(frame.Divider()->isVisible());
    EXPECT_EQ(frame.Divider()->y(), 150);
    frame.UpdateCommands();
    EXPECT_TRUE(frame.Action(ID_WINDOW_TILE_HORIZONTAL)->isChecked());
    frame.SetRecordPane(nullptr);
    EXPECT_FALSE(Enabled(frame, ID_WINDOW_TILE_VERTICAL));
    EXPECT_EQ(frame.Divider(), nullptr);  // the divider goes with the second pane
    EXPECT_EQ(listPlace->geometry(), frame.Panes()->rect());
    delete record;

    frame.SetDatabase(QStringLiteral("/d/Phones.db"), QStringLiteral("Office"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("ORLO Telvan - [Office]"));
}

// The Window menu lists the open windows in the order they were opened, the active one checked;
// choosing one from the keyboard gives it the keyboard, and takes the maximised place of the
// other one.
TEST_F(FrameTest, TheWindowMenuListsThePanesAndActivatesTheChosenOne) {
    AMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QMenu* windowMenu = nullptr;
    for (QAction* top : frame.menuBar()->actions())
        if (top->text() == "&Window") windowMenu = top->menu();
    ASSERT_NE(windowMenu, nullptr);
    // Alt+W, then the entry's number; the texts and checks of the entries as the menu showed them.
    auto choose = [&](Qt::Key item, QStringList* shown = nullptr) {
        QTest::keyClick(&frame, Qt::Key_W, Qt::AltModifier);
        ASSERT_EQ(uitest::WaitForPopup(), windowMenu);
        if (shown)
            for (QAction* entry : windowMenu->actions())
                if (entry->text().startsWith("&1 ") || entry->text().startsWith("&2 "))
                    *shown << (entry->isChecked() ? "[x] " : "[ ] ") + entry->text();
        QTest::keyClick(windowMenu, item);
        ASSERT_TRUE(uitest::WaitForNoPopup());
    };
    QStringList shown;
    choose(Qt::Key_Escape, &shown);
    EXPECT_TRUE(shown.isEmpty());  // no windows, no list

    auto* list = new QLineEdit(QStringLiteral("list"));
    list->setWindowTitle(QStringLiteral("List"));
    auto* record = new QLineEdit(QStringLiteral("record"));
    record->setWindowTitle(QStringLiteral("Record - Ann & Bob Lee"));
    frame.SetListPane(list);
    frame.SetRecordPane(record);
    uitest::Pump();
    // The Record window, opened last, is the active one.
    choose(Qt::Key_1, &shown);
    EXPECT_EQ(shown, (QStringList{"[ ] &1 List", "[x] &2 Record - Ann && Bob Lee"}));
    EXPECT_EQ(QApplication::focusWidget(), list);
    shown.clear();
    choose(Qt::Key_2, &shown);
    EXPECT_EQ(shown, (QStringList{"[x] &1 List", "[ ] &2 Record - Ann && Bob Lee"}));
    EXPECT_EQ(QApplication::focusWidget(), record);

    // The Record window maximised: choosing the List window shows it in that place.
    frame.MaximizePane(record->parentWidget());
    uitest::Pump();
    ASSERT_FALSE(list->isVisible());
    choose(Qt::Key_1);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(record->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), list);
    frame.RestorePanes();
    frame.SetRecordPane(nullptr);
    frame.SetListPane(nullptr);
    delete record;
    delete list;
}

// A menu's hint goes with the menu: closing it ends the hint at once, and the date, time and
// message come back.
TEST_F(FrameTest, AMenusHintEndsWhenTheMenuCloses) {
    AMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    AStatusBar* bar = frame.StatusBar();
    ASSERT_NE(bar, nullptr);
    bar->SetMessage(QStringLiteral("3 of 8 records selected."));
    QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier);
    QWidget* file = uitest::WaitForPopup();
    ASSERT_NE(file, nullptr);
    QTest::keyClick(file, Qt::Key_Down);
    uitest::WaitUntil([&] { return bar->IsTemporaryShown(); });
    EXPECT_TRUE(bar->IsTemporaryShown());
    EXPECT_FALSE(bar->TemporaryMessage().isEmpty());
    QTest::keyClick(file, Qt::Key_Escape);
    QTest::keyClick(frame.menuBar(), Qt::Key_Escape);
    uitest::WaitForNoPopup();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(bar->IsTemporaryShown());
    EXPECT_EQ(bar->Message(), QStringLiteral("3 of 8 records selected."));
    for (QWidget* pane : bar->findChildren<MDil*>()) EXPECT_TRUE(pane->isVisible());
}

// While one pane fills the client area (its caption's maximise button), Split is not checked
// and the two Tile commands are off; restoring the pane brings both back.
TEST_F(FrameTest, WhileAPaneFillsTheWindowSplitIsUncheckedAndTileIsOff) {
    AMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    frame.SetListPane(new QLabel(QStringLiteral("list")));
    auto* record = new QLabel(QStringLiteral("record"));
    frame.SetRecordPane(record);
    uitest::Pump();
    QToolButton* maximize = nullptr;
    for (auto* button : frame.findChildren<QToolButton*>(QStringLiteral("paneMaximize")))
        if (button->parentWidget()->parentWidget()->isAncestorOf(record)) maximize = button;
    ASSERT_NE(maximize, nullptr);
    for (bool zoomed : {true, false}) {
        SCOPED_TRACE(zoomed ? "record pane maximised" : "restored");
        QTest::mouseClick(maximize, Qt::LeftButton);
        uitest::Pump();
        ASSERT_EQ(frame.ListPane()->isVisible(), !zoomed);
        EXPECT_TRUE(Enabled(frame, ID_WINDOW_SPLIT));
        EXPECT_EQ(frame.Action(ID_WINDOW_SPLIT)->isChecked(), !zoomed);
        EXPECT_EQ(Enabled(frame, ID_WINDOW_TILE_VERTICAL), !zoomed);
        EXPECT_EQ(Enabled(frame, ID_WINDOW_TILE_HORIZONTAL), !zoomed);
    }
    frame.SetRecordPane(nullptr);
    delete record;
}

TEST_F(FrameTest, ToolbarsDialogWritesAllKeysOnOkAndNothingOnCancel) {
    AMainFrame frame;
    frame.show();
    uitest::RunModal([&] { return frame.RunCommand(ID_VIEW_TOOLBARS) ? 1 : 0; },
                     [](QWidget* d) { uitest::Click(d, IDCANCEL); });
    {
        MStringHandle untouched(theIniFile.GetString("ORLO Telvan", "LargeToolbar", "absent"));
        EXPECT_STREQ(untouched->GetText(), "absent");
    }
    uitest::RunModal([&] { return frame.RunCommand(ID_VIEW_TOOLBARS) ? 1 : 0; }, [](QWidget* d) {
        auto* list = uitest::ControlAs<MCheckListBox>(d, IDC_TOOLBAR_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 5);
        EXPECT_TRUE(list->IsChecked(1));
        // A click on the alphabet bar's line takes its tick away, and the line shows it.
        auto tick = [list](int row) {
            QRect line = list->visualItemRect(list->item(row));
            return list->viewport()->grab(QRect(line.left(), line.top(), list->GetTextIndent() + 14, line.height())).toImage();
        };
        QImage ticked = tick(1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        EXPECT_FALSE(list->IsChecked(1));  // no alphabet bar
        EXPECT_NE(tick(1), ticked);
        EXPECT_EQ(tick(0), ticked);
        uitest::SaveScreenshot(d, "shell_toolbars");
        uitest::Click(uitest::Control(d, IDC_LARGE_BUTTONS));
        uitest::Click(d, IDOK);
    });
    for (const char* key : {"ShowToolbar", "ShowAlphabet", "ShowDil", "ShowRecordButtonBar", "ShowRecordCommandBar",
                            "ColorToolbar", "LargeToolbar", "ToolTips"}) {
        MStringHandle value(theIniFile.GetString("ORLO Telvan", key, "absent"));
        EXPECT_STRNE(value->GetText(), "absent") << key;
    }
    EXPECT_FALSE(theIniFile.GetBool("ORLO Telvan", "ShowAlphabet", true));
    EXPECT_TRUE(theIniFile.GetBool("ORLO Telvan", "LargeToolbar", false));
    EXPECT_EQ(frame.AlphabetBar(), nullptr);
    ASSERT_NE(frame.Toolbar(), nullptr);
    EXPECT_EQ(frame.Toolbar()->height(), 37);
    // New shows its large colour picture.
    const MToolBarButtons& buttons = frame.Toolbar()->Buttons();
    ASSERT_GE(buttons.FindCommand(ID_FILE_NEW), 0);
    EXPECT_EQ(buttons.GetButton(buttons.FindCommand(ID_FILE_NEW))->iconId, 335u);
}


// The toolbar's pictures come from the desktop's icon theme by their freedesktop names; where
// the theme has none, from our own pictures; with Large Buttons every picture is large.
TEST_F(FrameTest, ToolbarPicturesComeFromTheIconThemeWithOurOwnAsFallbackAtBothSizes) {
    testsupport::TempDir themes;
    std::filesystem::create_directories(themes / "orlotest" / "24x24");
    {
        std::ofstream index(themes / "orlotest" / "index.theme");
        index << "[Icon Theme]\nName=orlotest\nDirectories=24x24\n\n[24x24]\nSize=24\nType=Scalable\nMinSize=8\nMaxSize=64\n";
    }
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((themes / "orlotest" / "24x24" / "edit-cut.png").string())));
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.str())});
    QIcon::setThemeName(QStringLiteral("orlotest"));

    EXPECT_STREQ(ToolbarIconName(ID_EDIT_CUT), "edit-cut");
    EXPECT_STREQ(ToolbarIconName(ID_EDIT_PASTE), "edit-paste");
    EXPECT_STREQ(ToolbarIconName(ID_HELP_CONTENTS), "help-contents");
    for (bool large : {false, true}) {
        theIniFile.WriteBool("ORLO Telvan", "LargeToolbar", large);
        AMainFrame frame;
        ASSERT_NE(frame.Toolbar(), nullptr);
        const int size = large ? 24 : 16;
        int checked = 0;
        const MToolBarButtons& buttons = frame.Toolbar()->Buttons();
        for (int i = 0; i < buttons.GetCount(); ++i) {
            const MTBButtonRecord* button = buttons.GetButton(i);
            const int id = button->Command16();
            if (button->kind != kTBKindIcon || id == 0) continue;
            ++checked;
            const QIcon icon = frame.Toolbar()->IconFor(static_cast<int>(button->iconId));
            EXPECT_EQ(icon.actualSize(QSize(size, size)), QSize(size, size)) << id << " large " << large;
            const QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            const QColor middle = shown.pixelColor(size / 2, size / 2);
            if (id == ID_EDIT_CUT) {
                EXPECT_EQ(middle, QColor(255, 0, 0)) << "the theme's picture";
                continue;
            }
            const char* name = ToolbarIconName(id);
            if (name && QIcon::hasThemeIcon(QString::fromLatin1(name))) continue;  // a system theme fills it in
            const QImage own = OwnToolbarPicture(id, size).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(shown, own) << id << " large " << large;
        }
        EXPECT_GE(checked, 17);
    }
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

// The keyboard reaches every menu item: within the menu bar and within each menu no letter
// is underlined twice but P of the Record menu (Print record, Dial Primary Number), which
// only moves between the two, and Alt with a menu's letter and then an item's letter runs the
// item.
TEST_F(FrameTest, MenuLettersAreUniqueAndRunTheirItems) {
    AMainFrame frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    auto letter = [](const QString& text) {
        int at = text.indexOf('&');
        while (at >= 0 && at + 1 < text.size() && text[at + 1] == '&') at = text.indexOf('&', at + 2);
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
    };
    std::map<QChar, QString> menus;
    std::vector<std::string> shared;
    for (QAction* top : frame.menuBar()->actions()) {
        QChar key = letter(top->text());
        ASSERT_FALSE(key.isNull()) << top->text().toStdString();
        EXPECT_TRUE(menus.emplace(key, top->text()).second) << top->text().toStdString();
        std::map<QChar, QString> items;
        for (QAction* item : top->menu()->actions()) {
            QChar k = letter(item->text().section('\t', 0, 0));
            if (k.isNull()) continue;
            auto [it, fresh] = items.emplace(k, item->text());
            if (!fresh)
                shared.push_back(top->text().toStdString() + ": " + it->second.toStdString() + " and " +
                                 item->text().toStdString());
        }
    }
    EXPECT_EQ(shared, std::vector<std::string>{"&Record: &Print record and Dial &Primary Number...\tF3"});
    // The Record menu shows the Record window's keys.
    QStringList record;
    for (QAction* top : frame.menuBar()->actions())
        if (top->text() == "&Record")
            for (QAction* item : top->menu()->actions()) record << item->text().section('\t', 1);
    for (const char* key : {"F3", "F4", "F5", "Enter", "Esc"}) EXPECT_TRUE(record.contains(key)) << key;
    // Options is the Edit menu's last item, after the clipboard layouts; the File menu has none.
    std::map<QString, QStringList> items;
    for (QAction* top : frame.menuBar()->actions())
        for (QAction* item : top->menu()->actions())
            if (item->data().toInt() != 0) items[top->text()] << item->text();
    ASSERT_FALSE(items["&Edit"].isEmpty());
    EXPECT_EQ(items["&Edit"].back(), "Opt&ions...");
    EXPECT_EQ(items["&Edit"][items["&Edit"].size() - 2], "&Hotkey && Clipboard Layouts...");
    EXPECT_FALSE(items["&File"].contains("Opt&ions..."));

    // Alt+V, B: the alphabet bar goes; Alt+F, X: the program ends.
    ASSERT_NE(frame.AlphabetBar(), nullptr);
    // The menu's keys, then a wait until the item's command has done `done` (Exit closes the
    // window a moment after the menu).
    auto menuKeys = [&](Qt::Key menu, Qt::Key item, const std::function<bool()>& done) {
        QTest::keyClick(&frame, menu, Qt::AltModifier);
        QWidget* popup = uitest::WaitForPopup();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, item);
        ASSERT_TRUE(uitest::WaitForNoPopup());
        uitest::WaitUntil(done);
    };
    menuKeys(Qt::Key_V, Qt::Key_B, [&] { return frame.AlphabetBar() == nullptr; });
    EXPECT_EQ(frame.AlphabetBar(), nullptr);
    EXPECT_FALSE(theIniFile.GetBool("ORLO Telvan", "ShowAlphabet", true));
    bool closing = false;
    QObject::connect(&frame, &AMainFrame::frameClosing, [&closing] { closing = true; });
    menuKeys(Qt::Key_F, Qt::Key_X, [&] { return closing && !frame.isVisible(); });
    EXPECT_TRUE(closing);
    EXPECT_FALSE(frame.isVisible());
}


// About names this system and the version scripts know; the picture's name is drawn whole.
TEST_F(FrameTest, AboutNamesThePlatformAndDrawsTheWholeName) {
    AMainFrame frame;
    frame.show();
    QString version;
    uitest::RunModal([&] { return frame.RunCommand(ID_APP_ABOUT) ? 1 : 0; }, [&](QWidget* about) {
        auto* label = uitest::ControlAs<QLabel>(about, IDC_ABOUT_VERSION);
        ASSERT_NE(label, nullptr);
        version = label->text();
        uitest::SaveScreenshot(about, "shell_about");
        uitest::Click(about, IDOK);
    });
    EXPECT_EQ(version.toStdString(), "Version 5.62 Beta 7 Linux");
    // The name's white letters end inside the picture's text column (which ends at x 466):
    // a clipped name runs up to that edge.
    QImage picture = ASplashDialog::TitlePicture(QString(), QString()).toImage();
    int rightmost = 0;
    for (int y = 40; y < 100; ++y)
        for (int x = 196; x < picture.width(); ++x)
            if (qRed(picture.pixel(x, y)) > 240 && qGreen(picture.pixel(x, y)) > 240 && qBlue(picture.pixel(x, y)) > 240)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 300);
    EXPECT_LT(rightmost, 462);
}

// The information line's date and clock follow the international settings (here a day-first
// long date and a 24-hour clock), the date shortened to fit its pane; a double click on the
// date starts the date program.
TEST(StatusBar, DateAndTimeTakeTheFormOfTheInternationalSettings) {
    theWinIni.WriteString("Intl", "sLongDate", "dddd d MMMM yyyy");
    theWinIni.WriteString("Intl", "iTime", "1");
    theWinIni.WriteString("Intl", "s1159", "");
    theWinIni.WriteString("Intl", "s2359", "");
    CalTimeIniChanged("Intl");
    MScriptedClock clock(CalTime(0, 5, 14, 13, 12, 1998, 0, 0).GetTime());
    testsupport::TempDir dir;
    const std::string marker = (dir / "date-program-started").string();
    ASSERT_TRUE(MIniFile("orlo.ini").WriteString("ORLO", "DateApp", ("touch " + marker).c_str()));
    {
        QWidget host;
        host.resize(700, 40);
        AStatusBar* bar = CreateStatusBar(&host);
        bar->setGeometry(0, 0, 700, bar->sizeHint().height());
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_EQ(bar->TimeText().trimmed().toStdString(), "14:05");
        const std::string date = bar->DateText().toStdString();
        EXPECT_TRUE(date == "Sunday 13 December 1998" || date == "Sun 13 December 1998" || date == "Sun 13 Dec 1998") << date;
        QWidget* datePane = bar->childAt(5, bar->height() / 2);
        ASSERT_NE(datePane, nullptr);
        QTest::mouseClick(datePane, Qt::LeftButton);
        QTest::mouseClick(datePane, Qt::LeftButton);
        EXPECT_TRUE(testsupport::WaitForFile(marker));
        uitest::SaveScreenshot(&host, "shell_information_line");
    }
    theWinIni.DeleteSection("Intl");
    CalTimeIniChanged("Intl");
    MIniFile("orlo.ini").WriteString("ORLO", "DateApp", "");
}

// The clock shows the whole time with its AM or PM text in the main window's information line,
// whatever those texts are; a 24-hour clock has none.
TEST(StatusBar, TheClockHasRoomForItsAmAndPmTexts) {
    struct Case {
        const char* hour24;
        const char* am;
        const char* pm;
        int hour;
        const char* shown;
    };
    const Case cases[] = {
        {"0", nullptr, nullptr, 14, "2:05 PM"},
        {"0", nullptr, nullptr, 10, "10:05 AM"},
        {"0", "vorm.", "nachm.", 22, "10:05 nachm."},
        {"1", "", "", 23, "23:05"},
    };
    for (const Case& c : cases) {
        theWinIni.DeleteSection("Intl");
        theWinIni.WriteString("Intl", "iTime", c.hour24);
        if (c.am) theWinIni.WriteString("Intl", "s1159", c.am);
        if (c.pm) theWinIni.WriteString("Intl", "s2359", c.pm);
        CalTimeIniChanged("Intl");
        MScriptedClock clock(CalTime(0, 5, c.hour, 13, 12, 1998, 0, 0).GetTime());
        AMainFrame frame;
        frame.resize(800, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ASSERT_NE(frame.StatusBar(), nullptr);
        EXPECT_EQ(frame.StatusBar()->TimeText().trimmed().toStdString(), c.shown) << c.shown;
    }
    theWinIni.DeleteSection("Intl");
    CalTimeIniChanged("Intl");
}

TEST(StatusBar, SecondHintReplacesTheFirstAndTheMessageStays) {
    QWidget host;
    AStatusBar* bar = CreateStatusBar(&host);
    bar->SetMessage(QStringLiteral("Ready"));
    bar->ShowTemporaryMessage(QStringLiteral("first"));
    bar->ShowTemporaryMessage(QStringLiteral("second"));
    EXPECT_EQ(bar->TemporaryMessage(), QStringLiteral("second"));
    bar->ShowTemporaryMessage(QString());
    EXPECT_FALSE(bar->IsTemporaryShown());
    EXPECT_EQ(bar->Message(), QStringLiteral("Ready"));
    bar->ShowTemporaryMessage(0);  // nothing shown: harmless
    EXPECT_FALSE(bar->IsTemporaryShown());
}

}  // namespace

namespace {

// A view or document that records what reaches it.
struct RecordingTarget : ACommandTarget {
    std::set<int> owns;
    bool enable = true;
    bool allowClose = true;
    std::vector<int> ran;
    bool UpdateCommand(int id, ACommandUpdate& u) override {
        if (!owns.count(id)) return false;
        u.enabled = enable;
        return true;
    }
    bool OnCommand(int id) override {
        if (!owns.count(id)) return false;
        ran.push_back(id);
        return true;
    }
    bool QueryClose() override { return allowClose; }
};

}  // namespace

TEST_F(FrameTest, CommandsReachTheViewTheRulesNameAndTheDocumentBeforeTheFrame) {
    AMainFrame frame;
    frame.show();
    RecordingTarget list, record, document;
    list.owns = {ID_LIST_DELETE_SELECTIONS, ID_RECORD_NEW};
    record.owns = {ID_RECORD_NEW, ID_RECORD_SAVE};
    document.owns = {ID_FILE_OPEN, ID_RECORD_SAVE};

    // A view's command is off without its view, and the document cannot take it over.
    frame.SetCommandTarget(AMainFrame::TargetSlot::Document, &document);
    EXPECT_FALSE(Enabled(frame, ID_RECORD_SAVE));
    EXPECT_FALSE(frame.RunCommand(ID_RECORD_SAVE));

    frame.SetCommandTarget(AMainFrame::TargetSlot::ListView, &list);
    frame.SetCommandTarget(AMainFrame::TargetSlot::RecordView, &record);
    EXPECT_TRUE(Enabled(frame, ID_RECORD_SAVE));
    EXPECT_TRUE(frame.RunCommand(ID_RECORD_NEW));
    EXPECT_TRUE(frame.RunCommand(ID_LIST_DELETE_SELECTIONS));
    EXPECT_TRUE(frame.RunCommand(ID_FILE_OPEN));
    EXPECT_EQ(record.ran, std::vector<int>{ID_RECORD_NEW});  // the list view does not see it
    EXPECT_EQ(list.ran, std::vector<int>{ID_LIST_DELETE_SELECTIONS});
    EXPECT_EQ(document.ran, std::vector<int>{ID_FILE_OPEN});

    record.enable = false;
    EXPECT_FALSE(Enabled(frame, ID_RECORD_NEW));
    EXPECT_FALSE(frame.RunCommand(ID_RECORD_NEW));
    EXPECT_EQ(record.ran.size(), 1u);

    // A view that refuses to close keeps the program open.
    record.allowClose = false;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    record.allowClose = true;
    frame.SetCommandTarget(AMainFrame::TargetSlot::RecordView, nullptr);
    EXPECT_FALSE(Enabled(frame, ID_RECORD_SAVE));
    frame.SetCommandTarget(AMainFrame::TargetSlot::ListView, nullptr);
    frame.SetCommandTarget(AMainFrame::TargetSlot::Document, nullptr);
    EXPECT_TRUE(frame.close());
}

namespace {

// Opens a top-level menu of the frame with the mouse and clicks the item of `commandId`.
void ClickMenuItem(AMainFrame& frame, const QString& menuTitle, int commandId) {
    QMenuBar* bar = frame.menuBar();
    QMenu* menu = nullptr;
    for (QAction* top : bar->actions())
        if (top->menu() && top->menu()->title() == menuTitle) {
            menu = top->menu();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
        }
    ASSERT_NE(menu, nullptr) << menuTitle.toStdString();
    uitest::WaitUntil([menu] { return menu->isVisible(); });
    ASSERT_TRUE(menu->isVisible());
    for (QAction* item : menu->actions())
        if (item->data().toInt() == commandId) QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    ASSERT_TRUE(uitest::WaitForNoPopup());
}

}  // namespace

TEST_F(FrameTest, HelpMenuAndF1OpenTheTopicOfEachCommand) {
    MScriptedHelp help;
    AMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F1);
    struct Case {
        int command;
        std::uint32_t context, how;
    } cases[] = {
        {ID_HELP_CONTENTS, 0, HELP_CONTENTS},    {ID_HELP_SEARCH, 0, HELP_PARTIALKEY},
        {ID_HELP_USING, 0, HELP_HELPONHELP},     {ID_HELP_TOUR, 1030, HELP_CONTEXT},
        {ID_HELP_TIPS, 1040, HELP_CONTEXT},      {ID_HELP_TROUBLE_SHOOTING, 1020, HELP_CONTEXT},
        {ID_HELP_OFFICE, 1050, HELP_CONTEXT},    {ID_HELP_SUPPORT, 9996, HELP_CONTEXT},
    };
    for (const Case& c : cases) ClickMenuItem(frame, QStringLiteral("&Help"), c.command);
    ASSERT_EQ(help.Requests().size(), std::size(cases) + 1);
    EXPECT_EQ(help.Requests()[0].context, 0u);  // F1
    EXPECT_EQ(help.Requests()[0].command, HELP_CONTENTS);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(help.Requests()[i + 1].context, cases[i].context) << cases[i].command;
        EXPECT_EQ(help.Requests()[i + 1].command, cases[i].how) << cases[i].command;
    }
    EXPECT_TRUE(frame.RunCommand(ID_HELP_PRODUCTS));
    EXPECT_EQ(help.Requests().back().context, 9997u);
}

// Without a browser to start (the offscreen platform of the tests starts none), F1 says where
// the help pages are and which page holds the topic, instead of doing nothing.
TEST_F(FrameTest, HelpWithoutABrowserSaysWhereThePagesAre) {
    MScriptedPrompt prompt;
    AMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F1);
    ClickMenuItem(frame, QStringLiteral("&Help"), ID_HELP_TOUR);
    const std::string folder = DataFilePath("help");
    ASSERT_EQ(prompt.Texts().size(), 2u);
    for (const auto& [text, page] : {std::pair{prompt.Texts()[0], "index.html"}, std::pair{prompt.Texts()[1], "1030.html"}}) {
        EXPECT_NE(text.find(folder), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("open ") + page), std::string::npos) << text;
    }
}

TEST(HelpPages, EveryHelpContextTheProgramUsesHasItsPage) {
    // The contexts named in the sources: SetHelp(n, ...), SetHelpContext(n, ...), WinHelp(n, ...)
    // and the named help constants.
    const QRegularExpression use(QStringLiteral(
        R"((?:SetHelp|SetHelpContext|WinHelp)\(\s*(\d+)|k\w*Help\w*\s*=\s*(\d+))"));
    std::set<std::uint32_t> contexts;
    for (const char* folder : {"shell", "phonebook", "foundation", "database", "printing", "exchange", "telephony", "platform"}) {
        std::filesystem::path root = std::filesystem::path(ORLOTVN_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            auto it = use.globalMatch(QString::fromStdString(text.str()));
            while (it.hasNext()) {
                auto m = it.next();
                std::uint32_t n = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toUInt();
                if (n >= 1000 && n < 0x20000) contexts.insert(n);
            }
        }
    }
    EXPECT_GE(contexts.size(), 15u);  // the scan found the program's uses
    for (std::uint32_t context : contexts) {
        QUrl url = HelpPageUrl(context, HELP_CONTEXT);
        EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("/help/%1.html").arg(context))) << context;
    }
    // Contents, search, help on help, the automatic topics of small dialogs, and a topic
    // without a page, which shows the contents.
    struct Case {
        std::uint32_t context, how;
        const char* page;
    } cases[] = {{0, HELP_CONTENTS, "index.html"},         {3210, HELP_CONTENTS, "index.html"},
                 {0, HELP_PARTIALKEY, "search.html"},      {0, HELP_HELPONHELP, "using.html"},
                 {kDialogHelpBase + 327, HELP_CONTEXT, "index.html"}, {3210, HELP_CONTEXT, "3210.html"},
                 {4242, HELP_CONTEXT, "index.html"}};
    for (const Case& c : cases) {
        QUrl url = HelpPageUrl(c.context, c.how);
        EXPECT_TRUE(url.isLocalFile()) << c.context;
        EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName().toStdString(), c.page) << c.context;
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << c.context;
    }
}

namespace {

// A window as the Record window is at the program's end: its question before a close, and at
// an end that nobody may refuse any more the save of its edit, then reads that meet a record
// another program deleted (its message, as a refresh raises it) and more questions.
class EndingTarget : public ACommandTarget {
public:
    bool UpdateCommand(int, ACommandUpdate&) override { return false; }
    bool OnCommand(int) override { return false; }
    bool QueryClose() override {
        ++asked;
        return ShowPrompt("Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION) != IDCANCEL;
    }
    void SaveForProgramEnd() override {
        answers.push_back(ShowReport("4019-2207: The record was deleted by another user.", "ORLO Telvan", 0));
        answers.push_back(ShowPrompt("Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION));
        answers.push_back(ShowPrompt("Delete this record?", MB_YESNO | MB_ICONQUESTION));
    }
    int asked = 0;
    std::vector<int> answers;
};

// The modal windows put up while it lives, each taken away again at once (with Cancel where it
// has one), so that one put up where none may be fails the test instead of hanging it.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QMessageBox*)> answer = {}) : m_answer(std::move(answer)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last) return;
            m_last = modal;
            auto* box = qobject_cast<QMessageBox*>(modal);
            texts.push_back(box ? box->text().toStdString() : modal->windowTitle().toStdString());
            if (box && m_answer) return m_answer(box);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
        m_poll.start(5);
    }
    std::vector<std::string> texts;

private:
    std::function<void(QMessageBox*)> m_answer;
    QPointer<QWidget> m_last;
    QTimer m_poll;
};

QAbstractButton* Answer(QMessageBox* box, int answer) {
    for (QAbstractButton* b : box->buttons())
        if (b->property("orlotvnAnswer").toInt() == answer) return b;
    return nullptr;
}

}  // namespace

// Once the end is settled (here a signal's, which asks nothing), what comes up meanwhile (a
// refresh's message, a question) is not put on the screen: the end would wait for it, and a
// message that a refresh raises again would hold it for good. Each is answered with what does
// least, its text goes to standard error, and the end goes on.
TEST_F(FrameTest, NothingThatComesOnceTheEndIsSettledIsPutUpOrHoldsIt) {
    MQtServices services;
    AMainFrame frame;
    frame.show();
    EndingTarget target;
    frame.SetCommandTarget(AMainFrame::TargetSlot::Document, &target);
    bool closing = false;
    QObject::connect(&frame, &AMainFrame::frameClosing, [&closing] { closing = true; });
    ModalWatch watch;
    testing::internal::CaptureStderr();
    frame.EndWithoutAsking();
    uitest::WaitUntil([&] { return closing; });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closing);
    EXPECT_TRUE(watch.texts.empty()) << watch.texts.front();
    EXPECT_EQ(target.asked, 0);
    EXPECT_EQ(target.answers, (std::vector<int>{IDOK, IDCANCEL, IDNO}));
    EXPECT_NE(said.find("4019-2207: The record was deleted by another user."), std::string::npos) << said;
    EXPECT_NE(said.find("Delete this record?"), std::string::npos) << said;
    // The end is over: questions are asked again (another frame of a test, a later start).
    EXPECT_FALSE(ProgramEndRequested());
    frame.SetCommandTarget(AMainFrame::TargetSlot::Document, nullptr);
}

// Ends asked while the close's "Save changes?" is up (a script's exit, the window manager's
// closes) ask it once more after Cancel, however many came; so does one that comes after the
// answer while the close asked again is on its way. Cancel again keeps the window; Yes ends it.
TEST_F(FrameTest, EndsAskedDuringTheClosesQuestionAskItOnceMore) {
    MQtServices services;
    AMainFrame frame;
    frame.show();
    EndingTarget target;
    frame.SetCommandTarget(AMainFrame::TargetSlot::Document, &target);
    bool closing = false;
    QObject::connect(&frame, &AMainFrame::frameClosing, [&closing] { closing = true; });
    int answer = IDCANCEL;
    ModalWatch watch([&](QMessageBox* box) {
        if (watch.texts.size() == 1) {
            frame.RequestClose();
            frame.RequestClose();
            frame.PostClose();
            frame.PostClose();
        }
        uitest::Click(Answer(box, answer));
        // After the answer, before the close asked again has come.
        if (watch.texts.size() == 1) QMetaObject::invokeMethod(&frame, [&frame] { frame.RequestClose(); }, Qt::QueuedConnection);
    });
    EXPECT_FALSE(frame.RequestClose());
    ASSERT_TRUE(uitest::WaitUntil([&] { return target.asked >= 2; })) << "the ends during the question were dropped";
    ASSERT_TRUE(uitest::Drain());
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(target.asked, 2);
    EXPECT_EQ(watch.texts, (std::vector<std::string>{"Save changes?", "Save changes?"}));
    EXPECT_FALSE(closing);
    EXPECT_TRUE(frame.isVisible());

    // A close during the question answered Yes goes on with it: asked once.
    answer = IDYES;
    EXPECT_TRUE(frame.RequestClose());
    EXPECT_EQ(target.asked, 3);
    EXPECT_TRUE(closing);
    frame.SetCommandTarget(AMainFrame::TargetSlot::Document, nullptr);
}
