// Phone databases: adding whole contacts through ADatabase beside raw SQLite inserting the same
// rows in one transaction, and reading by id and stepping through every order at 1,000 and
// 100,000 contacts. Counters give microseconds per contact; compare within one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/BenchWorkspace.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each benchmark run in a fresh one.
struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace("orlotvn-bench") {}
};

const char* kLast[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Ford", "Green", "Hall"};

// Builds contact i from its number alone, so each database holds the same data for the same i. The
// record is reused between contacts, hence the Reset first. With i = 9 the last name is kLast[1]
// plus the number, "Baker9". RawSqlite repeats these rows by hand, so a change here belongs there
// too.
void Fill(MRecord& r, int i) {
    r.Reset();
    r.SetIgnoreRights(1);
    std::string n = std::to_string(i);
    r.SetFirstName(("First" + n).c_str());
    r.SetLastName((std::string(kLast[i % 8]) + n).c_str());
    r.SetCompany(("Company " + std::to_string(i % 97)).c_str());
    r.SetTitle("Manager");
    r.SetAddress(0, ("Street " + n).c_str());
    r.SetCity(0, "Springfield");
    // The remainder runs from 0 to 89998, which keeps the zip between 10000 and 99998, five digits
    // for any i; contact 89999 starts again at 10000.
    r.SetZip(0, std::to_string(10000 + i % 89999).c_str());
    r.SetCountry(0, i % 2 ? "USA" : "Canada");
    r.SetAddress(1, "Second street");
    r.SetFirstNote(("Note of contact " + n).c_str());
    // Last call rises with i while next call falls, so sorting by one gives the reverse of sorting
    // by the other.
    r.SetLastCall(1700000000 + i);
    r.SetNextCall(1800000000 - i);
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, ("555-" + n).c_str(), ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, ("556-" + n).c_str(), ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(5, "Mobile", 0, 0, 0, ("557-" + n).c_str(), ""));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May"));
    r.GetFieldList().AddOrReplace(AFieldRecord(2, "Internet", 0, ("c" + n + "@example.org").c_str()));
    // Each contact gets two categories, FRIENDS or FAMILY by odd or even i, and WORK. RawSqlite
    // matches this with two rows in links.
    r.AddCategory(i % 2 ? "FRIENDS" : "FAMILY");
    r.AddCategory("WORK");
}

// Makes a database of `count` contacts (bulk mode) and returns its path.
std::string MakeDatabase(Workspace& ws, const std::string& name, int count, bool bulk, double* seconds) {
    std::string path = (ws.dir / name).string();
    ADBFileSet files(path.c_str());
    files.Create();
    ADatabase db(files);
    db.Open();
    MRecord r;
    auto start = Clock::now();
    if (bulk) db.BeginBulk();
    for (int i = 0; i < count; ++i) {
        Fill(r, i);
        db.AddRecord(r);
    }
    // EndBulk comes before the clock is read, so whatever work it does counts towards the bulk
    // time.
    if (bulk) db.EndBulk(true);
    if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return path;
}

