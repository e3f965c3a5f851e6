// The List window on the screen: the sample database in three columns, clicks and keys that
// select, captions that cannot be selected, the right-button menu, Select Range and the Delete
// Selections worker, and a picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <sstream>

#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/ASelectRangeDialog.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "printing/RecordFieldText.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/UiTestSupport.h"

namespace {

// The invented contacts shipped for the sample database: names, title, company, city and
// categories of each block.
int LoadSampleContacts(ADatabase& db) {
    // The path is taken from two levels above the fixtures directory. If the file can't be opened,
    // the first getline fails, nothing is added and the function returns 0, which OpenSample's
    // check on the count then catches.
    std::ifstream in(testsupport::FixturesDir().parent_path().parent_path() / "data" / "sample" / "contacts.txt");
    std::string line;
    MRecord r;
    r.SetIgnoreRights(1);
    int added = 0;
    // Ends one block. It runs at each blank line and once after the loop, so two blank lines in a
    // row meet an empty record the second time, and the test on last name and company keeps that
    // from being added.
    auto flush = [&] {
        if (*r.GetLastName() || *r.GetCompany()) {
            // A record the database refuses is not counted, so the result is the number of records
            // stored and can be compared with the list's row count.
            if (db.AddRecord(r)) ++added;
        }
        r.Reset();
        // Set again after Reset, so that the next block's record starts out the same way as the
        // first one did.
        r.SetIgnoreRights(1);
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty()) {
            flush();
            continue;
        }
        // The first " = " splits the line and the value starts three characters on: "Title = A =
        // B" gives the key "Title" and the value "A = B". Lines without the separator are skipped,
        // and so are keys that the chain below doesn't name.
        auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (key == "First") r.SetFirstName(value.c_str());
        else if (key == "Last") r.SetLastName(value.c_str());
        else if (key == "Company") r.SetCompany(value.c_str());
        else if (key == "Title") r.SetTitle(value.c_str());
        else if (key == "City") r.SetCity(0, value.c_str());
        else if (key == "Category") {
            // One line can name several categories: "Customers, Friends" becomes "Customers" and
            // "Friends". The blanks before a name are cut off, those after it stay.
            std::stringstream names(value);
            std::string name;
            while (std::getline(names, name, ',')) {
                while (!name.empty() && name.front() == ' ') name.erase(0, 1);
                r.AddCategory(name.c_str());
            }
        }
    }
    // The last block may end with the file instead of a blank line; without this call its record
    // would be lost.
    flush();
    return added;
}

// Fixture for a real List window over a fresh sample database. A test calls OpenSample before it
// uses Pane, TheView or ClickRow, because these go through the frame, which doesn't exist until
// then. Settings that the window should open with are written before that call.
class ListWindowTest : public ListTest {
protected:
    void OpenSample() {
        path = Create("Sample.db");
        {
            // The writer has its own scope: the database and then its file set are destroyed
            // before the document opens the same path.
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            sampleCount = LoadSampleContacts(db);
            // The tests reach down to row 12 and expect the End key to scroll, so a handful of
            // records would not do.
            ASSERT_GT(sampleCount, 20);
        }
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        // The column settings are written before the document is opened and the frame built, so
        // they are in place when the list is first drawn.
        SetDatabaseString("ListColumn2", "Company");
        SetDatabaseString("ListColumn3", "City");
        doc = std::make_unique<ADatabaseDoc>();
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
        frame = std::make_unique<ADatabaseFrame>(*doc);
        frame->resize(560, 360);
        frame->show();
        uitest::Pump();
    }
    void TearDown() override {
        // The frame was built on a reference to the document, so it goes first, before the base
        // class clears up.
        frame.reset();
        ListTest::TearDown();
    }
    AListPane& Pane() { return frame->Pane(); }
    ADatabaseView& TheView() override { return Pane().View(); }
    // Sends a press, without a release, to the middle of a row: with rows 16 pixels high, row 2 is
    // hit at y = 2 * 16 + 8 = 40. The row is counted from the top of the viewport, so it equals
    // the list index just while the list isn't scrolled.
    void ClickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QPoint at(20, row * Pane().RowHeight() + Pane().RowHeight() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, Pane().viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QApplication::sendEvent(Pane().viewport(), &press);
    }

