// Replace All and Assign Categories over a whole phone database of 10,000, 20,000 and 100,000
// contacts, through the program's runs and through raw SQLite making the same change, in records
// per second of wall time (what a user waits for), and the ratio of the two.
//
// The program's side: the Replace run with Replace All (every record holds the search text once
// in its first name, so each one is locked, read again, changed and written), the same run with
// a text no record holds (every record only read), and the Assign Categories run adding one new
// category to every record. Both write in groups of one transaction each (AWriteGroup).
//
// The raw reference, the best plain SQLite a user would write for the same change with the same
// durability: the same table files of a copy of the same database (the contact table, and for
// Assign Categories the category link table attached to the same connection, so one commit
// covers both files as the engine's does), the engine's collation registered under its name so
// the same indexes are kept, the engine's journal mode (DELETE), sync level (FULL), page cache
// (8 MB) and memory map (256 MB) on every file, and one commit per group of as many records as
// the program's groups hold at most. Replace All: one UPDATE per group of the rows whose first
// name holds the text, setting the new name and the record date the program stamps on every
// change. Assign Categories: per group, the record date of each contact, one new link row for
// each and the link table's stored row count. Records the program only reads cost the raw side
// nothing, so only the writing runs have a reference.
//
// Each run works on a fresh copy of the database. The runs are interleaved and repeated; the
// ratios at the end are of the medians.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchRunCopies.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/AWriteGroup.h"
#include "database/MRecord.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/AReplaceJob.h"
#include "platform/ScriptedServices.h"
#include "platform/TextCase.h"

namespace {

namespace fs = std::filesystem;
constexpr int32_t kFirstName = 5;
// Table columns of the engine's files: field n of a table is column f<n> (1-based).
constexpr const char* kFirstNameColumn = "f3";
constexpr const char* kRecordDateColumn = "f17";

RunWorkspace& TheWorkspace() {
    static RunWorkspace ws("orlotvn-replacebench");
    return ws;
}

std::string Original(int count) { return TheWorkspace().Original(count); }

std::string CopyOf(int count, const std::string& tag) { return TheWorkspace().CopyOf(count, tag); }

void RemoveCopy(const std::string& path) { fs::remove_all(fs::path(path).parent_path()); }

// ---- the program --------------------------------------------------------------------------------

using Opened = OpenedDocument;

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, int64_t records, double seconds) {
    // Wall time: the counter is records over the seconds measured, not over CPU time.
    state.counters["records_per_second"] = seconds > 0 ? static_cast<double>(records) / seconds : 0.0;
}

void ReplaceAll(benchmark::State& state, const char* find, const char* with) {
    const int count = static_cast<int>(state.range(0));
    // Made before the scripted answers, which would refuse the making's questions.
    Original(count);
    MScriptedPrompt prompt;
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::string path = CopyOf(count, "replace");
        {
            Opened db(path);
            AFindChoices choices;
            choices.text = find;
            choices.fieldCode = kFirstName;
            choices.scope = AFindSpec::kEntireDatabase;
            auto start = Clock::now();
            {
                AReplaceJob job(*db.view.GetListDatabase(), db.view.GetListBox(), BuildFindSpec(choices, false), with);
                job.SetReplaceAll(true);
                job.Start();
                for (;;) {
                    AReplaceJob::State s = job.GetState();
                    if (s == AReplaceJob::State::Scanning)
                        job.ScanStep();
                    else if (s == AReplaceJob::State::AtMatch)
                        job.Replace();
                    else
                        break;
                }
                if (job.GetProcessed() != count) state.SkipWithError("not every record was searched");
                if (*find == 'F' && job.GetChangedRecords() != count) state.SkipWithError("not every record was changed");
                records += job.GetProcessed();
            }
            double s = std::chrono::duration<double>(Clock::now() - start).count();
            seconds += s;
            state.SetIterationTime(s);
        }
        RemoveCopy(path);
    }
    Report(state, records, seconds);
}

