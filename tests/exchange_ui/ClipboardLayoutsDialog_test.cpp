// The Hotkey & Clipboard Layouts dialog and the Choose a Clipboard Layout dialog on their real
// widgets: the first use with the built-in layout, an edit kept when another layout is chosen,
// tabs in a line, inserting fields, erasing, the missing name, and the choice Copy
// Address(es) makes.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "exchange/AClipboardLayouts.h"
#include "exchange/ui/AClipboardLayoutsDialog.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/ScriptedServices.h"
#include "printing/LayoutText.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"
#include <gtest/gtest.h>

namespace {

std::string Ini(const char* section, const char* key) {
    MStringHandle value(theIniFile.GetString(section, key, "<none>"));
    return value ? value->ToStdString() : std::string();
}

// Works on the global theIniFile, so every test starts by clearing the layout sections and the
// remembered choices. Tests store the layouts they need before opening a dialog, then compare both
// the widgets and the file.
class ClipboardLayoutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
        for (const char* s : {"Paste Filters", "Paste Filters-Default", "Paste Filters-Alpha", "Paste Filters-Beta"})
            theIniFile.DeleteSection(s);
        // PasteFilter remembers the layout of the editing dialog and ClipboardLayout the one taken
        // by ChooseClipboardLayout. A value left from another test would change which layout comes
        // up first.
        theIniFile.DeleteKey("ORLO Telvan", "PasteFilter");
        theIniFile.DeleteKey("ORLO Telvan", "ClipboardLayout");
    }
    // Adds a layout the way the dialogs expect it: its name in the list section, its text in a
    // section of its own.
    void Store(const char* name, const char* text) {
        MStringArray names;
        names.LoadProfileSection(&theIniFile, "Paste Filters");
        // Names are keyed from 0 without gaps, so the number of names is the next free key: the
        // first Store writes "0", the second "1".
        theIniFile.WriteString("Paste Filters", std::to_string(names.GetSize()).c_str(), name);
        WriteLayoutText(theIniFile, PasteLayoutSection(name).GetText(), text);
    }
    static QComboBox* Names(QWidget* d) { return uitest::ControlAs<QComboBox>(d, IDC_PASTE_LAYOUT_NAME); }
    static QPlainTextEdit* Text(QWidget* d) { return uitest::ControlAs<QPlainTextEdit>(d, IDC_PASTE_LAYOUT_TEXT); }
    // Answers the questions the dialogs ask. An answer must be queued before the click that raises
    // the question, and Texts keeps what was shown.
    MScriptedPrompt prompt;
};

TEST_F(ClipboardLayoutsTest, FirstUseShowsTheBuiltInLayoutAndOkStoresIt) {
    AHotkeyClipboardLayoutsDialog dialog(nullptr, nullptr);
    // RunModal takes two functions: the first opens the dialog and blocks, the second acts on its
    // widgets meanwhile and has to close it. The result is that of the first.
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Hotkey & Clipboard Layouts");
        EXPECT_EQ(Names(d)->currentText(), "Default");
        EXPECT_EQ(Text(d)->toPlainText(),
                  "[FIRST][MIDDLE][LAST]\n[COMPANY]\n[ADDRESS]\n[CITY], [STATE][ZIP/POSTAL CODE]\n[COUNTRY]\n"
                  "[BLANKLINE]\nDear [FIRST],\n[BLANKLINE]\n");
        // Filling in the built-in text does not count as an edit.
        EXPECT_FALSE(dialog.IsModified());
        uitest::SaveScreenshot(d, "hotkey-clipboard-layouts");
        uitest::Click(d, IDC_PASTE_LAYOUT_OK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Ini("Paste Filters", "0"), "Default");
    EXPECT_EQ(Ini("ORLO Telvan", "PasteFilter"), "Default");
    // Each line of the text has its own key, counted from 0, so the seventh line, "Dear [FIRST],",
    // is key 6.
    EXPECT_EQ(Ini("Paste Filters-Default", "0"), "[FIRST][MIDDLE][LAST]");
    EXPECT_EQ(Ini("Paste Filters-Default", "6"), "Dear [FIRST],");
    // Nine lines: the empty one after the final line end is kept as well.
    EXPECT_EQ(Ini("Paste Filters-Default", "7"), "[BLANKLINE]");
    // Key 8 exists and is empty, whereas key 9 does not exist.
    EXPECT_EQ(Ini("Paste Filters-Default", "8"), "");
    EXPECT_EQ(Ini("Paste Filters-Default", "9"), "<none>");
    MString text, builtIn;
    BuildDefaultClipboardLayout(builtIn);
    ASSERT_TRUE(ReadLayoutText("Paste Filters-Default", text, nullptr));
    // The built-in text already ends in a line break. Its stored ninth line is empty and is read
    // back with a line break too, which gives one more than was confirmed.
    EXPECT_EQ(text.ToStdString(), builtIn.ToStdString() + "\r\n");

    // Opened again, the stored layout shows exactly the text that was confirmed, and a second
    // OK stores the same nine lines.
    AHotkeyClipboardLayoutsDialog again(nullptr, nullptr);
    uitest::RunModal([&] { return again.DoModal(); }, [&](QWidget* d) {
        // The extra line break must not reach the edit box, or each OK would store one more empty
        // line. Qt's text uses a bare "\n", hence the replacement.
        EXPECT_EQ(Text(d)->toPlainText(), QString::fromUtf8(builtIn.GetText()).replace("\r\n", "\n"));
        uitest::Click(d, IDC_PASTE_LAYOUT_OK);
    });
    EXPECT_EQ(Ini("Paste Filters-Default", "8"), "");
    EXPECT_EQ(Ini("Paste Filters-Default", "9"), "<none>");
}

