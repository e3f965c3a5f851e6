// Replace All through the Replace run over a phone database of 10,000 contacts, in records per
// second: every record holds the search text once in its first name (each record is locked,
// read again, changed and written), and a search text no record holds (every record is only
// read). Each iteration works on a fresh copy of the database.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/AReplaceJob.h"
#include "platform/ScriptedServices.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRecords = 10000;
constexpr int32_t kFirstName = 5;

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-replacebench") { rights.SetAll(); }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

// The database is made once; each run gets a copy of its folder.
const fs::path& Original() {
    static fs::path folder;
    if (!folder.empty()) return folder;
    folder = TheWorkspace().dir / "original";
    fs::create_directories(folder);
    std::string path = (folder / "Replace.db").string();
    ADBFileSet files(path.c_str());
    files.Create();
    ADatabase db(files);
    db.Open();
    MRecord r;
    const char* last[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Ford", "Green", "Hall"};
    db.BeginBulk();
    for (int i = 0; i < kRecords; ++i) {
        r.Reset();
        r.SetIgnoreRights(1);
        std::string n = std::to_string(i);
        r.SetFirstName(("First" + n).c_str());
        r.SetLastName((std::string(last[i % 8]) + n).c_str());
        r.SetCompany(("Company " + std::to_string(i % 97)).c_str());
        r.SetCity(0, "Springfield");
        db.AddRecord(r);
    }
    db.EndBulk(true);
    db.Close();
    return folder;
}

void ReplaceAll(benchmark::State& state, const char* find, const char* with) {
    const fs::path& original = Original();
    MScriptedPrompt prompt;
    int run = 0;
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path copy = TheWorkspace().dir / ("run" + std::to_string(run++));
        fs::copy(original, copy, fs::copy_options::recursive);
        std::string path = (copy / "Replace.db").string();
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        ClearListCache();
        ADatabaseDoc doc;
        ADatabaseView view;
        view.OnInitialUpdate(&doc);
        doc.OpenDatabase(path.c_str(), nullptr, false);
        AFindChoices choices;
        choices.text = find;
        choices.fieldCode = kFirstName;
        choices.scope = AFindSpec::kEntireDatabase;
        AReplaceJob job(*view.GetListDatabase(), view.GetListBox(), BuildFindSpec(choices, false), with);
        job.SetReplaceAll(true);
        state.ResumeTiming();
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
        state.PauseTiming();
        records += job.GetProcessed();
        if (job.GetProcessed() != kRecords) state.SkipWithError("not every record was searched");
        view.OnDestroy();
        doc.CloseDatabase();
        fs::remove_all(copy);
        state.ResumeTiming();
    }
    state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_ReplaceAll_EveryRecord(benchmark::State& state) { ReplaceAll(state, "First", "Given"); }
void BM_ReplaceAll_NoMatch(benchmark::State& state) { ReplaceAll(state, "Zebra", "Horse"); }

}  // namespace

BENCHMARK(BM_ReplaceAll_EveryRecord)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_NoMatch)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
