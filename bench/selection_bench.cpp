// Two commands on the List window's selection over the whole-contact set (names, two
// addresses, a note, three telephone numbers, two user fields, two categories), each beside raw
// SQLite doing the same work on the same table files with the engine's settings (journal DELETE,
// sync FULL, 8 MB page cache a file, 256 MB memory map, and while writing all of SQLite's memory
// held to the engine's 32 MB), in one run; the ratios and each run's peak memory are printed at
// the end.
//
// Copy Address(es) of a Select All with the default clipboard layout: the address text of every
// record in name order, as the command gathers it for the clipboard. The raw side reads the
// nine fields the layout shows (first, middle and last name, company, the street from the
// address data, city, state, zip, country) and the flags word that says which of the name and
// company columns hold a copy, in name order through the same index, and joins them into the
// same lines; the two texts must be the same length.
//
// Delete Selections of every second record of the list in name order (half of them), on a fresh
// copy of the set for each run: each record locked, deleted with its telephone numbers, user
// fields and category links, and its row taken out of the list. The raw side deletes the same
// contact rows and their detail rows by record number in the four table files attached to one
// connection, keeping each file's row count, one commit for every group of as many records as
// the program's groups hold at most.
//
// The number of contacts is 100,000, or $ORLOTVN_SELECTION_BENCH_COUNT; the runs are made with a
// tenth of them too (ORLOTVN_SELECTION_BENCH_COUNT=1000000 gives 100,000 and 1,000,000). Each
// run is timed once; a whole run is the unit. Peak memory: the anonymous resident memory (heap,
// stacks) above what the process held as the run began, and for Copy Address(es) the size of
// the text it made (which the clipboard keeps).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchContacts.h"
#include "bench/BenchCopyDatabase.h"
#include "bench/BenchListWindow.h"
#include "bench/BenchPeakWatch.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRawTables.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/AWriteGroup.h"
#include "exchange/AClipboardLayouts.h"
#include "phonebook/ADatabaseListBox.h"
#include "phonebook/ADeleteSelectionsJob.h"

namespace {

namespace fs = std::filesystem;

int Count() {
    if (const char* env = std::getenv("ORLOTVN_SELECTION_BENCH_COUNT"); env && *env) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return 100000;
}

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-selectionbench") { rights.SetAll(); }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

std::string Source(int count) {
    TheWorkspace();
    return CachedDatabase("whole-v1", count, benchcontacts::FillWhole);
}

struct Memory {
    long anonPeak = 0;  // kB above the start
    long text = 0;      // kB of the text made
};
std::map<std::string, Memory> g_memory;

std::string Key(const char* what, int count) { return std::string(what) + "/" + std::to_string(count); }

// ---- raw SQLite ---------------------------------------------------------------------------------

// The memory the engine holds all of SQLite to while it writes (its soft heap limit from the
// start of a transaction to its end): the page caches of every file together.
constexpr int64_t kRawWriteBudget = int64_t(64) << 20;

// The engine's settings on every file of the connection.
void EngineSettings(sqlite3* db, const char* schema) {
    const std::string s = schema;
    const std::string sql = "PRAGMA " + s + ".journal_mode=DELETE; PRAGMA " + s + ".synchronous=FULL; PRAGMA " + s +
                            ".cache_size=-8192; PRAGMA " + s + ".mmap_size=268435456;";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

sqlite3* OpenRaw(const std::string& contacts) {
    sqlite3* db = nullptr;
    if (sqlite3_open(contacts.c_str(), &db) != SQLITE_OK) return db;
    sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, benchraw::Collate);
    EngineSettings(db, "main");
    return db;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

void Attach(sqlite3* db, const std::string& path, const char* schema) {
    sqlite3_exec(db, ("ATTACH " + Quoted(path) + " AS " + schema).c_str(), nullptr, nullptr, nullptr);
    EngineSettings(db, schema);
}

// The text of chunk `tag` in the address data (4-byte tag, 16-bit length counting the text and
// its zero, the text, the zero).
std::string_view Chunk(const unsigned char* data, int size, const char* tag) {
    int at = 0;
    while (at + 6 <= size) {
        const int length = data[at + 4] | (data[at + 5] << 8);
        const int text = at + 6;
        if (length == 0 || text + length > size) break;
        if (std::memcmp(data + at, tag, 4) == 0) {
            const char* p = reinterpret_cast<const char*>(data + text);
            return std::string_view(p, strnlen(p, size_t(length)));
        }
        at = text + length;
    }
    return {};
}

std::string_view Column(sqlite3_stmt* st, int column) {
    const unsigned char* p = sqlite3_column_text(st, column);
    return p ? std::string_view(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st, column)))
             : std::string_view();
}

