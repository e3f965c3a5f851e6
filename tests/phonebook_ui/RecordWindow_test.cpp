// The Record window in the real main window on a real phone database: it follows the List
// window's caret a quarter second after a click, shows and photographs every page, takes the
// main window's record commands (new, edit, save, cancel, duplicate, delete) with their
// enabling, asks before the program closes, names the holder of a record locked by a second
// program, keeps a read-only user's hands off, and follows size changes and minimising.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>

#include "database/ASecurityTables.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MToolBar.h"
#include "phonebook/AListColumns.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "printing/AReportFormat.h"
#include "printing/RecordFieldText.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AOptionsPropertySheet.h"
#include "shell/ui/AStatusBar.h"
#include "shell/ui/AStopSignals.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook/LockHolderChild.h"
#include "tests/phonebook_ui/MainWindowTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/UiTestSupport.h"

namespace {


// Moves the caret to the end of the field's text, types `first`, steps back one character and
// types `second`: a window that moves the caret while a person types puts the letters out of
// order. Answers the text the field must hold afterwards.
QString TypeAroundTheCaret(QWidget* control, const QString& first, const QString& second) {
    QWidget* target = control;
    if (auto* combo = qobject_cast<QComboBox*>(control)) target = combo->lineEdit();
    QString before;
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        before = edit->text();
        uitest::Type(target, QString());
        uitest::Key(target, Qt::Key_End);
    } else if (auto* mle = qobject_cast<QPlainTextEdit*>(target)) {
        before = mle->toPlainText();
        uitest::Type(target, QString());
        uitest::Key(target, Qt::Key_End, Qt::ControlModifier);
    } else {
        ADD_FAILURE() << "not an edit: " << GetControlId(control);
        return {};
    }
    QTest::keyClicks(target, first);
    uitest::Key(target, Qt::Key_Left);
    QTest::keyClicks(target, second);
    return before + first.chopped(1) + second + first.right(1);
}

QString WidgetText(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* mle = qobject_cast<QPlainTextEdit*>(control)) return mle->toPlainText();
    return {};
}

QString Stored(const char* text) { return QString::fromUtf8(text).replace("\r\n", "\n"); }
QString Stored(const MString& text) { return Stored(text.GetText()); }

class RecordWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ShowMainWindow(1000);
    }
    void TearDown() override {
        holder.Release();
        MainWindowTest::TearDown();
    }

    // Three contacts; Clark has something on every page.
    void Open() {
        path = Create();
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            auto fill = [](MRecord& r, const char* first, const char* last, const char* company) {
                r.SetIgnoreRights(1);
                r.SetFirstName(first);
                r.SetLastName(last);
                r.SetCompany(company);
                r.SetAddress(0, "Main St. 1");
                r.SetCity(0, "Springfield");
                r.SetZip(0, "62701");
            };
            MRecord a, b, c;
            fill(a, "Ann", "Adams", "ACME Corp");
            ASSERT_TRUE(db.AddRecord(a));
            ids["Adams"] = a.GetId();
            fill(b, "Bob", "Baker", "");
            ASSERT_TRUE(db.AddRecord(b));
            ids["Baker"] = b.GetId();
            fill(c, "Cid", "Clark", "Delta Ltd");
            c.SetSalutation("Dr.");
            c.SetTitle("Engineer");
            c.SetAddressDescription(0, "Cabin");
            c.SetAddress(1, "Elm Rd. 2\r\nFlat 3");
            c.SetCity(1, "Shelbyville");
            c.SetAddressDescription(1, "Office");
            c.SetAddress(2, "Lake Path 9");
            c.SetCountry(2, "Canada");
            c.SetFirstNote("Call back about the order");
            c.SetSecondNote("Second note\r\nwith two lines");
            c.SetCallCount(2);
            c.SetLastCall(1700000000);
            c.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 1, 0, 0, "555-0100", "12"));
            c.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "555-0101", ""));
            c.GetFieldList().AddOrReplace(AFieldRecord(-1, "Birthday", 0, "1 May"));
            c.AddCategory("WORK");
            ASSERT_TRUE(db.AddRecord(c));
            ids["Clark"] = c.GetId();
        }
        ASSERT_TRUE(windows->OpenDocument(path, "", false));
        // The Record window shows the List window's first line once its wait is over.
        uitest::Pump(400);
    }

    ARecordPane* Pane() { return windows->RecordPane(); }
    ARecordView& Record() { return Pane()->View(); }
    AListPane* ListPane() { return windows->ListPane(); }
    ADatabaseView& TheView() override { return ListPane()->View(); }
    std::string Shown() { return NameOf(Record().GetCurrentId()); }
    QWidget* Control(int id) { return FindControl(Pane()->Page(), id); }
    template <typename T>
    T* ControlAs(int id) { return qobject_cast<T*>(Control(id)); }
    bool Enabled(int command) {
        frame->UpdateCommands();
        return frame->Action(command) && frame->Action(command)->isEnabled();
    }
    // The check the Record window gives the main window for the command.
    bool Checked(int command) {
        ACommandTarget* target = frame->CommandTarget(AMainFrame::TargetSlot::RecordView);
        ACommandUpdate update;
        return target && target->UpdateCommand(command, update) && update.check == ACheck::Checked;
    }
    int RowOf(const std::string& name) { return ListPane()->View().FindListIndex(ids[name], 0); }
    // A mouse click on the List window's row; the Record window follows after 250 ms.
    void ClickRow(const std::string& name, bool wait = true) {
        int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        int h = ListPane()->RowHeight();
        QTest::mouseClick(ListPane()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, row * h + h / 2));
        if (wait) uitest::Pump(400);
    }
    // A click on the row with Ctrl held: the row joins the selection and takes the caret.
    void CtrlClickRow(const std::string& name) {
        int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        int h = ListPane()->RowHeight();
        QTest::mouseClick(ListPane()->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, row * h + h / 2));
        uitest::Pump(400);
    }
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        ADatabaseListBox& list = ListPane()->View().GetListBox();
        for (int i = 0; i < list.GetRowCount(); ++i)
            if (list.GetSel(i)) names.push_back(NameOf(list.GetItemRecordId(i)));
        return names;
    }
    // The Find dialog of the main window, with its text, scope and "Create new List" set as a
    // person sets them; then Find All.
    void FindAll(const QString& text, int scope, bool newList) {
        if (!windows->FindDialog()) {
            ASSERT_TRUE(frame->RunCommand(kCmdListFind));
        }
        QWidget* find = windows->FindDialog();
        ASSERT_NE(find, nullptr);
        uitest::Pump();
        auto* edit = uitest::ControlAs<QLineEdit>(find, IDC_FIND_TEXT);
        edit->selectAll();
        uitest::Type(edit, text);
        auto clickMark = [find](int id) {
            QWidget* option = uitest::Control(find, id);
            QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(6, option->height() / 2));
        };
        // The whole record, and none of the options a search before may have left on.
        auto* field = uitest::ControlAs<QComboBox>(find, IDC_FIND_FIELD);
        uitest::Type(field, "Whole Record");
        ASSERT_EQ(field->currentText(), "Whole Record");
        for (int id : {IDC_FIND_CASE, IDC_FIND_WHOLE, IDC_FIND_BEGINS, IDC_FIND_KEEP}) {
            auto* option = uitest::ControlAs<QCheckBox>(find, id);
            if (option->isEnabled() && option->isChecked()) clickMark(id);
        }
        clickMark(scope);
        auto* box = uitest::ControlAs<QCheckBox>(find, IDC_FIND_NEWLIST);
        if (box->isEnabled() && box->isChecked() != newList) clickMark(IDC_FIND_NEWLIST);
        ASSERT_EQ(box->isChecked(), newList);
        uitest::Click(find, IDC_FIND_ALL);
        // The Record window follows the List window a quarter second later.
        uitest::Pump(400);
    }
    std::string StoredCity(const std::string& name) {
        MRecord r;
        r.SetIgnoreRights(1);
        if (!windows->Document().GetListDatabase()->ReadRecord(r, ids[name])) return "<gone>";
        return r.GetCity(0);
    }
    int Rows() { return ListPane()->View().GetListBox().GetRowCount(); }

    ProgramDisplayName displayName;
    LockHolder holder{dir / "signals"};
};

