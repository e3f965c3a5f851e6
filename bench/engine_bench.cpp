// The database engine on contact tables of 1,000 and 100,000 rows: positioning by sequence
// number in a secondary index order, key seeks by Id, and a bulk insert through the engine
// beside plain SQLite inserting the same rows. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/IdapiTypes.h"
#include "platform/TextCase.h"

namespace {

namespace fs = std::filesystem;

// The contact table's 19 fields and its nine indexes.
struct Field {
    const char* name;
    uint16_t type, sub, units;
};
// The position gives the field number, counted from 1: field f is kFields[f - 1], so LastName is 5
// and Zip is 11. The indexes and both insert functions use these numbers, so fields can't be moved
// on their own.
constexpr Field kFields[] = {
    {"Id", kFldFloat, 0, 0},           {"Salutation", kFldZString, 0, 30}, {"FirstName", kFldZString, 0, 30},
    {"MiddleName", kFldZString, 0, 30}, {"LastName", kFldZString, 0, 30},   {"Title", kFldZString, 0, 50},
    {"Company", kFldZString, 0, 50},    {"Address", kFldBlob, kFldSubBinary, 0}, {"City", kFldZString, 0, 30},
    {"State", kFldZString, 0, 30},      {"Zip", kFldZString, 0, 11},        {"Country", kFldZString, 0, 30},
    {"LastCall", kFldFloat, 0, 0},      {"CallLength", kFldInt16, 0, 0},    {"CallCount", kFldInt16, 0, 0},
    {"NextCall", kFldFloat, 0, 0},      {"RecordDate", kFldFloat, 0, 0},    {"Flags", kFldInt16, 0, 0},
    {"Notes", kFldBlob, kFldSubBinary, 0}};
struct Index {
    const char* name;
    uint16_t first;  // 0: primary on Id
};
constexpr Index kIndexes[] = {{"", 0},           {"IndexName", 5},    {"IndexZip", 11},
                              {"IndexRecordDate", 17}, {"IndexCountry", 12}, {"IndexCompany", 7},
                              {"IndexTitle", 6}, {"IndexLastCall", 13}, {"IndexNextCall", 16}};

// Describes the nine indexes for the engine's table and for the SQLite one, so both sides maintain
// the same keys. The indexId is the position in kIndexes, which is why BM_SeqNo opens IndexName
// with 1.
std::vector<DbiIndexDesc> IndexDescs() {
    std::vector<DbiIndexDesc> out;
    for (size_t i = 0; i < std::size(kIndexes); ++i) {
        DbiIndexDesc ix;
        ix.indexId = uint16_t(i);
        std::strcpy(ix.name, kIndexes[i].name);
        if (i == 0) {
            ix.primary = ix.unique = true;
            ix.keyFields[ix.keyFieldCount++] = 1;
        } else {
            ix.caseInsensitive = true;
            // Secondary keys end in last, first and middle name and Id. IndexName starts with
            // field 5 already, so it is not added twice: its key is 5, 3, 4, 1, while IndexZip
            // gets 11, 5, 3, 4, 1. The Id at the end makes each key distinct even when the names
            // are equal.
            if (kIndexes[i].first != 5) ix.keyFields[ix.keyFieldCount++] = kIndexes[i].first;
            for (uint16_t k : {5, 3, 4, 1}) ix.keyFields[ix.keyFieldCount++] = k;
        }
        out.push_back(ix);
    }
    return out;
}

// One contact row, made up from its number.
struct Contact {
    double id;
    // Both arrays are indexed by field number minus one, and only the slots that match the field's
    // type are filled. The Id and the two blobs have members of their own.
    std::string text[19];
    double number[19] = {};
    std::string address, notes;
};

// The same n gives the same row, so the engine and SQLite store equal data. Row 9, for example, is
// Bob J. Jones9, Manager at Company 9. Some fields are left empty at regular intervals, and a few
// names hold accents, lower case or a bracket to give the case-insensitive order something to do.
Contact MakeContact(int n) {
    static const char* last[] = {"Smith", "Jones", "Müller", "adams", "Zeta", "Öberg", "Lee", "Brown", "[Club]", "Nguyen"};
    static const char* first[] = {"Anna", "Bob", "Chris", "Dana", "Eve", "Frank", "Gus", "Hana"};
    Contact c;
    c.id = n;
    c.text[1] = "Mr.";
    c.text[2] = first[n % 8];
    c.text[3] = n % 3 ? "" : "J.";
    c.text[4] = std::string(last[(n / 7) % 10]) + std::to_string(n % 997);
    c.text[5] = n % 4 ? "Manager" : "";
    c.text[6] = n % 5 ? "Company " + std::to_string(n % 301) : "";
    c.text[8] = "City" + std::to_string(n % 50);
    c.text[9] = "ST";
    // The remainder lies between 0 and 89998, so the zip has five digits. Row 3000 gives 111,000 %
    // 89,999 = 21,001 and so 31001; neighbouring rows land far apart in the zip index.
    c.text[10] = std::to_string(10000 + (n * 37) % 89999);
    c.text[11] = n % 2 ? "USA" : "Canada";
    // Nine rows in ten have 0 here, so within the last call index those rows are ordered by the
    // name fields that follow.
    c.number[12] = n % 10 ? 0 : 1.6e9 + n;
    c.number[13] = n % 60;
    c.number[14] = n % 9;
    c.number[15] = 0;
    c.number[16] = 1.7e9 - n;
    c.number[17] = n % 2 ? 4 : 0;
    // The explicit length 6 keeps the zero byte that a plain literal would end at. The length
    // handed on later is size(), so the closing zero is stored as well.
    c.address = std::string("ADDR\x10\x00", 6) + "Main Street 1.." + '\0';
    c.notes = std::string("NOTE\x0c\x00", 6) + "call again" + '\0';
    return c;
}

// The engine session the benchmarks share, with a temporary folder of its own. The constructor
// starts the engine before it opens the database handle; the destructor shuts the engine down
// before it deletes the files.
struct Engine {
    std::string dir;
    DbiDbHandle db = nullptr;
    Engine() {
        // The process id in the name keeps two runs at the same time out of each other's folder.
        dir = (fs::temp_directory_path() / ("orlotvn-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(dir + "/net");
        DbiEnv env;
        // env only holds pointers into cfg and net, so both are named strings that live past
        // DbiInitFn.
        std::string cfg = dir + "/none.cfg";
        std::string net = dir + "/net";
        env.configFile = cfg.c_str();
        env.netDir = net.c_str();
        env.userName = "bench";
        DbiInitFn(kDbiInterfaceVersion, &env);
        DbiSetPrivateDir(dir.c_str());
        DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db);
    }
    ~Engine() {
        DbiExit();
        std::error_code ec;
        // The form with an error code doesn't throw, which matters inside a destructor.
        fs::remove_all(dir, ec);
    }
};

Engine& TheEngineDir() {
    // Made on first use and destroyed at program exit, after the cursors, which are local to their
    // benchmarks.
    static Engine e;
    return e;
}

DbiResult CreateContacts(const std::string& path) {
    std::vector<DbiFieldDesc> fields;
    for (const Field& f : kFields) {
        DbiFieldDesc d;
        std::strcpy(d.name, f.name);
        d.type = f.type;
        d.subType = f.sub;
        d.units1 = f.units;
        fields.push_back(d);
    }
    std::vector<DbiIndexDesc> ix = IndexDescs();
    DbiTableDesc t;
    std::strcpy(t.tableName, path.c_str());
    t.fieldCount = uint16_t(fields.size());
    // The table description points into fields and ix, so neither vector may change or go away
    // before DbiCreateTable returns.
    t.fields = fields.data();
    t.indexCount = uint16_t(ix.size());
    t.indexes = ix.data();
    return DbiCreateTable(TheEngineDir().db, true, &t);
}

// Inserts rows [from, to) through the engine in one transaction.
bool InsertThroughEngine(const std::string& path, int from, int to) {
    DbiDbHandle db = TheEngineDir().db;
    DbiCurHandle cur = nullptr;
    if (DbiOpenTable(db, path.c_str(), "PARADOX", nullptr, nullptr, 0, kDbiReadWrite, kDbiShared, kDbiXltField,
                     false, nullptr, &cur) != kDbiOk) {
        return false;
    }
    DbiCursorProps props;
    DbiGetCursorProps(cur, &props);
    // The engine says how large a record is; the one buffer is reused for each row and cleared by
    // DbiInitRecord.
    std::vector<char> buf(props.recordBufferSize);
    DbiTranHandle tran = 0;
    DbiBeginTran(db, &tran);
    // The first failed insert ends the loop and aborts the transaction, so either the whole range
    // goes in or none of it.
    bool ok = true;
    for (int n = from; n < to && ok; ++n) {
        Contact c = MakeContact(n);
        void* b = buf.data();
        DbiInitRecord(cur, b);
        DbiPutField(cur, 1, b, &c.id);
        for (uint16_t f = 2; f <= 19; ++f) {
            // Blob fields match none of the branches and are left for the loop below.
            const Field& fd = kFields[f - 1];
            if (fd.type == kFldZString) {
                DbiPutField(cur, f, b, c.text[f - 1].c_str());
            } else if (fd.type == kFldFloat) {
                DbiPutField(cur, f, b, &c.number[f - 1]);
            } else if (fd.type == kFldInt16) {
                // The field is passed by address, so the double has to become a real 16-bit value
                // first.
                int16_t v = int16_t(c.number[f - 1]);
                DbiPutField(cur, f, b, &v);
            }
        }
        // The blobs are written into the record buffer's fields before the insert: opened, cut to
        // length 0, then filled from offset 0.
        for (auto [field, data] : {std::pair{uint16_t(8), &c.address}, {uint16_t(19), &c.notes}}) {
            DbiOpenBlob(cur, b, field, kDbiReadWrite);
            DbiTruncateBlob(cur, b, field, 0);
            DbiPutBlob(cur, b, field, 0, uint32_t(data->size()), data->data());
        }
        ok = DbiInsertRecord(cur, kDbiNoLock, b) == kDbiOk;
        // The blobs are released whether or not the insert worked, because the next row opens them
        // again on the same buffer.
        DbiFreeBlob(cur, b, 8);
        DbiFreeBlob(cur, b, 19);
    }
    DbiEndTran(db, tran, ok ? kDbiTranCommit : kDbiTranAbort);
    DbiCloseCursor(&cur);
    return ok;
}

// SQLite passes text with lengths and no closing null, so the views are built from both. A
// negative, zero or positive result gives the order.
int Collate(void*, int la, const void* a, int lb, const void* b) {
    return Utf8CompareNoCase(std::string_view(static_cast<const char*>(a), size_t(la)),
                             std::string_view(static_cast<const char*>(b), size_t(lb)));
}

// The same rows, table and indexes with plain SQLite: prepared statement, one transaction.
bool InsertThroughSqlite(const std::string& path, int count) {
    // Each call starts from no file, so a second iteration doesn't meet the first one's table.
    fs::remove(path);
    sqlite3* s = nullptr;
    if (sqlite3_open(path.c_str(), &s) != SQLITE_OK) return false;
    // The collation has to be registered before the CREATE INDEX statements that name it, or
    // SQLite would reject them.
    sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr, Collate);
    // The rid column is SQLite's own row number, and the contact's Id goes to f1 with a unique
    // index. The journal and sync settings are written out so that the result doesn't hang on how
    // the library was built.
    std::string ddl = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; CREATE TABLE data(rid INTEGER PRIMARY KEY, _blank INTEGER";
    for (int f = 1; f <= 19; ++f) ddl += ", f" + std::to_string(f);
    ddl += ");";
    // Turns each index description into SQL. Index 2 becomes INDEX x2 ON data(f11, f5, f3, f4,
    // f1), with TVNOCASE on the four text columns and nothing on f1, which is a number.
    for (const DbiIndexDesc& ix : IndexDescs()) {
        ddl += std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX x" + std::to_string(ix.indexId) + " ON data(";
        for (int k = 0; k < ix.keyFieldCount; ++k) {
            uint16_t f = ix.keyFields[k];
            ddl += (k ? ", f" : "f") + std::to_string(f);
            if (kFields[f - 1].type == kFldZString) ddl += ix.caseInsensitive ? " COLLATE TVNOCASE" : " COLLATE BINARY";
        }
        ddl += ");";
    }
    bool ok = sqlite3_exec(s, ddl.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    // NULL lets SQLite pick the rid and 0 fills _blank. The parameters that follow are numbered
    // like the fields, so field f is bound as ?f.
    std::string sql = "INSERT INTO data VALUES(NULL, 0";
    for (int f = 1; f <= 19; ++f) sql += ", ?" + std::to_string(f);
    sql += ")";
    ok = ok && sqlite3_prepare_v2(s, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < count && ok; ++n) {
        Contact c = MakeContact(n);
        sqlite3_bind_double(st, 1, c.id);
        for (int f = 2; f <= 19; ++f) {
            const Field& fd = kFields[f - 1];
            if (fd.type == kFldZString) {
                sqlite3_bind_text(st, f, c.text[f - 1].data(), int(c.text[f - 1].size()), SQLITE_TRANSIENT);
            } else if (fd.type == kFldFloat) {
                sqlite3_bind_double(st, f, c.number[f - 1]);
            } else if (fd.type == kFldInt16) {
                sqlite3_bind_int(st, f, int(c.number[f - 1]));
            }
        }
        // The loop above passes over fields 8 and 19, so they are bound here. A parameter left
        // unbound would keep its value from the row before.
        sqlite3_bind_blob(st, 8, c.address.data(), int(c.address.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 19, c.notes.data(), int(c.notes.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    sqlite3_close(s);
    return ok;
}

// A filled contact table per size, made once.
const std::string& Table(int rows) {
    static std::map<int, std::string> tables;
    auto it = tables.find(rows);
    if (it != tables.end()) return it->second;
    std::string path = TheEngineDir().dir + "/CONTACTS" + std::to_string(rows) + ".DB";
    CreateContacts(path);
    InsertThroughEngine(path, 0, rows);
    return tables[rows] = path;
}

struct Cursor {
    DbiCurHandle h = nullptr;
    std::vector<char> buf;
    // Opens the table in the order of the given index; a null name with id 0 is used for the
    // primary order by Id. The buffer is sized from the cursor's properties, so the open has to
    // come first.
    Cursor(const std::string& path, const char* index, uint16_t id) {
        DbiOpenTable(TheEngineDir().db, path.c_str(), "PARADOX", index, nullptr, id, kDbiReadWrite, kDbiShared,
                     kDbiXltField, false, nullptr, &h);
        DbiCursorProps props;
        DbiGetCursorProps(h, &props);
        buf.resize(props.recordBufferSize);
        DbiInitRecord(h, buf.data());
    }
    ~Cursor() { DbiCloseCursor(&h); }
};

void BM_SeqNo(benchmark::State& state) {
    int rows = int(state.range(0));
    // The table is built here if needed, before the loop, so filling it isn't timed. The fixed
    // seed repeats the same positions on each run.
    Cursor c(Table(rows), "IndexName", 1);
    std::mt19937 random(7);
    uint32_t seq = 0;
    for (auto _ : state) {
        // Sequence numbers count from 1, so this gives 1 to rows. Asking for the number again
        // afterwards proves that the cursor stands where it was sent.
        uint32_t n = 1 + random() % uint32_t(rows);
        if (DbiSetToSeqNo(c.h, n) != kDbiOk || DbiGetRecord(c.h, kDbiNoLock, c.buf.data(), nullptr) != kDbiOk ||
            DbiGetSeqNo(c.h, &seq) != kDbiOk || seq != n) {
            state.SkipWithError("sequence number");
            break;
        }
    }
}

// A screen of 40 rows: position by number, then read the rows that follow.
void BM_Screen(benchmark::State& state) {
    int rows = int(state.range(0));
    Cursor c(Table(rows), "IndexName", 1);
    std::mt19937 random(11);
    for (auto _ : state) {
        // Starting at rows - 40 at the latest leaves room for a whole screen: with 1,000 rows the
        // last start is 960 and the last row read is 999. One DbiGetRecord and 39 calls for the
        // next record make the 40.
        uint32_t n = 1 + random() % uint32_t(rows - 40);
        DbiSetToSeqNo(c.h, n);
        DbiGetRecord(c.h, kDbiNoLock, c.buf.data(), nullptr);
        for (int i = 1; i < 40; ++i) {
            if (DbiGetNextRecord(c.h, kDbiNoLock, c.buf.data(), nullptr) != kDbiOk) {
                state.SkipWithError("screen");
                break;
            }
        }
    }
}

void BM_SeekId(benchmark::State& state) {
    int rows = int(state.range(0));
    Cursor c(Table(rows), nullptr, 0);
    // The key has a buffer of its own, so reading the found record into c.buf doesn't overwrite
    // it.
    std::vector<char> key(c.buf.size());
    DbiInitRecord(c.h, key.data());
    std::mt19937 random(3);
    for (auto _ : state) {
        // Rows were inserted with the numbers 0 to rows - 1, so each id drawn here exists.
        double id = double(random() % uint32_t(rows));
        double got = -1;
        DbiPutField(c.h, 1, key.data(), &id);
        // The seek leaves the cursor just before the match, so the next record is the one looked
        // for. got starts at -1, which is no row's id, and the comparison at the end shows a wrong
        // position.
        if (DbiSetToKey(c.h, kDbiKeyEq, false, 0, 0, key.data()) != kDbiOk ||
            DbiGetNextRecord(c.h, kDbiNoLock, c.buf.data(), nullptr) != kDbiOk ||
            DbiGetField(c.h, 1, c.buf.data(), &got, nullptr) != kDbiOk || got != id) {
            state.SkipWithError("seek");
            break;
        }
    }
}

constexpr int kBulk = 100000;

void BM_BulkInsertEngine(benchmark::State& state) {
    std::string path = TheEngineDir().dir + "/BULK.DB";
    for (auto _ : state) {
        // Creating the table anew is kept out of the time. InsertThroughSqlite makes its file,
        // table and indexes inside the timed call.
        state.PauseTiming();
        CreateContacts(path);
        state.ResumeTiming();
        if (!InsertThroughEngine(path, 0, kBulk)) state.SkipWithError("insert");
    }
}

void BM_BulkInsertSqlite(benchmark::State& state) {
    std::string path = TheEngineDir().dir + "/PLAIN.DB";
    for (auto _ : state) {
        if (!InsertThroughSqlite(path, kBulk)) state.SkipWithError("insert");
    }
}

// Each Arg arrives as state.range(0) and is added to the benchmark's name, as in BM_SeqNo/1000.
// main finds the times under these full names.
BENCHMARK(BM_SeqNo)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekId)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// A fixed iteration count adds "/iterations:2" to the name, so changing the count means changing
// the names in main as well.
BENCHMARK(BM_BulkInsertEngine)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkInsertSqlite)->Iterations(2)->Unit(benchmark::kMillisecond);


void PrintRatio(const RatioReporter& r, const char* what, const std::string& a, const std::string& b, const char* unit) {
    auto x = r.times.find(a), y = r.times.find(b);
    // A benchmark that was filtered out leaves no time behind, and its line is then left out; the
    // last test avoids dividing by zero.
    if (x == r.times.end() || y == r.times.end() || y->second <= 0) return;
    std::printf("%-40s %10.2f %s vs %10.2f %s: ratio %.2f\n", what, x->second, unit, y->second, unit, x->second / y->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nGoals: sequence numbers and seeks at 100,000 rows at most 2x the cost at 1,000; bulk insert "
                "within 2x of plain SQLite.\n");
    // In the first three lines the large table is divided by the small one, so 1.00 means no
    // growth in cost; in the last the engine is divided by SQLite. The unit texts follow the units
    // registered above.
    PrintRatio(reporter, "seq. no. call, 100,000 vs 1,000 rows", "BM_SeqNo/100000", "BM_SeqNo/1000", "us");
    PrintRatio(reporter, "screen of 40 rows, 100,000 vs 1,000", "BM_Screen/100000", "BM_Screen/1000", "us");
    PrintRatio(reporter, "seek by Id, 100,000 vs 1,000 rows", "BM_SeekId/100000", "BM_SeekId/1000", "us");
    PrintRatio(reporter, "bulk insert 100,000: engine vs SQLite", "BM_BulkInsertEngine/iterations:2",
               "BM_BulkInsertSqlite/iterations:2", "ms");
    return 0;
}
