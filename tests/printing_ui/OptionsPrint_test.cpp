// The Options pages' Print buttons: pressed in the sheet over a real phone database, each prints
// its list as shown (also what has not been saved) into a PDF file, with the list's title on top
// of every page and the page numbers; without the report run installed, or with nothing to
// print, the buttons stay off.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MListBox.h"
#include "printing/ui/APrintCommands.h"
#include "printing/ui/APrintTarget.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AWordList.h"
#include "shell/ui/AOptionsPropertySheet.h"
#include "tests/database/DbTestSupport.h"
#include "tests/printing_ui/PdfTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

// The printed text line by line (blanks at either end dropped, empty lines left out), pages
// one after another.
std::vector<std::vector<std::string>> PdfPageLines(const std::string& path) {
    // With "-" as its output name pdftotext writes to standard output, and -layout keeps words
    // that stand side by side on the sheet in one line of text.
    const QString text =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
    std::vector<std::vector<std::string>> pages;
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page.
    for (const QString& page : text.split('\f')) {
        std::vector<std::string> lines;
        for (const QString& line : page.split('\n'))
            // Ligatures the font drew (ffi, fl, ...) read as their letters.
            if (!line.trimmed().isEmpty())
                lines.push_back(line.trimmed().normalized(QString::NormalizationForm_KC).toStdString());
        // Drops that empty last piece. A blank page would be dropped too, so an index here counts
        // pages that have text.
        if (!lines.empty()) pages.push_back(lines);
    }
    return pages;
}

// Goes to the page by a real click on its tab. The ASSERT leaves only this helper: a page that is
// not in the sheet fails the test, but the caller's script goes on.
void ShowTab(AOptionsPropertySheet& sheet, QWidget* page) {
    QTabBar* bar = sheet.Tabs()->tabBar();
    const int index = sheet.Tabs()->indexOf(page);
    ASSERT_GE(index, 0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// The match is by whole text and case, so "FAX" cannot pick a longer entry. The item is scrolled
// into view first because its rectangle is in viewport coordinates, and a click outside the
// viewport would miss it.
void ClickItem(QListWidget* list, const QString& text) {
    auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(found.first()).center());
}

// A control that is not found counts as off, so a false answer alone does not show that the button
// exists.
bool Enabled(QWidget* page, int id) {
    QWidget* c = uitest::Control(page, id);
    return c && c->isEnabled();
}

}  // namespace

// Each test presses buttons in a sheet of its own while `printing` is the installed report run,
// aimed through `target` at one PDF file. Results leave the sheet's script in captured variables
// and are checked after the sheet has closed.
class OptionsPrintTest : public OneContactDbTest {
protected:
    void SetUp() override {
        OneContactDbTest::SetUp();
        // The word lists start empty, so the lines a test expects are just those it writes or
        // types itself.
        for (const char* list : {"Salutations", "Titles", "Companies"}) theIniFile.DeleteSection(list);
        target.SetPdfFile(QString::fromStdString(pdf));
        printing.SetTarget(&target);
        // The installed report run is shared by the whole program, so the one that was there is
        // kept for TearDown.
        old = SetListPrinting(&printing);
    }
    void TearDown() override {
        // Must happen before the fixture is destroyed, or the program would keep a pointer to the
        // dead `printing`. It also puts things right after a test that installed no report run.
        SetListPrinting(old);
        OneContactDbTest::TearDown();
    }
    // The script runs while DoModal is showing the sheet and must close it itself, here by
    // clicking Cancel. An ASSERT that fails inside the script returns from the script only, not
    // from the test.
    int RunSheet(const AUserRights* rights, const std::function<void(AOptionsPropertySheet&)>& script) {
        AOptionsPropertySheet sheet(nullptr, db.get(), rights);
        return uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget*) { script(sheet); }, 30000);
    }
    // Presses Print on `page` and answers the lines printed (nothing when no file was made).
    std::vector<std::vector<std::string>> Print(QWidget* page, int button) {
        // All prints of a test share one path. With the old file gone, a file found after the
        // click can only come from this press.
        std::filesystem::remove(pdf);
        uitest::Click(page, button);
        uitest::Pump();
        if (!std::filesystem::exists(pdf)) return {};
        return PdfPageLines(pdf);
    }

    // `dir` belongs to the base class, so it already exists when this initialiser runs.
    std::string pdf = (dir / "list.pdf").string();
    APrintTarget target;
    AListPrintCommand printing;
    AListPrinting* old = nullptr;
    MScriptedPrompt prompt;
};