TEST_F(RecordWindowTest, FollowsTheListsCaretAndShowsEveryPage) {
    Open();
    ASSERT_NE(Pane(), nullptr);
    EXPECT_EQ(frame->CommandTarget(AMainFrame::TargetSlot::RecordView), Pane());
    EXPECT_EQ(frame->RecordPane(), Pane());
    EXPECT_EQ(Shown(), "Adams");

    // The click moves the caret at once; the Record window follows a quarter second later.
    ClickRow("Clark", false);
    EXPECT_EQ(Shown(), "Adams");
    uitest::Pump(400);
    EXPECT_EQ(Shown(), "Clark");
    EXPECT_EQ(Pane()->windowTitle(), "Record - Cid Clark");
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_LAST_NAME)->text(), "Clark");

    const std::pair<int, const char*> pages[] = {
        {kCmdPageMain, "record_window_1_main"},         {kCmdPagePhones, "record_window_2_phones"},
        {kCmdPageFields, "record_window_3_fields"},     {kCmdPageFirstNotes, "record_window_4_first_notes"},
        {kCmdPageSecondNotes, "record_window_5_second_notes"},
        {kCmdPageSecondAddress, "record_window_6_second_address"},
        {kCmdPageThirdAddress, "record_window_7_third_address"},
    };
    for (const auto& [command, name] : pages) {
        ASSERT_TRUE(Enabled(command)) << name;
        ASSERT_TRUE(frame->RunCommand(command)) << name;
        uitest::Pump();
        EXPECT_EQ(Record().GetShownPage(), CommandPage(command)) << name;
        EXPECT_TRUE(Checked(command)) << name;
        uitest::SaveScreenshot(frame.get(), name);
    }
    // The header of the address pages is the record's display name.
    EXPECT_EQ(Record().GetPage().GetText(IDC_REC_HEADER).ToStdString(), "Clark, Cid - Delta Ltd");
    EXPECT_EQ(ControlAs<QPlainTextEdit>(IDC_REC_ADDRESS3)->toPlainText(), "Lake Path 9");
    // A notes page fills the page.
    ASSERT_TRUE(frame->RunCommand(kCmdPageFirstNotes));
    EXPECT_EQ(Control(IDC_REC_FIRST_NOTE)->geometry(), Pane()->Page()->rect());
    EXPECT_EQ(ControlAs<QPlainTextEdit>(IDC_REC_FIRST_NOTE)->toPlainText(), "Call back about the order");
}

// Find All asks the Record window to save first, which leaves it on an empty new record; the
// search's result puts a found record back there, whether the matches are marked in the list
// as it is or make a new list.
TEST_F(RecordWindowTest, FindAllShowsAFoundRecordInTheRecordWindow) {
    Open();
    ASSERT_EQ(Shown(), "Adams");
    struct Case {
        const char* text;
        int scope;
        bool newList;
        std::vector<std::string> selected;
        std::string shown;
    } const cases[] = {
        // "ba" is in Baker's name and in Clark's note: the first match in list order shows.
        {"ba", IDC_FIND_CURRENT, false, {"Baker", "Clark"}, "Baker"},
        {"ba", IDC_FIND_SELECTIONS, false, {"Baker", "Clark"}, "Baker"},
        {"ba", IDC_FIND_CURRENT, true, {"Baker", "Clark"}, "Baker"},
        // The whole database always makes a new list; its one record shows.
        {"Clark", IDC_FIND_ENTIRE, true, {"Clark"}, "Clark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in scope " + std::to_string(c.scope));
        ASSERT_TRUE(frame->RunCommand(kCmdViewByLastName));
        uitest::Pump(400);
        // Selections looks only at the selected rows: all of them.
        ASSERT_TRUE(frame->RunCommand(kCmdListSelectAll));
        FindAll(c.text, c.scope, c.newList);
        EXPECT_EQ(SelectedNames(), c.selected);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_LAST_NAME)->text().toStdString(), c.shown);
        EXPECT_EQ(NameOf(ListPane()->View().GetCurrentRecordId()), c.shown);
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
    uitest::SaveScreenshot(frame.get(), "find_all_record_window");
}

