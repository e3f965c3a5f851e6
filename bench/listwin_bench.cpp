// The List window over a phone database of 1,000 and of 100,000 contacts: opening the database
// and computing the first screen of the all-records list in name order, then jumping to the
// end and computing the last screen; and the List window's own share (refill and first screen
// on the open database), dragging the scroll thumb to the middle of a list just opened, and
// selecting every row but the first with Select Range.
// Counters give milliseconds per run and the ratio of the
// large database's time to the small one's (compare within one run; each figure is the median
// of the iterations, a ratio the median of each iteration's ratio), and the bytes the window's
// rows hold per record.
// Opening at 100,000 and 1,000,000 contacts: the same start to the first screen on the cached
// whole-contact sets, interleaved, with the ratio of the larger set's time to the smaller one's.
// The engine's database is opened anew for each open. Each set is opened once before the runs are timed
// (the first open of a file after another program wrote it counts its rows; the runs show the
// opens after a clean close).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchContacts.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "printing/RecordFieldText.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenRows = 40;

// Every database with all rights, the list's texts from the record's fields.
struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-listbench") {
        rights.SetAll();
        SetListFieldTextProvider(GetRecordFieldText);
    }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

const char* kLast[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Ford", "Green", "Hall", "Young", "Zeller"};

std::string Database(int count) {
    static std::map<int, std::string> made;
    auto it = made.find(count);
    if (it != made.end()) return it->second;
    Workspace& ws = TheWorkspace();
    std::string path = (ws.dir / ("list" + std::to_string(count) + ".db")).string();
    ADBFileSet files(path.c_str());
    files.Create();
    ADatabase db(files);
    db.Open();
    MRecord r;
    db.BeginBulk();
    for (int i = 0; i < count; ++i) {
        r.Reset();
        r.SetIgnoreRights(1);
        std::string n = std::to_string(i);
        r.SetFirstName(("First" + n).c_str());
        r.SetLastName((std::string(kLast[i % 10]) + n).c_str());
        r.SetCompany(("Company " + std::to_string(i % 97)).c_str());
        r.SetTitle("Manager");
        db.AddRecord(r);
    }
    db.EndBulk(true);
    made[count] = path;
    return path;
}

// Computes what one screen from `top` shows.
void Screen(ADatabaseView& view, int top) {
    ADatabaseListBox& list = view.GetListBox();
    list.SetTopIndex(top);
    MString t1, t2, t3;
    for (int row = top; row < top + kScreenRows && row < list.GetRowCount(); ++row) {
        list.GetRowTexts(row, t1, t2, t3);
        benchmark::DoNotOptimize(t1.GetLength());
    }
}

struct Run {
    double openMs = 0, endMs = 0, listMs = 0, bytesPerRecord = 0, middleMs = 0, rangeMs = 0;
};

Run OpenAndJump(int count) {
    std::string path = Database(count);
    ClearListCache();
    Run run;
    auto start = Clock::now();
    ADatabaseDoc doc;
    ADatabaseView view;
    view.OnInitialUpdate(&doc);
    doc.OpenDatabase(path.c_str(), nullptr, false);
    Screen(view, 0);
    auto opened = Clock::now();
    Screen(view, view.GetListBox().GetRowCount() - kScreenRows);
    auto end = Clock::now();
    run.openMs = std::chrono::duration<double, std::milli>(opened - start).count();
    run.endMs = std::chrono::duration<double, std::milli>(end - opened).count();
    run.bytesPerRecord = static_cast<double>(view.GetListBox().MemoryBytes()) / count;
    // The List window's own share on the open database: refilling and the first screen.
    ClearListCache();
    auto refill = Clock::now();
    view.Refill(false, false);
    Screen(view, 0);
    run.listMs = std::chrono::duration<double, std::milli>(Clock::now() - refill).count();
    if (view.GetListBox().GetRowCount() != count) run.openMs = -1;  // a wrong fill shows
    // Select Range over every row but the first: each selected row is bound to its record (a
    // selection of every row of the whole database needs no binding).
    auto range = Clock::now();
    view.SelectRange(2, count, false);
    run.rangeMs = std::chrono::duration<double, std::milli>(Clock::now() - range).count();
    if (view.GetListBox().GetSelectedCount() != count - 1) run.rangeMs = -1;
    return run;
}

// The scroll thumb dragged to the middle of a list just opened: the screen there.
double MiddleJump(int count) {
    std::string path = Database(count);
    ClearListCache();
    ADatabaseDoc doc;
    ADatabaseView view;
    view.OnInitialUpdate(&doc);
    doc.OpenDatabase(path.c_str(), nullptr, false);
    Screen(view, 0);
    auto start = Clock::now();
    Screen(view, view.GetListBox().GetRowCount() / 2);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle value of the runs, so that one run slowed by other work on the machine does not
// decide a figure.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_OpenFirstScreenAndEnd(benchmark::State& state) {
    Database(1000);
    Database(100000);
    std::map<std::string, std::vector<double>> runs;
    for (auto _ : state) {
        Run small = OpenAndJump(1000);
        Run large = OpenAndJump(100000);
        auto add = [&](const char* name, double value) { runs[name].push_back(value); };
        add("open_ms_1k", small.openMs);
        add("open_ms_100k", large.openMs);
        add("open_ratio", large.openMs / small.openMs);
        add("end_ms_1k", small.endMs);
        add("end_ms_100k", large.endMs);
        add("end_ratio", large.endMs / small.endMs);
        add("list_ms_1k", small.listMs);
        add("list_ms_100k", large.listMs);
        add("list_ratio", large.listMs / small.listMs);
        add("bytes_per_record_100k", large.bytesPerRecord);
        add("range_ms_1k", small.rangeMs);
        add("range_ms_100k", large.rangeMs);
        double middleSmall = MiddleJump(1000), middleLarge = MiddleJump(100000);
        add("middle_ms_1k", middleSmall);
        add("middle_ms_100k", middleLarge);
        add("middle_ratio", middleLarge / middleSmall);
    }
    for (auto& [name, values] : runs) state.counters[name] = Median(values);
}
BENCHMARK(BM_OpenFirstScreenAndEnd)->Unit(benchmark::kMillisecond)->Iterations(7);

// Start to the first screen of the all-records list on a whole-contact set: the engine's
// database is opened anew, as by a program starting, so that no table is still attached from
// a run before. (The engine itself stays started: started again, its library would be loaded
// again and end before the workspace at exit.)
double OpenFirstScreen(const std::string& path, int count) {
    Workspace& ws = TheWorkspace();
    ws.engine->CloseDatabase();
    ClearListCache();
    auto start = Clock::now();
    ws.engine->OpenDatabase();
    ADatabaseDoc doc;
    ADatabaseView view;
    view.OnInitialUpdate(&doc);
    doc.OpenDatabase(path.c_str(), nullptr, false);
    Screen(view, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return view.GetListBox().GetRowCount() == count ? ms : -1;  // a wrong fill shows
}

void BM_OpenFirstScreenLarge(benchmark::State& state) {
    TheWorkspace();
    const std::string large = CachedDatabase("whole-v1", 100000, benchcontacts::FillWhole);
    const std::string huge = CachedDatabase("whole-v1", 1000000, benchcontacts::FillWhole);
    OpenFirstScreen(large, 100000);
    OpenFirstScreen(huge, 1000000);
    std::map<std::string, std::vector<double>> runs;
    for (auto _ : state) {
        const double a = OpenFirstScreen(large, 100000);
        const double b = OpenFirstScreen(huge, 1000000);
        runs["open_ms_100k"].push_back(a);
        runs["open_ms_1m"].push_back(b);
        runs["open_ratio_1m_100k"].push_back(b / a);
    }
    for (auto& [name, values] : runs) state.counters[name] = Median(values);
}
BENCHMARK(BM_OpenFirstScreenLarge)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
