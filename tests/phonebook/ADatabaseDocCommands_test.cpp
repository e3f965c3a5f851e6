// The document's File commands on real database files: the replace question of New, New and
// Save As that stop before the new database is made destroying nothing, Save As over a damaged
// database and a copy that cannot be made, New on a full disk and over the open database in
// use elsewhere, a backup while a script holds an edit, Save As refusing to copy the open
// database over itself, Delete and Rebuild Indexes closing the open database, the starting
// folder kept, an import selecting what it added, and the enabling of commands whose dialogs
// are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/ADatabaseUi.h"
#include "database/ASecurityTables.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/ADocumentDialogs.h"
#include "phonebook/ADocumentPrinting.h"
#include "resources/resource_ids.h"
#include "tests/phonebook/HeldTargets.h"
#include "tests/phonebook/ListTestSupport.h"

namespace fs = std::filesystem;

namespace {

// File dialogs answered from a queue of paths (an empty text: Cancel); what was asked is kept.
class ScriptedDialogs : public ADocumentDialogs {
public:
    bool ChooseNewDatabase(const MString& folder, MString& path, MString& description) override {
        folders.push_back(folder.ToStdString());
        description = "New one";
        return Next(path);
    }
    bool ChooseDatabase(int titleId, const MString& folder, uint32_t helpContext, MString& path) override {
        folders.push_back(folder.ToStdString());
        titles.push_back(titleId);
        helps.push_back(helpContext);
        return Next(path);
    }
    bool ChooseSaveAsPath(const MString& fileName, MString& path) override {
        offered.push_back(fileName.ToStdString());
        return Next(path);
    }
    bool ChooseBackupFile(MString& path, bool& selectionsOnly) override {
        selectionsOnly = false;
        return Next(path);
    }
    // Stands in for the Import dialog: adds a record of each last name as the import would.
    bool RunImport(const AImportRequest& request) override {
        if (toImport.empty()) return false;
        for (const std::string& last : toImport) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(last.c_str());
            if (!request.database->AddRecord(r)) return false;
            request.importedIds->Add(ADBKeyRecord(r.GetId()));
        }
        return true;
    }
    bool HasFileSecurity() const override { return withSecurity; }
    bool HasOptions() const override { return withOptions; }
    void RunOptions(ADatabase& database) override { optionsOn.push_back(&database); }
    void RunFileSecurity(int32_t fileId, int32_t userId) override { security.push_back({fileId, userId}); }

    bool Next(MString& path) {
        if (answers.empty()) return false;
        std::string answer = answers.front();
        answers.pop_front();
        path = answer.c_str();
        return !answer.empty();
    }
    std::deque<std::string> answers;
    std::vector<std::string> folders, offered;
    std::vector<int> titles;
    std::vector<uint32_t> helps;
    bool withSecurity = false;
    bool withOptions = false;
    std::vector<ADatabase*> optionsOn;
    std::vector<std::pair<int32_t, int32_t>> security;
    std::vector<std::string> toImport;
};

class CountingHost : public ADocumentHost {
public:
    void CloseDocumentWindows() override { ++windowsClosed; }
    void SetStatusText(const char* text) override { status = text; }
    int windowsClosed = 0;
    std::string status;
};

class DocumentFileCommandsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        OpenWith({{"Adams", "Ann", "", {}, 0}, {"Baker", "Bob", "", {}, 0}});
        doc->SetHost(&docHost);
        doc->SetDialogs(&dialogs);
    }
    void TearDown() override {
        if (doc) doc->SetHost(nullptr);
        ListTest::TearDown();
    }
    uint32_t RecordsIn(const std::string& p) {
        ADBFileSet files(p.c_str());
        ADatabase db(files);
        return db.Open() ? db.GetRecordCount() : 0;
    }
    std::string StoredOpenDir() {
        MString* value = theIniFile.GetString("ORLO Telvan", "FileOpenDir", "");
        std::string out = value ? value->ToStdString() : "";
        if (value) value->Release();
        return out;
    }

    // Adds contacts of these last names to the database at `p`.
    void AddContacts(const std::string& p, std::initializer_list<const char*> names) {
        ADBFileSet files(p.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        for (const char* last : names) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(last);
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    // The prompts shown since the `from`th.
    std::vector<std::string> TextsSince(size_t from) {
        const std::vector<std::string> all = prompt.Texts();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }
    // The database open in the document is the one it was, whole.
    void ExpectTheOpenDatabaseAsItWas() {
        ASSERT_TRUE(doc->IsOpen());
        EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));
        EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 2u);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Adams", "Baker"}));
        EXPECT_EQ(docHost.windowsClosed, 0);
    }

    ScriptedDialogs dialogs;
    CountingHost docHost;
};