// The List window's selection and the record it stands on outlive the refills that follow a
// save (the one Find starts with) and the Options sheet.
TEST_F(RecordWindowTest, TheListsSelectionOutlivesSavesAndTheOptionsSheet) {
    Open();
    ClickRow("Baker");
    CtrlClickRow("Clark");
    ASSERT_EQ(SelectedNames(), (std::vector<std::string>{"Baker", "Clark"}));
    ASSERT_EQ(Shown(), "Clark");

    // Options, closed with OK.
    uitest::RunModal([&] { return frame->RunCommand(kCmdOptions) ? 1 : 0; }, [](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr) << d->metaObject()->className();
        uitest::Click(sheet->Button(IDOK));
    });
    // The Record window takes the record back once the command has returned (it looks for the
    // command's end on a timer of its own); the edit below goes into the record shown then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == "Clark"; }, 10000)) << Shown();
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Baker", "Clark"}));
    EXPECT_EQ(NameOf(ListPane()->View().GetCurrentRecordId()), "Clark");
    EXPECT_EQ(Shown(), "Clark");

    // An edit of Clark, saved by the search in the selections before it runs: the save
    // re-places Clark's line, and the search still looks at both selected records.
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    ASSERT_NE(city, nullptr);
    city->selectAll();
    uitest::Type(city, "Springdale");
    prompt.QueueAnswer(IDYES);
    FindAll("Spring", IDC_FIND_SELECTIONS, false);
    EXPECT_EQ(StoredCity("Clark"), "Springdale");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Save changes?"}));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Baker", "Clark"}));
    EXPECT_EQ(Shown(), "Baker");
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// Words typed into the word lists of the Options sheet are offered at once by the Record
// window's Salutation, Title and Company boxes, not only after the next start.
TEST_F(RecordWindowTest, TheOptionsSheetsWordListsAreOfferedAtOnce) {
    Open();
    ClickRow("Clark");
    struct List {
        AWordListPage* (AOptionsPropertySheet::*page)() const;
        int box;
        QString word;
    };
    const List lists[] = {{&AOptionsPropertySheet::SalutationsPage, IDC_REC_SALUTATION, "Rev."},
                          {&AOptionsPropertySheet::TitlesPage, IDC_REC_TITLE, "Curator"},
                          {&AOptionsPropertySheet::CompaniesPage, IDC_REC_COMPANY, "Zeta Works"}};
    uitest::RunModal([&] { return frame->RunCommand(kCmdOptions) ? 1 : 0; }, [&](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr) << d->metaObject()->className();
        for (const List& list : lists) {
            AWordListPage* page = (sheet->*list.page)();
            ASSERT_NE(page, nullptr);
            QTabBar* tabs = sheet->Tabs()->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(sheet->Tabs()->indexOf(page)).center());
            auto* edit = uitest::ControlAs<QPlainTextEdit>(page, IDC_WORD_LIST_EDIT);
            ASSERT_NE(edit, nullptr);
            uitest::Type(edit, list.word);
            uitest::Key(edit, Qt::Key_Return);
        }
        uitest::Click(sheet->Button(IDOK));
    });
    uitest::Pump(50);
    ASSERT_EQ(Shown(), "Clark");
    for (const List& list : lists) {
        auto* box = ControlAs<QComboBox>(list.box);
        ASSERT_NE(box, nullptr) << list.box;
        EXPECT_NE(box->findText(list.word), -1) << list.word.toStdString();
    }
    EXPECT_EQ(ControlAs<QComboBox>(IDC_REC_TITLE)->currentText(), "Engineer");
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// What the Salutation, Title and Company boxes show when Enter is pressed in them, or when the
// Save button is clicked, is what the record keeps: a word their lists do not have, that word
// typed over with another, and the beginning of a listed word, which the box completes.
TEST_F(RecordWindowTest, TheWordBoxesSaveWhatTheyShow) {
    const std::pair<const char*, std::vector<const char*>> lists[] = {
        {"Salutations", {"Dr.", "Mr.", "Prof."}},
        {"Titles", {"Engineer", "Manager", "Zoologist"}},
        {"Companies", {"ACME Corp", "Delta Ltd", "Zeta"}},
    };
    for (const auto& [section, words] : lists)
        for (size_t i = 0; i < words.size(); ++i) theIniFile.WriteString(section, std::to_string(i).c_str(), words[i]);
    Open();
    ClickRow("Baker");
    ASSERT_EQ(Shown(), "Baker");
    using Reader = std::function<QString(const MRecord&)>;
    struct Step {
        QString typed, shown;
    };
    struct Box {
        int id;
        Reader stored;
        bool enter;  // else the Save button
        std::vector<Step> steps;
    };
    const Reader salutation = [](const MRecord& r) { return Stored(r.GetSalutation()); };
    const Reader title = [](const MRecord& r) { return Stored(r.GetTitle()); };
    const Reader company = [](const MRecord& r) { return Stored(r.GetCompany()); };
    const Box boxes[] = {
        {IDC_REC_COMPANY, company, true, {{"Omega", "Omega"}, {"Kappa", "Kappa"}, {"Ze", "Zeta"}}},
        {IDC_REC_COMPANY, company, false, {{"Sigma", "Sigma"}, {"Iota", "Iota"}, {"De", "Delta Ltd"}}},
        {IDC_REC_SALUTATION, salutation, true, {{"Mx.", "Mx."}, {"Ms.", "Ms."}, {"Pr", "Prof."}}},
        {IDC_REC_SALUTATION, salutation, false, {{"Sir", "Sir"}, {"Herr", "Herr"}, {"D", "Dr."}}},
        {IDC_REC_TITLE, title, true, {{"Judge", "Judge"}, {"Keeper", "Keeper"}, {"Zo", "Zoologist"}}},
        {IDC_REC_TITLE, title, false, {{"Nurse", "Nurse"}, {"Author", "Author"}, {"Man", "Manager"}}},
    };
    for (const Box& box : boxes) {
        for (const Step& step : box.steps) {
            SCOPED_TRACE(step.typed.toStdString() + (box.enter ? " + Enter" : " + Save"));
            auto* combo = ControlAs<QComboBox>(box.id);
            ASSERT_NE(combo, nullptr);
            uitest::Retype(combo, step.typed);
            ASSERT_EQ(combo->currentText(), step.shown);
            ASSERT_EQ(Record().GetEditMode(), kEditExisting);
            if (box.enter) {
                uitest::Key(combo, Qt::Key_Return);
            } else {
                MToolBar* bar = Pane()->CommandBar();
                ASSERT_NE(bar, nullptr);
                const MTBRect r = bar->Buttons().GetButton(bar->Buttons().FindCommand(kCmdRecordSave))->rect;
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            }
            uitest::Pump();
            EXPECT_EQ(Record().GetEditMode(), kEditViewing);
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(windows->Document().GetListDatabase()->ReadRecord(r, ids["Baker"]));
            EXPECT_EQ(box.stored(r).toStdString(), step.shown.toStdString());
            EXPECT_EQ(ControlAs<QComboBox>(box.id)->currentText().toStdString(), step.shown.toStdString());
        }
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// A stored word that a listed one spells with other capitals stays as stored while the caret
// passes through its box: the record is not changed, locked or re-spelled.
TEST_F(RecordWindowTest, PassingThroughAWordBoxChangesNothing) {
    theIniFile.WriteString("Companies", "0", "Acme Corp");
    Open();
    ClickRow("Adams");
    ASSERT_EQ(Shown(), "Adams");
    auto* company = ControlAs<QComboBox>(IDC_REC_COMPANY);
    ASSERT_NE(company, nullptr);
    company->setFocus();
    uitest::Key(company, Qt::Key_Tab);
    ASSERT_FALSE(company->hasFocus());
    EXPECT_EQ(company->currentText().toStdString(), "ACME Corp");
    EXPECT_EQ(Record().GetEditMode(), kEditViewing);
    EXPECT_FALSE(windows->Document().GetRecordDatabase()->IsLocked());
    EXPECT_FALSE(Enabled(kCmdRecordSave));
    ClickRow("Baker");
    EXPECT_EQ(prompt.Unexpected(), 0u);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(windows->Document().GetListDatabase()->ReadRecord(r, ids["Adams"]));
    EXPECT_STREQ(r.GetCompany(), "ACME Corp");
}

TEST_F(RecordWindowTest, MainWindowCommandsEditSaveCancelDuplicateAndDelete) {
    Open();
    ClickRow("Baker");
    ASSERT_EQ(Shown(), "Baker");
    EXPECT_FALSE(Enabled(kCmdRecordSave));
    EXPECT_TRUE(Enabled(kCmdRecordDelete));

    // Typing locks the record; Enter saves it.
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    ASSERT_NE(city, nullptr);
    city->selectAll();
    uitest::Type(city, "Ogden");
    EXPECT_EQ(Record().GetEditMode(), kEditExisting);
    EXPECT_TRUE(Enabled(kCmdRecordSave));
    EXPECT_TRUE(Enabled(kCmdRecordCancel));
    EXPECT_FALSE(Enabled(kCmdRecordDelete));
    uitest::Key(city, Qt::Key_Return);
    EXPECT_EQ(StoredCity("Baker"), "Ogden");
    EXPECT_EQ(Record().GetEditMode(), kEditViewing);
    EXPECT_FALSE(windows->Document().GetRecordDatabase()->IsLocked());

    // Cancel asks; No takes the stored record back.
    city = ControlAs<QLineEdit>(IDC_REC_CITY);
    city->selectAll();
    uitest::Type(city, "Nowhere");
    prompt.QueueAnswer(IDNO);
    ASSERT_TRUE(frame->RunCommand(kCmdRecordCancel));
    EXPECT_EQ(prompt.Texts().back(), "Save changes?");
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "Ogden");
    EXPECT_EQ(StoredCity("Baker"), "Ogden");

    // A new record takes its line in the List window.
    const int rows = Rows();
    ASSERT_TRUE(frame->RunCommand(kCmdRecordNew));
    EXPECT_EQ(Record().GetEditMode(), kEditNew);
    uitest::Type(ControlAs<QLineEdit>(IDC_REC_FIRST_NAME), "Nina");
    uitest::Type(ControlAs<QLineEdit>(IDC_REC_LAST_NAME), "Bauer");
    EXPECT_EQ(Pane()->windowTitle(), "New Record - Nina Bauer");
    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    ASSERT_EQ(Rows(), rows + 1);
    std::vector<int> selected = SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    ids["Bauer"] = ListPane()->View().GetListBox().GetItemRecordId(selected[0]);
    EXPECT_EQ(selected[0], RowOf("Baker") + 1);

    // Duplicate keeps the company and address; saved, it is a record of its own.
    ClickRow("Adams");
    ASSERT_TRUE(Enabled(kCmdRecordDuplicate));
    ASSERT_TRUE(frame->RunCommand(kCmdRecordDuplicate));
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_LAST_NAME)->text(), "");
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "Springfield");
    uitest::Type(ControlAs<QLineEdit>(IDC_REC_LAST_NAME), "Adler");
    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    ASSERT_EQ(Rows(), rows + 2);
    selected = SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    ids["Adler"] = ListPane()->View().GetListBox().GetItemRecordId(selected[0]);
    EXPECT_NE(ids["Adler"], ids["Adams"]);
    {
        MRecord r;
        ASSERT_TRUE(windows->Document().GetListDatabase()->ReadRecord(r, ids["Adler"]));
        EXPECT_STREQ(r.GetCompany(), "ACME Corp");
    }

    // Delete asks and the line goes; the Record window shows the line before it.
    ClickRow("Adler");
    ASSERT_EQ(Shown(), "Adler");
    prompt.QueueAnswer(IDYES);
    ASSERT_TRUE(frame->RunCommand(kCmdRecordDelete));
    EXPECT_EQ(prompt.Texts().back(), "Delete this record?");
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_EQ(RowOf("Adler"), -1);
    EXPECT_EQ(StoredCity("Adler"), "<gone>");
    EXPECT_EQ(Shown(), "Adams");
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(RecordWindowTest, TheProgramAsksBeforeClosingOverAnEdit) {
    Open();
    ClickRow("Baker");
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    city->selectAll();
    uitest::Type(city, "Ogden");
    prompt.QueueAnswer(IDCANCEL);
    frame->close();
    EXPECT_EQ(prompt.Texts().back(), "Save changes?");
    EXPECT_TRUE(windows->Document().IsOpen());
    EXPECT_TRUE(Record().IsModified());
    prompt.QueueAnswer(IDYES);
    frame->close();
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_EQ(prompt.Texts().size(), 2u);
    // Written before the database closed.
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, ids["Baker"]));
    EXPECT_STREQ(r.GetCity(0), "Ogden");
}

