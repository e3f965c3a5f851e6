// Importing a comma separated file of contacts (three telephone numbers, two user fields, a
// category and a note each) into a new phone database through the import run (the reader, the
// record conversion by field name and the database), beside raw SQLite reading the same file
// and inserting the same rows in one transaction into the table files of a new phone database
// with the engine's settings (SQLite's memory held to its budget while writing), in one run; the ratios, the time per contact at both sizes and the
// peak memory are printed at the end.
//
// The number of contacts is 100,000, or $ORLOTVN_IMPORT_BENCH_COUNT; the run is made with a
// tenth of them too. The import run is timed once per size (a whole run is the unit). Memory is
// measured during each run, from a start where the tables of earlier runs have been let go, and
// looked at every 1,024 records: the peak of the heap the program holds apart from SQLite, the
// peak of SQLite's own memory (its page caches, within the engine's budget for all files), the
// peak of the anonymous resident size (heap and stacks), and the peak resident size, which also
// counts the table files' pages the engine maps for reading (those grow with the database, not
// with the file read, and the system takes them back when it needs them). Streaming shows as the
// same first three peaks at both sizes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchProcStatus.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRawTables.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "engine/IdapiTypes.h"
#include "exchange/AImportExportDll.h"
#include "exchange/AImportJob.h"
#include "exchange/AImportRecord.h"
#include "exchange/AImportSource.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "resources/resource_ids.h"

namespace {

namespace fs = std::filesystem;

int Count() {
    if (const char* env = std::getenv("ORLOTVN_IMPORT_BENCH_COUNT"); env && *env) {
        int n = std::atoi(env);
        if (n > 0) return n;
    }
    return 100000;
}

// The columns of the file and the database field each is attached to.
const char* const kColumnFields[] = {
    "First",          "Last",          "Company",      "Address",          "City",
    "State",          "Zip/Postal Code", "Phone: Office", "Phone: Home",    "Phone: Mobile",
    "Field: Birthday", "Field: Internet", "Category",    "First Note",
};
constexpr int kColumns = sizeof kColumnFields / sizeof kColumnFields[0];

const char* const kLast[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Ford", "Green", "Hall"};

std::vector<std::string> Row(int i) {
    std::string n = std::to_string(i);
    return {"First" + n,
            std::string(kLast[i % 8]) + n,
            "Company " + std::to_string(i % 97),
            "Street " + n,
            "Springfield",
            "IL",
            std::to_string(10000 + i % 89999),
            "555-" + n,
            "556-" + n,
            "557-" + n,
            "1 May",
            "c" + n + "@example.org",
            i % 2 ? "FRIENDS" : "FAMILY",
            "Note of contact " + n};
}

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-importbench") {
        rights.SetAll();
        InstallImportFieldTable();
    }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

// The file of `count` contacts, made once per size.
std::string SourceFile(int count) {
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    std::string path = (TheWorkspace().dir / ("contacts-" + std::to_string(count) + ".csv")).string();
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> row = Row(i);
        for (int c = 0; c < kColumns; ++c) out << (c ? "," : "") << '"' << row[c] << '"';
        out << "\r\n";
    }
    return made[count] = path;
}

// The heap in use now, SQLite's included.
long HeapBytes() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

struct Memory {
    long peak, anon, ownHeap, sqlite;  // kB
};
std::map<int, Memory> g_memory;

// Peaks of one run, from a start where nothing of earlier runs is held.
class PeakWatch {
public:
    PeakWatch() {
        // The idle time lets go of the tables of earlier runs, and with them their caches.
        DbiUseIdleTime();
        malloc_trim(0);
        sqlite3_memory_highwater(1);
        // Resets the peak resident size the kernel keeps (VmHWM).
        std::ofstream("/proc/self/clear_refs") << "5";
        Sample();
    }
    void Sample() {
        m_own = std::max(m_own, HeapBytes() - static_cast<long>(sqlite3_memory_used()));
        m_anon = std::max(m_anon, StatusKilobytes("RssAnon"));
    }
    Memory Peaks() {
        Sample();
        return {StatusKilobytes("VmHWM"), m_anon, m_own / 1024, static_cast<long>(sqlite3_memory_highwater(0) / 1024)};
    }

private:
    long m_own = 0;
    long m_anon = 0;
};

