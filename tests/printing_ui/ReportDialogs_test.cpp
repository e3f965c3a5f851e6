// The report and envelope dialogs driven through their widgets: Print Report with each report's
// own settings, a run printed to a PDF file, a cancelled one, the font colour kept with the
// report; the envelope layout dialogs with their refusals; Print Envelopes with the test
// envelope and a cancelled run.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDialogBuilder.h"
#include "phonebook/AListLayouts.h"
#include "platform/PrivateProfile.h"
#include "platform/ScriptedServices.h"
#include "printing/AEnvelopeJob.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/ALabelJob.h"
#include "printing/APrintReport.h"
#include "printing/AReportJob.h"
#include "printing/LayoutText.h"
#include "printing/ui/AEnvelopeLayoutDialog.h"
#include "printing/ui/APrintEnvelopesDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintReportDialog.h"
#include "platform/CodePage.h"
#include "printing/ui/AFontChoice.h"
#include "printing/ui/APrintTarget.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

using uitest::Click;
using uitest::Control;
using uitest::ChooseWithArrows;
using uitest::ControlAs;
using uitest::Retype;
using uitest::Type;

std::string Ini(const MString& section, const char* key) {
    return ReadProfileString(theIniFile.GetFullPath(), section.GetText(), key, "(none)");
}

class PrintReportDialogTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        for (const char* key : {"LastReport", "Selections", "ReportFirstLast"}) theIniFile.DeleteKey("ORLO Telvan", key);
    }
    MString Section(const char* report) { return ReportSection(theDatabaseSection, report); }
    std::string pdf = (dir / "report.pdf").string();
    MScriptedPrompt prompt;
};

TEST_F(PrintReportDialogTest, EachReportKeepsItsOwnSettingsAndPrints) {
    OpenWith(StandardContacts());
    APrintReportDialog dialog(nullptr, doc.get());
    dialog.Target().SetPdfFile(QString::fromStdString(pdf));
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        auto* types = ControlAs<QComboBox>(d, IDC_PR_TYPE);
        ASSERT_EQ(types->count(), 4);
        EXPECT_EQ(types->currentText().toStdString(), "All information");
        EXPECT_EQ(ControlAs<QLabel>(d, IDC_PR_FONT)->text().toStdString(), "System Font");
        EXPECT_FALSE(Control(d, IDC_PR_SELECTIONS)->isEnabled());  // nothing selected
        EXPECT_TRUE(ControlAs<QRadioButton>(d, IDC_PR_ALL)->isChecked());
        ChooseWithArrows(types, "Phone Book");
        Retype(Control(d, IDC_PR_HEADER), "Our Phones");
        Click(d, IDC_PR_PAGE_NUMBERS);
        Click(d, IDC_PR_SEPARATOR);
        ChooseWithArrows(ControlAs<QComboBox>(d, IDC_PR_UNITS), "Centimeters");
        Retype(Control(d, IDC_PR_LEFT), "2.54");
        Retype(Control(d, IDC_PR_TOP), "1.27");
        // The copies decide whether Print may be pressed.
        Retype(Control(d, IDC_PR_COPIES), "");
        EXPECT_FALSE(Control(d, IDOK)->isEnabled());
        Retype(Control(d, IDC_PR_COPIES), "1");
        EXPECT_TRUE(Control(d, IDOK)->isEnabled());
        uitest::SaveScreenshot(d, "print_report");
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(prompt.Texts().empty());
    // What was typed is kept with the Phone Book report of this database.
    const MString phone = Section("Phone Book");
    EXPECT_EQ(Ini(phone, "Header"), "Our Phones");
    EXPECT_EQ(Ini(phone, "LeftMargin"), "2.54");
    EXPECT_EQ(Ini(phone, "Units"), "Centimeters");
    EXPECT_EQ(Ini(phone, "PageNumbers"), "Yes");
    EXPECT_EQ(Ini(phone, "Separator"), "Yes");
    EXPECT_EQ(Ini(MString("ORLO Telvan"), "LastReport"), "Phone Book");
    EXPECT_EQ(Ini(MString("ORLO Telvan"), "Selections"), "No");

    // The file: the header centred on top, the names one inch in, the page number, separators.
    std::vector<PdfWord> words = PdfWords(pdf);
    KeepForReview(pdf, "print_report");
    const PdfWord* header = FindWord(words, "Our");
    ASSERT_NE(header, nullptr);
    EXPECT_NEAR(header->yMin, 50 * 0.72, 4.0);
    const PdfWord* adams = FindWord(words, "Adams,");
    ASSERT_NE(adams, nullptr);
    EXPECT_NEAR(adams->xMin, 100 * 0.72, 1.0);
    EXPECT_NE(FindWord(words, "-1-"), nullptr);
    int separators = 0;
    for (const PdfWord& w : words) separators += w.text.rfind("___", 0) == 0;
    EXPECT_EQ(separators, 7);  // between the eight entries

    // Reopened: the last report with its settings; another report shows its own (none yet).
    APrintReportDialog again(nullptr, doc.get());
    again.Target().SetPdfFile(QString::fromStdString(pdf));
    uitest::RunModal([&] { return again.DoModal(); }, [&](QWidget* d) {
        auto* types = ControlAs<QComboBox>(d, IDC_PR_TYPE);
        EXPECT_EQ(types->currentText().toStdString(), "Phone Book");
        EXPECT_EQ(ControlAs<QLineEdit>(d, IDC_PR_HEADER)->text().toStdString(), "Our Phones");
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_PR_UNITS)->currentText().toStdString(), "Centimeters");
        ChooseWithArrows(types, "Address Book");
        EXPECT_EQ(ControlAs<QLineEdit>(d, IDC_PR_HEADER)->text().toStdString(), "");
        EXPECT_EQ(ControlAs<QLineEdit>(d, IDC_PR_LEFT)->text().toStdString(), "0");
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_PR_UNITS)->currentText().toStdString(), "Inches");
        EXPECT_FALSE(ControlAs<QAbstractButton>(d, IDC_PR_PAGE_NUMBERS)->isChecked());
        Click(d, IDCANCEL);
    });
}

