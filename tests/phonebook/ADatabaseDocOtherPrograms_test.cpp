// Another program deletes or changes the record this program shows, in each list type: the
// change is met once. The List window shows the records that are there (a Rolodex page left
// empty shows its empty page, an emptied call range says so once and turns into all records),
// the Record window steps back from a record that is gone and shows a changed one as it
// stands, at most one message comes, and looking again meets nothing. Until then the windows'
// upkeep (the commands' states, the rows painted) says nothing of the record gone under them.
// The other program is this test program again, started for its hidden child test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "phonebook/ARecordView.h"
#include "resources/resource_ids.h"
#include "tests/database/DbTestSupport.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

using Names = std::vector<std::string>;

// The other program's part: deletes the record ORLOTVN_CHILD_ID, or gives it the first name
// ORLOTVN_CHILD_NAME, and ends.
TEST(OtherProgramChild, DISABLED_Run) {
    LocateIniFiles();
    auto engine = dbtest::StartEngine(getenv("ORLOTVN_CHILD_NET"));
    ASSERT_TRUE(engine);
    {
        ADBFileSet files(getenv("ORLOTVN_CHILD_DB"));
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        const double id = std::atof(getenv("ORLOTVN_CHILD_ID"));
        const std::string name = getenv("ORLOTVN_CHILD_NAME");
        if (name.empty()) {
            ASSERT_TRUE(db.DeleteRecord(id));
        } else {
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.ReadRecord(r, id));
            r.SetFirstName(name.c_str());
            ASSERT_TRUE(db.UpdateRecord(r));
        }
        db.Close();
    }
    dbtest::StopEngine(engine);
}

class RecordHost : public ARecordViewHost {
public:
    void SetCaption(const char* text) override { caption = text; }
    std::string caption;
};

// Next-call dates of the contacts: the calls ranges pick them.
const CalTime kDay1(0, 0, 10, 9, 3, 2031);
const CalTime kDay2(0, 0, 10, 10, 3, 2031);
const CalTime kDay3(0, 0, 10, 11, 3, 2031);

class OtherProgramTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        record.SetHost(&recordHost);
    }
    void TearDown() override {
        record.OnDestroy();
        ListTest::TearDown();
    }
    void Open(const std::string& name = "Contacts.db") {
        OpenWith({
            {"Adams", "Ann", "", {"A"}, static_cast<int32_t>(kDay1.GetTime())},
            {"Baker", "Bob", "", {"A", "B"}, 0},
            {"Brooks", "Bea", "", {}, 0},
            {"Clark", "Cid", "", {"B"}, static_cast<int32_t>(kDay2.GetTime())},
            {"Tanaka", "Yuki", "", {"B"}, 0},
            {"Young", "Yul", "", {"C"}, static_cast<int32_t>(kDay3.GetTime())},
        }, kListAll, name);
        record.OnInitialUpdate(doc.get());
    }
    void Close() {
        record.OnDestroy();
        view.reset();
        doc.reset();
        ClearListCache();
    }
    // The user puts the List window's caret on the record's row; the Record window follows.
    void Show(const std::string& name) {
        const int row = view->FindListIndex(ids[name], 0);
        ASSERT_GE(row, 0) << name << " is not listed";
        view->SelectOnly(row);
        view->OnListSelChange();
        ASSERT_EQ(Shown(), name);
    }
    std::string Shown() { return record.GetCurrentId() == 0 ? "<new>" : NameOf(record.GetCurrentId()); }
    // The other program deletes the record (`firstName` empty) or renames it, and ends.
    void OtherProgram(const std::string& name, const std::string& firstName = "") {
        const pid_t child = testsupport::StartChildTest(
            "OtherProgramChild.DISABLED_Run",
            {"ORLOTVN_CHILD_DB=" + path, "ORLOTVN_CHILD_NET=" + (dir / "net").string(),
             "ORLOTVN_CHILD_ID=" + std::to_string(static_cast<int64_t>(ids[name])), "ORLOTVN_CHILD_NAME=" + firstName});
        ASSERT_GT(child, 0);
        const int status = testsupport::WaitChild(child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program failed";
    }
    // Asks every command state of both windows and paints every row, as the windows' upkeep
    // does over and over.
    void Upkeep() {
        for (int command : {kCmdRecordNew, kCmdRecordEdit, kCmdRecordDuplicate, kCmdRecordDelete, kCmdRecordSave,
                            kCmdRecordCancel, kCmdRecordPrevious, kCmdRecordNext, kCmdRecordPreviousLetter,
                            kCmdRecordNextLetter, kCmdRecordPrint, kCmdDialPrimary, kCmdCopyAddress})
            record.IsCommandEnabled(command);
        for (int command : {kCmdListSelectAll, kCmdListDeselectAll, kCmdListDeleteSelections, kCmdListView})
            view->IsCommandEnabled(command);
        MString t1, t2, t3;
        for (int row = 0; row < view->GetListBox().GetRowCount(); ++row) view->GetListBox().GetRowTexts(row, t1, t2, t3);
    }

    RecordHost recordHost;
    ARecordView record;
};

