#pragma once
// The setting the database benchmarks run in: a fresh folder with its own settings directory
// and network control directory, the engine started with its standard database open, and the
// current user's rights object; all of it goes when the object ends.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/ADBEngine.h"
#include "database/AUserRights.h"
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
