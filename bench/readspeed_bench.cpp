// Reading, finding, listing, positioning and saving on phone databases, each beside raw SQLite
// doing the same work on the same files, in one run; the ratios are printed at the end.
//
// How the raw reference is built: the engine's own table files, opened read-only with the
// same collation (so the same indexes serve both) and the engine's own page cache (8 MB) and
// memory map (256 MB) on every file; each answer asked in SQL as a user of SQLite would ask
// it, in one statement where SQL allows, every statement prepared once. Runs of reads take
// one read transaction on both sides: the engine through its bulk-read hold (as the export
// does), raw SQLite with BEGIN ... COMMIT around the run.
//
// - find through the List window's find worker at 100,000 and 1,000,000 contacts: a
//   last-name word, a word in the notes, a whole-record find of a word no record holds. Raw:
//   one query each in name order, the word matched by LIKE (SQLite's LIKE folds ASCII case,
//   which gives the engine's answer on these ASCII texts) and the whole contact row of each
//   match read; the notes and addresses are stored as chunked BLOBs, which LIKE would stop
//   reading at their first zero byte, so they are matched by instr(upper(...)) over all their
//   bytes. The whole-record find is one query: the contact's texts, or a number, extension,
//   user-field value or category name of the contact (EXISTS subqueries on the detail tables).
// - a category list (the members of one category in name order, as the List window's
//   category view sorts them) at 100,000 and 1,000,000: raw is one query, the name index
//   walked with the members' ids from the link table's type index.
// - whole-record reads by id in random order, and stepping through every contact in company
//   order backwards reading each whole (at 100,000 and 1,000,000): raw SQLite reads the same
//   rows with prepared statements: the contact rows in one query, each one's numbers, user
//   fields and categories by id.
// - sequence-number positioning in name order at 1,000, 100,000 and 1,000,000 contacts, cold
//   (the table files let go and the database opened just before) and right after one saved
//   record (no raw side: the goal is against the smallest database);
// - disk syncs (fsync and fdatasync, counted in this process) per saved record: a contact with
//   three numbers, two user fields and two categories whose title changes, saved through
//   ADatabase (which writes the contact row alone), and raw SQLite writing all of its rows in
//   one transaction (journal DELETE, synchronous FULL, the four tables in one file); the saves
//   that change other tables are counted by bench/saves_bench.
//
// The lock calls (fcntl) of the timed stretch are counted on both sides and shown per record.
//
// The data sets are made once and kept (see CachedDatabase in bench/BenchWorkspace.h).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchContacts.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRawTables.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBOrderRecord.h"
#include "database/AFindSpec.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindWorker.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "platform/TextCase.h"
#include "printing/RecordFieldText.h"

// Every sync of this process, the engine's included (it shares this process's SQLite library).
namespace {
std::atomic<long> g_syncs{0};
}
extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++g_syncs;
    return real(fd);
}
extern "C" int fdatasync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++g_syncs;
    return real(fd);
}

namespace {

namespace fs = std::filesystem;

constexpr int kLarge = 100000, kHuge = 1000000;
using benchcontacts::FillName;
using benchcontacts::FillWhole;

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-readbench") {
        rights.SetAll();
        SetListFieldTextProvider(GetRecordFieldText);
    }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

const std::string& WholeDatabase(int count = kLarge) {
    static std::map<int, std::string> made;
    auto it = made.find(count);
    if (it != made.end()) return it->second;
    TheWorkspace();
    return made[count] = CachedDatabase("whole-v1", count, FillWhole);
}

// Lock calls of this process (SQLite's file locks are fcntl calls), counted through SQLite's
// own system-call table, which the engine shares.
std::atomic<long> g_lockCalls{0};
int (*g_realFcntl)(int, int, ...) = nullptr;
int CountingFcntl(int fd, int op, ...) {
    va_list args;
    va_start(args, op);
    void* arg = va_arg(args, void*);
    va_end(args);
    ++g_lockCalls;
    return g_realFcntl(fd, op, arg);
}
void CountLockCalls() {
    static bool done = false;
    if (done) return;
    done = true;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    g_realFcntl = reinterpret_cast<int (*)(int, int, ...)>(vfs->xGetSystemCall(vfs, "fcntl"));
    if (g_realFcntl) vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(CountingFcntl));
}

