// The label dialogs driven through their widgets: Print Labels with the Label Text and Label
// dialogs opened from it, a run printed to a PDF file and a cancelled one, the Label dialog's
// refusals and Delete, the Label Layout dialog's default and long lines, address labels of a
// List window with the Test Page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "phonebook/AListLayouts.h"
#include "platform/PrivateProfile.h"
#include "platform/ScriptedServices.h"
#include "printing/ALabelSheet.h"
#include "printing/LayoutText.h"
#include "printing/ui/ALabelDialog.h"
#include "printing/ui/ALabelLayoutDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/printing_ui/PageImageSupport.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

using uitest::ChooseWithArrows;
using uitest::Click;
using uitest::Control;
using uitest::ControlAs;
using uitest::Retype;
using uitest::Type;

// The printer of the Print Labels dialog: a PDF file, kept in ORLOTVN.LBL as the dialog keeps it.
void KeepPdfPrinter(const std::string& pdf) {
    APrintTarget target;
    target.SetPdfFile(QString::fromStdString(pdf));
    target.Store(&theLabelIni, "ORLO Telvan");
}

// A new sheet typed into the Label dialog.
void TypeSheet(QWidget* d, const QString& name, const QStringList& values) {
    auto* names = ControlAs<QComboBox>(d, IDC_LBL_NAME);
    ASSERT_NE(names, nullptr);
    Retype(names->lineEdit(), name);
    const int ids[] = {IDC_LBL_ROWS, IDC_LBL_COLUMNS, IDC_LBL_LEFT, IDC_LBL_WIDTH, IDC_LBL_RIGHT,
                       IDC_LBL_TOP,  IDC_LBL_HEIGHT,  IDC_LBL_BOTTOM};
    for (int i = 0; i < 8 && i < values.size(); ++i) Retype(Control(d, ids[i]), values[i]);
}

// The check box of the font dialog `f` whose text, without its '&', is `text`.
QCheckBox* FontEffect(QWidget* f, const QString& text) {
    for (QCheckBox* box : f->findChildren<QCheckBox*>())
        if (box->text().remove('&') == text) return box;
    return nullptr;
}

class LabelDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        DeleteProfileSection(theLabelIni.GetFullPath(), "Labels");
        KeepPdfPrinter(pdf);
    }
    testsupport::TempDir dir{"orlotvn-label-dialogs"};
    std::string pdf = (dir / "labels.pdf").string();
    MScriptedPrompt prompt;
};

TEST_F(LabelDialogsTest, TextLabelsTypedInTheirDialogsPrintOnAFile) {
    APrintLabelsDialog dialog(nullptr, nullptr);
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // Without a document only text labels are offered.
        auto* mode = ControlAs<QComboBox>(d, IDC_PL_MODE);
        ASSERT_EQ(mode->count(), 1);
        EXPECT_EQ(mode->currentText().toStdString(), "Print Text labels");
        EXPECT_FALSE(Control(d, IDC_PL_LAYOUT)->isVisible());
        EXPECT_TRUE(Control(d, IDC_PL_TEXT)->isVisible());
        EXPECT_NE(ControlAs<QLabel>(d, IDC_PL_PRINTER)->toolTip().indexOf(QString::fromStdString(pdf)), -1);
        uitest::SaveScreenshot(d, "print_labels_text_mode");

        // A label text of two lines, centred.
        uitest::RunModal([&] { Click(d, IDC_PL_TEXT_BUTTON); return 0; }, [&](QWidget* t) {
            Type(ControlAs<QComboBox>(t, IDC_LTEXT_NAME)->lineEdit(), "Fragile");
            auto* text = Control(t, IDC_LTEXT_TEXT);
            Type(text, "FRAGILE GLASS");
            QTest::keyClick(text, Qt::Key_Return);
            Type(text, "Handle with care");
            Click(t, IDC_LTEXT_CENTER);
            uitest::SaveScreenshot(t, "label_text");
            Click(t, IDC_LTEXT_OK);
        });
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_PL_TEXT)->currentText().toStdString(), "Fragile");

        // A sheet of two rows of two labels.
        uitest::RunModal([&] { Click(d, IDC_PL_LABEL_BUTTON); return 0; }, [&](QWidget* l) {
            TypeSheet(l, "Two by two", {"2", "2", "0.5", "3", "0.5", "1", "2", "0.5"});
            uitest::SaveScreenshot(l, "label_sheet");
            Click(l, IDOK);
        });
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_PL_LABEL)->currentText().toStdString(), "Two by two");

        // Five labels from row 2: two on the first page, three on the second.
        Retype(Control(d, IDC_PL_TEXT_COUNT), "5");
        Retype(Control(d, IDC_PL_START_ROW), "2");
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];

    // What the dialogs stored.
    MString text;
    ASSERT_TRUE(ReadLayoutText(theIniFile, "CreateLayouts-Fragile", text, nullptr));
    EXPECT_EQ(text.ToStdString(), "FRAGILE GLASS\r\nHandle with care\r\n");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "CreateLayouts-Fragile", "Justification", ""), "CENTER");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "ORLO Telvan", "LastCreateLayout", ""), "Fragile");
    EXPECT_EQ(ReadLabelSheetValues(theLabelIni, "Two by two"),
              (ALabelSheetValues{"2", "2", "Inches", "0.5", "3", "0.5", "1", "2", "0.5"}));

    // What was printed: centred in labels 3 inches wide from 0.5 inch.
    EXPECT_EQ(PdfPages(pdf), 2);
    KeepForReview(pdf, "text_labels");
    std::vector<PdfWord> words = PdfWords(pdf);
    int handles = 0;
    for (const PdfWord& w : words) {
        if (w.text != "Handle") continue;
        ++handles;
        EXPECT_GT(w.xMin, 36 + 10);
    }
    EXPECT_EQ(handles, 5);
    const PdfWord* first = FindWord(words, "FRAGILE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->page, 1);
    EXPECT_GE(first->yMin, (100 + 250) * 0.72 - 0.5);  // row 2: top margin 1 + height 2 + gap 0.5
}

