#pragma once
// The settings of a first start for the tests that run the program in-process: nothing left
// from a test before (registry, engine configuration, program settings and, when asked, the
// sample database), the engine's network control directory set to `net`, and the
// opening screen's once-only notice taken as seen.
#include <filesystem>

#include "database/ADBEngine.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "shell/AStartup.h"

inline bool FreshProgramSettings(const std::filesystem::path& net, bool removeSample) {
    namespace fs = std::filesystem;
    fs::remove(RegistryFilePath());
    fs::remove(SettingsFilePath("IDAPI.CFG"));
    fs::remove(SettingsFilePath("ORLOTVN.INI"));
    if (removeSample) {
        fs::remove(AStartup::SampleDatabasePath());
        fs::remove_all(SettingsFilePath("orlotvn"));
    }
    fs::create_directories(net);
    {
        ADBEngine engine;
        if (!engine.SetNetDir(net.c_str())) return false;
    }
    MIniFile ini("ORLOTVN.INI");
    ini.WriteBool("ORLO Telvan", "Splash560", true);
    return true;
}
