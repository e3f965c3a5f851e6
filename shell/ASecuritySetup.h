#pragma once
// Switching security on: an administrator's one step (orlotvn --create-security) that makes
// the four security tables in the engine's network control directory, with the group "Everyone"
// (every account joins it when it is first seen) and the account that runs the step as the
// first administrator. Named databases are placed under security at once: the administrator
// is given an administrator assignment, "Everyone" full access (narrowed later under File >
// Administer > Permissions), and the database the password given, if any.
//
// The folder of the tables takes the group of the network control directory; when that
// directory is writable by its group (a directory shared as the README sets it up), the folder
// and the tables are readable and writable by that group and nobody else.
#include <functional>
#include <string>
#include <vector>

struct ASecuritySetupRequest {
    // Phone databases (".db") to place under security; may be empty.
    std::vector<std::string> databases;
    // Asks for the databases' password (empty: none); false ends the step unchanged. Not
    // called when no database is named.
    std::function<bool(std::string& password)> askPassword;
};

// Runs the step on the started engine; true when done. `report` gets what was done or why
// nothing was.
bool CreateSecurity(const ASecuritySetupRequest& request, std::string& report);

// The command-line step: starts the engine from the program's settings, asks the password on
// the terminal without echo (or reads two lines from a pipe) and prints the report. Returns
// the program's exit status.
int RunCreateSecurityCommand(const std::vector<std::string>& databases);