TEST_F(LabelDialogsTest, ACancelledRunPrintsNothingAndKeepsTheDialogOpen) {
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Grid", {"10", "3", "Inches", "", "2.5", "", "", "1", ""}, {}));
    WriteLayoutText(theIniFile, "CreateLayouts-Many", "x");
    theIniFile.WriteString("CreateLayouts", "0", "Many");
    theIniFile.WriteString("ORLO Telvan", "LastCreateLayout", "Many");
    theIniFile.WriteString("ORLO Telvan", "LastLabel", "Grid");
    APrintLabelsDialog dialog(nullptr, nullptr);
    bool stayedOpen = false;
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        uitest::ChooseWithArrows(ControlAs<QComboBox>(d, IDC_PL_TEXT_UNIT), "Full Page(s)");
        Retype(Control(d, IDC_PL_TEXT_COUNT), "5000");
        int run = uitest::RunModal([&] { Click(d, IDOK); return 0; }, [&](QWidget* p) {
            EXPECT_EQ(p->windowTitle().toStdString(), "Printing Labels");
            EXPECT_EQ(ControlAs<QLabel>(p, IDC_PRINTING_WHAT)->text().toStdString(), "Grid");
            EXPECT_TRUE(uitest::Drain());
            uitest::SaveScreenshot(p, "printing_labels");
            Click(p, IDCANCEL);
        });
        (void)run;
        stayedOpen = d->isVisible();
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(LabelDialogsTest, TheSheetPictureStaysClearOfTheCaptionsAndEditsInEveryFont) {
    const QFont before = QApplication::font();
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "DejaVu Sans Condensed"}) {
        QApplication::setFont(QFont(QString::fromLatin1(family), 10));
        ALabelDialog dialog(nullptr, "LastLabel");
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            const QRect picture = dialog.PictureRect();
            const MDialogUnits u = MDialogUnits::ForWidget(d);
            // Nearly its full size, inside the dialog, and over no control.
            EXPECT_GE(picture.width(), u.X(96)) << family;
            EXPECT_GE(picture.height(), u.Y(70)) << family;
            EXPECT_TRUE(d->rect().contains(picture)) << family;
            for (QWidget* w : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!w->isVisible() || w == Control(d, IDC_LBL_PICTURE)) continue;
                auto* caption = qobject_cast<QLabel*>(w);
                EXPECT_FALSE(picture.intersects(w->geometry()))
                    << family << ": " << w->metaObject()->className() << " "
                    << (caption ? caption->text().toStdString() : std::string());
            }
            // What is painted is that rectangle: white inside, the dialog's own colour just past it.
            const QImage shot = d->grab().toImage();
            const QPoint sheet(picture.left() + picture.width() / 20, picture.top() + picture.height() * 9 / 10);
            EXPECT_EQ(QColor(shot.pixel(sheet)), QColor(Qt::white)) << family;
            EXPECT_NE(QColor(shot.pixel(picture.right() + 1, picture.center().y())), QColor(Qt::white)) << family;
            // The labels of the sheet's second column run on past its edge: they are cut there,
            // never painted over the captions beside it.
            int spilled = 0;
            for (int x = picture.right() + 1; x < std::min(shot.width(), picture.right() + u.X(10)); ++x)
                for (int y = picture.top(); y <= picture.bottom(); ++y)
                    spilled += QColor(shot.pixel(x, y)) == QColor(255, 255, 210);
            EXPECT_EQ(spilled, 0) << family;
            Click(d, IDCANCEL);
        });
    }
    QApplication::setFont(before);
}