TEST_F(DocumentFileCommandsTest, NewAsksBeforeReplacingAndCreatesTheDatabaseUnderTheChosenCase) {
    std::string other = Create("Old.db");
    // No to the replace question keeps everything.
    dialogs.answers = {other};
    prompt.QueueAnswer(IDNO);
    doc->OnFileNew();
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Are you sure you want to replace\r\nthe existing file:\r\n" + other + "?");
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));

    // A new name keeps its letter case, is created empty and becomes the open database; its
    // folder is the next starting folder.
    fs::create_directories(dir / "Sub");
    std::string fresh = (dir / "Sub" / "MixedCase.db").string();
    dialogs.answers = {fresh};
    doc->OnFileNew();
    ASSERT_TRUE(doc->IsOpen());
    EXPECT_EQ(fs::path(doc->GetDatabasePath().GetText()).filename().string(), "MixedCase.db");
    EXPECT_EQ(doc->GetDescription().ToStdString(), "New one");
    EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 0u);
    EXPECT_EQ(StoredOpenDir(), (dir / "Sub").string());

    // Yes replaces an existing database by an empty one.
    dialogs.answers = {path};
    prompt.QueueAnswer(IDYES);
    doc->OnFileNew();
    ASSERT_TRUE(doc->IsOpen());
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));
    EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 0u);
    EXPECT_EQ(dialogs.folders.back(), (dir / "Sub").string());
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// The names of every file and folder under `root`, in order.
std::vector<std::string> Listing(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// New over a database, the open one or another, and over no database, cancelled at the choice
// of indexes, and Save As over a database refused at the open one's password: the database
// there stays whole, the open one stays open, and no file or folder is left behind.
TEST_F(DocumentFileCommandsTest, NewOrSaveAsThatStopsBeforeMakingTheDatabaseDestroysNothing) {
    const std::string old = Create("Old.db");
    {
        ADBFileSet files(old.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        for (const char* last : {"Carter", "Dunn", "Evans"}) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(last);
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    ASSERT_EQ(RecordsIn(old), 3u);
    struct CancelledIndexes : ADatabaseUi {
        bool ChooseIndexes(int32_t&, bool, bool&) override {
            ++asked;
            return false;
        }
        bool AskPassword(std::string& typed) override {
            typed = password;
            return !password.empty();
        }
        int asked = 0;
        std::string password;
    } ui;
    struct Installed {
        ADatabaseUi* before;
        ~Installed() { SetDatabaseUi(before); }
    } installed{SetDatabaseUi(&ui)};
    const std::string none = (dir / "Fresh.db").string();
    for (const std::string& target : {old, path, none}) {
        SCOPED_TRACE(target);
        const std::vector<std::string> files = Listing(dir.path());
        const int asked = ui.asked;
        dialogs.answers = {target};
        if (target != none) prompt.QueueAnswer(IDYES);
        doc->OnFileNew();
        EXPECT_EQ(ui.asked, asked + 1);
        EXPECT_EQ(Listing(dir.path()), files);
        ASSERT_TRUE(doc->IsOpen());
        EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));
        EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 2u);
        EXPECT_EQ(docHost.windowsClosed, 0);
    }
    EXPECT_EQ(RecordsIn(old), 3u);

    // The open database under security with a password, which Save As asks for: no answer.
    ASSERT_TRUE(CreateSecurityTables());
    ASSERT_TRUE(LoadUserRights(rights));
    dialogs.withSecurity = true;
    prompt.QueueAnswer(IDYES);
    doc->OnFileAdminister();
    const int32_t id = GetDatabaseSecurityId(path.c_str());
    ASSERT_NE(id, 0);
    ASSERT_TRUE(SetFilePassword(id, "pw"));
    const std::vector<std::string> files = Listing(dir.path());
    dialogs.answers = {old};
    prompt.QueueAnswer(IDYES);
    doc->OnFileSaveAs();
    EXPECT_EQ(Listing(dir.path()), files);
    EXPECT_EQ(RecordsIn(old), 3u);

    // With the password the copy takes the old database's place, and nothing else is left.
    ui.password = "pw";
    dialogs.answers = {old};
    prompt.QueueAnswer(IDYES);
    doc->OnFileSaveAs();
    EXPECT_EQ(RecordsIn(old), 2u);
    EXPECT_EQ(GetDatabaseSecurityId(old.c_str()), 0);
    for (const std::string& name : Listing(dir / "Old")) EXPECT_EQ(name.find(".copy"), std::string::npos) << name;
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// A backup goes in place of the file it names once it is whole: a file the program holds (the
// open database's file, a table file, the lock file, a folder record), under any name, would be
// gone under the engine. Refused with the reason before the replace question; the file keeps
// every byte and the database every contact. A backup elsewhere is written.
TEST_F(DocumentFileCommandsTest, BackupRefusesAFileTheProgramHoldsUnderAnyName) {
    for (const heldtest::HeldTarget& target : heldtest::HeldTargets(path, dir / "net", dir / "links", ".tvb")) {
        SCOPED_TRACE(target.label);
        const std::string before = testsupport::ReadFile(target.file);
        dialogs.answers = {target.name};
        // Yes to the replace question, were it asked; the refusal takes it as its OK.
        prompt.QueueAnswer(IDYES);
        const size_t asked = prompt.Texts().size();
        doc->OnFileBackup();
        EXPECT_TRUE(testsupport::ReadFile(target.file) == before) << "the file was written over";
        ASSERT_EQ(prompt.Texts().size(), asked + 1);
        EXPECT_EQ(prompt.Texts().back(), target.refusal);
    }
    EXPECT_EQ(RecordsIn(path), 2u);
    const std::string elsewhere = (dir / "Contacts.tvb").string();
    dialogs.answers = {elsewhere};
    doc->OnFileBackup();
    EXPECT_TRUE(fs::is_regular_file(elsewhere));
}

// New and Save As make a database in place of the one they name, and Delete deletes a file that
// fails a database's checks as a plain file: never a file the program holds (the open database
// itself aside: New and Delete close it first, Save As refuses to copy it over itself). Refused
// before the question; nothing is closed, written or deleted.
TEST_F(DocumentFileCommandsTest, NewSaveAsAndDeleteRefuseAFileTheProgramHoldsUnderAnyName) {
    for (const heldtest::HeldTarget& target : heldtest::HeldTargets(path, dir / "net", dir / "links", ".db")) {
        if (target.label.rfind("database file", 0) == 0) continue;
        SCOPED_TRACE(target.label);
        const std::string before = testsupport::ReadFile(target.file);
        for (void (ADatabaseDoc::*command)() :
             {&ADatabaseDoc::OnFileNew, &ADatabaseDoc::OnFileSaveAs, &ADatabaseDoc::OnFileDelete}) {
            dialogs.answers = {target.name};
            prompt.QueueAnswer(IDYES);
            const size_t asked = prompt.Texts().size();
            (doc.get()->*command)();
            ASSERT_EQ(prompt.Texts().size(), asked + 1);
            EXPECT_EQ(prompt.Texts().back(), target.refusal);
            EXPECT_TRUE(testsupport::ReadFile(target.file) == before) << "the file was written over";
            EXPECT_TRUE(fs::exists(target.name));
            ASSERT_TRUE(doc->IsOpen());
            EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 2u);
        }
    }
    // Nor is one made in the open database's folder of tables when an open offers to make it.
    const std::string inside = (dir / "Contacts" / "Inside.db").string();
    const size_t asked = prompt.Texts().size();
    EXPECT_FALSE(doc->OpenDatabase(inside.c_str(), nullptr, true));
    ASSERT_EQ(prompt.Texts().size(), asked + 1);
    EXPECT_EQ(prompt.Texts().back(), heldtest::OfTheDatabase(inside));
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));

    EXPECT_EQ(docHost.windowsClosed, 0);
    EXPECT_EQ(RecordsIn(path), 2u);
}