    ProgramFieldTexts fieldTexts;
    std::unique_ptr<ADatabaseFrame> frame;
    int sampleCount = 0;
};

TEST_F(ListWindowTest, SampleDatabaseShowsInThreeColumnsAndIsPhotographed) {
    OpenSample();
    EXPECT_EQ(frame->windowTitle(), "List");
    ADatabaseListBox& list = Pane().View().GetListBox();
    EXPECT_EQ(list.GetRowCount(), sampleCount);
    // Only the rows on the screen were resolved.
    int resolved = 0;
    // Adds 1 for each row whose kind is already kRecord. The list holds a row for each record from
    // the start, but rows that were not drawn are still of another kind.
    for (int i = 0; i < list.GetRowCount(); ++i) resolved += list.GetRow(i)->kind == AListRow::kRecord;
    EXPECT_LE(resolved, Pane().VisibleRows() + 1);
    MString t1, t2, t3;
    list.GetRowTexts(1, t1, t2, t3);
    EXPECT_FALSE(t1.IsEmpty());
    // The second column's text begins with three blanks, which a comparison with the plain company
    // name has to allow for.
    EXPECT_EQ(t2.ToStdString().substr(0, 3), "   ");
    auto shot = uitest::SaveScreenshot(frame.get(), "list_window_sample");
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(ListWindowTest, ClicksAndKeysSelectWithTheStatusLine) {
    OpenSample();
    ADatabaseListBox& list = Pane().View().GetListBox();
    ClickRow(2);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2}));
    // Shift extends from the row clicked before, 2, to 4; the Ctrl click that follows takes row 3
    // out of the middle and leaves 2 and 4.
    ClickRow(4, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 3, 4}));
    ClickRow(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 4}));
    EXPECT_EQ(Pane().LastStatus().toStdString(), "2 of " + std::to_string(sampleCount) + " records selected.");
    // End without Shift drops the earlier selection, selects the last row alone and scrolls to it.
    uitest::Key(&Pane(), Qt::Key_End);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{sampleCount - 1}));
    EXPECT_GT(Pane().verticalScrollBar()->value(), 0);
    // The Record window follows 250 ms after the last move.
    EXPECT_TRUE(Pane().SelectionTimer().isActive());
    EXPECT_EQ(Pane().SelectionTimer().interval(), 250);
    EXPECT_EQ(list.GetCaretIndex(), sampleCount - 1);
}

// Dragging with the left button held selects the rows it passes, back and forth; Ctrl held at
// the press keeps the rows selected before; moving without the button selects nothing.
TEST_F(ListWindowTest, DraggingAcrossRowsSelectsThem) {
    OpenSample();
    QWidget* rows = Pane().viewport();
    auto at = [&](int row) { return QPoint(20, row * Pane().RowHeight() + Pane().RowHeight() / 2); };
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, at(1));
    QTest::mouseMove(rows, at(3));
    // The drag overshoots to row 6 and comes back to 5, so row 6 has to be let go again and 1 to 5
    // remain.
    QTest::mouseMove(rows, at(6));
    QTest::mouseMove(rows, at(5));
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, at(5));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Pane().View().GetListBox().GetCaretIndex(), 5);
    EXPECT_EQ(Pane().LastStatus().toStdString(), "5 of " + std::to_string(sampleCount) + " records selected.");

    QTest::mousePress(rows, Qt::LeftButton, Qt::ControlModifier, at(8));
    QTest::mouseMove(rows, at(9));
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::ControlModifier, at(9));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3, 4, 5, 8, 9}));

    QTest::mouseMove(rows, at(11));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2, 3, 4, 5, 8, 9}));
}

