// The List window's logic against a real phone database: filling every list type, status
// texts, selection and ranges, Locate and letters, the entry services, Delete Selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "database/AFindSpec.h"
#include "foundation/MIniFile.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/ADeleteSelectionsJob.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook/LockHolderChild.h"

namespace {

using Names = std::vector<std::string>;

// A day at noon, local time.
int32_t Day(int y, int m, int d) { return static_cast<int32_t>(CalTime(0, 0, 12, d, m, y).GetTime()); }

TEST_F(ListTest, AllRecordsListsTheWholeDatabaseInNameOrderWithoutReadingIt) {
    OpenWith(StandardContacts());
    EXPECT_EQ(view->GetListType(), kListAll);
    EXPECT_EQ(host.caption, "List");
    ADatabaseListBox& list = view->GetListBox();
    ASSERT_EQ(list.GetRowCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list.GetRow(i)->kind, AListRow::kUnresolved);
    // The company sorts by its empty name first.
    EXPECT_EQ(Rows(), (Names{"Acme", "Adams", "Baker", "Clark", "Miller", "Morris", "Young", "Zimmer"}));
    EXPECT_EQ(host.status, "0 of 8 records selected.");
}

TEST_F(ListTest, RolodexShowsOneLetterPageAndFirstAndLastPages) {
    auto contacts = StandardContacts();
    contacts.push_back({"", "", "3D Print", {}, 0});
    OpenWith(contacts, kListRolodex);
    SetDatabaseString(kListViewChar, "M");
    view->Refill(false, true);
    EXPECT_EQ(host.caption, "Rolodex");
    EXPECT_EQ(Rows(), (Names{"Miller", "Morris"}));
    EXPECT_EQ(host.status, "0 of 2 records selected, 9 in database.");
    // Print runs of all records walk the whole database, not the page shown; the selected
    // ones are the page's selected rows.
    const std::pair<int, const char*> wholeDatabase[] = {{1, "3D Print"}, {2, "Acme"}, {6, "Miller"}, {9, "Zimmer"}};
    for (auto [n, name] : wholeDatabase) EXPECT_EQ(NameOf(view->GetRecordIdAt(false, n)), name) << n;
    EXPECT_EQ(view->GetRecordIdAt(false, 10), 0.0);
    EXPECT_EQ(view->GetRecordIdAt(false, 0), 0.0);
    EXPECT_EQ(view->GetRecordIdAt(true, 1), 0.0);
    view->GetListBox().SetSel(1, true);
    EXPECT_EQ(NameOf(view->GetRecordIdAt(true, 1)), "Morris");
    view->OnListFirst();  // "<": the records before "A"
    EXPECT_EQ(Rows(), (Names{"3D Print"}));
    view->OnListLast();  // ">": the records after "Z"
    EXPECT_EQ(Rows(), (Names{}));
    EXPECT_EQ(GetDatabaseString(kListViewChar).ToStdString(), ">");
}

TEST_F(ListTest, CategoryResultsNormalSummaryAndUnion) {
    OpenWith(StandardContacts());
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    chosen.FindOrAddString("B", false);
    struct Case {
        const char* mode;
        const char* caption;
        Names rows;
    } cases[] = {
        {"Normal", "Categories:Normal", {"[A]", "Adams", "Baker", "[B]", "Adams", "Clark"}},
        {"Summary", "Categories:Summary", {"[A,B]", "Adams", "Baker", "Clark"}},
        {"Union", "Categories:Union", {"[A,B]", "Adams"}},
        {"summary", "Categories:summary", {"[A]", "Adams", "Baker", "[B]", "Adams", "Clark"}},
    };
    for (const Case& c : cases) {
        SetDatabaseString(kListViewResult, c.mode);
        doc->SetCategoryListView(0, chosen);
        EXPECT_EQ(view->GetListType(), kListCategories);
        EXPECT_EQ(host.caption, c.caption) << c.mode;
        EXPECT_EQ(Rows(), c.rows) << c.mode;
    }
    // A selected caption does not count; the status names the database's count.
    SetDatabaseString(kListViewResult, "Normal");
    doc->SetCategoryListView(0, chosen);
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(0, true);
    view->GetListBox().SetSel(1, true);
    view->GetListBox().SetSel(5, true);
    EXPECT_EQ(view->UpdateStatusText().ToStdString(), "2 of 4 records selected, 8 in database.");
}

// A category holding most of the records is placed by one read of the order, a small one by
// a seek per member: both come out in name order, whatever order the records were added in.
TEST_F(ListTest, LargeAndSmallCategoriesListTheirMembersInNameOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("N" + std::to_string(10 + (i * 17) % 40));
    std::vector<TestContact> contacts;
    Names big, few;
    for (int i = 0; i < 40; ++i) {
        TestContact c{names[size_t(i)].c_str(), "", "", {}, 0};
        const int n = 10 + (i * 17) % 40;
        if (n % 4 != 0) {
            c.categories.push_back("BIG");
            big.push_back(names[size_t(i)]);
        }
        if (n == 13 || n == 42) {
            c.categories.push_back("FEW");
            few.push_back(names[size_t(i)]);
        }
        contacts.push_back(c);
    }
    std::sort(big.begin(), big.end());
    std::sort(few.begin(), few.end());
    OpenWith(contacts);
    MStringArray chosen;
    chosen.FindOrAddString("BIG", false);
    chosen.FindOrAddString("FEW", false);
    SetDatabaseString(kListViewResult, "Normal");
    doc->SetCategoryListView(0, chosen);
    Names expected{"[BIG]"};
    expected.insert(expected.end(), big.begin(), big.end());
    expected.push_back("[FEW]");
    expected.insert(expected.end(), few.begin(), few.end());
    EXPECT_EQ(Rows(), expected);
}

TEST_F(ListTest, NoChosenCategoriesShowsEveryCategoryAsNormalGroups) {
    OpenWith(StandardContacts());
    SetDatabaseString(kListViewResult, "Union");
    doc->SetCategoryListView(0, MStringArray());
    EXPECT_EQ(GetDatabaseString(kListViewResult).ToStdString(), "Normal");
    EXPECT_EQ(Rows(), (Names{"[A]", "Adams", "Baker", "[B]", "Adams", "Clark", "[C]", "Morris"}));
}

TEST_F(ListTest, CallsListTakesTheDateRangeWithItsLastDayWhole) {
    auto contacts = StandardContacts();
    contacts[0].nextCall = Day(1996, 12, 31);                                        // Adams
    contacts[1].nextCall = Day(1996, 12, 30);                                        // Baker
    contacts[2].nextCall = static_cast<int32_t>(CalTime(59, 59, 23, 31, 12, 1996).GetTime());  // Clark
    contacts[3].nextCall = Day(1997, 1, 1);                                          // Miller
    OpenWith(contacts);
    struct Case {
        const char* from;
        const char* thru;
        Names rows;
    } cases[] = {
        {"12/31/1996", "12/31/1996", {"Adams", "Clark"}},
        {"12/31/96", "12/31/96", {"Adams", "Clark"}},  // two-digit years still read
        {"1/1/1990", "1/1/1997", {"Baker", "Adams", "Clark", "Miller"}},
    };
    for (const Case& c : cases) {
        SetDatabaseInt(kListViewType, kListCalls);
        SetDatabaseString(kListDateFrom, c.from);
        SetDatabaseString(kListDateThru, c.thru);
        doc->ReloadListView(kHintListChanged);
        EXPECT_EQ(host.caption, "Calls") << c.from;
        EXPECT_EQ(Rows(), c.rows) << c.from << " - " << c.thru;
    }
    // An empty range says so and falls back to all records.
    SetDatabaseInt(kListViewType, kListCalls);
    SetDatabaseString(kListDateFrom, "1/1/2001");
    SetDatabaseString(kListDateThru, "1/1/2002");
    doc->ReloadListView(kHintListChanged);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    // It names the command that chooses the range (View... of the View menu and the List window).
    EXPECT_EQ(prompt.Texts()[0], "No records were found for the selected call date range.  Use the List View command to select the date range.");
    EXPECT_EQ(view->GetListType(), kListAll);
    EXPECT_EQ(GetDatabaseInt(kListViewType, 0), kListAll);
    EXPECT_EQ(Rows().size(), 8u);
}

TEST_F(ListTest, PendingCallsStoresFourDigitYearsAndListsUpToToday) {
    auto contacts = StandardContacts();
    contacts[0].nextCall = Day(1995, 6, 1);
    contacts[1].nextCall = Day(1989, 6, 1);
    contacts[2].nextCall = static_cast<int32_t>(CalTime().GetTime()) + 3600 * 24 * 400;
    OpenWith(contacts);
    doc->OnViewPendingCalls();
    EXPECT_EQ(GetDatabaseString(kListDateFrom).ToStdString(), "1/1/1990");
    EXPECT_EQ(Rows(), (Names{"Adams"}));
    CalTime written(0, 0, 0, 9, 3, 2031);
    ADatabaseView::WriteListDate(kListDateThru, written);
    EXPECT_EQ(GetDatabaseString(kListDateThru).ToStdString(), "3/9/2031");
    CalTime read = ADatabaseView::ReadListDate(kListDateThru);
    EXPECT_EQ(read.GetYear(), 2031);
    // Fewer than three parts count as today.
    SetDatabaseString(kListDateThru, "2031");
    EXPECT_EQ(ADatabaseView::ReadListDate(kListDateThru).GetYear(), CalTime().GetYear());
}

TEST_F(ListTest, ResortedSelectionsAndQueueLists) {
    OpenWith(StandardContacts());
    MStringArray chosen;
    chosen.FindOrAddString("B", false);
    chosen.FindOrAddString("A", false);
    SetDatabaseString(kListViewResult, "Normal");
    doc->SetCategoryListView(0, chosen);
    ASSERT_EQ(Rows(), (Names{"[B]", "Adams", "Clark", "[A]", "Adams", "Baker"}));
    // Company order; the current list re-sorted keeps each row (captions left out).
    SetDatabaseInt(kListViewType, kListResorted);
    SetDatabaseInt(kListViewIndex, kSortName);
    doc->ApplyListViewChoice(kListResorted, nullptr);
    EXPECT_EQ(Rows(), (Names{"Adams", "Adams", "Baker", "Clark"}));
    // Selections only.
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(3, true);
    view->GetListBox().SetSel(2, true);
    SetDatabaseInt(kListViewType, kListSelections);
    doc->ApplyListViewChoice(kListSelections, nullptr);
    EXPECT_EQ(Rows(), (Names{"Baker", "Clark"}));
    // The queue keeps the rows.
    SetDatabaseInt(kListViewType, kListQueue);
    doc->ApplyListViewChoice(kListQueue, nullptr);
    EXPECT_EQ(Rows(), (Names{"Baker", "Clark"}));
    // Reopening never shows the lists built from earlier rows.
    SetDatabaseInt(kListViewType, kListResorted);
    doc->CloseDatabase();
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    EXPECT_EQ(view->GetListType(), kListAll);
    EXPECT_EQ(GetDatabaseInt(kListViewType, 0), kListAll);
}

// A progress display whose n-th step fails as a failed allocation would (0: none fails); it
// counts the steps.
class FailingProgress final : public MProgressService {
public:
    explicit FailingProgress(int failAt) : m_failAt(failAt), m_previous(SetProgressService(this)) {}
    ~FailingProgress() override { SetProgressService(m_previous); }
    FailingProgress(const FailingProgress&) = delete;
    FailingProgress& operator=(const FailingProgress&) = delete;
    void Start(std::string_view, std::string_view, std::string_view, bool) override {}
    void SetLine(int, std::string_view) override {}
    void SetPercent(int) override {
        if (++m_steps == m_failAt) throw std::runtime_error("no memory");
    }
    bool Cancelled() override { return false; }
    void Finish() override {}
    int Steps() const { return m_steps; }

private:
    int m_failAt;
    int m_steps = 0;
    MProgressService* m_previous;
};

// The category lists and the re-sorted lists hold the main window disabled while they work
// (a re-sort inside a category list holds it twice): every hold is given back, also when the
// work stops half way on an exception.
TEST_F(ListTest, ListWorkGivesTheMainWindowBackHoweverItEnds) {
    OpenWith(StandardContacts());
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    chosen.FindOrAddString("B", false);
    auto categories = [&](const char* mode) {
        return [&, mode] {
            SetDatabaseString(kListViewResult, mode);
            doc->SetCategoryListView(0, chosen);
        };
    };
    auto resorted = [&](int type) {
        return [&, type] {
            SetDatabaseString(kListViewResult, "Normal");
            doc->SetCategoryListView(0, chosen);
            view->GetListBox().SetSel(1, true);
            view->GetListBox().SetSel(2, true);
            SetDatabaseInt(kListViewType, type);
            doc->ApplyListViewChoice(type, nullptr);
        };
    };
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"Normal category groups", categories("Normal")},
        {"Summary, re-sorted inside", categories("Summary")},
        {"Union, re-sorted inside", categories("Union")},
        {"the current list re-sorted", resorted(kListResorted)},
        {"the selections re-sorted", resorted(kListSelections)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int steps = 0;
        {
            FailingProgress progress(0);
            c.run();
            steps = progress.Steps();
        }
        EXPECT_EQ(host.mainWindowHolds, 0);
        ASSERT_GT(steps, 0);
        for (int failAt = 1; failAt <= steps; ++failAt) {
            FailingProgress progress(failAt);
            EXPECT_THROW(c.run(), std::runtime_error) << "step " << failAt;
            EXPECT_EQ(host.mainWindowHolds, 0) << "after a failure at step " << failAt;
            host.mainWindowHolds = 0;
        }
    }
}