// The import run as the Import dialog drives it, one record per step.
void BM_Import(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Workspace& ws = TheWorkspace();
    const std::string source = SourceFile(count);
    MStringArray names;
    std::vector<uint16_t> codes;
    for (int c = 0; c < kColumns; ++c) {
        names.AddString(kColumnFields[c]);
        codes.push_back(static_cast<uint16_t>(c));
    }
    int round = 0;
    Memory peaks{};
    for (auto _ : state) {
        state.PauseTiming();
        PeakWatch watch;
        fs::path folder = ws.dir / ("import-" + std::to_string(count) + "-" + std::to_string(round++));
        fs::create_directories(folder);
        std::string dbPath = (folder / ("Import" + std::to_string(round) + ".db")).string();
        ADBFileSet files(dbPath.c_str());
        if (!files.Create()) {
            state.SkipWithError("cannot make the database");
            return;
        }
        state.ResumeTiming();
        long done = 0;
        {
            ADatabase database(files);
            if (!database.Open()) {
                state.SkipWithError("cannot open the database");
                return;
            }
            AImportExportDll library;
            AImportSource reader(library);
            int format = kImportCsv;
            int message = 0;
            if (!reader.Open(source, format, &message)) {
                state.SkipWithError("cannot open the file");
                return;
            }
            AImportBatch batch(database, names, false);
            AImportJob job(reader, codes, batch);
            if (!job.Start()) {
                state.SkipWithError("the run does not start");
                return;
            }
            // The heap is looked at every so many records, outside the timing: the look
            // walks the allocator's lists and costs more than a record.
            for (long step = 1; job.Step(); ++step) {
                if (step % 1024 != 0) continue;
                state.PauseTiming();
                watch.Sample();
                state.ResumeTiming();
            }
            done = job.Done();
            if (job.End() != AImportJob::AEnd::kEndOfData) {
                state.SkipWithError(job.EndMessage().c_str());
                return;
            }
        }
        state.PauseTiming();
        peaks = watch.Peaks();
        fs::remove_all(folder);
        state.ResumeTiming();
        if (done < count) {
            state.SkipWithError("records missing");
            return;
        }
    }
    g_memory[count] = peaks;
    state.counters["contacts/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Splits one line of the file made above (every field quoted, no quotes inside).
void SplitLine(const std::string& line, std::vector<std::string>& out) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        size_t open = line.find('"', i);
        if (open == std::string::npos) break;
        size_t close = line.find('"', open + 1);
        if (close == std::string::npos) break;
        out.emplace_back(line, open + 1, close - open - 1);
        i = close + 1;
    }
}

// The memory the engine holds all of SQLite to while it writes (its soft heap limit from the
// start of a transaction to its end): the page caches of every file together.
constexpr int64_t kRawWriteBudget = int64_t(64) << 20;