void AssignCategories(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Made before the scripted answers, which would refuse the making's questions.
    Original(count);
    MScriptedPrompt prompt;
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::string path = CopyOf(count, "assign");
        {
            Opened db(path);
            auto start = Clock::now();
            {
                AAssignCategoriesJob job(*db.view.GetListDatabase(), db.view.GetListBox(),
                                         AAssignCategoriesJob::kEntireDatabase, {MString("Golf")});
                job.Start();
                while (job.Step()) {
                }
                if (!job.EndWrites() || job.GetChanged() != count) state.SkipWithError("not every record was changed");
                records += job.GetDone();
            }
            double s = std::chrono::duration<double>(Clock::now() - start).count();
            seconds += s;
            state.SetIterationTime(s);
        }
        RemoveCopy(path);
    }
    Report(state, records, seconds);
}

// ---- raw SQLite -----------------------------------------------------------------------------------

int RawCollate(void*, int la, const void* a, int lb, const void* b) {
    return Utf8CompareNoCase(std::string_view(static_cast<const char*>(a), size_t(la)),
                             std::string_view(static_cast<const char*>(b), size_t(lb)));
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The contact table file as main and, when given, the link table file as "l", with the
// engine's settings on both.
sqlite3* OpenRaw(const std::string& contacts, const std::string& links) {
    sqlite3* db = nullptr;
    if (sqlite3_open(contacts.c_str(), &db) != SQLITE_OK) return db;
    sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, RawCollate);
    std::string sql;
    if (!links.empty()) sql += "ATTACH " + Quoted(links) + " AS l;";
    for (std::string s : {std::string("main"), std::string(links.empty() ? "" : "l")}) {
        if (s.empty()) continue;
        sql += "PRAGMA " + s + ".journal_mode=DELETE; PRAGMA " + s + ".synchronous=FULL; PRAGMA " + s +
               ".cache_size=-8192; PRAGMA " + s + ".mmap_size=268435456;";
    }
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    return db;
}

double Now() {
    // The record date as the program stores it does not matter here: one value for the run.
    return 46000.5;
}

std::vector<int64_t> AllRids(sqlite3* db) {
    std::vector<int64_t> rids;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rid FROM main.data ORDER BY rid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) rids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return rids;
}

void RawReplaceAll(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::string path = CopyOf(count, "rawreplace");
        ADBFileSet files(path.c_str());
        const std::string contacts = files.GetContactsPath().ToStdString();
        auto start = Clock::now();
        sqlite3* db = OpenRaw(contacts, "");
        // A group: the next rows (in file order) whose first name holds the text.
        const std::string update = std::string("UPDATE main.data SET ") + kFirstNameColumn + " = replace(" +
                                   kFirstNameColumn + ", 'First', 'Given'), " + kRecordDateColumn +
                                   " = ?1 WHERE rid IN (SELECT rid FROM main.data WHERE rid > ?2 AND " +
                                   kFirstNameColumn + " LIKE '%First%' ORDER BY rid LIMIT ?3) RETURNING rid";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, update.c_str(), -1, &st, nullptr);
        int64_t after = 0, changed = 0;
        for (;;) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_double(st, 1, Now());
            sqlite3_bind_int64(st, 2, after);
            sqlite3_bind_int64(st, 3, static_cast<int64_t>(kWriteGroupRecords));
            int64_t n = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                after = std::max<int64_t>(after, sqlite3_column_int64(st, 0));
                ++n;
            }
            sqlite3_reset(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            changed += n;
            if (n == 0) break;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
        if (changed != count) state.SkipWithError("raw: not every record was changed");
        records += count;
        RemoveCopy(path);
    }
    Report(state, records, seconds);
}