TEST_F(DocumentFileCommandsTest, SaveAsRefusesTheOpenFileUnderAnySpellingAndCopiesElsewhere) {
    fs::create_symlink(dir.path(), dir / "link");
    std::string canonical = CanonicalDatabasePath(path.c_str()).ToStdString();
    for (std::string same : {path, (dir / "." / "Contacts.db").string(), (dir / "link" / "Contacts.db").string()}) {
        SCOPED_TRACE(same);
        dialogs.answers = {same};
        prompt.QueueAnswer(IDOK);
        size_t asked = prompt.Texts().size();
        doc->OnFileSaveAs();
        ASSERT_EQ(prompt.Texts().size(), asked + 1);
        EXPECT_EQ(prompt.Texts().back(), "You cannot copy a database over itself!");
    }
    EXPECT_EQ(dialogs.offered.front(), "Contacts.db");
    EXPECT_EQ(RecordsIn(path), 2u);

    // A name that differs only in case is another file here: it is copied.
    std::string copy = (dir / "CONTACTS.db").string();
    dialogs.answers = {copy};
    doc->OnFileSaveAs();
    EXPECT_EQ(RecordsIn(copy), 2u);
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));
    EXPECT_EQ(doc->GetListDatabase()->GetRecordCount(), 2u);
    EXPECT_EQ(docHost.windowsClosed, 0);
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(DocumentFileCommandsTest, DeleteOfTheOpenDatabaseClosesItsWindowsAndOfAnotherLeavesItOpen) {
    std::string other = Create("Other.db");
    SetDatabaseInt("ListViewType", 2);
    theIniFile.WriteString(CanonicalDatabasePath(other.c_str()).GetText(), "ListViewType", "4");

    // No deletes nothing.
    dialogs.answers = {other};
    prompt.QueueAnswer(IDNO);
    doc->OnFileDelete();
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(dialogs.titles.back(), IDS_DELETE);
    EXPECT_EQ(prompt.Texts().back(), "Are you sure you want to delete the database:\r\n" + other + "?");

    dialogs.answers = {other};
    prompt.QueueAnswer(IDYES);
    doc->OnFileDelete();
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(dir / "Other"));
    EXPECT_EQ(theIniFile.GetInt(CanonicalDatabasePath(other.c_str()).GetText(), "ListViewType", -1), -1);
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(docHost.windowsClosed, 0);

    dialogs.answers = {path};
    prompt.QueueAnswer(IDYES);
    doc->OnFileDelete();
    EXPECT_FALSE(doc->IsOpen());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(docHost.windowsClosed, 1);
    EXPECT_EQ(StoredOpenDir(), dir.str());
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(DocumentFileCommandsTest, RebuildIndexesOfAnotherDatabaseStillClosesTheOpenOne) {
    std::string other = Create("Other.db");
    dialogs.answers = {other};
    prompt.QueueAnswer(IDNO);
    doc->OnFileRebuildIndexes();
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(dialogs.titles.back(), IDS_REBUILD_INDEXES);

    dialogs.answers = {other};
    prompt.QueueAnswer(IDYES);
    doc->OnFileRebuildIndexes();
    EXPECT_FALSE(doc->IsOpen());
    EXPECT_EQ(docHost.windowsClosed, 1);
    EXPECT_EQ(RecordsIn(other), 0u);
    EXPECT_EQ(RecordsIn(path), 2u);
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(DocumentFileCommandsTest, OpenTakesTheChosenDatabaseAndCancelChangesNothing) {
    std::string other = Create("Other.db");
    doc->OnFileOpen();  // no answer: Cancel
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), path.c_str()));
    dialogs.answers = {other};
    doc->OnFileOpen();
    EXPECT_TRUE(IsSameDatabase(doc->GetDatabasePath().GetText(), other.c_str()));
    EXPECT_EQ(dialogs.helps.back(), 2140u);
    EXPECT_EQ(docHost.windowsClosed, 0);
}

