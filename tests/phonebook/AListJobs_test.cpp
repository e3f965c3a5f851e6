// The List window's record jobs on a real phone database: Replace match by match and all at
// once, Assign Categories, the searches of the telephone numbers and user fields, and the
// storing of a Choose List View choice. Records another program holds are held by a second
// process.
#include <gtest/gtest.h>

#include <functional>

#include "database/ADBOrderRecord.h"
#include "database/AFieldRecord.h"
#include "database/APhoneRecord.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AListViewChoice.h"
#include "phonebook/AReplaceJob.h"
#include "tests/database/DbTestSupport.h"
#include "phonebook/ASearchTableJob.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook/LockHolderChild.h"

namespace {

using Names = std::vector<std::string>;
// Field codes for the fieldCode of a search: the tests pass 7 to search last names and 8 to search
// companies.
constexpr int32_t kLastName = 7, kCompany = 8, kCategoryField = 15;

// Gives every test the same four contacts, a list showing them and a helper process that can hold
// a record. The tests look a record up through ids, keyed by last name, so a contact is still
// found under its first name after Replace has renamed it.
class ListJobsTest : public ListTest {
protected:
    // The expected counts below rest on these names. Without regard to case they hold eight "a" (4
    // in Alabama, 1 in Baker, 1 in Clark, 2 in Xabab) and three "ab" (1 in Alabama, 2 in Xabab).
    // Two contacts share the company Acme and two have none, so a sort by company has ties. A new
    // or changed contact alters the summaries and totals in several tests.
    static std::vector<TestContact> Contacts() {
        return {
            {"Alabama", "Ann", "Acme", {"A"}, 0},
            {"Baker", "Bob", "", {}, 0},
            {"Clark", "Cid", "Acme", {"B"}, 0},
            {"Xabab", "Xia", "", {}, 0},
        };
    }
    void SetUp() override {
        ListTest::SetUp();
        OpenWith(Contacts());
    }
    // The stored names and categories back as they were, for the next case of a table.
    void Restore() {
        // Only last names and categories go back; a first name changed by a case stays changed.
        // Each contact must still exist, because a failed read ends this helper at once with the
        // later contacts not restored. A case that deletes a record therefore has to come last in
        // its table.
        ADatabase& db = *view->GetListDatabase();
        for (const TestContact& c : Contacts()) {
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.ReadRecord(r, ids[c.last]));
            r.SetLastName(c.last);
            r.RemoveAllCategories();
            for (const char* category : c.categories) r.AddCategory(category);
            ASSERT_TRUE(db.UpdateRecord(r));
        }
        // Index -1 addresses all rows, so no selection from an earlier case reaches the next one.
        // Callers that need a selection make it after Restore().
        view->GetListBox().SetSel(-1, false);
        // The rows may still show the names the last case wrote; RowOf() finds a contact by its
        // shown name, so the list is filled again.
        view->Refill(false, false);
    }
    void TearDown() override {
        // The other process works on this test's database, so it lets go before the base class
        // takes the fixture down.
        holder.Release();
        ListTest::TearDown();
    }

    // By default a search covers the current list and ignores case, which is why "a" also finds
    // the capital A of Alabama in most tests.
    AFindSpec Spec(const char* text, int32_t code, uint16_t scope = AFindSpec::kCurrentList, bool matchCase = false) {
        AFindChoices c;
        c.text = text;
        c.fieldCode = code;
        c.scope = scope;
        c.matchCase = matchCase;
        return BuildFindSpec(c, false);
    }

    // Runs a Replace All to its end.
    AReplaceJob::State ReplaceAll(AReplaceJob& job) {
        // Set before Start(), so the whole run is in Replace All mode. The job does not run by
        // itself: the loop below drives it, one ScanStep() while it scans and one Replace() at
        // each match, until it reports another state such as Done or Cancelled.
        job.SetReplaceAll(true);
        job.Start();
        // The bound turns an endless run into a test failure. Replacing "a" with "aa" would never
        // finish if the job searched its own replacement again.
        for (int guard = 0; guard < 10000; ++guard) {
            switch (job.GetState()) {
            case AReplaceJob::State::Scanning: job.ScanStep(); break;
            case AReplaceJob::State::AtMatch: job.Replace(); break;
            default: return job.GetState();
            }
        }
        ADD_FAILURE() << "the run never ended";
        return job.GetState();
    }

