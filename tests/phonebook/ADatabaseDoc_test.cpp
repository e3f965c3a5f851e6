// The document of one open database: opening, recognising the open one, refusing bad names,
// creating a missing one, closing; record operations reaching the List window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "foundation/MIniFile.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

namespace fs = std::filesystem;

class RecordingDocHost : public ADocumentHost {
public:
    void SetStatusText(const char* text) override { status = text; }
    void CloseDocumentWindows() override { ++closed; }
    void RemoveDatabaseSettings(const char* path) override {
        removed = path;
        ADocumentHost::RemoveDatabaseSettings(path);
    }
    std::string status;
    std::string removed;
    int closed = 0;
};

TEST_F(ListTest, TheSameDatabaseIsRecognisedWhateverFormItsPathHas) {
    OpenWith(StandardContacts());
    MString section = theDatabaseSection;
    // A relative form, a form with "..", one without the extension and a symbolic link.
    fs::path p(path);
    std::string viaDots = (p.parent_path() / ".." / p.parent_path().filename() / p.filename()).string();
    std::string noExtension = (p.parent_path() / p.stem()).string();
    fs::create_directory_symlink(p.parent_path(), dir / "link");
    std::string viaLink = (dir / "link" / p.filename()).string();
    for (const std::string& form : {viaDots, noExtension, viaLink}) {
        view->GetListBox().SetSel(-1, false);
        EXPECT_TRUE(doc->OpenDatabase(form.c_str(), nullptr, false)) << form;
        // Nothing was re-read: the selection stays as it was.
        EXPECT_EQ(view->GetListBox().GetSelectedCount(), 0) << form;
        EXPECT_EQ(theDatabaseSection, section) << form;
    }
    // The letter case is kept: "contacts.db" is another file here.
    EXPECT_STREQ(fs::path(doc->GetDatabasePath().GetText()).filename().c_str(), "Contacts.db");
}

TEST_F(ListTest, InvalidNameIsRefusedAndNothingChanges) {
    OpenWith(StandardContacts());
    MString section = theDatabaseSection;
    std::string other = DbPath("notes.txt");
    EXPECT_FALSE(doc->OpenDatabase(other.c_str(), nullptr, true));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], other + " is an invalid database filename.  The database filename must name a file "
                                         "and use a file extension of '.DB'.");
    // A refused name leaves the open database open.
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(theDatabaseSection, section);
}

// The question comes while the open database is still open: No keeps it open and shown, and
// forgets only the settings of the missing one.
TEST_F(ListTest, MissingDatabaseAnsweredNoKeepsTheOpenOneAndForgetsItsSettings) {
    OpenWith(StandardContacts());
    RecordingDocHost docHost;
    doc->SetHost(&docHost);
    const MString openSection = theDatabaseSection;
    const int rows = view->GetListBox().GetRowCount();
    ASSERT_GT(rows, 0);
    std::string missing = DbPath("Missing.db");
    const std::string section = CanonicalDatabasePath(missing.c_str()).ToStdString();
    theIniFile.WriteString(section.c_str(), "ListViewType", "3");
    // The report settings of the database go with it; another database's stay.
    const char* reports[] = {"-All information", "-All information with field labels", "-Address Book", "-Phone Book"};
    for (const char* report : reports) theIniFile.WriteString((section + report).c_str(), "Fields", "1");
    theIniFile.WriteString((section + "x-Phone Book").c_str(), "Fields", "1");
    prompt.QueueAnswer(IDNO);
    EXPECT_FALSE(doc->OpenDatabase(missing.c_str(), nullptr, true));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], CanonicalDatabasePath(missing.c_str()).ToStdString() +
                                     " does not exist.  Would you like to create it now?");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(docHost.closed, 0);
    EXPECT_EQ(docHost.removed, CanonicalDatabasePath(missing.c_str()).ToStdString());
    EXPECT_EQ(theIniFile.GetInt(CanonicalDatabasePath(missing.c_str()).GetText(), "ListViewType", 0), 0);
    for (const char* report : reports) EXPECT_EQ(theIniFile.GetInt((section + report).c_str(), "Fields", 0), 0) << report;
    EXPECT_EQ(theIniFile.GetInt((section + "x-Phone Book").c_str(), "Fields", 0), 1);
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(doc->GetDatabasePath(), MString(path.c_str()));
    EXPECT_EQ(theDatabaseSection, openSection);
    EXPECT_EQ(view->GetListBox().GetRowCount(), rows);

    // Yes closes it and makes the new one.
    prompt.QueueAnswer(IDYES);
    EXPECT_TRUE(doc->OpenDatabase(missing.c_str(), nullptr, true));
    EXPECT_EQ(prompt.Texts().size(), 2u);
    EXPECT_TRUE(fs::exists(missing));
    EXPECT_EQ(view->GetListBox().GetRowCount(), 0);
    doc->SetHost(nullptr);
}

