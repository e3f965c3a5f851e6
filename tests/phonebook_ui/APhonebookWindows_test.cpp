// The phone book in the real main window: a database opened through the document manager
// shows its List and Record windows as the main window's panes, the main window's commands
// reach the List window and the document, and closing takes both windows away again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <map>
#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <deque>
#include <filesystem>

#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MListBox.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MStringArray.h"
#include "phonebook/ADocumentDialogs.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/AListCommands.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/AFindDialogs.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "printing/RecordFieldText.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AOptionsPropertySheet.h"
#include "shell/ui/AStatusBar.h"
#include "tests/database/DbTestSupport.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook_ui/MainWindowTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

// The sample backup the build makes for the first run.
std::filesystem::path SampleBackup() { return testsupport::BinDir().parent_path() / "share" / "orlotvn" / "orlotvn.tvb"; }

class PhonebookWindowsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Room for the List window's columns in the picture.
        theIniFile.WriteInt("ORLO Telvan", "ResizeX", 360);
        ShowMainWindow();
    }
    // The first run's way: a new sample database filled from the shipped backup.
    void OpenSample() {
        ASSERT_TRUE(std::filesystem::exists(SampleBackup()));
        samplePath = DbPath("Sample.db");
        ASSERT_TRUE(GetDocumentManager()->OpenDocument(samplePath, "Sample database", false));
        ASSERT_TRUE(GetDocumentManager()->RestoreFromFile(SampleBackup().string()));
        uitest::Pump();
    }
    ADatabaseListBox& List() { return windows->ListPane()->View().GetListBox(); }

    std::string samplePath;
};