TEST_F(ListTest, SelectRangeWithAndWithoutPriorSelections) {
    OpenWith(StandardContacts());
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(0, true);
    view->SelectRange(5, 7, false);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(host.status, "3 of 8 records selected.");
    view->SelectRange(1, 2, true);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 4, 5, 6}));
    view->SelectRange(7, 250, false);  // a To past the end stops at the last entry
    EXPECT_EQ(SelectedRows(), (std::vector<int>{6, 7}));
    // Through the dialog: seeded with the entry count.
    host.rangeFrom = 2;
    host.rangeTo = 3;
    view->OnListSelectRange();
    EXPECT_EQ(host.rangeCount, 8);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2}));
    view->OnListSelectAll();
    EXPECT_EQ(host.status, "8 of 8 records selected.");
    view->OnListDeselectAll();
    EXPECT_EQ(host.status, "0 of 8 records selected.");
}

TEST_F(ListTest, TypedLettersLocateInEachListType) {
    OpenWith(StandardContacts());
    // All records: the first record at or after the letter.
    view->OnChar('m');
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4}));
    EXPECT_EQ(view->GetListBox().GetTopIndex(), 4);
    EXPECT_EQ(GetDatabaseString(kListViewChar).ToStdString(), "M");
    view->OnChar('x');  // X: Young
    EXPECT_EQ(NameOf(view->GetListBox().GetItemRecordId(SelectedRows().at(0))), "Young");
    view->OnChar(3);  // control characters do nothing
    EXPECT_EQ(NameOf(view->GetListBox().GetItemRecordId(SelectedRows().at(0))), "Young");
    view->OnChar('<');
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0}));
    view->OnChar('>');
    EXPECT_EQ(SelectedRows(), (std::vector<int>{7}));

    // Rolodex: the page switches to the letter and the alphabet bar follows.
    SetDatabaseInt(kListViewType, kListRolodex);
    doc->ReloadListView(kHintListChanged);
    view->OnChar('m');
    EXPECT_EQ(Rows(), (Names{"Miller", "Morris"}));
    EXPECT_EQ(host.alphabet, "M");
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0}));

    // Other types search all fields after the current entry, wrapping, and beep on no match.
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    chosen.FindOrAddString("B", false);
    SetDatabaseString(kListViewResult, "Normal");
    doc->SetCategoryListView(0, chosen);  // [A] Adams Baker [B] Adams Clark
    view->OnChar('c');
    EXPECT_EQ(NameOf(view->GetListBox().GetItemRecordId(view->GetListBox().GetCaretIndex())), "Clark");
    EXPECT_TRUE(beep.Beeps().empty());
    view->OnChar('q');
    EXPECT_EQ(beep.Beeps().size(), 1u);
}

