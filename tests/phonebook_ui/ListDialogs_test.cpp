// The List window's dialogs on the screen, driven through their controls on a real database:
// Find, Replace with its confirm worker, the two searches, Choose List View, Assign Categories
// (also with a record that a second process holds) and the category picker. Each dialog is
// photographed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include "database/APhoneRecord.h"
#include "database/AFieldRecord.h"
#include "foundation/ui/MDil.h"
#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookDialogs.h"
#include "resources/resource_ids.h"
#include "shell/ui/ASelectCategoriesDialog.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/phonebook/LockHolderChild.h"

namespace {

using Names = std::vector<std::string>;

class ListDialogsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        OpenWith(StandardContacts());
        ChangeContact("Baker", [](MRecord& r) {
            r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 0, 0, 0, "555-0100", ""));
            r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "555-123-4567", ""));
            r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Internet", 0, "bob@golf.example"));
        });
        ChangeContact("Young", [](MRecord& r) { r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Birthday", 0, "Golf day")); });
        // The List window of the document, on the screen.
        view.reset();
        doc->SetDialogs(&dialogs);
        frame = std::make_unique<ADatabaseFrame>(*doc);
        frame->resize(480, 300);
        frame->show();
        uitest::Pump();
    }
    void TearDown() override {
        holder.Release();
        frame.reset();
        doc->SetDialogs(nullptr);
        ListTest::TearDown();
    }
    AListPane& Pane() { return frame->Pane(); }
    ADatabaseView& TheView() override { return Pane().View(); }
    int RowOf(const std::string& name) {
        Names rows = Rows();
        return static_cast<int>(std::find(rows.begin(), rows.end(), name) - rows.begin());
    }
    Names SelectedNames() {
        Names out;
        for (int row : SelectedRows()) out.push_back(Rows()[static_cast<size_t>(row)]);
        return out;
    }
    std::unique_ptr<MRecord> Read(const std::string& name) {
        auto r = std::make_unique<MRecord>();
        r->SetIgnoreRights(1);
        EXPECT_TRUE(Pane().View().GetListDatabase()->ReadRecord(*r, ids[name]));
        return r;
    }
    // Chooses an entry of a drop-down list by typing its first letters, as a person does.
    static void Choose(QWidget* dialog, int id, const QString& text) {
        auto* combo = uitest::ControlAs<QComboBox>(dialog, id);
        ASSERT_TRUE(combo);
        uitest::Type(combo, text);
        ASSERT_EQ(combo->currentText(), text);
    }
    // A click on the mark of a radio button or check box (its short text may end before the
    // middle of the control).
    static void ClickOption(QWidget* dialog, int id) {
        QWidget* option = uitest::Control(dialog, id);
        ASSERT_TRUE(option);
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(6, option->height() / 2));
    }
    // Waits until a control is enabled (a worker got to a match).
    static bool WaitEnabled(QWidget* dialog, int id) {
        return uitest::WaitUntil([&] {
            QWidget* w = uitest::Control(dialog, id);
            return w && w->isEnabled();
        });
    }

    APhonebookDialogs dialogs;
    std::unique_ptr<ADatabaseFrame> frame;
    LockHolder holder{dir / "signals"};
};

// ---- Find ---------------------------------------------------------------------------------------