// A Rolodex page that held only the record shown: the check of the issue, at the core. The
// commands' states and the painted rows read the order where the record stood, and said so
// in an engine message that their next look raised again, for ever.
TEST_F(OtherProgramTest, TheUpkeepOfTheWindowsSaysNothingOfARecordGoneUnderIt) {
    Open();
    SetDatabaseString(kListViewChar, "T");
    SetDatabaseInt(kListViewType, kListRolodex);
    doc->ReloadListView(kHintListChanged);
    ASSERT_EQ(Rows(), Names{"Tanaka"});
    ASSERT_EQ(Shown(), "Tanaka");
    OtherProgram("Tanaka");
    for (int look = 0; look < 3; ++look) Upkeep();
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
}

// Each list type with the record shown deleted by the other program, the last record of a
// category list, of a call range and of a current list among them: met once, with what the
// list then holds, the record the Record window then shows ("<new>": an empty new record) and
// the messages that came.
TEST_F(OtherProgramTest, ARecordDeletedElsewhereWhileShownIsMetOnceInEveryListType) {
    const std::string noCalls = MString(IDS_LIST_NO_CALLS).ToStdString();
    auto rolodex = [this](const char* letter) {
        return [this, letter] {
            SetDatabaseString(kListViewChar, letter);
            SetDatabaseInt(kListViewType, kListRolodex);
            doc->ReloadListView(kHintListChanged);
        };
    };
    auto calls = [this](const CalTime& from, const CalTime& thru) {
        return [this, from, thru] {
            ADatabaseView::WriteListDate(kListDateFrom, from);
            ADatabaseView::WriteListDate(kListDateThru, thru);
            SetDatabaseInt(kListViewType, kListCalls);
            doc->ReloadListView(kHintListChanged);
        };
    };
    auto categories = [this](std::vector<const char*> names) {
        return [this, names] {
            MStringArray chosen;
            for (const char* name : names) chosen.FindOrAddString(name, false);
            SetDatabaseString(kListViewResult, "Normal");
            doc->SetCategoryListView(0, chosen);
        };
    };
    // The list made of the selected rows of all records (Selections), or of every row (Queue).
    auto fromAll = [this](int type, std::vector<const char*> selected) {
        return [this, type, selected] {
            SetDatabaseInt(kListViewType, kListAll);
            doc->ReloadListView(kHintListChanged);
            view->GetListBox().SetSel(-1, false);
            for (const char* name : selected) view->GetListBox().SetSel(view->FindListIndex(ids[name], 0), true);
            SetDatabaseInt(kListViewType, type);
            doc->ApplyListViewChoice(type, nullptr);
        };
    };
    // Find's list: the records found, in the view's order, every one selected.
    auto found = [this](std::vector<const char*> names) {
        return [this, names] {
            ADBOrderList list;
            for (const char* name : names) list.Add(ADBOrderRecord(0, 0, ids[name]));
            view->SortResultList(list, false);
            view->ShowFoundList(list);
        };
    };
    const struct {
        const char* what;
        std::function<void()> list;
        const char* shown;  // the record shown, which the other program deletes
        Names rows;         // the list after the change was met
        const char* after;  // the record the Record window shows then
        std::vector<std::string> messages;
    } cases[] = {
        {"Rolodex page T, its only record", rolodex("T"), "Tanaka", {}, "<new>", {}},
        {"Rolodex page B, its last record", rolodex("B"), "Brooks", {"Baker"}, "Baker", {}},
        {"Rolodex page B, its first record", rolodex("B"), "Baker", {"Brooks"}, "Brooks", {}},
        {"all records", [] {}, "Clark", {"Adams", "Baker", "Brooks", "Tanaka", "Young"}, "Brooks", {}},
        {"all records, the first", [] {}, "Adams", {"Baker", "Brooks", "Clark", "Tanaka", "Young"}, "Baker", {}},
        {"categories, the last record", categories({"A", "B"}), "Tanaka",
         {"[A]", "Adams", "Baker", "[B]", "Baker", "Clark"}, "Clark", {}},
        {"categories, a group left empty", categories({"A", "C"}), "Young", {"[A]", "Adams", "Baker", "[C]"}, "Baker",
         {}},
        {"calls, the last of the range", calls(kDay1, kDay2), "Clark", {"Adams"}, "Adams", {}},
        {"calls, the range left empty", calls(kDay3, kDay3), "Young", {"Adams", "Baker", "Brooks", "Clark", "Tanaka"},
         "Adams", {noCalls}},
        {"current list after a find, its last record", found({"Baker", "Tanaka", "Young"}), "Young",
         {"Baker", "Tanaka"}, "Tanaka", {}},
        {"selections", fromAll(kListSelections, {"Adams", "Clark", "Tanaka"}), "Clark", {"Adams", "Tanaka"}, "Adams",
         {}},
        {"queue", fromAll(kListQueue, {}), "Baker", {"Adams", "Brooks", "Clark", "Tanaka", "Young"}, "Adams", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open("Case" + std::to_string(++n) + ".db");
        c.list();
        Show(c.shown);
        const size_t before = prompt.Texts().size();
        auto messages = [&] {
            const std::vector<std::string> all = prompt.Texts();
            return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end());
        };
        const int type = view->GetListType();
        OtherProgram(c.shown);
        // The windows' upkeep before the change is met says nothing.
        Upkeep();
        EXPECT_TRUE(messages().empty());

        EXPECT_TRUE(doc->MeetOtherPrograms());
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Shown(), c.after);
        EXPECT_EQ(record.GetEditMode(), std::string(c.after) == "<new>" ? kEditNew : kEditViewing);
        EXPECT_EQ(messages(), c.messages);
        if (c.messages.empty()) {
            EXPECT_EQ(view->GetListType(), type);
        }
        // The List window's line follows the Record window's record.
        if (std::string(c.after) != "<new>") {
            EXPECT_EQ(view->GetCurrentRecordId(), ids[c.after]);
            EXPECT_EQ(view->GetListBox().GetItemRecordId(view->GetListBox().GetCaretIndex()), ids[c.after]);
        }
        // Met once: nothing more comes, whatever the windows look at.
        EXPECT_FALSE(doc->MeetOtherPrograms());
        Upkeep();
        EXPECT_EQ(messages(), c.messages);
        Close();
    }
}