TEST_F(ListTest, LocatePopupCollectsTypedTextBackspaceAndEnter) {
    OpenWith(StandardContacts());
    view->OnCharToItem('\b');  // nothing typed: nothing happens
    EXPECT_TRUE(host.editorOpened.empty());
    host.locateAnswer = "MO";
    view->OnCharToItem('m');  // the popup opens with the typed text
    ASSERT_EQ(host.editorOpened.size(), 1u);
    EXPECT_EQ(host.editorOpened[0], "M");
    EXPECT_EQ(NameOf(view->GetListBox().GetItemRecordId(SelectedRows().at(0))), "Morris");
    EXPECT_TRUE(view->GetTypedText().IsEmpty());
    // Cancelled popup: nothing moves.
    host.locateAnswer.clear();
    view->OnCharToItem('z');
    EXPECT_EQ(NameOf(view->GetListBox().GetItemRecordId(SelectedRows().at(0))), "Morris");
    view->OnCharToItem('\t');
    EXPECT_EQ(host.editorOpened.size(), 2u);
}

TEST_F(ListTest, NextAndPreviousLetter) {
    OpenWith(StandardContacts());
    MRecord record;
    ASSERT_TRUE(doc->GetListDatabase()->ReadMainFields(record, ids["Baker"]));
    view->NextLetter(record);
    EXPECT_EQ(NameOf(view->GetListBox().GetItemRecordId(SelectedRows().at(0))), "Clark");
    ASSERT_TRUE(doc->GetListDatabase()->ReadMainFields(record, ids["Zimmer"]));
    view->NextLetter(record);  // nothing after Z: the last entry
    EXPECT_EQ(SelectedRows(), (std::vector<int>{7}));
    SetDatabaseInt(kListViewType, kListRolodex);
    SetDatabaseString(kListViewChar, "Z");
    doc->ReloadListView(kHintListChanged);
    view->NextLetter(record);  // in the Rolodex the page goes to ">" first
    EXPECT_EQ(GetDatabaseString(kListViewChar).ToStdString(), ">");
}