TEST_F(ListDialogsTest, FindStepsThroughMatchesAndFindsAllIntoANewList) {
    AFindDialog find(nullptr);
    find.SetView(&Pane());
    find.show();
    uitest::Pump();
    uitest::Type(uitest::Control(&find, IDC_FIND_TEXT), "m");
    Choose(&find, IDC_FIND_FIELD, "Last Name");
    uitest::SaveScreenshot(&find, "find_dialog");

    // Find Next walks the matches of the list in list order, then says so and starts over.
    Names seen;
    for (int i = 0; i < 4; ++i) {
        uitest::Click(&find, IDOK);
        seen.push_back(SelectedNames().empty() ? "" : SelectedNames().front());
    }
    EXPECT_EQ(seen, (Names{"Adams", "Miller", "Morris", "Zimmer"}));
    uitest::Click(&find, IDOK);
    EXPECT_EQ(prompt.Texts(), (Names{"Search text not found."}));
    uitest::Click(&find, IDOK);
    EXPECT_EQ(SelectedNames(), (Names{"Adams"}));

    // Options narrow the search; Find All makes a new list of the matches, all selected.
    struct Case {
        const char* text;
        std::vector<int> boxes;
        Names found;
    } cases[] = {
        {"m", {IDC_FIND_BEGINS}, {"Miller", "Morris"}},
        {"M", {IDC_FIND_CASE}, {"Miller", "Morris"}},
        {"mill", {IDC_FIND_WHOLE}, {}},
        {"miller", {IDC_FIND_WHOLE}, {"Miller"}},
        {"!r", {}, {"Adams", "Young"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Back to the whole database each time.
        Pane().View().OnViewByLastName();
        auto* text = uitest::ControlAs<QLineEdit>(&find, IDC_FIND_TEXT);
        text->selectAll();
        uitest::Type(text, c.text);
        for (int id : {IDC_FIND_CASE, IDC_FIND_WHOLE, IDC_FIND_BEGINS}) {
            auto* box = uitest::ControlAs<QCheckBox>(&find, id);
            bool want = std::find(c.boxes.begin(), c.boxes.end(), id) != c.boxes.end();
            if (box->isChecked() != want) ClickOption(&find, id);
        }
        auto* newList = uitest::ControlAs<QCheckBox>(&find, IDC_FIND_NEWLIST);
        if (!newList->isChecked()) ClickOption(&find, IDC_FIND_NEWLIST);
        EXPECT_FALSE(uitest::Control(&find, IDOK)->isEnabled());
        size_t before = prompt.Texts().size();
        uitest::Click(&find, IDC_FIND_ALL);
        Names rows;
        for (const std::string& r : Rows())
            if (r != "Acme") rows.push_back(r);
        if (c.found.empty()) {
            EXPECT_EQ(prompt.Texts().size(), before + 1);
            continue;
        }
        EXPECT_EQ(rows, c.found);
        EXPECT_EQ(Pane().View().GetListType(), kListResorted);
        EXPECT_EQ(SelectedRows().size(), Rows().size());
        ClickOption(&find, IDC_FIND_NEWLIST);
    }
    // The choices are kept for the next time.
    EXPECT_EQ(GetSectionString("Find Dialog", "FindField").ToStdString(), "Last Name");
    EXPECT_EQ(GetSectionString("Find Dialog", "FindText").ToStdString(), "!r");
    EXPECT_EQ(theIniFile.GetInt("Find Dialog", "FindType", 0), IDC_FIND_CURRENT);

    // The whole database always makes a new list: Find Next is off there.
    ClickOption(&find, IDC_FIND_ENTIRE);
    EXPECT_TRUE(uitest::ControlAs<QCheckBox>(&find, IDC_FIND_NEWLIST)->isChecked());
    EXPECT_FALSE(uitest::Control(&find, IDC_FIND_NEWLIST)->isEnabled());
    EXPECT_FALSE(uitest::Control(&find, IDOK)->isEnabled());
    find.OnCancel();
    EXPECT_GE(theIniFile.GetInt("Find Dialog", "Left", -1), 0);
}

TEST_F(ListDialogsTest, FindInSelectionsSearchesOnlyTheSelectedRows) {
    Pane().View().GetListBox().SetSel(RowOf("Baker"), true);
    Pane().View().GetListBox().SetSel(RowOf("Miller"), true);
    AFindDialog find(nullptr);
    find.SetView(&Pane());
    find.show();
    uitest::Pump();
    EXPECT_EQ(uitest::ControlAs<QLabel>(&find, IDC_FIND_COUNT)->text(), "2 selected");
    // The field may offer the text of an earlier find: it is typed over.
    uitest::ControlAs<QLineEdit>(&find, IDC_FIND_TEXT)->selectAll();
    uitest::Type(uitest::Control(&find, IDC_FIND_TEXT), "e");
    ClickOption(&find, IDC_FIND_SELECTIONS);
    EXPECT_FALSE(uitest::Control(&find, IDC_FIND_KEEP)->isEnabled());
    uitest::Click(&find, IDC_FIND_ALL);
    // Both contain an "e": they stay selected; no other row was looked at.
    EXPECT_EQ(SelectedNames(), (Names{"Baker", "Miller"}));
    uitest::ControlAs<QLineEdit>(&find, IDC_FIND_TEXT)->selectAll();
    uitest::Type(uitest::Control(&find, IDC_FIND_TEXT), "ll");
    uitest::Click(&find, IDC_FIND_ALL);
    EXPECT_EQ(SelectedNames(), (Names{"Miller"}));
}

// Find All through the whole database in the whole record, as a person sets it up: a
// telephone number, a user field and a category are found as well as the contact's texts.
TEST_F(ListDialogsTest, FindAllInTheWholeRecordOfTheDatabaseFindsNumbersFieldsAndCategories) {
    {
        std::unique_ptr<MRecord> r = Read("Miller");
        r->GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 0, 0, 0, "555-0142", ""));
        r->GetFieldList().AddOrReplace(AFieldRecord(-1, "Internet", 0, "max@quarry.example"));
        ASSERT_TRUE(Pane().View().GetListDatabase()->UpdateRecord(*r));
    }
    AFindDialog find(nullptr);
    find.SetView(&Pane());
    find.show();
    uitest::Pump();
    Choose(&find, IDC_FIND_FIELD, "Whole Record");
    ClickOption(&find, IDC_FIND_ENTIRE);
    struct Case {
        const char* text;
        bool wholeWord;
        Names found;
    } cases[] = {
        {"0142", false, {"Miller"}},            // a telephone number
        {"QUARRY", false, {"Miller"}},          // a user field, in the other case
        {"c", true, {"Morris"}},                // a category, "C" (Clark and Acme hold no word c)
        {"zoe", false, {"Zimmer"}},             // a first name
        {"nowhere", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* text = uitest::ControlAs<QLineEdit>(&find, IDC_FIND_TEXT);
        text->selectAll();
        uitest::Type(text, c.text);
        if (uitest::ControlAs<QCheckBox>(&find, IDC_FIND_WHOLE)->isChecked() != c.wholeWord) {
            ClickOption(&find, IDC_FIND_WHOLE);
        }
        const size_t before = prompt.Texts().size();
        uitest::Click(&find, IDC_FIND_ALL);
        if (c.found.empty()) {
            EXPECT_EQ(prompt.Texts().size(), before + 1);
            continue;
        }
        Names rows = Rows();
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.found);
        Pane().View().OnViewByLastName();
    }
    uitest::SaveScreenshot(&find, "find_whole_record_entire_database");
    // Back to the current list without a new list, Find Next is on again (and kept so).
    ClickOption(&find, IDC_FIND_CURRENT);
    if (uitest::ControlAs<QCheckBox>(&find, IDC_FIND_NEWLIST)->isChecked()) ClickOption(&find, IDC_FIND_NEWLIST);
    EXPECT_TRUE(uitest::Control(&find, IDOK)->isEnabled());
    uitest::Click(&find, IDOK);
    EXPECT_FALSE(theIniFile.GetBool("Find Dialog", "FindCreateList", true));
    find.OnCancel();
}