TEST_F(ClipboardLayoutsTest, AnEditIsStoredWhenAnotherLayoutIsChosenAndTabsComeBack) {
    Store("Alpha", "[FIRST]");
    Store("Beta", "[LAST]");
    theIniFile.WriteString("ORLO Telvan", "PasteFilter", "al");  // a prefix, any case
    AHotkeyClipboardLayoutsDialog dialog(nullptr, nullptr);
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        EXPECT_EQ(Names(d)->currentText(), "Alpha");
        EXPECT_EQ(Text(d)->toPlainText(), "[FIRST]");
        // The text is typed at the cursor, so it has to stand behind "[FIRST]" first.
        Text(d)->moveCursor(QTextCursor::End);
        // Ctrl+Tab puts a tab character into the text.
        uitest::Key(Text(d), Qt::Key_Tab, Qt::ControlModifier);
        uitest::Type(Text(d), "x");
        EXPECT_TRUE(dialog.IsModified());
        // Down in the name box chooses Beta: Alpha's edit is stored first.
        uitest::Key(Names(d), Qt::Key_Down);
        EXPECT_EQ(Names(d)->currentText(), "Beta");
        EXPECT_EQ(Text(d)->toPlainText(), "[LAST]");
        // The edit is in the file while the dialog is still open, with no OK pressed.
        EXPECT_EQ(Ini("Paste Filters-Alpha", "0"), "[FIRST]\tx");
        uitest::Key(Names(d), Qt::Key_Up);
        EXPECT_EQ(Text(d)->toPlainText(), "[FIRST]\tx");
        uitest::Click(d, IDCANCEL);
    });
    // The full name has taken the place of the prefix "al", although the dialog was cancelled.
    EXPECT_EQ(Ini("ORLO Telvan", "PasteFilter"), "Alpha");
}

TEST_F(ClipboardLayoutsTest, FieldsAreInsertedAsUpperCaseTagsAndTheFirstAsALineBreak) {
    // A stored layout with empty text keeps the built-in one from being shown, so the box starts
    // empty.
    Store("Alpha", "");
    AHotkeyClipboardLayoutsDialog dialog(nullptr, nullptr);
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        auto* fields = uitest::ControlAs<QListWidget>(d, IDC_PASTE_LAYOUT_FIELDS);
        ASSERT_NE(fields, nullptr);
        // Nothing is selected in the field list yet, so there is nothing to add.
        EXPECT_FALSE(uitest::Control(d, IDC_PASTE_LAYOUT_ADD)->isEnabled());
        // Selects a row with a real mouse click. The row is scrolled into view first, since the
        // rectangle of a hidden row lies outside the viewport and the click would miss. A failed
        // ASSERT leaves only this lambda, not the test.
        auto clickRow = [&](const QString& text) {
            auto found = fields->findItems(text, Qt::MatchExactly);
            ASSERT_FALSE(found.isEmpty()) << text.toStdString();
            fields->scrollToItem(found.first());
            QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(found.first()).center());
        };
        clickRow("Zip/Postal Code");
        uitest::Click(d, IDC_PASTE_LAYOUT_ADD);
        // The first row stands for a line break rather than a field, so it adds "\n" and no tag.
        clickRow(fields->item(0)->text());
        uitest::Click(d, IDC_PASTE_LAYOUT_ADD);
        EXPECT_EQ(Text(d)->toPlainText(), "[ZIP/POSTAL CODE]\n");
        EXPECT_TRUE(dialog.IsModified());
        uitest::Click(d, IDC_PASTE_LAYOUT_OK);
    });
    EXPECT_EQ(Ini("Paste Filters-Alpha", "0"), "[ZIP/POSTAL CODE]");
}

