// The Record window's logic joined to a real phone book document and its List window logic:
// the caret record shows in the Record window, the List window asks before it moves on, saved
// and inserted records take their lines, deleted ones leave the list, the document's close
// asks first, a minimised main window drops the page without losing what was typed, the
// caret's record still comes when the list is refreshed while it waits, and once a command
// that leaves the database open has returned, the Record window shows the caret's record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "phonebook/ADocumentDialogs.h"
#include "phonebook/ARecordView.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

class RecordHost : public ARecordViewHost {
public:
    void SetCaption(const char* text) override { caption = text; }
    bool IsMainWindowMinimized() override { return minimized; }
    void AwaitCommandEnd() override { ++awaited; }
    std::string caption;
    bool minimized = false;
    int awaited = 0;
};

// The main window's side of the document: what it writes on the information line.
class StatusDocumentHost : public ADocumentHost {
public:
    void SetStatusText(const char* text) override { texts.emplace_back(text ? text : ""); }
    std::vector<std::string> texts;
};

// A List window host whose 250 ms wait runs out only when the test says so.
class TimedListHost : public RecordingListHost {
public:
    bool StartSelectionTimer() override {
        waiting = true;
        return true;
    }
    void StopSelectionTimer() override { waiting = false; }
    bool waiting = false;
};

// File dialogs answered from a queue of paths; none left (or an empty one) is Cancel.
class QueuedFileDialogs : public ADocumentDialogs {
public:
    bool ChooseNewDatabase(const MString&, MString& path, MString& description) override {
        description = "New one";
        return Next(path);
    }
    bool ChooseDatabase(int, const MString&, uint32_t, MString& path) override { return Next(path); }
    bool ChooseSaveAsPath(const MString&, MString& path) override { return Next(path); }
    bool Next(MString& path) {
        if (answers.empty()) return false;
        path = answers.front().c_str();
        answers.pop_front();
        return !path.IsEmpty();
    }
    std::deque<std::string> answers;
};

// A List window host whose clipboard takes what is copied.
class ClipboardListHost : public RecordingListHost {
public:
    bool SetRecordClipboard(const std::string& block) override {
        copied = block;
        return true;
    }
    std::string copied;
};

class RecordDocTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        record.SetHost(&recordHost);
    }
    void TearDown() override {
        record.OnDestroy();
        ListTest::TearDown();
    }
    // Opens the standard contacts with both windows' logic on the document.
    void Open() {
        path = Create();
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            for (const TestContact& c : StandardContacts()) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(c.last);
                r.SetFirstName(c.first);
                r.SetCompany(c.company);
                r.SetCity(0, "Springfield");
                ASSERT_TRUE(db.AddRecord(r));
                ids[c.last[0] ? c.last : c.company] = r.GetId();
            }
        }
        doc = std::make_unique<ADatabaseDoc>();
        view = std::make_unique<ADatabaseView>();
        view->SetHost(&host);
        view->OnInitialUpdate(doc.get());
        record.OnInitialUpdate(doc.get());
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    }
    // The user puts the List window's caret on a row.
    void Click(int row) {
        view->SelectOnly(row);
        view->OnListSelChange();
    }
    int RowOf(double id) { return view->FindListIndex(id, 0); }
    std::string Shown() { return NameOf(record.GetCurrentId()); }
    std::string Stored(double id, bool city = false) {
        MRecord r;
        r.SetIgnoreRights(1);
        if (!doc->GetListDatabase()->ReadRecord(r, id)) return "<gone>";
        return city ? r.GetCity(0) : r.GetLastName();
    }

    RecordHost recordHost;
    ARecordView record;
    StatusDocumentHost status;
};