// Checks a printer line by the rule of every print dialog: one line, drawn to its end, that
// begins with `lead`, ends with the file's whole name, fits the line, and lies inside its
// window clear of every other control; its tool tip holds the whole text.
void ExpectWholePrinterLine(QLabel* line, const QString& lead, const QString& path) {
    ASSERT_NE(line, nullptr);
    const QString shown = line->text();
    SCOPED_TRACE(shown.toStdString());
    const QString name = path.mid(path.lastIndexOf('/'));
    EXPECT_TRUE(shown.startsWith(lead));
    EXPECT_TRUE(shown.endsWith(name));
    EXPECT_EQ(line->toolTip(), lead + path);
    const QFontMetrics metrics = line->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(shown), line->contentsRect().width());
    QWidget* window = line->parentWidget();
    EXPECT_TRUE(window->rect().contains(line->geometry()));
    for (QWidget* other : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == line || other->isHidden() || other->isWindow()) continue;
        EXPECT_FALSE(other->geometry().intersects(line->geometry())) << GetControlId(other);
    }
    // Drawn on one line to its end: a text broken onto a second line, which the line's height
    // hides, ends its ink further left.
    const QImage drawn = line->grab().toImage();
    int inkRight = -1;
    for (int x = 0; x < drawn.width(); ++x) {
        for (int y = 0; y < drawn.height(); ++y) {
            if (qGray(drawn.pixel(x, y)) < 128) inkRight = x;
        }
    }
    EXPECT_GE(inkRight, line->contentsRect().left() + metrics.horizontalAdvance(shown) - 2 * metrics.averageCharWidth());
}

