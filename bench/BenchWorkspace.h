#pragma once
// The setting the database benchmarks run in: a fresh folder with its own settings directory
// and network control directory, the engine started with its standard database open, and the
// current user's rights object; all of it goes when the object ends.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"

class BenchWorkspace {
public:
    explicit BenchWorkspace(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        dir = mkdtemp(pattern.data());
        setenv("ORLOTVN_HOME", (dir / "home").c_str(), 1);
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "net");
        LocateIniFiles();
        engine = std::make_unique<ADBEngine>();
        theDBEngine = engine.get();
        engine->SetNetDir((dir / "net").c_str());
        engine->Start();
        engine->OpenDatabase();
        theUserRights = &rights;
    }
    ~BenchWorkspace() {
        theUserRights = nullptr;
        engine->CloseDatabase();
        engine->Shutdown();
        theDBEngine = nullptr;
        std::filesystem::remove_all(dir);
    }
    BenchWorkspace(const BenchWorkspace&) = delete;
    BenchWorkspace& operator=(const BenchWorkspace&) = delete;

    std::filesystem::path dir;
    std::unique_ptr<ADBEngine> engine;
    AUserRights rights;
};

// Large data sets are made once and kept between runs in $ORLOTVN_BENCH_CACHE (default
// ~/.cache/orlotvn-bench): a phone database named `name` with `count` contacts, each filled by
// `fill(record, i)`, added in one bulk transaction. A set whose making was cut short has no
// marker file and is made again. Change `name` when the contents change. Needs a started
// engine (a BenchWorkspace).
inline std::string CachedDatabase(const std::string& name, int count,
                                  const std::function<void(MRecord&, int)>& fill) {
    namespace fs = std::filesystem;
    fs::path dir;
    if (const char* env = getenv("ORLOTVN_BENCH_CACHE"); env && *env) {
        dir = env;
    } else if (const char* home = getenv("HOME"); home && *home) {
        dir = fs::path(home) / ".cache" / "orlotvn-bench";
    } else {
        dir = "/tmp/orlotvn-bench-cache";
    }
    std::string base = name + "-" + std::to_string(count);
    fs::path db = dir / (base + ".db");
    fs::path marker = dir / (base + ".ok");
    if (fs::exists(marker)) return db.string();
    fs::create_directories(dir);
    // Leftovers of an earlier cut-short run.
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string n = entry.path().filename().string();
        if (n == base || n.rfind(base + ".", 0) == 0) fs::remove_all(entry.path());
    }
    ADBFileSet files(db.c_str());
    if (!files.Create()) return {};
    {
        ADatabase database(files);
        if (!database.Open()) return {};
        MRecord r;
        database.BeginBulk();
        for (int i = 0; i < count; ++i) {
            r.Reset();
            r.SetIgnoreRights(1);
            fill(r, i);
            database.AddRecord(r);
        }
        if (!database.EndBulk(true)) return {};
    }
    std::ofstream(marker) << count << "\n";
    return db.string();
}

