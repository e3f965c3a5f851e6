// The peak memory of a backup, a restore, a CSV export, Assign Categories over the entire
// database and Copy Address(es) of a Select All, on the whole-contact set, one size per process:
// $ORLOTVN_PEAK_COUNT contacts (default 100,000). Run it once per size and per run
// (--benchmark_filter=Backup, Restore, Export, Assign or Copy), e.g.
//     ORLOTVN_PEAK_COUNT=1000000 build-bench/bin/peakmem_bench --benchmark_filter=Restore
// What a run needs first (the cached set, for a restore a backup of it, kept beside the set, for
// Assign Categories a copy of the set's files to change) is made before the measuring starts;
// then the kernel's peak of the process's resident size is reset (/proc/self/clear_refs) and
// freed heap trimmed. Counters, in kB:
// - rss_peak: the resident size's peak during the run (VmHWM), which also counts the pages of
//   the table files the engine maps and reads, so it follows the size of the file read;
// - anon_peak_above_start: the highest anonymous resident memory (heap, stacks) during the
//   run, looked at every millisecond, above what the process held as the run began: memory
//   the run itself holds, which should not follow the number of records apart from the List
//   window's own row table (9 bytes a record once every row is touched);
// - sqlite_peak: SQLite's own highest use (its page caches, bounded by the engine's cache size).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchCopyDatabase.h"
#include "bench/BenchListWindow.h"
#include "bench/BenchPeakWatch.h"
#include "bench/BenchContacts.h"
#include "bench/BenchWorkspace.h"
#include "bench/BenchExportRun.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "exchange/AClipboardLayouts.h"
#include "exchange/AExportJob.h"
#include "exchange/AImportExportDll.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCache.h"

namespace {

namespace fs = std::filesystem;

int PeakCount() {
    if (const char* env = std::getenv("ORLOTVN_PEAK_COUNT"); env && *env) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return 100000;
}

struct PeakWorkspace : BenchWorkspace {
    PeakWorkspace() : BenchWorkspace("orlotvn-peakbench") { rights.SetAll(); }
};

PeakWorkspace& ThePeakWorkspace() {
    static PeakWorkspace ws;
    return ws;
}

// Samples the memory of one run (BenchPeakWatch) and reports it as the run's counters.
class PeakWatch : public BenchPeakWatch {
public:
    void Report(benchmark::State& state) {
        Stop();
        state.counters["rss_peak_kB"] = static_cast<double>(RssPeak());
        state.counters["anon_start_kB"] = static_cast<double>(AnonStart());
        state.counters["anon_peak_above_start_kB"] = static_cast<double>(AnonPeakAboveStart());
        state.counters["sqlite_peak_kB"] = static_cast<double>(SqlitePeak());
        state.counters["records"] = PeakCount();
    }
};

std::string PeakSource() { return CachedDatabase("whole-v1", PeakCount(), benchcontacts::FillWhole); }

using PeakView = BenchListWindow;

// A backup of the whole set, made once and kept beside the set.
std::string CachedBackup() {
    const fs::path db = PeakSource();
    const fs::path backup = db.parent_path() / ("whole-v1-" + std::to_string(PeakCount()) + ".tvb");
    const fs::path marker = fs::path(backup.string() + ".ok");
    if (fs::exists(marker)) return backup.string();
    {
        PeakView v(db.string());
        if (v.view.WriteBackupFile(backup.c_str(), false) != PeakCount()) return {};
    }
    std::ofstream(marker) << PeakCount() << "\n";
    return backup.string();
}

void BM_BackupPeak(benchmark::State& state) {
    ThePeakWorkspace();
    const std::string db = PeakSource();
    const std::string out = (ThePeakWorkspace().dir / "all.tvb").string();
    PeakWatch watch;
    for (auto _ : state) {
        PeakView v(db);
        if (v.view.WriteBackupFile(out.c_str(), false) != PeakCount()) state.SkipWithError("records missing");
    }
    watch.Report(state);
}
BENCHMARK(BM_BackupPeak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestorePeak(benchmark::State& state) {
    PeakWorkspace& ws = ThePeakWorkspace();
    const std::string backup = CachedBackup();
    const fs::path folder = ws.dir / "restore";
    fs::create_directories(folder);
    const std::string path = (folder / "Restore.db").string();
    {
        ADBFileSet files(path.c_str());
        if (!files.Create()) state.SkipWithError("cannot make the database");
    }
    PeakWatch watch;
    for (auto _ : state) {
        PeakView v(path);
        if (!v.view.ReadBackupFile(backup.c_str()) ||
            v.view.GetListDatabase()->GetRecordCount() != static_cast<uint32_t>(PeakCount()))
            state.SkipWithError("records missing");
    }
    watch.Report(state);
}
BENCHMARK(BM_RestorePeak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCsvPeak(benchmark::State& state) {
    ThePeakWorkspace();
    const std::string db = PeakSource();
    const std::string out = (ThePeakWorkspace().dir / "out.csv").string();
    PeakWatch watch;
    for (auto _ : state) {
        std::string error;
        if (RunBenchExport(db, out, kExportCsv, error) != PeakCount() && error.empty()) error = "the run did not finish";
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    watch.Report(state);
}
BENCHMARK(BM_ExportCsvPeak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A category new to every record, given to the entire database: the run holds the ids of its
// records, one list of them (8 bytes a record), besides SQLite's caches.
void BM_AssignCategoriesPeak(benchmark::State& state) {
    PeakWorkspace& ws = ThePeakWorkspace();
    const std::string source = PeakSource();
    const std::string path = CopyDatabaseFiles(source, ws.dir / "assign", "Assign");
    PeakWatch watch;
    for (auto _ : state) {
        PeakView v(path);
        AAssignCategoriesJob job(*v.view.GetListDatabase(), v.view.GetListBox(), AAssignCategoriesJob::kEntireDatabase,
                                 {MString("Golf")});
        if (!job.Start()) state.SkipWithError("nothing to do");
        while (job.Step()) {
        }
        if (!job.EndWrites() || job.GetChanged() != PeakCount()) state.SkipWithError("records missed");
    }
    watch.Report(state);
}
BENCHMARK(BM_AssignCategoriesPeak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copy Address(es) of a Select All with the default clipboard layout: the run holds the text it
// makes (which the clipboard keeps) besides SQLite's caches and the List window's rows.
void BM_CopyAddressesPeak(benchmark::State& state) {
    ThePeakWorkspace();
    const std::string db = PeakSource();
    MString layout;
    BuildDefaultClipboardLayout(layout);
    for (auto _ : state) {
        PeakView v(db);
        ADatabaseListBox& list = v.view.GetListBox();
        list.SetSel(-1, true);
        PeakWatch watch;
        AAddressText text;
        BuildAddressText(list, nullptr, layout.GetText(), text);
        if (text.merged != PeakCount()) state.SkipWithError("records missing");
        state.counters["text_kB"] = static_cast<double>(text.text.size() / 1024);
        watch.Report(state);
    }
}
BENCHMARK(BM_CopyAddressesPeak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