// Every print dialog's printer line and its run's progress window keep the lead ("Print to
// File (PDF): " in the dialogs) and the file's name whole and give up the middle of the folder:
// a deep folder, a long file name, a name that only fits when the dialog grows. The line takes
// the room its dialog has; a dialog grows when that is too little, what stands right of the
// line moving along.
TEST_F(PrintReportDialogTest, EveryPrinterLineKeepsTheLeadAndTheFileNameWhole) {
    OpenWith(StandardContacts());
    const QString lead = QStringLiteral("Print to File (PDF): ");
    const QString files[] = {
        QString::fromStdString((dir / "reports of the club" / "the year of the big move" / "for the members who asked" /
                                "club-phone-book-final.pdf").string()),
        QString::fromStdString((dir / "Quarterly reports" / "customer-contacts-all-information-december.pdf").string()),
        QString::fromStdString((dir / "x" / "customer-contacts-all-information-december-of-the-year-2026-final.pdf").string()),
    };
    struct Dialog {
        const char* what;
        int line;
        std::function<std::unique_ptr<MDialog>(const QString& pdf)> make;
    };
    // The printer the labels and envelopes dialogs keep in their own files.
    auto keep = [](MIniFile& file, const QString& pdf) {
        APrintTarget kept;
        kept.SetPdfFile(pdf);
        kept.Store(&file, "ORLO Telvan");
    };
    const Dialog dialogs[] = {
        {"Print Labels", IDC_PL_PRINTER,
         [&](const QString& pdf) {
             keep(theLabelIni, pdf);
             return std::make_unique<APrintLabelsDialog>(nullptr, doc.get());
         }},
        {"Print Envelopes", IDC_PE_PRINTER,
         [&](const QString& pdf) {
             keep(theEnvelopeIni, pdf);
             return std::make_unique<APrintEnvelopesDialog>(nullptr, doc.get());
         }},
        {"Print Report", IDC_PR_PRINTER,
         [&](const QString& pdf) {
             auto report = std::make_unique<APrintReportDialog>(nullptr, doc.get());
             report->Target().SetPdfFile(pdf);
             return report;
         }},
    };
    for (const Dialog& dialog : dialogs) {
        for (const QString& pdf : files) {
            SCOPED_TRACE(std::string(dialog.what) + " " + pdf.toStdString());
            std::unique_ptr<MDialog> made = dialog.make(pdf);
            uitest::RunModal([&] { return made->DoModal(); }, [&](QWidget* d) {
                ASSERT_TRUE(uitest::Drain());
                ExpectWholePrinterLine(ControlAs<QLabel>(d, dialog.line), lead, pdf);
                if (pdf == files[2]) uitest::SaveScreenshot(d, std::string("printer_line_") + dialog.what);
                Click(d, IDCANCEL);
            });
        }
    }

    // The progress windows of endless runs: the file alone, by the same rule.
    std::filesystem::create_directories(dir / "x");
    AEnvelopeLayoutInput names{"Names", "[LAST]", "Inches", "4", "2", "4", "1.5", "LEFT"};
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, names, ""));
    const std::string file = files[2].toStdString();
    ALabelJob labels({}, [](int, MString& text, int) {
        text = "x";
        return 1;
    });
    AEnvelopeJob envelopes({}, [](bool, int, MString& text, int) {
        text = "x";
        return 1;
    });
    AReportRunSettings report;
    report.title = "All information";
    AReportJob lines(report, [](int32_t, int32_t, int, MStringArray& out) {
        out.AddString(MString("x"));
        return 1;
    });
    const struct {
        const char* what;
        int device;
        std::function<std::unique_ptr<MDialog>(APrintSurface&)> make;
    } runs[] = {
        {"Printing Labels", IDC_PRINTING_DEVICE,
         [&](APrintSurface& surface) { return std::make_unique<APrintingLabelsDialog>(nullptr, labels, surface); }},
        {"Printing Envelopes", IDC_PRINTING_ENV_DEVICE,
         [&](APrintSurface& surface) { return std::make_unique<APrintingEnvelopesDialog>(nullptr, envelopes, surface); }},
        {"Printing Report", IDC_PRINTING_REPORT_DEVICE,
         [&](APrintSurface& surface) { return std::make_unique<APrintingReportDialog>(nullptr, lines, surface); }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        AQtPrintSurface surface(files[2], QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        std::unique_ptr<MDialog> progress = run.make(surface);
        const int result = uitest::RunModal([&] { return progress->DoModal(); }, [&](QWidget* p) {
            ExpectWholePrinterLine(ControlAs<QLabel>(p, run.device), QString(), files[2]);
            uitest::SaveScreenshot(p, std::string("printer_line_") + run.what);
            Click(p, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_TRUE(prompt.Texts().empty()) << (prompt.Texts().empty() ? "" : prompt.Texts()[0]);
}

// Without any printer each print goes into the first free file of orlotvn.pdf, orlotvn-2.pdf,
// ... in the home folder: the printer line names that very file before the print, and after a
// run that leaves the dialog open (a test envelope) it names the next one.
TEST_F(PrintReportDialogTest, WithoutAPrinterTheLineNamesTheFileThePrintWrites) {
    OpenWith(StandardContacts());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.str()));
    std::ofstream((dir / "orlotvn.pdf").string()) << "an earlier print";
    auto file = [&](int n) { return (dir / (n == 1 ? "orlotvn.pdf" : "orlotvn-" + std::to_string(n) + ".pdf")).string(); };
    auto line = [](QWidget* d, int id) { return ControlAs<QLabel>(d, id)->text().toStdString(); };
    ProgramListLayouts layouts;
    AEnvelopeLayoutInput names{"Names", "[LAST]", "Inches", "4", "2", "4", "1.5", "LEFT"};
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, names, ""));
    APrintEnvelopesDialog envelopes(nullptr, doc.get());
    uitest::RunModal([&] { return envelopes.DoModal(); }, [&](QWidget* d) {
        ASSERT_TRUE(uitest::Drain());
        EXPECT_NE(line(d, IDC_PE_PRINTER).find("/orlotvn-2.pdf"), std::string::npos) << line(d, IDC_PE_PRINTER);
        Click(d, IDC_PE_TEST);
        EXPECT_TRUE(std::filesystem::exists(file(2))) << (prompt.Texts().empty() ? "" : prompt.Texts().back());
        EXPECT_NE(line(d, IDC_PE_PRINTER).find("/orlotvn-3.pdf"), std::string::npos) << line(d, IDC_PE_PRINTER);
        Click(d, IDCANCEL);
    });
    APrintReportDialog report(nullptr, doc.get());
    uitest::RunModal([&] { return report.DoModal(); }, [&](QWidget* d) {
        ASSERT_TRUE(uitest::Drain());
        EXPECT_NE(line(d, IDC_PR_PRINTER).find("/orlotvn-3.pdf"), std::string::npos) << line(d, IDC_PR_PRINTER);
        Click(d, IDOK);
    });
    EXPECT_TRUE(std::filesystem::exists(file(3)));
    EXPECT_EQ(testsupport::ReadFile(file(1)), "an earlier print");
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], "There is no printer: the document was printed into the file " + file(2) + ".");
    EXPECT_EQ(prompt.Texts()[1], "There is no printer: the document was printed into the file " + file(3) + ".");
    qputenv("HOME", home);
}

