// Exporting, backing up and restoring whole contacts (names, two addresses, a note, three
// telephone numbers, two user fields, two categories), beside raw SQLite reading the same rows
// (the contact row, then its numbers, user fields and categories with their type names); the
// ratios to the raw read and the memory after a tenth and after all contacts are printed at
// the end. The restore is also set beside raw SQLite reading the same rows and writing them
// into tables with the phone database's indexes (BenchRawTables.h). Each run's peak memory
// above what the process held when it began is printed for both sizes (a tenth and all), so
// that memory growing with the records shows.
//
// The number of contacts is 100,000, or $ORLOTVN_EXPORT_BENCH_COUNT. An Excel 5.x sheet holds
// 16,384 rows, so the .xls export runs on 16,000 contacts (or the number given, when smaller)
// and is compared with the raw read of as many. Each run is timed once (a whole run is the
// unit), $ORLOTVN_EXPORT_BENCH_RUNS times (default 1); the ratios take each one's fastest run
// and the memory each one's highest peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "bench/BenchProcStatus.h"
#include "bench/BenchContacts.h"
#include "bench/BenchExportRun.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRawTables.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "exchange/AExportJob.h"
#include "exchange/AImportExportDll.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCache.h"
#include "platform/TextCase.h"

namespace {

namespace fs = std::filesystem;

int EnvNumber(const char* name, int fallback) {
    if (const char* env = std::getenv(name); env && *env) {
        int n = std::atoi(env);
        if (n > 0) return n;
    }
    return fallback;
}

int Count() { return EnvNumber("ORLOTVN_EXPORT_BENCH_COUNT", 100000); }

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-exportbench") { rights.SetAll(); }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

std::string Source(int count) { return CachedDatabase("whole-v1", count, benchcontacts::FillWhole); }

std::map<std::string, std::map<int, long>> g_heap;
// Of the heap, what SQLite holds: mostly the page caches of the table files still open, each
// bounded by the engine's cache size whatever the number of records.
std::map<std::string, std::map<int, long>> g_sqlite;
// The highest anonymous memory (kB) of each run above what the process held as it began, and
// SQLite's highest use meanwhile.
std::map<std::string, std::map<int, long>> g_peak;
std::map<std::string, std::map<int, long>> g_sqlitePeak;

// The process's anonymous memory (heap and the like, not the mapped table files) in kB.
long AnonKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0, shared = 0;
    statm >> size >> resident >> shared;
    return (resident - shared) * (sysconf(_SC_PAGESIZE) / 1024);
}

