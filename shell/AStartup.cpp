/*
 * Runs the start of the program as a fixed sequence of host calls and undoes it on failure.
 * InitInstance makes the engine, applies settings, starts the engine, opens the standard database,
 * loads the rights, makes the main window and then opens a phone database. Flags record what has
 * been made; CleanUp reads and resets them, so it fits a failure at different points of the
 * sequence. The main window is the exception: the failing step destroys it before calling CleanUp.
 */
#include "shell/AStartup.h"

#include <filesystem>

#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ASettingsUpgrade.h"

// The 500 holds until InitInstance reads the setting, whose own default is 200.
int theListCacheSize = 500;

namespace {

const char* Text(int id) {
    const char* text = FindResourceString(id);
    return text ? text : "";
}

// The error_code form does not throw on a file system error; a path that cannot be examined counts
// as absent, as does a directory.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

AStartup::AStartup(AStartupHost& host, MIniFile& ini) : m_host(host), m_ini(ini) {}

AStartup::~AStartup() = default;

std::string AStartup::SampleDatabasePath() { return SettingsFilePath(Text(IDS_SAMPLE_DATABASE)); }

std::string AStartup::SampleBackupPath() { return DataFilePath(Text(IDS_SAMPLE_BACKUP)); }

bool AStartup::InitInstance(const ACommandLine& commandLine) {
    const char* product = Text(IDS_PRODUCT_NAME);
    InitCalTimeLibrary();
    LocateIniFiles();
    if (!m_host.CreateEngine()) {
        // The created flag is not set yet, so CleanUp would skip this; DeleteEngine is called
        // directly in case only one of the two objects was made.
        m_host.DeleteEngine();
        return false;
    }
    m_engineCreated = true;

    theListCacheSize = m_ini.GetInt(product, Text(IDS_KEY_LIST_CACHE_SIZE), 200);
    MProfileBool readOnly(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_READ_ONLY, false);
    m_host.SetReadOnly(readOnly.Get());
    UpgradeModemSettings(m_ini);

    if (!m_host.StartEngine()) {
        CleanUp();
        return false;
    }
    m_engineStarted = true;
    if (!m_host.OpenStandardDatabase()) {
        CleanUp();
        return false;
    }
    if (!MProfileBool(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_NETWORK_BUTTON, true).Get()) m_host.ShowNetworkButton(false);
    m_host.SetLocalize(MProfileBool(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_LOCALIZE, false).Get());

    if (m_host.LoadUserRightsAccountDisabled()) {
        ShowPrompt(Text(IDS_ACCOUNT_DISABLED), MB_OK | MB_ICONEXCLAMATION);
        CleanUp();
        return false;
    }

    if (MProfileBool(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_MAPI, false).Get()) m_mapiLoaded = m_host.LoadMapi();
    if (!MProfileBool(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_SPLASH, false).Get() && !m_host.StartsMinimized())
        m_host.ShowSplash();

    if (!m_host.CreateMainFrame()) {
        CleanUp();
        return false;
    }
    m_frameCreated = true;
    if (!CheckNetworkDirectory()) {
        m_host.DestroyMainFrame();
        m_frameCreated = false;
        CleanUp();
        return false;
    }

    const bool heldAtStart = m_host.ControlShiftHeld();
    bool maximized = MProfileBool(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_MAXIMIZED, false).Get();
    if (heldAtStart) maximized = false;
    m_host.ShowMainFrame(maximized);

    if (!InitialSetup(commandLine.wordCount)) {
        m_host.DestroyMainFrame();
        m_frameCreated = false;
        CleanUp();
        return false;
    }
    // The keys are read again after the set-up, not taken from heldAtStart: holding them now skips
    // the database from Preferences or the command line, though the set-up may already have opened
    // the sample.
    if (m_host.ControlShiftHeld()) return true;

    switch (commandLine.kind) {
        case ACommandLine::Kind::Empty: {
            // Only the database Preferences names is opened at start; without one a later
            // start shows no database (the File menu lists those opened last). The first start
            // made and opened the sample just now, and only while no database was named.
            MStringHandle database(m_ini.GetString(product, Text(IDS_KEY_DATABASE), ""));
            if (!database->IsEmpty()) m_host.OpenDatabase(database->GetText(), "", true);
            break;
        }
        case ACommandLine::Kind::NoDatabase:
            break;
        case ACommandLine::Kind::Path:
            if (!commandLine.ddeTopic.empty()) m_host.SetDdeTopic(commandLine.ddeTopic);
            if (!commandLine.path.empty()) m_host.OpenDatabase(commandLine.path, "", true);
            break;
    }
    // A failed open leaves the program running with no database.
    return true;
}

// Restarts on the same engine session, without CreateEngine. The flag follows each step: after a
// failed start it is false, so CleanUp does not shut down twice; if only the standard database
// fails to open it stays true and CleanUp still shuts the engine down.
bool AStartup::RestartEngine() {
    if (m_engineStarted) {
        if (m_host.IsStandardDatabaseOpen()) m_host.CloseStandardDatabase();
        m_host.ShutdownEngine();
        m_engineStarted = false;
    }
    if (!m_host.StartEngine()) return false;
    m_engineStarted = true;
    return m_host.OpenStandardDatabase();
}

bool AStartup::CheckNetworkDirectory() {
    if (!m_host.GetNetDir().empty()) return true;
    m_host.RemoveSplash();
    if (!m_host.RunSetupDialog() || !RestartEngine()) return false;
    // The rights were loaded while no directory was known; the one chosen may be shared and
    // under security, where this account has its own rights (or is disabled).
    if (m_host.LoadUserRightsAccountDisabled()) {
        ShowPrompt(Text(IDS_ACCOUNT_DISABLED), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool AStartup::InitialSetup(int commandLineWords) {
    m_host.ShowStartMessage();
    bool result = true;
    if (m_host.GetNetDir().empty()) {
        m_host.RemoveSplash();
        result = m_host.RunPreferences();
    }
    if (!result) return false;

    MProfileBool sample(&m_ini, IDS_PRODUCT_NAME, IDS_KEY_SAMPLE_DB, true);
    if (!sample.Get()) return true;
    // Cleared before the checks below, so the first start that gets here uses up the one chance:
    // with one command-line word it returns without a sample, and the next start stops at the
    // flag.
    sample.Set(false);
    MStringHandle database(m_ini.GetString(Text(IDS_PRODUCT_NAME), Text(IDS_KEY_DATABASE), ""));
    if (!database->IsEmpty() || commandLineWords != 0) return true;
    std::string backup = SampleBackupPath();
    std::string target = SampleDatabasePath();
    if (!FileExists(backup) || FileExists(target)) return true;
    m_host.RemoveSplash();
    m_host.SetStatusMessage(IDS_CREATING_SAMPLE);
    // Records are restored only into a database that opened; a failure of either call does not end
    // the start.
    if (m_host.OpenDatabase(target, Text(IDS_SAMPLE_DESCRIPTION), false)) m_host.RestoreFromFile(backup);
    return true;
}

// The order matters: the standard database closes before its engine shuts down, and the session is
// deleted last. Each flag is cleared once its part is gone, so a second run finds nothing to do.
void AStartup::CleanUp() {
    if (m_mapiLoaded) {
        m_host.UnloadMapi();
        m_mapiLoaded = false;
    }
    if (m_engineStarted) {
        if (m_host.IsStandardDatabaseOpen()) m_host.CloseStandardDatabase();
        m_host.ShutdownEngine();
        m_engineStarted = false;
    }
    if (m_engineCreated) {
        m_host.DeleteEngine();
        m_engineCreated = false;
    }
}