TEST_F(PrintReportDialogTest, ACancelledRunKeepsTheDialogOpenAndPrintsNothing) {
    OpenWith(StandardContacts());
    view->GetListBox().SetSel(1, true);
    theIniFile.WriteBool("ORLO Telvan", "Selections", true);
    APrintReportDialog dialog(nullptr, doc.get());
    dialog.Target().SetPdfFile(QString::fromStdString(pdf));
    bool stayedOpen = false;
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // A selection and the stored choice: Selections.
        EXPECT_TRUE(ControlAs<QRadioButton>(d, IDC_PR_SELECTIONS)->isChecked());
        Click(d, IDC_PR_ALL);
        Click(d, IDC_PR_ONE_PER_PAGE);
        Retype(Control(d, IDC_PR_COPIES), "500");  // thousands of pages: time to cancel
        Retype(Control(d, IDC_PR_HEADER), "Kept");
        uitest::RunModal([&] { Click(d, IDOK); return 0; }, [&](QWidget* p) {
            EXPECT_EQ(p->windowTitle().toStdString(), "Printing Report");
            EXPECT_EQ(ControlAs<QLabel>(p, IDC_PRINTING_REPORT_TITLE)->text().toStdString(), "All information");
            EXPECT_TRUE(uitest::Drain());
            uitest::SaveScreenshot(p, "printing_report");
            Click(p, IDCANCEL);
        });
        stayedOpen = d->isVisible();
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());
    // The settings were written before the run.
    EXPECT_EQ(Ini(Section("All information"), "Header"), "Kept");
    EXPECT_EQ(Ini(MString("ORLO Telvan"), "Selections"), "No");
}