// The records an import added are the selection afterwards, alone: what was selected before
// is not, so that a Delete Selections after an import cannot take it with them.
TEST_F(DocumentFileCommandsTest, AnImportSelectsTheImportedRecordsAlone) {
    ADatabaseListBox& list = view->GetListBox();
    view->SelectOnly(1);
    ASSERT_EQ(NameOf(list.GetItemRecordId(1)), "Baker");  // as the window shows it
    ASSERT_EQ(SelectedRows(), std::vector<int>{1});
    dialogs.toImport = {"Carter", "Aalto", "Dunn"};
    doc->OnFileImport();
    std::vector<std::string> selected;
    for (int row : SelectedRows()) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(r, list.GetItemRecordId(row)));
        selected.push_back(r.GetLastName());
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"Aalto", "Carter", "Dunn"}));
    EXPECT_EQ(host.status, "3 of 5 records selected.");

    // Nothing imported (the dialog cancelled): the selection stays as it was.
    view->SelectOnly(0);
    dialogs.toImport.clear();
    doc->OnFileImport();
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});

    // An import of 200 records or more selects none of them: the selection stays on the record
    // it was on, also when its row was never read and the new records sort before it.
    view->Refill(false, false);
    list.SetSel(-1, false);
    list.SetSel(2, true);  // Aalto, Adams, Baker, Carter, Dunn
    for (int i = 0; i < 250; ++i) dialogs.toImport.push_back("Aa" + std::to_string(1000 + i));
    doc->OnFileImport();
    ASSERT_EQ(SelectedRows().size(), 1u);
    EXPECT_EQ(NameOf(list.GetItemRecordId(SelectedRows()[0])), "Baker");
}

TEST_F(DocumentFileCommandsTest, CommandsWhoseDialogsAreMissingStayDisabled) {
    struct Case {
        int id;
        bool enabled;
    };
    const Case cases[] = {
        {kCmdFileNew, true},        {kCmdFileOpen, true},        {kCmdFileSaveAs, true},
        {kCmdFileClose, true},      {kCmdFileDelete, true},      {kCmdFileRebuildIndexes, true},
        {kCmdSaveCheck, true},      {kCmdIntegrityTest, false},  {kCmdFileStatus, false},
        {kCmdFileAdminister, false}, {kCmdFileImport, false}, {kCmdHotkeyClipboardLayouts, false},
        {kCmdOptions, false},
        {kCmdFileExport, false},    {kCmdFileBackup, false},    {kCmdFileRestore, false},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(doc->HandlesCommand(c.id)) << c.id;
        EXPECT_EQ(doc->IsCommandEnabled(c.id), c.enabled) << c.id;
    }
    // Printing is not the document's in this build.
    for (int id : {kCmdFilePrint, kCmdFilePrintLabels, kCmdListView, kCmd1308}) {
        EXPECT_FALSE(doc->HandlesCommand(id)) << id;
        EXPECT_FALSE(doc->OnCommand(id)) << id;
    }
    // Without dialogs no file command can run.
    doc->SetDialogs(nullptr);
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdFileOpen));
    EXPECT_TRUE(doc->IsCommandEnabled(kCmdFileClose));
    // A read-only user keeps Open and Close.
    rights.SetReadOnly(true);
    doc->SetDialogs(&dialogs);
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdFileNew));
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdFileDelete));
    EXPECT_TRUE(doc->IsCommandEnabled(kCmdFileOpen));
}