    // Reads the stored record afresh from the database, so the tests see what was written and not
    // what a job or the list holds in memory. Rights are ignored so that a restricted user's test
    // can still check every field.
    std::unique_ptr<MRecord> Read(const std::string& name) {
        auto r = std::make_unique<MRecord>();
        r->SetIgnoreRights(1);
        EXPECT_TRUE(view->GetListDatabase()->ReadRecord(*r, ids[name]));
        return r;
    }
    std::string Last(const std::string& name) { return Read(name)->GetLastName(); }
    std::vector<std::string> Categories(const std::string& name) {
        // Keeps the record alive while the reference below is used.
        auto owned = Read(name);
        MRecord& r = *owned;
        std::vector<std::string> out;
        for (int i = 0; i < r.GetCategoryCount(); ++i) out.push_back(r.GetCategory(i));
        return out;
    }
    // The rows are read anew on each call, since a refill can move a contact. A name that is not
    // in the list gives the row count, one past the last row.
    int RowOf(const std::string& name) {
        Names rows = Rows();
        return static_cast<int>(std::find(rows.begin(), rows.end(), name) - rows.begin());
    }
    // A lock taken by a separate process stands for another program's; it stays until
    // holder.Release(), which TearDown() calls in any case.
    void Hold(const std::string& name) { holder.Start("record", path, (dir / "net").string(), ids[name]); }

    // This initialiser runs when the fixture is constructed, before SetUp(), so dir must already
    // have its value by then.
    LockHolder holder{dir / "signals"};
};

// ---- Replace ------------------------------------------------------------------------------------

TEST_F(ListJobsTest, ReplaceAllRewritesEveryMatchOnceAndSumsUp) {
    // lastNames lists just the contacts worth checking in a case; the summary covers the rest
    // through its totals. With "a" to "aa", Alabama's four matches give "aalaabaamaa", and 4 + 1 +
    // 1 + 2 makes the 8 changes. With case matched, the capital A stays and the total is 7.
    struct Case {
        const char* find;
        const char* with;
        bool matchCase;
        std::map<std::string, std::string> lastNames;
        std::string summary;
    } cases[] = {
        // A replacement that holds the search text is never searched again.
        {"a", "aa", false, {{"Alabama", "aalaabaamaa"}, {"Baker", "Baaker"}, {"Clark", "Claark"}, {"Xabab", "Xaabaab"}},
         "8 change(s) were made in 4 record(s).  4 record(s) searched."},
        // After text is removed the search goes on at the place of the removal: "abab" goes whole.
        {"ab", "", false, {{"Xabab", "X"}, {"Alabama", "Alama"}}, "3 change(s) were made in 2 record(s).  4 record(s) searched."},
        {"a", "o", true, {{"Alabama", "Alobomo"}, {"Baker", "Boker"}}, "7 change(s) were made in 4 record(s).  4 record(s) searched."},
        {"zzz", "y", false, {{"Alabama", "Alabama"}}, "No records were found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        // Each case starts from the stored names.
        Restore();
        // Takes the place of the message boxes and records them. A new one for each case keeps the
        // texts of earlier cases out of the count below.
        MScriptedPrompt answers;
        AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec(c.find, kLastName, AFindSpec::kCurrentList, c.matchCase), c.with);
        EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Done);
        for (const auto& [name, last] : c.lastNames) EXPECT_EQ(Last(name), last) << name;
        job.ShowSummary();
        // Exactly one message: the run itself asked nothing and the summary is a single box.
        ASSERT_EQ(answers.Texts().size(), 1u);
        EXPECT_EQ(answers.Texts()[0], c.summary);
        // The mask leaves only the icon bits of the style, so the buttons are not part of this
        // check.
        EXPECT_EQ(answers.Requests()[0].style & MB_ICONMASK, MB_ICONINFORMATION);
    }
}