TEST_F(PrintReportDialogTest, TheChosenFontAndColourAreUsedAgainAfterReopening) {
    OpenWith(StandardContacts());
    {
        APrintReportDialog dialog(nullptr, doc.get());
        dialog.Target().SetPdfFile(QString::fromStdString(pdf));
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            uitest::RunModal([&] { Click(d, IDC_PR_FONT_BUTTON); return 0; }, [&](QWidget* f) {
                auto* color = f->findChild<QComboBox*>(QStringLiteral("fontColor"));
                ASSERT_NE(color, nullptr);
                ChooseWithArrows(color, "Red");
                uitest::SaveScreenshot(f, "report_font");
                QTest::keyClick(f, Qt::Key_Return);
            });
            EXPECT_NE(ControlAs<QLabel>(d, IDC_PR_FONT)->text().toStdString(), "System Font");
            Click(d, IDCANCEL);
        });
    }
    // The font and its colour stay with the report although the dialog was cancelled.
    APrintReportDialog reopened(nullptr, doc.get());
    reopened.Target().SetPdfFile(QString::fromStdString(pdf));
    uitest::RunModal([&] { return reopened.DoModal(); }, [&](QWidget* d) {
        AReportRunSettings run = reopened.BuildRunSettings();
        EXPECT_EQ(run.textColor, 0x0000FFu);
        EXPECT_FALSE(run.font.IsDefault());
        Click(d, IDCANCEL);
    });
}

// A font's family name longer than the 31 bytes a stored font keeps is cut after a whole
// letter: the font setting written stays UTF-8.
TEST_F(PrintReportDialogTest, ALongFontNameIsKeptToWholeLetters) {
    QFont font;
    font.setFamily(QString::fromUtf8("AШрифт с очень длинным именем"));
    const MLogFont log = LogFontOf(font);
    EXPECT_EQ(std::string(log.lfFaceName), "AШрифт с очень дл");  // 30 bytes: the next letter would end at 32
    MProfileFont setting(&theIniFile, "Fonts", "Font");
    setting.Set(log, 0, "Regular", 10);
    const std::string stored = Ini(MString("Fonts"), "Font");
    EXPECT_NE(stored.find("\"AШрифт с очень дл\""), std::string::npos) << stored;
    EXPECT_TRUE(IsValidUtf8(testsupport::ReadFile(theIniFile.GetFullPath())));
}

