// Replace All, Assign Categories and Delete Selections write their records in groups, one
// transaction each: a program killed in the middle of a group keeps every group committed before
// and nothing of the one in flight, and while a group is in flight its records stay locked
// against other programs, which still read them as they were. The run that is killed is this test program again, started
// for its hidden child test with its part in the environment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "database/AWriteGroup.h"
#include "database/ADetailTables.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/ADeleteSelectionsJob.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AReplaceJob.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

using testsupport::Touch;
using testsupport::WaitForFile;

constexpr int kGroupContacts = 40;
constexpr int kGroupSize = 10;
// The write the child stops in: the fifth of its third group.
constexpr int kStopAtWrite = 25;
// The step of a record write it stops in: the last of a change (before anything is committed),
// the one of a delete after the detail rows and before the contact row.
int g_stopStep = 6;
constexpr int32_t kGroupFirstName = 5;

std::filesystem::path g_groupSignals;
int g_groupWrites = 0;

// Stops the child in the last step of its kStopAtWrite-th record write, before anything of
// that write's group is committed.
void StopInGroup(int step) {
    if (step != g_stopStep || ++g_groupWrites != kStopAtWrite) return;
    Touch(g_groupSignals / "middle");
    for (;;) pause();
}

// The child stopped in its group, killed when the case ends however it ends.
struct StoppedChild {
    pid_t pid = -1;
    ~StoppedChild() { Kill(); }
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        testsupport::WaitChild(pid);
        pid = -1;
    }
};

std::string GroupName(int i) {
    std::string n = std::to_string(i);
    return "Name" + std::string(2 - n.size(), '0') + n;
}

}  // namespace

// The child's part: the run named by its role over the entire database, in groups of
// kGroupSize records that no clock ends, until StopInGroup stops it.
TEST(GroupChild, DISABLED_Run) {
    const std::string role = getenv("ORLOTVN_CHILD_ROLE");
    const std::string path = getenv("ORLOTVN_CHILD_DB");
    g_groupSignals = getenv("ORLOTVN_CHILD_SIGNALS");
    LocateIniFiles();
    auto engine = std::make_unique<ADBEngine>();
    theDBEngine = engine.get();
    engine->SetNetDir(getenv("ORLOTVN_CHILD_NET"));
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(engine->OpenDatabase());
    AUserRights rights;
    rights.SetAll();
    theUserRights = &rights;
    MScriptedPrompt prompt;
    theDatabaseSection = CanonicalDatabasePath(path.c_str());
    ADatabaseDoc doc;
    ADatabaseView view;
    view.OnInitialUpdate(&doc);
    ASSERT_TRUE(doc.OpenDatabase(path.c_str(), nullptr, false));
    ADatabase::theWriteStepHook = StopInGroup;
    const auto never = std::chrono::hours(1);
    if (role == "delete") {
        g_stopStep = 2;
        view.GetListBox().SetSel(-1, true);
        ADeleteSelectionsJob job(*view.GetListDatabase(), view.GetListBox());
        job.WriteGroup().SetLimits(kGroupSize, never);
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
    } else if (role == "assign") {
        AAssignCategoriesJob job(*view.GetListDatabase(), view.GetListBox(), AAssignCategoriesJob::kEntireDatabase,
                                 {MString("Golf")});
        job.WriteGroup().SetLimits(kGroupSize, never);
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
    } else {
        AFindChoices choices;
        choices.text = "First";
        choices.fieldCode = kGroupFirstName;
        choices.scope = AFindSpec::kEntireDatabase;
        AReplaceJob job(*view.GetListDatabase(), view.GetListBox(), BuildFindSpec(choices, false), "Given");
        job.WriteGroup().SetLimits(kGroupSize, never);
        job.SetReplaceAll(true);
        job.Start();
        while (job.GetState() == AReplaceJob::State::Scanning || job.GetState() == AReplaceJob::State::AtMatch) {
            if (job.GetState() == AReplaceJob::State::Scanning) job.ScanStep();
            else job.Replace();
        }
    }
    ADD_FAILURE() << "the run was not stopped";
}