// The lock calls of a benchmark's timed stretches, per record.
struct LockCallCounter {
    long from = 0, total = 0;
    void Start() { from = g_lockCalls.load(); }
    void Stop() { total += g_lockCalls.load() - from; }
    void Report(benchmark::State& state, double records) const {
        state.counters["locks_per_100"] =
            double(total) / double(std::max<int64_t>(1, state.iterations())) / records * 100.0;
    }
};

const std::string& NameDatabase(int count) {
    static std::map<int, std::string> made;
    auto it = made.find(count);
    if (it != made.end()) return it->second;
    TheWorkspace();
    return made[count] = CachedDatabase("names-v1", count, FillName);
}

// Raw SQLite on a database's table files, read-only.
struct Raw {
    sqlite3* db = nullptr;
    sqlite3_stmt* byId = nullptr;     // one contact: all columns
    sqlite3_stmt* byCompanyBack = nullptr;
    sqlite3_stmt* phones = nullptr;   // numbers of an id with their type names
    sqlite3_stmt* fields = nullptr;
    sqlite3_stmt* links = nullptr;

    explicit Raw(const std::string& path) {
        CountLockCalls();
        ADBFileSet files(path.c_str());
        sqlite3_open_v2(files.GetContactsPath().GetText(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, benchraw::Collate);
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
        // The engine's page cache and memory map on every file.
        for (const char* schema : {"main", "ph", "pt", "fd", "ft", "ln", "ct"}) {
            std::string sql = std::string("PRAGMA ") + schema + ".cache_size=-8192; PRAGMA " + schema +
                              ".mmap_size=268435456";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        const std::string all = "SELECT f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, "
                                "f17, f18, f19 FROM main.data";
        Prepare(all + " WHERE f1 = ?1", &byId);
        Prepare(all + " ORDER BY f7 COLLATE TVNOCASE DESC, f5 COLLATE TVNOCASE DESC, f3 COLLATE TVNOCASE DESC,"
                      " f4 COLLATE TVNOCASE DESC, f1 DESC",
                &byCompanyBack);
        Prepare("SELECT p.f2, p.f3, p.f4, p.f5, p.f6, p.f7, t.f2 FROM ph.data p LEFT JOIN pt.data t ON t.f1 = p.f2"
                " WHERE p.f1 = ?1 ORDER BY p.f1, p.f2",
                &phones);
        Prepare("SELECT u.f2, u.f3, u.f4, t.f2 FROM fd.data u LEFT JOIN ft.data t ON t.f1 = u.f2"
                " WHERE u.f1 = ?1 ORDER BY u.f1, u.f2",
                &fields);
        Prepare("SELECT c.f2 FROM ln.data l JOIN ct.data c ON c.f1 = l.f2 WHERE l.f1 = ?1 ORDER BY l.f1, l.f2",
                &links);
    }
    ~Raw() {
        for (sqlite3_stmt* s : {byId, byCompanyBack, phones, fields, links}) {
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
    }
    void Prepare(const std::string& sql, sqlite3_stmt** st) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw: %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        }
    }
};

std::string Text(sqlite3_stmt* st, int col) {
    const void* p = sqlite3_column_blob(st, col);
    return p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st, col))) : std::string();
}

// The rest of a whole record after its contact row: numbers, user fields and categories, each
// text read.
void RawDetails(Raw& raw, double id) {
    for (sqlite3_stmt* st : {raw.phones, raw.fields, raw.links}) {
        sqlite3_bind_double(st, 1, id);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) != SQLITE_TEXT) continue;
                std::string t = Text(st, c);
                benchmark::DoNotOptimize(t.data());
            }
        }
        sqlite3_reset(st);
    }
}

// A contact row: every text and blob column read.
void RawRow(sqlite3_stmt* st) {
    for (int c = 1; c < 19; ++c) {
        int type = sqlite3_column_type(st, c);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB) continue;
        std::string t = Text(st, c);
        benchmark::DoNotOptimize(t.data());
    }
}