// Find, the two searches and Replace open at the place they were left, unless it is off the
// screen (a file edited by hand, a screen that was larger): there they open where a dialog
// opens without a place, on the screen.
TEST_F(ListDialogsTest, TheSearchDialogsTakeAStoredPlaceOnlyOnTheScreen) {
    struct Place {
        int left, top;
        bool taken;
    } const places[] = {{30, 40, true}, {5000, 40, false}, {30, 5000, false}, {-5, 40, false}};
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto check = [&](QWidget* dialog, const Place& p) {
        if (p.taken) EXPECT_EQ(dialog->pos(), QPoint(p.left, p.top));
        else EXPECT_TRUE(screen.contains(dialog->geometry().topLeft())) << dialog->x() << ", " << dialog->y();
    };
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << p.left << ", " << p.top);
        for (const char* section : {"Find Dialog", "Find Phone Dialog", "Replace Dialog"}) {
            theIniFile.WriteInt(section, "Left", p.left);
            theIniFile.WriteInt(section, "Top", p.top);
        }
        {
            AFindDialog find(nullptr);
            find.SetView(&Pane());
            find.show();
            uitest::Pump();
            check(&find, p);
        }
        {
            ATableSearchDialog phones(nullptr, true);
            phones.SetView(&Pane());
            phones.show();
            uitest::Pump();
            check(&phones, p);
        }
        uitest::RunModal([&] { Pane().RunCommand(kCmdListReplace); return 0; }, [&](QWidget* replace) {
            check(replace, p);
            uitest::Click(replace, IDCANCEL);
        });
    }
}

// ---- Replace ------------------------------------------------------------------------------------
// ---- Replace ------------------------------------------------------------------------------------