TEST_F(RecordDocTest, TheRecordWindowFollowsTheListsCaretAndAsksBeforeLeavingAnEdit) {
    Open();
    // Opening shows the list's first line.
    EXPECT_EQ(Shown(), "Acme");
    EXPECT_EQ(record.GetEditMode(), kEditViewing);
    Click(RowOf(ids["Clark"]));
    EXPECT_EQ(Shown(), "Clark");
    EXPECT_EQ(recordHost.caption, "Record - Cid Clark");

    // A change locks the record; moving the caret asks, and Cancel keeps the edit.
    record.OnControlText(IDC_REC_CITY, "Ogden");
    EXPECT_EQ(record.GetEditMode(), kEditExisting);
    prompt.QueueAnswer(IDCANCEL);
    Click(RowOf(ids["Young"]));
    EXPECT_EQ(prompt.Texts().back(), "Save changes?");
    EXPECT_EQ(Shown(), "Clark");
    EXPECT_TRUE(record.IsModified());
    EXPECT_EQ(Stored(ids["Clark"], true), "Springfield");

    // Yes writes it and the Record window moves on.
    prompt.QueueAnswer(IDYES);
    Click(RowOf(ids["Young"]));
    EXPECT_EQ(Shown(), "Young");
    EXPECT_EQ(record.GetEditMode(), kEditViewing);
    EXPECT_EQ(Stored(ids["Clark"], true), "Ogden");
    EXPECT_FALSE(doc->GetRecordDatabase()->IsLocked());

    // Stepping through the List window's lines moves its caret too.
    ASSERT_TRUE(record.OnCommand(kCmdRecordNext));
    EXPECT_EQ(Shown(), "Zimmer");
    EXPECT_EQ(view->GetCurrentEntry(), RowOf(ids["Zimmer"]));
    EXPECT_EQ(SelectedRows(), std::vector<int>{RowOf(ids["Zimmer"])});
    EXPECT_FALSE(record.IsCommandEnabled(kCmdRecordNext));
    ASSERT_TRUE(record.OnCommand(kCmdRecordPrevious));
    EXPECT_EQ(Shown(), "Young");
    EXPECT_EQ(prompt.Texts().size(), 2u);
}

TEST_F(RecordDocTest, SavesInsertsAndDeletesKeepTheListTrue) {
    Open();
    const int rows = view->GetListBox().GetRowCount();

    // A new record takes its line, which is selected; an empty new record follows.
    ASSERT_TRUE(record.OnCommand(kCmdRecordNew));
    record.OnControlText(IDC_REC_FIRST_NAME, "Nina");
    record.OnControlText(IDC_REC_LAST_NAME, "Bauer");
    ASSERT_TRUE(record.OnCommand(kCmdRecordSave));
    ASSERT_EQ(view->GetListBox().GetRowCount(), rows + 1);
    std::vector<int> selected = SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    double bauer = view->GetListBox().GetItemRecordId(selected[0]);
    ids["Bauer"] = bauer;
    EXPECT_EQ(Rows()[selected[0]], "Bauer");
    EXPECT_EQ(selected[0], RowOf(ids["Baker"]) + 1);
    EXPECT_EQ(record.GetEditMode(), kEditNew);
    EXPECT_EQ(record.GetCurrentId(), 0u);

    // A renamed record moves to its new place in the list and stays selected.
    Click(RowOf(ids["Zimmer"]));
    record.OnControlText(IDC_REC_LAST_NAME, "Aalto");
    ASSERT_TRUE(record.OnCommand(kCmdRecordSave));
    EXPECT_EQ(Stored(ids["Zimmer"]), "Aalto");
    EXPECT_EQ(RowOf(ids["Zimmer"]), 0);
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(record.GetEditMode(), kEditViewing);

    // A deleted record leaves the list; the Record window shows the line before it.
    Click(RowOf(ids["Baker"]));
    prompt.QueueAnswer(IDYES);
    ASSERT_TRUE(record.OnCommand(kCmdRecordDelete));
    EXPECT_EQ(prompt.Texts().back(), "Delete this record?");
    EXPECT_EQ(Stored(ids["Baker"]), "<gone>");
    EXPECT_EQ(RowOf(ids["Baker"]), -1);
    EXPECT_EQ(view->GetListBox().GetRowCount(), rows + 1 - 1);
    EXPECT_EQ(Shown(), "Adams");
    EXPECT_EQ(record.GetEditMode(), kEditViewing);
    EXPECT_FALSE(doc->GetRecordDatabase()->IsLocked());
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(RecordDocTest, ClosingAsksFirstAndLeavesTheRecordWindowEmpty) {
    Open();
    Click(RowOf(ids["Miller"]));
    record.OnControlText(IDC_REC_CITY, "Ogden");
    prompt.QueueAnswer(IDCANCEL);
    doc->OnFileClose();
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_TRUE(record.IsModified());
    prompt.QueueAnswer(IDNO);
    doc->OnFileClose();
    EXPECT_FALSE(doc->IsOpen());
    EXPECT_EQ(record.GetDatabase(), nullptr);
    EXPECT_EQ(recordHost.caption, "Record");
    EXPECT_FALSE(record.IsCommandEnabled(kCmdRecordNew));
    EXPECT_FALSE(record.IsCommandEnabled(kCmdPageMain));

    // Opened again, the last record shown comes back.
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    EXPECT_EQ(Shown(), "Miller");
    EXPECT_EQ(SelectedRows(), std::vector<int>{RowOf(ids["Miller"])});
    EXPECT_EQ(Stored(ids["Miller"], true), "Springfield");
}

TEST_F(RecordDocTest, AMinimisedMainWindowDropsThePageAndKeepsTheTyping) {
    Open();
    Click(RowOf(ids["Morris"]));
    ASSERT_TRUE(record.OnCommand(kCmdPageSecondAddress));
    record.OnControlText(IDC_REC_CITY2, "Ogden");
    recordHost.minimized = true;
    record.OnFrameSize(1);
    EXPECT_EQ(record.GetShownPage(), 0);
    // The List window moves on while minimised: the answer Yes saves what was typed.
    prompt.QueueAnswer(IDYES);
    Click(RowOf(ids["Young"]));
    EXPECT_EQ(Shown(), "Young");
    EXPECT_EQ(record.GetShownPage(), 0);
    recordHost.minimized = false;
    record.OnFrameSize(0);
    EXPECT_EQ(record.GetShownPage(), kPageSecondAddress);
    MRecord r;
    ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(r, ids["Morris"]));
    EXPECT_STREQ(r.GetCity(1), "Ogden");
    // A database opened while minimised is shown on the main page once the window is back.
    recordHost.minimized = true;
    doc->CloseDatabase();
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    EXPECT_EQ(record.GetShownPage(), 0);
    recordHost.minimized = false;
    record.OnFrameSize(0);
    EXPECT_EQ(record.GetShownPage(), kPageMain);
    EXPECT_EQ(record.GetPage().GetText(IDC_REC_LAST_NAME).ToStdString(), "Young");
}