TEST_F(LabelDialogsTest, TheLabelDialogRefusesWhatWouldBreakTheFileAndDeletes) {
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Keep", {"5", "2", "Inches", "", "4", "", "", "2", ""}, {}));
    theLabelIni.WriteString("ORLO Telvan", "SavePrinter", "Yes");
    ALabelDialog dialog(nullptr, "LastLabel");
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // The stored sheet is shown.
        EXPECT_EQ(ControlAs<QLineEdit>(d, IDC_LBL_ROWS)->text().toStdString(), "5");
        // The list's own section and the product section cannot be sheet names.
        TypeSheet(d, "Labels", {"10", "3", "0", "2.5", "0", "0.5", "1", "0"});
        Click(d, IDOK);
        TypeSheet(d, "orlo telvan", {"10", "3", "0", "2.5", "0", "0.5", "1", "0"});
        Click(d, IDOK);
        // No rows, no width.
        TypeSheet(d, "New", {"0", "3", "0", "2.5", "0", "0.5", "1", "0"});
        Click(d, IDOK);
        EXPECT_EQ(d->focusWidget(), Control(d, IDC_LBL_ROWS));
        TypeSheet(d, "New", {"10", "3", "0", "0", "0", "0.5", "1", "0"});
        Click(d, IDOK);
        EXPECT_TRUE(d->isVisible());
        // An empty name disables OK and Delete.
        Retype(ControlAs<QComboBox>(d, IDC_LBL_NAME)->lineEdit(), "");
        EXPECT_FALSE(Control(d, IDOK)->isEnabled());
        EXPECT_FALSE(Control(d, IDC_LBL_DELETE)->isEnabled());
        TypeSheet(d, "New", {"10", "3", "0", "2.5", "0", "0.5", "1", "0"});
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    std::vector<std::string> texts = prompt.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].find("\"Labels\" cannot be the name of a label"), 0u) << texts[0];
    EXPECT_EQ(texts[1].find("\"orlo telvan\" cannot be the name"), 0u) << texts[1];
    EXPECT_EQ(texts[2], "Please enter a number of rows and of columns of at least 1.");
    EXPECT_EQ(texts[3], "Please enter a label width and height greater than 0.");
    EXPECT_EQ(ReadLabelSheetNames(theLabelIni), (std::vector<std::string>{"New", "Keep"}));
    EXPECT_EQ(ReadProfileString(theLabelIni.GetFullPath(), "ORLO Telvan", "SavePrinter", ""), "Yes");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "ORLO Telvan", "LastLabel", ""), "New");

    // Delete asks, removes the section and shows the first one left.
    prompt.QueueAnswer(IDOK);
    ALabelDialog again(nullptr, "LastLabel");
    uitest::RunModal([&] { return again.DoModal(); }, [&](QWidget* d) {
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_LBL_NAME)->currentText().toStdString(), "New");
        Click(d, IDC_LBL_DELETE);
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_LBL_NAME)->currentText().toStdString(), "Keep");
        EXPECT_EQ(ControlAs<QLineEdit>(d, IDC_LBL_HEIGHT)->text().toStdString(), "2");
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(prompt.Texts().back(), "Are you sure you want to remove this label?");
    EXPECT_FALSE(ProfileSectionExists(theLabelIni.GetFullPath(), "New"));
    EXPECT_EQ(ReadLabelSheetNames(theLabelIni), std::vector<std::string>{"Keep"});
}

