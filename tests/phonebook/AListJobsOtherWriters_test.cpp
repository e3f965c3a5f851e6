// Replace All and Assign Categories over the entire database while another program writes the
// same database: each record present when the run starts is visited once, whatever the other
// program renames (moving records in the run's order), deletes or adds meanwhile; and the other
// program's saves get their turn between the groups of these runs and of a replacing restore
// instead of waiting for the run to end.
// The other program is this test program again, started for its hidden child test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "database/ADBOrderRecord.h"
#include "database/AWriteGroup.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AFindWorker.h"
#include "phonebook/AReplaceJob.h"
#include "tests/database/DbTestSupport.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

using testsupport::Touch;
using testsupport::WaitForFile;
using Clock = std::chrono::steady_clock;

constexpr int32_t kOtherFirstName = 5;
// Records the other program moves from each end of the name order to the other at a time.
constexpr uint32_t kMoved = 20;
// Records a group of the run holds in the test whose other program misses its turns.
constexpr size_t kStoppedGroupRecords = 80;

std::string Numbered(const char* prefix, int n) {
    std::string digits = std::to_string(n);
    return prefix + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

// Replace All of the "a" of every first name by "aa" over the whole database.
AFindSpec DoubleTheA() {
    AFindChoices choices;
    choices.text = "a";
    choices.fieldCode = kOtherFirstName;
    choices.scope = AFindSpec::kEntireDatabase;
    return BuildFindSpec(choices, false);
}

void ReplaceAllToTheEnd(AReplaceJob& job) {
    job.SetReplaceAll(true);
    while (job.GetState() == AReplaceJob::State::Scanning || job.GetState() == AReplaceJob::State::AtMatch) {
        if (job.GetState() == AReplaceJob::State::Scanning) job.ScanStep();
        else job.Replace();
    }
    EXPECT_EQ(job.GetState(), AReplaceJob::State::Done);
}

// What the saving program wrote down at its end.
struct SaverResult {
    int saves = -1;
    int failures = -1;
    long longestMs = -1;
    std::string messages;
};

SaverResult ReadSaverResult(const std::filesystem::path& signals) {
    SaverResult result;
    std::ifstream in(signals / "result");
    in >> result.saves >> result.failures >> result.longestMs;
    for (std::string line; std::getline(in, line);) result.messages += line;
    return result;
}

std::unique_ptr<ADBEngine> StartChildEngine() {
    LocateIniFiles();
    return dbtest::StartEngine(getenv("ORLOTVN_CHILD_NET"));
}

// One batch of the other program's writes, committed together: the first records of the
// name order get names after every other, the last ones names before every other, the record
// in the middle is deleted and a new one is added.
void WriteBatch(ADatabase& db, int batch) {
    const uint32_t count = db.GetRecordCount();
    ASSERT_GT(count, 3 * kMoved);
    ASSERT_TRUE(db.BeginBulk());
    std::vector<double> first, last;
    for (uint32_t p = 1; p <= kMoved; ++p) {
        ASSERT_TRUE(db.GoToPosition(p));
        first.push_back(db.GetCurrentId());
        ASSERT_TRUE(db.GoToPosition(count - kMoved + p));
        last.push_back(db.GetCurrentId());
    }
    auto rename = [&](double id, const std::string& name) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, id));
        r.SetLastName(name.c_str());
        ASSERT_TRUE(db.UpdateRecord(r));
    };
    for (uint32_t i = 0; i < kMoved; ++i) {
        rename(first[i], Numbered(("Zz" + std::to_string(batch) + "-").c_str(), int(i)));
        rename(last[i], Numbered(("Aa" + std::to_string(batch) + "-").c_str(), int(i)));
    }
    ASSERT_TRUE(db.GoToPosition(count / 2));
    ASSERT_TRUE(db.DeleteRecord(db.GetCurrentId()));
    MRecord added;
    added.SetIgnoreRights(1);
    added.SetLastName(("Ins" + std::to_string(batch)).c_str());
    added.SetFirstName("Ma");
    ASSERT_TRUE(db.AddRecord(added));
    ASSERT_TRUE(db.EndBulk(true));
}

}  // namespace

