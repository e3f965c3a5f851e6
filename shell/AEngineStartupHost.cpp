/*
 * Carries the startup steps over to two process-wide objects, the database engine and the user
 * rights, which CreateEngine makes and DeleteEngine destroys. The host's methods work on these
 * globals, so calls made before CreateEngine do nothing or report false or empty.
 */
#include "shell/AEngineStartupHost.h"

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/EngineLoader.h"

AEngineStartupHost::~AEngineStartupHost() = default;

bool AEngineStartupHost::CreateEngine() {
    // An object that already exists is kept, so a repeated call does not replace a running engine.
    if (!theDBEngine) theDBEngine = new ADBEngine();
    if (!theUserRights) theUserRights = new AUserRights();
    return theDBEngine != nullptr && theUserRights != nullptr;
}

// Call ShutdownEngine first: once the engine pointer is null, it returns before unloading the
// library. Nulling both pointers lets CreateEngine build new objects later.
void AEngineStartupHost::DeleteEngine() {
    delete theUserRights;
    theUserRights = nullptr;
    delete theDBEngine;
    theDBEngine = nullptr;
}

void AEngineStartupHost::SetReadOnly(bool readOnly) {
    if (theUserRights) theUserRights->SetReadOnly(readOnly);
}

bool AEngineStartupHost::StartEngine() { return theDBEngine && theDBEngine->Start(); }

void AEngineStartupHost::ShutdownEngine() {
    if (!theDBEngine) return;
    theDBEngine->Shutdown();
    // The library goes with the engine so that a restart loads it afresh from the configured
    // directory.
    UnloadEngineLibrary();
}

bool AEngineStartupHost::OpenStandardDatabase() { return theDBEngine && theDBEngine->OpenDatabase(); }

bool AEngineStartupHost::IsStandardDatabaseOpen() { return theDBEngine && theDBEngine->IsDatabaseOpen(); }

void AEngineStartupHost::CloseStandardDatabase() {
    if (theDBEngine) theDBEngine->CloseDatabase();
}

void AEngineStartupHost::SetLocalize(bool localize) {
    if (theDBEngine) theDBEngine->SetLocalize(localize);
}

// False also results when no rights object exists, not just for an enabled account.
bool AEngineStartupHost::LoadUserRightsAccountDisabled() {
    if (!theUserRights) return false;
    // The rights with no database open, as a close leaves them ("ReadOnly" included).
    LoadRightsWithoutDatabase(*theUserRights);
    return theUserRights->IsAccountDisabled();
}

std::string AEngineStartupHost::GetNetDir() { return theDBEngine ? theDBEngine->GetNetDir().ToStdString() : std::string(); }