// A run of raw reads in one read transaction, as the engine's bulk-read hold keeps one.
struct RawReadRun {
    sqlite3* db;
    explicit RawReadRun(Raw& raw) : db(raw.db) { sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); }
    ~RawReadRun() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
};

// ---- find ----------------------------------------------------------------------------------
struct View {
    ADatabaseDoc doc;
    ADatabaseView view;
    explicit View(const std::string& path) {
        ClearListCache();
        view.OnInitialUpdate(&doc);
        doc.OpenDatabase(path.c_str(), nullptr, false);
    }
};

int FindThroughWorker(View& v, const char* word, int32_t code) {
    AFindSpec spec;
    spec.SetFindText(word);
    spec.m_fieldCode = code;
    spec.m_flags |= AFindSpec::kEntireDatabase | AFindSpec::kNewList;
    spec.m_resumeListPos = -1;
    ADBOrderList results;
    AFindWorker worker(*v.view.GetListDatabase(), v.view.GetListBox(), spec, results);
    if (worker.Start()) {
        while (worker.Step()) {
        }
    }
    return results.GetCount();
}

constexpr int32_t kCodeWholeRecord = 0, kCodeLastName = 7, kCodeAllNotes = 18;

int Expected(int32_t code, int count) {
    return code == kCodeLastName ? count / 8 : code == kCodeAllNotes ? count / 50 : 0;
}

void FindEngine(benchmark::State& state, const char* word, int32_t code) {
    const int count = int(state.range(0));
    View v(WholeDatabase(count));
    LockCallCounter locks;
    for (auto _ : state) {
        locks.Start();
        int found = FindThroughWorker(v, word, code);
        locks.Stop();
        if (found != Expected(code, count)) state.SkipWithError(("found " + std::to_string(found)).c_str());
    }
    locks.Report(state, count);
}

const char* const kAllColumns = "d.f1, d.f2, d.f3, d.f4, d.f5, d.f6, d.f7, d.f8, d.f9, d.f10, d.f11, d.f12, d.f13, "
                                "d.f14, d.f15, d.f16, d.f17, d.f18, d.f19";
const char* const kNameOrder = " ORDER BY d.f5 COLLATE TVNOCASE, d.f3 COLLATE TVNOCASE, d.f4 COLLATE TVNOCASE, d.f1";

// Raw: one query in name order, every column of each match read.
void FindRaw(benchmark::State& state, const char* word, int32_t code) {
    const int count = int(state.range(0));
    Raw raw(WholeDatabase(count));
    // ?1 the LIKE pattern, ?2 the upper-cased word for the chunked BLOBs.
    std::string where;
    if (code == kCodeLastName) {
        where = "d.f5 LIKE ?1";
    } else if (code == kCodeAllNotes) {
        where = "instr(upper(d.f19), ?2) > 0";
    } else {
        where = "d.f2 LIKE ?1 OR d.f3 LIKE ?1 OR d.f4 LIKE ?1 OR d.f5 LIKE ?1 OR d.f6 LIKE ?1 OR d.f7 LIKE ?1"
                " OR d.f9 LIKE ?1 OR d.f10 LIKE ?1 OR d.f11 LIKE ?1 OR d.f12 LIKE ?1"
                " OR instr(upper(d.f8), ?2) > 0 OR instr(upper(d.f19), ?2) > 0"
                " OR EXISTS (SELECT 1 FROM ph.data p WHERE p.f1 = d.f1 AND (p.f3 LIKE ?1 OR p.f5 LIKE ?1))"
                " OR EXISTS (SELECT 1 FROM fd.data u WHERE u.f1 = d.f1 AND u.f3 LIKE ?1)"
                " OR EXISTS (SELECT 1 FROM ln.data l JOIN ct.data c ON c.f1 = l.f2 WHERE l.f1 = d.f1 AND c.f2 LIKE ?1)";
    }
    sqlite3_stmt* st = nullptr;
    raw.Prepare(std::string("SELECT ") + kAllColumns + " FROM main.data d WHERE " + where + kNameOrder, &st);
    const std::string pattern = std::string("%") + word + "%", upper = Utf8ToUpper(word);
    sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, upper.c_str(), -1, SQLITE_TRANSIENT);
    LockCallCounter locks;
    for (auto _ : state) {
        locks.Start();
        int found = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            RawRow(st);
            ++found;
        }
        sqlite3_reset(st);
        locks.Stop();
        if (found != Expected(code, count)) state.SkipWithError(("found " + std::to_string(found)).c_str());
    }
    locks.Report(state, count);
    sqlite3_finalize(st);
}