// On a secured database where the user may only read companies, Replace finds the company but
// changes nothing in it; the names it may change are replaced.
TEST_F(ListJobsTest, ReplaceLeavesFieldsTheUserMayOnlyReadAlone) {
    dbtest::SecureForCurrentUser(path, {{kRightCompany, kFieldReadOnly}}, rights);
    // Without this check the test could fail later for a reason that has nothing to do with
    // Replace, namely that the restriction never took hold.
    ASSERT_TRUE(rights.IsFieldReadOnly(kRightCompany));
    {
        MScriptedPrompt answers;
        AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("Acme", kCompany), "Zeta");
        ReplaceAll(job);
    }
    EXPECT_STREQ(Read("Alabama")->GetCompany(), "Acme");
    EXPECT_STREQ(Read("Clark")->GetCompany(), "Acme");
    MScriptedPrompt answers;
    AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("a", kLastName), "o");
    EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Done);
    EXPECT_EQ(Last("Baker"), "Boker");
    // Alabama's record has now been written for its new last name. The company must have come
    // through that write unchanged too.
    EXPECT_STREQ(Read("Alabama")->GetCompany(), "Acme");
}

TEST_F(ListJobsTest, ReplaceOneByOneCountsChangesPerRecordAndSkippedMatches) {
    AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("a", kLastName), "e");
    job.Start();
    std::vector<std::pair<std::string, int>> shown;
    // Replace the first two matches of Alabama, skip the rest, replace one in Baker.
    int replaced = 0;
    while (job.GetState() == AReplaceJob::State::Scanning || job.GetState() == AReplaceJob::State::AtMatch) {
        if (job.GetState() == AReplaceJob::State::Scanning) {
            job.ScanStep();
            continue;
        }
        // Noted before the match is dealt with, because Replace() and FindNext() both move the job
        // on to another match or record.
        shown.emplace_back(job.GetRecordName().ToStdString(), job.GetMatchOffset());
        // The field text includes the replacements made so far, which tells the matches apart.
        // "Alabama" is replaced at offset 0 and gives "elabama"; that is replaced at offset 2 and
        // gives "elebama", which is not in the list, so its last two matches are skipped. Baker
        // takes the third replacement, and Clark and Xabab are passed over.
        bool replace = (job.GetFieldText() == MString("Alabama") || job.GetFieldText() == MString("elabama") ||
                        job.GetFieldText() == MString("Baker")) && replaced < 3;
        if (replace) {
            ++replaced;
            job.Replace();
        } else {
            job.FindNext();
        }
    }
    EXPECT_EQ(job.GetState(), AReplaceJob::State::Done);
    EXPECT_EQ(Last("Alabama"), "elebama");
    EXPECT_EQ(Last("Baker"), "Beker");
    EXPECT_EQ(job.GetReplacements(), 3);
    EXPECT_EQ(job.GetChangedRecords(), 2);
    // All four records count as processed, including the two whose matches were only skipped.
    EXPECT_EQ(job.GetProcessed(), 4);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], std::make_pair(std::string("Alabama, Ann"), 0));
}

TEST_F(ListJobsTest, ReplaceInSelectionsTouchesOnlySelectedRows) {
    // The selection has to be in place before the job is built with the list box and started.
    view->GetListBox().SetSel(RowOf("Clark"), true);
    MScriptedPrompt answers;
    AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("a", kLastName, AFindSpec::kSelections), "o");
    EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Done);
    EXPECT_EQ(Last("Clark"), "Clork");
    EXPECT_EQ(Last("Baker"), "Baker");

    // No row selected: nothing is searched.
    view->GetListBox().SetSel(-1, false);
    AReplaceJob none(*view->GetListDatabase(), view->GetListBox(), Spec("a", kLastName, AFindSpec::kSelections), "o");
    // With nothing to search, Start() itself already returns Done and no ScanStep() is needed.
    EXPECT_EQ(none.Start(), AReplaceJob::State::Done);
    none.ShowSummary();
    EXPECT_EQ(answers.Texts().back(), "No records were found.");
}

TEST_F(ListJobsTest, ReplaceLeavesFieldsTheUserMayOnlyReadAndSaysSo) {
    // The right is set directly on the rights object here; the database is not secured as in the
    // earlier test.
    rights.SetFieldRight(kRightLastName, 1);
    MScriptedPrompt answers;
    AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("Baker", kLastName, AFindSpec::kEntireDatabase), "Cook");
    EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Done);
    EXPECT_EQ(Last("Baker"), "Baker");
    EXPECT_EQ(job.GetFieldsKept(), 1);
    job.ShowSummary();
    // The kept field is reported first. The closing text says "changed" and not "found", because
    // Baker did match.
    EXPECT_EQ(answers.Texts(), (Names{"1 field(s) could not be changed: you may only read them.", "No records were changed."}));
}