// Enter in the name box of the Label and Label Layout dialogs is OK for the name the box shows:
// what was typed beside it is stored under that name, not replaced by the empty entry of a name
// the list does not have yet.
TEST_F(LabelDialogsTest, EnterInTheNameBoxStoresWhatWasTypedUnderTheNameShown) {
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Keep", {"5", "2", "Inches", "", "4", "", "", "2", ""}, {}));
    ALabelDialog sheets(nullptr, "LastLabel");
    int result = uitest::RunModal([&] { return sheets.DoModal(); }, [&](QWidget* d) {
        TypeSheet(d, "Wide", {"10", "3", "0", "2.5", "0", "0.5", "1", "0"});
        auto* names = ControlAs<QComboBox>(d, IDC_LBL_NAME);
        names->setFocus();
        uitest::Key(names, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    const ALabelSheetValues wide = ReadLabelSheetValues(theLabelIni, "Wide");
    ASSERT_EQ(wide.size(), 9u);
    EXPECT_EQ(wide[0], "10");
    EXPECT_EQ(wide[4], "2.5");
    EXPECT_EQ(ReadLabelSheetNames(theLabelIni), (std::vector<std::string>{"Wide", "Keep"}));

    DeleteProfileSection(theIniFile.GetFullPath(), "LabelLayouts");
    ALabelLayoutDialog layouts(nullptr, ALabelLayoutDialog::Kind::kLayout, nullptr);
    result = uitest::RunModal([&] { return layouts.DoModal(); }, [&](QWidget* d) {
        Retype(Control(d, IDC_LAYOUT_TEXT), "[COMPANY]");
        Retype(Control(d, IDC_LAYOUT_NAME), "Firms");
        uitest::Key(Control(d, IDC_LAYOUT_NAME), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    MString firms;
    ASSERT_TRUE(ReadLayoutText(theIniFile, "LabelLayouts-Firms", firms, nullptr));
    EXPECT_EQ(firms.ToStdString(), "[COMPANY]\r\n");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts", "0", ""), "Firms");
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
}

TEST_F(LabelDialogsTest, TheLayoutDialogStartsWithTheDefaultAndKeepsLongLinesWhole) {
    DeleteProfileSection(theIniFile.GetFullPath(), "LabelLayouts");
    ALabelLayoutDialog dialog(nullptr, ALabelLayoutDialog::Kind::kLayout, nullptr);
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_LAYOUT_NAME)->currentText().toStdString(), "Default");
        EXPECT_TRUE(ControlAs<QRadioButton>(d, IDC_LAYOUT_LEFT)->isChecked());
        EXPECT_EQ(ControlAs<QLabel>(d, IDC_LAYOUT_FONT_TEXT)->text().toStdString(), "System Font");
        uitest::SaveScreenshot(d, "label_layout");
        Click(d, IDC_LAYOUT_OK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ReadProfileKeys(theIniFile.GetFullPath(), "LabelLayouts-Default").size(), 7u);  // 5 lines, font, justification
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts-Default", "0", ""), "[FIRST][MIDDLE][LAST]");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts-Default", "Justification", ""), "LEFT");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts", "0", ""), "Default");

    // A new layout with a field added from the list and a line longer than 254 characters.
    const QString longLine(300, 'x');
    ALabelLayoutDialog second(nullptr, ALabelLayoutDialog::Kind::kLayout, nullptr);
    uitest::RunModal([&] { return second.DoModal(); }, [&](QWidget* d) {
        Retype(ControlAs<QComboBox>(d, IDC_LAYOUT_NAME)->lineEdit(), "Long");
        auto* text = ControlAs<QPlainTextEdit>(d, IDC_LAYOUT_TEXT);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_Delete);
        auto* fields = ControlAs<QListWidget>(d, IDC_LAYOUT_FIELDS);
        EXPECT_FALSE(Control(d, IDC_LAYOUT_ADD)->isEnabled());
        QList<QListWidgetItem*> last = fields->findItems(QStringLiteral("Last"), Qt::MatchExactly);
        ASSERT_FALSE(last.isEmpty());
        QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(last[0]).center());
        Click(d, IDC_LAYOUT_ADD);
        QTest::keyClick(text, Qt::Key_Return);
        Type(text, longLine);
        Click(d, IDC_LAYOUT_RIGHT);
        Click(d, IDC_LAYOUT_OK);
    });
    MString back;
    ASSERT_TRUE(ReadLayoutText(theIniFile, "LabelLayouts-Long", back, nullptr));
    EXPECT_EQ(back.ToStdString(), "[LAST]\r\n" + longLine.toStdString() + "\r\n");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts-Long", "Justification", ""), "RIGHT");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts", "0", ""), "Long");
    EXPECT_EQ(ReadProfileString(theIniFile.GetFullPath(), "LabelLayouts", "1", ""), "Default");
}