void BM_FindLastName_Engine(benchmark::State& s) { FindEngine(s, "ford", kCodeLastName); }
void BM_FindLastName_Raw(benchmark::State& s) { FindRaw(s, "ford", kCodeLastName); }
void BM_FindNotes_Engine(benchmark::State& s) { FindEngine(s, "quartz", kCodeAllNotes); }
void BM_FindNotes_Raw(benchmark::State& s) { FindRaw(s, "quartz", kCodeAllNotes); }
void BM_FindWhole_Engine(benchmark::State& s) { FindEngine(s, "zebra", kCodeWholeRecord); }
void BM_FindWhole_Raw(benchmark::State& s) { FindRaw(s, "zebra", kCodeWholeRecord); }

// ---- category list -------------------------------------------------------------------------
// The members of one category in the list's order, as the List window's category view builds
// them: the links read, then each member placed by its position in name order.
void BM_CategoryList_Engine(benchmark::State& state) {
    const int count = int(state.range(0));
    View v(WholeDatabase(count));
    ADatabase& db = *v.view.GetListDatabase();
    LockCallCounter locks;
    for (auto _ : state) {
        locks.Start();
        ADBOrderList list;
        {
            ABulkReads reads;
            db.GetCategoryRecords("FRIENDS", list);
        }
        v.view.SortResultList(list, false);
        locks.Stop();
        if (list.GetCount() != count / 2) state.SkipWithError(("listed " + std::to_string(list.GetCount())).c_str());
    }
    locks.Report(state, count / 2);
}

// Raw: one query, the members' ids in name order.
void BM_CategoryList_Raw(benchmark::State& state) {
    const int count = int(state.range(0));
    Raw raw(WholeDatabase(count));
    sqlite3_stmt* st = nullptr;
    raw.Prepare(std::string("SELECT d.f1 FROM main.data d WHERE d.f1 IN (SELECT l.f1 FROM ln.data l JOIN ct.data c"
                            " ON c.f1 = l.f2 WHERE c.f2 = 'FRIENDS')") +
                    kNameOrder,
                &st);
    LockCallCounter locks;
    for (auto _ : state) {
        locks.Start();
        std::vector<double> ids;
        while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_double(st, 0));
        sqlite3_reset(st);
        locks.Stop();
        if (int(ids.size()) != count / 2) state.SkipWithError(("listed " + std::to_string(ids.size())).c_str());
    }
    locks.Report(state, count / 2);
    sqlite3_finalize(st);
}

// ---- whole-record reads --------------------------------------------------------------------
constexpr int kReads = 5000;