// One record merged with the default clipboard layout: the non-empty parts of a line joined by
// one blank, empty lines left out, "[CITY], [STATE][ZIP]" keeping its comma, a kept blank line
// after the country and after "Dear <first>,".
void JoinDefaultLayout(std::string& out, std::string_view first, std::string_view middle, std::string_view last,
                       std::string_view company, std::string_view street, std::string_view city,
                       std::string_view state, std::string_view zip, std::string_view country) {
    const size_t start = out.size();
    auto line = [&](std::initializer_list<std::string_view> parts) {
        bool any = false;
        for (std::string_view part : parts) {
            if (part.empty()) continue;
            if (any) out += ' ';
            out += part;
            any = true;
        }
        if (any) out += "\r\n";
    };
    line({first, middle, last});
    line({company});
    line({street});
    out += city;
    out += ", ";
    line({state, zip});
    if (state.empty() && zip.empty()) out += "\r\n";
    line({country});
    out += "\r\n";
    out += "Dear ";
    if (!first.empty()) out += first;
    out += ",\r\n\r\n";
    // A text that begins with the blank line drops it, as the layout's line rules do.
    if (out.compare(start, 2, "\r\n") == 0) out.erase(start, 2);
}

// ---- Copy Address(es) -----------------------------------------------------------------------------

void BM_CopyAddresses(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = Source(count);
    BenchListWindow db(path);
    MString layout;
    BuildDefaultClipboardLayout(layout);
    ADatabaseListBox& list = db.view.GetListBox();
    list.SetSel(-1, true);
    if (list.GetSelectedCount() != count) state.SkipWithError("not every record is selected");
    Memory memory;
    for (auto _ : state) {
        BenchPeakWatch watch;
        AAddressText text;
        BuildAddressText(list, nullptr, layout.GetText(), text);
        watch.Stop();
        memory.anonPeak = watch.AnonPeakAboveStart();
        memory.text = static_cast<long>(text.text.size() / 1024);
        state.counters["text_bytes"] = static_cast<double>(text.text.size());
        if (text.merged != count) state.SkipWithError("not every record was merged");
    }
    g_memory[Key("copy", count)] = memory;
}

void BM_Raw_CopyAddresses(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ADBFileSet files(Source(count).c_str());
    const std::string contacts = files.GetContactsPath().ToStdString();
    for (auto _ : state) {
        sqlite3* db = OpenRaw(contacts);
        // Fields 3 first, 4 middle, 5 last, 7 company, 8 address data, 9 city, 10 state, 11 zip,
        // 12 country, 18 flags; the order of the name index.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT f3, f4, f5, f7, f8, f9, f10, f11, f12, f18 FROM data ORDER BY f5 COLLATE TVNOCASE,"
                           " f3 COLLATE TVNOCASE, f4 COLLATE TVNOCASE, f1, rid",
                           -1, &st, nullptr);
        std::string text;
        long rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int flags = sqlite3_column_int(st, 9);
            const auto* address = static_cast<const unsigned char*>(sqlite3_column_blob(st, 4));
            const std::string_view street = address ? Chunk(address, sqlite3_column_bytes(st, 4), "ADDR") : "";
            JoinDefaultLayout(text, Column(st, 0), Column(st, 1), (flags & 1) ? "" : Column(st, 2),
                              (flags & 4) ? "" : Column(st, 3), street, Column(st, 5), Column(st, 6), Column(st, 7),
                              Column(st, 8));
            ++rows;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.counters["text_bytes"] = static_cast<double>(text.size());
        if (rows != count) state.SkipWithError("raw: rows missing");
    }
}

// ---- Delete Selections ----------------------------------------------------------------------------

// Every second row of the list, from the first.
void SelectHalf(ADatabaseListBox& list) {
    std::vector<int> rows;
    for (int row = 0; row < list.GetRowCount(); row += 2) rows.push_back(row);
    list.SelectRows(rows);
}

void BM_DeleteSelections(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string source = Source(count);
    int round = 0;
    Memory memory;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = TheWorkspace().dir / ("delete-" + std::to_string(round++));
        const std::string path = CopyDatabaseFiles(source, folder, "Delete");
        long deleted = 0;
        {
            BenchListWindow db(path);
            ADatabaseListBox& list = db.view.GetListBox();
            SelectHalf(list);
            const int selected = list.GetSelectedCount();
            state.ResumeTiming();
            BenchPeakWatch watch;
            {
                ADeleteSelectionsJob job(*db.view.GetListDatabase(), list);
                if (job.Start()) {
                    while (job.Step()) {
                    }
                }
                deleted = job.GetDeleted();
            }
            watch.Stop();
            state.PauseTiming();
            memory.anonPeak = watch.AnonPeakAboveStart();
            if (deleted != selected || list.GetRowCount() != count - selected) state.SkipWithError("records left");
        }
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    g_memory[Key("delete", count)] = memory;
}

