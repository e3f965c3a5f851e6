// The Options sheet over a real phone database: telephone types, field types and categories
// changed through the pages' buttons and text entries, records that use them, the orders and
// word lists written on OK, and the pages a user's rights leave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MListBox.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AWordList.h"
#include "shell/ui/AOptionsPropertySheet.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

// Rows come back from top to bottom. The loop tests the pointer before it asks for a count, so a
// null list gives an empty vector.
std::vector<std::string> Items(QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; list && i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
}

// The match is exact in letter case, so after a rename from "Office" to "OFFICE" the old spelling
// no longer finds the row. A failed ASSERT here leaves only this helper, and the test that called
// it runs on.
void ClickItem(QListWidget* list, const QString& text) {
    auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    // visualItemRect is measured in the viewport, and a row that is scrolled out of sight has its
    // centre outside it. Without the scroll the click would miss.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(found.first()).center());
}

// Goes to the page by a real click on its tab. indexOf gives -1 for a page the sheet doesn't hold,
// which stops the helper before tabRect is asked for a tab that isn't there; the last check proves
// that the click landed.
void ShowTab(AOptionsPropertySheet& sheet, MPropertyPage* page) {
    QTabBar* bar = sheet.Tabs()->tabBar();
    int index = sheet.Tabs()->indexOf(page);
    ASSERT_GE(index, 0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    ASSERT_EQ(sheet.Tabs()->currentWidget(), page);
}

// Presses the page's button, which opens the text entry: `typed` replaces its text (nothing
// typed when null) and OK or Cancel closes it. Returns the text the entry showed first.
QString Enter(QWidget* page, int button, const char* typed, bool ok = true) {
    QString shown;
    // The first function presses the button that opens the entry, the second works on the entry
    // while it is open. Both write to or read from this frame by reference, so `shown` is filled
    // in by the time it is returned.
    uitest::RunModal(
        [&] {
            uitest::Click(page, button);
            return 0;
        },
        [&](QWidget* d) {
            auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_TEXT_ENTRY_EDIT);
            shown = edit ? edit->text() : QString();
            // With `typed` null the text stays as the page set it. That is how the Delete buttons
            // are driven, where the entry only shows the name for confirmation.
            if (typed && edit) {
                edit->selectAll();
                uitest::Key(edit, Qt::Key_Delete);
                uitest::Type(edit, QString::fromUtf8(typed));
            }
            uitest::Click(d, ok ? IDOK : IDCANCEL);
        });
    return shown;
}

// A control that isn't on the page counts as disabled, the same as one that is turned off.
bool Enabled(QWidget* page, int id) {
    QWidget* c = uitest::Control(page, id);
    return c && c->isEnabled();
}

std::string IniValue(const char* section, const char* key) {
    MStringHandle value(theIniFile.GetString(section, key, "<none>"));
    return value->ToStdString();
}

}  // namespace

// Fixture for the sheet's tests. The database, the record's id and the database's path come from
// the base class; the path also names the settings section that holds the type orders. The helpers
// read the record anew on each call, so they show what is stored and not what a page displays.
class OptionsSheetTest : public OneContactDbTest {
protected:
    void Read(MRecord& r) {
        // Set before the read, so that a user's rights play no part in what the tests see of the
        // record.
        r.SetIgnoreRights(1);
        EXPECT_TRUE(db->ReadRecord(r, recordId));
    }
    // The record holds type numbers, and their names are looked up in the database at the time of
    // the call. A renamed type therefore shows its new name here. Each telephone entry gives one
    // name, so a type used twice is listed twice.
    std::vector<std::string> PhoneTypesOfRecord() {
        MRecord r;
        Read(r);
        std::vector<std::string> types;
        for (int i = 0; i < r.GetPhoneList().GetCount(); ++i) {
            MString name;
            db->GetPhoneTypeName(static_cast<int16_t>(r.GetPhoneList().GetAt(i)->m_type), name);
            types.push_back(name.ToStdString());
        }
        return types;
    }
    std::vector<std::string> FieldTypesOfRecord() {
        MRecord r;
        Read(r);
        std::vector<std::string> types;
        for (int i = 0; i < r.GetFieldList().GetCount(); ++i) {
            MString name;
            db->GetFieldTypeName(static_cast<int16_t>(r.GetFieldList().GetAt(i)->m_type), name);
            types.push_back(name.ToStdString());
        }
        return types;
    }
    std::vector<std::string> CategoriesOfRecord() {
        MRecord r;
        Read(r);
        std::vector<std::string> names;
        for (int i = 0; i < r.GetCategoryCount(); ++i) names.push_back(r.GetCategory(i));
        return names;
    }
    // Runs the sheet for `rights`; `script` acts on it and closes it.
    int RunSheet(const AUserRights* rights, const std::function<void(AOptionsPropertySheet&)>& script) {
        // The sheet lives only for this call. Whatever a test wants to check afterwards, such as
        // the rows of a list, the script must copy out before it presses OK or Cancel. The result
        // is the one DoModal gives for that button.
        AOptionsPropertySheet sheet(nullptr, db.get(), rights);
        return uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget*) { script(sheet); }, 30000);
    }

    // Collects the questions and messages of every sheet run in one test, so the counts checked
    // are totals for the test so far.
    MScriptedPrompt prompt;
};

