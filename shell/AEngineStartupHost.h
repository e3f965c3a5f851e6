#pragma once
// The database half of the start-up host: the engine session (theDBEngine) and the rights
// object (theUserRights) of the database layer. The program's window host derives from it and
// adds the windows.
#include <string>

#include "shell/AStartup.h"

class AEngineStartupHost : public AStartupHost {
public:
    ~AEngineStartupHost() override;

    bool CreateEngine() override;
    void DeleteEngine() override;
    void SetReadOnly(bool readOnly) override;
    bool StartEngine() override;
    void ShutdownEngine() override;
    bool OpenStandardDatabase() override;
    bool IsStandardDatabaseOpen() override;
    void CloseStandardDatabase() override;
    void SetLocalize(bool localize) override;
    bool LoadUserRightsAccountDisabled() override;
    std::string GetNetDir() override;
};