TEST_F(ListTest, ChangedRecordMovesItsRolodexPage) {
    OpenWith(StandardContacts(), kListRolodex);
    SetDatabaseString(kListViewChar, "A");
    view->Refill(false, true);
    MRecord r;
    ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(r, ids["Adams"]));
    r.SetIgnoreRights(1);
    r.SetLastName("Bakewell");
    ASSERT_TRUE(doc->UpdateRecord(r, true));
    EXPECT_EQ(GetDatabaseString(kListViewChar).ToStdString(), "B");
    EXPECT_EQ(host.alphabet, "B");
    EXPECT_EQ(Rows(), (Names{"Baker", "Adams"}));  // Adams now holds Bakewell
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
}

// Refills of the list shown (after a save, the Options sheet, Replace) keep the selected
// records and the current entry on their records, wherever their rows went.
TEST_F(ListTest, RefillsKeepTheSelectionOnItsRecords) {
    OpenWith(StandardContacts());
    auto rename = [this](const char* who, const char* last) {
        MRecord r;
        ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(r, ids[who]));
        r.SetIgnoreRights(1);
        r.SetLastName(last);
        ASSERT_TRUE(doc->UpdateRecord(r, false));
    };
    auto selectedNames = [this] {
        Names names;
        for (int row : SelectedRows()) names.push_back(Rows()[static_cast<size_t>(row)]);
        return names;
    };
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    chosen.FindOrAddString("B", false);
    struct Case {
        const char* what;
        std::function<void()> show;
        std::vector<int> select;  // rows; the last one is the current entry
        std::function<void()> refill;
        Names rows;
        std::vector<int> selected;
    } const cases[] = {
        {"a save moves a line above the selection",
         [&] { doc->SetIndexListView(0, true); },
         {2, 4},
         [&] { rename("Zimmer", "Able"); },
         {"Zimmer", "Acme", "Adams", "Baker", "Clark", "Miller", "Morris", "Young"},
         {3, 5}},
        {"every row selected",
         [&] { doc->SetIndexListView(0, true); },
         {0, 1, 2, 3, 4, 5, 6, 7},
         [&] { doc->UpdateAllViews(kHintListChanged); },
         {"Zimmer", "Acme", "Adams", "Baker", "Clark", "Miller", "Morris", "Young"},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a record in two groups keeps the row that was selected",
         [&] { doc->SetCategoryListView(0, chosen); },
         {4, 5},
         [&] { doc->UpdateAllViews(kHintListChanged); },
         {"[A]", "Adams", "Baker", "[B]", "Adams", "Clark"},
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        ADatabaseListBox& list = view->GetListBox();
        list.SetSel(-1, false);
        for (int row : c.select) list.SetSel(row, true);
        view->ShowRecord(list.GetItemRecordId(c.select.back()), false);
        const std::string current = Rows()[static_cast<size_t>(c.select.back())];
        const Names before = selectedNames();
        c.refill();
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(SelectedRows(), c.selected);
        EXPECT_EQ(selectedNames(), before);
        EXPECT_EQ(NameOf(view->GetCurrentRecordId()), current);
    }
}