// The Telephone Types and Fields pages work alike with their own names, messages and keys.
struct TypePageCase {
    // Chooses both the page and the database functions the tests call, so it has to agree with the
    // control ids, messages and key in the same case.
    ATypeListPage::Kind kind;
    int list, add, change, remove, up, down;
    const char* existing;      // a type the record uses
    const char* other;         // another existing type
    const char* lowerExisting; // `existing` in small letters
    const char* deleted;       // a type the record uses, to be deleted
    // Must be neither `existing` nor `deleted`: by the time it is clicked, the first has been
    // renamed and the second is gone. It may be the same as `other`, as in the Fields case.
    const char* toTop;         // moved to the top
    int existsOnAdd, unchanged, existsOnChange, caution;
    // Key in the section named after the database's path, not in a section shared by all
    // databases.
    const char* orderKey;
};

class TypePagesTest : public OptionsSheetTest, public ::testing::WithParamInterface<TypePageCase> {};

TEST_P(TypePagesTest, AddRenameDeleteAndReorderChangeTheDatabaseAndTheOrder) {
    const TypePageCase& c = GetParam();
    const bool phones = c.kind == ATypeListPage::Kind::PhoneTypes;
    // The find functions for types give a negative number when there is no such name, so 0 is a
    // valid find. FindCategory differs: it gives 0 for none.
    auto find = [&](const char* name) { return phones ? db->FindPhoneType(name) : db->FindFieldType(name); };
    const std::string upper = QString::fromUtf8(c.existing).toUpper().toStdString();
    std::vector<std::string> before, after;
    std::string seenWhileOpen;
    // The answers have to be queued before the sheet runs, because the script has no chance to
    // reply while a question is open. They are used in order, and answer n belongs to Requests()[n
    // - 1] below.
    prompt.QueueAnswer(IDOK);      // 1: already exists on Add
    prompt.QueueAnswer(IDOK);      // 2: unchanged name
    prompt.QueueAnswer(IDOK);      // 3: exists on Change
    prompt.QueueAnswer(IDCANCEL);  // 4: the caution on the first Delete
    prompt.QueueAnswer(IDOK);      // 5: the caution on the second Delete
    int result = RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ATypeListPage* page = phones ? static_cast<ATypeListPage*>(sheet.PhoneTypesPage()) : sheet.FieldsPage();
        ShowTab(sheet, page);
        QListWidget* list = page->List();
        before = Items(list);
        EXPECT_FALSE(Enabled(page, c.change)) << "nothing selected";
        EXPECT_TRUE(Enabled(page, c.add));

        // The existence test ignores letter case.
        Enter(page, c.add, c.lowerExisting);
        // A name that is new brings no message, so it uses none of the queued answers. The new row
        // becomes the current one.
        Enter(page, c.add, "Boat");
        EXPECT_EQ(list->currentItem()->text().toStdString(), "Boat");
        EXPECT_GE(find("Boat"), 0) << "added to the database at once";

        // A change of letter case alone renames; the same name or another type's is refused.
        ClickItem(list, QString::fromUtf8(c.existing));
        // This first change goes through without a message: "Office" becomes "OFFICE". The entry
        // opens with the old name, which is what Enter returns.
        EXPECT_EQ(Enter(page, c.change, upper.c_str()).toStdString(), c.existing);
        // The type is already called this now, so typing it again is the unchanged name that takes
        // answer 2. The next line types another type's name and takes answer 3.
        Enter(page, c.change, upper.c_str());
        Enter(page, c.change, c.other);

        // Delete asks twice; Cancel on the second question keeps the type.
        ClickItem(list, QString::fromUtf8(c.deleted));
        // The first question is the text entry, closed here with OK; the second is the caution,
        // which takes answer 4, Cancel. The same steps below meet answer 5, OK, and the type goes.
        EXPECT_EQ(Enter(page, c.remove, nullptr).toStdString(), c.deleted);
        EXPECT_GE(find(c.deleted), 0);
        ClickItem(list, QString::fromUtf8(c.deleted));
        Enter(page, c.remove, nullptr);
        EXPECT_LT(find(c.deleted), 0);

        // Up until the top, where Up turns off.
        ClickItem(list, QString::fromUtf8(c.toTop));
        while (Enabled(page, c.up)) uitest::Click(page, c.up);
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_FALSE(Enabled(page, c.up));
        // Read while the sheet is still open and all the changes are made; it is compared after
        // the sheet closes.
        seenWhileOpen = IniValue(path.c_str(), c.orderKey);
        uitest::SaveScreenshot(&sheet, phones ? "options_phone_types" : "options_field_types");
        after = Items(list);
        sheet.Button(IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    // Fatal, since the checks below index into the requests. The five are one for Add, two for
    // Change and two for Delete.
    ASSERT_EQ(prompt.Requests().size(), 5u);
    EXPECT_EQ(prompt.Requests()[0].text, FindResourceString(c.existsOnAdd));
    // The caption is the name as it was typed, "office", not the spelling of the type it collided
    // with.
    EXPECT_EQ(prompt.Requests()[0].caption, c.lowerExisting);
    EXPECT_EQ(prompt.Requests()[1].text, FindResourceString(c.unchanged));
    EXPECT_EQ(prompt.Requests()[2].text, FindResourceString(c.existsOnChange));
    EXPECT_EQ(prompt.Requests()[3].text, FindResourceString(c.caution));
    EXPECT_EQ(prompt.Requests()[3].caption, c.deleted);

    EXPECT_EQ(seenWhileOpen, "<none>") << "the order is written on OK only";
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), c.toTop);
    // Exactly one row in capitals and none in the old spelling: the change renamed the row and
    // added no second one.
    EXPECT_EQ(std::count(after.begin(), after.end(), upper), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string(c.existing)), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string(c.deleted)), 0);
    EXPECT_EQ(after.size(), before.size());  // one added, one deleted
    std::string order;
    // Every name is followed by a comma, the last one too, so the names A and B are stored as
    // "A,B,".
    for (const auto& name : after) order += name + ",";
    EXPECT_EQ(IniValue(path.c_str(), c.orderKey), order);

    // The database agrees: the renamed type keeps the record's entry, the deleted one's are gone,
    // and the order is read back.
    MStringArray names;
    if (phones) db->GetPhoneTypeNames(names);
    else db->GetFieldTypeNames(names);
    ASSERT_GT(names.GetSize(), 0);
    EXPECT_EQ(names.GetStringAt(0)->ToStdString(), c.toTop);
    // Looked up through the record's own type numbers: it still finds "OFFICE", though nothing
    // here edited the record, and no longer finds the deleted type.
    std::vector<std::string> used = phones ? PhoneTypesOfRecord() : FieldTypesOfRecord();
    EXPECT_NE(std::find(used.begin(), used.end(), upper), used.end());
    EXPECT_EQ(std::find(used.begin(), used.end(), std::string(c.deleted)), used.end());
}