TEST_F(PhonebookWindowsTest, OpeningPlacesBothWindowsAndTheListShowsTheRecords) {
    EXPECT_EQ(frame->ListPane(), nullptr);
    OpenSample();
    ASSERT_NE(windows->ListFrame(), nullptr);
    ASSERT_NE(windows->RecordPane(), nullptr);
    EXPECT_EQ(frame->ListPane(), windows->ListFrame());
    EXPECT_EQ(frame->RecordPane(), windows->RecordPane());
    EXPECT_TRUE(IsSameDatabase(windows->DocumentPath().c_str(), samplePath.c_str()));
    EXPECT_EQ(windows->DocumentDescription(), "Sample database");
    EXPECT_NE(frame->windowTitle().indexOf("Sample database"), -1) << frame->windowTitle().toStdString();

    // Every record of the backup is in the database and on a row of the list; the restored
    // records are the selection.
    ADatabase* db = windows->Document().GetListDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_GT(db->GetRecordCount(), 20u);
    EXPECT_EQ(List().GetRowCount(), static_cast<int>(db->GetRecordCount()));
    EXPECT_EQ(List().GetSelectedCount(), List().GetRowCount());
    MString t1, t2, t3;
    List().GetRowTexts(0, t1, t2, t3);
    EXPECT_FALSE(t1.IsEmpty());
    EXPECT_TRUE(frame->CommandTarget(AMainFrame::TargetSlot::ListView));
    EXPECT_TRUE(frame->CommandTarget(AMainFrame::TargetSlot::Document));
    // The Record window follows the List window's caret record.
    auto recordFollowsList = [&] {
        const double at = windows->ListPane()->View().GetCurrentRecordId();
        return at != 0.0 && static_cast<double>(windows->RecordPane()->View().GetCurrentId()) == at;
    };
    uitest::WaitUntil(recordFollowsList);
    double caret = windows->ListPane()->View().GetCurrentRecordId();
    ASSERT_NE(caret, 0.0);
    EXPECT_EQ(static_cast<double>(windows->RecordPane()->View().GetCurrentId()), caret);
    // The picture shows one record chosen through the alphabet bar.
    frame->RunCommand(ID_ALPHA_LETTER_BASE + 1);
    EXPECT_TRUE(uitest::WaitUntil(recordFollowsList));
    auto shot = uitest::SaveScreenshot(frame.get(), "main_window_sample_database");
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(PhonebookWindowsTest, MainWindowCommandsReachTheListWindowAndTheDocument) {
    OpenSample();
    // Deselect All and Select All go to the List window with its own enabling.
    frame->UpdateCommands();
    ASSERT_TRUE(frame->Action(kCmdListDeselectAll));
    EXPECT_TRUE(frame->Action(kCmdListDeselectAll)->isEnabled());
    EXPECT_TRUE(frame->RunCommand(kCmdListDeselectAll));
    EXPECT_EQ(List().GetSelectedCount(), 0);
    EXPECT_FALSE(frame->Action(kCmdListDeselectAll)->isEnabled());
    EXPECT_FALSE(frame->RunCommand(kCmdListDeleteSelections));
    EXPECT_TRUE(frame->RunCommand(kCmdListSelectAll));
    EXPECT_EQ(List().GetSelectedCount(), List().GetRowCount());
    EXPECT_NE(frame->StatusBar(), nullptr);
    EXPECT_TRUE(frame->Action(kCmdListFont)->isEnabled());
    // A font chosen in List > Font shows at once: the rows take its height.
    const int rowHeight = windows->ListPane()->RowHeight();
    uitest::RunModal([&] { return frame->RunCommand(kCmdListFont) ? 1 : 0; }, [](QWidget* d) {
        auto* dialog = qobject_cast<QFontDialog*>(d);
        ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
        dialog->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        dialog->accept();
    });
    EXPECT_GT(windows->ListPane()->RowHeight(), rowHeight + 8);
    // A size stored beyond any the dialog gives (a file edited by hand) is taken as the largest
    // it gives, as for the Record window's font.
    {
        MLogFont log;
        qstrncpy(log.lfFaceName, "DejaVu Sans", sizeof log.lfFaceName);
        MProfileFont(&theIniFile, ListProductSection().GetText(), "NamesListFont").Set(log, 0, "", 5000);
        windows->ListPane()->SetupFont();
        const QFontMetrics largest(QFont(QStringLiteral("DejaVu Sans"), 72));
        EXPECT_EQ(windows->ListPane()->RowHeight(), largest.ascent() + largest.descent() + 2);
    }
    EXPECT_TRUE(frame->Action(kCmdListView)->isEnabled());

    // The search dialogs belong to the main window: one of each, bound to the List window; a
    // second command only brings it forward.
    EXPECT_TRUE(frame->RunCommand(kCmdListFind));
    QPointer<AListSearchDialog> find = windows->FindDialog();
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Pane(), windows->ListPane());
    EXPECT_TRUE(frame->RunCommand(kCmdListFind));
    EXPECT_EQ(windows->FindDialog(), find.data());
    EXPECT_TRUE(frame->RunCommand(kCmdListSearchFields));
    ASSERT_TRUE(windows->FieldSearchDialog());
    EXPECT_EQ(windows->FieldSearchDialog()->Pane(), windows->ListPane());

    // The alphabet bar's letters locate in the list; its last button selects the last entry.
    EXPECT_TRUE(frame->RunCommand(ID_ALPHA_LETTER_BASE + 12));
    ASSERT_EQ(List().GetSelectedCount(), 1);
    int selected = -1;
    for (int i = 0; i < List().GetRowCount(); ++i)
        if (List().GetSel(i)) selected = i;
    MString t1, t2, t3;
    List().GetRowTexts(selected, t1, t2, t3);
    EXPECT_EQ(t1.ToStdString().substr(0, 1), "M") << t1.ToStdString();
    List().GetRowTexts(selected - 1, t1, t2, t3);
    EXPECT_LT(t1.ToStdString().substr(0, 1), "M") << t1.ToStdString();
    EXPECT_TRUE(frame->RunCommand(ID_ALPHA_LAST));
    EXPECT_TRUE(List().GetSel(List().GetRowCount() - 1));
    EXPECT_EQ(List().GetSelectedCount(), 1);

    // View by Company reorders the list through the document's target.
    EXPECT_TRUE(frame->RunCommand(kCmdViewByCompany));
    EXPECT_EQ(List().GetRowCount(), static_cast<int>(windows->Document().GetListDatabase()->GetRecordCount()));

    // File Close closes the database and takes both windows out of the main window.
    EXPECT_TRUE(frame->RunCommand(kCmdFileClose));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_EQ(frame->ListPane(), nullptr);
    EXPECT_EQ(frame->RecordPane(), nullptr);
    EXPECT_EQ(windows->ListFrame(), nullptr);
    EXPECT_EQ(frame->CommandTarget(AMainFrame::TargetSlot::ListView), nullptr);
    EXPECT_EQ(frame->CommandTarget(AMainFrame::TargetSlot::Document), nullptr);
    EXPECT_EQ(windows->DocumentPath(), "");
    // Find went with the List window; Search User Fields stays, bound to no List window.
    EXPECT_FALSE(find);
    ASSERT_NE(windows->FieldSearchDialog(), nullptr);
    EXPECT_EQ(windows->FieldSearchDialog()->Pane(), nullptr);
}