// A path longer than the system takes is refused at once, without repeating it, and the open
// database stays.
TEST_F(ListTest, OverlongPathIsRefusedBeforeAnyQuestion) {
    OpenWith(StandardContacts());
    const std::string longPath = DbPath(std::string(PATH_MAX, 'x') + ".db");
    EXPECT_FALSE(doc->OpenDatabase(longPath.c_str(), nullptr, true));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The database path is longer than the system allows.");
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(doc->GetDatabasePath(), MString(path.c_str()));
}

// A database not there under a name that cannot name its folder of tables ("..db", whose
// folder of tables would be the folder it is in) is not offered to be made: the name is refused
// at once, and the open database stays. (".db" is taken as ".db.db", as any name without an
// extension gets ".db".)
TEST_F(ListTest, AMissingDatabaseWhoseNameCannotNameItsTablesIsNotOfferedToBeMade) {
    OpenWith(StandardContacts());
    const std::string dotDb = DbPath("..db");
    EXPECT_FALSE(doc->OpenDatabase(dotDb.c_str(), nullptr, true));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind(CanonicalDatabasePath(dotDb.c_str()).ToStdString() +
                                          "\ncannot be the name of a database: ", 0),
              0u)
        << prompt.Texts()[0];
    EXPECT_FALSE(fs::exists(dotDb));
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(doc->GetDatabasePath(), MString(path.c_str()));
}

// A database in a folder this account may not enter is there all the same: it is not offered to
// be made anew (which could only fail), the message names the folder, and whether a database
// was open or not, nothing else changes.
TEST_F(ListTest, ADatabaseThisAccountMayNotReachIsNotOfferedToBeMade) {
    OpenWith(StandardContacts());
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string target = (locked / "Phones.db").string();
    const std::string message =
        locked.string() + " exists, but this account may not read or write it.  Ask the owner of the database for access.";
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "a database open" : "none open");
        if (!open) doc->CloseDatabase();
        const size_t before = prompt.Texts().size();
        {
            AnotherAccount other;
            EXPECT_FALSE(doc->OpenDatabase(target.c_str(), nullptr, true));
        }
        ASSERT_GT(prompt.Texts().size(), before);
        EXPECT_EQ(prompt.Texts()[before], message);
        EXPECT_EQ(doc->IsOpen(), open);
        if (open) {
            EXPECT_EQ(doc->GetDatabasePath(), MString(path.c_str()));
        }
    }
    EXPECT_FALSE(fs::exists(locked / "Phones"));
    ::chmod(locked.c_str(), 0700);
}

TEST_F(ListTest, MissingDatabaseIsCreatedWithoutTheQuestion) {
    OpenWith(StandardContacts());
    RecordingDocHost docHost;
    doc->SetHost(&docHost);
    std::string fresh = DbPath("Fresh");
    EXPECT_TRUE(doc->OpenDatabase(fresh.c_str(), "New one", false));
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_TRUE(fs::exists(fresh + ".db"));
    EXPECT_EQ(docHost.status, CanonicalDatabasePath((fresh + ".db").c_str()).ToStdString() + " has been created.");
    EXPECT_EQ(view->GetListBox().GetRowCount(), 0);
    EXPECT_EQ(host.status, "0 of 0 records selected.");
    doc->SetHost(nullptr);
}