// Every change of order or list that selects the first entry (the View menu's orders and
// categories, Choose List View, a script's LISTVIEWALL and LISTVIEWCATEGORY) brings it into
// view, wherever the user had scrolled the list: the entry the information line counts and
// the Record window shows is the one highlighted on the screen.
TEST_F(ListTest, AChangeOfOrderShowsTheSelectedFirstEntry) {
    OpenWith(StandardContacts());
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    chosen.FindOrAddString("B", false);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"View > by Company", [&] { view->OnViewByCompany(); }},
        {"View > by Last Name", [&] { view->OnViewByLastName(); }},
        {"LISTVIEWALL(COMPANY,D)", [&] { doc->SetIndexListView(kSortCompany, false); }},
        {"LISTVIEWCATEGORY(NAME,A,B)", [&] { doc->SetCategoryListView(kSortName, chosen); }},
        {"View > by All Category(s)", [&] { view->OnViewAllCategories(); }},
        {"Choose List View, all records by title", [&] {
             SetDatabaseInt(kListViewIndex, kSortTitle);
             doc->ApplyListViewChoice(kListAll, nullptr);
         }},
    };
    ADatabaseListBox& list = view->GetListBox();
    constexpr int kPage = 3;  // rows the window shows
    list.SetPageRows(kPage);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->SetIndexListView(kSortName, true);
        // The user picked a record, then scrolled down past it with the scroll bar.
        list.SetSel(-1, false);
        list.SetCaretIndex(1);
        list.SetSel(1, true);
        list.NoteTopIndex(list.GetRowCount() - kPage);
        c.change();
        ASSERT_GT(list.GetRowCount(), kPage);
        EXPECT_EQ(list.GetCaretIndex(), 0);
        EXPECT_EQ(list.GetTopIndex(), 0);
        if (!list.IsCaption(0)) {
            EXPECT_EQ(SelectedRows(), std::vector<int>{0});
        }
    }
}