TEST_F(OptionsPrintTest, EachDatabasePagePrintsItsListInTheOrderShownUnderItsTitle) {
    struct Case {
        const char* title;
        int button;
        std::vector<std::string> lines;
    };
    // The lines are copied out after each press because the next one replaces the file.
    std::vector<Case> printed;
    std::string orderWhilePrinting;
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        // Telephone types after FAX was moved up once: the order shown, not yet saved.
        ATypeListPage* phones = sheet.PhoneTypesPage();
        ShowTab(sheet, phones);
        ClickItem(phones->List(), "FAX");
        uitest::Click(phones, IDC_PHONE_TYPE_UP);
        auto pages = Print(phones, IDC_PHONE_TYPE_PRINT);
        // With no file made there is no pages[0] to read; empty lines are stored instead, and the
        // comparison below reports them.
        printed.push_back({"Telephone Types", IDC_PHONE_TYPE_PRINT, pages.empty() ? std::vector<std::string>{} : pages[0]});
        MStringHandle order(theIniFile.GetString(path.c_str(), "PhoneOrder", "<none>"));
        orderWhilePrinting = order->ToStdString();

        ShowTab(sheet, sheet.FieldsPage());
        pages = Print(sheet.FieldsPage(), IDC_FIELD_TYPE_PRINT);
        printed.push_back({"Field Types", IDC_FIELD_TYPE_PRINT, pages.empty() ? std::vector<std::string>{} : pages[0]});

        ShowTab(sheet, sheet.CategoriesPage());
        pages = Print(sheet.CategoriesPage(), IDC_CATEGORY_PRINT);
        printed.push_back({"Categories", IDC_CATEGORY_PRINT, pages.empty() ? std::vector<std::string>{} : pages[0]});
        uitest::SaveScreenshot(&sheet, "options_categories_print");
        sheet.Button(IDCANCEL)->click();
    });
    const std::vector<std::vector<std::string>> expected = {
        {"Telephone Types", "Office", "FAX", "Home", "PC", "Pager", "Mobile", "Other", "-1-"},
        {"Field Types", "Birthday", "CompuServe", "Internet", "-1-"},
        {"Categories", "FRIENDS", "WORK", "-1-"},
    };
    // A script that stopped early leaves fewer entries, and the loop below would then index past
    // the end.
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(printed[i].lines, expected[i]) << printed[i].title;
    EXPECT_EQ(orderWhilePrinting, "<none>") << "printing saves nothing";
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(OptionsPrintTest, AWordListPrintsItsTypedLinesSortedOnceEachAcrossPagesWithoutSavingThem) {
    // Saved before the sheet is built, so the printed list has to merge a stored word with the
    // typed ones.
    theIniFile.WriteString("Salutations", "0", "Prof.");
    std::vector<std::vector<std::string>> shortList, longList;
    std::vector<PdfWord> words;
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        AWordListPage* page = sheet.SalutationsPage();
        ShowTab(sheet, page);
        auto* edit = uitest::ControlAs<QPlainTextEdit>(page, IDC_WORD_LIST_EDIT);
        ASSERT_NE(edit, nullptr);
        // The empty line and the second "Dr." must vanish, while "mr." and "Mr." differ in case
        // and both stay. With "Prof." that leaves four words, capitals sorted before small
        // letters: Dr., Mr., Prof., mr.
        for (const char* line : {"mr.", "Dr.", "", "Mr.", "Dr."}) {
            uitest::Type(edit, QString::fromUtf8(line));
            uitest::Key(edit, Qt::Key_Return);
        }
        shortList = Print(page, IDC_WORD_LIST_PRINT);
        // Enough words for several pages: each page has the title on top and its number below.
        ShowTab(sheet, sheet.CompaniesPage());
        auto* companies = uitest::ControlAs<QPlainTextEdit>(sheet.CompaniesPage(), IDC_WORD_LIST_EDIT);
        ASSERT_NE(companies, nullptr);
        // Typed from 149 down to 0, so the rising order on paper can only come from sorting. The
        // three digits make text order equal number order; unpadded, "Company 10" would sort
        // before "Company 9".
        for (int i = 149; i >= 0; --i) {
            uitest::Type(companies, QStringLiteral("Company %1").arg(i, 3, 10, QLatin1Char('0')));
            uitest::Key(companies, Qt::Key_Return);
        }
        longList = Print(sheet.CompaniesPage(), IDC_WORD_LIST_PRINT);
        KeepForReview(pdf, "options_companies_print");
        // The lines carry no positions, so the words are read as well for the margin check at the
        // end.
        words = PdfWords(pdf);
        sheet.Button(IDCANCEL)->click();
    });
    ASSERT_EQ(shortList.size(), 1u);
    EXPECT_EQ(shortList[0], (std::vector<std::string>{"Salutations", "Dr.", "Mr.", "Prof.", "mr.", "-1-"}));
    EXPECT_EQ(ReadWordList(theIniFile, "Salutations"), std::vector<std::string>{"Prof."}) << "nothing saved";
    EXPECT_TRUE(ReadWordList(theIniFile, "Companies").empty());

    ASSERT_GE(longList.size(), 2u);
    std::vector<std::string> companies;
    for (size_t p = 0; p < longList.size(); ++p) {
        const auto& lines = longList[p];
        // Title, at least one word and page number. With fewer than two lines the range copied
        // below would be invalid.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "Companies") << "page " << p + 1;
        EXPECT_EQ(lines.back(), "-" + std::to_string(p + 1) + "-");
        companies.insert(companies.end(), lines.begin() + 1, lines.end() - 1);
    }
    // The count over all pages shows a word lost or printed twice at a page break.
    ASSERT_EQ(companies.size(), 150u);
    EXPECT_EQ(companies.front(), "Company 000");
    EXPECT_EQ(companies.back(), "Company 149");
    EXPECT_TRUE(std::is_sorted(companies.begin(), companies.end()));
    // A file's page keeps a quarter inch (18 points) clear at the left and top.
    ASSERT_FALSE(words.empty());
    for (const PdfWord& w : words) {
        EXPECT_GE(w.xMin, 17.5) << w.text;
        EXPECT_GE(w.yMin, 17.5) << w.text;
    }
}