void BM_ReadWhole_Engine(benchmark::State& state) {
    ADBFileSet files(WholeDatabase().c_str());
    ADatabase db(files);
    db.Open();
    MRecord r;
    std::mt19937 random(5);
    for (auto _ : state) {
        ABulkReads reads;
        for (int i = 0; i < kReads; ++i) {
            double id = 1 + random() % kLarge;
            if (!db.ReadRecord(r, id) || r.GetPhoneList().GetCount() != 3) {
                state.SkipWithError("read");
                return;
            }
        }
    }
    state.counters["us_per_record"] = benchmark::Counter(kReads, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}

void BM_ReadWhole_Raw(benchmark::State& state) {
    Raw raw(WholeDatabase());
    std::mt19937 random(5);
    for (auto _ : state) {
        RawReadRun run(raw);
        for (int i = 0; i < kReads; ++i) {
            double id = 1 + random() % kLarge;
            sqlite3_bind_double(raw.byId, 1, id);
            if (sqlite3_step(raw.byId) != SQLITE_ROW) {
                state.SkipWithError("read");
                return;
            }
            RawRow(raw.byId);
            sqlite3_reset(raw.byId);
            RawDetails(raw, id);
        }
    }
    state.counters["us_per_record"] = benchmark::Counter(kReads, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}

// Every contact in company order backwards, each read whole, as a run of reads (the export's,
// a print job's) steps through them: under one bulk-read hold.
void BM_StepWhole_Engine(benchmark::State& state) {
    const int count = int(state.range(0));
    ADBFileSet files(WholeDatabase(count).c_str());
    ADatabase db(files);
    db.Open();
    db.SetOrder(kSortCompany, false);
    MRecord r;
    LockCallCounter locks;
    for (auto _ : state) {
        locks.Start();
        int n = 0;
        {
            ABulkReads reads;
            if (db.GoFirst()) {
                do {
                    if (!db.ReadRecord(r, db.GetCurrentId())) break;
                    ++n;
                } while (db.MoveNext());
            }
        }
        locks.Stop();
        if (n != count) state.SkipWithError(("stepped " + std::to_string(n)).c_str());
    }
    locks.Report(state, count);
}

void BM_StepWhole_Raw(benchmark::State& state) {
    const int count = int(state.range(0));
    Raw raw(WholeDatabase(count));
    LockCallCounter locks;
    for (auto _ : state) {
        locks.Start();
        int n = 0;
        {
            RawReadRun run(raw);
            while (sqlite3_step(raw.byCompanyBack) == SQLITE_ROW) {
                RawRow(raw.byCompanyBack);
                RawDetails(raw, sqlite3_column_double(raw.byCompanyBack, 0));
                ++n;
            }
            sqlite3_reset(raw.byCompanyBack);
        }
        locks.Stop();
        if (n != count) state.SkipWithError(("stepped " + std::to_string(n)).c_str());
    }
    locks.Report(state, count);
}

// ---- positioning ---------------------------------------------------------------------------
// Cold: the database closed, its table files let go (as the engine does in idle time) and the
// database opened anew before each position, so that the position reads the order's marks and
// prepares its statements as the first one of a newly started program does. After a write: one contact read
// and saved again (changed) before each position, once the order was read. The first position
// in the middle of a long table file ever made keeps the file's position marks (one whole read
// of the order); that is done once before timing, as any earlier use of the file would have.
//
// Beside the time each prints the first touches of pages of memory (page faults, mostly the
// table file's pages the memory map reaches for the first time) and the read calls (pages
// past the memory map, or read before it is set up) of one position: in a table file of a
// million rows almost every position lands on pages this process never read, where a thousand
// rows were all read when the database opened. What one of each costs on this machine is
// printed at the end.
struct PageTouches {
    long faults = 0;  // first touches of a page of memory
    long reads = 0;   // read calls (Linux counts them in /proc/self/io)

    static PageTouches Now() {
        PageTouches t;
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        t.faults = u.ru_minflt + u.ru_majflt;
        char text[512] = {};
        if (int fd = ::open("/proc/self/io", O_RDONLY); fd >= 0) {
            ssize_t got = ::read(fd, text, sizeof text - 1);
            ::close(fd);
            if (const char* at = got > 0 ? std::strstr(text, "syscr:") : nullptr) t.reads = std::atol(at + 6);
        }
        return t;
    }
};

// The touches of the timed stretches of a benchmark, shown per iteration.
class TouchCounter {
public:
    void Start() { m_from = PageTouches::Now(); }
    void Stop() {
        PageTouches to = PageTouches::Now();
        m_faults += to.faults - m_from.faults;
        m_reads += to.reads - m_from.reads - 1;  // the count's own read, counted after it read
    }
    void Report(benchmark::State& state) const {
        state.counters["faults"] = benchmark::Counter(double(m_faults), benchmark::Counter::kAvgIterations);
        state.counters["reads"] = benchmark::Counter(double(m_reads), benchmark::Counter::kAvgIterations);
    }

private:
    PageTouches m_from;
    long m_faults = 0, m_reads = 0;
};

void MakePositionMarks(ADBFileSet& files, int count) {
    ADatabase db(files);
    db.Open();
    db.GoToPosition(uint32_t(count / 2));
}

void BM_SeqNoCold(benchmark::State& state) {
    int count = int(state.range(0));
    std::string path = NameDatabase(count);
    ADBFileSet files(path.c_str());
    MakePositionMarks(files, count);
    std::mt19937 random(9);
    TouchCounter touches;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<ADatabase>(files);
        db->Open();
        uint32_t n = uint32_t(count / 4 + random() % uint32_t(count / 2));
        touches.Start();
        state.ResumeTiming();
        if (!db->GoToPosition(n) || db->GetCurrentId() == 0.0) state.SkipWithError("position");
        state.PauseTiming();
        touches.Stop();
        db.reset();
        files.UseIdleTime();
        state.ResumeTiming();
    }
    touches.Report(state);
}

void BM_SeqNoAfterWrite(benchmark::State& state) {
    int count = int(state.range(0));
    std::string path = NameDatabase(count);
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    db.Open();
    MRecord r;
    std::mt19937 random(13);
    int round = 0;
    TouchCounter touches;
    // The first position after opening is the cold case, measured above; here each position
    // follows a write.
    if (!db.GoToPosition(uint32_t(count / 2))) state.SkipWithError("position");
    for (auto _ : state) {
        state.PauseTiming();
        double id = 1 + random() % uint32_t(count);
        bool saved = db.ReadRecord(r, id);
        r.SetIgnoreRights(1);
        r.SetFirstName(("First" + std::to_string(++round % 2)).c_str());
        saved = saved && db.UpdateRecord(r);
        uint32_t n = uint32_t(count / 4 + random() % uint32_t(count / 2));
        touches.Start();
        state.ResumeTiming();
        if (!saved || !db.GoToPosition(n) || db.GetCurrentId() == 0.0) state.SkipWithError("position");
        state.PauseTiming();
        touches.Stop();
        state.ResumeTiming();
    }
    touches.Report(state);
}

// ---- syncs per saved record ----------------------------------------------------------------
constexpr int kSaves = 20;

void BM_Syncs_Engine(benchmark::State& state) {
    Workspace& ws = TheWorkspace();
    std::string path = (ws.dir / "syncs.db").string();
    ADBFileSet files(path.c_str());
    files.Create();
    ADatabase db(files);
    db.Open();
    MRecord r;
    for (int i = 0; i < 10; ++i) {
        r.Reset();
        r.SetIgnoreRights(1);
        FillWhole(r, i);
        db.AddRecord(r);
    }
    double perRecord = 0;
    for (auto _ : state) {
        long before = g_syncs.load();
        for (int i = 0; i < kSaves; ++i) {
            bool ok = db.ReadRecord(r, 1 + i % 10);
            r.SetIgnoreRights(1);
            r.SetTitle(i % 2 ? "Manager" : "Director");
            if (!ok || !db.UpdateRecord(r)) {
                state.SkipWithError("save");
                return;
            }
        }
        perRecord = double(g_syncs.load() - before) / kSaves;
    }
    state.counters["syncs_per_record"] = perRecord;
}

void BM_Syncs_Raw(benchmark::State& state) {
    Workspace& ws = TheWorkspace();
    std::string path = (ws.dir / "syncs-raw.sqlite").string();
    sqlite3* db = benchraw::OpenSyncTables(path);
    for (int id = 1; id <= 10; ++id) {
        std::string sql = "INSERT INTO contacts(f1, f3, f5, f6) VALUES(" + std::to_string(id) + ", 'First', 'Last', 'x')";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt *contact, *delPhones, *delFields, *delLinks, *phone, *field, *link;
    sqlite3_prepare_v2(db, "UPDATE contacts SET f6 = ?2, f3 = 'First', f5 = 'Last', f8 = ?3, f19 = ?3 WHERE f1 = ?1",
                       -1, &contact, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM phones WHERE f1 = ?1", -1, &delPhones, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM fields WHERE f1 = ?1", -1, &delFields, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM links WHERE f1 = ?1", -1, &delLinks, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO phones(f1, f2, f3, f4, f5, f6, f7) VALUES(?1, ?2, '555-1', 0, '', 0, 0)", -1,
                       &phone, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO fields(f1, f2, f3, f4) VALUES(?1, ?2, 'value', 0)", -1, &field, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO links(f1, f2) VALUES(?1, ?2)", -1, &link, nullptr);
    auto run = [](sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    double perRecord = 0;
    const std::string blob = "NOTE\x0a" + std::string(1, '\0') + "some text" + std::string(1, '\0');
    for (auto _ : state) {
        long before = g_syncs.load();
        for (int i = 0; i < kSaves; ++i) {
            double id = 1 + i % 10;
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_double(contact, 1, id);
            sqlite3_bind_text(contact, 2, i % 2 ? "Manager" : "Director", -1, SQLITE_STATIC);
            sqlite3_bind_blob(contact, 3, blob.data(), int(blob.size()), SQLITE_STATIC);
            run(contact);
            for (sqlite3_stmt* del : {delPhones, delFields, delLinks}) {
                sqlite3_bind_double(del, 1, id);
                run(del);
            }
            for (int type : {0, 1, 5}) {
                sqlite3_bind_double(phone, 1, id);
                sqlite3_bind_int(phone, 2, type);
                run(phone);
            }
            for (int type : {0, 2}) {
                sqlite3_bind_double(field, 1, id);
                sqlite3_bind_int(field, 2, type);
                run(field);
            }
            for (int type : {1, 3}) {
                sqlite3_bind_double(link, 1, id);
                sqlite3_bind_int(link, 2, type);
                run(link);
            }
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
        }
        perRecord = double(g_syncs.load() - before) / kSaves;
    }
    for (sqlite3_stmt* s : {contact, delPhones, delFields, delLinks, phone, field, link}) sqlite3_finalize(s);
    sqlite3_close(db);
    state.counters["syncs_per_record"] = perRecord;
}

// The syncs are counted, not timed: the figures below come from the counters.
double g_engineSyncs = 0, g_rawSyncs = 0;

class Reporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("syncs_per_record");
            if (it == run.counters.end()) continue;
            (run.benchmark_name().find("Engine") != std::string::npos ? g_engineSyncs : g_rawSyncs) = it->second;
        }
        RatioReporter::ReportRuns(runs);
    }
};