namespace {

class ListJobGroupsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        std::vector<TestContact> contacts;
        m_names.reserve(kGroupContacts);
        for (int i = 0; i < kGroupContacts; ++i) m_names.push_back(GroupName(i));
        for (int i = 0; i < kGroupContacts; ++i) contacts.push_back({m_names[size_t(i)].c_str(), "First", "", {"K"}, 0});
        OpenWith(contacts);
    }
    std::vector<std::string> m_names;
};

TEST_F(ListJobGroupsTest, AProgramKilledInAGroupKeepsTheGroupsBeforeAndNothingOfThatOne) {
    struct Case {
        const char* role;
        // Whether the stored record shows the run's change.
        std::function<bool(MRecord&)> changed;
    } cases[] = {
        {"assign", [](MRecord& r) { return r.FindCategory("GOLF") >= 0; }},
        {"replace", [](MRecord& r) { return std::string(r.GetFirstName()) == "Given"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const std::filesystem::path signals = dir / (std::string("signals-") + c.role);
        std::filesystem::create_directories(signals);
        // The database as it was made, for each run.
        const std::string copy = (dir / (std::string(c.role) + ".db")).string();
        {
            ADBFileSet from(path.c_str());
            ASSERT_TRUE(from.CopyTo(copy.c_str()));
        }
        StoppedChild child;
        child.pid = testsupport::StartChildTest(
            "GroupChild.DISABLED_Run", {"ORLOTVN_CHILD_ROLE=" + std::string(c.role), "ORLOTVN_CHILD_DB=" + copy,
                                        "ORLOTVN_CHILD_NET=" + (dir / "net").string(),
                                        "ORLOTVN_CHILD_SIGNALS=" + signals.string()});
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(WaitForFile(signals / "middle"));
        {
            ADBFileSet files(copy.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            // The records of the group in flight, the one being written too, are held by the
            // child and still read as they were; those it has not reached are free.
            for (int i : {20, 23, kStopAtWrite - 1}) {
                SCOPED_TRACE(i);
                double id = 0;
                MRecord r;
                r.SetIgnoreRights(1);
                ASSERT_TRUE(db.GoToPosition(uint32_t(i + 1)));
                id = db.GetCurrentId();
                ASSERT_TRUE(db.ReadRecord(r, id));
                EXPECT_EQ(r.GetLastName(), m_names[size_t(i)]);
                EXPECT_FALSE(c.changed(r));
                EXPECT_FALSE(db.LockRecord(id));
            }
            ASSERT_TRUE(db.GoToPosition(kStopAtWrite + 2));
            EXPECT_TRUE(db.LockRecord(db.GetCurrentId()));
            db.Unlock();
        }
        child.Kill();
        ADBFileSet files(copy.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        ASSERT_EQ(db.GetRecordCount(), uint32_t(kGroupContacts));
        int changed = 0;
        for (int i = 0; i < kGroupContacts; ++i) {
            ASSERT_TRUE(db.GoToPosition(uint32_t(i + 1)));
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.ReadRecord(r, db.GetCurrentId()));
            EXPECT_EQ(r.GetLastName(), m_names[size_t(i)]);
            // Two whole groups, in the order of the run.
            EXPECT_EQ(c.changed(r), i < 2 * kGroupSize) << m_names[size_t(i)];
            changed += c.changed(r) ? 1 : 0;
        }
        EXPECT_EQ(changed, 2 * kGroupSize);
        // The killed program's locks went with it.
        ASSERT_TRUE(db.GoToPosition(kStopAtWrite));
        EXPECT_TRUE(db.LockRecord(db.GetCurrentId()));
        db.Unlock();
    }
}

// A group ends by its number of records or its age, and whatever ends the run (its end, Cancel,
// a question about a held record) commits the group in flight first; the counts are those of
// the records committed.
TEST_F(ListJobGroupsTest, GroupsEndByCountAndAgeAndBeforeTheRunEnds) {
    ADatabase& db = *view->GetListDatabase();
    auto now = std::chrono::steady_clock::time_point{};
    {
        AAssignCategoriesJob job(db, view->GetListBox(), AAssignCategoriesJob::kEntireDatabase, {MString("Golf")});
        job.WriteGroup().SetLimits(kGroupSize, std::chrono::seconds(1));
        job.WriteGroup().SetClock([&] { return now; });
        ASSERT_TRUE(job.Start());
        for (int i = 0; i < 15; ++i) ASSERT_TRUE(job.Step());
        // One group full, five records in the next.
        EXPECT_EQ(job.WriteGroup().Committed(), 1u);
        EXPECT_EQ(job.WriteGroup().Held(), 5u);
        EXPECT_TRUE(db.InBulk());
        now += std::chrono::seconds(1);
        ASSERT_TRUE(job.Step());
        // Old enough: committed at the next step.
        EXPECT_EQ(job.WriteGroup().Committed(), 2u);
        EXPECT_EQ(job.GetChanged(), 16);
        while (job.Step()) {
        }
        EXPECT_FALSE(db.InBulk());
        EXPECT_EQ(job.GetChanged(), kGroupContacts);
    }
    {
        // Cancel between steps keeps what was written.
        AFindChoices choices;
        choices.text = "First";
        choices.fieldCode = kGroupFirstName;
        choices.scope = AFindSpec::kEntireDatabase;
        AReplaceJob job(db, view->GetListBox(), BuildFindSpec(choices, false), "Given");
        job.WriteGroup().SetLimits(kGroupSize, std::chrono::hours(1));
        job.SetReplaceAll(true);
        job.Start();
        while (job.GetReplacements() < 7) {
            if (job.GetState() == AReplaceJob::State::Scanning) job.ScanStep();
            else job.Replace();
        }
        EXPECT_TRUE(db.InBulk());
        job.Cancel();
        EXPECT_FALSE(db.InBulk());
        EXPECT_EQ(job.GetReplacements(), 7);
        EXPECT_EQ(job.GetChangedRecords(), 7);
    }
    int given = 0;
    for (const std::string& name : m_names) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, ids[name]));
        given += std::string(r.GetFirstName()) == "Given" ? 1 : 0;
    }
    EXPECT_EQ(given, 7);
}

}  // namespace