TEST_F(DocumentFileCommandsTest, OptionsRunsOnTheListDatabaseForWritersWithOneOfItsFeatures) {
    dialogs.withOptions = true;
    ASSERT_TRUE(doc->IsCommandEnabled(kCmdOptions));
    EXPECT_TRUE(doc->OnCommand(kCmdOptions));
    ASSERT_EQ(dialogs.optionsOn.size(), 1u);
    EXPECT_EQ(dialogs.optionsOn[0], doc->GetListDatabase());

    // Any one of the six pages is enough; none leaves the command off.
    for (int feature = 25; feature <= 30; ++feature) rights.SetFeature(feature, feature == 29 ? 1 : 0);
    EXPECT_TRUE(doc->IsCommandEnabled(kCmdOptions));
    rights.SetFeature(29, 0);
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdOptions));
    rights.SetAll();
    rights.SetReadOnly(true);
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdOptions));
    EXPECT_TRUE(doc->OnCommand(kCmdOptions));
    EXPECT_EQ(dialogs.optionsOn.size(), 1u) << "a disabled command does not run";
}

// Print dialogs that record the commands they ran; they offer Print Labels only.
class LabelsOnlyPrinting : public ADocumentPrinting {
public:
    bool HasCommand(int id) const override { return id == kCmdFilePrintLabels; }
    void RunCommand(int id, ADatabaseDoc& document) override {
        ran.push_back(id);
        sawDocument = &document;
    }
    std::vector<int> ran;
    ADatabaseDoc* sawDocument = nullptr;
};

TEST_F(DocumentFileCommandsTest, PrintCommandsRunTheInstalledDialogsWithinTheUsersRights) {
    LabelsOnlyPrinting printing;
    ADocumentPrinting* old = SetDocumentPrinting(&printing);
    EXPECT_TRUE(doc->HandlesCommand(kCmdFilePrintLabels));
    EXPECT_TRUE(doc->IsCommandEnabled(kCmdFilePrintLabels));
    EXPECT_TRUE(doc->OnCommand(kCmdFilePrintLabels));
    EXPECT_EQ(printing.ran, std::vector<int>{kCmdFilePrintLabels});
    EXPECT_EQ(printing.sawDocument, doc.get());
    // Commands whose dialogs are not offered stay the main window's, disabled.
    for (int id : {kCmdFilePrint, kCmdFilePrintEnvelopes, kCmd1308}) EXPECT_FALSE(doc->HandlesCommand(id)) << id;
    // Without feature 9 Print Labels is off and does not run.
    rights.SetFeature(9, 0);
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdFilePrintLabels));
    EXPECT_TRUE(doc->OnCommand(kCmdFilePrintLabels));
    EXPECT_EQ(printing.ran.size(), 1u);
    SetDocumentPrinting(old);
}

TEST_F(DocumentFileCommandsTest, AdministerPutsTheDatabaseUnderSecurityBeforeItsDialog) {
    ASSERT_TRUE(CreateSecurityTables());
    ASSERT_TRUE(LoadUserRights(rights));
    ASSERT_TRUE(rights.CanAdminister());
    EXPECT_FALSE(doc->IsCommandEnabled(kCmdFileAdminister));
    dialogs.withSecurity = true;
    ASSERT_TRUE(doc->IsCommandEnabled(kCmdFileAdminister));

    prompt.QueueAnswer(IDNO);
    doc->OnFileAdminister();
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), 0);
    EXPECT_TRUE(dialogs.security.empty());

    prompt.QueueAnswer(IDYES);
    int32_t user = rights.GetUserId();
    doc->OnFileAdminister();
    int32_t id = GetDatabaseSecurityId(path.c_str());
    ASSERT_NE(id, 0);
    ASSERT_EQ(dialogs.security.size(), 1u);
    EXPECT_EQ(dialogs.security[0], std::make_pair(id, user));
    ARightsTable assignments;
    ASSERT_TRUE(assignments.Open());
    EXPECT_TRUE(assignments.FindAssignment(id, user));
    EXPECT_EQ(assignments.m_accessRights, 4);

    // Once secured, the dialog opens without the question.
    doc->OnFileAdminister();
    EXPECT_EQ(dialogs.security.size(), 2u);
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// The names of the files a database's folder of tables holds.
std::vector<std::string> TableFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kTableNames = {"ORLOTVMN.DB", "ORLOTVNB.DB", "ORLOTVTF.DB", "ORLOTVTP.DB",
                                              "ORLOTVTT.DB", "ORLOTVTY.DB", "ORLOTVUF.DB"};