TEST_F(PhonebookWindowsTest, OpeningAnotherDatabaseKeepsTheWindowsAndAFailedOpenRemovesThem) {
    OpenWith({{"Adams", "Ann", "", {}, 0}, {"Baker", "Bob", "", {}, 0}});
    view.reset();  // the fixture's own view; the windows bring theirs
    doc.reset();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    ADatabaseFrame* list = windows->ListFrame();
    EXPECT_EQ(List().GetRowCount(), 2);
    OpenSample();
    EXPECT_EQ(windows->ListFrame(), list);
    EXPECT_GT(List().GetRowCount(), 2);

    // The main window closing closes the database while the engine still runs.
    std::string other = Create("Other.db");
    ASSERT_TRUE(windows->OpenDocument(other, "", false));
    EXPECT_EQ(List().GetRowCount(), 0);
    {
        // Not creating a missing database keeps the open one and its windows.
        MScriptedPrompt prompt;
        prompt.QueueAnswer(IDNO);
        EXPECT_FALSE(windows->OpenDocument(DbPath("Missing.db"), "", true));
        EXPECT_EQ(prompt.Requests().size(), 1u);
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(windows->ListFrame(), nullptr);
    EXPECT_TRUE(windows->Document().IsOpen());
    {
        // A file that is no database fails the open, which closes the one before.
        testsupport::WriteFile(DbPath("Broken.db"), std::string(4096, 'z'));
        MScriptedPrompt prompt;
        EXPECT_FALSE(windows->OpenDocument(DbPath("Broken.db"), "", true));
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows->ListFrame(), nullptr);
    EXPECT_EQ(frame->ListPane(), nullptr);
    EXPECT_FALSE(windows->Document().IsOpen());
}

// The chosen categories of the category lists follow what Options > Categories does to a
// category: renamed ("EXPORT" to a name beyond ASCII), merged (WORK into OTHER) or deleted
// (OLD). The list shown when the sheet closes and View > by Recent Category(s) afterwards show
// every record under its category's new name, and no group of a name that is gone.
TEST_F(PhonebookWindowsTest, CategoryListsFollowCategoriesChangedInOptions) {
    std::deque<std::string> names;
    std::vector<TestContact> contacts;
    auto add = [&](const std::string& last, std::vector<const char*> categories) {
        contacts.push_back({names.emplace_back(last).c_str(), "", "", std::move(categories), 0});
    };
    for (int i = 0; i < 30; ++i) add("Export" + std::to_string(100 + i), {"EXPORT"});
    add("Both", {"EXPORT", "OTHER"});
    add("Other", {"OTHER"});
    add("Work", {"WORK"});
    add("Worker", {"WORK", "OTHER"});
    add("Old", {"OLD"});
    OpenWith(contacts);
    view.reset();
    doc.reset();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    const std::string ekspurt = "EKSPORT \xC5\x81\xC3\x93\x44\xC5\xB9";  // EKSPORT ŁÓDŹ
    // Each group's caption and how many records stand under it.
    auto groups = [&] {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < List().GetRowCount(); ++i) {
            if (List().IsCaption(i)) out.emplace_back(List().GetCaptionText(i).ToStdString(), 0);
            else if (!out.empty()) ++out.back().second;
        }
        return out;
    };
    using Groups = std::vector<std::pair<std::string, int>>;
    ASSERT_TRUE(frame->RunCommand(kCmdViewAllCategories));
    ASSERT_EQ(groups(), (Groups{{"EXPORT", 31}, {"OLD", 1}, {"OTHER", 3}, {"WORK", 2}}));

    prompt.QueueAnswer(IDOK);  // merge WORK into OTHER
    uitest::RunModal([&] { return frame->RunCommand(kCmdOptions) ? 1 : 0; }, [&](QWidget* d) {
        auto* sheet = qobject_cast<AOptionsPropertySheet*>(d);
        ASSERT_NE(sheet, nullptr) << d->metaObject()->className();
        ACategoriesPage* page = sheet->CategoriesPage();
        optionsui::ShowTab(sheet->Tabs(), page);
        optionsui::ClickItem(page->List(), "EXPORT");
        optionsui::Enter(page, IDC_CATEGORY_CHANGE, ekspurt.c_str());
        optionsui::ClickItem(page->List(), "WORK");
        optionsui::Enter(page, IDC_CATEGORY_CHANGE, "OTHER");
        optionsui::ClickItem(page->List(), "OLD");
        optionsui::Enter(page, IDC_CATEGORY_DELETE, nullptr);
        uitest::Click(sheet->Button(IDOK));
    });
    ASSERT_EQ(prompt.Texts(), std::vector<std::string>{FindResourceString(IDS_ASK_MERGE_CATEGORY)});
    const Groups expected{{ekspurt, 31}, {"OTHER", 4}};
    EXPECT_EQ(groups(), expected);
    // The choice kept for the next time, in the order it was made.
    MStringArray kept;
    kept.LoadProfileSection(&theIniFile, CategoryListSection().GetText());
    ASSERT_EQ(kept.GetSize(), 2);
    EXPECT_EQ(kept.GetStringAt(0)->ToStdString(), ekspurt);
    EXPECT_EQ(kept.GetStringAt(1)->ToStdString(), "OTHER");

    ASSERT_TRUE(frame->RunCommand(kCmdViewByLastName));
    ASSERT_TRUE(frame->RunCommand(kCmdViewRecentCategories));
    EXPECT_EQ(groups(), expected);
    EXPECT_EQ(frame->StatusBar()->Message().toStdString(), "0 of 35 records selected, 35 in database.");
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// A database in a folder this account may not enter, chosen in the file dialog of File > Open,
// Delete or Rebuild Indexes: the dialog takes it, and the command says that this account may
// not read or write it (not the toolkit's "File not found"), Rebuild Indexes before its
// question. Nothing is opened, deleted or rebuilt, and the open database stays open.
TEST_F(PhonebookWindowsTest, ADatabaseBehindAFolderThisAccountMayNotEnterIsSaidSoByTheFileCommands) {
    const std::string lockedPath = Create("locked/Phones.db");
    const std::filesystem::path locked = std::filesystem::path(lockedPath).parent_path();
    OpenWith({{"Adams", "Ann", "", {}, 0}, {"Baker", "Bob", "", {}, 0}});
    view.reset();
    doc.reset();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    // The other account may pass the test's folders, and read and write the open database.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(locked.c_str(), 0);
    const std::string said =
        locked.string() + " exists, but this account may not read or write it.  Ask the owner of the database for access.";
    const struct {
        int command;
        bool asks;        // a question before the command acts
        bool staysOpen;   // the open database afterwards
    } commands[] = {{kCmdFileOpen, false, true}, {kCmdFileDelete, true, true}, {kCmdFileRebuildIndexes, false, true}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        if (!windows->Document().IsOpen()) {
            ASSERT_TRUE(windows->OpenDocument(path, "", false));
        }
        const size_t before = prompt.Texts().size();
        if (c.asks) prompt.QueueAnswer(IDYES);
        {
            testsupport::AnotherAccount other;
            uitest::RunModal([&] { return frame->RunCommand(c.command) ? 1 : 0; }, [&](QWidget* d) {
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr) << d->metaObject()->className();
                name->setText(QString::fromStdString(lockedPath));
                uitest::Key(name, Qt::Key_Return);
            });
        }
        ASSERT_EQ(prompt.Texts().size(), before + (c.asks ? 2 : 1));
        EXPECT_EQ(prompt.Texts().back(), said);
        EXPECT_EQ(windows->Document().IsOpen(), c.staysOpen);
        EXPECT_TRUE(std::filesystem::exists(lockedPath));
    }
    ::chmod(locked.c_str(), 0700);
}