// Delete Selections, killed in a group: it deletes from the bottom of the list, so the groups
// committed are the last twenty records, the group in flight (rows 19 to 15, the last of them
// half deleted) is held by the child and still there for others, and after the kill it is
// there whole, with its detail rows.
TEST_F(ListJobGroupsTest, DeleteSelectionsKilledInAGroupKeepsTheGroupInFlightWhole) {
    const std::filesystem::path signals = dir / "signals-delete";
    std::filesystem::create_directories(signals);
    const std::string copy = (dir / "delete.db").string();
    {
        ADBFileSet from(path.c_str());
        ASSERT_TRUE(from.CopyTo(copy.c_str()));
    }
    StoppedChild child;
    child.pid = testsupport::StartChildTest(
        "GroupChild.DISABLED_Run", {"ORLOTVN_CHILD_ROLE=delete", "ORLOTVN_CHILD_DB=" + copy,
                                    "ORLOTVN_CHILD_NET=" + (dir / "net").string(),
                                    "ORLOTVN_CHILD_SIGNALS=" + signals.string()});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(WaitForFile(signals / "middle"));
    const int inFlight = kGroupContacts - kStopAtWrite;  // the record being deleted: row 15
    {
        ADBFileSet files(copy.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        // Nothing is committed of the group in flight: every record is there for others.
        EXPECT_EQ(db.GetRecordCount(), uint32_t(kGroupContacts - 2 * kGroupSize));
        for (int i : {inFlight, inFlight + 2, 2 * kGroupSize - 1}) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(db.GoToPosition(uint32_t(i + 1)));
            const double id = db.GetCurrentId();
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.ReadRecord(r, id));
            EXPECT_EQ(r.GetLastName(), m_names[size_t(i)]);
            EXPECT_FALSE(db.LockRecord(id));
        }
        ASSERT_TRUE(db.GoToPosition(uint32_t(inFlight)));
        EXPECT_TRUE(db.LockRecord(db.GetCurrentId()));
        db.Unlock();
    }
    child.Kill();
    ADBFileSet files(copy.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    ASSERT_EQ(db.GetRecordCount(), uint32_t(2 * kGroupSize));
    for (int i = 0; i < 2 * kGroupSize; ++i) {
        ASSERT_TRUE(db.GoToPosition(uint32_t(i + 1)));
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, db.GetCurrentId()));
        EXPECT_EQ(r.GetLastName(), m_names[size_t(i)]);
        // The half-deleted record has its category back.
        EXPECT_EQ(r.GetCategoryCount(), 1) << m_names[size_t(i)];
    }
}