TEST_F(ListDialogsTest, ReplaceConfirmsEachMatchThenReplacesTheRest) {
    uitest::RunModal([&] { Pane().RunCommand(kCmdListReplace); return 0; }, [&](QWidget* replace) {
        uitest::Type(uitest::Control(replace, IDC_REPL_FIND), "m");
        uitest::Type(uitest::Control(replace, IDC_REPL_WITH), "nn");
        Choose(replace, IDC_REPL_FIELD, "Last Name");
        uitest::SaveScreenshot(replace, "replace_dialog");
        uitest::RunModal([&] { uitest::Click(replace, IDOK); return 0; }, [&](QWidget* confirm) {
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            EXPECT_EQ(uitest::ControlAs<QLabel>(confirm, IDC_REPL_RECORD)->text(), "Adams, Ann");
            EXPECT_EQ(uitest::ControlAs<QLabel>(confirm, IDC_REPL_FIELDNAME)->text(), "Last Name");
            auto* text = uitest::ControlAs<QPlainTextEdit>(confirm, IDC_REPL_TEXT);
            EXPECT_EQ(text->toPlainText(), "Adams");
            EXPECT_EQ(text->textCursor().selectedText(), "m");
            uitest::SaveScreenshot(confirm, "replace_confirm");
            // Skip Adams, replace Miller's, then all the others.
            uitest::Click(confirm, IDC_REPL_NEXT);
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            EXPECT_EQ(text->toPlainText(), "Miller");
            uitest::Click(confirm, IDOK);
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            EXPECT_EQ(text->toPlainText(), "Morris");
            uitest::Click(confirm, IDC_REPL_ALL);
        });
        uitest::Click(replace, IDCANCEL);
    });
    EXPECT_STREQ(Read("Adams")->GetLastName(), "Adams");
    EXPECT_STREQ(Read("Miller")->GetLastName(), "nniller");
    EXPECT_STREQ(Read("Morris")->GetLastName(), "nnorris");
    EXPECT_STREQ(Read("Zimmer")->GetLastName(), "Zinnnner");
    EXPECT_EQ(prompt.Texts(), (Names{"4 change(s) were made in 3 record(s).  8 record(s) searched."}));
    EXPECT_EQ(GetSectionString("Replace Dialog", "ReplaceWith").ToStdString(), "nn");
    EXPECT_EQ(GetSectionString("Replace Dialog", "ReplaceField").ToStdString(), "Last Name");
    // The list shows the new names.
    Names rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Adams"), rows.end());
}

// A user who may only read the last names is never shown a match there: Replace offers the
// matches it can change and names the fields it passed over at the end.
TEST_F(ListDialogsTest, ReplaceOffersNoMatchInAFieldTheUserMayOnlyRead) {
    rights.SetFieldRight(kRightLastName, kFieldReadOnly);
    uitest::RunModal([&] { Pane().RunCommand(kCmdListReplace); return 0; }, [&](QWidget* replace) {
        uitest::Retype(uitest::Control(replace, IDC_REPL_FIND), "m");
        uitest::Retype(uitest::Control(replace, IDC_REPL_WITH), "nn");
        Choose(replace, IDC_REPL_FIELD, "Whole Record");
        uitest::RunModal([&] { uitest::Click(replace, IDOK); return 0; }, [&](QWidget* confirm) {
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            // Acme's company comes first; then Adams' last name would, and is passed over.
            EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(confirm, IDC_REPL_TEXT)->toPlainText(), "Acme");
            uitest::Click(confirm, IDC_REPL_NEXT);
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            EXPECT_EQ(uitest::ControlAs<QLabel>(confirm, IDC_REPL_RECORD)->text(), "Baker, Bob");
            EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(confirm, IDC_REPL_TEXT)->toPlainText(), "bob@golf.example");
            uitest::Click(confirm, IDC_REPL_NEXT);
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            EXPECT_EQ(uitest::ControlAs<QLabel>(confirm, IDC_REPL_FIELDNAME)->text(), "First Name");
            EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(confirm, IDC_REPL_TEXT)->toPlainText(), "Max");
            uitest::Click(confirm, IDC_REPL_ALL);
        });
        uitest::Click(replace, IDCANCEL);
    });
    for (const char* name : {"Adams", "Miller", "Morris", "Zimmer"}) EXPECT_STREQ(Read(name)->GetLastName(), name);
    EXPECT_STREQ(Read("Miller")->GetFirstName(), "nnax");
    EXPECT_STREQ(Read("Morris")->GetFirstName(), "nno");
    EXPECT_EQ(prompt.Texts(), (Names{"4 field(s) could not be changed: you may only read them.",
                                     "2 change(s) were made in 2 record(s).  8 record(s) searched."}));
}

