// Disk syncs (fsync and fdatasync, counted in this process) per saved record, for three kinds of
// save of a whole contact through ADatabase::UpdateRecord, each beside raw SQLite saving the same
// rows in one durable transaction (journal DELETE, synchronous FULL, the same columns and
// indexes), once with the four tables in one file and once with each table in a file of its own
// as the database keeps them:
// - names: the first name changes;
// - phone and name: the first name and one telephone number change;
// - every table: the first name, the notes, one telephone number, one user field and one
//   category change.
// The contact row is written by every save (it keeps the time of the last change), and the raw
// side writes it too; each side writes only the detail rows of its kind. The engine keeps a
// contact's tables in four files, which one transaction commits together; SQLite commits k
// files in one durable transaction with 4k+3 syncs (a journal per file and a super-journal),
// against 4 for one file, so the raw run with the same files apart shows what that layout costs
// by itself.
//
// The syncs are counted, not timed; the figures and their ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "bench/BenchContacts.h"
#include "bench/BenchRawTables.h"
#include "bench/BenchWorkspace.h"
#include "platform/TextCase.h"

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

constexpr int kSaves = 20;
constexpr int kContacts = 10;

enum Kind : int { kNames = 0, kPhoneAndName = 1, kEveryTable = 2 };
const char* const kKindNames[] = {"names", "phone and name", "every table"};

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-savebench") { rights.SetAll(); }
};

Workspace& TheWorkspace() {
    static Workspace ws;
    return ws;
}

// Syncs per saved record by kind: [0] the engine, [1] raw SQLite in one file, [2] raw SQLite
// with the tables in files apart.
std::map<int, double> g_perRecord[3];

// Which of two categories save i gives its contact: the other one than it has (contact k is
// made with FillWhole(k - 1) and saved by saves k - 1, k - 1 + kContacts, ...).
bool Flip(int i) { return (i + i / kContacts + 1) % 2 != 0; }

// Save i of a kind: what changes in the record read back.
void Change(MRecord& r, int kind, int i) {
    const std::string n = std::to_string(i);
    r.SetFirstName(("Name" + n).c_str());
    if (kind == kNames) return;
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, ("555-9" + n).c_str(), ""));
    if (kind == kPhoneAndName) return;
    r.SetFirstNote(("Note of save " + n).c_str());
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, ("2 May " + n).c_str()));
    r.RemoveAllCategories();
    r.AddCategory(Flip(i) ? "FRIENDS" : "FAMILY");
    r.AddCategory("WORK");
}

void BM_Save_Engine(benchmark::State& state) {
    const int kind = int(state.range(0));
    Workspace& ws = TheWorkspace();
    std::string path = (ws.dir / ("saves" + std::to_string(kind) + ".db")).string();
    ADBFileSet files(path.c_str());
    files.Create();
    ADatabase db(files);
    db.Open();
    MRecord r;
    for (int i = 0; i < kContacts; ++i) {
        r.Reset();
        r.SetIgnoreRights(1);
        benchcontacts::FillWhole(r, i);
        db.AddRecord(r);
    }
    double perRecord = 0;
    for (auto _ : state) {
        long syncs = 0;
        for (int i = 0; i < kSaves; ++i) {
            bool ok = db.ReadRecord(r, 1 + i % kContacts);
            r.SetIgnoreRights(1);
            Change(r, kind, i);
            long before = g_syncs.load();
            ok = ok && db.UpdateRecord(r);
            syncs += g_syncs.load() - before;
            if (!ok) {
                state.SkipWithError("save");
                return;
            }
        }
        perRecord = double(syncs) / kSaves;
    }
    state.counters["syncs_per_record"] = perRecord;
    g_perRecord[0][kind] = perRecord;
}