void BM_Raw_DeleteSelections(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string source = Source(count);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = TheWorkspace().dir / ("rawdelete-" + std::to_string(round++));
        const std::string path = CopyDatabaseFiles(source, folder, "Delete");
        ADBFileSet files(path.c_str());
        // The record numbers of every second contact in name order, as the program's selection
        // holds them.
        std::vector<double> ids;
        {
            sqlite3* db = OpenRaw(files.GetContactsPath().ToStdString());
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT f1 FROM data ORDER BY f5 COLLATE TVNOCASE, f3 COLLATE TVNOCASE,"
                               " f4 COLLATE TVNOCASE, f1, rid",
                               -1, &st, nullptr);
            for (long row = 0; sqlite3_step(st) == SQLITE_ROW; ++row)
                if (row % 2 == 0) ids.push_back(sqlite3_column_double(st, 0));
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        state.ResumeTiming();
        sqlite3* db = OpenRaw(files.GetContactsPath().ToStdString());
        Attach(db, files.GetPhonePath().ToStdString(), "p");
        Attach(db, files.GetFieldPath().ToStdString(), "u");
        Attach(db, files.GetCategoryLinkPath().ToStdString(), "l");
        const char* const schemas[] = {"main", "p", "u", "l"};
        sqlite3_stmt* remove[4] = {};
        sqlite3_stmt* counted[4] = {};
        for (int k = 0; k < 4; ++k) {
            const std::string s = schemas[k];
            sqlite3_prepare_v2(db, ("DELETE FROM " + s + ".data WHERE f1 = ?1").c_str(), -1, &remove[k], nullptr);
            sqlite3_prepare_v2(db, ("UPDATE " + s + "._count SET n = n - ?1").c_str(), -1, &counted[k], nullptr);
        }
        long deleted = 0;
        bool failed = false;
        // SQLite's memory held to the engine's budget while it writes, as the engine holds it.
        sqlite3_soft_heap_limit64(kRawWriteBudget);
        for (size_t at = 0; at < ids.size();) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            const size_t end = std::min(ids.size(), at + kWriteGroupRecords);
            int64_t rows[4] = {};
            for (; at < end; ++at) {
                for (int k = 0; k < 4; ++k) {
                    sqlite3_bind_double(remove[k], 1, ids[at]);
                    failed = sqlite3_step(remove[k]) != SQLITE_DONE || failed;
                    rows[k] += sqlite3_changes(db);
                    sqlite3_reset(remove[k]);
                }
                if (rows[0] > 0) ++deleted;
            }
            for (int k = 0; k < 4; ++k) {
                sqlite3_bind_int64(counted[k], 1, rows[k]);
                sqlite3_step(counted[k]);
                sqlite3_reset(counted[k]);
            }
            failed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || failed;
        }
        sqlite3_soft_heap_limit64(0);
        for (int k = 0; k < 4; ++k) {
            sqlite3_finalize(remove[k]);
            sqlite3_finalize(counted[k]);
        }
        sqlite3_close(db);
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
        if (failed || deleted == 0) state.SkipWithError("raw: the deletes failed");
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    const int count = Count();
    if (count >= 10) b->Arg(count / 10);
    b->Arg(count)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CopyAddresses)->Apply(Sizes);
BENCHMARK(BM_Raw_CopyAddresses)->Apply(Sizes);
BENCHMARK(BM_DeleteSelections)->Apply(Sizes);
BENCHMARK(BM_Raw_DeleteSelections)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThe program over raw SQLite doing the same work (goal: at most 3x):\n");
    const int count = Count();
    for (int n : {count / 10, count}) {
        if (n < 1) continue;
        std::string suffix = "/";
        suffix += std::to_string(n);
        suffix += "/iterations:1/real_time";
        for (auto [ours, raw, what] : {std::tuple{"BM_CopyAddresses", "BM_Raw_CopyAddresses", "copy"},
                                       std::tuple{"BM_DeleteSelections", "BM_Raw_DeleteSelections", "delete"}}) {
            auto a = reporter.times.find(ours + suffix);
            auto b = reporter.times.find(raw + suffix);
            if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
            std::printf("  %-22s %8d contacts: %9.1f ms / %9.1f ms = %.2fx", ours, n, a->second, b->second,
                        a->second / b->second);
            auto m = g_memory.find(Key(what, n));
            if (m != g_memory.end()) {
                std::printf("; peak memory above start %ld kB", m->second.anonPeak);
                if (m->second.text > 0) std::printf(" (the text: %ld kB)", m->second.text);
            }
            std::printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