// The confirm worker shows a match inside a note of several lines selected letter for letter,
// whatever comes before it: line breaks stored as CR LF (an import's, a note typed on Windows)
// or LF, letters beyond Windows-1252 and beyond the 16-bit range. Each further match in the
// field is selected in its turn, and the replacement lands where the selection was.
TEST_F(ListDialogsTest, ReplaceSelectsTheMatchInANoteOfSeveralLines) {
    const struct {
        const char* what;
        const char* note;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nnote für Agnès\r\nund für Zoë"},
        {"LF", "one\ntwo\nnote für Agnès\nund für Zoë"},
        {"beyond 16 bits", "Ωmega 😀\r\n😀😀 note für Agnès\r\n\r\nund für Zoë"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::unique_ptr<MRecord> young = Read("Young");
            young->SetFirstNote(c.note);
            ASSERT_TRUE(Pane().View().GetListDatabase()->UpdateRecord(*young));
        }
        const QString note = QString::fromUtf8(c.note);
        // The text searched for is the one kept from the last time (keys type ASCII only).
        theIniFile.WriteString("Replace Dialog", "ReplaceFind", "für");
        std::string shown;
        std::vector<int> starts;
        std::vector<std::string> selected;
        uitest::RunModal([&] { Pane().RunCommand(kCmdListReplace); return 0; }, [&](QWidget* replace) {
            ASSERT_EQ(uitest::ControlAs<QLineEdit>(replace, IDC_REPL_FIND)->text(), QString::fromUtf8("für"));
            uitest::Retype(uitest::Control(replace, IDC_REPL_WITH), "for");
            uitest::ChooseWithArrows(uitest::ControlAs<QComboBox>(replace, IDC_REPL_FIELD), "First Note");
            ClickOption(replace, IDC_REPL_ENTIRE);
            uitest::RunModal([&] { uitest::Click(replace, IDOK); return 0; }, [&](QWidget* confirm) {
                auto* text = uitest::ControlAs<QPlainTextEdit>(confirm, IDC_REPL_TEXT);
                ASSERT_TRUE(WaitEnabled(confirm, IDOK));
                shown = text->toPlainText().toStdString();
                starts.push_back(text->textCursor().selectionStart());
                selected.push_back(text->textCursor().selectedText().toStdString());
                uitest::Click(confirm, IDC_REPL_NEXT);
                ASSERT_TRUE(WaitEnabled(confirm, IDOK));
                starts.push_back(text->textCursor().selectionStart());
                selected.push_back(text->textCursor().selectedText().toStdString());
                // The second match is replaced.
                uitest::Click(confirm, IDOK);
            });
            uitest::Click(replace, IDCANCEL);
        });
        QString lines = note;
        lines.replace("\r\n", "\n");
        EXPECT_EQ(shown, lines.toStdString());
        const int first = static_cast<int>(lines.indexOf(QString::fromUtf8("für")));
        EXPECT_EQ(starts, (std::vector<int>{first, static_cast<int>(lines.indexOf(QString::fromUtf8("für"), first + 1))}));
        EXPECT_EQ(selected, (std::vector<std::string>{"für", "für"}));
        QString replaced = note;
        replaced.replace(replaced.lastIndexOf(QString::fromUtf8("für")), 3, "for");
        EXPECT_EQ(Read("Young")->GetFirstNote(), replaced.toStdString());
    }
}

// ---- the searches of numbers and user fields ----------------------------------------------------

TEST_F(ListDialogsTest, PhoneAndUserFieldSearchesMakeANewList) {
    ATableSearchDialog phones(nullptr, true);
    phones.SetView(&Pane());
    phones.show();
    uitest::Pump();
    EXPECT_FALSE(uitest::Control(&phones, IDOK)->isEnabled());
    uitest::Type(uitest::Control(&phones, IDC_SPHONE_TEXT), "(555) 123");
    EXPECT_TRUE(uitest::ControlAs<QCheckBox>(&phones, IDC_SPHONE_EXACT)->isChecked());
    uitest::Click(&phones, IDOK);
    EXPECT_EQ(Rows(), (Names{"Baker"}));
    EXPECT_EQ(SelectedNames(), (Names{"Baker"}));
    EXPECT_EQ(uitest::ControlAs<MDil>(&phones, IDC_SPHONE_RESULT)->Text(), "1 record found");
    uitest::SaveScreenshot(&phones, "search_phones");
    // Without ignoring the punctuation it must match too.
    ClickOption(&phones, IDC_SPHONE_EXACT);
    uitest::Click(&phones, IDOK);
    EXPECT_EQ(prompt.Texts(), (Names{"Search text not found."}));
    EXPECT_EQ(GetSectionString("Find Phone Dialog", "Text").ToStdString(), "(555) 123");
    EXPECT_FALSE(theIniFile.GetBool("Find Phone Dialog", "Exact", true));

    ATableSearchDialog fields(nullptr, false);
    fields.SetView(&Pane());
    fields.show();
    uitest::Pump();
    uitest::Type(uitest::Control(&fields, IDC_SFIELD_TEXT), "GOLF");
    uitest::Click(&fields, IDOK);
    EXPECT_EQ(Rows(), (Names{"Baker", "Young"}));
    uitest::SaveScreenshot(&fields, "search_fields");
}