// The engine's settings on a file of the raw connection.
void EngineSettings(sqlite3* db, const std::string& schema) {
    Exec(db, ("PRAGMA " + schema + ".journal_mode=DELETE; PRAGMA " + schema + ".synchronous=FULL; PRAGMA " + schema +
              ".cache_size=-8192; PRAGMA " + schema + ".mmap_size=268435456;")
                 .c_str());
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A chunk of the address or notes data: the tag, the length of the text with its zero byte, the
// text and the zero byte.
void Chunk(std::string& out, const char* tag, const std::string& text) {
    if (text.empty()) return;
    const size_t n = text.size() + 1;
    out.append(tag, 4);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += text;
    out += '\0';
}

// Raw SQLite: the same file read line by line, the same rows in one transaction into the table
// files of a new phone database (made outside the timing, as the program's run finds it): the
// contact, telephone, user-field and category-link tables, attached to one connection so that
// one commit covers them as the engine's does, each with the engine's settings and its row count
// kept. The database's type and category numbers are constants here: looking the names up is
// work only the program does.
void BM_Import_Raw(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Workspace& ws = TheWorkspace();
    const std::string source = SourceFile(count);
    const double now = static_cast<double>(std::time(nullptr));
    // The caches of the import runs before are let go: the raw side does not pay for them.
    DbiUseIdleTime();
    malloc_trim(0);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = ws.dir / ("raw-" + std::to_string(count) + "-" + std::to_string(round++));
        fs::create_directories(folder);
        const std::string dbPath = (folder / "Raw.db").string();
        ADBFileSet files(dbPath.c_str());
        if (!files.Create()) {
            state.SkipWithError("raw: cannot make the database");
            return;
        }
        DbiUseIdleTime();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        if (sqlite3_open(files.GetContactsPath().GetText(), &db) != SQLITE_OK) {
            state.SkipWithError("raw: cannot open the contact table");
            return;
        }
        sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, benchraw::Collate);
        EngineSettings(db, "main");
        const std::pair<const char*, std::string> attached[] = {{"p", files.GetPhonePath().ToStdString()},
                                                                {"u", files.GetFieldPath().ToStdString()},
                                                                {"l", files.GetCategoryLinkPath().ToStdString()}};
        for (const auto& [schema, file] : attached) {
            Exec(db, ("ATTACH " + Quoted(file) + " AS " + schema).c_str());
            EngineSettings(db, schema);
        }
        sqlite3_stmt *contact = nullptr, *phone = nullptr, *field = nullptr, *category = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO main.data(f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19)"
                           " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &contact, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO p.data(f1,f2,f3,f4,f5,f6,f7) VALUES(?,?,?,?,?,?,?)", -1, &phone, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO u.data(f1,f2,f3,f4) VALUES(?,?,?,?)", -1, &field, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO l.data(f1,f2) VALUES(?,?)", -1, &category, nullptr);
        if (!contact || !phone || !field || !category) {
            state.SkipWithError("raw: cannot prepare");
            return;
        }
        // SQLite's memory held to the engine's budget while it writes, as the engine holds it.
        sqlite3_soft_heap_limit64(kRawWriteBudget);
        Exec(db, "BEGIN IMMEDIATE");
        std::ifstream in(source, std::ios::binary);
        std::string line, address, notes;
        std::vector<std::string> col;
        long rows = 0, phones = 0, fields = 0;
        bool failed = false;
        auto step = [&](sqlite3_stmt* st) {
            failed = sqlite3_step(st) != SQLITE_DONE || failed;
            sqlite3_reset(st);
        };
        auto text = [](sqlite3_stmt* st, int n, const std::string& t) {
            sqlite3_bind_text(st, n, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        };
        const std::string none;
        const int phoneTypes[] = {0, 1, 5};  // Office, Home, Mobile
        const int fieldTypes[] = {0, 2};     // Birthday, Internet
        while (std::getline(in, line)) {
            SplitLine(line, col);
            if (col.size() < static_cast<size_t>(kColumns)) continue;
            const double id = static_cast<double>(rows + 1);
            // id, salutation, first, middle, last, title, company, address data, city, state,
            // zip, country, last call, call length, call count, next call, record date, flags,
            // notes
            address.clear();
            Chunk(address, "ADDR", col[3]);
            notes.clear();
            Chunk(notes, "NOTE", col[13] + "\r\n");
            sqlite3_bind_double(contact, 1, id);
            text(contact, 2, none);
            text(contact, 3, col[0]);
            text(contact, 4, none);
            text(contact, 5, col[1]);
            text(contact, 6, none);
            text(contact, 7, col[2]);
            sqlite3_bind_blob(contact, 8, address.data(), static_cast<int>(address.size()), SQLITE_TRANSIENT);
            text(contact, 9, col[4]);
            text(contact, 10, col[5]);
            text(contact, 11, col[6]);
            text(contact, 12, none);
            sqlite3_bind_double(contact, 13, 0);
            sqlite3_bind_int(contact, 14, 0);
            sqlite3_bind_int(contact, 15, 0);
            sqlite3_bind_double(contact, 16, 0);
            sqlite3_bind_double(contact, 17, now);
            sqlite3_bind_int(contact, 18, 0);
            sqlite3_bind_blob(contact, 19, notes.data(), static_cast<int>(notes.size()), SQLITE_TRANSIENT);
            step(contact);
            for (int k = 0; k < 3; ++k) {
                sqlite3_bind_double(phone, 1, id);
                sqlite3_bind_int(phone, 2, phoneTypes[k]);
                text(phone, 3, col[7 + k]);
                sqlite3_bind_int(phone, 4, 0);
                text(phone, 5, none);
                sqlite3_bind_int(phone, 6, 0);
                sqlite3_bind_int(phone, 7, 0);
                step(phone);
                ++phones;
            }
            for (int k = 0; k < 2; ++k) {
                sqlite3_bind_double(field, 1, id);
                sqlite3_bind_int(field, 2, fieldTypes[k]);
                text(field, 3, col[10 + k]);
                sqlite3_bind_int(field, 4, 0);
                step(field);
                ++fields;
            }
            sqlite3_bind_double(category, 1, id);
            sqlite3_bind_int(category, 2, col[12] == "FRIENDS" ? 1 : 2);
            step(category);
            ++rows;
        }
        for (const auto& [schema, added] : {std::pair{"main", rows}, std::pair{"p", phones}, std::pair{"u", fields},
                                            std::pair{"l", rows}})
            Exec(db, ("UPDATE " + std::string(schema) + "._count SET n = n + " + std::to_string(added)).c_str());
        failed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || failed;
        sqlite3_soft_heap_limit64(0);
        sqlite3_finalize(contact);
        sqlite3_finalize(phone);
        sqlite3_finalize(field);
        sqlite3_finalize(category);
        sqlite3_close(db);
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
        if (rows != count || failed) {
            state.SkipWithError(failed ? "raw: a row was refused" : "rows missing");
            return;
        }
    }
    state.counters["contacts/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* b) {
    const int count = Count();
    if (count >= 10) b->Arg(count / 10);
    b->Arg(count)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_Import)->Apply(Sizes);