// A type name with a comma in it, typed and moved up a place: the order read back has it
// where the list showed it, and the names after it keep their places too.
TEST_P(TypePagesTest, ANameWithACommaKeepsItsPlaceInTheOrder) {
    const TypePageCase& c = GetParam();
    const bool phones = c.kind == ATypeListPage::Kind::PhoneTypes;
    std::vector<std::string> shown;
    int result = RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ATypeListPage* page = phones ? static_cast<ATypeListPage*>(sheet.PhoneTypesPage()) : sheet.FieldsPage();
        ShowTab(sheet, page);
        // A new type goes in at the bottom of the list and is selected, so one press of Up leaves
        // it second from last.
        Enter(page, c.add, "Night, weekend");
        EXPECT_EQ(page->List()->currentItem()->text().toStdString(), "Night, weekend");
        uitest::Click(page, c.up);
        shown = Items(page->List());
        sheet.Button(IDOK)->click();
    });
    ASSERT_EQ(result, IDOK);
    // Keeps size() - 2 below from wrapping round, as the size is unsigned, and makes sure there
    // are names on both sides of the new one.
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(shown[shown.size() - 2], "Night, weekend");
    MStringArray names;
    if (phones) db->GetPhoneTypeNames(names);
    else db->GetFieldTypeNames(names);
    std::vector<std::string> read;
    for (int i = 0; i < names.GetSize(); ++i) read.push_back(names.GetStringAt(i)->ToStdString());
    // Compares the whole order. Had the name been split at its comma, "Night" and " weekend" would
    // stand as two entries and push the later names out of place.
    EXPECT_EQ(read, shown);
    // The other names are stored as they always were.
    std::string order;
    // A name with a comma is stored in quotes with an extra comma before it. The list A, "Night,
    // weekend", B becomes A,,"Night, weekend",B, with an empty entry in front of the quoted name.
    for (const auto& name : shown) order += name == "Night, weekend" ? ",\"Night, weekend\"," : name + ",";
    EXPECT_EQ(IniValue(path.c_str(), c.orderKey), order);
}