// Both sides of the finds, lists and reads at 100,000 take the mean of three runs (the first
// reads the files into the page caches); at 1,000,000 one run each.
#define READSPEED_SIZES(b) \
    BENCHMARK(b)->Arg(kLarge)->Iterations(3)->Unit(benchmark::kMillisecond); \
    BENCHMARK(b)->Arg(kHuge)->Iterations(1)->Unit(benchmark::kMillisecond)
READSPEED_SIZES(BM_FindLastName_Engine);
READSPEED_SIZES(BM_FindLastName_Raw);
READSPEED_SIZES(BM_FindNotes_Engine);
READSPEED_SIZES(BM_FindNotes_Raw);
READSPEED_SIZES(BM_FindWhole_Engine);
READSPEED_SIZES(BM_FindWhole_Raw);
READSPEED_SIZES(BM_CategoryList_Engine);
READSPEED_SIZES(BM_CategoryList_Raw);
READSPEED_SIZES(BM_StepWhole_Engine);
READSPEED_SIZES(BM_StepWhole_Raw);
BENCHMARK(BM_ReadWhole_Engine)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWhole_Raw)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeqNoCold)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeqNoAfterWrite)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Syncs_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Syncs_Raw)->Iterations(1)->Unit(benchmark::kMillisecond);