TEST_F(RecordDocTest, LetterStepsGoToTheFirstRecordOfTheNeighbouringLetter) {
    Open();
    Click(RowOf(ids["Miller"]));
    ASSERT_TRUE(record.IsCommandEnabled(kCmdRecordNextLetter));
    ASSERT_TRUE(record.OnCommand(kCmdRecordNextLetter));
    EXPECT_EQ(Shown(), "Young");
    EXPECT_EQ(SelectedRows(), std::vector<int>{RowOf(ids["Young"])});
    ASSERT_TRUE(record.OnCommand(kCmdRecordPreviousLetter));
    EXPECT_EQ(Shown(), "Miller");
    EXPECT_EQ(record.GetEditMode(), kEditViewing);

    // An edit is asked about before the step; Cancel stays.
    record.OnControlText(IDC_REC_CITY, "Ogden");
    prompt.QueueAnswer(IDCANCEL);
    record.OnCommand(kCmdRecordPreviousLetter);
    EXPECT_EQ(Shown(), "Miller");
    EXPECT_TRUE(record.IsModified());
    prompt.QueueAnswer(IDYES);
    record.OnCommand(kCmdRecordPreviousLetter);
    EXPECT_EQ(Shown(), "Clark");
    EXPECT_EQ(Stored(ids["Miller"], true), "Ogden");
    EXPECT_EQ(prompt.Texts().size(), 2u);
}