// Rows selected without ever being drawn or read (Select Range, Select All less one row, the
// whole of a Rolodex page) stay on their records when records are added or moved before them
// and the list is filled again: the same record ids are selected afterwards, and Delete
// Selections deletes those records and no others.
TEST_F(ListTest, UnreadSelectedRowsStayOnTheirRecordsThroughARefill) {
    const Names all{"Acme", "Adams", "Baker", "Clark", "Miller", "Morris", "Young", "Zimmer"};
    auto named = [](MRecord& r, const char* last) {
        r.SetIgnoreRights(1);
        r.SetLastName(last);
    };
    auto renamed = [this](MRecord& r, const char* who, const char* last) {
        r.SetIgnoreRights(1);
        EXPECT_TRUE(doc->GetListDatabase()->ReadRecord(r, ids[who]));
        r.SetLastName(last);
    };
    LockHolder other(dir / "signals");
    struct Case {
        const char* what;
        int listType;
        std::function<void()> select;
        std::function<void()> change;
        Names selected;  // the records selected before and after, by the names they were made with
    } const cases[] = {
        {"Select Range, then a new record saved from the Record window", kListAll,
         [&] { view->SelectRange(3, 4, false); },
         [&] {
             MRecord r;
             named(r, "Abbott");
             ASSERT_TRUE(doc->InsertRecord(r, true));
         },
         {"Baker", "Clark"}},
        {"Select All less the first row, then a script's [ADDNEW(", kListAll,
         [&] {
             view->OnListSelectAll();
             view->GetListBox().SetSel(0, false);
         },
         [&] {
             MRecord r;
             named(r, "Aaron");
             ASSERT_TRUE(ADdeDocumentAdapter(*view).InsertRecord(r, false));
         },
         {"Adams", "Baker", "Clark", "Miller", "Morris", "Young", "Zimmer"}},
        {"Select Range, then a script's [UPDATE( moves the last record to the top", kListAll,
         [&] { view->SelectRange(6, 7, false); },
         [&] {
             MRecord r;
             renamed(r, "Zimmer", "Able");
             ASSERT_TRUE(ADdeDocumentAdapter(*view).UpdateRecord(r, false));
         },
         {"Morris", "Young"}},
        {"rows selected one by one, then another program adds a record and a save fills the list again", kListAll,
         [&] {
             view->GetListBox().SetSel(2, true);
             view->GetListBox().SetSel(5, true);
         },
         [&] {
             other.Start("insert:Aldous", path, (dir / "net").string(), 0);
             other.Release();
             MRecord r;
             renamed(r, "Young", "Young");
             r.SetFirstName("Yves");
             ASSERT_TRUE(doc->UpdateRecord(r, false));
         },
         {"Baker", "Morris"}},
        {"a whole Rolodex page, then a save moves one of its records to another letter", kListRolodex,
         [&] {
             SetDatabaseString(kListViewChar, "M");
             view->Refill(false, true);
             view->OnListSelectAll();
         },
         [&] {
             MRecord r;
             renamed(r, "Miller", "Able");
             ASSERT_TRUE(doc->UpdateRecord(r, false));
         },
         {"Miller"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.reset();
        doc.reset();
        ClearListCache();
        OpenWith(StandardContacts(), c.listType, "Unread" + std::to_string(++n) + ".db");
        c.select();
        c.change();
        ADatabaseListBox& list = view->GetListBox();
        Names selected;
        for (int row : SelectedRows()) selected.push_back(NameOf(list.GetItemRecordId(row)));
        EXPECT_EQ(selected, c.selected);

        // Delete Selections takes exactly those records.
        prompt.QueueAnswer(IDYES);
        view->OnListDeleteSelections();
        ADatabase& db = *doc->GetListDatabase();
        for (const std::string& name : all) {
            const bool gone = std::find(c.selected.begin(), c.selected.end(), name) != c.selected.end();
            EXPECT_EQ(db.GoToId(ids[name]), !gone) << name;
        }
    }
}

// Selected position rows are resolved as they are selected, a long range by reading the ids of
// the order (past the reads' batch, in either direction), and no other row is: the rows of a
// list nobody selected in, and of a Select All of the whole database, are never written. A row
// leaving a whole selection has the others resolved first; a Rolodex page selected whole is
// resolved at once.
TEST_F(ListTest, SelectingResolvesTheSelectedRowsAndNoOthers) {
    constexpr int kCount = 16500;
    path = Create();
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.BeginBulk());
        for (int i = 0; i < kCount; ++i) {
            MRecord r;
            r.SetIgnoreRights(1);
            // Three letters, the records added out of their order.
            const std::string last = std::string(1, static_cast<char>('A' + i % 3)) +
                                     std::to_string(100000 + i * 7919 % kCount);
            r.SetLastName(last.c_str());
            ASSERT_TRUE(db.AddRecord(r));
        }
        ASSERT_TRUE(db.EndBulk(true));
    }
    theDatabaseSection = CanonicalDatabasePath(path.c_str());
    SetDatabaseInt(kListViewType, kListAll);
    doc = std::make_unique<ADatabaseDoc>();
    view = std::make_unique<ADatabaseView>();
    view->SetHost(&host);
    view->OnInitialUpdate(doc.get());
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    ADatabaseListBox& list = view->GetListBox();
    // The order as a reader of its own sees it.
    ADBFileSet files(path.c_str());
    ADatabase order(files);
    ASSERT_TRUE(order.Open());
    auto idAt = [&](int row) {
        EXPECT_TRUE(order.GoToPosition(static_cast<uint32_t>(list.GetPositionBase() + row + 1)));
        return order.GetCurrentId();
    };
    // Every row resolved exactly when `resolved` says, with the record of its place.
    auto expectRows = [&](const std::function<bool(int)>& resolved) {
        int wrong = 0;
        for (int row = 0; row < list.GetRowCount() && wrong < 5; ++row) {
            const AListRow r = *list.GetRow(row);
            const bool want = resolved(row);
            if ((r.kind == AListRow::kRecord) != want || (want && r.value != idAt(row))) {
                ADD_FAILURE() << "row " << row << (want ? " should hold its record" : " should be unresolved");
                ++wrong;
            }
        }
    };
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        ASSERT_TRUE(order.SetOrder(kSortName, ascending));
        doc->SetIndexListView(kSortName, ascending);
        view->Refill(false, true);  // nothing selected, nothing resolved
        ASSERT_EQ(list.GetRowCount(), kCount);
        view->SelectRange(10, kCount - 3, false);  // rows 9 .. kCount - 4
        expectRows([&](int row) { return row >= 9 && row <= kCount - 4; });
        EXPECT_EQ(list.GetSelectedCount(), kCount - 12);

        view->Refill(false, true);
        view->OnListSelectAll();
        expectRows([](int) { return false; });
        list.SetSel(5, false);
        expectRows([](int) { return true; });
        EXPECT_EQ(list.GetSelectedCount(), kCount - 1);
    }

    // A Rolodex page selected whole is resolved at once.
    SetDatabaseInt(kListViewType, kListRolodex);
    SetDatabaseString(kListViewChar, "B");
    doc->ReloadListView(kHintListChanged);
    ASSERT_TRUE(order.SetOrder(kSortName, true));
    ASSERT_EQ(list.GetRowCount(), kCount / 3);
    view->OnListSelectAll();
    expectRows([](int) { return true; });
}