// ---- Choose List View ---------------------------------------------------------------------------

TEST_F(ListDialogsTest, ChooseListViewOffersEachTypesControlsAndRefills) {
    SetDatabaseInt(kListViewType, kListSelections);
    SetDatabaseInt(kListViewIndex, 7);
    // Rolodex keeps only its two sorts; Category(s) needs a category; OK stores and refills.
    uitest::RunModal([&] { Pane().RunCommand(kCmdListView); return 0; }, [&](QWidget* d) {
        // No selection: Selections is off and All Records is checked.
        EXPECT_FALSE(uitest::Control(d, IDC_CLV_SELECTIONS)->isEnabled());
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_CLV_ALL)->isChecked());
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_CLV_SORT_MODIFIED)->isChecked());
        EXPECT_FALSE(uitest::Control(d, IDC_CLV_QUEUE)->isVisible());
        uitest::SaveScreenshot(d, "choose_list_view_all");
        ClickOption(d, IDC_CLV_ROLODEX);
        EXPECT_FALSE(uitest::Control(d, IDC_CLV_SORT_MODIFIED)->isVisible());
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_CLV_SORT_NAME)->isChecked());
        ClickOption(d, IDC_CLV_CATEGORIES);
        EXPECT_TRUE(uitest::Control(d, IDC_CLV_CAT_LIST)->isVisible());
        EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
        uitest::Click(d, IDC_CLV_CAT_ALL);
        EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
        uitest::Click(d, IDC_CLV_CAT_NONE);
        EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_CLV_CAT_LIST);
        QRect item = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
        Choose(d, IDC_CLV_RESULT, "Union");
        Choose(d, IDC_CLV_COLUMN2, "Company");
        uitest::SaveScreenshot(d, "choose_list_view_categories");
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(GetDatabaseInt(kListViewType, 0), kListCategories);
    EXPECT_EQ(GetDatabaseString(kListViewResult).ToStdString(), "Union");
    EXPECT_EQ(GetDatabaseString("ListColumn2").ToStdString(), "Company");
    EXPECT_EQ(Pane().View().GetListType(), kListCategories);
    EXPECT_EQ(frame->windowTitle(), "Categories:Union");

    // Calls: a From after the Thru is refused and the dialog stays; the same day passes, and
    // "Today" is stored as today's meaning.
    uitest::RunModal([&] { Pane().RunCommand(kCmdListView); return 0; }, [&](QWidget* d) {
        ClickOption(d, IDC_CLV_CALLS);
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_CLV_CALLS)->isChecked());
        EXPECT_TRUE(uitest::Control(d, IDC_CLV_FROM)->isVisible());
        EXPECT_EQ(uitest::ControlAs<QLabel>(d, IDC_CLV_FROM_TEXT)->text(), "Today");
        uitest::SaveScreenshot(d, "choose_list_view_calls");
        uitest::RunModal([&] { uitest::Click(d, IDC_CLV_FROM); return 0; }, [&](QWidget* date) {
            uitest::Click(date, IDC_DATE_NEXT_YEAR);
            uitest::Click(date, IDOK);
        });
        // A year ahead: a date whose long form may not fit is shown whole all the same.
        auto* from = uitest::ControlAs<QLabel>(d, IDC_CLV_FROM_TEXT);
        EXPECT_NE(from->text(), "Today");
        EXPECT_LE(from->fontMetrics().horizontalAdvance(from->text()), from->width()) << from->text().toStdString();
        uitest::Click(d, IDOK);
        EXPECT_EQ(prompt.Texts(), (Names{"The From date cannot be greater than the Thru date!"}));
        EXPECT_TRUE(d->isVisible());
        uitest::RunModal([&] { uitest::Click(d, IDC_CLV_FROM); return 0; }, [&](QWidget* date) {
            uitest::Click(date, IDC_DATE_NOW);
            uitest::Click(date, IDOK);
        });
        EXPECT_EQ(uitest::ControlAs<QLabel>(d, IDC_CLV_FROM_TEXT)->text(), "Today");
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(GetDatabaseString(kListDateFrom).ToStdString(), "");
    EXPECT_EQ(GetDatabaseString(kListDateThru).ToStdString(), "");
    // No calls are due today: the list says so and goes back to all records.
    EXPECT_EQ(prompt.Texts().back(), MString(IDS_LIST_NO_CALLS).ToStdString());
    EXPECT_EQ(Pane().View().GetListType(), kListAll);

    // Cancel stores nothing.
    SetDatabaseInt(kListViewType, kListAll);
    uitest::RunModal([&] { Pane().RunCommand(kCmdListView); return 0; }, [&](QWidget* d) {
        ClickOption(d, IDC_CLV_ROLODEX);
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(GetDatabaseInt(kListViewType, 0), kListAll);
}

// ---- Assign Categories and the category picker --------------------------------------------------

TEST_F(ListDialogsTest, AssignCategoriesToSelectionsAndTheWholeDatabase) {
    Pane().View().GetListBox().SetSel(RowOf("Clark"), true);
    Pane().View().GetListBox().SetSel(RowOf("Young"), true);
    uitest::RunModal([&] { Pane().RunCommand(kCmdListAssignCategories); return 0; }, [&](QWidget* d) {
        EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_ASSIGN_SELECTIONS)->isChecked());
        EXPECT_FALSE(uitest::Control(d, IDC_ASSIGN_OK)->isEnabled());
        uitest::Type(uitest::Control(d, IDC_ASSIGN_EDIT), "golf");
        uitest::SaveScreenshot(d, "assign_categories");
        uitest::Click(d, IDC_ASSIGN_OK);
    });
    auto has = [&](const std::string& name, const char* category) {
        auto r = Read(name);
        for (int i = 0; i < r->GetCategoryCount(); ++i)
            if (std::string(r->GetCategory(i)) == category) return true;
        return false;
    };
    EXPECT_TRUE(has("Clark", "GOLF"));
    EXPECT_TRUE(has("Young", "GOLF"));
    EXPECT_FALSE(has("Adams", "GOLF"));

    // The whole database, with one record held by another program: it is asked about, skipped
    // and reported; the others get the category.
    holder.Start("record", path, (dir / "net").string(), ids["Miller"]);
    prompt.QueueAnswer(IDNO);
    uitest::RunModal([&] { Pane().RunCommand(kCmdListAssignCategories); return 0; }, [&](QWidget* d) {
        // The picker offers the database's categories; a double click takes just that one.
        uitest::RunModal([&] { uitest::Click(d, IDC_ASSIGN_PICK); return 0; }, [&](QWidget* picker) {
            auto* list = uitest::ControlAs<QListWidget>(picker, IDC_SELCAT_LIST);
            ASSERT_TRUE(list);
            EXPECT_EQ(picker->windowTitle(), "Select Categories");
            auto items = list->findItems("GOLF", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            uitest::SaveScreenshot(picker, "select_categories");
            QRect at = list->visualItemRect(items.first());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
        });
        EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(d, IDC_ASSIGN_EDIT)->toPlainText(), "GOLF\n");
        ClickOption(d, IDC_ASSIGN_ENTIRE);
        uitest::Click(d, IDC_ASSIGN_OK);
    });
    EXPECT_TRUE(has("Adams", "GOLF"));
    EXPECT_FALSE(has("Miller", "GOLF"));
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0].substr(0, 19), "The record 'Miller,");
    EXPECT_EQ(prompt.Texts()[1], "1 record(s) could not be processed because they were in use by another user.");
}