// The Record window follows the caret a moment after it moved. A refresh of the list in that
// moment (a script's new record, a refill) keeps the selection, and the caret's record still
// comes: the Record window is never left empty beside a selected line.
TEST_F(RecordDocTest, TheCaretsRecordStillComesWhenTheListIsRefreshedMeanwhile) {
    Open();
    TimedListHost timed;
    view->SetHost(&timed);
    auto runOut = [&] {
        if (!timed.waiting) return;
        timed.waiting = false;
        view->SyncRecordWindow();
    };
    auto insertQuinn = [&] {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName("Quinn");
        ASSERT_TRUE(doc->InsertRecord(r, true));
        ids["Quinn"] = r.GetId();
    };

    // A database opened with no remembered record, and a record added at once by a script.
    doc->CloseDatabase();
    theIniFile.WriteLong(CanonicalDatabasePath(path.c_str()).GetText(), "LastIndex", 0);
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    ASSERT_TRUE(timed.waiting);
    EXPECT_EQ(record.GetCurrentId(), 0u);
    insertQuinn();
    runOut();
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Shown(), Rows()[0]);
    EXPECT_EQ(record.GetEditMode(), kEditViewing);

    struct Case {
        const char* what;
        std::function<void()> refresh;
    };
    const Case cases[] = {
        {"the list filled again", [&] { doc->UpdateAllViews(kHintRefillOnly); }},
        {"the columns read again", [&] { doc->UpdateAllViews(kHintListChanged); }},
        {"records added", [&] { doc->UpdateAllViews(kHintRecordsInserted); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Click(RowOf(ids["Miller"]));
        runOut();
        ASSERT_EQ(Shown(), "Miller");
        Click(RowOf(ids["Young"]));
        EXPECT_EQ(Shown(), "Miller");  // not yet
        c.refresh();
        runOut();
        EXPECT_EQ(SelectedRows(), std::vector<int>{RowOf(ids["Young"])});
        EXPECT_EQ(Shown(), "Young");
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// A command begins with the Record window's save, which leaves it on an empty new record as
// before the database closes. Once a command has returned with the same database still open
// (its dialog cancelled, a question answered No, a copy made), the Record window shows the
// List window's caret record again, whatever record it showed before or had begun; a refused
// Open leaves the information line alone.
TEST_F(RecordDocTest, AfterACommandThatLeavesTheDatabaseOpenTheCaretsRecordIsShown) {
    Open();
    QueuedFileDialogs dialogs;
    doc->SetDialogs(&dialogs);
    ClipboardListHost clipboard;
    view->SetHost(&clipboard);
    doc->SetHost(&status);
    const std::string other = Create("Other.db");
    const std::string missing = DbPath("Missing.db");
    // The window's part: a command that emptied the Record window has returned.
    auto endCommand = [&] {
        if (recordHost.awaited == 0) return;
        recordHost.awaited = 0;
        record.ShowListRecordAfterCommand();
    };
    struct Case {
        const char* what;
        std::deque<std::string> answers;
        int question;  // the answer to the one question asked, 0: none asked
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Open cancelled", {}, 0, [&] { doc->OnFileOpen(); }},
        {"Open of the open database", {path}, 0, [&] { doc->OnFileOpen(); }},
        {"Open of a missing database, not made", {missing}, IDNO, [&] { doc->OnFileOpen(); }},
        {"a script's open of a missing database, not made", {}, IDNO,
         [&] { doc->OpenDatabase(missing.c_str(), nullptr, true); }},
        {"New cancelled", {}, 0, [&] { doc->OnFileNew(); }},
        {"New over another database, not replaced", {other}, IDNO, [&] { doc->OnFileNew(); }},
        {"Save As a copy", {DbPath("Copy.db")}, 0, [&] { doc->OnFileSaveAs(); }},
        {"Delete of another database, not deleted", {other}, IDNO, [&] { doc->OnFileDelete(); }},
        {"Rebuild Indexes cancelled", {}, 0, [&] { doc->OnFileRebuildIndexes(); }},
        {"Import cancelled", {}, 0, [&] { doc->OnFileImport(); }},
        {"Export cancelled", {}, 0, [&] { doc->OnFileExport(); }},
        {"Backup cancelled", {}, 0, [&] { doc->OnFileBackup(); }},
        {"Restore cancelled", {}, 0, [&] { doc->OnFileRestore(); }},
        {"Copy Record(s)", {}, 0, [&] { view->OnListCopyRecords(); }},
        {"Delete Selections answered No", {}, IDNO, [&] { view->OnListDeleteSelections(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Click(RowOf(ids["Miller"]));
        ASSERT_EQ(Shown(), "Miller");
        dialogs.answers = c.answers;
        const size_t asked = prompt.Texts().size();
        if (c.question) prompt.QueueAnswer(c.question);
        status.texts.clear();
        c.run();
        EXPECT_EQ(prompt.Texts().size(), asked + (c.question ? 1 : 0));
        ASSERT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));
        // Empty while the command runs, the record again once it has returned.
        EXPECT_EQ(record.GetCurrentId(), 0u);
        endCommand();
        EXPECT_EQ(Shown(), "Miller");
        EXPECT_EQ(record.GetEditMode(), kEditViewing);
        EXPECT_EQ(recordHost.caption, "Record - Max Miller");
        EXPECT_TRUE(record.IsCommandEnabled(kCmdRecordNew));
        EXPECT_TRUE(record.IsCommandEnabled(kCmdRecordDelete));
        EXPECT_EQ(SelectedRows(), std::vector<int>{RowOf(ids["Miller"])});
        EXPECT_TRUE(status.texts.empty()) << "the information line was written: \"" << status.texts.front() << "\"";
    }

    // An edit saved by the command's question is shown as saved.
    record.OnControlText(IDC_REC_CITY, "Ogden");
    prompt.QueueAnswer(IDYES);
    doc->OnFileOpen();
    EXPECT_EQ(prompt.Texts().back(), "Save changes?");
    endCommand();
    EXPECT_EQ(Shown(), "Miller");
    EXPECT_EQ(record.GetPage().GetText(IDC_REC_CITY).ToStdString(), "Ogden");
    EXPECT_EQ(Stored(ids["Miller"], true), "Ogden");
    // A new record saved by the question, or dropped by No, leaves the caret's record shown.
    for (int answer : {IDYES, IDNO}) {
        ASSERT_TRUE(record.OnCommand(kCmdRecordNew));
        record.OnControlText(IDC_REC_LAST_NAME, answer == IDYES ? "Newman" : "Dropped");
        prompt.QueueAnswer(answer);
        doc->OnFileExport();
        EXPECT_EQ(prompt.Texts().back(), "Save changes?");
        endCommand();
        EXPECT_EQ(Shown(), "Miller");
        EXPECT_EQ(record.GetEditMode(), kEditViewing);
    }
    EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), StandardContacts().size() + 1);
    // An empty new record that was begun and left untouched stays, and so does one begun while
    // the command ran.
    ASSERT_TRUE(record.OnCommand(kCmdRecordNew));
    doc->OnFileOpen();
    endCommand();
    EXPECT_EQ(record.GetCurrentId(), 0u);
    EXPECT_EQ(record.GetEditMode(), kEditNew);
    Click(RowOf(ids["Miller"]));
    doc->OnFileOpen();
    record.OnControlText(IDC_REC_LAST_NAME, "Typed meanwhile");
    endCommand();
    EXPECT_EQ(record.GetCurrentId(), 0u);
    EXPECT_TRUE(record.IsModified());
    prompt.QueueAnswer(IDNO);
    ASSERT_TRUE(record.OnCommand(kCmdRecordCancel));

    // A database that really opens shows its own record, and one that closes none.
    Click(RowOf(ids["Miller"]));
    dialogs.answers = {other};
    doc->OnFileOpen();
    endCommand();
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), other.c_str()));
    EXPECT_EQ(record.GetCurrentId(), 0u);
    EXPECT_FALSE(clipboard.copied.empty());
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

}  // namespace

