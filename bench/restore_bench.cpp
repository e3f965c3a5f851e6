// Restore of a backup file through the List window's restore run, at 2,000 and 20,000 contacts,
// in records per second of wall time (what a user waits for).
//
// The database: 40% of its contacts are namesakes, "John Smith", at about 2,000 spellings of
// company names (500 companies, each written four ways, two of which differ in letter case
// alone); the others have names of their own. Its backup of all records is made once per size.
//
// - Plain: the backup restored into a new, empty database (every record added, nobody asked).
// - Replace: the backup restored over a copy of the database it was made of, with "Replace all
//   matching records": every record finds its own, stored unchanged, and is left as it is. The
//   work is the search for the matching contact, among every contact of the same names.
// - Replace, changed: the same over a copy in which every contact was stored later than the
//   backup was made: every record finds its own under another date and is written over it, in
//   the restore's groups of one transaction each, as the added records are written.
//
// Each run works on a fresh copy. The time per record at both sizes is printed at the end: a
// match that costs the same per record whatever the number of namesakes shows as about the same
// time per record at both sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchCopyDatabase.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRunCopies.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseView.h"
#include "platform/ScriptedServices.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCompanies = 500;

// Contact i: two of every five are John Smith (40%), each at one of four spellings of one of the
// companies; the others have names of their own.
void FillContact(MRecord& r, int i) {
    const std::string n = std::to_string(i);
    if (i % 5 < 2) {
        r.SetFirstName("John");
        r.SetLastName("Smith");
        const int company = (i / 5) % kCompanies;
        const std::string base = "Company " + std::to_string(company);
        static const char* const kForms[] = {"", " Inc.", "", ", Inc."};
        const int form = (i / 5 / kCompanies + i % 5) % 4;
        std::string spelling = base + kForms[form];
        if (form == 2) spelling = "COMPANY " + std::to_string(company);
        r.SetCompany(spelling.c_str());
    } else {
        r.SetFirstName(("First" + n).c_str());
        r.SetLastName(("Last" + n).c_str());
        r.SetCompany(("Company " + std::to_string(i % kCompanies)).c_str());
    }
    r.SetTitle("Manager");
    r.SetCity(0, "Springfield");
    r.SetFirstNote(("Note of contact " + n).c_str());
}

class RestoreHost : public AListViewHost {
public:
    int ChooseRestoreMode() override { return mode; }
    int mode = 2;
};

RunWorkspace& TheWorkspace() {
    static RunWorkspace ws("orlotvn-restorebench");
    return ws;
}

std::string Original(int count) { return CachedDatabase("restore-namesakes-v1", count, FillContact); }

// The backup of every record of the original, made once per size.
std::string Backup(int count) {
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const std::string path = (TheWorkspace().dir / ("all-" + std::to_string(count) + ".tvb")).string();
    {
        OpenedDocument db(Original(count));
        if (db.view.WriteBackupFile(path.c_str(), false) != count) return {};
    }
    return made[count] = path;
}

// A copy of the original whose every contact was stored again later than the backup was made.
std::string Changed(int count) {
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const std::string path = CopyDatabaseFiles(Original(count), TheWorkspace().dir / "changed", "Changed");
    MScriptedClock clock(2000000000);
    ADBFileSet files(path.c_str());
    ADatabase database(files);
    if (!database.Open()) return {};
    std::vector<double> ids;
    for (uint32_t p = 1; p <= database.GetRecordCount(); ++p)
        if (database.GoToPosition(p)) ids.push_back(database.GetCurrentId());
    database.BeginBulk();
    MRecord r;
    for (double id : ids) {
        r.SetIgnoreRights(1);
        if (!database.ReadRecord(r, id) || !database.LockRecord(id)) return {};
        database.Unlock();
        if (!database.UpdateRecord(r)) return {};
    }
    if (!database.EndBulk(true)) return {};
    return made[count] = path;
}

void Report(benchmark::State& state, int64_t records, double seconds) {
    state.counters["records_per_second"] = seconds > 0 ? static_cast<double>(records) / seconds : 0.0;
}

// Restores the backup of `count` records into the database `make` gives for each run.
template <typename Make>
void Restore(benchmark::State& state, int mode, Make make) {
    const int count = static_cast<int>(state.range(0));
    const std::string backup = Backup(count);
    if (backup.empty()) {
        state.SkipWithError("no backup");
        return;
    }
    MScriptedPrompt prompt;
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::string path = make(count);
        {
            OpenedDocument db(path);
            RestoreHost host;
            host.mode = mode;
            db.view.SetHost(&host);
            const auto start = Clock::now();
            if (!db.view.ReadBackupFile(backup.c_str())) state.SkipWithError("the restore failed");
            const double s = std::chrono::duration<double>(Clock::now() - start).count();
            if (db.view.GetListDatabase()->GetRecordCount() != static_cast<uint32_t>(count))
                state.SkipWithError("the restore did not end with the backup's number of records");
            seconds += s;
            state.SetIterationTime(s);
            records += count;
            db.view.SetHost(nullptr);
        }
        fs::remove_all(fs::path(path).parent_path());
    }
    if (!prompt.Texts().empty()) state.SkipWithError(prompt.Texts().front().c_str());
    Report(state, records, seconds);
}

std::string EmptyDatabase(int) {
    static int run = 0;
    const fs::path folder = TheWorkspace().dir / ("empty" + std::to_string(run++));
    fs::create_directories(folder);
    const std::string path = (folder / "Empty.db").string();
    ADBFileSet files(path.c_str());
    return files.Create() ? path : std::string();
}

std::string CopyOfOriginal(int count) {
    static int run = 0;
    return CopyDatabaseFiles(Original(count), TheWorkspace().dir / ("copy" + std::to_string(run++)), "Phones");
}

std::string CopyOfChanged(int count) {
    static int run = 0;
    return CopyDatabaseFiles(Changed(count), TheWorkspace().dir / ("changed" + std::to_string(run++)), "Phones");
}

void BM_Restore_Plain(benchmark::State& state) { Restore(state, 1, EmptyDatabase); }
void BM_Restore_Replace(benchmark::State& state) { Restore(state, 2, CopyOfOriginal); }
void BM_Restore_ReplaceChanged(benchmark::State& state) { Restore(state, 2, CopyOfChanged); }

}  // namespace

// --benchmark_filter='/2000/' keeps to the smaller database.
#define RESTORE_BENCH(fn) \
    BENCHMARK(fn)->Arg(2000)->Arg(20000)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond)
RESTORE_BENCH(BM_Restore_Plain);
RESTORE_BENCH(BM_Restore_Replace);
RESTORE_BENCH(BM_Restore_ReplaceChanged);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime per restored record (fastest run):\n");
    for (const char* name : {"BM_Restore_Plain", "BM_Restore_Replace", "BM_Restore_ReplaceChanged"}) {
        std::printf("  %-26s", name);
        for (int count : {2000, 20000}) {
            auto it = reporter.times.find(std::string(name) + "/" + std::to_string(count) + "/iterations:1/manual_time");
            if (it != reporter.times.end()) std::printf("  %6d: %8.1f us", count, it->second * 1000.0 / count);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