// The other program. "mover": a batch of writes each time it is told ("go-<n>", answered with
// "done-<n>") until told to stop. "saver": saves a record of its own over and over until
// told to stop, then writes down how many it saved, how many failed, how long the longest took
// and the messages it was shown.
TEST(OtherWriterChild, DISABLED_Run) {
    const std::string role = getenv("ORLOTVN_CHILD_ROLE");
    const std::string path = getenv("ORLOTVN_CHILD_DB");
    const std::filesystem::path signals = getenv("ORLOTVN_CHILD_SIGNALS");
    auto engine = StartChildEngine();
    AUserRights rights;
    rights.SetAll();
    theUserRights = &rights;
    MScriptedPrompt prompt;
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        Touch(signals / "ready");
        if (role == "mover") {
            for (int batch = 1;; ++batch) {
                const std::filesystem::path go = signals / ("go-" + std::to_string(batch));
                while (!std::filesystem::exists(go) && !std::filesystem::exists(signals / "stop"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (!std::filesystem::exists(go)) break;
                WriteBatch(db, batch);
                Touch(signals / ("done-" + std::to_string(batch)));
            }
        } else {
            const double own = std::atof(getenv("ORLOTVN_CHILD_ID"));
            int saves = 0, failures = 0;
            long longest = 0;
            while (!std::filesystem::exists(signals / "stop")) {
                const auto start = Clock::now();
                MRecord r;
                r.SetIgnoreRights(1);
                bool ok = db.ReadRecord(r, own);
                if (ok) {
                    r.SetTitle(("Save " + std::to_string(saves)).c_str());
                    ok = db.UpdateRecord(r);
                }
                longest = std::max<long>(
                    longest, long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
                ++(ok ? saves : failures);
            }
            std::ofstream out(signals / "result.tmp");
            out << saves << " " << failures << " " << longest << "\n";
            for (const std::string& text : prompt.Texts()) out << text << "\n";
            out.close();
            std::filesystem::rename(signals / "result.tmp", signals / "result");
        }
        db.Close();
    }
    theUserRights = nullptr;
    dbtest::StopEngine(engine);
}

namespace {

class ListJobsOtherWritersTest : public ListTest {
protected:
    // A database of `count` records named in order, each with the first name "Ma", written in
    // one go; `extra` adds records of its own.
    void Make(int count, const std::function<void(ADatabase&)>& extra = {}) {
        path = Create();
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.BeginBulk());
        for (int i = 0; i < count; ++i) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(Numbered("N", i).c_str());
            r.SetFirstName("Ma");
            ASSERT_TRUE(db.AddRecord(r));
            original.insert(r.GetId());
        }
        if (extra) extra(db);
        ASSERT_TRUE(db.EndBulk(true));
    }
    // A database of `count` records as Make makes them and one more, of the program that saves
    // while a run goes on, with the first name "Keep" (and, `golf`, the category "Golf": no
    // run changes it); its id.
    double MakeWithSaversRecord(int count, bool golf) {
        double id = 0;
        Make(count, [&](ADatabase& db) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName("Saver");
            r.SetFirstName("Keep");
            if (golf) r.AddCategory("Golf");
            ASSERT_TRUE(db.AddRecord(r));
            id = r.GetId();
        });
        return id;
    }
    // The database as made, for one run: a copy opened by a document with its List window.
    void OpenCopy(const std::string& name) {
        copy = (dir / (name + ".db")).string();
        {
            ADBFileSet from(path.c_str());
            ASSERT_TRUE(from.CopyTo(copy.c_str()));
        }
        view.reset();
        doc.reset();
        ClearListCache();
        theDatabaseSection = CanonicalDatabasePath(copy.c_str());
        doc = std::make_unique<ADatabaseDoc>();
        view = std::make_unique<ADatabaseView>();
        view->SetHost(&host);
        view->OnInitialUpdate(doc.get());
        ASSERT_TRUE(doc->OpenDatabase(copy.c_str(), nullptr, false));
    }
    pid_t StartOther(const std::string& role, const std::filesystem::path& signals,
                     const std::vector<std::string>& more = {}) {
        std::filesystem::create_directories(signals);
        std::vector<std::string> env = {"ORLOTVN_CHILD_ROLE=" + role, "ORLOTVN_CHILD_DB=" + copy,
                                        "ORLOTVN_CHILD_NET=" + (dir / "net").string(),
                                        "ORLOTVN_CHILD_SIGNALS=" + signals.string()};
        env.insert(env.end(), more.begin(), more.end());
        pid_t pid = testsupport::StartChildTest("OtherWriterChild.DISABLED_Run", env);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitForFile(signals / "ready"));
        return pid;
    }
    static void EndOther(pid_t pid, const std::filesystem::path& signals) {
        Touch(signals / "stop");
        const int status = testsupport::WaitChild(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every record stored now, by id: its names and categories.
    std::map<double, std::unique_ptr<MRecord>> Stored() {
        std::map<double, std::unique_ptr<MRecord>> out;
        ADatabase& db = *view->GetListDatabase();
        std::vector<double> all;
        for (bool at = db.GoFirst(); at; at = db.MoveNext()) all.push_back(db.GetCurrentId());
        for (double id : all) {
            auto r = std::make_unique<MRecord>();
            r->SetIgnoreRights(1);
            EXPECT_TRUE(db.ReadMainFields(*r, id) && db.ReadCategories(*r));
            out[id] = std::move(r);
        }
        return out;
    }

    std::set<double> original;
    std::string copy;
};

// Gives the run's read hold up before its next read, as a hold that lasted its longest is, and
// lets the other program write a batch meanwhile (as many batches as asked for).
std::filesystem::path g_moverSignals;
int g_moverBatches = 0;
int g_moverBatchesDuringRead = 0;

void MoverWritesAsTheHoldIsGivenUp() {
    if (g_moverBatches >= g_moverBatchesDuringRead) return;
    ABulkReads::Release();
    const std::string n = std::to_string(++g_moverBatches);
    Touch(g_moverSignals / ("go-" + n));
    ASSERT_TRUE(WaitForFile(g_moverSignals / ("done-" + n), 60));
}

// The records are read in runs of ids, the read hold given up between them. The other program
// writes a batch each time the hold is given up while the run takes its records (each batch
// moves records from either end of the name order to the other, deletes one and adds one), and
// once more before the run visits its first record. Every record there at the start and not
// deleted is visited once: Replace All doubles the "a" of the first name of each record it
// visits ("Maa" after one visit, "Maaaa" after two), Assign Categories gives it the category. A record
// deleted meanwhile is passed over without a word; one added may be visited or not.
TEST_F(ListJobsOtherWritersTest, EveryRecordIsVisitedOnceWhileAnotherProgramMovesDeletesAndAdds) {
    // More than one run of ids.
    Make(int(kScopeIdRun) + 1000);
    struct Case {
        const char* name;
        // Runs the job to its end; the number of records it changed.
        std::function<int(ADatabase&, ADatabaseListBox&, const std::function<void()>& afterStart)> run;
        // The visits the stored record shows: 0, 1, or 2 for two or more.
        std::function<int(MRecord&)> visits;
    } cases[] = {
        {"replace",
         [](ADatabase& db, ADatabaseListBox& list, const std::function<void()>& afterStart) {
             AReplaceJob job(db, list, DoubleTheA(), "aa");
             job.Start();
             afterStart();
             ReplaceAllToTheEnd(job);
             EXPECT_EQ(job.GetReplacements(), job.GetChangedRecords());
             EXPECT_EQ(job.GetSkipped(), 0);
             return job.GetChangedRecords();
         },
         [](MRecord& r) {
             const std::string first = r.GetFirstName();
             return first == "Ma" ? 0 : first == "Maa" ? 1 : 2;
         }},
        {"assign",
         [](ADatabase& db, ADatabaseListBox& list, const std::function<void()>& afterStart) {
             AAssignCategoriesJob job(db, list, AAssignCategoriesJob::kEntireDatabase, {MString("Golf")});
             EXPECT_TRUE(job.Start());
             afterStart();
             while (job.Step()) {
             }
             EXPECT_TRUE(job.IsRunning());
             EXPECT_EQ(job.GetSkipped(), 0);
             return job.GetChanged();
         },
         [](MRecord& r) { return r.FindCategory("GOLF") >= 0 ? 1 : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCopy(c.name);
        g_moverSignals = dir / (std::string("mover-") + c.name);
        g_moverBatches = 0;
        // Two batches while the run reads its records in the view's order, and two more in case
        // it reads them again.
        g_moverBatchesDuringRead = 4;
        const pid_t other = StartOther("mover", g_moverSignals);
        ABulkReads::theNextReadHook = MoverWritesAsTheHoldIsGivenUp;
        const int changed = c.run(*view->GetListDatabase(), view->GetListBox(), [&] {
            ABulkReads::theNextReadHook = nullptr;
            // The last batch comes after the records were taken, before the first is visited.
            g_moverBatchesDuringRead = g_moverBatches + 1;
            MoverWritesAsTheHoldIsGivenUp();
        });
        ABulkReads::theNextReadHook = nullptr;
        EndOther(other, g_moverSignals);
        EXPECT_GE(g_moverBatches, 3);

        int kept = 0, deleted = 0, addedVisited = 0;
        std::map<int, int> byVisits;
        auto stored = Stored();
        for (auto& [id, record] : stored) {
            const int visits = c.visits(*record);
            if (original.count(id)) {
                ++kept;
                ++byVisits[visits];
                EXPECT_EQ(visits, 1) << record->GetLastName();
            } else {
                EXPECT_LE(visits, 1) << record->GetLastName();
                addedVisited += visits;
            }
        }
        for (double id : original) deleted += stored.count(id) ? 0 : 1;
        EXPECT_EQ(deleted, g_moverBatches);
        EXPECT_EQ(byVisits[1], kept) << "not visited: " << byVisits[0] << ", more than once: " << byVisits[2];
        EXPECT_EQ(changed, kept + addedVisited);
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>());
    }
}

// Find over the entire database while the other program writes a batch now and then as the
// find gives its read hold up (each batch moves records from either end of the name order to
// the other, deletes one and adds one): every record there at the start and not deleted is
// found once, whichever way the find reads the records (the stored values of a field a run at a
// time, a whole record's detail rows first, or record by record); one added may be found or not.
int g_findHolds = 0;

void MoverWritesNowAndThenAsAFindGivesItsHoldUp() {
    if (++g_findHolds % 400 == 1) MoverWritesAsTheHoldIsGivenUp();
}

TEST_F(ListJobsOtherWritersTest, FindOverTheEntireDatabaseFindsEveryRecordOnceWhileAnotherProgramMovesThem) {
    Make(3000);
    struct Case {
        const char* name;
        const char* text;
        int32_t field;
    } cases[] = {
        {"a field's stored values", "Ma", kOtherFirstName},
        {"the whole record", "Ma", 0},
        {"record by record", "!Zq", kOtherFirstName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCopy(std::string("find-") + std::to_string(&c - cases));
        g_moverSignals = dir / ("find-mover-" + std::to_string(&c - cases));
        g_moverBatches = 0;
        g_moverBatchesDuringRead = 5;
        g_findHolds = 0;
        const pid_t other = StartOther("mover", g_moverSignals);
        AFindChoices choices;
        choices.text = c.text;
        choices.fieldCode = c.field;
        choices.scope = AFindSpec::kEntireDatabase;
        choices.newList = true;
        AFindSpec spec = BuildFindSpec(choices, true);
        ADBOrderList results;
        {
            AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
            ABulkReads::theNextReadHook = MoverWritesNowAndThenAsAFindGivesItsHoldUp;
            if (worker.Start()) {
                while (worker.Step()) {
                }
            }
            ABulkReads::theNextReadHook = nullptr;
            // Found after the other program wrote: to be put in the view's order.
            EXPECT_TRUE(worker.ResultsNeedSorting());
        }
        EndOther(other, g_moverSignals);
        EXPECT_GE(g_moverBatches, 3);

        std::map<double, int> found;
        for (int i = 0; i < results.GetCount(); ++i) ++found[results.GetAt(i)->m_id];
        auto stored = Stored();
        int kept = 0, once = 0;
        for (auto& [id, record] : stored) {
            if (!original.count(id)) {
                EXPECT_LE(found[id], 1) << record->GetLastName();
                continue;
            }
            ++kept;
            if (found[id] == 1) ++once;
            EXPECT_EQ(found[id], 1) << record->GetLastName();
        }
        EXPECT_EQ(once, kept);
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>());
    }
}

// A second program saves a record of its own over and over while Replace All runs over the
// whole database, or while a restore with Replace all matching records writes the copy a backup
// holds of every other record over it (each stored again since the backup was made), their
// records written in groups as always (each held a little longer here, so that the run lasts
// several groups): each save waits at most for the group in flight, never for the whole run,
// and none fails; the run still changes every record.
TEST_F(ListJobsOtherWritersTest, AnotherProgramsSavesGetTheirTurnBetweenTheRunsGroups) {
    constexpr int kRecords = 2000;
    const double saverId = MakeWithSaversRecord(kRecords, false);
    struct ReplacingHost : RecordingListHost {
        int ChooseRestoreMode() override { return 2; }
    };
    static size_t restoreGroups = 0;
    const std::string backup = (dir / "others.tvb").string();
    struct Case {
        const char* name;
        // Readies the open copy before the other program starts.
        std::function<void()> prepare;
        // Runs to the end: the records changed and the groups committed.
        std::function<std::pair<int, size_t>()> run;
    } cases[] = {
        {"replace all", [] {},
         [&] {
             AReplaceJob job(*view->GetListDatabase(), view->GetListBox(), DoubleTheA(), "aa");
             job.Start();
             ReplaceAllToTheEnd(job);
             return std::pair{job.GetChangedRecords(), job.WriteGroup().Committed()};
         }},
        {"restore",
         [&] {
             // A backup of every record but the saver's, then each of them stored again later.
             ADatabaseListBox& list = view->GetListBox();
             list.SetSel(-1, true);
             for (int row = 0; row < list.GetRowCount(); ++row)
                 if (list.GetItemRecordId(row) == saverId) list.SetSel(row, false);
             ASSERT_EQ(view->WriteBackupFile(backup.c_str(), true), kRecords);
             MScriptedClock later(2000000000);
             ADatabase& db = *view->GetListDatabase();
             ASSERT_TRUE(db.BeginBulk());
             for (double id : original) {
                 MRecord r;
                 r.SetIgnoreRights(1);
                 ASSERT_TRUE(db.ReadRecord(r, id));
                 ASSERT_TRUE(db.UpdateRecord(r));
             }
             ASSERT_TRUE(db.EndBulk(true));
         },
         [&] {
             ReplacingHost replacing;
             view->SetHost(&replacing);
             restoreGroups = 0;
             ADatabaseView::theRestoreGroupHook = [](size_t) { ++restoreGroups; };
             EXPECT_TRUE(view->ReadBackupFile(backup.c_str()));
             ADatabaseView::theRestoreGroupHook = nullptr;
             view->SetHost(&host);
             return std::pair{view->GetListBox().GetSelectedCount(), restoreGroups};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCopy(std::string("saves-") + c.name);
        c.prepare();
        const std::filesystem::path signals = dir / (std::string("saver-") + c.name);
        const pid_t other = StartOther("saver", signals, {"ORLOTVN_CHILD_ID=" + std::to_string(saverId)});
        ADatabase::theWriteStepHook = [](int step) {
            if (step == 6) std::this_thread::sleep_for(std::chrono::milliseconds(4));
        };
        const auto start = Clock::now();
        const auto [changed, groups] = c.run();
        const auto took = Clock::now() - start;
        ADatabase::theWriteStepHook = nullptr;
        EndOther(other, signals);
        EXPECT_EQ(changed, kRecords);
        EXPECT_GE(groups, 4u);
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>());

        const SaverResult saver = ReadSaverResult(signals);
        EXPECT_EQ(saver.failures, 0) << saver.messages;
        EXPECT_EQ(saver.messages, "");
        // A group lasts a second at most (Replace All's and a restore's alike): waiting for the
        // one in flight, then for the other program to take its turn, keeps a save far below
        // the run's length.
        EXPECT_LT(saver.longestMs, 5 * kWriteGroupTime.count())
            << "the run took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_GE(saver.saves, 3);
    }
}

// A second program saves a record of its own over and over while Assign Categories or Replace
// All runs over the whole database, and the second program does not get the processor just when
// the run stands back for it: it is stopped as each group of the run is about to be committed
// and goes on a while after the commit, as a program on a loaded machine does. However many
// groups it misses so, each of its saves gets its turn after the group in flight: the run does
// not begin its next group before the waiting program has had its turn, and a save never fails
// because the run goes on (here the run lasts longer than a save would ever wait).
pid_t g_stoppedSaver = -1;
size_t g_recordsWritten = 0;
std::vector<std::thread> g_resumers;

void StopTheSaverAsAGroupIsCommitted(int step) {
    if (step != 6) return;
    // Each record written takes a while, so that a group lasts a few seconds and the run longer
    // than a save waits at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (++g_recordsWritten % kStoppedGroupRecords != 0) return;
    // This write fills the group: the other program gets no processor from before the commit
    // until well after it.
    ::kill(g_stoppedSaver, SIGSTOP);
    g_resumers.emplace_back([pid = g_stoppedSaver] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ::kill(pid, SIGCONT);
    });
}

TEST_F(ListJobsOtherWritersTest, ASaveWaitingForABulkRunGetsItsTurnHoweverLongItMissedTheProcessor) {
    constexpr int kRecords = int(kStoppedGroupRecords) * 5;
    // Neither run changes (nor locks) the other program's record.
    const double saverId = MakeWithSaversRecord(kRecords, true);
    struct Case {
        const char* name;
        // Runs the job to its end with groups of kStoppedGroupRecords; the records it changed.
        std::function<int(ADatabase&, ADatabaseListBox&)> run;
        int changed;
    } cases[] = {
        {"assign",
         [](ADatabase& db, ADatabaseListBox& list) {
             AAssignCategoriesJob job(db, list, AAssignCategoriesJob::kEntireDatabase, {MString("Golf")});
             job.WriteGroup().SetLimits(kStoppedGroupRecords, std::chrono::hours(1));
             EXPECT_TRUE(job.Start());
             while (job.Step()) {
             }
             EXPECT_TRUE(job.IsRunning());
             return job.GetChanged();
         },
         kRecords},
        {"replace",
         [](ADatabase& db, ADatabaseListBox& list) {
             AReplaceJob job(db, list, DoubleTheA(), "aa");
             job.WriteGroup().SetLimits(kStoppedGroupRecords, std::chrono::hours(1));
             job.Start();
             ReplaceAllToTheEnd(job);
             return job.GetChangedRecords();
         },
         kRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCopy(std::string("stopped-") + c.name);
        const std::filesystem::path signals = dir / (std::string("stopped-saver-") + c.name);
        g_stoppedSaver = StartOther("saver", signals, {"ORLOTVN_CHILD_ID=" + std::to_string(saverId)});
        g_recordsWritten = 0;
        ADatabase::theWriteStepHook = StopTheSaverAsAGroupIsCommitted;
        const int changed = c.run(*view->GetListDatabase(), view->GetListBox());
        ADatabase::theWriteStepHook = nullptr;
        for (std::thread& t : g_resumers) t.join();
        g_resumers.clear();
        EndOther(g_stoppedSaver, signals);
        EXPECT_EQ(changed, c.changed);

        const SaverResult saver = ReadSaverResult(signals);
        EXPECT_EQ(saver.failures, 0) << saver.messages;
        EXPECT_EQ(saver.messages, "");
        EXPECT_GE(saver.saves, 3);
    }
}

}  // namespace