// Answers every open-file dialog with one path.
class OnePathDialogs : public ADocumentDialogs {
public:
    explicit OnePathDialogs(std::string p) : path(std::move(p)) {}
    bool ChooseNewDatabase(const MString&, MString& chosen, MString&) override { return Give(chosen); }
    bool ChooseDatabase(int, const MString&, uint32_t, MString& chosen) override { return Give(chosen); }
    bool ChooseSaveAsPath(const MString&, MString& chosen) override { return Give(chosen); }
    bool Give(MString& chosen) {
        chosen = path.c_str();
        return true;
    }
    std::string path;
};

// File New or Save As, given a database deeper in folders than the database engine can make one:
// the command says so, naming the file and the limit, before it asks anything or closes the
// open database, which stays open; nothing is made.
TEST_F(PhonebookWindowsTest, ANewDatabaseOrACopyTooDeepInFoldersIsRefusedBeforeAnythingIsMade) {
    namespace fs = std::filesystem;
    OpenWith({{"Adams", "Ann", "", {}, 0}});
    view.reset();
    doc.reset();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    const fs::path deepRoot = dir / "deep";
    const std::string folder = dbtest::FoldersToLength(deepRoot, "Deep.db", MostDatabaseFilePath(true) + 1);
    fs::create_directories(deepRoot / folder);
    const std::string deep = (deepRoot / folder / "Deep.db").string();
    const std::string longest = LongestDatabaseFilePath(deep.c_str());
    const std::string said = deep + "\nlies too deep in folders: the path of its file\n" + longest + "\nhas " +
                             std::to_string(longest.size()) + " bytes, and the database engine takes paths of at most " +
                             std::to_string(MostDatabaseFilePath(true)) +
                             " bytes.  Please choose a folder nearer the top, or a shorter name.";
    OnePathDialogs dialogs(deep);
    windows->SetDialogs(&dialogs);
    for (int command : {kCmdFileNew, kCmdFileSaveAs}) {
        SCOPED_TRACE(command);
        const size_t before = prompt.Texts().size();
        prompt.QueueAnswer(IDOK);
        frame->RunCommand(command);
        ASSERT_EQ(prompt.Texts().size(), before + 1);
        EXPECT_EQ(prompt.Texts().back(), said);
        EXPECT_TRUE(windows->Document().IsOpen());
        EXPECT_EQ(windows->Document().GetDatabasePath(), MString(path.c_str()));
        EXPECT_TRUE(fs::is_empty(deepRoot / folder)) << "nothing is made";
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(PhonebookWindowsTest, DeletingTheOpenDatabaseFromTheMenuTakesItsWindows) {
    OpenSample();
    OnePathDialogs dialogs(samplePath);
    windows->SetDialogs(&dialogs);
    frame->UpdateCommands();
    // Commands whose dialogs are not in this build stay off.
    EXPECT_FALSE(frame->Action(1319)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdFileStatus)->isEnabled());
    prompt.QueueAnswer(IDYES);
    EXPECT_TRUE(frame->RunCommand(kCmdFileDelete));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(std::filesystem::exists(samplePath));
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_EQ(frame->ListPane(), nullptr);
    EXPECT_EQ(frame->CommandTarget(AMainFrame::TargetSlot::Document), nullptr);
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(PhonebookWindowsTest, PanesAreNotClosedButTheListWindowsCloseClosesTheDatabase) {
    OpenSample();
    frame->activateWindow();
    AListPane* list = windows->ListPane();
    list->setFocus();
    ASSERT_TRUE(uitest::WaitForFocus(list));
    // Ctrl+F6 goes to the other pane and back.
    uitest::Key(list, Qt::Key_F6, Qt::ControlModifier);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(windows->RecordPane()->isAncestorOf(QApplication::focusWidget()));
    frame->SetStatusText("elsewhere");
    uitest::Key(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // Back in the list, the information line shows its selection again.
    EXPECT_EQ(frame->StatusBar()->Message(), list->LastStatus());
    EXPECT_NE(list->LastStatus().indexOf("records selected"), -1) << list->LastStatus().toStdString();

    // The List window's Close is the document's Close.
    EXPECT_FALSE(windows->ListFrame()->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_EQ(frame->ListPane(), nullptr);
    EXPECT_EQ(frame->RecordPane(), nullptr);

    // Ctrl+W in the List window closes as well. A second restore into the database that now
    // holds records asks how restored records meet stored ones; Cancel restores nothing.
    ASSERT_TRUE(windows->OpenDocument(samplePath, "", false));
    bool restored = uitest::RunModal([&] { return windows->RestoreFromFile(SampleBackup().string()) ? 1 : 0; },
                                     [](QWidget* d) { uitest::Click(d, IDCANCEL); });
    EXPECT_FALSE(restored);
    frame->activateWindow();
    windows->ListPane()->setFocus();
    ASSERT_TRUE(uitest::WaitForFocus(windows->ListPane()));
    uitest::Key(windows->ListPane(), Qt::Key_W, Qt::ControlModifier);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows->Document().IsOpen());
}

// The List window's right-button menu offers Search User Fields, which opens that search
// window bound to the list.
TEST_F(PhonebookWindowsTest, TheListMenuOpensSearchUserFields) {
    OpenSample();
    frame->activateWindow();
    AListPane* list = windows->ListPane();
    list->setFocus();
    ASSERT_TRUE(uitest::WaitForFocus(list));
    ASSERT_EQ(windows->FieldSearchDialog(), nullptr);
    QString chosen;
    uitest::OnPopup pick([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == kCmdListSearchFields) chosen = a->text();
        QTest::keyClick(menu, Qt::Key_U);
    });
    const QPoint at(20, list->RowHeight() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    uitest::WaitUntil([&] { return windows->FieldSearchDialog() && windows->FieldSearchDialog()->isVisible(); });
    EXPECT_EQ(chosen, QStringLiteral("Search &User Fields..."));
    ASSERT_NE(windows->FieldSearchDialog(), nullptr);
    EXPECT_TRUE(windows->FieldSearchDialog()->isVisible());
}

// Closing the List window (Ctrl+F4) takes the Find dialog with it; Search Phone Numbers and
// Search User Fields stay up bound to no List window, so that their OK does nothing, until a
// List window comes again: then their OK searches its database.
TEST_F(PhonebookWindowsTest, ClosingTheListWindowTakesFindAndLeavesTheOtherSearchesUnbound) {
    OpenSample();
    for (int command : {kCmdListFind, kCmdListSearchPhones, kCmdListSearchFields}) EXPECT_TRUE(frame->RunCommand(command));
    QPointer<AListSearchDialog> find = windows->FindDialog();
    QPointer<AListSearchDialog> phones = windows->PhoneSearchDialog();
    QPointer<AListSearchDialog> fields = windows->FieldSearchDialog();
    ASSERT_TRUE(find && phones && fields);
    auto* number = uitest::ControlAs<QLineEdit>(phones, IDC_SPHONE_TEXT);
    ASSERT_NE(number, nullptr);
    uitest::Retype(number, QStringLiteral("(408) 555"));
    EXPECT_TRUE(uitest::Control(phones, IDOK)->isEnabled());

    // The person goes back to the List window and closes it.
    frame->activateWindow();
    windows->ListPane()->setFocus();
    ASSERT_TRUE(uitest::WaitForFocus(windows->ListPane()));
    uitest::Key(windows->ListPane(), Qt::Key_F4, Qt::ControlModifier);
    uitest::Pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(windows->Document().IsOpen());
    EXPECT_FALSE(find);
    EXPECT_EQ(windows->FindDialog(), nullptr);
    for (AListSearchDialog* dialog : {phones.data(), fields.data()}) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible()) << dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->Pane(), nullptr);
        EXPECT_FALSE(uitest::Control(dialog, IDOK)->isEnabled());
    }
    EXPECT_EQ(windows->PhoneSearchDialog(), phones.data());
    EXPECT_EQ(windows->FieldSearchDialog(), fields.data());
    // Enter in the unbound dialog searches nothing and says nothing.
    uitest::Key(number, Qt::Key_Return);
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(number->text(), QStringLiteral("(408) 555"));

    // The List window comes again: both dialogs follow it, and a search fills it.
    ASSERT_TRUE(windows->OpenDocument(samplePath, "", false));
    uitest::Pump();
    EXPECT_EQ(phones->Pane(), windows->ListPane());
    EXPECT_EQ(fields->Pane(), windows->ListPane());
    ASSERT_TRUE(uitest::Control(phones, IDOK)->isEnabled());
    uitest::Click(phones, IDOK);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
    const int found = List().GetRowCount();
    EXPECT_GT(found, 0);
    EXPECT_LT(found, static_cast<int>(windows->Document().GetListDatabase()->GetRecordCount()));
    auto* result = uitest::ControlAs<MDil>(phones, IDC_SPHONE_RESULT);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Text(), found == 1 ? QStringLiteral("1 record found") : QStringLiteral("%1 records found").arg(found));
}