// A line of Assign Categories longer than its 25 characters is cut after its 25th character,
// whole: an emoji there (two UTF-16 units) is neither split into a "?" nor counted twice. The
// category keeps the 24 characters a category name holds.
TEST_F(ListDialogsTest, ALongCategoryLineIsCutAfterAWholeCharacter) {
    Pane().View().GetListBox().SetSel(RowOf("Clark"), true);
    std::string cyrillic;
    for (int i = 0; i < 24; ++i) cyrillic += "Ж";
    uitest::RunModal([&] { Pane().RunCommand(kCmdListAssignCategories); return 0; }, [&](QWidget* d) {
        QApplication::clipboard()->setText(QString::fromUtf8(cyrillic + "😀xyz"));
        uitest::Key(uitest::Control(d, IDC_ASSIGN_EDIT), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(d, IDC_ASSIGN_EDIT)->toPlainText().toStdString(), cyrillic + "😀");
        uitest::Click(d, IDC_ASSIGN_OK);
    });
    auto r = Read("Clark");
    ASSERT_EQ(r->GetCategoryCount(), 2);
    EXPECT_EQ(std::string(r->GetCategory(1)), cyrillic);
}

// Cancel clicked while Replace All or Assign Categories runs stops the run between records; the
// records written so far, which lie in a group not yet committed, are committed with the stop.
int g_cancelAfterWrites = 0;
int g_writesSeen = 0;
void CancelAfterSomeWrites(int step) {
    if (step != 6) return;
    // A slow disk: each write outlasts a worker's slice of work per turn of events, so that
    // the Cancel is heard right after the write that asked for it.
    ::usleep(30000);
    if (++g_writesSeen != g_cancelAfterWrites) return;
    QTimer::singleShot(0, [] {
        if (QWidget* worker = uitest::ActiveModal()) uitest::Click(worker, IDCANCEL);
    });
}

