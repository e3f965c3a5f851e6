// The font dialogs of the label texts and the reports open on the font and style in use: the
// regular style when none is stored (OK then keeps printing upright), the stored style when
// there is one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QTest>

#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"
#include "printing/APrintReport.h"
#include "printing/ui/ALabelLayoutDialog.h"
#include "printing/ui/APrintReportDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

using uitest::Click;
using uitest::ControlAs;

struct OpenedFont {
    bool italic = true;
    int weight = 0;
    std::string style;
};

// Presses `button` of `dialog`, notes the font the font dialog opens on and takes it with Return.
OpenedFont FontDialogOpensOn(QWidget* dialog, int button) {
    OpenedFont opened;
    uitest::RunModal([&] { Click(dialog, button); return 0; }, [&](QWidget* f) {
        auto* fonts = qobject_cast<QFontDialog*>(f);
        ASSERT_NE(fonts, nullptr);
        const QFont font = fonts->currentFont();
        opened = {font.italic(), static_cast<int>(font.weight()), font.styleName().toStdString()};
        QTest::keyClick(f, Qt::Key_Return);
    });
    return opened;
}

class FontDialogsTest : public ListTest {
protected:
    void TearDown() override {
        // The label text made here is no other test's.
        for (const char* section : {"CreateLayouts", "CreateLayouts-Sample"}) theIniFile.DeleteSection(section);
        theIniFile.DeleteKey("ORLO Telvan", "LastCreateLayout");
        ListTest::TearDown();
    }
    MScriptedPrompt prompt;
};

TEST_F(FontDialogsTest, LabelTextFontOpensOnTheStyleInUse) {
    const MString section("CreateLayouts-Sample");
    struct Case {
        const char* stored;  // the stored style ("" none stored)
        bool italic;
        int weight;
        const char* style;
    } cases[] = {{"", false, 400, "Book"}, {"Bold Oblique", true, 700, "Bold Oblique"}};
    for (const Case& c : cases) {
        MProfileFont setting(&theIniFile, section.GetText(), "LastLabelFont");
        if (*c.stored) {
            MLogFont log;
            qstrncpy(log.lfFaceName, "DejaVu Sans", sizeof log.lfFaceName);
            log.lfWeight = c.weight;
            log.lfItalic = c.italic;
            setting.Set(log, 0, c.stored, 12);
        } else {
            setting.Clear();
        }
        ALabelLayoutDialog dialog(nullptr, ALabelLayoutDialog::Kind::kText, nullptr);
        OpenedFont opened;
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            uitest::Retype(ControlAs<QComboBox>(d, IDC_LTEXT_NAME)->lineEdit(), "Sample");
            uitest::Type(uitest::Control(d, IDC_LTEXT_TEXT), "Hello");
            opened = FontDialogOpensOn(d, IDC_LTEXT_FONT);
            Click(d, IDC_LTEXT_OK);
        });
        EXPECT_EQ(opened.italic, c.italic) << c.stored;
        EXPECT_EQ(opened.weight, c.weight) << c.stored;
        EXPECT_EQ(opened.style, c.style) << c.stored;
        // OK in the font dialog keeps the style it opened on.
        MProfileFont kept(&theIniFile, section.GetText(), "LastLabelFont");
        ASSERT_TRUE(kept.IsSet()) << c.stored;
        EXPECT_EQ(kept.GetLogFont().lfItalic != 0, c.italic) << c.stored;
        EXPECT_EQ(kept.GetStyleName().ToStdString(), c.style) << c.stored;
    }
}

TEST_F(FontDialogsTest, ReportFontOpensOnTheRegularStyleWhenNoneIsStored) {
    OpenWith(StandardContacts());
    APrintReportDialog dialog(nullptr, doc.get());
    testsupport::TempDir files("orlotvn-report-font");
    dialog.Target().SetPdfFile(QString::fromStdString((files / "report.pdf").string()));
    OpenedFont opened;
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        opened = FontDialogOpensOn(d, IDC_PR_FONT_BUTTON);
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(opened.italic);
    EXPECT_EQ(opened.weight, 400);
    EXPECT_EQ(opened.style, "Book");
    MProfileFont kept(&theIniFile, ReportSection(theDatabaseSection, "All information").GetText(), "Font");
    ASSERT_TRUE(kept.IsSet());
    EXPECT_EQ(kept.GetLogFont().lfItalic, 0);
    EXPECT_EQ(kept.GetLogFont().lfWeight, 400);
}

}  // namespace