TEST_F(ListTest, ChangedNextCallLeavesTheCallsList) {
    auto contacts = StandardContacts();
    contacts[0].nextCall = Day(2000, 5, 5);
    contacts[1].nextCall = Day(2000, 5, 6);
    OpenWith(contacts);
    SetDatabaseInt(kListViewType, kListCalls);
    SetDatabaseString(kListDateFrom, "5/1/2000");
    SetDatabaseString(kListDateThru, "5/31/2000");
    doc->ReloadListView(kHintListChanged);
    ASSERT_EQ(Rows(), (Names{"Adams", "Baker"}));
    MRecord r;
    ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(r, ids["Adams"]));
    r.SetIgnoreRights(1);
    r.SetNextCall(Day(2000, 7, 1));
    ASSERT_TRUE(doc->UpdateRecord(r, true));
    EXPECT_EQ(Rows(), (Names{"Baker"}));
}

TEST_F(ListTest, EntryServices) {
    OpenWith(StandardContacts());
    EXPECT_EQ(view->FindListIndex(ids["Clark"], 0), 3);
    EXPECT_TRUE(view->ShowRecord(ids["Miller"], true));
    EXPECT_EQ(view->GetCurrentEntry(), 4);
    EXPECT_EQ(view->GetCurrentRecordId(), ids["Miller"]);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4}));
    EXPECT_FALSE(view->ShowRecord(12345678.0, true));
    // Navigation of the current entry.
    EXPECT_TRUE(view->LastEntry());
    EXPECT_FALSE(view->NextEntry());
    EXPECT_EQ(view->GetCurrentEntry(), 7);
    EXPECT_TRUE(view->PreviousEntry());
    EXPECT_TRUE(view->FirstEntry());
    EXPECT_FALSE(view->PreviousEntry());
    // Positions of selected records.
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(5, true);
    EXPECT_EQ(view->FindNextRecordPosition(3, true), 6);
    EXPECT_EQ(view->FindNextRecordPosition(6, true), 0);
    EXPECT_EQ(view->FindPreviousRecordPosition(8, true), 6);
    EXPECT_EQ(view->FindNextRecordPosition(3, false), 4);
    // The n-th record, or n-th selected one.
    EXPECT_EQ(view->GetRecordIdAt(false, 2), ids["Adams"]);
    EXPECT_EQ(view->GetRecordIdAt(true, 1), ids["Morris"]);
    EXPECT_EQ(view->GetRecordIdAt(true, 2), 0.0);
    EXPECT_EQ(view->GetRecordIdAt(false, 9), 0.0);
    MRecord r;
    EXPECT_TRUE(view->ReadListRecord(true, 1, r));
    r.SetIgnoreRights(1);
    EXPECT_STREQ(r.GetLastName(), "Morris");
    // Read and lock takes the lock before it reads: a record another editor holds is refused
    // and the caller's copy stays as it was.
    ASSERT_TRUE(doc->GetRecordDatabase()->LockRecord(ids["Adams"]));
    r.SetLastName("Untouched");
    EXPECT_FALSE(view->ReadAndLockRecord(r, 1));
    EXPECT_STREQ(r.GetLastName(), "Untouched");
    EXPECT_TRUE(doc->GetRecordDatabase()->Unlock());
    EXPECT_TRUE(view->ReadAndLockRecord(r, 1));
    EXPECT_STREQ(r.GetLastName(), "Adams");
    EXPECT_TRUE(view->UnlockRecord());
    // Deleting one entry's record.
    EXPECT_TRUE(view->DeleteRecordAt(0));
    EXPECT_EQ(view->GetListBox().GetRowCount(), 7);
    EXPECT_EQ(view->GetDatabaseRecordCount(), 7u);
}

// A script's edit holds its record locked through the List window's own record access. The
// List window goes on showing every record, also once it is filled again in another order, and
// goes to other records (where the Record window follows it); the held record is still read
// and stored by the script's update.
TEST_F(ListTest, AScriptsEditLeavesEveryRowOfTheListReadable) {
    OpenWith(StandardContacts());
    MRecord held;
    ASSERT_TRUE(view->ReadAndLockRecord(held, 2));  // "[EDIT(" on Baker
    held.SetIgnoreRights(1);
    ASSERT_STREQ(held.GetLastName(), "Baker");
    doc->SetIndexListView(kSortName, false);  // "[LISTVIEWALL(NAME,D)]"
    ClearListCache();
    ADatabaseListBox& list = view->GetListBox();
    ASSERT_EQ(list.GetRowCount(), 8);
    for (int row = 0; row < list.GetRowCount(); ++row) {
        MString texts[3];
        list.GetRowTexts(row, texts[0], texts[1], texts[2]);
        EXPECT_NE(texts[0], MString(IDS_LIST_DELETED)) << "row " << row;
    }
    for (const char* name : {"Young", "Adams", "Baker"}) {
        EXPECT_TRUE(view->ShowRecord(ids[name], true)) << name;
        MRecord shown;
        EXPECT_TRUE(doc->GetListDatabase()->ReadRecord(shown, ids[name])) << name;
    }
    held.SetFirstName("Bertram");
    ASSERT_TRUE(doc->UpdateRecord(held, false));  // "[UPDATE("
    MRecord stored;
    ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(stored, ids["Baker"]));
    stored.SetIgnoreRights(1);
    EXPECT_STREQ(stored.GetFirstName(), "Bertram");
}