void RawAssignCategories(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::string path = CopyOf(count, "rawassign");
        ADBFileSet files(path.c_str());
        const std::string contacts = files.GetContactsPath().ToStdString();
        const std::string links = files.GetCategoryLinkPath().ToStdString();
        auto start = Clock::now();
        sqlite3* db = OpenRaw(contacts, links);
        const int category = 1;
        sqlite3_stmt *date = nullptr, *link = nullptr, *counted = nullptr;
        sqlite3_prepare_v2(db, (std::string("UPDATE main.data SET ") + kRecordDateColumn +
                                " = ?1 WHERE rid = ?2 RETURNING f1").c_str(), -1, &date, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO l.data(f1, f2) VALUES(?1, ?2)", -1, &link, nullptr);
        sqlite3_prepare_v2(db, "UPDATE l._count SET n = n + ?1", -1, &counted, nullptr);
        std::vector<int64_t> rids = AllRids(db);
        int64_t written = 0;
        for (size_t at = 0; at < rids.size();) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            size_t end = std::min(rids.size(), at + kWriteGroupRecords);
            for (; at < end; ++at) {
                sqlite3_bind_double(date, 1, Now());
                sqlite3_bind_int64(date, 2, rids[at]);
                double id = 0;
                if (sqlite3_step(date) == SQLITE_ROW) id = sqlite3_column_double(date, 0);
                sqlite3_reset(date);
                sqlite3_bind_double(link, 1, id);
                sqlite3_bind_int(link, 2, category);
                if (sqlite3_step(link) == SQLITE_DONE) ++written;
                sqlite3_reset(link);
            }
            sqlite3_bind_int64(counted, 1, static_cast<int64_t>(end));
            sqlite3_step(counted);
            sqlite3_reset(counted);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(date);
        sqlite3_finalize(link);
        sqlite3_finalize(counted);
        sqlite3_close(db);
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
        if (written != count) state.SkipWithError("raw: not every record was linked");
        records += count;
        RemoveCopy(path);
    }
    Report(state, records, seconds);
}

void BM_ReplaceAll_EveryRecord(benchmark::State& state) { ReplaceAll(state, "First", "Given"); }
void BM_ReplaceAll_NoMatch(benchmark::State& state) { ReplaceAll(state, "Zebra", "Horse"); }
void BM_Raw_ReplaceAll_EveryRecord(benchmark::State& state) { RawReplaceAll(state); }
void BM_AssignCategories(benchmark::State& state) { AssignCategories(state); }
void BM_Raw_AssignCategories(benchmark::State& state) { RawAssignCategories(state); }

// The medians of each benchmark's repetitions, by name without the repetition suffix.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double Median(const std::string& name) {
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

}  // namespace

// Repeated and interleaved (--benchmark_enable_random_interleaving) so that both sides share the
// disk's moods; --benchmark_filter='/10000/' keeps to the smallest database.
#define REPLACE_BENCH(fn) \
    BENCHMARK(fn)->Arg(10000)->Arg(20000)->Arg(100000)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond)
REPLACE_BENCH(BM_ReplaceAll_EveryRecord);
REPLACE_BENCH(BM_Raw_ReplaceAll_EveryRecord);
REPLACE_BENCH(BM_ReplaceAll_NoMatch);
REPLACE_BENCH(BM_AssignCategories);
REPLACE_BENCH(BM_Raw_AssignCategories);

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedians of wall time, the program over raw SQLite (goal: at most 3x):\n");
    for (const char* records : {"10000", "20000", "100000"}) {
        for (auto [ours, raw] : {std::pair{"BM_ReplaceAll_EveryRecord", "BM_Raw_ReplaceAll_EveryRecord"},
                                 std::pair{"BM_AssignCategories", "BM_Raw_AssignCategories"}}) {
            double a = reporter.Median(std::string(ours) + "/" + records);
            double b = reporter.Median(std::string(raw) + "/" + records);
            if (a > 0 && b > 0)
                std::printf("  %-28s %7s records: %9.1f ms / %9.1f ms = %.2fx\n", ours, records, a, b, a / b);
        }
    }
    benchmark::Shutdown();
    return 0;
}