void BM_Save_Raw(benchmark::State& state) {
    const int kind = int(state.range(0));
    const bool apart = state.range(1) != 0;
    Workspace& ws = TheWorkspace();
    std::string path =
        (ws.dir / ("saves-raw" + std::to_string(kind) + (apart ? "-apart" : "") + ".sqlite")).string();
    sqlite3* db = benchraw::OpenSyncTables(path, apart);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int id = 1; id <= kContacts; ++id) {
        std::string i = std::to_string(id);
        std::string sql = "INSERT INTO contacts(f1, f3, f5, f6) VALUES(" + i + ", 'First', 'Last', 'x');"
                          "INSERT INTO phones(f1, f2, f3) VALUES(" + i + ", 0, '555'), (" + i + ", 1, '556'), (" +
                          i + ", 5, '557');"
                          "INSERT INTO fields(f1, f2, f3) VALUES(" + i + ", 0, '1 May'), (" + i + ", 2, 'c');"
                          "INSERT INTO links(f1, f2) VALUES(" + i + ", 1), (" + i + ", 3);";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *contact, *phone, *field, *unlink, *link;
    sqlite3_prepare_v2(db, "UPDATE contacts SET f3 = ?2, f17 = ?3, f19 = ?4 WHERE f1 = ?1", -1, &contact, nullptr);
    sqlite3_prepare_v2(db, "UPDATE phones SET f3 = ?2 WHERE f1 = ?1 AND f2 = 0", -1, &phone, nullptr);
    sqlite3_prepare_v2(db, "UPDATE fields SET f3 = ?2 WHERE f1 = ?1 AND f2 = 0", -1, &field, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM links WHERE f1 = ?1 AND f2 IN (1, 2)", -1, &unlink, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO links(f1, f2) VALUES(?1, ?2)", -1, &link, nullptr);
    auto run = [](sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    double perRecord = 0;
    for (auto _ : state) {
        long before = g_syncs.load();
        for (int i = 0; i < kSaves; ++i) {
            const double id = 1 + i % kContacts;
            const std::string n = std::to_string(i);
            const std::string name = "Name" + n, number = "555-9" + n, value = "2 May " + n;
            const std::string notes = "NOTE\x0a" + std::string(1, '\0') + "Note of save " + n + std::string(1, '\0');
            // Deferred, so that a save takes a write lock only on the files it writes (IMMEDIATE would
            // take one on every attached file and commit them all).
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_double(contact, 1, id);
            sqlite3_bind_text(contact, 2, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(contact, 3, 1800000000 + i);
            if (kind == kEveryTable) {
                sqlite3_bind_blob(contact, 4, notes.data(), int(notes.size()), SQLITE_STATIC);
            } else {
                sqlite3_bind_null(contact, 4);
            }
            run(contact);
            if (kind != kNames) {
                sqlite3_bind_double(phone, 1, id);
                sqlite3_bind_text(phone, 2, number.c_str(), -1, SQLITE_STATIC);
                run(phone);
            }
            if (kind == kEveryTable) {
                sqlite3_bind_double(field, 1, id);
                sqlite3_bind_text(field, 2, value.c_str(), -1, SQLITE_STATIC);
                run(field);
                sqlite3_bind_double(unlink, 1, id);
                run(unlink);
                sqlite3_bind_double(link, 1, id);
                sqlite3_bind_int(link, 2, Flip(i) ? 2 : 1);
                run(link);
            }
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
        }
        perRecord = double(g_syncs.load() - before) / kSaves;
    }
    for (sqlite3_stmt* s : {contact, phone, field, unlink, link}) sqlite3_finalize(s);
    sqlite3_close(db);
    state.counters["syncs_per_record"] = perRecord;
    g_perRecord[apart ? 2 : 1][kind] = perRecord;
}

BENCHMARK(BM_Save_Engine)->Arg(kNames)->Arg(kPhoneAndName)->Arg(kEveryTable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Raw)
    ->ArgsProduct({{kNames, kPhoneAndName, kEveryTable}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nDisk syncs per saved record, engine (ADatabase, four table files) vs raw SQLite in one file,"
                "\nand vs raw SQLite with the same tables in files apart (the same layout as the engine's):\n");
    for (int kind : {kNames, kPhoneAndName, kEveryTable}) {
        auto e = g_perRecord[0].find(kind), r = g_perRecord[1].find(kind), a = g_perRecord[2].find(kind);
        if (e == g_perRecord[0].end() || r == g_perRecord[1].end() || a == g_perRecord[2].end() ||
            r->second <= 0 || a->second <= 0) {
            std::printf("  %-16s (not run)\n", kKindNames[kind]);
            continue;
        }
        double ratio = e->second / r->second;
        std::printf("  %-16s %6.1f vs %6.1f: ratio %5.2f (goal 2x: %s); vs %6.1f apart: ratio %5.2f\n",
                    kKindNames[kind], e->second, r->second, ratio, ratio <= 2 ? "met" : "NOT met", a->second,
                    e->second / a->second);
    }
    return 0;
}
