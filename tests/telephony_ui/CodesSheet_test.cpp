/*
 * Drives the codes property sheet through its real controls and checks what ends up in its lists,
 * in the codes file and in the dialing code settings. Each test opens the sheet modally through
 * the fixture's Run, acts on the active page from a script, and lets Run close it. Area and
 * country codes are read back from the codes file, dialing codes from the shared settings, where
 * ApplyDialCodes finds them too. Because file, settings, cache and sort choice outlive a sheet,
 * the fixture resets them before each test, while several runs within one test build on each
 * other.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "telephony/ACodeTable.h"
#include "telephony/ADialCodeTable.h"
#include "telephony/ui/ACodesSheet.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

using namespace teltest;

namespace {

class CodesSheetTest : public ::testing::Test {
protected:
    // The codes file, the settings section, the cached dial codes and the sort flag all outlive a
    // test, so each is put back here. Without this, a code or a sort order left by one test would
    // change the lines the next one expects. The cache is dropped after the section is deleted, so
    // that it cannot bring back the deleted codes.
    void SetUp() override {
        LocateIniFiles();
        std::remove(CodesFilePath().c_str());
        theIniFile.DeleteSection("Dial Code Table");
        InvalidateDialCodeCache();
        theCodesSortByText = false;
    }
    // Runs the sheet with the pages asked for; `script` gets the active page.
    void Run(int startPage, bool area, bool country, bool dialing, const std::function<void(QWidget* sheet, QWidget* page)>& script) {
        MCodesPropertySheet sheet(theIniFile, nullptr, startPage, 0, 0, 0, area, country, dialing);
        // DoModal blocks until the sheet closes, so the script runs as the second callback, inside
        // the modal loop. The close afterwards ends that loop; a script must therefore leave the
        // sheet open and close only the dialogs it opened itself.
        uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget* d) {
            auto* s = static_cast<MCodesPropertySheet*>(d);
            script(d, s->GetActivePage());
            d->close();
        });
    }
    // Adds a code through the Add dialog, typing as a person would.
    static void Add(QWidget* page, int addButton, int codeId, int textId, const QString& code, const QString& text) {
        // The click on Add does not return until the dialog it opens has closed. It therefore runs
        // as the modal call, with the typing in the callback; the returned 0 is only a result for
        // RunModal to hand back.
        uitest::RunModal([&] {
            uitest::Click(page, addButton);
            return 0;
        }, [&](QWidget* d) {
            uitest::Type(uitest::Control(d, codeId), code);
            uitest::Type(uitest::Control(d, textId), text);
            uitest::Click(d, IDOK);
        });
    }
    static QStringList Lines(QWidget* page, int listId) {
        QStringList lines;
        auto* list = uitest::ControlAs<QListWidget>(page, listId);
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }
    static std::string Code(const char* section, const char* key) {
        MIniFile codes;
        codes.SetPath(CodesFilePath());
        // The fallback text tells a key that is missing from one stored with an empty value.
        MStringHandle value(codes.GetString(section, key, "<absent>"));
        return value ? value->ToStdString() : std::string();
    }
};

TEST_F(CodesSheetTest, AreaCodesAreAddedSortedEditedAndDeletedInTheCodesFile) {
    Run(0, true, true, true, [&](QWidget* sheet, QWidget* page) {
        EXPECT_EQ(static_cast<MCodesPropertySheet*>(sheet)->GetPageCount(), 3);
        EXPECT_FALSE(uitest::Control(page, IDC_CODES_EDIT)->isEnabled());
        Add(page, IDC_CODES_ADD, IDC_CODES_ADD_CODE, IDC_CODES_ADD_TEXT, "212", "New York");
        Add(page, IDC_CODES_ADD, IDC_CODES_ADD_CODE, IDC_CODES_ADD_TEXT, "206", "Seattle");
        // Entered as 212 then 206 but listed the other way round: without the sort choice the
        // order goes by code. A line is the code, a tab and the text.
        EXPECT_EQ(Lines(page, IDC_CODES_LIST), (QStringList{"206\tSeattle", "212\tNew York"}));
        EXPECT_EQ(Code("Area Codes", "206"), "Seattle");
        uitest::SaveScreenshot(sheet, "codes-area");

        // Sorted by text, New York comes first; the choice is kept in the codes file.
        uitest::Click(page, IDC_CODES_SORT);
        EXPECT_EQ(Lines(page, IDC_CODES_LIST), (QStringList{"212\tNew York", "206\tSeattle"}));
        EXPECT_EQ(Code("Sort", "Sort"), "Yes");

        // Edit: the text changes, an emptied text cannot be taken.
        auto* list = uitest::ControlAs<QListWidget>(page, IDC_CODES_LIST);
        // Sorted by text, row 1 is 206 Seattle. Renamed to Everett it comes before New York, so
        // the edit must also move the line to the top.
        list->setCurrentRow(1);
        uitest::RunModal([&] {
            uitest::Click(page, IDC_CODES_EDIT);
            return 0;
        }, [&](QWidget* d) {
            auto* text = uitest::ControlAs<QLineEdit>(d, IDC_CODES_EDIT_TEXT);
            text->selectAll();
            uitest::Key(text, Qt::Key_Delete);
            EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
            uitest::Type(text, "Everett");
            uitest::Click(d, IDOK);
        });
        EXPECT_EQ(Lines(page, IDC_CODES_LIST), (QStringList{"206\tEverett", "212\tNew York"}));
        EXPECT_EQ(Code("Area Codes", "206"), "Everett");

        MScriptedPrompt prompt;
        for (int i = 0; i < 2; ++i) {
            prompt.QueueAnswer(IDYES);
            // Row 0 both times: once the first line is deleted, the remaining one moves up into
            // its place. Each deletion uses up one queued Yes.
            uitest::ControlAs<QListWidget>(page, IDC_CODES_LIST)->setCurrentRow(0);
            uitest::Click(page, IDC_CODES_DELETE);
        }
        EXPECT_TRUE(Lines(page, IDC_CODES_LIST).isEmpty());
        EXPECT_FALSE(uitest::Control(page, IDC_CODES_EDIT)->isEnabled());
        EXPECT_FALSE(uitest::Control(page, IDC_CODES_DELETE)->isEnabled());
        EXPECT_EQ(Code("Area Codes", "212"), "<absent>");
    });
    // The sort choice comes back with the sheet.
    Run(1, true, true, false, [&](QWidget*, QWidget* page) {
        // This run starts on page 1, whereas the box was ticked on page 0, so the choice holds for
        // both pages and not just for the one where it was made.
        EXPECT_TRUE(uitest::ControlAs<QCheckBox>(page, IDC_CODES_SORT)->isChecked());
    });
}

TEST_F(CodesSheetTest, AddNeedsCodeAndTextAndRefusesWhatTheFileCannotHold) {
    Run(0, true, false, false, [&](QWidget*, QWidget* page) {
        uitest::RunModal([&] {
            uitest::Click(page, IDC_CODES_ADD);
            return 0;
        }, [&](QWidget* d) {
            uitest::Type(uitest::Control(d, IDC_CODES_ADD_CODE), "44");
            EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
            uitest::Type(uitest::Control(d, IDC_CODES_ADD_TEXT), "x");
            EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
            uitest::Click(d, IDCANCEL);
        });
        MScriptedPrompt prompt;
        prompt.QueueAnswer(IDOK);
        // A code starting with a bracket would read as a section heading in an INI file. It has to
        // be refused with one message and leave the list empty.
        Add(page, IDC_CODES_ADD, IDC_CODES_ADD_CODE, IDC_CODES_ADD_TEXT, "[44", "United Kingdom");
        EXPECT_EQ(prompt.Texts().size(), 1u);
        EXPECT_TRUE(Lines(page, IDC_CODES_LIST).isEmpty());
    });
}

TEST_F(CodesSheetTest, DialingCodesGoToTheSettingsAndTheNextDial) {
    Run(2, true, true, true, [&](QWidget* sheet, QWidget* page) {
        EXPECT_EQ(static_cast<MCodesPropertySheet*>(sheet)->GetActiveIndex(), 2);
        Add(page, IDC_DIALCODES_ADD, IDC_DIALCODE_ADD_CODE, IDC_DIALCODE_ADD_VALUE, "+1", "1");
        // An empty value is allowed here, unlike the text of an area code, and the lower-case x is
        // listed as X.
        Add(page, IDC_DIALCODES_ADD, IDC_DIALCODE_ADD_CODE, IDC_DIALCODE_ADD_VALUE, "x", "");
        EXPECT_EQ(Lines(page, IDC_DIALCODES_LIST), (QStringList{"+1\t1", "X\t"}));
        uitest::SaveScreenshot(sheet, "codes-dialing");
        // Edit may empty the value.
        uitest::ControlAs<QListWidget>(page, IDC_DIALCODES_LIST)->setCurrentRow(0);
        uitest::RunModal([&] {
            uitest::Click(page, IDC_DIALCODES_EDIT);
            return 0;
        }, [&](QWidget* d) {
            auto* value = uitest::ControlAs<QLineEdit>(d, IDC_DIALCODE_EDIT_VALUE);
            value->selectAll();
            uitest::Key(value, Qt::Key_Delete);
            // OK stays enabled with the value emptied, the opposite of the area code's edit
            // dialog.
            EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
            uitest::Type(value, "00");
            uitest::Click(d, IDOK);
        });
    });
    EXPECT_EQ(Get("+1", "Dial Code Table"), "00");
    EXPECT_EQ(Get("X", "Dial Code Table"), "");
    MString number("+1 555 x");
    // The cache is not dropped here, so the sheet's own changes have to reach the dialing. "+1"
    // becomes "00", and x matches the stored X and becomes nothing, which leaves the space before
    // it at the end: "00 555 ".
    ApplyDialCodes(theIniFile, number, nullptr);
    EXPECT_EQ(number.ToStdString(), "00 555 ");
}

// Edit and Delete follow the selection however it changes: a line clicked with the mouse,
// another clicked after it, the selected line clicked away with Ctrl, the arrow keys; and
// Delete acts on the line clicked.
TEST_F(CodesSheetTest, EditAndDeleteFollowTheLineClickedWithTheMouseOnEveryPage) {
    {
        MIniFile codes;
        codes.SetPath(CodesFilePath());
        codes.WriteString("Area Codes", "206", "Seattle");
        codes.WriteString("Area Codes", "212", "New York");
        codes.WriteString("Country Codes", "33", "France");
        codes.WriteString("Country Codes", "44", "United Kingdom");
    }
    theIniFile.WriteString("Dial Code Table", "+1", "1");
    theIniFile.WriteString("Dial Code Table", "X", "");
    // The codes were written straight into the settings, not through the sheet, so codes cached
    // earlier have to be forgotten.
    InvalidateDialCodeCache();
    struct Case {
        const char* name;
        int page;
        int list, edit, remove;
        const char* deleted;  // the line Delete removes: the second, clicked last
    };
    for (const Case& c : {Case{"Area Codes", 0, IDC_CODES_LIST, IDC_CODES_EDIT, IDC_CODES_DELETE, "212\tNew York"},
                          Case{"Country Codes", 1, IDC_CODES_LIST, IDC_CODES_EDIT, IDC_CODES_DELETE, "44\tUnited Kingdom"},
                          Case{"Dialing Codes", 2, IDC_DIALCODES_LIST, IDC_DIALCODES_EDIT, IDC_DIALCODES_DELETE, "X\t"}}) {
        SCOPED_TRACE(c.name);
        Run(c.page, true, true, true, [&](QWidget*, QWidget* page) {
            auto* list = uitest::ControlAs<QListWidget>(page, c.list);
            // A failed assertion leaves only this script; Run still closes the sheet and the next
            // case goes on.
            ASSERT_EQ(list->count(), 2);
            // Checks that Edit and Delete agree, then returns their common state.
            auto buttonsOn = [&] {
                const bool edit = uitest::Control(page, c.edit)->isEnabled();
                EXPECT_EQ(edit, uitest::Control(page, c.remove)->isEnabled());
                return edit;
            };
            auto click = [&](int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
                // Item rectangles are in viewport coordinates, so the click goes to the viewport
                // and not to the list itself.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, list->visualItemRect(list->item(row)).center());
            };
            EXPECT_FALSE(buttonsOn());
            click(0);
            EXPECT_TRUE(list->item(0)->isSelected());
            EXPECT_TRUE(buttonsOn());
            click(1);
            EXPECT_TRUE(buttonsOn());
            // Ctrl takes away the selection but leaves row 1 the current one, so buttons that
            // followed the current row alone would wrongly stay enabled.
            click(1, Qt::ControlModifier);  // no line selected any more
            EXPECT_TRUE(list->selectedItems().isEmpty());
            EXPECT_FALSE(buttonsOn());
            uitest::Key(list, Qt::Key_Up);
            EXPECT_TRUE(buttonsOn());
            // The Up key moved the selection to row 0; this click brings it back to the second
            // line, the one Delete must remove.
            click(1);
            MScriptedPrompt prompt;
            prompt.QueueAnswer(IDYES);
            uitest::Click(page, c.remove);
            EXPECT_EQ(Lines(page, c.list).size(), 1);
            EXPECT_FALSE(Lines(page, c.list).contains(QString::fromUtf8(c.deleted)));
            // A line is still listed, but the deletion leaves none selected, so both buttons go
            // off again.
            EXPECT_FALSE(buttonsOn());
        });
    }
}

}  // namespace