// A person at the program's questions: each is read while events go on, until the List
// window's wait after a click (`follow`) has run out if it was running, and answered Yes.
// Notes every question and how deep they came one inside another.
class ReadingPrompt final : public MPromptService {
public:
    explicit ReadingPrompt(QTimer& follow) : m_follow(follow), m_previous(SetPromptService(this)) {}
    ~ReadingPrompt() override { SetPromptService(m_previous); }
    int Prompt(const MPromptRequest& request) override {
        texts.push_back(request.text);
        ++m_depth;
        deepest = std::max(deepest, m_depth);
        if (m_follow.isActive()) {
            bool ranOut = false;
            const auto watch = QObject::connect(&m_follow, &QTimer::timeout, [&ranOut] { ranOut = true; });
            EXPECT_TRUE(uitest::WaitUntil([&] { return ranOut; })) << "the List window's wait never ran out";
            QObject::disconnect(watch);
        }
        --m_depth;
        return IDYES;
    }
    std::vector<std::string> texts;
    int deepest = 0;

private:
    QTimer& m_follow;
    MPromptService* m_previous;
    int m_depth = 0;
};

// A click on another row over an edit, and before the Record window has followed it a command
// that saves the edit first (List > First): the command's "Save changes?" is the only question,
// answered once, however long it is up; the Record window follows the caret once the command
// has returned, not from inside its question.
TEST_F(RecordWindowTest, ACommandRightAfterAClickAsksToSaveOnce) {
    Open();
    ClickRow("Baker");
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    city->selectAll();
    uitest::Type(city, "Ogden");
    ASSERT_TRUE(Record().IsModified());
    ClickRow("Clark", false);
    ASSERT_TRUE(ListPane()->SelectionTimer().isActive());
    {
        ReadingPrompt person(ListPane()->SelectionTimer());
        ASSERT_TRUE(frame->RunCommand(kCmdListFirst));
        EXPECT_EQ(person.texts, std::vector<std::string>{"Save changes?"});
        EXPECT_EQ(person.deepest, 1) << "a question came up inside another";
        ASSERT_TRUE(uitest::WaitUntil([&] { return !ListPane()->SelectionTimer().isActive(); }));
        EXPECT_EQ(person.texts.size(), 1u);
    }
    EXPECT_EQ(Shown(), "Adams");
    EXPECT_EQ(StoredCity("Baker"), "Ogden");
}