// The record shown changed by the other program: the Record window shows it as it stands and
// its row its texts anew, once, without a message, in a list of positions and in an explicit one.
TEST_F(OtherProgramTest, ARecordChangedElsewhereWhileShownIsShownAsItStands) {
    const struct {
        const char* what;
        int type;
    } cases[] = {{"all records", kListAll}, {"selections", kListSelections}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open("Changed" + std::to_string(++n) + ".db");
        if (c.type == kListSelections) {
            view->GetListBox().SetSel(-1, true);
            SetDatabaseInt(kListViewType, c.type);
            doc->ApplyListViewChoice(c.type, nullptr);
        }
        Show("Clark");
        Upkeep();
        ASSERT_GE(FindCachedRecord(ids["Clark"]), 0);
        const size_t before = prompt.Texts().size();
        OtherProgram("Clark", "Cyd");

        EXPECT_TRUE(doc->MeetOtherPrograms());
        EXPECT_EQ(Shown(), "Clark");
        EXPECT_EQ(record.GetEditMode(), kEditViewing);
        EXPECT_EQ(record.GetPage().GetText(IDC_REC_FIRST_NAME).ToStdString(), "Cyd");
        EXPECT_EQ(recordHost.caption, "Record - Cyd Clark");
        // Its row's texts are made anew as it is painted.
        EXPECT_EQ(FindCachedRecord(ids["Clark"]), -1);
        EXPECT_EQ(Rows(), (Names{"Adams", "Baker", "Brooks", "Clark", "Tanaka", "Young"}));
        EXPECT_EQ(view->GetCurrentRecordId(), ids["Clark"]);
        EXPECT_FALSE(doc->MeetOtherPrograms());
        EXPECT_EQ(prompt.Texts().size(), before);
        Close();
    }
}

// This program's own writes are no other program's: nothing is met after them. A record being
// edited here stays as it is typed while the other program deletes another one, whose row goes.
TEST_F(OtherProgramTest, OwnWritesAreNotMetAndAnEditInProgressIsLeftAlone) {
    Open();
    Show("Baker");
    record.OnControlText(IDC_REC_CITY, "Ogden");
    ASSERT_TRUE(record.OnCommand(kCmdRecordSave));
    MRecord added;
    added.SetIgnoreRights(1);
    added.SetLastName("Irwin");
    ASSERT_TRUE(doc->InsertRecord(added, true));
    ids["Irwin"] = added.GetId();
    EXPECT_FALSE(doc->MeetOtherPrograms());

    Show("Clark");
    record.OnControlText(IDC_REC_CITY, "Provo");
    ASSERT_EQ(record.GetEditMode(), kEditExisting);
    const size_t before = prompt.Texts().size();
    OtherProgram("Tanaka");
    EXPECT_TRUE(doc->MeetOtherPrograms());
    EXPECT_EQ(Rows(), (Names{"Adams", "Baker", "Brooks", "Clark", "Irwin", "Young"}));
    EXPECT_EQ(Shown(), "Clark");
    EXPECT_EQ(record.GetEditMode(), kEditExisting);
    EXPECT_TRUE(record.IsModified());
    EXPECT_EQ(record.GetPage().GetText(IDC_REC_CITY).ToStdString(), "Provo");
    EXPECT_EQ(view->GetCurrentRecordId(), ids["Clark"]);
    EXPECT_EQ(prompt.Texts().size(), before);
    ASSERT_TRUE(record.OnCommand(kCmdRecordSave));
    EXPECT_FALSE(doc->MeetOtherPrograms());
}

}  // namespace