TEST_F(ListJobsTest, ReplaceKeepsAnotherUsersChangeMadeWhileTheMatchWasShown) {
    // Another user's change to the contact's own fields or to its categories, saved while the
    // match was shown, is in the record the replacement writes.
    struct Case {
        // change is what the other user does to the record while the match is shown; check runs
        // after the replacement and looks for that change in the stored record.
        const char* what;
        std::function<void(MRecord&)> change;
        std::function<void()> check;
    } cases[] = {
        {"first name", [](MRecord& r) { r.SetFirstName("Cyd"); },
         [&] { EXPECT_STREQ(Read("Clark")->GetFirstName(), "Cyd"); }},
        {"category", [](MRecord& r) { r.AddCategory("Golf"); },
         [&] {
             auto cats = Categories("Clark");
             EXPECT_NE(std::find(cats.begin(), cats.end(), "GOLF"), cats.end());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("Clark", kLastName), "Clarke");
        // Not a Replace All: the run is driven only as far as the first match and then left there,
        // as when a user is looking at it.
        job.Start();
        while (job.GetState() == AReplaceJob::State::Scanning) job.ScanStep();
        ASSERT_EQ(job.GetState(), AReplaceJob::State::AtMatch);
        {
            // Another user's program changes the record while it is shown.
            ADatabase other(*doc->GetFileSet());
            ASSERT_TRUE(other.Open());
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(other.LockRecord(ids["Clark"]));
            ASSERT_TRUE(other.ReadRecord(r, ids["Clark"]));
            c.change(r);
            ASSERT_TRUE(other.UpdateRecord(r));
        }
        job.Replace();
        EXPECT_STREQ(Read("Clark")->GetLastName(), "Clarke");
        c.check();
        // A lock left behind after the replacement would keep other users out of the record.
        EXPECT_FALSE(view->GetListDatabase()->IsLocked());
    }
}

TEST_F(ListJobsTest, ReplaceAsksAboutARecordAnotherProgramHolds) {
    Hold("Baker");
    {
        MScriptedPrompt answers;
        // No gives up the held record alone. Alabama, Clark and Xabab are still replaced, so
        // Clark, which comes after Baker, shows that the run went on.
        answers.QueueAnswer(IDNO);
        AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("a", kLastName), "o");
        EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Done);
        EXPECT_EQ(Last("Baker"), "Baker");
        EXPECT_EQ(Last("Clark"), "Clork");
        EXPECT_EQ(job.GetSkipped(), 1);
        job.ShowSummary();
        // Three messages in order: the question about Baker, the count of records in use, and the
        // summary of the changes.
        ASSERT_EQ(answers.Texts().size(), 3u);
        EXPECT_EQ(answers.Texts()[0], "The record 'Baker, Bob' cannot be modified because it is currently locked by " +
                                          std::string(SecurityUserName().GetText()) + ".  Try again?");
        EXPECT_EQ(answers.Requests()[0].style, MB_YESNOCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(answers.Texts()[1], "1 record(s) could not be processed because they were in use by another user.");
    }
    {
        // Cancel at the question ends the run there.
        MScriptedPrompt answers;
        answers.QueueAnswer(IDCANCEL);
        // The search is for "Baker" this time, so the held record is the only match and the first
        // question comes there. The block above left its name unchanged.
        AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("Baker", kLastName), "Cook");
        EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Cancelled);
        EXPECT_EQ(Last("Baker"), "Baker");
    }
    // Once the other program lets go, Yes replaces.
    MScriptedPrompt answers;
    AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), Spec("Baker", kLastName), "Cook");
    // The job was built while the record was still held. The lock matters only when the job comes
    // to replace, so letting go before the run starts is enough.
    holder.Release();
    EXPECT_EQ(ReplaceAll(job), AReplaceJob::State::Done);
    EXPECT_EQ(Last("Baker"), "Cook");
}