// SIGTERM (a session ending) through the program's own signal handling; answers what was
// written to standard error until the database had closed.
std::string EndBySigterm(AMainFrame& frame, APhonebookWindows& windows) {
    AStopSignals stop;
    EXPECT_TRUE(stop.IsInstalled());
    stop.SetFrame(&frame);
    testing::internal::CaptureStderr();
    std::raise(SIGTERM);
    for (int i = 0; i < 200 && windows.Document().IsOpen(); ++i) uitest::Pump(10);
    return testing::internal::GetCapturedStderr();
}

// SIGTERM over an unsaved edit asks nothing: an edit that can be saved is saved as OK would,
// and the program ends.
TEST_F(RecordWindowTest, SigtermSavesAnEditThatCanBeSaved) {
    Open();
    ClickRow("Baker");
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    city->selectAll();
    uitest::Type(city, "Ogden");
    ASSERT_TRUE(Record().IsModified());
    EXPECT_EQ(EndBySigterm(*frame, *windows).find("orlotvn:"), std::string::npos);
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_TRUE(prompt.Texts().empty());
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, ids["Baker"]));
    EXPECT_STREQ(r.GetCity(0), "Ogden");
}

// One that cannot be saved (a new record typed and emptied again) is dropped with a line on
// standard error, and the program ends all the same.
TEST_F(RecordWindowTest, SigtermDropsAnEditThatCannotBeSavedAndSaysSo) {
    Open();
    const int rows = Rows();
    ASSERT_TRUE(frame->RunCommand(kCmdRecordNew));
    auto* last = ControlAs<QLineEdit>(IDC_REC_LAST_NAME);
    uitest::Type(last, "X");
    uitest::Key(last, Qt::Key_Backspace);
    ASSERT_TRUE(Record().IsModified());
    EXPECT_NE(EndBySigterm(*frame, *windows)
                  .find("orlotvn: the Record window's unsaved changes could not be saved and were dropped "
                        "(Cannot save a blank record.)\n"),
              std::string::npos);
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_TRUE(prompt.Texts().empty());
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(static_cast<int>(db.GetRecordCount()), rows);
}

TEST_F(RecordWindowTest, ARecordLockedByAnotherProgramNamesItsHolder) {
    Open();
    holder.Start("record", path, (dir / "net").string(), ids["Baker"]);
    ClickRow("Baker");
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    uitest::Type(city, "x");
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], std::string("The record is currently locked by:\r\n") + SecurityUserName().GetText());
    // The keystroke was taken back.
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "Springfield");
    EXPECT_EQ(Record().GetEditMode(), kEditViewing);
    EXPECT_FALSE(Enabled(kCmdRecordSave));
    ASSERT_TRUE(frame->RunCommand(kCmdRecordDelete));
    EXPECT_EQ(prompt.Texts().back(), "Cannot delete record.");
    EXPECT_EQ(StoredCity("Baker"), "Springfield");

    holder.Release();
    city = ControlAs<QLineEdit>(IDC_REC_CITY);
    city->selectAll();
    uitest::Type(city, "Ogden");
    EXPECT_EQ(Record().GetEditMode(), kEditExisting);
    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    EXPECT_EQ(StoredCity("Baker"), "Ogden");
}

// A keystroke taken back because another program holds the record takes its mark out of the
// window's caption too, and a change taken back once is not taken back again later, on another
// record whose edit cannot begin.
TEST_F(RecordWindowTest, AnEditTakenBackByAnotherProgramsLockLeavesNoTrace) {
    Open();
    QLabel* caption = Pane()->parentWidget()->findChild<QLabel*>(QStringLiteral("paneCaption"));
    ASSERT_NE(caption, nullptr);
    auto storedFirst = [&](const std::string& name) {
        MRecord r;
        r.SetIgnoreRights(1);
        return windows->Document().GetListDatabase()->ReadRecord(r, ids[name]) ? std::string(r.GetFirstName()) : "<gone>";
    };

    // Baker's first name changed and saved: the window remembers "Bob" as the text before.
    ClickRow("Baker");
    uitest::Type(ControlAs<QLineEdit>(IDC_REC_FIRST_NAME), "x");
    EXPECT_EQ(caption->text().toStdString(), "Edit - Bobx Baker");
    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    ASSERT_EQ(storedFirst("Baker"), "Bobx");

    holder.Start("record", path, (dir / "net").string(), ids["Clark"]);
    ClickRow("Clark");
    ASSERT_EQ(Shown(), "Clark");
    EXPECT_EQ(caption->text().toStdString(), "Record - Cid Clark");
    auto* first = ControlAs<QLineEdit>(IDC_REC_FIRST_NAME);
    const std::string locked = std::string("The record is currently locked by:\r\n") + SecurityUserName().GetText();

    // A command that edits (Next Call) meets the lock: nothing was typed, so nothing is taken
    // back; the fields keep Clark's texts.
    ASSERT_TRUE(frame->RunCommand(kCmdNextCall));
    ASSERT_EQ(prompt.Texts(), std::vector<std::string>{locked});
    EXPECT_EQ(first->text().toStdString(), "Cid");
    EXPECT_EQ(caption->text().toStdString(), "Record - Cid Clark");

    // A letter typed into the name is taken back, in the field and in the caption.
    uitest::Type(first, "X");
    ASSERT_EQ(prompt.Texts(), (std::vector<std::string>{locked, locked}));
    EXPECT_EQ(first->text().toStdString(), "Cid");
    EXPECT_FALSE(Enabled(kCmdRecordSave));
    EXPECT_EQ(caption->text().toStdString(), "Record - Cid Clark");
    EXPECT_EQ(Pane()->windowTitle().toStdString(), "Record - Cid Clark");

    // Once the holder lets go, an edit saves what the fields show.
    holder.Release();
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    city->selectAll();
    uitest::Type(city, "Ogden");
    EXPECT_EQ(caption->text().toStdString(), "Edit - Cid Clark");
    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    EXPECT_EQ(StoredCity("Clark"), "Ogden");
    EXPECT_EQ(storedFirst("Clark"), "Cid");
    EXPECT_EQ(storedFirst("Baker"), "Bobx");
}

TEST_F(RecordWindowTest, AReadOnlyUserSeesButChangesNothing) {
    Open();
    // Opening a database loads the user's rights from it; this user's come afterwards, and the
    // page is built again with them.
    rights.SetReadOnly(true);
    rights.SetFieldRight(kRightCompany, kFieldNoAccess);
    rights.SetFieldRight(kRightSecondNote, kFieldNoAccess);
    ClickRow("Clark");
    ASSERT_EQ(Shown(), "Clark");
    ASSERT_TRUE(frame->RunCommand(kCmdPagePhones));
    ASSERT_TRUE(frame->RunCommand(kCmdPageMain));
    for (int command : {kCmdRecordNew, kCmdRecordSave, kCmdRecordCancel, kCmdRecordDelete, kCmdRecordDuplicate,
                        kCmdPageSecondNotes}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }
    EXPECT_TRUE(Enabled(kCmdPagePhones));
    EXPECT_EQ(Control(IDC_REC_COMPANY), nullptr);
    uitest::Type(ControlAs<QLineEdit>(IDC_REC_CITY), "x");
    EXPECT_FALSE(Record().IsModified());
    EXPECT_FALSE(windows->Document().GetRecordDatabase()->IsLocked());
    EXPECT_FALSE(Enabled(kCmdRecordSave));
    // Moving on asks nothing and stores nothing.
    ClickRow("Adams");
    EXPECT_EQ(Shown(), "Adams");
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(StoredCity("Clark"), "Springfield");
    uitest::SaveScreenshot(frame.get(), "record_window_read_only");
}