// Opens the system menu of a pane's caption with the mouse, notes its items (text: enabled)
// and picks one by its underlined letter.
std::map<QString, bool> PickFromPaneMenu(QWidget* host, Qt::Key letter) {
    std::map<QString, bool> items;
    auto* button = host->findChild<QToolButton*>(QStringLiteral("paneSystemMenu"));
    EXPECT_NE(button, nullptr);
    if (!button) return items;
    uitest::OnPopup pick([&items, letter](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items[a->text()] = a->isEnabled();
        QTest::keyClick(menu, letter);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(uitest::WaitUntil([&] { return pick.Ran() && !QApplication::activePopupWidget(); }));
    // What the entry posted (a close comes after the menu) has come.
    EXPECT_TRUE(uitest::Drain());
    return items;
}

// The panes' captions: the maximise button gives its pane the whole client area and back
// ("MDIZoomed" follows); the Record window's system menu has Move and Close off and its Font,
// which stores "RecordFont" and builds the page in that font, now and in the next Record
// window; the List window's system menu closes the database.
TEST_F(PhonebookWindowsTest, PaneCaptionsMaximiseAndOfferTheirSystemMenus) {
    OpenSample();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QWidget* listHost = windows->ListFrame()->parentWidget();
    QWidget* recordHost = windows->RecordPane()->parentWidget();
    auto* maximize = listHost->findChild<QToolButton*>(QStringLiteral("paneMaximize"));
    ASSERT_NE(maximize, nullptr);
    QTest::mouseClick(maximize, Qt::LeftButton);
    EXPECT_TRUE(listHost->isVisible());
    EXPECT_FALSE(recordHost->isVisible());
    EXPECT_TRUE(theIniFile.GetBool("ORLO Telvan", "MDIZoomed", false));
    QTest::mouseClick(maximize, Qt::LeftButton);
    EXPECT_TRUE(listHost->isVisible());
    EXPECT_TRUE(recordHost->isVisible());
    EXPECT_FALSE(theIniFile.GetBool("ORLO Telvan", "MDIZoomed", true));

    frame->UpdateCommands();
    EXPECT_TRUE(frame->Action(ID_RECORD_FONT)->isEnabled());
    std::map<QString, bool> items;
    uitest::RunModal([&] { items = PickFromPaneMenu(recordHost, Qt::Key_O); return 0; },
                     [](QWidget* dialog) {
                         auto* fonts = qobject_cast<QFontDialog*>(dialog);
                         ASSERT_NE(fonts, nullptr);
                         fonts->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 11));
                         fonts->accept();
                     });
    EXPECT_FALSE(items[QStringLiteral("&Move")]);
    EXPECT_FALSE(items[QStringLiteral("&Close\tCtrl+F4")]);
    EXPECT_TRUE(items[QStringLiteral("Ma&ximize")]);
    EXPECT_FALSE(items[QStringLiteral("&Restore")]);
    EXPECT_TRUE(items[QStringLiteral("F&ont...")]);
    std::unique_ptr<MString> stored(theIniFile.GetString("ORLO Telvan", "RecordFont", ""));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->ToStdString().find("\"DejaVu Serif\""), std::string::npos) << stored->ToStdString();
    auto pageFont = [&] {
        auto* edit = windows->RecordPane()->findChild<QLineEdit*>();
        return edit ? edit->font().family() : QString();
    };
    EXPECT_EQ(pageFont(), QStringLiteral("DejaVu Serif"));

    // The next Record window reads it.
    windows->CloseDocument();
    ASSERT_TRUE(windows->OpenDocument(samplePath, "", false));
    uitest::Pump();
    EXPECT_EQ(pageFont(), QStringLiteral("DejaVu Serif"));

    // The Record window's Close (Ctrl+F4) restores it; the List window's Close closes the database.
    listHost = windows->ListFrame()->parentWidget();
    recordHost = windows->RecordPane()->parentWidget();
    frame->MaximizePane(recordHost);
    QLineEdit* field = windows->RecordPane()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    frame->activateWindow();
    field->setFocus();
    ASSERT_TRUE(uitest::WaitForFocus(field));
    uitest::Key(field, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(listHost->isVisible());
    EXPECT_TRUE(windows->Document().IsOpen());
    items = PickFromPaneMenu(listHost, Qt::Key_C);
    EXPECT_TRUE(items[QStringLiteral("&Close\tCtrl+F4")]);
    EXPECT_EQ(items.count(QStringLiteral("F&ont...")), 0u);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_EQ(frame->ListPane(), nullptr);
}