// Alt with a letter that no control of the dialog carries (OK has no mnemonic) only beeps:
// nothing is typed into the layout or the name where the caret is.
TEST_F(LabelDialogsTest, AltWithALetterOfNoControlTypesNothingInTheLayout) {
    MScriptedBeep beep;
    ALabelLayoutDialog dialog(nullptr, ALabelLayoutDialog::Kind::kLayout, nullptr);
    QString before, text, nameBefore, name;
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        auto* layout = ControlAs<QPlainTextEdit>(d, IDC_LAYOUT_TEXT);
        auto* names = ControlAs<QComboBox>(d, IDC_LAYOUT_NAME);
        before = layout->toPlainText();
        nameBefore = names->currentText();
        layout->setFocus();
        layout->moveCursor(QTextCursor::End);
        QTest::keyClick(layout, Qt::Key_O, Qt::AltModifier);
        text = layout->toPlainText();
        names->setFocus();
        QTest::keyClick(names, Qt::Key_O, Qt::AltModifier);
        name = names->currentText();
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(text, before);
    EXPECT_EQ(name, nameBefore);
    EXPECT_EQ(beep.Beeps(), (std::vector<unsigned>{0u, 0u}));
}

// Address labels over a List window of eight records on a 2 x 2 sheet.
class AddressLabelDialogTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        KeepPdfPrinter(pdf);
        ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Four", {"2", "2", "Inches", "", "3", "", "", "2", ""}, {}));
        theIniFile.WriteString("ORLO Telvan", "LastLabel", "Four");
        theIniFile.WriteString("ORLO Telvan", "LastLayout", "Names");
        theIniFile.WriteString("LabelLayouts", "0", "Names");
        WriteLayoutText(theIniFile, "LabelLayouts-Names", "[FIRST] [LAST] [COMPANY]");
    }
    ProgramListLayouts layouts;
    std::string pdf = (dir / "address.pdf").string();
};

TEST_F(AddressLabelDialogTest, TestPageThenPrintOverTheList) {
    OpenWith(StandardContacts());
    APrintLabelsDialog dialog(nullptr, doc.get());
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_PL_MODE)->currentText().toStdString(), "Print Address labels");
        // Nothing selected in the List window: Selections cannot be chosen.
        EXPECT_FALSE(Control(d, IDC_PL_SELECTIONS)->isEnabled());
        EXPECT_TRUE(ControlAs<QRadioButton>(d, IDC_PL_ALL)->isChecked());
        uitest::SaveScreenshot(d, "print_labels_address_mode");
        // The Test Page prints one sheet and keeps the dialog open.
        Click(d, IDC_PL_TEST_PAGE);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(PdfPages(pdf), 1);
        KeepForReview(pdf, "address_test_page");
        EXPECT_EQ(PdfWords(pdf).size(), 7u);  // Ann Adams, Acme, Bob Baker, ...
        // The preview shows the run that Print makes: eight labels on two sheets.
        uitest::RunModal([&] { Click(d, IDC_PL_PREVIEW); return 0; }, [&](QWidget* preview) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            ASSERT_NE(pages, nullptr);
            // The preview lays its pages out once it is shown.
            uitest::WaitUntil([&] { return pages->pageCount() > 0; });
            EXPECT_EQ(pages->pageCount(), 2);
            uitest::SaveScreenshot(preview, "label_preview");
            preview->close();
        });
        EXPECT_EQ(dialog.LastPreviewPages(), 2);
        // A start row beyond the sheet is refused.
        Retype(Control(d, IDC_PL_START_ROW), "3");
        Click(d, IDOK);
        EXPECT_EQ(d->focusWidget(), Control(d, IDC_PL_START_ROW));
        Retype(Control(d, IDC_PL_START_ROW), "1");
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The starting row is greater than the number of rows for the label.");
    EXPECT_EQ(PdfPages(pdf), 2);
    std::vector<PdfWord> words = PdfWords(pdf);
    EXPECT_NE(FindWord(words, "Zimmer"), nullptr);
    EXPECT_EQ(FindWord(words, "Zimmer")->page, 2);
}

