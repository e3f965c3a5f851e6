#pragma once
// A phone database with a few known contacts, opened by a document with its List window
// logic, and a host that records what the window would show.
#include <string>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"
#include "shell/ADdeServer.h"
#include "tests/support/TestSupport.h"

using testsupport::AnotherAccount;

// The main window as far as the script server sees it: the List window's side (`list`, none
// until set) and nothing more.
class ListOnlyDdeFrame : public ADdeFrame {
public:
    ADdeListView* GetListView() override { return list; }
    void SetStatusText(const char*) override {}
    bool DialNumber(const char*) override { return false; }
    bool DialSelection() override { return false; }
    void HangUp() override {}
    bool OpenDatabase(const char*) override { return false; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return false; }
    ADdeListView* list = nullptr;
};

// A started engine with its network control directory in a fresh folder, the standard
// database open and the current user's rights; `Create` makes a phone database in the folder.
class PhoneDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        std::filesystem::create_directories(dir / "net");
        std::filesystem::create_directories(dir / "tmp");
        theIniFile.WriteString("ORLO Telvan", "TempDir", (dir / "tmp").string().c_str());
        engine = std::make_unique<ADBEngine>();
        theDBEngine = engine.get();
        engine->SetNetDir((dir / "net").string().c_str());
        ASSERT_TRUE(engine->Start());
        ASSERT_TRUE(engine->OpenDatabase());
        theUserRights = &rights;
    }
    void TearDown() override {
        theUserRights = nullptr;
        engine.reset();
        theDBEngine = nullptr;
    }
    std::string DbPath(const std::string& name = "Contacts.db") const { return (dir / name).string(); }
    std::string Create(const std::string& name = "Contacts.db") {
        std::string p = DbPath(name);
        ADBFileSet files(p.c_str(), "Test database");
        EXPECT_TRUE(files.Create());
        return p;
    }

    // Some tests take a step as another account, which must reach the databases.
    testsupport::TempDir dir{"orlotvn-list", testsupport::Reach::EveryAccount};
    std::unique_ptr<ADBEngine> engine;
    AUserRights rights;
    MScriptedProgress progress;
};

class RecordingListHost : public AListViewHost {
public:
    void SetStatusText(const char* text) override { status = text; }
    void SetCaption(const char* text) override { caption = text; }
    void SetAlphabetBar(std::string_view letter) override { alphabet = letter; }
    bool EditLocateText(MString& text) override {
        editorOpened.push_back(text.ToStdString());
        if (locateAnswer.empty()) return false;
        text = locateAnswer.c_str();
        return true;
    }
    bool RunSelectRange(int count, int& from, int& to, bool& keep) override {
        rangeCount = count;
        if (rangeFrom == 0) return false;
        from = rangeFrom;
        to = rangeTo;
        keep = rangeKeep;
        return true;
    }
    // false holds the main window disabled, true gives a hold back.
    void EnableMainWindow(bool enable) override { mainWindowHolds += enable ? -1 : 1; }
    std::string status;
    std::string caption;
    std::string alphabet;
    int mainWindowHolds = 0;
    std::string locateAnswer;
    std::vector<std::string> editorOpened;
    int rangeCount = -1, rangeFrom = 0, rangeTo = 0;
    bool rangeKeep = false;
};

// One contact of the test database.
struct TestContact {
    const char* last;
    const char* first;
    const char* company;
    std::vector<const char*> categories;
    int32_t nextCall;  // 0: none
};

class ListTest : public PhoneDbTest {
protected:
    void SetUp() override {
        PhoneDbTest::SetUp();
        rights.SetAll();
        theListCacheSize = 200;
        ClearListCache();
    }
    void TearDown() override {
        view.reset();
        doc.reset();
        ClearListCache();
        PhoneDbTest::TearDown();
    }

    // Creates the database with the contacts and opens it in a document with a List view.
    void OpenWith(const std::vector<TestContact>& contacts, int listType = kListAll,
                  const std::string& name = "Contacts.db") {
        path = Create(name);
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            for (const TestContact& c : contacts) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(c.last);
                r.SetFirstName(c.first);
                r.SetCompany(c.company);
                for (const char* cat : c.categories) r.AddCategory(cat);
                r.SetNextCall(c.nextCall);
                ASSERT_TRUE(db.AddRecord(r));
                ids[c.last[0] ? c.last : c.company] = r.GetId();
            }
        }
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        SetDatabaseInt(kListViewType, listType);
        doc = std::make_unique<ADatabaseDoc>();
        view = std::make_unique<ADatabaseView>();
        view->SetHost(&host);
        view->OnInitialUpdate(doc.get());
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    }

    // The List window logic the helpers below look at.
    virtual ADatabaseView& TheView() { return *view; }

    // The last names (or companies) the rows show, captions in brackets.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        ADatabaseListBox& list = TheView().GetListBox();
        for (int i = 0; i < list.GetRowCount(); ++i) {
            if (list.IsCaption(i)) {
                out.push_back("[" + list.GetCaptionText(i).ToStdString() + "]");
                continue;
            }
            double id = list.GetItemRecordId(i);
            out.push_back(NameOf(id));
        }
        return out;
    }

    std::vector<int> SelectedRows() {
        std::vector<int> out;
        for (int i = 0; i < TheView().GetListBox().GetRowCount(); ++i)
            if (TheView().GetListBox().GetSel(i)) out.push_back(i);
        return out;
    }

    // Reads the contact stored under `name` (see `ids`), lets `change` edit it and stores it
    // again through the List window's database.
    void ChangeContact(const std::string& name, const std::function<void(MRecord&)>& change) {
        ADatabase& db = *view->GetListDatabase();
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, ids[name]));
        change(r);
        ASSERT_TRUE(db.UpdateRecord(r));
    }

    std::string NameOf(double id) {
        for (auto& [name, value] : ids)
            if (value == id) return name;
        return id == 0.0 ? "<none>" : "<?>";
    }

    std::string path;
    std::map<std::string, double> ids;
    RecordingListHost host;
    std::unique_ptr<ADatabaseDoc> doc;
    std::unique_ptr<ADatabaseView> view;
    MScriptedPrompt prompt;
    MScriptedBeep beep;
};

// The usual contacts: eight names over the alphabet, one company without a name.
inline std::vector<TestContact> StandardContacts() {
    return {
        {"Adams", "Ann", "", {"A", "B"}, 0},
        {"Baker", "Bob", "", {"A"}, 0},
        {"Clark", "Cid", "", {"B"}, 0},
        {"Miller", "Max", "", {}, 0},
        {"Morris", "Mo", "", {"C"}, 0},
        {"Young", "Yul", "", {}, 0},
        {"Zimmer", "Zoe", "", {}, 0},
        {"", "", "Acme", {}, 0},
    };
}