// Save As over a database that fails the checks of an open (its contact table gone, one a newer
// version wrote, a main file that is no table): the user chose to replace it, so the copy takes
// its place whole, as over a sound one, and nothing is said but the question; the open database
// stays open.
TEST_F(DocumentFileCommandsTest, SaveAsOverADamagedDatabasePutsTheWholeCopyInItsPlace) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"Lost.db", [&](const std::string&) { fs::remove(dir / "Lost" / "ORLOTVMN.DB"); }},
        {"Newer.db",
         [&](const std::string& p) {
             ADBHeaderTable header(StandardDatabase(), p.c_str());
             ASSERT_TRUE(header.Open());
             ASSERT_TRUE(header.First());
             ASSERT_TRUE(header.LockRow());
             header.m_version = 561;
             ASSERT_TRUE(header.Post());
         }},
        {"Foreign.db", [&](const std::string& p) { testsupport::WriteFile(p, "not a table"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Create(c.name);
        AddContacts(target, {"Carter", "Dunn", "Evans"});
        c.damage(target);
        dialogs.answers = {target};
        prompt.QueueAnswer(IDYES);
        const size_t asked = prompt.Texts().size();
        doc->OnFileSaveAs();
        const std::vector<std::string> texts = TextsSince(asked);
        ASSERT_EQ(texts.size(), 1u) << texts.back();
        EXPECT_EQ(texts[0].rfind("Are you sure you want to replace", 0), 0u);
        // The copy is there, whole and sound, and nothing of the old one or of the copying.
        EXPECT_EQ(TableFiles(dir / fs::path(target).stem()), kTableNames);
        {
            AUserRights checked;
            ADBFileSet copy(target.c_str());
            EXPECT_TRUE(copy.Validate(checked, false, false));
        }
        EXPECT_EQ(RecordsIn(target), 2u);
        ExpectTheOpenDatabaseAsItWas();
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// New, Save As, Delete and Backup onto another database's files, each under every name a user
// may give them: a table by its own name (its contact table is named like a database), by a
// symbolic link, by a hard link beside a folder above the other database and by one far away
// (that database is among those the File menu offers again), a file yet to be made in its
// folder of tables (in folders not made yet too), under another letter case of its name (whose
// folder of tables is that database's); and Backup onto its database file. Each is refused in
// words that name that database, before the replace (or delete) question, Yes to it
// notwithstanding; a name that ends with "/" is said to name a folder. That database keeps
// every byte and every contact; the open one stays open, and nothing is made.
TEST_F(DocumentFileCommandsTest, NewSaveAsDeleteAndBackupRefuseAnotherDatabasesFilesUnderAnyName) {
    const std::string other = Create("Other.db");
    AddContacts(other, {"Carter", "Dunn", "Evans"});
    testsupport::TempDir far("orlotvn-far");
    const fs::path links = dir / "links";
    fs::create_directories(links);
    fs::create_symlink(dir / "Other" / "ORLOTVMN.DB", links / "table-link.db");
    fs::create_hard_link(dir / "Other" / "ORLOTVTP.DB", links / "hard_tp.db");
    fs::create_hard_link(dir / "Other" / "ORLOTVMN.DB", far / "hard_mn.db");
    theIniFile.WriteString("Recent File List", "File1", other.c_str());
    // The engine's idle work on the tables just written is done before their bytes are taken.
    ASSERT_EQ(DbiUseIdleTime(), kDbiOk);
    auto bytes = [&] {
        std::vector<std::string> all;
        for (const fs::path& root : {dir.path(), far.path()}) {
            for (const std::string& name : Listing(root)) {
                const std::string file = fs::path(name).filename().string();
                if (fs::is_regular_file(name) && file != kDbiFolderRecordName && file.rfind("idapi-", 0) != 0)
                    all.push_back(name + ":" + testsupport::ReadFile(name));
            }
        }
        return all;
    };
    const std::vector<std::string> before = bytes();
    const std::string refusal = "\nbelongs to the database " + other + ".  Please choose another file.";
    const std::string folder =
        "\nnames a folder, not a file: it ends with \"/\", \".\" or \"..\".  Please add a file's name, or choose "
        "another file.";
    using Command = void (ADatabaseDoc::*)();
    const std::vector<Command> all = {&ADatabaseDoc::OnFileNew, &ADatabaseDoc::OnFileSaveAs, &ADatabaseDoc::OnFileDelete,
                                      &ADatabaseDoc::OnFileBackup};
    const std::vector<Command> backupOnly = {&ADatabaseDoc::OnFileBackup};
    const std::string table = (dir / "Other" / "ORLOTVMN.DB").string();
    const struct {
        std::string target;
        std::string message;
        std::vector<Command> commands;
    } cases[] = {
        {table, table + refusal, all},
        {(dir / "Other" / "ORLOTVNB.DB").string(), (dir / "Other" / "ORLOTVNB.DB").string() + refusal, all},
        {(links / "table-link.db").string(), (links / "table-link.db").string() + refusal, all},
        {(links / "hard_tp.db").string(), (links / "hard_tp.db").string() + refusal, all},
        {(far / "hard_mn.db").string(), (far / "hard_mn.db").string() + refusal, all},
        {(dir / "Other" / "Inside.db").string(), (dir / "Other" / "Inside.db").string() + refusal, all},
        {(dir / "Other" / "sub" / "deeper" / "NEW.db").string(),
         (dir / "Other" / "sub" / "deeper" / "NEW.db").string() + refusal, all},
        {other + "/", other + "/" + folder, all},
        {other, other + refusal, backupOnly},
        // New, Save As and Delete make or delete the database of the name: its folder of tables
        // would be the other one's.
        {(dir / "Other.DB").string(), (dir / "Other").string() + refusal,
         {&ADatabaseDoc::OnFileNew, &ADatabaseDoc::OnFileSaveAs, &ADatabaseDoc::OnFileDelete}},
    };
    for (const auto& c : cases) {
        for (Command command : c.commands) {
            SCOPED_TRACE(c.target + (command == &ADatabaseDoc::OnFileNew      ? " by New"
                                     : command == &ADatabaseDoc::OnFileSaveAs ? " by Save As"
                                     : command == &ADatabaseDoc::OnFileDelete ? " by Delete"
                                                                              : " by Backup"));
            dialogs.answers = {c.target};
            // Yes to the replace question, were it asked; the refusal takes it as its OK.
            prompt.QueueAnswer(IDYES);
            const size_t asked = prompt.Texts().size();
            (doc.get()->*command)();
            EXPECT_EQ(TextsSince(asked), std::vector<std::string>{c.message});
            EXPECT_TRUE(bytes() == before) << "a file was written, made or taken away";
            EXPECT_FALSE(fs::exists(dir / "Other" / "sub"));
            ExpectTheOpenDatabaseAsItWas();
        }
    }
    EXPECT_EQ(RecordsIn(other), 3u);
    EXPECT_EQ(prompt.Unexpected(), 0u);
    theIniFile.DeleteSection("Recent File List");
}

// A copy that cannot be made says why: here a plain file stands where its folder of tables
// would be made. Nothing is written, the file stays.
TEST_F(DocumentFileCommandsTest, SaveAsSaysWhyTheCopyCannotBeMade) {
    const std::string target = (dir / "Blocked.db").string();
    testsupport::WriteFile(dir / "Blocked", "a file of the user's");
    dialogs.answers = {target};
    const size_t asked = prompt.Texts().size();
    doc->OnFileSaveAs();
    const std::vector<std::string> texts = TextsSince(asked);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find((dir / "Blocked").string()), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("File exists"), std::string::npos) << texts[0];
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(testsupport::ReadFile(dir / "Blocked"), "a file of the user's");
    ExpectTheOpenDatabaseAsItWas();
}

// A script that holds an edit of one record (its lock taken through the List window's record
// access) keeps no record out of a backup taken meanwhile: every record is in it, the held one
// as it is stored, and nothing is said. The script's edit is stored afterwards as it would
// have been.
TEST_F(DocumentFileCommandsTest, ABackupHoldsEveryRecordWhileAScriptHoldsAnEdit) {
    AddContacts(path, {"Carter", "Dunn", "Evans"});
    view->Refill(false, false);
    ADdeListViewAdapter list(*view);
    ListOnlyDdeFrame frame;
    frame.list = &list;
    ADdeServer server(frame);
    ASSERT_TRUE(server.Initiate("client", "ORLOTVN", "ORLOTVN"));
    for (const char* command : {"[MOVEFIRST(]", "[EDIT(]", "[SET(Title,x)]"}) {
        ASSERT_TRUE(server.Execute("client", command).positive) << command;
    }
    ASSERT_TRUE(doc->GetListDatabase()->IsLocked());
    const std::string backup = (dir / "All.tvb").string();
    dialogs.answers = {backup};
    const size_t asked = prompt.Texts().size();
    doc->OnFileBackup();
    EXPECT_EQ(TextsSince(asked), std::vector<std::string>{});
    const std::string bytes = testsupport::ReadFile(backup);
    ABackupArchiveReader reader(bytes);
    std::vector<std::string> backedUp;
    MRecord r;
    r.SetIgnoreRights(1);
    while (reader.Next(r) == AArchiveStatus::Ok) {
        backedUp.push_back(r.GetLastName());
        EXPECT_STREQ(r.GetTitle(), "") << r.GetLastName();
    }
    EXPECT_EQ(reader.GetStatus(), AArchiveStatus::End);
    EXPECT_EQ(backedUp, (std::vector<std::string>{"Adams", "Baker", "Carter", "Dunn", "Evans"}));

    ASSERT_TRUE(server.Execute("client", "[UPDATE(]").positive);
    MRecord adams;
    adams.SetIgnoreRights(1);
    ASSERT_TRUE(doc->GetListDatabase()->ReadRecord(adams, ids["Adams"]));
    EXPECT_STREQ(adams.GetTitle(), "x");
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// New in place of the open database while another user has it open: the new database is made
// whole beside it, the open one closes for it but cannot go (it is in use, which is said) and
// is opened again as it was; nothing of the new one is left.
TEST_F(DocumentFileCommandsTest, NewOverTheOpenDatabaseInUseElsewhereOpensItAgain) {
    ADBFileSet files(path.c_str());
    ADatabase other(files);
    ASSERT_TRUE(other.Open());
    const std::vector<std::string> before = Listing(dir.path());
    dialogs.answers = {path};
    prompt.QueueAnswer(IDYES);
    prompt.QueueAnswer(IDOK);
    const size_t asked = prompt.Texts().size();
    doc->OnFileNew();
    const std::vector<std::string> texts = TextsSince(asked);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "The database is in use by another user and cannot be modified at this moment, try again later.");
    EXPECT_EQ(Listing(dir.path()), before);
    ExpectTheOpenDatabaseAsItWas();
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// File New on a disk that fills up before the new database is whole, under a new name and in
// place of a database there: the user hears that the disk is full, nothing of the new
// database is left (no file, no folder), a database it was to replace is there as it was, and
// the open database stays open.
TEST_F(DocumentFileCommandsTest, NewOnAFullDiskSaysSoAndLeavesNothingBehind) {
    // Room for one database (a new one takes about 300 KiB), none for a second beside it.
    testsupport::SmallDisk disk(1024 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    const std::string old = (disk / "Old.db").string();
    {
        ADBFileSet files(old.c_str(), "Old");
        ASSERT_TRUE(files.Create(kSortFlagsDefault));
    }
    AddContacts(old, {"Carter", "Dunn", "Evans"});
    // The rest of the disk is taken by a file of the user's, then room made in steps: the disk
    // fills up at another point of the making each time.
    const std::string fill = (disk / "fill").string();
    const uintmax_t filled = disk.FillUp("fill");
    ASSERT_GT(filled, 0u);
    const std::string fresh = (disk / "Fresh.db").string();
    for (uintmax_t room : {0u, 16u << 10, 64u << 10, 160u << 10, 256u << 10}) {
        ASSERT_EQ(::truncate(fill.c_str(), static_cast<off_t>(filled - room)), 0);
        for (const std::string& target : {fresh, old}) {
            SCOPED_TRACE(target + " with " + std::to_string(room) + " bytes free");
            const std::vector<std::string> files = Listing(disk.path());
            dialogs.answers = {target};
            if (target == old) prompt.QueueAnswer(IDYES);
            prompt.QueueAnswer(IDOK);
            const size_t asked = prompt.Texts().size();
            doc->OnFileNew();
            std::vector<std::string> texts = TextsSince(asked);
            if (target == old && !texts.empty()) texts.erase(texts.begin());
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("The disk is full."), std::string::npos) << texts[0];
            EXPECT_EQ(texts[0].find("damaged"), std::string::npos) << texts[0];
            EXPECT_EQ(Listing(disk.path()), files);
            EXPECT_EQ(RecordsIn(old), 3u);
            ExpectTheOpenDatabaseAsItWas();
        }
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// Save As in place of a database on a disk that fills up at one step after another of the copy
// (the copy's security mark written after its main file among them): each failure is said once
// and ends the copy there, the database there stays as it was, nothing of the copy is left and
// the information line says nothing of a replacement. With room enough the copy takes its place,
// neither secured nor marked read-only as the open one is.
TEST_F(DocumentFileCommandsTest, SaveAsOnAFullDiskReplacesNothingAfterAFailure) {
    testsupport::SmallDisk disk(1024 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    const std::string old = (disk / "Old.db").string();
    {
        ADBFileSet files(old.c_str(), "Old");
        ASSERT_TRUE(files.Create(kSortFlagsDefault));
    }
    AddContacts(old, {"Carter", "Dunn", "Evans"});
    {
        ADBHeaderTable header(StandardDatabase(), path.c_str());
        ASSERT_TRUE(header.Open());
        ASSERT_TRUE(header.First());
        ASSERT_TRUE(header.LockRow());
        header.m_idLast = -1;  // marked read-only
        ASSERT_TRUE(header.Post());
    }
    struct StatusUi : ADatabaseUi {
        void SetStatusText(const std::string& text) override { status.push_back(text); }
        std::vector<std::string> status;
    } ui;
    struct Installed {
        ADatabaseUi* before;
        ~Installed() { SetDatabaseUi(before); }
    } installed{SetDatabaseUi(&ui)};
    const std::string fill = (disk / "fill").string();
    const uintmax_t filled = disk.FillUp("fill");
    ASSERT_GT(filled, 0u);
    bool replaced = false;
    for (uintmax_t room = 0; !replaced && room <= filled; room += 4u << 10) {
        ASSERT_EQ(::truncate(fill.c_str(), static_cast<off_t>(filled - room)), 0);
        SCOPED_TRACE(std::to_string(room) + " bytes free");
        const std::vector<std::string> files = Listing(disk.path());
        dialogs.answers = {old};
        prompt.QueueAnswer(IDYES);
        prompt.QueueAnswer(IDOK);
        const size_t asked = prompt.Texts().size();
        doc->OnFileSaveAs();
        const std::vector<std::string> texts = TextsSince(asked);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].rfind("Are you sure you want to replace", 0), 0u);
        replaced = !ui.status.empty();
        if (replaced) {
            EXPECT_EQ(ui.status, std::vector<std::string>{old + " has been replaced."});
            EXPECT_EQ(texts.size(), 1u) << texts.back();
            EXPECT_EQ(RecordsIn(old), 2u);
            ADBHeaderTable header(StandardDatabase(), old.c_str());
            ASSERT_TRUE(header.Open());
            ASSERT_TRUE(header.First());
            EXPECT_EQ(header.m_idLast, 0.0);
        } else {
            ASSERT_EQ(texts.size(), 2u) << texts.back();
            EXPECT_NE(texts[1].find("The disk is full."), std::string::npos) << texts[1];
            EXPECT_EQ(Listing(disk.path()), files);
            EXPECT_EQ(RecordsIn(old), 3u);
        }
        ExpectTheOpenDatabaseAsItWas();
    }
    EXPECT_TRUE(replaced) << "no room was enough";
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

}  // namespace