TEST_F(PhonebookWindowsTest, StatusRetitlesTheMainWindowAndTheIntegrityTestRunsOnTheOpenDatabase) {
    OpenSample();
    frame->UpdateCommands();
    ASSERT_TRUE(frame->Action(kCmdFileStatus)->isEnabled());
    int result = uitest::RunModal([&] { return frame->RunCommand(kCmdFileStatus) ? 1 : 0; }, [&](QWidget* d) {
        auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_STATUS_DESCRIPTION);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), "Sample database");
        edit->selectAll();
        uitest::Type(edit, QStringLiteral("Friends"));
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_NE(frame->windowTitle().indexOf("[Friends]"), -1) << frame->windowTitle().toStdString();
    EXPECT_EQ(windows->DocumentDescription(), "Friends");

    // Ctrl+G in the List window and in a field of the Record window: the integrity test of the
    // open database, nothing to report.
    frame->activateWindow();
    QWidget* recordField = FindControl(windows->RecordPane()->Page(), IDC_REC_CITY);
    ASSERT_NE(recordField, nullptr);
    for (QWidget* focus : {recordField, static_cast<QWidget*>(windows->ListPane())}) {
        frame->activateWindow();
        focus->setFocus();
        ASSERT_TRUE(uitest::WaitForFocus(focus));
        QString text;
        uitest::RunModal([&] {
            uitest::Key(focus, Qt::Key_G, Qt::ControlModifier);
            return 0;
        }, [&](QWidget* d) {
            auto* button = qobject_cast<QAbstractButton*>(uitest::Control(d, IDCANCEL));
            ASSERT_NE(button, nullptr) << d->metaObject()->className();
            // The checks run inside the dialog's own event loop: watch for their end from a timer.
            auto* watch = new QTimer(d);
            QObject::connect(watch, &QTimer::timeout, d, [&text, button, d, watch] {
                if (button->text() != "Ok") return;
                watch->stop();
                text = qobject_cast<QLabel*>(uitest::Control(d, IDC_INTEGRITY_TEXT))->text();
                uitest::Click(d, IDCANCEL);
            });
            watch->start(20);
        });
        EXPECT_EQ(text.toStdString(), "Tests complete, no problems were found.") << focus->metaObject()->className();
    }
    EXPECT_TRUE(windows->Document().IsOpen());
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(PhonebookWindowsTest, ClosingTheMainWindowClosesTheDatabase) {
    OpenSample();
    frame->close();
    EXPECT_FALSE(windows->Document().IsOpen());
    EXPECT_EQ(windows->ListFrame(), nullptr);
}

}  // namespace