TEST_P(TypePagesTest, MovingAndCancellingLeavesTheOrderAndAReadOnlyUserMayOnlyReorder) {
    const TypePageCase& c = GetParam();
    const bool phones = c.kind == ATypeListPage::Kind::PhoneTypes;
    // All features are granted first, so that read-only is the one thing that limits this user.
    AUserRights readOnly;
    readOnly.SetAll();
    readOnly.SetReadOnly(true);
    // Each flag starts as the opposite of what is expected, so the test fails if the script never
    // gets as far as setting them.
    bool add = true, change = true, remove = true, down = false;
    int result = RunSheet(&readOnly, [&](AOptionsPropertySheet& sheet) {
        ATypeListPage* page = phones ? static_cast<ATypeListPage*>(sheet.PhoneTypesPage()) : sheet.FieldsPage();
        ShowTab(sheet, page);
        ClickItem(page->List(), QString::fromUtf8(c.existing));
        add = Enabled(page, c.add);
        change = Enabled(page, c.change);
        remove = Enabled(page, c.remove);
        down = Enabled(page, c.down);
        // A real move, so that Cancel has something to drop. The order belongs to the settings
        // file and not to the database, and a read-only user may change it.
        uitest::Click(page, c.down);
        sheet.Button(IDCANCEL)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(add);
    EXPECT_FALSE(change);
    EXPECT_FALSE(remove);
    EXPECT_TRUE(down);
    // Cancel writes no key at all, not even one with the order as it was before.
    EXPECT_EQ(IniValue(path.c_str(), c.orderKey), "<none>");
}

// The values are given by position and have to follow the order of the struct's members. Both
// cases need types that the test database's one record uses as `existing` and `deleted`. The last
// function names the runs, so a failure shows which page it came from.
INSTANTIATE_TEST_SUITE_P(
    Pages, TypePagesTest,
    ::testing::Values(
        TypePageCase{ATypeListPage::Kind::PhoneTypes, IDC_PHONE_TYPE_LIST, IDC_PHONE_TYPE_ADD, IDC_PHONE_TYPE_CHANGE,
                     IDC_PHONE_TYPE_DELETE, IDC_PHONE_TYPE_UP, IDC_PHONE_TYPE_DOWN, "Office", "Home", "office", "Mobile",
                     "FAX", IDS_PHONE_TYPE_EXISTS_ADD, IDS_PHONE_TYPE_UNCHANGED, IDS_PHONE_TYPE_EXISTS_CHANGE,
                     IDS_CAUTION_DELETE_PHONE_TYPE, "PhoneOrder"},
        TypePageCase{ATypeListPage::Kind::FieldTypes, IDC_FIELD_TYPE_LIST, IDC_FIELD_TYPE_ADD, IDC_FIELD_TYPE_CHANGE,
                     IDC_FIELD_TYPE_DELETE, IDC_FIELD_TYPE_UP, IDC_FIELD_TYPE_DOWN, "Birthday", "CompuServe", "birthday",
                     "Internet", "CompuServe", IDS_FIELD_TYPE_EXISTS_ADD, IDS_FIELD_TYPE_UNCHANGED,
                     IDS_FIELD_TYPE_EXISTS_CHANGE, IDS_CAUTION_DELETE_FIELD_TYPE, "FieldOrder"}),
    [](const auto& info) { return info.param.kind == ATypeListPage::Kind::PhoneTypes ? "PhoneTypes" : "Fields"; });

TEST_F(OptionsSheetTest, CategoriesAreAddedInCapitalsMergedOnRenameAndDeletedFromRecords) {
    std::vector<std::string> shown;
    prompt.QueueAnswer(IDOK);  // 1: already exists
    prompt.QueueAnswer(IDOK);  // 2: merge WORK into FRIENDS
    int result = RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ACategoriesPage* page = sheet.CategoriesPage();
        ShowTab(sheet, page);
        QListWidget* list = page->List();
        EXPECT_EQ(Items(list), (std::vector<std::string>{"FRIENDS", "WORK"}));
        // Typed in small letters and stored in capitals. That is also why "work" below collides
        // with WORK and takes the first answer.
        Enter(page, IDC_CATEGORY_ADD, "travel");
        EXPECT_EQ(list->currentItem()->text().toStdString(), "TRAVEL");
        Enter(page, IDC_CATEGORY_ADD, "work");
        ClickItem(list, "WORK");
        // Renaming to a category that exists asks whether to merge. With OK, WORK's row disappears
        // and FRIENDS becomes the current one.
        Enter(page, IDC_CATEGORY_CHANGE, "friends");
        EXPECT_EQ(list->currentItem()->text().toStdString(), "FRIENDS");
        // After the merge question the keyboard is the list's, not Print's.
        EXPECT_EQ(list->window()->focusWidget(), list);
        ClickItem(list, "TRAVEL");
        // For a category the entry is the only question, so this leaves the count of requests at
        // two.
        Enter(page, IDC_CATEGORY_DELETE, nullptr);
        uitest::SaveScreenshot(&sheet, "options_categories");
        shown = Items(list);
        sheet.Button(IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(prompt.Requests().size(), 2u);
    EXPECT_EQ(prompt.Requests()[0].text, FindResourceString(IDS_CATEGORY_EXISTS));
    EXPECT_EQ(prompt.Requests()[1].text, FindResourceString(IDS_ASK_MERGE_CATEGORY));
    EXPECT_EQ(shown, std::vector<std::string>{"FRIENDS"});
    // 0 means that there is no such category.
    EXPECT_EQ(db->FindCategory("TRAVEL"), 0);
    EXPECT_EQ(db->FindCategory("WORK"), 0);
    // The record was in both categories; after the merge it is in FRIENDS once, not twice.
    EXPECT_EQ(CategoriesOfRecord(), std::vector<std::string>{"FRIENDS"});
}

TEST_F(OptionsSheetTest, DeletingACategoryInUseTakesItOffTheRecordAndCancelKeepsIt) {
    // An answer stands ready although no question is expected; the check that Requests() is empty
    // shows that it was not called for.
    prompt.QueueAnswer(IDOK);
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ACategoriesPage* page = sheet.CategoriesPage();
        ShowTab(sheet, page);
        ClickItem(page->List(), "WORK");
        // Cancel in the entry keeps WORK, both in the list and on the record.
        Enter(page, IDC_CATEGORY_DELETE, nullptr, false);
        ClickItem(page->List(), "FRIENDS");
        Enter(page, IDC_CATEGORY_DELETE, nullptr);
        EXPECT_EQ(Items(page->List()), std::vector<std::string>{"WORK"});
        // Cancel on the sheet doesn't bring FRIENDS back. Category changes reach the database at
        // once, unlike the type orders and word lists, which wait for OK.
        sheet.Button(IDCANCEL)->click();
    });
    EXPECT_TRUE(prompt.Requests().empty()) << "no second question";
    EXPECT_EQ(CategoriesOfRecord(), std::vector<std::string>{"WORK"});
}

TEST_F(OptionsSheetTest, WordListsAreShownSortedAndSavedSortedWithoutRepeatsOnOkOnly) {
    // Both sections are emptied first, so that only the words written below can show up in the
    // lists.
    theIniFile.DeleteSection("Salutations");
    theIniFile.DeleteSection("Titles");
    theIniFile.WriteString("Salutations", "0", "Mrs.");
    theIniFile.WriteString("Salutations", "1", "Dr.");
    // The numbers have a gap from 1 to 5, and the word is still read. The key "x" is no number, so
    // "stray" doesn't appear on the page.
    theIniFile.WriteString("Salutations", "5", "Prof.");
    theIniFile.WriteString("Salutations", "x", "stray");
    theIniFile.WriteString("Titles", "0", "Engineer");
    QString shown;
    int result = RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ShowTab(sheet, sheet.SalutationsPage());
        auto* edit = uitest::ControlAs<QPlainTextEdit>(sheet.SalutationsPage(), IDC_WORD_LIST_EDIT);
        ASSERT_NE(edit, nullptr);
        shown = edit->toPlainText();
        EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size()) << "caret at the end";
        // Covers a difference in letter case only, an empty line, a repeat of "Dr." and a line of
        // blanks. The text ends in a line break with the caret after it, so the first word starts
        // a line of its own.
        for (const char* line : {"mr.", "Mr.", "", "Dr.", "  "}) {
            uitest::Type(edit, QString::fromUtf8(line));
            uitest::Key(edit, Qt::Key_Return);
        }
        // Titles cleared at once, without a question, and the sheet closed with OK: the
        // section empties.
        ShowTab(sheet, sheet.TitlesPage());
        auto* titles = uitest::ControlAs<QPlainTextEdit>(sheet.TitlesPage(), IDC_WORD_LIST_EDIT);
        EXPECT_EQ(titles->toPlainText().toStdString(), "Engineer\n");
        uitest::Click(sheet.TitlesPage(), IDC_WORD_LIST_CLEAR);
        EXPECT_EQ(titles->toPlainText().toStdString(), "");
        EXPECT_TRUE(prompt.Requests().empty());
        uitest::SaveScreenshot(&sheet, "options_titles");
        sheet.Button(IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown.toStdString(), "Dr.\nMrs.\nProf.\n");
    // The empty line and the second "Dr." are gone, while the two blanks count as a word. The sort
    // is by character code: blanks come first, capitals before small letters, so "mr." is last and
    // "Mr." stays a word apart from it.
    EXPECT_EQ(ReadWordList(theIniFile, "Salutations"),
              (std::vector<std::string>{"  ", "Dr.", "Mr.", "Mrs.", "Prof.", "mr."}));
    // Saving numbers the words afresh from 0. Six words take keys 0 to 5, so "mr." now has the key
    // that "Prof." had, and nothing of the old section, "x" included, is left.
    EXPECT_EQ(IniValue("Salutations", "5"), "mr.");
    EXPECT_EQ(IniValue("Salutations", "6"), "<none>");
    EXPECT_EQ(IniValue("Salutations", "x"), "<none>");
    EXPECT_EQ(IniValue("Titles", "0"), "<none>");

    // Clear and Cancel leave the list as it was.
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ShowTab(sheet, sheet.SalutationsPage());
        uitest::Click(sheet.SalutationsPage(), IDC_WORD_LIST_CLEAR);
        EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(sheet.SalutationsPage(), IDC_WORD_LIST_EDIT)->toPlainText(), "");
        sheet.Button(IDCANCEL)->click();
    });
    // Clear empties only the text on the page; the section changes when OK is pressed.
    EXPECT_EQ(ReadWordList(theIniFile, "Salutations").size(), 6u);
}