// What one page costs this machine the first time a process touches it, through a memory map
// and through a read call, in the file of a million contacts (in the system's file cache, read
// once before): pages far apart, so that the kernel maps each alone.
void PrintPageCosts(const std::string& databasePath) {
    ADBFileSet files(databasePath.c_str());
    int fd = ::open(files.GetContactsPath().GetText(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < (off_t(1) << 24)) {
        if (fd >= 0) ::close(fd);
        return;
    }
    const off_t page = 4096, stride = 32 * page, size = st.st_size;
    char buffer[4096];
    for (off_t at = 0; at < size; at += page) {
        if (::pread(fd, buffer, sizeof buffer, at) <= 0) break;
    }
    void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return;
    }
    using Clock = std::chrono::steady_clock;
    long touched = 0;
    volatile unsigned char seen = 0;
    auto from = Clock::now();
    for (off_t at = 0; at < size; at += stride, ++touched) seen = static_cast<const unsigned char*>(map)[at];
    double touchUs = std::chrono::duration<double, std::micro>(Clock::now() - from).count() / double(touched);
    long reads = 0;
    from = Clock::now();
    for (off_t at = stride / 2; at < size; at += stride, ++reads) {
        if (::pread(fd, buffer, sizeof buffer, at) <= 0) break;
    }
    double readUs = std::chrono::duration<double, std::micro>(Clock::now() - from).count() / double(reads);
    ::munmap(map, size_t(size));
    ::close(fd);
    (void)seen;
    std::printf("%-48s %12.2f vs %12.2f (us a page)\n", "this machine: first touch of a mapped page vs a read",
                touchUs, readUs);
}