TEST_F(ListTest, CaptionRowsInCategoryListsAnswerNegativeIds) {
    OpenWith(StandardContacts());
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    doc->SetCategoryListView(0, chosen);  // [A] Adams Baker
    EXPECT_LT(view->GetRecordIdAt(false, 1), 0.0);
    EXPECT_EQ(view->GetRecordIdAt(false, 2), ids["Adams"]);
    EXPECT_EQ(view->GetRecordIdAt(false, 4), 0.0);
    MRecord r;
    EXPECT_FALSE(view->ReadListRecord(false, 1, r));
}

TEST_F(ListTest, SelectRecordListAndRemovedEntries) {
    OpenWith(StandardContacts());
    ADBKeyList wanted;
    wanted.Add(ADBKeyRecord(ids["Young"]));
    wanted.Add(ADBKeyRecord(ids["Baker"]));
    view->GetListBox().SetSel(-1, false);
    doc->SelectRecords(wanted);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 6}));
    MRecord r;
    ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(r, ids["Young"]));
    ASSERT_TRUE(doc->DeleteRecord(r));
    EXPECT_EQ(view->FindListIndex(ids["Young"], 0), -1);
    EXPECT_EQ(view->GetListBox().GetRowCount(), 7);
}

TEST_F(ListTest, DeleteSelectionsGoesBottomUpAndReportsLockedRecords) {
    OpenWith(StandardContacts());
    // Another user holds Clark.
    ADBFileSet otherFiles(path.c_str());
    ADatabase other(otherFiles);
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.LockRecord(ids["Clark"]));
    ADatabaseListBox& list = view->GetListBox();
    list.SetSel(-1, false);
    for (int row : {1, 3, 6}) list.SetSel(row, true);  // Adams, Clark, Young
    list.SetCaretIndex(1);
    {
        // The job alone: steps from the bottom; the locked record stays selected.
        ADeleteSelectionsJob job(*doc->GetListDatabase(), list);
        ASSERT_TRUE(job.Start());
        EXPECT_EQ(job.GetToDelete(), 3);
        std::vector<int> percents;
        while (job.Step()) percents.push_back(job.GetPercent());
        percents.push_back(job.GetPercent());
        EXPECT_EQ(percents.front(), 33);
        EXPECT_EQ(percents.back(), 100);
        EXPECT_EQ(job.GetDeleted(), 2);
        ASSERT_EQ(job.GetFailedIds().size(), 1u);
        EXPECT_EQ(job.GetFailedIds()[0], ids["Clark"]);
    }
    EXPECT_EQ(Rows(), (Names{"Acme", "Baker", "Clark", "Miller", "Morris", "Zimmer"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2}));

    // The command asks, runs the job and tells how many records stayed.
    prompt.QueueAnswer(IDYES);
    view->OnListDeleteSelections();
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], "Delete all selected records?");
    EXPECT_NE(prompt.Texts()[1].find("1 of the selected records could not be deleted"), std::string::npos);
    EXPECT_EQ(Rows().size(), 6u);
    other.Unlock();
    prompt.QueueAnswer(IDYES);
    view->OnListDeleteSelections();
    EXPECT_EQ(Rows(), (Names{"Acme", "Baker", "Miller", "Morris", "Zimmer"}));
    EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 5u);
    // The entry after the caret is selected afterwards.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3}));
}

TEST_F(ListTest, DeleteSelectionsAnsweredNoOrReadOnlyChangesNothing) {
    OpenWith(StandardContacts());
    view->GetListBox().SetSel(-1, true);
    prompt.QueueAnswer(IDNO);
    view->OnListDeleteSelections();
    EXPECT_EQ(Rows().size(), 8u);
    rights.SetReadOnly(true);
    view->OnListDeleteSelections();
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(Rows().size(), 8u);
}

TEST_F(ListTest, ColumnTextsAreCachedAndDeletedRecordsMarked) {
    OpenWith(StandardContacts());
    ADatabaseListBox& list = view->GetListBox();
    MString t1, t2, t3;
    MRecord buffer;
    list.GetColumnTexts(ids["Adams"], t1, t2, t3, &buffer);
    EXPECT_GE(FindCachedRecord(ids["Adams"]), 0);
    list.GetColumnTexts(777777.0, t1, t2, t3, &buffer);
    EXPECT_STREQ(t1.GetText(), "---Deleted---");
    EXPECT_EQ(FindCachedRecord(777777.0), -1);
    list.DropCachedRecord(ids["Adams"]);
    EXPECT_EQ(FindCachedRecord(ids["Adams"]), -1);
    list.ReloadColumns();
    EXPECT_EQ(theListCache.GetSize(), 0);
}

}  // namespace