// "ListExtendedSelect" = No: each click turns its own row's selection around, Shift and
// dragging make no ranges, the arrows move only the caret and the space bar toggles its row.
TEST_F(ListWindowTest, WithoutExtendedSelectionAClickTogglesItsRow) {
    // Written before OpenSample, so that the window is created with the setting in force.
    theIniFile.WriteBool(ListProductSection().GetText(), "ListExtendedSelect", false);
    OpenSample();
    QWidget* rows = Pane().viewport();
    auto at = [&](int row) { return QPoint(20, row * Pane().RowHeight() + Pane().RowHeight() / 2); };
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, at(2));
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, at(5));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 5}));
    // The second click on row 2 turns it off. The Shift click then turns on row 8 alone, where a
    // range would have brought in 6 and 7 as well.
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, at(2));
    QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, at(8));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5, 8}));
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, at(10));
    QTest::mouseMove(rows, at(12));
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, at(12));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5, 8, 10}));
    EXPECT_EQ(Pane().LastStatus().toStdString(), "3 of " + std::to_string(sampleCount) + " records selected.");

    // The drag above left the caret on row 10, where the button went down, so two steps down put
    // it on 12 with the selection unchanged.
    uitest::Key(&Pane(), Qt::Key_Down);
    uitest::Key(&Pane(), Qt::Key_Down);
    EXPECT_EQ(Pane().View().GetListBox().GetCaretIndex(), 12);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5, 8, 10}));
    uitest::Key(&Pane(), Qt::Key_Space);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5, 8, 10, 12}));
    uitest::Key(&Pane(), Qt::Key_Space);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5, 8, 10}));
}

TEST_F(ListWindowTest, CaptionRowsCannotBeSelected) {
    OpenSample();
    SetDatabaseString(kListViewResult, "Normal");
    MStringArray chosen;
    chosen.FindOrAddString("Customers", false);
    doc->SetCategoryListView(0, chosen);
    EXPECT_EQ(frame->windowTitle(), "Categories:Normal");
    ADatabaseListBox& list = Pane().View().GetListBox();
    // Row 0 is a caption and the records start at row 1. This needs at least one sample contact in
    // "Customers".
    ASSERT_TRUE(list.IsCaption(0));
    ClickRow(0);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    ClickRow(1);
    // A Ctrl click on the caption must neither select it nor disturb the selection of row 1.
    ClickRow(0, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
    uitest::SaveScreenshot(frame.get(), "list_window_categories");
}

TEST_F(ListWindowTest, ContextMenuEnablesByStateAndKeepsOtherWindowsOff) {
    OpenSample();
    Pane().View().OnListDeselectAll();
    // The caller owns the menu. Its items are enabled for the state at the time it is built, so it
    // is built anew after Select All; the lambda holds the pointer by reference and then looks
    // into the new one.
    std::unique_ptr<QMenu> menu(Pane().BuildContextMenu());
    auto enabled = [&](int id) {
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id) return a->isEnabled();
        // A command missing from the menu is reported as a failure here, since the false returned
        // below would otherwise satisfy an EXPECT_FALSE.
        ADD_FAILURE() << id;
        return false;
    };
    EXPECT_TRUE(enabled(kCmdListSelectAll));
    EXPECT_FALSE(enabled(kCmdListDeselectAll));
    EXPECT_FALSE(enabled(kCmdListDeleteSelections));
    EXPECT_TRUE(enabled(kCmdListSelectRange));
    EXPECT_FALSE(enabled(kCmdListFind));         // its window is not part of this pane
    EXPECT_FALSE(enabled(kCmdListSearchFields));
    EXPECT_FALSE(enabled(kCmdPasteRecords));
    Pane().View().OnListSelectAll();
    menu.reset(Pane().BuildContextMenu());
    EXPECT_FALSE(enabled(kCmdListSelectAll));
    EXPECT_TRUE(enabled(kCmdListDeleteSelections));
}

TEST_F(ListWindowTest, SelectRangeDialog) {
    OpenSample();
    // The command blocks while its dialog is open, so the second function works the controls in
    // the meantime.
    int result = uitest::RunModal([&] { Pane().RunCommand(kCmdListSelectRange); return 0; },
                                  [&](QWidget* dialog) {
                                      auto* from = uitest::ControlAs<QLineEdit>(dialog, IDC_SELRANGE_FROM);
                                      auto* to = uitest::ControlAs<QLineEdit>(dialog, IDC_SELRANGE_TO);
                                      auto* ok = uitest::ControlAs<QPushButton>(dialog, IDOK);
                                      ASSERT_TRUE(from && to && ok);
                                      EXPECT_EQ(from->text(), "1");
                                      EXPECT_EQ(to->text(), QString::number(sampleCount));
                                      // OK is off for an empty field and for a reversed range such
                                      // as 5 to 3, and comes on again for 5 to 7.
                                      to->setText("");
                                      EXPECT_FALSE(ok->isEnabled());
                                      from->setText("5");
                                      to->setText("3");
                                      EXPECT_FALSE(ok->isEnabled());
                                      to->setText("7");
                                      EXPECT_TRUE(ok->isEnabled());
                                      uitest::SaveScreenshot(dialog, "select_range_dialog");
                                      uitest::Click(ok);
                                  });
    (void)result;
    // The dialog counts from 1 and the list from 0, so 5 to 7 selects rows 4, 5 and 6.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4, 5, 6}));
}