TEST_F(ListDialogsTest, CancelStopsAGroupedRunAndKeepsWhatItWrote) {
    ADatabase& db = *Pane().View().GetListDatabase();
    struct HookScope {
        ~HookScope() { ADatabase::theWriteStepHook = nullptr; }
    } hookScope;
    ADatabase::theWriteStepHook = CancelAfterSomeWrites;
    g_cancelAfterWrites = 3;
    g_writesSeen = 0;
    uitest::RunModal([&] { Pane().RunCommand(kCmdListAssignCategories); return 0; }, [&](QWidget* d) {
        uitest::Type(uitest::Control(d, IDC_ASSIGN_EDIT), "tennis");
        ClickOption(d, IDC_ASSIGN_ENTIRE);
        uitest::Click(d, IDC_ASSIGN_OK);
        // Cancelled: the dialog stays open, and nothing is left uncommitted.
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(db.InBulk());
        uitest::Click(d, IDCANCEL);
    });
    int tennis = 0;
    for (const auto& [name, id] : ids) {
        auto r = Read(name);
        for (int i = 0; i < r->GetCategoryCount(); ++i) tennis += std::string(r->GetCategory(i)) == "TENNIS" ? 1 : 0;
    }
    EXPECT_EQ(tennis, 3);

    g_cancelAfterWrites = 2;
    g_writesSeen = 0;
    uitest::RunModal([&] { Pane().RunCommand(kCmdListReplace); return 0; }, [&](QWidget* replace) {
        uitest::Retype(uitest::Control(replace, IDC_REPL_FIND), "r");
        uitest::Retype(uitest::Control(replace, IDC_REPL_WITH), "R");
        Choose(replace, IDC_REPL_FIELD, "Last Name");
        uitest::RunModal([&] { uitest::Click(replace, IDOK); return 0; }, [&](QWidget* confirm) {
            ASSERT_TRUE(WaitEnabled(confirm, IDOK));
            EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(confirm, IDC_REPL_TEXT)->toPlainText(), "Baker");
            uitest::Click(confirm, IDC_REPL_ALL);
        });
        EXPECT_FALSE(db.InBulk());
        uitest::Click(replace, IDCANCEL);
    });
    EXPECT_STREQ(Read("Baker")->GetLastName(), "BakeR");
    EXPECT_STREQ(Read("Clark")->GetLastName(), "ClaRk");
    EXPECT_STREQ(Read("Miller")->GetLastName(), "Miller");
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_EQ(prompt.Texts().back().substr(0, 37), "2 change(s) were made in 2 record(s).");
}

TEST_F(ListDialogsTest, CategoryPickerKeepsNamesTheTableLacks) {
    std::vector<std::string> all{"BETA", "ALPHA"};
    std::vector<std::string> chosen{"GONE", "BETA"};
    ASelectCategoriesDialog picker(nullptr, all, chosen, "Pick");
    uitest::RunModal([&] { return picker.DoModal(); }, [&](QWidget* d) {
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_SELCAT_LIST);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "ALPHA");
        EXPECT_EQ(list->selectedItems().size(), 2);
        EXPECT_EQ(d->windowTitle(), "Pick");
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(chosen, (std::vector<std::string>{"BETA", "GONE"}));
    // Cancel leaves the names as they came.
    uitest::RunModal([&] { return picker.DoModal(); }, [&](QWidget* d) { uitest::Click(d, IDCANCEL); });
    EXPECT_EQ(chosen, (std::vector<std::string>{"BETA", "GONE"}));
}

}  // namespace