// The envelope dialogs, with a PDF printer kept in ORLOTVN.ENV.
class EnvelopeDialogsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        const std::string path = theEnvelopeIni.GetFullPath();
        for (const std::string& s : ReadProfileSections(path)) DeleteProfileSection(path, s);
        APrintTarget target;
        target.SetPdfFile(QString::fromStdString(pdf));
        target.Store(&theEnvelopeIni, "ORLO Telvan");
    }
    std::string Env(const char* section, const char* key) {
        return ReadProfileString(theEnvelopeIni.GetFullPath(), section, key, "(none)");
    }
    // Types a layout into an open layout dialog.
    void TypeLayout(QWidget* d, bool to, const QString& name, const QString& text, const QStringList& measures) {
        auto* names = ControlAs<QComboBox>(d, to ? IDC_TO_NAME : IDC_FROM_NAME);
        ASSERT_NE(names, nullptr);
        Retype(names->lineEdit(), name);
        if (!text.isNull()) {
            auto* edit = Control(d, to ? IDC_TO_TEXT : IDC_FROM_TEXT);
            Retype(edit, "");
            const QStringList lines = text.split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                if (i) QTest::keyClick(edit, Qt::Key_Return);
                Type(edit, lines[i]);
            }
        }
        const int ids[] = {to ? IDC_TO_LEFT : IDC_FROM_LEFT, to ? IDC_TO_TOP : IDC_FROM_TOP,
                           to ? IDC_TO_WIDTH : IDC_FROM_WIDTH, to ? IDC_TO_HEIGHT : IDC_FROM_HEIGHT};
        for (int i = 0; i < 4 && i < measures.size(); ++i) Retype(Control(d, ids[i]), measures[i]);
    }
    ProgramListLayouts layouts;
    std::string pdf = (dir / "envelopes.pdf").string();
    MScriptedPrompt prompt;
};

TEST_F(EnvelopeDialogsTest, LayoutsTypedInTheirDialogsPrintATestEnvelopeAndAllEntries) {
    OpenWith(StandardContacts());
    APrintEnvelopesDialog dialog(nullptr, doc.get());
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        EXPECT_NE(ControlAs<QLabel>(d, IDC_PE_PRINTER)->toolTip().indexOf(QString::fromStdString(pdf)), -1);
        EXPECT_FALSE(Control(d, IDC_PE_SELECTIONS)->isEnabled());
        // The picture of an envelope beside the choices: drawn, not empty, inside the dialog.
        auto* picture = ControlAs<QLabel>(d, IDC_PE_PICTURE);
        ASSERT_NE(picture, nullptr);
        ASSERT_FALSE(picture->pixmap().isNull());
        const QImage drawn = picture->pixmap().toImage();
        int painted = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) painted += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(painted, drawn.width() * drawn.height() / 3);
        EXPECT_TRUE(d->rect().contains(picture->geometry()));
        uitest::SaveScreenshot(d, "print_envelopes");
        uitest::RunModal([&] { Click(d, IDC_PE_FROM); return 0; }, [&](QWidget* f) {
            EXPECT_EQ(f->windowTitle().toStdString(), "From Address Layout");
            TypeLayout(f, false, "Home", "Ann Adams\n1 Main St", {"0.25", "0.25", "3", "1"});
            uitest::SaveScreenshot(f, "from_address_layout");
            Click(f, IDC_FROM_OK);
        });
        uitest::RunModal([&] { Click(d, IDC_PE_TO); return 0; }, [&](QWidget* t) {
            TypeLayout(t, true, "Names", "", {"4", "2", "4", "1.5"});
            // The first field entry adds a line break, any other its tag.
            auto* fields = ControlAs<QListWidget>(t, IDC_TO_FIELDS);
            ASSERT_NE(fields, nullptr);
            EXPECT_FALSE(Control(t, IDC_TO_ADD)->isEnabled());
            const auto last = fields->findItems(QStringLiteral("Last"), Qt::MatchExactly);
            ASSERT_FALSE(last.isEmpty());
            QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(last[0]).center());
            Click(t, IDC_TO_ADD);
            EXPECT_EQ(ControlAs<QPlainTextEdit>(t, IDC_TO_TEXT)->toPlainText().toStdString(), "[LAST]");
            ChooseWithArrows(ControlAs<QComboBox>(t, IDC_TO_JUSTIFICATION), "CENTER");
            uitest::SaveScreenshot(t, "to_address_layout");
            Click(t, IDC_TO_OK);
        });
        // The test envelope: entry 1 only, and the dialog stays open. (One envelope prints
        // before a script could see its progress dialog: the click returns when it is done.)
        Click(d, IDC_PE_TEST);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(PdfPages(pdf), 1);
        KeepForReview(pdf, "test_envelope");
        std::vector<PdfWord> words = PdfWords(pdf);
        ASSERT_NE(FindWord(words, "Adams"), nullptr);
        EXPECT_NE(FindWord(words, "Ann"), nullptr);
        EXPECT_EQ(FindWord(words, "Baker"), nullptr);
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(PdfPages(pdf), 8);
    KeepForReview(pdf, "envelopes");
    // The words are kept while the pointer into them is read.
    const std::vector<PdfWord> printed = PdfWords(pdf);
    const PdfWord* zimmer = FindWord(printed, "Zimmer");
    ASSERT_NE(zimmer, nullptr);
    EXPECT_EQ(zimmer->page, 8);
    EXPECT_NEAR((zimmer->xMin + zimmer->xMax) / 2, 600 * 0.72, 1.5);  // centred in its block
    EXPECT_EQ(Env("ORLO Telvan", "LastToAddress"), "Names");
    EXPECT_EQ(Env("To Addresses-Names", "Justification"), "CENTER");
    EXPECT_EQ(Env("To Addresses", "0"), "Names");
    EXPECT_TRUE(prompt.Texts().empty());
}