// The entire database's records for a run are read in runs of ids: the order is the view's,
// whichever way it goes, as a walk from the first record shows it.
TEST_F(ListJobsTest, TheEntireDatabaseIsTakenInTheViewsOrderEitherWay) {
    ADatabase& db = *view->GetListDatabase();
    // Sorting by company puts contacts with the same company next to each other, so the comparison
    // also covers the order among ties: Alabama and Clark share Acme, Baker and Xabab have none.
    for (int sort : {kSortName, kSortCompany}) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(std::to_string(sort) + (ascending ? " ascending" : " descending"));
            ASSERT_TRUE(db.SetOrder(sort, ascending));
            std::vector<double> walked;
            for (bool at = db.GoFirst(); at; at = db.MoveNext()) walked.push_back(db.GetCurrentId());
            // Guards the comparison below: a walk that stopped early, or did not start, would be a
            // poor measure of the order.
            ASSERT_EQ(walked.size(), Contacts().size());
            EXPECT_EQ(ScopeRecordIds(db, view->GetListBox(), AFindSpec::kEntireDatabase), walked);
        }
    }
    // Puts the order back to ascending by name after the last, descending pass.
    ASSERT_TRUE(db.SetOrder(kSortName, true));
}

// ---- Assign Categories ----------------------------------------------------------------------------