void PrintRatio(const RatioReporter& r, const char* what, const std::string& a, const std::string& b, double goal) {
    auto x = r.times.find(a), y = r.times.find(b);
    if (x == r.times.end() || y == r.times.end() || y->second <= 0) {
        std::printf("%-48s (not run)\n", what);
        return;
    }
    double ratio = x->second / y->second;
    std::printf("%-48s %12.3f vs %12.3f: ratio %7.2f (goal %.0fx: %s)\n", what, x->second, y->second, ratio, goal,
                ratio <= goal ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nEngine (through ADatabase / the find worker) vs raw SQLite on the same files, one run:\n");
    const std::string it3 = "/iterations:3";
    struct Pair {
        const char* what;
        const char* name;
    };
    for (const Pair& p : {Pair{"find last-name word", "FindLastName"}, Pair{"find word in notes", "FindNotes"},
                          Pair{"whole-record find", "FindWhole"}, Pair{"category list (half the contacts)", "CategoryList"},
                          Pair{"step all whole, company desc", "StepWhole"}}) {
        for (const char* size : {"100000", "1000000"}) {
            const std::string it = std::string(size) == "100000" ? it3 : "/iterations:1";
            const std::string what = std::string(p.what) + ", " + size + " (ms)";
            PrintRatio(reporter, what.c_str(), "BM_" + std::string(p.name) + "_Engine/" + size + it,
                       "BM_" + std::string(p.name) + "_Raw/" + size + it, 2);
        }
    }
    PrintRatio(reporter, "5,000 whole-record reads by id (ms)", "BM_ReadWhole_Engine" + it3,
               "BM_ReadWhole_Raw" + it3, 3);
    const std::string it20 = "/iterations:20";
    PrintRatio(reporter, "position cold, 1,000,000 vs 1,000 (us)", "BM_SeqNoCold/1000000" + it20,
               "BM_SeqNoCold/1000" + it20, 2);
    PrintRatio(reporter, "position after a write, 1,000,000 vs 1,000", "BM_SeqNoAfterWrite/1000000" + it20,
               "BM_SeqNoAfterWrite/1000" + it20, 2);
    PrintRatio(reporter, "position cold, 100,000 vs 1,000 (us)", "BM_SeqNoCold/100000" + it20,
               "BM_SeqNoCold/1000" + it20, 2);
    PrintRatio(reporter, "position after a write, 100,000 vs 1,000", "BM_SeqNoAfterWrite/100000" + it20,
               "BM_SeqNoAfterWrite/1000" + it20, 2);
    if (reporter.times.count("BM_SeqNoCold/1000000" + it20)) PrintPageCosts(NameDatabase(1000000));
    if (g_rawSyncs > 0) {
        std::printf("%-48s %12.1f vs %12.1f: ratio %7.2f (goal 2x: %s)\n", "disk syncs, a save of the title",
                    g_engineSyncs, g_rawSyncs, g_engineSyncs / g_rawSyncs,
                    g_engineSyncs <= 2 * g_rawSyncs ? "met" : "NOT met");
    }
    return 0;
}