// A fresh settings folder has no To layout: Print, Test and Preview say so, as Print Labels
// does, and print nothing (no blank envelope per entry); the keyboard goes to To... . A chosen
// layout whose text is empty, or whose section has gone, is no layout either.
TEST_F(EnvelopeDialogsTest, WithoutAToLayoutNothingIsPrintedAndTheDialogSaysSo) {
    OpenWith(StandardContacts());
    for (int row : {1, 2, 3, 5, 6}) view->GetListBox().SetSel(row, true);
    AEnvelopeLayoutInput from{"Home", "Ann Adams", "Inches", "0.25", "0.25", "3", "1", "LEFT"};
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no To layout chosen", [] { theEnvelopeIni.DeleteKey("ORLO Telvan", "LastToAddress"); }},
        {"a To layout without text",
         [] {
             AEnvelopeLayoutInput empty{"Empty", "", "Inches", "4", "2", "4", "1.5", "LEFT"};
             ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, empty, ""));
         }},
        {"a To layout whose section has gone",
         [] { theEnvelopeIni.WriteString("ORLO Telvan", "LastToAddress", "Vanished"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kFrom, from, ""));
        c.arrange();
        APrintEnvelopesDialog dialog(nullptr, doc.get());
        int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            for (int button : {IDOK, IDC_PE_TEST, IDC_PE_PREVIEW}) {
                SCOPED_TRACE(button);
                // A preview that opens after all is closed again, and counted against the run.
                bool previewed = false;
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    if (QWidget* up = QApplication::activeModalWidget(); up && up != d) {
                        previewed = true;
                        up->close();
                    }
                });
                closer.start(20);
                const size_t said = prompt.Texts().size();
                Click(d, button);
                EXPECT_TRUE(uitest::Drain());
                closer.stop();
                EXPECT_FALSE(previewed);
                ASSERT_EQ(prompt.Texts().size(), said + 1);
                EXPECT_EQ(prompt.Texts().back(),
                  "There is no address to print on the envelopes.  Please choose a To Address Layout that has an "
                  "Address Text with the To... button.");
                EXPECT_EQ(prompt.Requests().back().style, static_cast<unsigned>(MB_OK | MB_ICONEXCLAMATION));
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(d->focusWidget(), Control(d, IDC_PE_TO));
                EXPECT_FALSE(std::filesystem::exists(pdf));
            }
            EXPECT_EQ(dialog.LastPreviewPages(), 0);
            Click(d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST_F(EnvelopeDialogsTest, RefusedLayoutsAreNotListedAndErasePicksTheNext) {
    AEnvelopeLayoutInput keep{"Keep", "x", "Inches", "1", "1", "2", "1", "LEFT"};
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, keep, ""));
    theEnvelopeIni.WriteString("To Addresses", "0", "Keep");
    AEnvelopeLayoutDialog dialog(nullptr, AEnvelopeSide::kTo, nullptr);
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_TO_NAME)->currentText().toStdString(), "Keep");
        EXPECT_EQ(ControlAs<QLineEdit>(d, IDC_TO_WIDTH)->text().toStdString(), "2");
        // A width of 0: refused, the width gets the focus, nothing is listed.
        TypeLayout(d, true, "Thin", "[LAST]", {"1", "1", "0", "1"});
        Click(d, IDC_TO_OK);
        EXPECT_EQ(d->focusWidget(), Control(d, IDC_TO_WIDTH));
        // An empty measure keeps OK off.
        Retype(Control(d, IDC_TO_HEIGHT), "");
        EXPECT_FALSE(Control(d, IDC_TO_OK)->isEnabled());
        // A text longer than a run can merge.
        auto* text = ControlAs<QPlainTextEdit>(d, IDC_TO_TEXT);
        text->selectAll();
        QTest::keyClick(text, Qt::Key_Delete);
        text->insertPlainText(QString(kEnvelopeTextSize + 10, QLatin1Char('y')));
        TypeLayout(d, true, "Long", QString(), {"1", "1", "2", "1"});
        Click(d, IDC_TO_OK);
        EXPECT_TRUE(d->isVisible());
        // Erase asks first, then shows the next layout (none is left here).
        prompt.QueueAnswer(IDOK);
        Retype(ControlAs<QComboBox>(d, IDC_TO_NAME)->lineEdit(), "Keep");
        Click(d, IDC_TO_ERASE);
        EXPECT_EQ(ControlAs<QComboBox>(d, IDC_TO_NAME)->count(), 0);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 3u);
    EXPECT_EQ(prompt.Texts()[0], "The Width should not be zero.");
    EXPECT_EQ(prompt.Texts()[1], FindResourceString(IDS_ENVELOPE_TEXT_TOO_LONG));
    EXPECT_EQ(Env("To Addresses", "0"), "(none)");
    EXPECT_EQ(Env("To Addresses-Thin", "Width"), "(none)");
    EXPECT_EQ(Env("To Addresses-Keep", "Width"), "(none)");
}

TEST_F(EnvelopeDialogsTest, ACancelledRunKeepsTheDialogOpenAndPrintsNothing) {
    OpenWith(StandardContacts());
    AEnvelopeLayoutInput names{"Names", "[LAST]", "Inches", "4", "2", "4", "1.5", "LEFT"};
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, names, ""));
    APrintEnvelopesDialog dialog(nullptr, doc.get());
    bool stayedOpen = false;
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        Retype(Control(d, IDC_PE_COPIES), "0");
        EXPECT_FALSE(Control(d, IDOK)->isEnabled());
        EXPECT_FALSE(Control(d, IDC_PE_TEST)->isEnabled());
        Retype(Control(d, IDC_PE_COPIES), "900");  // thousands of envelopes: time to cancel
        uitest::RunModal([&] { Click(d, IDOK); return 0; }, [&](QWidget* p) {
            EXPECT_EQ(p->windowTitle().toStdString(), "Printing Envelopes");
            EXPECT_TRUE(uitest::Drain());
            uitest::SaveScreenshot(p, "printing_envelopes");
            Click(p, IDCANCEL);
        });
        stayedOpen = d->isVisible();
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(prompt.Texts().empty());
}

}  // namespace