TEST_F(ListJobsTest, AssignCategoriesGoesToTheChosenScope) {
    // selected holds the names to select first and stays empty for the scopes that do not depend
    // on a selection. changed names the records that must have the new categories afterwards; the
    // others must not have them.
    struct Case {
        uint16_t scope;
        std::vector<std::string> selected;
        Names changed;
    } cases[] = {
        {AAssignCategoriesJob::kSelections, {"Baker", "Xabab"}, {"Baker", "Xabab"}},
        {AAssignCategoriesJob::kCurrentList, {}, {"Alabama", "Baker", "Clark", "Xabab"}},
        {AAssignCategoriesJob::kEntireDatabase, {}, {"Alabama", "Baker", "Clark", "Xabab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        Restore();
        // Comes after Restore(), which clears the selection and fills the list again.
        for (const std::string& name : c.selected) view->GetListBox().SetSel(RowOf(name), true);
        // Two names come out of this text: the blanks around "Golf" are dropped, and so are the
        // empty line and the one holding only blanks.
        AAssignCategoriesJob job(*view->GetListDatabase(), view->GetListBox(), c.scope,
                                 AAssignCategoriesJob::CategoriesFromLines("  Golf \r\n\r\n   \r\nA very long category name here\r\n"));
        ASSERT_TRUE(job.Start());
        std::vector<int> percents;
        while (job.Step()) percents.push_back(job.GetPercent());
        // The Step() that ends the run returns false, so the loop does not record the percentage
        // it leaves; it is taken here.
        percents.push_back(job.GetPercent());
        EXPECT_EQ(percents.back(), 100);
        for (std::string name : {"Alabama", "Baker", "Clark", "Xabab"}) {
            auto cats = Categories(name);
            // The database keeps category names in capitals.
            bool golf = std::find(cats.begin(), cats.end(), "GOLF") != cats.end();
            bool expected = std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end();
            EXPECT_EQ(golf, expected) << name;
            // Names are cut to 24 characters.
            if (expected) {
                // "A very long category name here" is cut within "name": "A very long " is 12
                // characters, "category " makes 21, and "nam" makes 24.
                EXPECT_NE(std::find(cats.begin(), cats.end(), "A VERY LONG CATEGORY NAM"), cats.end());
            }
        }
    }
    // Text with nothing but blank lines gives no categories at all, not one empty name.
    EXPECT_TRUE(AAssignCategoriesJob::CategoriesFromLines(" \r\n  \n").empty());
}

// On a secured database where the user may only read categories, Assign Categories changes no
// record.
TEST_F(ListJobsTest, AssignCategoriesChangesNothingForAUserWhoMayOnlyReadCategories) {
    dbtest::SecureForCurrentUser(path, {{kRightCategory, kFieldReadOnly}}, rights);
    AAssignCategoriesJob job(*view->GetListDatabase(), view->GetListBox(), AAssignCategoriesJob::kEntireDatabase,
                             AAssignCategoriesJob::CategoriesFromLines("Golf"));
    ASSERT_TRUE(job.Start());
    while (job.Step()) {
    }
    for (const TestContact& c : Contacts()) {
        // The contacts' own categories are single capital letters, so they compare equal to the
        // stored form without conversion.
        const std::vector<std::string> expected(c.categories.begin(), c.categories.end());
        EXPECT_EQ(Categories(c.last), expected) << c.last;
    }
}

TEST_F(ListJobsTest, AssignCategoriesAsksAboutHeldRecordsAndLeavesThoseThatNeedNothing) {
    Hold("Clark");
    // Clark has "B" already: nothing to lock, no question.
    {
        MScriptedPrompt answers;
        // The small "b" also checks that case is ignored when the job decides whether a record
        // already has the name. Otherwise Clark would need a lock and a question would appear.
        AAssignCategoriesJob job(*view->GetListDatabase(), view->GetListBox(), AAssignCategoriesJob::kEntireDatabase, {MString("b")});
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
        job.ReportSkipped();
        EXPECT_TRUE(answers.Texts().empty());
        // These blocks build on one another with no Restore() between them: Baker and Xabab keep
        // the "B" from here, which the expected lists further down include.
        EXPECT_EQ(Categories("Baker"), (Names{"B"}));
    }
    {
        // No gives up the held record; the run goes on and reports it.
        MScriptedPrompt answers;
        answers.QueueAnswer(IDNO);
        AAssignCategoriesJob job(*view->GetListDatabase(), view->GetListBox(), AAssignCategoriesJob::kEntireDatabase, {MString("Golf")});
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
        job.ReportSkipped();
        EXPECT_EQ(job.GetSkipped(), 1);
        // Done counts records dealt with, not records changed, so the skipped Clark is among the
        // four.
        EXPECT_EQ(job.GetDone(), 4);
        EXPECT_EQ(Categories("Clark"), (Names{"B"}));
        EXPECT_EQ(Categories("Xabab"), (Names{"B", "GOLF"}));
        ASSERT_EQ(answers.Texts().size(), 2u);
        // The question names the record it is about.
        EXPECT_NE(answers.Texts()[0].find("Clark"), std::string::npos) << answers.Texts()[0];
        EXPECT_EQ(answers.Texts()[1], "1 record(s) could not be processed because they were in use by another user.");
        EXPECT_EQ(answers.Requests()[1].style, MB_OK);
    }
    // Cancel stops the run at the held record (the third in name order) and counts it.
    MScriptedPrompt answers;
    answers.QueueAnswer(IDCANCEL);
    AAssignCategoriesJob job(*view->GetListDatabase(), view->GetListBox(), AAssignCategoriesJob::kEntireDatabase, {MString("Tennis")});
    ASSERT_TRUE(job.Start());
    while (job.Step()) {
    }
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(job.GetSkipped(), 1);
    // Alabama, Baker and the held Clark. Xabab was never reached, so it has no "TENNIS" below.
    EXPECT_EQ(job.GetDone(), 3);
    EXPECT_EQ(Categories("Xabab"), (Names{"B", "GOLF"}));
}

// Another user changes or deletes a record in the moment the run asks for its lock, after the
// run saw that the record lacks the name: the run adds the name to the record as stored then,
// keeps the other user's change, writes nothing when the record has the name by then, and has
// nothing to ask about or count as held when it is gone.
ADBFileSet* g_assignFiles = nullptr;
// The lock hook is handed nothing but a record id. The files to open, the record to act on, the
// change to make and its outcome therefore pass through these globals, which the test sets again
// for each case.
double g_assignOtherId = 0;
std::function<bool(ADatabase&, double)> g_assignOtherUser;
bool g_assignOtherDone = false;
void OtherUserInTheLockMoment(double id) {
    // The run locks other records as well; the change is made only at the one the case is about.
    if (id != g_assignOtherId) return;
    // Taken out before anything else, so the change happens once and a lock taken by the other
    // user's own work cannot lead back in here.
    ADatabase::theLockHook = nullptr;
    ADatabase other(*g_assignFiles);
    // A failure here only leaves this function. g_assignOtherDone then stays false, and the test
    // stops at its own check of that flag.
    ASSERT_TRUE(other.Open());
    g_assignOtherDone = g_assignOtherUser(other, id);
}

TEST_F(ListJobsTest, AssignCategoriesWritesOverNoChangeMadeAsTheRecordIsLocked) {
    auto setCategories = [](std::vector<const char*> names) {
        // The names are captured by value because the returned function is called long after
        // setCategories() has ended.
        return [names](ADatabase& db, double id) {
            MRecord r;
            r.SetIgnoreRights(1);
            if (!db.ReadRecord(r, id)) return false;
            r.RemoveAllCategories();
            for (const char* n : names) r.AddCategory(n);
            return db.UpdateRecord(r);
        };
    };
    // changed counts records actually written. A removed category still leaves all four to write;
    // when the other user has added "golf", or has deleted the record, three remain. The deletion
    // must stay the last case, since Restore() needs every contact.
    struct Case {
        const char* what;
        std::string record;
        std::function<bool(ADatabase&, double)> otherUser;
        int changed;
        Names categories;  // the record's afterwards; none when it is gone
    } cases[] = {
        {"a category removed", "Xabab", setCategories({"Chess"}), 4, {"CHESS", "GOLF"}},
        {"the name added", "Xabab", setCategories({"golf", "B"}), 3, {"GOLF", "B"}},
        {"the record deleted", "Baker", [](ADatabase& db, double id) { return db.DeleteRecord(id); }, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        ADatabase& db = *view->GetListDatabase();
        g_assignFiles = &db.GetFiles();
        g_assignOtherId = ids[c.record];
        g_assignOtherUser = c.otherUser;
        g_assignOtherDone = false;
        // Set only after Restore(), whose own updates of the same record must not set off the
        // other user's change.
        ADatabase::theLockHook = OtherUserInTheLockMoment;
        MScriptedPrompt answers;
        AAssignCategoriesJob job(db, view->GetListBox(), AAssignCategoriesJob::kEntireDatabase, {MString("Golf")});
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
        // Clears the hook even if the run never asked for that record's lock, so that it cannot
        // act in a later case or test.
        ADatabase::theLockHook = nullptr;
        // Proves that the change was made while the run was going on; without it the checks below
        // would say nothing about the lock moment.
        ASSERT_TRUE(g_assignOtherDone);
        job.ReportSkipped();
        EXPECT_TRUE(answers.Texts().empty());
        EXPECT_EQ(job.GetSkipped(), 0);
        // The deleted record counts as done as well, though it is neither changed nor skipped.
        EXPECT_EQ(job.GetDone(), 4);
        EXPECT_EQ(job.GetChanged(), c.changed);
        for (const char* name : {"Alabama", "Baker", "Clark", "Xabab"}) {
            if (name == c.record) continue;
            auto cats = Categories(name);
            EXPECT_NE(std::find(cats.begin(), cats.end(), "GOLF"), cats.end()) << name;
        }
        MRecord r;
        r.SetIgnoreRights(1);
        // An empty list marks the case in which the record is gone, and then even the read has to
        // fail.
        if (c.categories.empty()) {
            EXPECT_FALSE(db.ReadRecord(r, ids[c.record]));
        } else {
            Names cats = Categories(c.record);
            // Both sides are sorted, since only which categories are stored matters here and not
            // their order.
            std::sort(cats.begin(), cats.end());
            Names expected = c.categories;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(cats, expected);
        }
    }
}

// ---- the searches of the detail tables ------------------------------------------------------------

TEST_F(ListJobsTest, PhoneAndFieldSearchesListEachRecordOnce) {
    // Both of the user fields contain "golf", in different case, so the search for it matches two
    // rows of one record. Alabama must still be listed once.
    ChangeContact("Alabama", [](MRecord& r) {
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 0, 0, 0, "555-0100", ""));
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "(555) 123-4567", "89"));
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Internet", 0, "ann@golf.example"));
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "CompuServe", 0, "GOLF club"));
    });
    ChangeContact("Xabab", [](MRecord& r) {
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 0, 0, 0, "555.123.4567", ""));
    });
    // With digits only, "(555) 123-45" becomes 55512345 and is found in both 5551234567 numbers,
    // however they are punctuated. Compared as typed, it fits only Alabama's. "89" appears in no
    // number, only in the separate last value of Alabama's Home entry, so that is searched too.
    // "--" has no digits and finds nothing, rather than everything.
    struct Case {
        ASearchTableJob::Table table;
        const char* text;
        bool digitsOnly;
        Names found;
    } cases[] = {
        {ASearchTableJob::Table::Phones, "(555) 123-45", true, {"Alabama", "Xabab"}},
        {ASearchTableJob::Table::Phones, "(555) 123-45", false, {"Alabama"}},
        {ASearchTableJob::Table::Phones, "555-0100", false, {"Alabama"}},
        {ASearchTableJob::Table::Phones, "89", true, {"Alabama"}},
        {ASearchTableJob::Table::Phones, "--", true, {}},
        {ASearchTableJob::Table::Fields, "golf", false, {"Alabama"}},
        {ASearchTableJob::Table::Fields, "tennis", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASearchTableJob job(*doc->GetFileSet(), c.table, c.text, c.digitsOnly);
        // Start() may refuse when there is nothing to look for. The results are read either way
        // and must then be empty.
        if (job.Start()) {
            while (job.Step()) {
            }
            EXPECT_EQ(job.GetPercent(), 100);
        }
        Names found;
        for (int i = 0; i < job.GetResults().GetCount(); ++i) found.push_back(NameOf(job.GetResults().GetAt(i)->m_id));
        // The job's order of results is not part of the check; the expected names are written
        // alphabetically.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
    }
}