// Returns the seconds from BEGIN to the end of COMMIT. Creating the tables and preparing the
// statements are left out, as MakeDatabase leaves out Create and Open.
double RawSqlite(Workspace& ws, int count) {
    std::string path = (ws.dir / "raw.sqlite").string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The id is REAL, so the primary key is not SQLite's rowid and gets an index of its own. With
    // c1 to c8 that makes nine index entries to write for each contact.
    sqlite3_exec(db,
                 "CREATE TABLE contacts(id REAL PRIMARY KEY, salutation TEXT, first TEXT, middle TEXT,"
                 " last TEXT, title TEXT, company TEXT, address BLOB, city TEXT, state TEXT, zip TEXT,"
                 " country TEXT, lastcall REAL, calllength INT, callcount INT, nextcall REAL,"
                 " recorddate REAL, flags INT, notes BLOB);"
                 "CREATE INDEX c1 ON contacts(last COLLATE NOCASE, first COLLATE NOCASE, middle COLLATE NOCASE, id);"
                 "CREATE INDEX c2 ON contacts(zip COLLATE NOCASE, last, first, middle, id);"
                 "CREATE INDEX c3 ON contacts(recorddate, last, first, middle, id);"
                 "CREATE INDEX c4 ON contacts(country COLLATE NOCASE, last, first, middle, id);"
                 "CREATE INDEX c5 ON contacts(company COLLATE NOCASE, last, first, middle, id);"
                 "CREATE INDEX c6 ON contacts(title COLLATE NOCASE, last, first, middle, id);"
                 "CREATE INDEX c7 ON contacts(lastcall, last, first, middle, id);"
                 "CREATE INDEX c8 ON contacts(nextcall, last, first, middle, id);"
                 "CREATE TABLE phones(id REAL, type INT, text TEXT, flags INT, ext TEXT, prefix INT,"
                 " suffix INT, PRIMARY KEY(id, type));"
                 "CREATE INDEX p1 ON phones(type);"
                 "CREATE TABLE fields(id REAL, type INT, text TEXT, flags INT, PRIMARY KEY(id, type));"
                 "CREATE INDEX f1 ON fields(type);"
                 "CREATE TABLE links(id REAL, type INT, PRIMARY KEY(id, type));"
                 "CREATE INDEX l1 ON links(type);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *contact, *phone, *field, *link;
    // Numbered parameters stand only where the value changes with the contact; fields that are the
    // same in each row are literals in the SQL.
    sqlite3_prepare_v2(db, "INSERT INTO contacts VALUES(?1,'',?2,'',?3,'Manager',?4,?5,'Springfield','',?6,?7,?8,0,0,?9,?10,0,?11)", -1, &contact, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO phones VALUES(?1,?2,?3,0,'',0,0)", -1, &phone, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO fields VALUES(?1,?2,?3,0)", -1, &field, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO links VALUES(?1,?2)", -1, &link, nullptr);
    auto start = Clock::now();
    // One transaction around all rows means the changes are committed to disk once at the end and
    // not after each insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        double id = i + 1;
        std::string first = "First" + n, last = std::string(kLast[i % 8]) + n;
        std::string company = "Company " + std::to_string(i % 97);
        // The length 2 is needed because a string built from the bare literal would stop at its
        // zero byte. The zero bytes are also why address and notes are bound as blobs with an
        // explicit size.
        std::string address = "ADDR" + std::string("\x0A\x00", 2) + "Street " + n + std::string(1, '\0');
        std::string notes = "NOTE" + std::string("\x14\x00", 2) + "Note of contact " + n + std::string(1, '\0');
        sqlite3_bind_double(contact, 1, id);
        // SQLITE_TRANSIENT makes SQLite copy the text during the call. The zip below depends on
        // it, since its temporary string is gone before the step; the country is a literal that
        // outlives the statement, so SQLITE_STATIC is enough there.
        sqlite3_bind_text(contact, 2, first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 3, last.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 4, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(contact, 5, address.data(), static_cast<int>(address.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 6, std::to_string(10000 + i % 89999).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 7, i % 2 ? "USA" : "Canada", -1, SQLITE_STATIC);
        sqlite3_bind_double(contact, 8, 1700000000 + i);
        sqlite3_bind_double(contact, 9, 1800000000 - i);
        sqlite3_bind_double(contact, 10, 1750000000);
        sqlite3_bind_blob(contact, 11, notes.data(), static_cast<int>(notes.size()), SQLITE_TRANSIENT);
        sqlite3_step(contact);
        // A statement that has been stepped must be reset before new values can be bound to it for
        // the next row.
        sqlite3_reset(contact);
        int types[3] = {0, 1, 5};
        for (int t : types) {
            // Types 0, 1 and 5 give the prefixes 555, 556 and 560, so each number is as long as
            // the one Fill makes for the same contact.
            std::string number = std::to_string(555 + t) + "-" + n;
            sqlite3_bind_double(phone, 1, id);
            sqlite3_bind_int(phone, 2, t);
            sqlite3_bind_text(phone, 3, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(phone);
            sqlite3_reset(phone);
        }
        for (int t : {0, 2}) {
            sqlite3_bind_double(field, 1, id);
            sqlite3_bind_int(field, 2, t);
            // The temporary string lives until the end of the whole call, so its pointer is still
            // valid when SQLite copies from it.
            sqlite3_bind_text(field, 3, t ? ("c" + n + "@example.org").c_str() : "1 May", -1, SQLITE_TRANSIENT);
            sqlite3_step(field);
            sqlite3_reset(field);
        }
        // Even contacts link to 1 and 3, odd ones to 2 and 3. The two are never equal, so the
        // primary key on id and type holds.
        for (int t : {1 + i % 2, 3}) {
            sqlite3_bind_double(link, 1, id);
            sqlite3_bind_int(link, 2, t);
            sqlite3_step(link);
            sqlite3_reset(link);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // sqlite3_close refuses to close a connection that still has open statements, so these go
    // first.
    for (sqlite3_stmt* s : {contact, phone, field, link}) sqlite3_finalize(s);
    sqlite3_close(db);
    return seconds;
}

// Compares three ways of adding in one fresh workspace. Each function called here times itself,
// and the results are reported as counters, since the benchmark's own time would also include
// creating the files.
void BM_AddContacts(benchmark::State& state) {
    const int count = 10000;
    for (auto _ : state) {
        Workspace ws;
        double raw = RawSqlite(ws, count);
        double bulk = 0;
        MakeDatabase(ws, "bulk.db", count, true, &bulk);
        double single = 0;
        // Adding without bulk mode is measured on 500 contacts only; dividing by 500 below keeps
        // the figure per contact like the others.
        MakeDatabase(ws, "single.db", 500, false, &single);
        state.counters["raw_us_per_contact"] = raw * 1e6 / count;
        state.counters["bulk_us_per_contact"] = bulk * 1e6 / count;
        state.counters["bulk_to_raw"] = bulk / raw;
        state.counters["single_us_per_contact"] = single * 1e6 / 500;
    }
}
// A single iteration is enough because the counters are assigned, not added up, so another pass
// would just replace them.
BENCHMARK(BM_AddContacts)->Iterations(1)->Unit(benchmark::kSecond);

// Reads every contact by id and steps through the eight orders in both directions.
void ReadAndStep(Workspace& ws, const std::string& path, int count, benchmark::State& state, const char* tag) {
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    db.Open();
    MRecord r;
    auto start = Clock::now();
    for (int i = 1; i <= count; ++i) db.ReadRecord(r, i);
    double read = std::chrono::duration<double>(Clock::now() - start).count();
    double step = 0;
    // SetOrder runs before the clock is restarted, so step holds only the walking time, added up
    // over the eight orders.
    for (int order = 0; order < 8; ++order) {
        db.SetOrder(order, true);
        start = Clock::now();
        uint32_t n = 0;
        // GoFirst already stands on a record, so the count goes up before the first MoveNext. On
        // an empty database GoFirst is taken to return false and n stays 0.
        if (db.GoFirst()) {
            do ++n;
            while (db.MoveNext());
        }
        step += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(n);
    }
    (void)ws;
    // The tag becomes the start of the counter names, which BM_ReadAndStep spells out again to
    // form its ratios. The 8 below is the number of orders in the loop above.
    state.counters[std::string(tag) + "_read_us_per_contact"] = read * 1e6 / count;
    state.counters[std::string(tag) + "_step_us_per_contact_per_order"] = step * 1e6 / count / 8;
}

void BM_ReadAndStep(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws;
        std::string small = MakeDatabase(ws, "small.db", 1000, true, nullptr);
        std::string large = MakeDatabase(ws, "large.db", 100000, true, nullptr);
        ReadAndStep(ws, small, 1000, state, "n1000");
        ReadAndStep(ws, large, 100000, state, "n100000");
        // Both figures are per contact, so a ratio near 1 means the cost does not grow with the
        // database, and 2 means twice the cost at a hundred times the size.
        state.counters["read_ratio"] = state.counters["n100000_read_us_per_contact"] /
                                       state.counters["n1000_read_us_per_contact"];
        state.counters["step_ratio"] = state.counters["n100000_step_us_per_contact_per_order"] /
                                       state.counters["n1000_step_us_per_contact_per_order"];
    }
}
BENCHMARK(BM_ReadAndStep)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
