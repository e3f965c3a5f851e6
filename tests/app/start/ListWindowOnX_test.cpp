// The List window in-process on an X display of its own with a window manager, over thousands
// of contacts, driven with the X test extension's keys and wheel as a person drives
// it and by a script's commands: after every change of order the first entry, which the
// information line counts and the Record window shows, is at the top of the List window and
// highlighted on the screen, however far the list had been scrolled; and the letter the
// program keeps for the Rolodex is a whole letter, also of a company written in Cyrillic. The
// parent test starts Xvfb and openbox and runs the display's tests (disabled when run alone) in
// a second run of this program on that display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <string>
#include <sys/wait.h>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/CodePage.h"
#include "shell/ADdeServer.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace listwinonx {

TEST(ListWindowOnX, AChangeOfOrderShowsTheSelectedEntryOnADesktop) {
    RunTestsOnADesktop("ListWindowOnXDisplay.DISABLED_*", "1024x768x24");
}

// The company of the first contact in name order sorts into the middle of the companies.
const char* const kCompanies[] = {"Café Crème SA", "Acme", "Zenith", "Северная Звезда", "Baltic", "Mono", "Kappa"};

class ListWindowOnXDisplay : public ProgramWindowsOnXTest {
protected:
    ListWindowOnXDisplay() : ProgramWindowsOnXTest("orlotvn-listwinonx") {}

    // The program on a database of `count` contacts: last names Name000000, Name000001, ...
    // (so that name order is the order they were made in), companies from kCompanies in turn.
    void StartWith(int count) {
        contacts = count;
        MakeDatabase("Many", [count](ADBFileSet&, ADatabase& db) {
            ASSERT_TRUE(db.BeginBulk());
            for (int i = 0; i < count; ++i) {
                MRecord r;
                r.SetIgnoreRights(1);
                const std::string n = std::to_string(1000000 + i).substr(1);
                r.SetLastName(("Name" + n).c_str());
                r.SetFirstName("Pat");
                r.SetCompany((std::string(kCompanies[i % 7]) + " " + n).c_str());
                ASSERT_TRUE(db.AddRecord(r));
            }
            ASSERT_TRUE(db.EndBulk(true));
        });
        ASSERT_NO_FATAL_FAILURE(StartProgram(path));
        ASSERT_TRUE(WaitOnDisplay([&] { return list->View().GetListBox().GetRowCount() == count; }));
    }

    // The wheel turned over the List window until it shows rows far from its top.
    void ScrollAway() {
        const QPoint middle = list->viewport()->mapToGlobal(list->viewport()->rect().center());
        for (int i = 0; i < 40 && list->verticalScrollBar()->value() < 100; ++i) {
            // The next turn once this one has scrolled.
            const int was = list->verticalScrollBar()->value();
            input.Click(middle, 5);
            ASSERT_TRUE(WaitOnDisplay([&] { return list->verticalScrollBar()->value() != was; }, 5000)) << "the wheel did not scroll";
        }
        ASSERT_TRUE(WaitOnDisplay([&] { return list->verticalScrollBar()->value() >= 100; }, 3000))
            << list->verticalScrollBar()->value();
    }

    // Whether the screen shows the row (counted from the window's top) in the highlight's
    // colour: a point of its right end, where no column of these contacts has text.
    bool ShownHighlighted(int shownRow) {
        QWidget* port = list->viewport();
        const QPoint at = port->mapToGlobal(QPoint(port->width() - 4, shownRow * list->RowHeight() + list->RowHeight() / 2));
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        return !shot.isNull() && QColor(shot.pixel(0, 0)) == list->palette().color(QPalette::Highlight);
    }

    // After a change of order: the first entry is selected alone, the caret on it, the window
    // scrolled to the top, the first row highlighted on the screen and the second not, the
    // Record window on its record and the information line counting it.
    void ExpectTheFirstEntryInView() {
        ADatabaseListBox& rows = list->View().GetListBox();
        const double first = rows.GetItemRecordId(0);
        ASSERT_NE(frame->StatusBar(), nullptr);
        const std::string counted = "1 of " + std::to_string(contacts) + " records selected.";
        // Past the List window's wait before the Record window follows its caret.
        EXPECT_TRUE(WaitOnDisplay([&] {
            return record->View().GetCurrentId() == static_cast<uint32_t>(first) && !list->SelectionTimer().isActive() &&
                   frame->StatusBar()->Message().toStdString() == counted;
        }, 5000)) << record->windowTitle().toStdString() << ", " << frame->StatusBar()->Message().toStdString();
        EXPECT_EQ(rows.GetCaretIndex(), 0);
        EXPECT_EQ(rows.GetSelectedCount(), 1);
        EXPECT_TRUE(rows.GetSel(0));
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        EXPECT_EQ(rows.GetTopIndex(), 0);
        EXPECT_TRUE(ShownHighlighted(0));
        EXPECT_FALSE(ShownHighlighted(1));
    }

    int contacts = 0;
};

// 3,026 contacts. The wheel takes the list far down; View > by Company, then View > by Last
// Name: each time the new first entry stands at the top, highlighted.
TEST_F(ListWindowOnXDisplay, DISABLED_TheViewMenusOrdersShowTheFirstEntry) {
    ASSERT_NO_FATAL_FAILURE(StartWith(3026));
    const struct {
        const char* item;
        int order;
    } orders[] = {{"c", kSortCompany}, {"l", kSortName}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.item);
        ASSERT_NO_FATAL_FAILURE(ScrollAway());
        ASSERT_NO_FATAL_FAILURE(Menu("v", o.item));
        ASSERT_TRUE(WaitOnDisplay([&] { return list->View().GetListDatabase()->GetSortIndex() == o.order; }, 5000));
        ASSERT_NO_FATAL_FAILURE(ExpectTheFirstEntryInView());
        uitest::SaveScreen(std::string("list_after_view_by_") + o.item);
    }
    EXPECT_EQ(MIniFile("ORLOTVN.INI").GetLong(theDatabaseSection.GetText(), kListViewIndex, -1), 0);
}

// 179,328 contacts. A script orders the list by company, descending, and moves to its first
// entry: the List window shows that entry at its top, and the letter kept for the Rolodex is
// the whole first letter of its Cyrillic company; the settings file stays UTF-8.
TEST_F(ListWindowOnXDisplay, DISABLED_AScriptsOrderShowsTheFirstEntryAndKeepsAWholeLetter) {
    ASSERT_NO_FATAL_FAILURE(StartWith(179328));
    ADdeService service(run->app);
    ADdeServer& server = service.Server();
    ASSERT_TRUE(server.Initiate("client", "ORLOTVN", "ORLOTVN"));
    ASSERT_NO_FATAL_FAILURE(ScrollAway());
    EXPECT_TRUE(server.Execute("client", "[LISTVIEWALL(COMPANY,D)]").positive);
    EXPECT_TRUE(server.Execute("client", "[MOVEFIRST(]").positive);
    ASSERT_NO_FATAL_FAILURE(ExpectTheFirstEntryInView());
    EXPECT_EQ(record->View().GetRecord().GetCompany(), std::string("Северная Звезда 179322"));
    uitest::SaveScreen("list_after_listviewall_company_descending");
    EXPECT_EQ(GetDatabaseString(kListViewChar).ToStdString(), "С");
    EXPECT_TRUE(IsValidUtf8(testsupport::ReadFile(theIniFile.GetFullPath())));
    server.Terminate("client");
}

}  // namespace listwinonx