namespace {

// The document's dialogs with the layouts dialog, counting its runs.
class LayoutsDialogs : public ADocumentDialogs {
public:
    bool ChooseNewDatabase(const MString&, MString&, MString&) override { return false; }
    bool ChooseDatabase(int, const MString&, uint32_t, MString&) override { return false; }
    bool ChooseSaveAsPath(const MString&, MString&) override { return false; }
    bool HasClipboardLayouts() const override { return true; }
    void RunClipboardLayouts(ADatabaseDoc&) override { ++runs; }
    int runs = 0;
};

TEST_F(PhonebookWindowsTest, CopyAddressesGoesToTheActiveWindowAndLayoutsToTheDocument) {
    OpenSample();
    // Without the part that copies addresses, the command stays off.
    frame->UpdateCommands();
    EXPECT_FALSE(frame->Action(kCmdCopyAddresses)->isEnabled());
    EXPECT_FALSE(frame->Action(kCmdHotkeyClipboardLayouts)->isEnabled());

    int listCopies = 0, recordCopies = 0;
    ADatabaseView::theAddressCopy = [&](ADatabaseView&) { ++listCopies; };
    ARecordView::theAddressCopy = [&](ADatabase&, MRecord&) { ++recordCopies; };
    LayoutsDialogs dialogs;
    windows->SetDialogs(&dialogs);

    // The List window with the focus and nothing selected: off; with a selection: its copy.
    windows->ListPane()->setFocus();
    List().SetSel(-1, false);
    EXPECT_FALSE(frame->RunCommand(kCmdCopyAddresses));
    List().SetSel(0, true);
    EXPECT_TRUE(frame->RunCommand(kCmdCopyAddresses));
    EXPECT_EQ(listCopies, 1);
    EXPECT_EQ(recordCopies, 0);

    // The Record window with the focus: the copy of its record.
    windows->RecordPane()->FocusPage();
    uitest::WaitUntil([&] { return windows->RecordPane()->isAncestorOf(QApplication::focusWidget()); });
    EXPECT_TRUE(frame->RunCommand(kCmdCopyAddresses));
    EXPECT_EQ(listCopies, 1);
    EXPECT_EQ(recordCopies, 1);

    EXPECT_TRUE(frame->RunCommand(kCmdHotkeyClipboardLayouts));
    EXPECT_EQ(dialogs.runs, 1);

    windows->SetDialogs(nullptr);
    ADatabaseView::theAddressCopy = nullptr;
    ARecordView::theAddressCopy = nullptr;
}

}  // namespace