TEST_F(AddressLabelDialogTest, TheLayoutFontIsChosenWithItsColourAndEffectsAndPrintsInThem) {
    // Stored before: navy, bold, underlined.
    {
        MProfileFont stored(&theIniFile, "LabelLayouts-Names", "LastLabelFont");
        MLogFont log;
        qstrncpy(log.lfFaceName, "DejaVu Sans", sizeof log.lfFaceName);
        log.lfWeight = 700;
        log.lfUnderline = 1;
        stored.Set(log, 0x800000, "Bold", 14);
    }
    OpenWith(StandardContacts());
    APrintLabelsDialog dialog(nullptr, doc.get());
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        uitest::RunModal([&] { Click(d, IDC_PL_LAYOUT_BUTTON); return 0; }, [&](QWidget* l) {
            EXPECT_EQ(ControlAs<QComboBox>(l, IDC_LAYOUT_NAME)->currentText().toStdString(), "Names");
            EXPECT_EQ(ControlAs<QLabel>(l, IDC_LAYOUT_FONT_TEXT)->text().toStdString(), "DejaVu Sans,Bold,14");
            uitest::RunModal([&] { Click(l, IDC_LAYOUT_FONT); return 0; }, [&](QWidget* f) {
                // The font dialog opens on the stored font, style, effects and colour.
                auto* fonts = qobject_cast<QFontDialog*>(f);
                ASSERT_NE(fonts, nullptr);
                EXPECT_EQ(fonts->currentFont().family().toStdString(), "DejaVu Sans");
                EXPECT_EQ(fonts->currentFont().styleName().toStdString(), "Bold");
                EXPECT_EQ(fonts->currentFont().pointSize(), 14);
                auto* colour = f->findChild<QComboBox*>(QStringLiteral("fontColor"));
                ASSERT_NE(colour, nullptr);
                EXPECT_EQ(colour->currentText().toStdString(), "Navy");
                QCheckBox* underline = FontEffect(f, QStringLiteral("Underline"));
                QCheckBox* strikeOut = FontEffect(f, QStringLiteral("Strikeout"));
                ASSERT_NE(underline, nullptr);
                ASSERT_NE(strikeOut, nullptr);
                EXPECT_TRUE(underline->isChecked());
                EXPECT_FALSE(strikeOut->isChecked());
                // Red, struck out instead of underlined; the sample shows the colour.
                ChooseWithArrows(colour, "Red");
                auto* sample = f->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
                ASSERT_NE(sample, nullptr);
                EXPECT_EQ(sample->palette().color(QPalette::Text), QColor(255, 0, 0));
                for (QCheckBox* box : {underline, strikeOut}) {
                    box->setFocus();
                    QTest::keyClick(box, Qt::Key_Space);
                }
                uitest::SaveScreenshot(f, "label_layout_font");
                QTest::keyClick(f, Qt::Key_Return);
            });
            EXPECT_EQ(ControlAs<QLabel>(l, IDC_LAYOUT_FONT_TEXT)->text().toStdString(), "DejaVu Sans,Bold,14");
            Click(l, IDC_LAYOUT_OK);
        });
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts()[0];

    // Kept with the layout, colour and effects included (and kept when OK rewrote the layout).
    MProfileFont kept(&theIniFile, "LabelLayouts-Names", "LastLabelFont");
    ASSERT_TRUE(kept.IsSet());
    EXPECT_EQ(kept.GetColor(), 0x0000FFu);
    EXPECT_EQ(kept.GetLogFont().lfStrikeOut, 1);
    EXPECT_EQ(kept.GetLogFont().lfUnderline, 0);
    EXPECT_EQ(kept.GetStyleName().ToStdString(), "Bold");

    // The labels printed in red: the text's ink is red and its smoothed edges paler red, never
    // black or grey.
    KeepForReview(pdf, "red_address_labels");
    const std::vector<PdfWord> words = PdfWords(pdf);
    const QImage page = RenderPdfPageInColour(pdf, (dir / "address-page").string());
    ASSERT_FALSE(page.isNull());
    for (const char* text : {"Ann", "Adams", "Acme"}) {
        const PdfWord* w = FindWord(words, text);
        ASSERT_NE(w, nullptr) << text;
        const InkColours ink = InkColoursIn(page, PixelsInsideWord(w->xMin, w->yMin, w->xMax, w->yMax), QColor(255, 0, 0));
        EXPECT_GT(ink.ofColour, 15) << text;
        EXPECT_EQ(ink.black, 0) << text;
    }
}

}  // namespace