BENCHMARK(BM_Import_Raw)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const int count = Count();
    double perContact[2] = {0, 0};
    int at = 0;
    for (int n : {count / 10, count}) {
        ++at;
        if (n < 1) continue;
        std::string suffix = "/";
        suffix += std::to_string(n);
        suffix += "/iterations:1/real_time";
        auto ours = reporter.times.find("BM_Import" + suffix);
        auto raw = reporter.times.find("BM_Import_Raw" + suffix);
        if (ours == reporter.times.end()) continue;
        perContact[at - 1] = ours->second / n * 1e6;
        std::printf("import of %d contacts: %.1f us a contact", n, perContact[at - 1]);
        if (raw != reporter.times.end() && raw->second > 0)
            std::printf(", %.2fx raw SQLite (goal: at most 3x)", ours->second / raw->second);
        std::printf("\n");
    }
    if (perContact[0] > 0 && perContact[1] > 0)
        std::printf("time a contact at %d over at %d: %.2fx (goal: at most 1.5x)\n", count, count / 10,
                    perContact[1] / perContact[0]);
    for (const auto& [n, m] : g_memory)
        std::printf("importing %d contacts: peak heap apart from SQLite %ld kB, peak of SQLite's memory %ld kB, "
                    "peak anonymous resident %ld kB; peak resident %ld kB (the mapped table pages included)\n",
                    n, m.ownHeap, m.sqlite, m.anon, m.peak);
    benchmark::Shutdown();
    return 0;
}