// Looks at the process's anonymous memory every few milliseconds while it lives.
class PeakMemory {
public:
    PeakMemory() {
        malloc_trim(0);
        m_base = AnonKilobytes();
        m_peak = m_base;
        sqlite3_memory_highwater(1);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                long now = AnonKilobytes();
                if (now > m_peak.load()) m_peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    ~PeakMemory() { Stop(); }
    void Stop() {
        if (!m_thread.joinable()) return;
        m_stop.store(true);
        m_thread.join();
    }
    // Records the run's peak above the start under `name` and `count`.
    void Keep(const char* name, int count) {
        Stop();
        long& peak = g_peak[name][count];
        peak = std::max(peak, m_peak.load() - m_base);
        long& sqlite = g_sqlitePeak[name][count];
        sqlite = std::max(sqlite, static_cast<long>(sqlite3_memory_highwater(0) / 1024));
    }

private:
    long m_base = 0;
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Done(benchmark::State& state, const char* name, int count) {
    // Freed memory the allocator keeps for later is not memory the run holds.
    malloc_trim(0);
    g_heap[name][count] = StatusKilobytes("RssAnon");
    g_sqlite[name][count] = static_cast<long>(sqlite3_memory_used() / 1024);
    state.counters["contacts/s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}

int XlsCount() { return std::min(Count(), 16000); }

// The export run as the Export Status window drives it, one record per step.
void Export(benchmark::State& state, int format, const char* file, const char* name) {
    const int count = static_cast<int>(state.range(0));
    TheWorkspace();
    const std::string db = Source(count);
    const std::string out = (TheWorkspace().dir / file).string();
    PeakMemory peak;
    for (auto _ : state) {
        std::string error;
        const int written = RunBenchExport(db, out, format, error);
        // The names row is counted among the rows of a library format.
        const int rows = count + (FindExportFormat(format)->library ? 1 : 0);
        if (error.empty() && written != rows) error = "the run did not finish";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    peak.Keep(name, count);
    Done(state, name, count);
}

void BM_ExportCsv(benchmark::State& state) { Export(state, kExportCsv, "out.csv", "export csv"); }
// Excel 5.x through the library (BIFF5 in an OLE2 compound file).
void BM_ExportXls(benchmark::State& state) {
    theExportLibrary.SysInit(0);
    Export(state, kExportXls5, "out.xls", "export xls");
    theExportLibrary.SysExit(0);
}

struct View {
    ADatabaseDoc doc;
    ADatabaseView view;
    explicit View(const std::string& path) {
        ClearListCache();
        view.OnInitialUpdate(&doc);
        doc.OpenDatabase(path.c_str(), nullptr, false);
    }
};

// One backup per size: the restore of a size reads the backup of as many contacts.
std::string BackupFile(int count) { return (TheWorkspace().dir / ("all" + std::to_string(count) + ".tvb")).string(); }

void BM_Backup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TheWorkspace();
    const std::string db = Source(count);
    PeakMemory peak;
    for (auto _ : state) {
        View v(db);
        if (v.view.WriteBackupFile(BackupFile(count).c_str(), false) != count) {
            state.SkipWithError("records missing");
            return;
        }
    }
    peak.Keep("backup", count);
    Done(state, "backup", count);
}

void BM_Restore(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Workspace& ws = TheWorkspace();
    int round = 0;
    PeakMemory peak;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path folder = ws.dir / ("restore" + std::to_string(count) + "-" + std::to_string(round++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::string path = (folder / "Restore.db").string();
        {
            ADBFileSet files(path.c_str());
            if (!files.Create()) {
                state.SkipWithError("cannot make the database");
                return;
            }
        }
        state.ResumeTiming();
        {
            View v(path);
            if (!v.view.ReadBackupFile(BackupFile(count).c_str()) ||
                v.view.GetListDatabase()->GetRecordCount() != static_cast<uint32_t>(count)) {
                state.SkipWithError("records missing");
                return;
            }
        }
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    peak.Keep("restore", count);
    Done(state, "restore", count);
    // The program's idle time lets go of the tables no window uses any more, and with them
    // their page caches (each bounded by the engine's cache size, whatever the records).
    DbiUseIdleTime();
    malloc_trim(0);
    g_heap["restore, then idle"][count] = StatusKilobytes("RssAnon");
    g_sqlite["restore, then idle"][count] = static_cast<long>(sqlite3_memory_used() / 1024);
}

int Collate(void*, int la, const void* a, int lb, const void* b) {
    return Utf8CompareNoCase(std::string_view(static_cast<const char*>(a), size_t(la)),
                             std::string_view(static_cast<const char*>(b), size_t(lb)));
}

// Raw SQLite reading every contact whole in name order: the row's texts, then its numbers,
// user fields and categories with their type names.
void BM_RawRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TheWorkspace();
    const std::string path = Source(count);
    for (auto _ : state) {
        ADBFileSet files(path.c_str());
        sqlite3* db = nullptr;
        sqlite3_open_v2(files.GetContactsPath().GetText(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, Collate);
        auto attach = [&](const MString& file, const char* as) {
            std::string sql = "ATTACH '" + file.ToStdString() + "' AS " + as;
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        };
        attach(files.GetPhonePath(), "ph");
        attach(files.GetPhoneTypePath(), "pt");
        attach(files.GetFieldPath(), "fd");
        attach(files.GetFieldTypePath(), "ft");
        attach(files.GetCategoryLinkPath(), "ln");
        attach(files.GetCategoryPath(), "ct");
        sqlite3_stmt *rows = nullptr, *phones = nullptr, *fields = nullptr, *links = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, "
                           "f19 FROM main.data ORDER BY f5 COLLATE TVNOCASE, f3 COLLATE TVNOCASE, f4 COLLATE "
                           "TVNOCASE, f1",
                           -1, &rows, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT p.f2, p.f3, p.f4, p.f5, p.f6, p.f7, t.f2 FROM ph.data p LEFT JOIN pt.data t ON "
                           "t.f1 = p.f2 WHERE p.f1 = ?1 ORDER BY p.f1, p.f2",
                           -1, &phones, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT u.f2, u.f3, u.f4, t.f2 FROM fd.data u LEFT JOIN ft.data t ON t.f1 = u.f2 WHERE "
                           "u.f1 = ?1 ORDER BY u.f1, u.f2",
                           -1, &fields, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT c.f2 FROM ln.data l JOIN ct.data c ON c.f1 = l.f2 WHERE l.f1 = ?1 ORDER BY "
                           "l.f1, l.f2",
                           -1, &links, nullptr);
        if (!rows || !phones || !fields || !links) {
            state.SkipWithError("raw: cannot prepare");
            return;
        }
        long read = 0;
        auto texts = [](sqlite3_stmt* st, int from) {
            for (int c = from; c < sqlite3_column_count(st); ++c) {
                const void* p = sqlite3_column_blob(st, c);
                std::string t = p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st, c))) : "";
                benchmark::DoNotOptimize(t.data());
            }
        };
        while (sqlite3_step(rows) == SQLITE_ROW) {
            texts(rows, 1);
            double id = sqlite3_column_double(rows, 0);
            for (sqlite3_stmt* st : {phones, fields, links}) {
                sqlite3_bind_double(st, 1, id);
                while (sqlite3_step(st) == SQLITE_ROW) texts(st, 0);
                sqlite3_reset(st);
            }
            ++read;
        }
        for (sqlite3_stmt* s : {rows, phones, fields, links}) sqlite3_finalize(s);
        sqlite3_close(db);
        if (read != count) {
            state.SkipWithError("raw: rows missing");
            return;
        }
    }
    Done(state, "raw read", count);
}

// Raw SQLite restoring: every contact read whole in name order as above (without the type
// names: the rows keep their type numbers) and written with its numbers, user fields and
// category links under a new number, in one transaction, into the tables of
// BenchRawTables.h. The restore reads a backup file instead, and looks its type names up.
void BM_RawRestore(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Workspace& ws = TheWorkspace();
    const std::string path = Source(count);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = (ws.dir / ("rawrestore" + std::to_string(round++) + ".db")).string();
        fs::remove(target);
        state.ResumeTiming();
        ADBFileSet files(path.c_str());
        sqlite3* db = nullptr;
        sqlite3_open_v2(files.GetContactsPath().GetText(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, Collate);
        auto attach = [&](const MString& file, const char* as) {
            std::string sql = "ATTACH '" + file.ToStdString() + "' AS " + as;
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        };
        attach(files.GetPhonePath(), "ph");
        attach(files.GetFieldPath(), "fd");
        attach(files.GetCategoryLinkPath(), "ln");
        sqlite3* out = nullptr;
        if (!benchraw::CreateTables(target, &out)) {
            state.SkipWithError("raw: cannot make the tables");
            return;
        }
        sqlite3_stmt *rows = nullptr, *phones = nullptr, *fields = nullptr, *links = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, "
                           "f19 FROM main.data ORDER BY f5 COLLATE TVNOCASE, f3 COLLATE TVNOCASE, f4 COLLATE "
                           "TVNOCASE, f1",
                           -1, &rows, nullptr);
        sqlite3_prepare_v2(db, "SELECT f1, f2, f3, f4, f5, f6, f7 FROM ph.data WHERE f1 = ?1 ORDER BY f1, f2", -1,
                           &phones, nullptr);
        sqlite3_prepare_v2(db, "SELECT f1, f2, f3, f4 FROM fd.data WHERE f1 = ?1 ORDER BY f1, f2", -1, &fields,
                           nullptr);
        sqlite3_prepare_v2(db, "SELECT f1, f2 FROM ln.data WHERE f1 = ?1 ORDER BY f1, f2", -1, &links, nullptr);
        sqlite3_stmt *contactIn = nullptr, *phoneIn = nullptr, *fieldIn = nullptr, *linkIn = nullptr;
        sqlite3_prepare_v2(out, benchraw::kContactInsert, -1, &contactIn, nullptr);
        sqlite3_prepare_v2(out, benchraw::kPhoneInsert, -1, &phoneIn, nullptr);
        sqlite3_prepare_v2(out, benchraw::kFieldInsert, -1, &fieldIn, nullptr);
        sqlite3_prepare_v2(out, benchraw::kCategoryInsert, -1, &linkIn, nullptr);
        if (!rows || !phones || !fields || !links || !contactIn || !phoneIn || !fieldIn || !linkIn) {
            state.SkipWithError("raw: cannot prepare");
            return;
        }
        sqlite3_exec(out, "BEGIN", nullptr, nullptr, nullptr);
        long written = 0;
        bool failed = false;
        // The row's columns from `from` on go to the insert's parameters from 2 on, after the
        // new number.
        auto copy = [&](sqlite3_stmt* in, sqlite3_stmt* to, double id) {
            sqlite3_bind_double(to, 1, id);
            for (int c = 1; c < sqlite3_column_count(in); ++c) sqlite3_bind_value(to, c + 1, sqlite3_column_value(in, c));
            failed = sqlite3_step(to) != SQLITE_DONE || failed;
            sqlite3_reset(to);
        };
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const double id = static_cast<double>(++written);
            const double old = sqlite3_column_double(rows, 0);
            copy(rows, contactIn, id);
            const std::pair<sqlite3_stmt*, sqlite3_stmt*> details[] = {{phones, phoneIn}, {fields, fieldIn}, {links, linkIn}};
            for (auto [from, to] : details) {
                sqlite3_bind_double(from, 1, old);
                while (sqlite3_step(from) == SQLITE_ROW) copy(from, to, id);
                sqlite3_reset(from);
            }
        }
        failed = sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || failed;
        for (sqlite3_stmt* st : {rows, phones, fields, links, contactIn, phoneIn, fieldIn, linkIn}) sqlite3_finalize(st);
        sqlite3_close(db);
        sqlite3_close(out);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        if (written != count || failed) {
            state.SkipWithError(failed ? "raw: a row was refused" : "raw: rows missing");
            return;
        }
    }
    Done(state, "raw restore", count);
}