TEST_F(ListTest, CallsTypeOpensInNextCallOrderAndCategoriesReload) {
    auto contacts = StandardContacts();
    contacts[0].nextCall = static_cast<int32_t>(CalTime(0, 0, 12, 1, 1, 2000).GetTime());
    OpenWith(contacts);
    SetDatabaseInt(kListViewType, kListCalls);
    SetDatabaseInt(kListViewIndex, kSortCompany);
    SetDatabaseString(kListDateFrom, "1/1/1990");
    doc->CloseDatabase();
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    EXPECT_EQ(doc->GetListDatabase()->GetSortIndex(), kSortNextCall);
    EXPECT_EQ(doc->GetRecordDatabase()->GetSortIndex(), kSortNextCall);

    MStringArray chosen;
    chosen.FindOrAddString("C", false);
    chosen.SaveProfileSection(&theIniFile, CategoryListSection().GetText());
    SetDatabaseInt(kListViewType, kListCategories);
    SetDatabaseInt(kCategoryIndex, kSortCompany);
    doc->CloseDatabase();
    EXPECT_EQ(theDatabaseSection, ListProductSection());
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    EXPECT_EQ(doc->GetListDatabase()->GetSortIndex(), kSortCompany);
    ASSERT_EQ(doc->GetChosenCategories().GetSize(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[C]", "Morris"}));
}

TEST_F(ListTest, ViewMenuChoicesWriteTheirSettings) {
    OpenWith(StandardContacts());
    view->OnViewByCompany();
    EXPECT_EQ(GetDatabaseInt(kListViewIndex, -1), kSortCompany);
    EXPECT_EQ(doc->GetListDatabase()->GetSortIndex(), kSortCompany);
    view->OnViewAllCategories();
    EXPECT_EQ(view->GetListType(), kListCategories);
    MStringArray stored;
    stored.LoadProfileSection(&theIniFile, CategoryListSection().GetText());
    EXPECT_EQ(stored.GetSize(), 3);
    view->OnViewByLastName();
    EXPECT_EQ(view->GetListType(), kListAll);
    EXPECT_EQ(doc->GetListDatabase()->GetSortIndex(), kSortName);
    view->OnViewRecentCategories();
    EXPECT_EQ(view->GetListType(), kListCategories);
    EXPECT_EQ(doc->GetChosenCategories().GetSize(), 3);
}

// The category lists' chosen names follow a category renamed, merged or deleted, through
// either record-access object: those kept in the settings and those a script chose for the list
// shown (which the settings do not keep), whatever their letter case. A merged name stays
// once, where it stood first.
TEST_F(ListTest, ChosenCategoriesFollowRenamedMergedAndDeletedCategories) {
    OpenWith(StandardContacts());
    MStringArray shown, kept;
    for (const char* name : {"b", "A", "C"}) shown.AddString(MString(name));
    for (const char* name : {"C", "a", "B"}) kept.AddString(MString(name));
    kept.SaveProfileSection(&theIniFile, CategoryListSection().GetText());
    doc->SetCategoryListView(0, shown);
    auto names = [](const MStringArray& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetSize(); ++i) out.push_back(list.GetStringAt(i)->ToStdString());
        return out;
    };
    auto stored = [&] {
        MStringArray list;
        list.LoadProfileSection(&theIniFile, CategoryListSection().GetText());
        return names(list);
    };
    const struct {
        const char* what;
        std::function<bool()> change;
        std::vector<std::string> shown, kept;
    } steps[] = {
        {"A renamed", [&] { return doc->GetListDatabase()->RenameCategory("a", "\xC5\x81\xC3\x93" "D\xC5\xB9"); },
         {"b", "\xC5\x81\xC3\x93" "D\xC5\xB9", "C"}, {"C", "\xC5\x81\xC3\x93" "D\xC5\xB9", "B"}},
        {"B merged into C", [&] { return doc->GetRecordDatabase()->RenameCategory("B", "c"); },
         {"C", "\xC5\x81\xC3\x93" "D\xC5\xB9"}, {"C", "\xC5\x81\xC3\x93" "D\xC5\xB9"}},
        {"the renamed one deleted",
         [&] {
             ADatabase& db = *doc->GetListDatabase();
             return db.DeleteCategory(db.FindCategory("\xC5\x82\xC3\xB3" "d\xC5\xBA"));
         },
         {"C"}, {"C"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.change());
        EXPECT_EQ(names(doc->GetChosenCategories()), step.shown);
        EXPECT_EQ(stored(), step.kept);
    }
    // The list shown after the changes: each record under its category's name of today.
    doc->ReloadListView(kHintListChanged);
    EXPECT_EQ(Rows()[0], "[C]");
}

TEST_F(ListTest, RecordOperationsReachTheList) {
    OpenWith(StandardContacts());
    EXPECT_EQ(doc->GetListItemCount(), 8);
    EXPECT_EQ(doc->GetListViewType(), kListAll);
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName("Nash");
    ASSERT_TRUE(doc->InsertRecord(r, true));
    EXPECT_EQ(doc->GetListItemCount(), 9);
    EXPECT_TRUE(doc->ShowRecordInList(r.GetId(), true));
    EXPECT_EQ(doc->GetListSelCount(), 1);
    MStringArray types;
    doc->GetPhoneTypeNames(&types);
    doc->GetPhoneTypeNames(nullptr);
    int sameStamp = 0;
    EXPECT_EQ(doc->FindMatchingRecord(r, &sameStamp), r.GetId());
    doc->ClearListView();
    EXPECT_EQ(doc->GetListViewType(), kListAll);
    EXPECT_EQ(doc->GetListItemCount(), 0);
    EXPECT_FALSE(doc->ShowRecordInList(r.GetId(), true));
    doc->SetListView(view.get());
}

}  // namespace