TEST_F(OptionsSheetTest, PagesFollowTheUsersFeaturesInTheirOrder) {
    struct Case {
        std::vector<int> withheld;
        std::vector<std::string> titles;
    };
    // Without feature 27 Salutations is missing; without 26 and 30 Telephone Types and Fields are.
    // The pages that remain keep their order. The trailing blanks are part of the titles and are
    // compared too.
    const std::vector<Case> cases = {
        {{}, {"Telephone Types", "Fields    ", "Categories     ", "Salutations", "Titles", "Companies"}},
        {{27}, {"Telephone Types", "Fields    ", "Categories     ", "Titles", "Companies"}},
        {{26, 30}, {"Categories     ", "Salutations", "Titles", "Companies"}},
    };
    for (const Case& c : cases) {
        // Fresh rights for each case, so that features withheld in one don't carry over to the
        // next.
        AUserRights rights;
        rights.SetAll();
        for (int feature : c.withheld) rights.SetFeature(feature, 0);
        // The tabs are there as soon as the sheet is constructed, so it needn't be run to be
        // examined.
        AOptionsPropertySheet sheet(nullptr, db.get(), &rights);
        std::vector<std::string> titles;
        for (int i = 0; i < sheet.Tabs()->count(); ++i) titles.push_back(sheet.Tabs()->tabText(i).toStdString());
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(sheet.windowTitle().toStdString(), "ORLO Telvan");
    }
    AUserRights none;
    none.SetAll();
    // With 25 to 30 all withheld no page is left. HasAnyPage is static, so this can be asked
    // without building a sheet.
    for (int feature = 25; feature <= 30; ++feature) none.SetFeature(feature, 0);
    EXPECT_FALSE(AOptionsPropertySheet::HasAnyPage(&none));
}