TEST_F(RecordWindowTest, BarsHintsSizeChangesAndMinimising) {
    Open();
    ClickRow("Clark");
    // The pane's caption line carries the Record window's title, and follows it.
    EXPECT_EQ(frame->PaneCaption(Pane()), Pane()->windowTitle());
    EXPECT_TRUE(frame->PaneCaption(Pane()).contains(QStringLiteral("Clark"))) << frame->PaneCaption(Pane()).toStdString();
    EXPECT_FALSE(frame->PaneCaption(frame->ListPane()).isEmpty());
    // The bars switch from the main window's View menu.
    EXPECT_TRUE(Checked(kCmdRecordCommandBar));
    ASSERT_TRUE(frame->RunCommand(kCmdRecordCommandBar));
    EXPECT_EQ(Pane()->CommandBar(), nullptr);
    EXPECT_FALSE(Checked(kCmdRecordCommandBar));
    ASSERT_TRUE(frame->RunCommand(kCmdRecordCommandBar));
    ASSERT_NE(Pane()->CommandBar(), nullptr);
    EXPECT_TRUE(Checked(kCmdRecordCommandBar));

    // The pointer over a page button names its command in the information line.
    ASSERT_NE(Pane()->ButtonBar(), nullptr);
    emit Pane()->ButtonBar()->selectNotice(kCmdPagePhones, 8);
    uitest::Pump();
    EXPECT_EQ(frame->StatusBar()->TemporaryMessage(), "Display the telephone numbers.");

    // The main window's Toolbars dialog switches the Record window's page-button bar off.
    uitest::RunModal([&] { return frame->RunCommand(ID_VIEW_TOOLBARS) ? 1 : 0; }, [](QWidget* d) {
        auto* list = uitest::ControlAs<MCheckListBox>(d, IDC_TOOLBAR_LIST);
        ASSERT_NE(list, nullptr);
        list->SetChecked(3, false);
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(Pane()->ButtonBar(), nullptr);
    EXPECT_NE(Pane()->CommandBar(), nullptr);

    // A series of size changes lays the page out again once, a second after the last one.
    QPointer<QWidget> city = Control(IDC_REC_CITY);
    ASSERT_TRUE(city);
    int width = city->width();
    frame->resize(1200, 600);
    uitest::Pump(100);
    frame->resize(1300, 620);
    uitest::Pump(300);
    EXPECT_TRUE(city);
    uitest::Pump(1200);
    EXPECT_FALSE(city);
    ASSERT_NE(Control(IDC_REC_CITY), nullptr);
    EXPECT_GT(Control(IDC_REC_CITY)->width(), width);

    // Minimised, the page's controls go; back, the same page comes with what was typed.
    ASSERT_TRUE(frame->RunCommand(kCmdPageSecondAddress));
    uitest::Type(ControlAs<QLineEdit>(IDC_REC_CITY2), "x");
    frame->showMinimized();
    uitest::Pump();
    EXPECT_EQ(Record().GetShownPage(), 0);
    EXPECT_EQ(Control(IDC_REC_CITY2), nullptr);
    frame->showNormal();
    uitest::Pump();
    EXPECT_EQ(Record().GetShownPage(), kPageSecondAddress);
    ASSERT_NE(ControlAs<QLineEdit>(IDC_REC_CITY2), nullptr);
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY2)->text(), "Shelbyvillex");
}

TEST_F(RecordWindowTest, TimeStampAndNextCallFromTheRecordWindowsKeys) {
    theIniFile.WriteString("ORLO Telvan", "TimeStampPos", "2");
    Open();
    ClickRow("Clark");
    frame->activateWindow();
    ASSERT_TRUE(frame->RunCommand(kCmdPageFirstNotes));
    auto* note = ControlAs<QPlainTextEdit>(IDC_REC_FIRST_NOTE);
    ASSERT_NE(note, nullptr);
    note->setFocus();
    uitest::Pump();

    // F5 stamps the note at its end and begins the edit.
    uitest::Key(note, Qt::Key_F5);
    QString text = ControlAs<QPlainTextEdit>(IDC_REC_FIRST_NOTE)->toPlainText();
    EXPECT_TRUE(text.startsWith("Call back about the order\n")) << text.toStdString();
    EXPECT_GT(text.size(), QString("Call back about the order\n").size());
    EXPECT_EQ(Record().GetEditMode(), kEditExisting);

    // F4 asks for the next call in the date dialog; OK takes the offered time.
    int result = uitest::RunModal(
        [&] {
            uitest::Key(ControlAs<QPlainTextEdit>(IDC_REC_FIRST_NOTE), Qt::Key_F4);
            return IDOK;
        },
        [](QWidget* dialog) { uitest::Click(dialog, IDOK); });
    EXPECT_EQ(result, IDOK);
    EXPECT_NE(Record().GetRecord().GetNextCall(), 0);
    // Enter in a note is a new line, not Save; Esc is Cancel, which asks first.
    note = ControlAs<QPlainTextEdit>(IDC_REC_FIRST_NOTE);
    uitest::Key(note, Qt::Key_Return);
    EXPECT_EQ(Record().GetEditMode(), kEditExisting);
    prompt.QueueAnswer(IDCANCEL);
    uitest::Key(note, Qt::Key_Escape);
    EXPECT_EQ(prompt.Texts().back(), "Save changes?");
    EXPECT_EQ(Record().GetEditMode(), kEditExisting);
    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    MRecord stored;
    ASSERT_TRUE(windows->Document().GetListDatabase()->ReadRecord(stored, ids["Clark"]));
    EXPECT_NE(stored.GetNextCall(), 0);
    EXPECT_EQ(QString::fromUtf8(stored.GetFirstNote()).replace("\r\n", "\n"), text + "\n");
}

