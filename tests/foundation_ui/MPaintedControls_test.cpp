/*
 * Tests the controls that paint themselves (tool bar, tool hint, calendar and clock), the bitmap
 * cache, and the building of controls from a dialog layout. QTest sends mouse and key events
 * straight to a control, and the outcome is read from its state, its signals or the commands its
 * owner recorded. The tool bar takes its owner twice, as parent widget and as MCommandReceiver;
 * the second role receives the commands and answers for their state and names. The fixture clears
 * WIN.INI's Intl section first, since the clock's text depends on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "foundation/MIniFile.h"
#include "foundation/ui/MCalendar.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MToolBar.h"
#include "foundation/ui/MDialogBuilder.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"

namespace {

class Owner : public QWidget, public MCommandReceiver {
public:
    std::vector<uint32_t> commands;
    bool OnWindowMessage(uint32_t message, uint32_t wParam, uint32_t) override {
        if (message == kWmCommand) commands.push_back(wParam);
        return true;
    }
    // Returning true says that the command's state was answered, which holds for every id used
    // here. 102 comes out disabled and 110 checked, without either being set on the bar itself.
    bool OnUpdateCommandUI(int id, MCmdUI& ui) override {
        if (id == 102) ui.Enable(false);
        if (id == 110) ui.SetCheck(1);
        return id < 200;
    }
    int GetMenuStringId(int) override { return 0; }
};

// Picks one of four standard pixmaps by id modulo 4, so ids 1, 2 and 3 give the open, save and
// trash icons. The id must not be negative, as the remainder is used as an array index.
QIcon StandardIcon(int id) {
    static const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton,
                                                     QStyle::SP_DialogSaveButton, QStyle::SP_TrashIcon};
    return QApplication::style()->standardIcon(pixmaps[id % 4]);
}

// The index counts separators too. In the first test 0 to 2 are the icon buttons, 3 is the
// separator, and 4 and 5 are the radio buttons A and B.
QPoint Center(const MToolBar& bar, int index) {
    const MTBRect& r = bar.Buttons().GetButton(index)->rect;
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class PaintedControls : public testing::Test {
protected:
    void SetUp() override { theWinIni.DeleteSection("Intl"); }
};

TEST_F(PaintedControls, ToolBarClicksCommandsAndNoticesAndIsPhotographed) {
    Owner owner;
    owner.resize(400, 60);
    MToolBar bar(&owner, &owner);
    bar.SetIconProvider(StandardIcon);
    bar.SetButtonSize(26, 24);
    bar.AddIconButton(1, 100);
    bar.AddIconButton(2, 101);
    bar.AddIconButton(3, 102);
    bar.AddSeparator();
    bar.AddTextButton("A", 110, nullptr, 0, 0, 0, kTBStyleRadio);
    bar.AddTextButton("B", 111, nullptr, 0, 0, 0, kTBStyleRadio);
    bar.AddCharButton('C', 112);
    bar.setGeometry(0, 0, 400, 30);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // The first show asks the owner for every command's state.
    EXPECT_FALSE(bar.Buttons().GetButton(2)->IsEnabled());
    EXPECT_TRUE(bar.Buttons().GetButton(4)->IsChecked());

    QSignalSpy notices(&bar, &MToolBar::selectNotice);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Center(bar, 0));
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Center(bar, 2));  // disabled
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, Center(bar, 5));
    uitest::Pump();
    // The click on the disabled 102 sends no command, yet the notices checked below show that it
    // is still announced.
    EXPECT_EQ(owner.commands, (std::vector<uint32_t>{100, 111}));
    // An ASSERT, because the lines below index into the list and must not run past its end.
    ASSERT_GE(notices.size(), 3);
    EXPECT_EQ(notices[0][0].toInt(), 100);
    EXPECT_EQ(notices[0][1].toInt(), kTBNotifyPressed);
    EXPECT_EQ(notices[1][0].toInt(), 102);
    // A and B are neighbours with the radio style, so pressing B also releases A, which the
    // owner's answer had checked.
    EXPECT_TRUE(bar.Buttons().GetButton(5)->IsChecked());
    EXPECT_FALSE(bar.Buttons().GetButton(4)->IsChecked());

    uitest::SaveScreenshot(&bar, "toolbar");
}

TEST_F(PaintedControls, ToolHintTextAndPlacement) {
    // The hint text ends at the tab, and the trailing dots and the ampersands are dropped. A
    // double ampersand goes completely, which leaves two spaces in the next case.
    EXPECT_EQ(MToolHintWnd::HintText("&Print...\tCtrl+P"), "Print");
    EXPECT_EQ(MToolHintWnd::HintText("&Save && Close"), "Save  Close");
    EXPECT_EQ(MToolHintWnd::HintText("Dial\tF5"), "Dial");
    const QRect screen(0, 0, 800, 600);
    // The hint is 4 pixels larger than its text each way, 44 by 16, and sits 2 pixels left of the
    // cursor and 20 below it: 100 - 2 = 98 and 100 + 20 = 120.
    EXPECT_EQ(MToolHintWnd::Placement({100, 100}, {40, 12}, screen), QRect(98, 120, 44, 16));
    // Past the bottom: above the cursor; past the right edge: pulled left.
    EXPECT_EQ(MToolHintWnd::Placement({790, 590}, {40, 12}, screen), QRect(756, 554, 44, 16));
}

TEST_F(PaintedControls, CalendarPicksDaysAndTellsItsParent) {
    QWidget dialog;
    dialog.resize(200, 160);
    auto* calendar = new MCalendar(&dialog);
    calendar->setGeometry(10, 10, 175, 120);
    calendar->SetDate(CalTime(0, 0, 0, 13, 12, 1998, 0, 0));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy days(calendar, &MCalendar::daySelected);

    QTest::keyClick(calendar, Qt::Key_Down);
    // Down moves one week, from the 13th to the 20th.
    EXPECT_EQ(calendar->GetSelectedDay(), 20);
    QTest::keyClick(calendar, Qt::Key_Left);
    EXPECT_EQ(calendar->GetSelectedDay(), 19);
    // A click on the cell of the 1st (third column of the first row), then on an empty cell.
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, QPoint(25 * 2 + 5, 5));
    // Seven columns in 175 pixels are 25 wide each, so x = 55 lies in the third. With Sunday first
    // that is Tuesday, the weekday of 1 December 1998.
    EXPECT_EQ(calendar->GetSelectedDay(), 1);
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(calendar->GetSelectedDay(), 1);
    // Two keys and one click on a day make three signals; the click on the empty cell adds none.
    EXPECT_EQ(days.size(), 3);
    // A control squeezed to nothing neither crashes nor selects.
    calendar->resize(3, 3);
    // Three pixels shared by seven columns give a cell width of 0 in whole pixels, the case that
    // finding the clicked cell has to survive.
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(days.size(), 3);
    calendar->resize(175, 120);
    calendar->SetDate(CalTime(0, 0, 0, 13, 12, 1998, 0, 0));
    uitest::SaveScreenshot(calendar, "calendar");
}

TEST_F(PaintedControls, ClockMovesItsTimeAndSaysSo) {
    QWidget dialog;
    dialog.resize(200, 100);
    auto* clock = new MClock(&dialog);
    clock->setGeometry(10, 10, 141, 75);
    clock->SetTime(CalTime(0, 30, 23, 31, 12, 1998, 0, 0));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    clock->setFocus();
    QSignalSpy changes(clock, &MClock::timeChanged);
    EXPECT_EQ(clock->Text(), "11:30");
    QTest::keyClick(clock, Qt::Key_Up);
    // The hour goes from 23:30 to 00:30 on 1 January, which the 12-hour form writes as 12:30.
    EXPECT_EQ(clock->Text(), "12:30");
    EXPECT_EQ(clock->GetTime().GetDay(), 1);
    QTest::keyClick(clock, Qt::Key_Right);
    QTest::keyClick(clock, Qt::Key_Up);
    EXPECT_EQ(clock->Text(), "12:31");
    // Right only moves from the hour to the minute and leaves the time alone, so three keys make
    // two signals.
    EXPECT_EQ(changes.size(), 2);
    theWinIni.WriteString("Intl", "iTime", "1");
    MClock clock24;
    clock24.SetTime(CalTime(0, 5, 13, 1, 1, 2000, 0, 0));
    EXPECT_EQ(clock24.Text(), "13:05");
    uitest::SaveScreenshot(clock, "clock");
}

TEST_F(PaintedControls, BitmapCacheLendsReusesAndGrows) {
    MBitmapCache cache;
    // GetBitmap lends a slot and returns its number, or -1 if it has none to give. The slot stays
    // taken until ReleaseBitmap is called with that number.
    int a = cache.GetBitmap(200, 20);
    ASSERT_GE(a, 0);
    cache.ReleaseBitmap(a);
    int b = cache.GetBitmap(300, 20);  // the same wide slot, grown
    EXPECT_EQ(b, a);
    EXPECT_EQ(cache.SlotSize(b), QSize(300, 20));
    cache.ReleaseBitmap(b);
    int tall = cache.GetBitmap(100, 200);  // an empty slot rather than the wide one
    EXPECT_NE(tall, a);
    // The tall slot is still lent, so these three take all that remain, including the wide one
    // released above. That makes four loans at once.
    int c = cache.GetBitmap(10, 10), d = cache.GetBitmap(10, 10), e = cache.GetBitmap(10, 10);
    EXPECT_GE(c, 0);
    EXPECT_GE(d, 0);
    EXPECT_GE(e, 0);
    EXPECT_EQ(cache.GetBitmap(10, 10), -1);  // a fifth borrower gets nothing
    EXPECT_EQ(cache.GetBitmap(0, 10), -1);
    // 7 is not the number of a slot lent here, so there is nothing to release and the call says
    // so.
    EXPECT_FALSE(cache.ReleaseBitmap(7));
}

}  // namespace

namespace {

TEST_F(PaintedControls, ControlsFromALayoutKeepTheirIdsAndClasses) {
    QWidget page;
    QSize size = CreateControlsFromTemplate(&page, IDD_DATETIME_DIALOG);
    EXPECT_GT(size.width(), size.height());
    // qobject_cast gives null both for a missing control and for one of another class, so this
    // checks the id and the class together.
    EXPECT_NE(qobject_cast<MCalendar*>(FindControl(&page, IDC_DATE_CALENDAR)), nullptr);
    EXPECT_NE(qobject_cast<MClock*>(FindControl(&page, IDC_DATE_CLOCK)), nullptr);
    EXPECT_NE(FindControl(&page, IDOK), nullptr);
    // A layout id that does not exist gives an empty size, which a caller can test for.
    EXPECT_TRUE(CreateControlsFromTemplate(&page, 4711).isEmpty());
}

}  // namespace

namespace {

class HintOwner : public QWidget, public MCommandReceiver {
public:
    bool OnWindowMessage(uint32_t, uint32_t, uint32_t) override { return true; }
    // Only command 100 has a name; 0 means there is none, and the hint then has nothing to show.
    int GetMenuStringId(int commandId) override { return commandId == 100 ? IDS_KEYNAME_PAGEDOWN : 0; }
};

TEST_F(PaintedControls, ToolHintNamesTheCommandUnderTheMouseAndHidesOffTheBar) {
    HintOwner owner;
    owner.resize(300, 60);
    MToolBar bar(&owner, &owner);
    bar.SetButtonSize(26, 24);
    bar.AddIconButton(1, 100);
    bar.AddIconButton(2, 101);
    bar.setGeometry(0, 0, 300, 30);
    bar.EnableToolHints(true);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QCursor::setPos(bar.mapToGlobal(Center(bar, 0)));
    // The hint needs the real cursor over the bar as well as the move event, so the test cannot be
    // made where setPos has no effect.
    if (!bar.rect().contains(bar.mapFromGlobal(QCursor::pos()))) GTEST_SKIP() << "the platform has no cursor";
    QTest::mouseMove(&bar, Center(bar, 0));
    MToolHintWnd* hint = bar.HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Text(), "Page Down");
    // The text is set as soon as the mouse moves, but the window may appear only after a delay,
    // hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), 2000);
    QTest::mouseMove(&bar, Center(bar, 1));  // no name for this command: hidden
    EXPECT_FALSE(hint->isVisible());
    // The hint follows the mouse to 101 even though it is hidden for want of a name.
    EXPECT_EQ(hint->CurrentCommand(), 101);
}

}  // namespace