// A database whose files and folders are another account's, open to be read only: it opens to
// be read, and read only for the user, as Security Status says (access "Read Only"). The
// Record window takes no typing and offers no New, Edit, Duplicate, Delete or Save, and no
// write is tried that the engine would refuse with its error.
TEST_F(RecordDocTest, ADatabaseThatMayOnlyBeReadOpensReadOnly) {
    Open();
    doc->CloseDatabase();
    ASSERT_FALSE(CurrentRights().IsReadOnly());
    std::vector<std::filesystem::path> paths = {dir.path()};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) paths.push_back(entry.path());
    for (const std::filesystem::path& p : paths)
        ASSERT_EQ(::chmod(p.c_str(), std::filesystem::is_directory(p) ? 0755 : 0644), 0) << p;
    {
        AnotherAccount other;
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
        EXPECT_TRUE(CurrentRights().IsReadOnly());
        ASSERT_NE(record.GetCurrentId(), 0.0);
        for (int command : {kCmdRecordNew, kCmdRecordEdit, kCmdRecordDuplicate, kCmdRecordDelete, kCmdRecordSave})
            EXPECT_FALSE(record.IsCommandEnabled(command)) << command;
        const ARecordControl* city = record.GetPage().Find(IDC_REC_CITY);
        ASSERT_NE(city, nullptr);
        EXPECT_TRUE(city->readOnly);
        record.OnControlText(IDC_REC_CITY, "Ogden");
        EXPECT_FALSE(record.IsModified());
        EXPECT_EQ(record.GetEditMode(), kEditViewing);
        doc->CloseDatabase();
    }
    EXPECT_FALSE(CurrentRights().IsReadOnly()) << "the next database starts from the user's own rights";
    // The user hears once why (the folder keeps no record of its control directory for this
    // account), and no engine error follows.
    ASSERT_EQ(prompt.Texts().size(), 1u) << prompt.Texts().back();
    EXPECT_NE(prompt.Texts().front().find("PNETCTL.LCK"), std::string::npos) << prompt.Texts().front();
    EXPECT_EQ(prompt.Texts().front().find("-2708"), std::string::npos) << prompt.Texts().front();
}