// Every editable field of every page: typed key by key with the caret moved in between, the
// field shows the letters in the order typed and Save stores exactly that.
TEST_F(RecordWindowTest, TypingInEveryFieldOfEveryPageIsStoredAsTyped) {
    Open();
    ClickRow("Clark");
    ASSERT_EQ(Shown(), "Clark");
    using Reader = std::function<QString(const MRecord&)>;
    struct Field {
        int id;
        Reader stored;
        QString first = "XY", second = "ZW";
    };
    auto phone = [](const QString& type, bool extension) {
        return Reader([type, extension](const MRecord& r) {
            int i = r.GetPhoneList().FindByName(type.toUtf8().constData());
            if (i < 0) return QString("<none>");
            return Stored(extension ? r.GetPhoneExtension(i) : r.GetPhoneNumber(i));
        });
    };
    auto field = [](const QString& type) {
        return Reader([type](const MRecord& r) {
            int i = r.GetFieldList().FindByName(type.toUtf8().constData());
            return i < 0 ? QString("<none>") : Stored(r.GetFieldList().GetAt(i)->m_value);
        });
    };
    auto address = [](int a, int part) {
        return Reader([a, part](const MRecord& r) {
            switch (part) {
                case 0: return Stored(r.GetAddress(a));
                case 1: return Stored(r.GetCity(a));
                case 2: return Stored(r.GetState(a));
                case 3: return Stored(r.GetZip(a));
                default: return Stored(r.GetCountry(a));
            }
        });
    };
    const std::vector<std::pair<int, std::vector<Field>>> pages = {
        {kCmdPageMain,
         {{IDC_REC_SALUTATION, [](const MRecord& r) { return Stored(r.GetSalutation()); }},
          {IDC_REC_FIRST_NAME, [](const MRecord& r) { return Stored(r.GetFirstName()); }},
          {IDC_REC_MIDDLE_NAME, [](const MRecord& r) { return Stored(r.GetMiddleName()); }},
          {IDC_REC_LAST_NAME, [](const MRecord& r) { return Stored(r.GetLastName()); }},
          {IDC_REC_SUFFIX, [](const MRecord& r) { return Stored(r.GetSuffix()); }},
          {IDC_REC_TITLE, [](const MRecord& r) { return Stored(r.GetTitle()); }},
          {IDC_REC_COMPANY, [](const MRecord& r) { return Stored(r.GetCompany()); }},
          {IDC_REC_ADDRESS, address(0, 0)},
          {IDC_REC_CITY, address(0, 1)},
          {IDC_REC_STATE, address(0, 2)},
          {IDC_REC_ZIP, address(0, 3)},
          {IDC_REC_COUNTRY, address(0, 4)},
          {IDC_REC_PHONE, phone("Office", false), "12", "34"},
          {IDC_REC_PHONE_EXT, phone("Office", true), "56", "78"},
          // One category a line: what is typed after the last line end is a second category.
          {IDC_REC_CATEGORIES, [](const MRecord& r) {
               QStringList names;
               for (int i = 0; i < r.GetCategoryCount(); ++i) names << Stored(r.GetCategory(i));
               return names.join("\n");
           }}}},
        {kCmdPageSecondAddress,
         {{IDC_REC_DESCRIPTION2, [](const MRecord& r) { return Stored(r.GetAddressDescription(0)); }},
          {IDC_REC_ADDRESS2, address(1, 0)},
          {IDC_REC_CITY2, address(1, 1)},
          {IDC_REC_STATE2, address(1, 2)},
          {IDC_REC_ZIP2, address(1, 3)},
          {IDC_REC_COUNTRY2, address(1, 4)}}},
        {kCmdPageThirdAddress,
         {{IDC_REC_DESCRIPTION3, [](const MRecord& r) { return Stored(r.GetAddressDescription(1)); }},
          {IDC_REC_ADDRESS3, address(2, 0)},
          {IDC_REC_CITY3, address(2, 1)},
          {IDC_REC_STATE3, address(2, 2)},
          {IDC_REC_ZIP3, address(2, 3)},
          {IDC_REC_COUNTRY3, address(2, 4)}}},
        {kCmdPageFirstNotes, {{IDC_REC_FIRST_NOTE, [](const MRecord& r) { return Stored(r.GetFirstNote()); }}}},
        {kCmdPageSecondNotes, {{IDC_REC_SECOND_NOTE, [](const MRecord& r) { return Stored(r.GetSecondNote()); }}}},
        {kCmdPagePhones, {{IDC_REC_CALL_COUNT, [](const MRecord& r) { return QString::number(r.GetCallCount()); }, "12", "34"}}},
        {kCmdPageFields, {}},
    };
    for (const auto& [command, listed] : pages) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(frame->RunCommand(command));
        uitest::Pump();
        std::vector<Field> fields = listed;
        // The rows of the telephone and field pages are named by the database's types.
        for (int row = 0; row < 13; ++row) {
            if (command == kCmdPagePhones && row < 10) {
                auto* type = ControlAs<QAbstractButton>(IDC_REC_PHONE_ROW0 + row);
                if (!type || type->text().isEmpty()) continue;
                fields.push_back({IDC_REC_PHONE_NUMBER0 + row, phone(type->text(), false), "12", "34"});
                fields.push_back({IDC_REC_PHONE_EXT0 + row, phone(type->text(), true), "56", "78"});
            } else if (command == kCmdPageFields) {
                auto* label = ControlAs<QLabel>(IDC_REC_FIELD_LABEL0 + row);
                if (!label || label->text().isEmpty()) continue;
                fields.push_back({IDC_REC_FIELD_VALUE0 + row, field(label->text())});
            }
        }
        if (command == kCmdPagePhones || command == kCmdPageFields) {
            ASSERT_GE(fields.size(), 3u);
        }
        std::vector<QString> expected;
        for (const Field& f : fields) {
            QWidget* control = Control(f.id);
            ASSERT_NE(control, nullptr) << f.id;
            expected.push_back(TypeAroundTheCaret(control, f.first, f.second));
            EXPECT_EQ(WidgetText(Control(f.id)).toStdString(), expected.back().toStdString()) << f.id;
        }
        ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(windows->Document().GetListDatabase()->ReadRecord(r, ids["Clark"]));
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].stored(r).toStdString(), expected[i].toStdString()) << fields[i].id;
        }
    }
}

