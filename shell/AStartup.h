#pragma once
// The program's start-up and shut-down sequence, step by step, apart from any window. The
// database layer and the windows are reached through AStartupHost, which the program fills
// with the engine session, the rights object and its main window; each step that fails ends
// the start, and CleanUp undoes what was done (safe to run twice).
#include <string>

#include "shell/ACommandLine.h"

class MIniFile;

class AStartupHost {
public:
    virtual ~AStartupHost() = default;

    // ---- the database layer --------------------------------------------------------------
    // Makes the engine session and the rights object; false when either cannot be made.
    virtual bool CreateEngine() = 0;
    // Deletes both (nothing when they do not exist).
    virtual void DeleteEngine() = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    // Starts the engine (loading its library); false when it cannot start.
    virtual bool StartEngine() = 0;
    virtual void ShutdownEngine() = 0;
    virtual bool OpenStandardDatabase() = 0;
    virtual bool IsStandardDatabaseOpen() = 0;
    virtual void CloseStandardDatabase() = 0;
    virtual void SetLocalize(bool localize) = 0;
    // Loads the current user's rights; true when the account is disabled.
    virtual bool LoadUserRightsAccountDisabled() = 0;
    // The engine's network control directory ("" when none is configured).
    virtual std::string GetNetDir() = 0;

    // ---- the windows ----------------------------------------------------------------------
    virtual void ShowNetworkButton(bool show) = 0;
    // Loads the telephone-message library; false when it is not there.
    virtual bool LoadMapi() = 0;
    virtual void UnloadMapi() = 0;
    // Shows the splash screen; false when it could not be made.
    virtual bool ShowSplash() = 0;
    virtual void RemoveSplash() = 0;
    // Makes the main window (not shown yet); false when it cannot be made.
    virtual bool CreateMainFrame() = 0;
    virtual void DestroyMainFrame() = 0;
    // Shows the main window, maximised or at its normal size.
    virtual void ShowMainFrame(bool maximized) = 0;
    // The network Setup dialog; true on OK (it has stored the directory).
    virtual bool RunSetupDialog() = 0;
    // The Preferences sheet over the main window; true on OK.
    virtual bool RunPreferences() = 0;
    // Ctrl and Shift are both held down.
    virtual bool ControlShiftHeld() = 0;
    // The program was asked to start minimised.
    virtual bool StartsMinimized() = 0;
    // The title and the information line's first message, painted at once.
    virtual void ShowStartMessage() = 0;
    virtual void SetStatusMessage(int stringId) = 0;
    // Opens (or with askToCreate false, creates) a phone database and shows it; false when it
    // could not be opened (the open reports why).
    virtual bool OpenDatabase(const std::string& path, const std::string& description, bool askToCreate) = 0;
    // Loads the records of a backup file into the open database.
    virtual bool RestoreFromFile(const std::string& backupPath) = 0;
    virtual void SetDdeTopic(const std::string& topic) = 0;
};

class AStartup {
public:
    AStartup(AStartupHost& host, MIniFile& ini);
    ~AStartup();

    // The whole start; false ends the program (after CleanUp).
    bool InitInstance(const ACommandLine& commandLine);
    // Frees what the start made: Simple MAPI, the engine's standard database and the engine
    // when started here, the rights object and the engine session. Harmless when run again.
    void CleanUp();
    // With no network control directory: the Setup dialog, then the engine restarts. False
    // when the dialog is cancelled or the restart fails.
    bool CheckNetworkDirectory();
    // The main window's first-run set-up (Preferences when there is still no network control
    // directory, the sample database once per installation); false ends the start.
    bool InitialSetup(int commandLineWords);

    bool EngineStarted() const { return m_engineStarted; }
    bool MapiLoaded() const { return m_mapiLoaded; }
    // The sample database and the backup it is made from.
    static std::string SampleDatabasePath();
    static std::string SampleBackupPath();

private:
    bool RestartEngine();
    AStartupHost& m_host;
    MIniFile& m_ini;
    bool m_engineCreated = false;
    bool m_engineStarted = false;
    bool m_mapiLoaded = false;
    bool m_frameCreated = false;
};

// The List window's cache limit ("ListCacheSize" once the program has started).
extern int theListCacheSize;