int Runs() { return EnvNumber("ORLOTVN_EXPORT_BENCH_RUNS", 1); }

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(Count() / 10)->Arg(Count())->Iterations(1)->Repetitions(Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
}
void XlsSizes(benchmark::internal::Benchmark* b) {
    b->Arg(XlsCount() / 10)->Arg(XlsCount())->Iterations(1)->Repetitions(Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RawRead)->Apply(Sizes);
BENCHMARK(BM_RawRead)->Apply(XlsSizes);
BENCHMARK(BM_ExportCsv)->Apply(Sizes);
BENCHMARK(BM_ExportXls)->Apply(XlsSizes);
BENCHMARK(BM_Backup)->Apply(Sizes);
BENCHMARK(BM_Restore)->Apply(Sizes);
BENCHMARK(BM_RawRestore)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto at = [&](const char* name, int count) {
        return reporter.times["BM_" + std::string(name) + "/" + std::to_string(count) + "/iterations:1/real_time"];
    };
    double raw = at("RawRead", Count());
    for (const char* name : {"ExportCsv", "Backup", "Restore"})
        if (raw > 0) std::printf("%s / raw read (%d): %.2fx\n", name, Count(), at(name, Count()) / raw);
    if (double rawRestore = at("RawRestore", Count()); rawRestore > 0)
        std::printf("Restore / raw restore, the same rows read and written (%d): %.2fx\n", Count(),
                    at("Restore", Count()) / rawRestore);
    if (double rawXls = at("RawRead", XlsCount()); rawXls > 0)
        std::printf("ExportXls / raw read (%d): %.2fx\n", XlsCount(), at("ExportXls", XlsCount()) / rawXls);
    for (auto& [name, sizes] : g_heap) {
        std::printf("%s heap kB:", name.c_str());
        for (auto& [count, kb] : sizes) std::printf("  %d: %ld (SQLite %ld)", count, kb, g_sqlite[name][count]);
        std::printf("\n");
    }
    for (auto& [name, sizes] : g_peak) {
        std::printf("%s peak kB above its start:", name.c_str());
        for (auto& [count, kb] : sizes) std::printf("  %d: %ld (SQLite's peak %ld)", count, kb, g_sqlitePeak[name][count]);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