// Delete Selections in groups deletes exactly the selected records with their telephone
// numbers, user fields and category links; a group ends by its count, Cancel between steps keeps
// every record deleted so far (the group in flight is committed) and the list and its counts
// follow the records committed.
TEST_F(ListJobGroupsTest, DeleteSelectionsInGroupsDeletesExactlyTheSelectionWithItsDetails) {
    ADatabase& db = *view->GetListDatabase();
    // Every contact gets two numbers and a user field besides its category.
    for (const std::string& name : m_names) {
        ChangeContact(name, [](MRecord& r) {
            r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 0, 0, 0, "1", ""));
            r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, "2", ""));
            r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "May"));
        });
    }
    ADatabaseListBox& list = view->GetListBox();
    std::vector<int> rows;
    for (int row = 1; row < kGroupContacts; row += 2) rows.push_back(row);  // every odd row
    list.SetSel(-1, false);
    list.SelectRows(rows);
    auto now = std::chrono::steady_clock::time_point{};
    {
        ADeleteSelectionsJob job(db, list);
        job.WriteGroup().SetLimits(kGroupSize / 2, std::chrono::seconds(1));
        job.WriteGroup().SetClock([&] { return now; });
        ASSERT_TRUE(job.Start());
        EXPECT_EQ(job.GetToDelete(), kGroupContacts / 2);
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(job.Step());
        // One group of five committed and out of the list; two records in the next, still listed.
        EXPECT_EQ(job.WriteGroup().Committed(), 1u);
        EXPECT_EQ(job.WriteGroup().Held(), 2u);
        EXPECT_EQ(job.GetDeleted(), 5);
        EXPECT_EQ(list.GetRowCount(), kGroupContacts - 5);
        EXPECT_EQ(list.GetSelectedCount(), kGroupContacts / 2 - 5);
        // Cancel between steps: the group in flight is committed.
        EXPECT_TRUE(job.Finish());
        EXPECT_FALSE(db.InBulk());
        EXPECT_EQ(job.GetDeleted(), 7);
        EXPECT_EQ(job.GetProcessed(), 7);
        EXPECT_TRUE(job.GetFailedIds().empty());
    }
    // The last seven odd rows went, with nothing else.
    std::vector<std::string> expected;
    for (int i = 0; i < kGroupContacts; ++i)
        if (i % 2 == 0 || i < kGroupContacts - 14) expected.push_back(m_names[size_t(i)]);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(db.GetRecordCount(), uint32_t(kGroupContacts - 7));
    EXPECT_EQ(list.GetSelectedCount(), kGroupContacts / 2 - 7);
    for (int row = 0; row < list.GetRowCount(); ++row)
        EXPECT_EQ(list.GetSel(row), row % 2 == 1 && row < kGroupContacts - 14) << row;
    // The rest of the selection, to the end.
    {
        ADeleteSelectionsJob job(db, list);
        job.WriteGroup().SetLimits(kGroupSize / 2, std::chrono::hours(1));
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
        EXPECT_EQ(job.GetDeleted(), kGroupContacts / 2 - 7);
    }
    expected.clear();
    for (int i = 0; i < kGroupContacts; i += 2) expected.push_back(m_names[size_t(i)]);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(db.GetRecordCount(), uint32_t(kGroupContacts / 2));
    // Exactly the detail rows of the records left remain.
    ADBFileSet& files = db.GetFiles();
    APhoneTable phones(StandardDatabase(), files);
    AFieldTable fields(StandardDatabase(), files);
    ACategoryLinkTable links(StandardDatabase(), files);
    ASSERT_TRUE(phones.Open() && fields.Open() && links.Open());
    EXPECT_EQ(phones.GetRecordCount(), uint32_t(kGroupContacts));
    EXPECT_EQ(fields.GetRecordCount(), uint32_t(kGroupContacts / 2));
    for (const std::string& name : expected) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, ids[name]));
        EXPECT_EQ(r.GetPhoneCount(), 2) << name;
        EXPECT_EQ(r.GetUserFieldCount(), 1) << name;
    }
}