// Rows selected with the keyboard beyond the screen (Shift+End in a short window, so that the
// rows between the first and the last screen are never drawn) stay on their records when a
// record saved from the Record window sorts before them and the list is filled again: Delete
// Selections then deletes those records and no others.
TEST_F(ListWindowTest, KeyboardSelectionBeyondTheScreenStaysOnItsRecords) {
    OpenSample();
    frame->resize(560, 160);
    uitest::Pump();
    ADatabaseListBox& list = Pane().View().GetListBox();
    // Makes sure some rows lie between the first and the last screen: with 6 visible rows the list
    // needs more than 14.
    ASSERT_LT(2 * Pane().VisibleRows() + 2, list.GetRowCount());
    // The order as a reader of its own sees it.
    std::vector<double> order;
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        // Positions start at 1 and the loop ends when one can't be reached, so order[0] is the id
        // of list row 0.
        for (uint32_t p = 1; db.GoToPosition(p); ++p) order.push_back(db.GetCurrentId());
    }
    ASSERT_EQ(order.size(), static_cast<size_t>(list.GetRowCount()));

    ClickRow(1);
    // Selects from row 1 to the end. Row 0 is left out on purpose, as the record that must survive
    // the deletion.
    uitest::Key(&Pane(), Qt::Key_End, Qt::ShiftModifier);
    ASSERT_EQ(list.GetSelectedCount(), list.GetRowCount() - 1);
    MRecord added;
    added.SetIgnoreRights(1);
    added.SetLastName("Aaberg");
    ASSERT_TRUE(doc->InsertRecord(added, true));
    uitest::Pump();
    ASSERT_EQ(list.GetRowCount(), static_cast<int>(order.size()) + 1);
    std::vector<double> selected;
    for (int row : SelectedRows()) selected.push_back(list.GetItemRecordId(row));
    // The ids are compared, not the row numbers. The new record moves the old ones down by one, so
    // a selection kept by row number would now take in order[0], which was never selected.
    EXPECT_EQ(selected, std::vector<double>(order.begin() + 1, order.end()));

    // The answer is queued first because the command asks its question while it runs.
    prompt.QueueAnswer(IDYES);
    Pane().RunCommand(kCmdListDeleteSelections);
    // The deletion may go on after RunCommand returns, hence the wait. Two records are left: the
    // unselected first one and the new one.
    uitest::WaitUntil([&] { return doc->GetListDatabase()->GetRecordCount() == 2u; });
    ADatabase& db = *doc->GetListDatabase();
    EXPECT_EQ(db.GetRecordCount(), 2u);
    EXPECT_TRUE(db.GoToId(order.front()));
    EXPECT_TRUE(db.GoToId(added.GetId()));
}

TEST_F(ListWindowTest, DeleteSelectionsRunsInTheWorkerDialog) {
    OpenSample();
    // Both ends are included, so three rows are selected and the counts below drop by 3.
    Pane().View().SelectRange(2, 4, false);
    prompt.QueueAnswer(IDYES);
    Pane().RunCommand(kCmdListDeleteSelections);
    // The wait's result isn't used; the expectations after it decide, and they check the list and
    // the database separately.
    uitest::WaitUntil([&] { return Pane().View().GetListBox().GetRowCount() == sampleCount - 3; });
    EXPECT_EQ(Pane().View().GetListBox().GetRowCount(), sampleCount - 3);
    EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), static_cast<uint32_t>(sampleCount - 3));
}

}  // namespace