TEST_F(ClipboardLayoutsTest, EraseLoadsTheFirstRemainingLayoutAndAMissingNameIsRefused) {
    Store("Alpha", "[FIRST]");
    Store("Beta", "[LAST]");
    AHotkeyClipboardLayoutsDialog dialog(nullptr, nullptr);
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // Erasing asks for confirmation, so the answer has to be waiting before the click.
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDC_PASTE_LAYOUT_ERASE);
        EXPECT_EQ(Names(d)->currentText(), "Beta");
        EXPECT_EQ(Text(d)->toPlainText(), "[LAST]");
        EXPECT_EQ(Ini("Paste Filters-Alpha", "0"), "<none>");
        // Beta moves up from key 1 to key 0: the list is numbered anew and keeps no gap.
        EXPECT_EQ(Ini("Paste Filters", "0"), "Beta");
        EXPECT_EQ(Ini("Paste Filters", "1"), "<none>");

        // Text without a name: OK asks for one and the dialog stays.
        uitest::Key(Names(d)->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        // Select all and Backspace empty the name as a user would. Erase is then disabled, as no
        // layout is named.
        uitest::Key(Names(d)->lineEdit(), Qt::Key_Backspace);
        EXPECT_FALSE(uitest::Control(d, IDC_PASTE_LAYOUT_ERASE)->isEnabled());
        uitest::Click(d, IDC_PASTE_LAYOUT_OK);
        EXPECT_TRUE(d->isVisible());
        // Calling back() on an empty list is undefined, so the check must stop here.
        ASSERT_FALSE(prompt.Texts().empty());
        EXPECT_EQ(prompt.Texts().back(), "Please enter a description.");

        // Typing the name in again makes Beta the layout to erase.
        uitest::Type(Names(d)->lineEdit(), "Beta");
        prompt.QueueAnswer(IDOK);
        uitest::Click(d, IDC_PASTE_LAYOUT_ERASE);
        // With the last layout gone the dialog stays empty; the built-in layout is not brought
        // back.
        EXPECT_EQ(Names(d)->count(), 0);
        EXPECT_EQ(Names(d)->currentText(), "");
        EXPECT_EQ(Text(d)->toPlainText(), "");
        uitest::Click(d, IDCANCEL);
    });
    // Cancel does not restore an erased layout.
    EXPECT_EQ(Ini("Paste Filters-Beta", "0"), "<none>");
}

TEST_F(ClipboardLayoutsTest, ChooseALayoutOnlyWhenThereAreSeveral) {
    // One stored layout: taken at once, nothing shown.
    Store("Alpha", "[FIRST]");
    MString section;
    // Called without RunModal because no dialog may open here: nothing would close it. The result
    // 1 means a layout was chosen, and section receives the name of its ini section.
    EXPECT_EQ(ChooseClipboardLayout(section), 1);
    EXPECT_EQ(section.ToStdString(), "Paste Filters-Alpha");
    EXPECT_EQ(Ini("ORLO Telvan", "ClipboardLayout"), "Alpha");

    // A second layout makes it a real choice, so from here on the dialog appears.
    Store("Beta", "[LAST]");
    // Cancel leaves the section as it was.
    int result = uitest::RunModal([&] { return ChooseClipboardLayout(section); }, [&](QWidget* d) {
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_CHOOSE_LAYOUT_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentRow(), 0);  // the one chosen last
        uitest::SaveScreenshot(d, "choose-clipboard-layout");
        uitest::Click(d, IDCANCEL);
    });
    // 0 reports the cancel, and callers can rely on section only being changed by a choice.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(section.ToStdString(), "Paste Filters-Alpha");

    result = uitest::RunModal([&] { return ChooseClipboardLayout(section); }, [&](QWidget* d) {
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_CHOOSE_LAYOUT_LIST);
        const QPoint at = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // The double click alone confirms the row; no button is pressed. The single click before
        // it selects Beta, which is row 1.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(section.ToStdString(), "Paste Filters-Beta");
    // The choice is remembered by name, replacing Alpha.
    EXPECT_EQ(Ini("ORLO Telvan", "ClipboardLayout"), "Beta");
}

}  // namespace