// ---- Choose List View's settings -------------------------------------------------------------------

TEST_F(ListJobsTest, AListViewChoiceStoresItsTypesSettings) {
    AListViewChoice calls;
    calls.type = kListCalls;
    calls.callsAscending = false;
    // Day before month: this is 5 March, which is stored further down as "3/5/2021", month first.
    calls.from = CalTime(0, 0, 0, 5, 3, 2031);
    calls.thru.reset();  // today: a later day than 2031? no: today is before, so refused
    calls.columns = {MString("Company"), MString("Sort Field"), MString("Field: Internet")};
    // A marker to show that a refused choice leaves the stored date alone. The columns are stored
    // all the same, as the check of the third one shows; their keys count from 1.
    SetDatabaseString(kListDateFrom, "keep");
    EXPECT_FALSE(StoreListViewChoice(calls));
    EXPECT_EQ(GetDatabaseString(kListDateFrom).ToStdString(), "keep");
    EXPECT_EQ(GetDatabaseString("ListColumn3").ToStdString(), "Field: Internet");

    // The same day at both ends passes; a "Today" end is stored empty; years have four digits.
    calls.from = CalTime(0, 0, 0, 5, 3, 2021);
    EXPECT_TRUE(StoreListViewChoice(calls));
    EXPECT_EQ(GetDatabaseString(kListDateFrom).ToStdString(), "3/5/2021");
    EXPECT_EQ(GetDatabaseString(kListDateThru).ToStdString(), "");
    // The fallback is the opposite of the expected value, so a setting that was never stored fails
    // the check. The checks below choose theirs in the same way.
    EXPECT_FALSE(GetDatabaseBool(kListViewAscending, true));
    EXPECT_EQ(GetDatabaseInt(kListViewType, 0), kListCalls);
    // Now both ends are open and stand for today, which counts as the same day and passes, just as
    // two explicit dates of today do.
    calls.from.reset();
    EXPECT_TRUE(StoreListViewChoice(calls));
    calls.from = TodaysDate();
    calls.thru = TodaysDate();
    EXPECT_TRUE(StoreListViewChoice(calls));

    AListViewChoice queue;
    queue.type = kListQueue;
    // The queue takes neither the sort index nor the direction from the choice: index 0 and
    // ascending are stored in place of 5 and descending. The calls above left the direction stored
    // as false, so true must have been written here.
    queue.sortIndex = 5;
    queue.ascending = false;
    EXPECT_TRUE(StoreListViewChoice(queue));
    EXPECT_EQ(GetDatabaseInt(kListViewIndex, -1), 0);
    EXPECT_TRUE(GetDatabaseBool(kListViewAscending, false));

    AListViewChoice categories;
    categories.type = kListCategories;
    categories.categoryIndex = 3;
    categories.result = "Union";
    categories.sortIndex = 7;
    // A value that is neither the 0 left by the queue nor the 7 in the choice. That it is still 1
    // afterwards shows that a categories choice does not write the list's sort index.
    SetDatabaseInt(kListViewIndex, 1);
    EXPECT_TRUE(StoreListViewChoice(categories));
    EXPECT_EQ(GetDatabaseInt(kCategoryIndex, -1), 3);
    EXPECT_EQ(GetDatabaseString(kListViewResult).ToStdString(), "Union");
    EXPECT_EQ(GetDatabaseInt(kListViewIndex, -1), 1);
}

}  // namespace
