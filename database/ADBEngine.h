#pragma once
// The program's one connection to the database engine: checks and repairs the engine's
// registry configuration, starts and stops the engine, sets the private directory, opens the
// standard database whose handle every table object receives, and tells the user name, the
// network control directory and whether text is converted (Localize).
#include <cstdint>

#include "engine/IdapiTypes.h"
#include "foundation/MString.h"

class ADBEngine {
public:
    ADBEngine();
    virtual ~ADBEngine();  // closes the standard database, then stops the engine
    ADBEngine(const ADBEngine&) = delete;
    ADBEngine& operator=(const ADBEngine&) = delete;

    bool Start();
    void Shutdown();
    bool OpenDatabase();
    void CloseDatabase();
    bool IsDatabaseOpen() const { return m_open; }
    bool IsStarted() const { return m_started; }
    DbiDbHandle GetDatabaseHandle() const { return m_db; }
    bool GetLastCallOk() const { return m_lastCallOk != 0; }

    void SetLocalize(bool localize) { m_localize = localize; }
    bool IsLocalize() const { return m_localize; }

    // The name this program works under: INI "UserName", else $USERNAME, else the engine's
    // network user name (when the standard database is open), else the product name.
    MString GetUserName();
    // The network control directory, ending in a separator; empty when none is configured.
    MString GetNetDir();
    // Stores the directory for the next engine start; false only for a null text.
    bool SetNetDir(const char* directory);

    bool CheckConfiguration();
    // The value `name` of the engine configuration's node `nodePath`; empty when missing.
    MString ReadConfigValue(const char* nodePath, const char* name);

private:
    DbiResult Report(unsigned operation, DbiResult result);

    uint16_t m_lastCallOk = 0;
    DbiDbHandle m_db = nullptr;
    bool m_started = false;
    bool m_open = false;
    bool m_localize = false;
    MString m_netDir;
};

// Made by the application's start-up before anything touches a table; null before and after.
extern ADBEngine* theDBEngine;