// The time stamp goes where the caret is, in a note the person has typed into.
TEST_F(RecordWindowTest, TheTimeStampLandsAtTheCaret) {
    theIniFile.WriteString("ORLO Telvan", "TimeStampPos", "1");
    Open();
    ClickRow("Clark");
    ASSERT_TRUE(frame->RunCommand(kCmdPageSecondNotes));
    auto* note = ControlAs<QPlainTextEdit>(IDC_REC_SECOND_NOTE);
    ASSERT_NE(note, nullptr);
    uitest::Type(note, QString());
    uitest::Key(note, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(note, " at ");
    uitest::Key(note, Qt::Key_F5);
    QTest::keyClicks(note, "!");
    QString text = ControlAs<QPlainTextEdit>(IDC_REC_SECOND_NOTE)->toPlainText();
    ASSERT_TRUE(text.startsWith("Second note\nwith two lines at ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("!")) << text.toStdString();
    // A date and a time between what was typed before and after the key.
    QString stamp = text.mid(QString("Second note\nwith two lines at ").size()).chopped(1);
    EXPECT_GE(stamp.size(), 10) << text.toStdString();
    EXPECT_TRUE(stamp.at(0).isDigit()) << text.toStdString();
}

// The Edit menu and the Cut, Copy, Paste and Undo buttons act on the edit that has the focus,
// one line or several, and what they change is what Save stores.
// A page chosen with the mouse (a click on the Record window's page button) gives the
// keyboard to a field of that page: what is typed next lands there, not nowhere.
TEST_F(RecordWindowTest, APageChosenWithTheMouseTakesTheNextKeys) {
    Open();
    ClickRow("Clark");
    ASSERT_NE(Pane()->ButtonBar(), nullptr);
    for (int command : {kCmdPageSecondAddress, kCmdPagePhones, kCmdPageMain}) {
        SCOPED_TRACE(command);
        MToolBar* bar = Pane()->ButtonBar();
        const int i = bar->Buttons().FindCommand(command);
        ASSERT_GE(i, 0);
        const MTBRect r = bar->Buttons().GetButton(i)->rect;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        uitest::Pump(50);
        ASSERT_TRUE(Checked(command));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(Pane()->Page()->isAncestorOf(focus)) << focus->metaObject()->className();
        ASSERT_NE(focus, Pane()->Page());
        QTest::keyClicks(focus, "Q");
        EXPECT_TRUE(Record().IsModified());
        prompt.QueueAnswer(IDNO);  // Cancel's "Save changes?"
        ASSERT_TRUE(frame->RunCommand(kCmdRecordCancel));
        EXPECT_FALSE(Record().IsModified());
    }
}

// Alt+E in a field opens the Edit menu from the keyboard with the same commands enabled as a
// click on it would: the menu bar takes the keyboard, but the commands are the field's.
TEST_F(RecordWindowTest, TheEditMenuOpenedFromTheKeyboardWorksOnTheField) {
    Open();
    ClickRow("Baker");
    QApplication::clipboard()->setText("Ogden");
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    uitest::Type(city, "x");
    uitest::Key(city, Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(city->hasSelectedText());
    QTest::keyClick(frame.get(), Qt::Key_E, Qt::AltModifier);
    QMenu* menu = nullptr;
    for (int i = 0; i < 100 && !menu; ++i) {
        uitest::Pump(10);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    ASSERT_NE(menu, nullptr);
    frame->UpdateCommands();  // as the menu's own refresh does while it is open
    for (int command : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL})
        EXPECT_TRUE(frame->Action(command)->isEnabled()) << command;
    // Cu&t from the menu's own key takes the field's selection.
    QTest::keyClick(menu, Qt::Key_T);
    uitest::Pump(50);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Springfieldx");
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "");
}

TEST_F(RecordWindowTest, EditCommandsWorkOnTheFocusedEdit) {
    Open();
    ClickRow("Clark");
    ASSERT_EQ(Shown(), "Clark");
    // A click on the main toolbar's button of the command, the keyboard staying where it is.
    MToolBar* bar = frame->Toolbar();
    ASSERT_NE(bar, nullptr);
    auto click = [&](int command) {
        const int i = bar->Buttons().FindCommand(command);
        ASSERT_GE(i, 0) << command;
        const MTBRect r = bar->Buttons().GetButton(i)->rect;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        uitest::Pump();
    };
    QApplication::clipboard()->clear();

    // One line: nothing selected, nothing to cut; Shift+Home selects, the buttons cut and paste.
    auto* city = ControlAs<QLineEdit>(IDC_REC_CITY);
    uitest::Type(city, QString());
    uitest::Key(city, Qt::Key_End);
    EXPECT_FALSE(Enabled(ID_EDIT_CUT));
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    EXPECT_TRUE(Enabled(ID_EDIT_SELECT_ALL));
    uitest::Key(city, Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(Enabled(ID_EDIT_CUT));
    ASSERT_TRUE(Enabled(ID_EDIT_COPY));
    click(ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->text(), "Springfield");
    click(ID_EDIT_CUT);
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "");
    EXPECT_EQ(Record().GetPage().GetText(IDC_REC_CITY).ToStdString(), "");
    EXPECT_TRUE(Record().IsModified());
    ASSERT_TRUE(Enabled(ID_EDIT_UNDO));
    click(ID_EDIT_UNDO);
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "Springfield");
    EXPECT_EQ(Record().GetPage().GetText(IDC_REC_CITY).ToStdString(), "Springfield");
    uitest::Key(ControlAs<QLineEdit>(IDC_REC_CITY), Qt::Key_End);
    QTest::keyClicks(ControlAs<QLineEdit>(IDC_REC_CITY), " ");
    ASSERT_TRUE(Enabled(ID_EDIT_PASTE));
    click(ID_EDIT_PASTE);
    EXPECT_EQ(ControlAs<QLineEdit>(IDC_REC_CITY)->text(), "Springfield Springfield");

    // Several lines: the address takes the cut text from the Edit menu's commands.
    auto* address = ControlAs<QPlainTextEdit>(IDC_REC_ADDRESS);
    uitest::Type(address, QString());
    uitest::Key(address, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) uitest::Key(address, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(Enabled(ID_EDIT_CUT));
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_CUT));
    EXPECT_EQ(QApplication::clipboard()->text(), "Main");
    EXPECT_EQ(ControlAs<QPlainTextEdit>(IDC_REC_ADDRESS)->toPlainText(), " St. 1");
    uitest::Key(address, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_PASTE));
    EXPECT_EQ(ControlAs<QPlainTextEdit>(IDC_REC_ADDRESS)->toPlainText(), " St. 1Main");
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_SELECT_ALL));
    EXPECT_EQ(address->textCursor().selectedText(), " St. 1Main");
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_CLEAR));
    EXPECT_EQ(ControlAs<QPlainTextEdit>(IDC_REC_ADDRESS)->toPlainText(), "");
    ASSERT_TRUE(frame->RunCommand(ID_EDIT_UNDO));
    EXPECT_EQ(ControlAs<QPlainTextEdit>(IDC_REC_ADDRESS)->toPlainText(), " St. 1Main");

    ASSERT_TRUE(frame->RunCommand(kCmdRecordSave));
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(windows->Document().GetListDatabase()->ReadRecord(r, ids["Clark"]));
    EXPECT_STREQ(r.GetCity(0), "Springfield Springfield");
    EXPECT_STREQ(r.GetAddress(0), " St. 1Main");

    // A combo box's edit and the List window are no edits of the Edit menu.
    ControlAs<QComboBox>(IDC_REC_TITLE)->lineEdit()->setFocus();
    QTest::keyClick(ControlAs<QComboBox>(IDC_REC_TITLE)->lineEdit(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_FALSE(Enabled(ID_EDIT_CUT));
    ListPane()->setFocus();
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    EXPECT_FALSE(Enabled(ID_EDIT_SELECT_ALL));
}

}  // namespace