TEST_F(OptionsPrintTest, PrintIsOffWithNothingToPrintOrNoReportRunAndAReadOnlyUserMayPrint) {
    AUserRights readOnly;
    readOnly.SetAll();
    readOnly.SetReadOnly(true);
    // Each flag starts as the opposite of what is expected, so a script that never got to set it
    // fails the test.
    bool typesPrint = false, categoriesPrint = false, categoriesAdd = true, emptyPrint = true;
    std::vector<std::vector<std::string>> printed;
    RunSheet(&readOnly, [&](AOptionsPropertySheet& sheet) {
        typesPrint = Enabled(sheet.PhoneTypesPage(), IDC_PHONE_TYPE_PRINT);
        ShowTab(sheet, sheet.CategoriesPage());
        categoriesAdd = Enabled(sheet.CategoriesPage(), IDC_CATEGORY_ADD);
        categoriesPrint = Enabled(sheet.CategoriesPage(), IDC_CATEGORY_PRINT);
        printed = Print(sheet.CategoriesPage(), IDC_CATEGORY_PRINT);
        sheet.Button(IDCANCEL)->click();
    });
    EXPECT_TRUE(typesPrint);
    EXPECT_FALSE(categoriesAdd);
    EXPECT_TRUE(categoriesPrint);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], (std::vector<std::string>{"Categories", "FRIENDS", "WORK", "-1-"}));

    // A database without categories: nothing to print.
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        ACategoriesPage* page = sheet.CategoriesPage();
        ShowTab(sheet, page);
        for (const char* name : {"FRIENDS", "WORK"}) {
            ClickItem(page->List(), name);
            // Delete opens a dialog that holds up the click until it is answered, so a nested
            // modal run presses OK in it. The 0 only satisfies RunModal, as the click has no
            // dialog result to pass on.
            uitest::RunModal(
                [&] {
                    uitest::Click(page, IDC_CATEGORY_DELETE);
                    return 0;
                },
                [](QWidget* d) { uitest::Click(d, IDOK); });
        }
        // Read before Cancel, so it reflects the emptied list on the page.
        emptyPrint = Enabled(page, IDC_CATEGORY_PRINT);
        sheet.Button(IDCANCEL)->click();
    });
    EXPECT_FALSE(emptyPrint);

    // Without the report run every Print button is off.
    SetListPrinting(nullptr);
    std::vector<bool> enabled;
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        // The word list pages share one set of control ids, so a button is identified by its page
        // and id together.
        const std::pair<QWidget*, int> buttons[] = {{sheet.PhoneTypesPage(), IDC_PHONE_TYPE_PRINT},
                                                    {sheet.FieldsPage(), IDC_FIELD_TYPE_PRINT},
                                                    {sheet.CategoriesPage(), IDC_CATEGORY_PRINT},
                                                    {sheet.SalutationsPage(), IDC_WORD_LIST_PRINT}};
        for (const auto& [page, id] : buttons) {
            ShowTab(sheet, page);
            enabled.push_back(Enabled(page, id));
        }
        sheet.Button(IDCANCEL)->click();
    });
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
}

TEST_F(OptionsPrintTest, APrinterThatIsGoneIsSaidAndNothingPrints) {
    APrintTarget gone;
    // This target gets a printer name and no PDF file, unlike the fixture's own.
    gone.SetSpec(MString("No Such Printer,CUPS,No Such Printer"));
    printing.SetTarget(&gone);
    std::vector<std::vector<std::string>> printed;
    RunSheet(nullptr, [&](AOptionsPropertySheet& sheet) {
        printed = Print(sheet.PhoneTypesPage(), IDC_PHONE_TYPE_PRINT);
        sheet.Button(IDCANCEL)->click();
    });
    EXPECT_TRUE(printed.empty());
    // Exactly one message, and the guard for the [0] below; its caption must name the printer.
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, FindResourceString(IDS_PRINT_INVALID_PRINTER));
    EXPECT_EQ(prompt.Requests()[0].caption, "No Such Printer");
}
