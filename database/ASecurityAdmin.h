#pragma once
// Changes to a secured database's security as its administrators make them. Each change is
// checked here, not only by the windows: the current user must be an administrator of that
// file, the whole change is one transaction (all of it or nothing), and no change may leave a
// secured file without an administrator assignment, since nobody could then administer it.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MString.h"

enum class ASecurityResult {
    Done,
    NotAdministrator,    // the current user does not administer the file
    LastAdministrator,   // the change would leave the file with no administrator
    Mismatch,            // the database names another secured-files row
    NotFound,            // the file's row (or the assignment) is not there, or is locked
    Failed,              // the tables could not be read or written
};

// The current user administers the secured file (the most generous of the assignments that
// apply, as when the database opens).
bool IsFileAdministrator(int32_t fileId);
// Administrator assignments of the file.
int CountAdministrators(int32_t fileId);

// What the file security dialog stores in the file's row.
struct ASecuredFileChange {
    enum class Password { Keep, Clear, Set };
    MString path;
    MString description;
    int32_t flags = 0;  // bit 0: access disabled
    int32_t owner = 0;
    int32_t limits = 0;
    Password password = Password::Keep;
    std::string newPassword;  // for Set; the caller wipes it
};
ASecurityResult SaveSecuredFile(int32_t fileId, const ASecuredFileChange& change);

// Full-access assignments for each user or group that has none yet (0 ids are skipped).
ASecurityResult AddAssignments(int32_t fileId, const std::vector<int32_t>& ids);
// Removes the assignments of these users and groups.
ASecurityResult RemoveAssignments(int32_t fileId, const std::vector<int32_t>& ids);
// Stores one assignment's level, features and field rights (128 each).
ASecurityResult SetAssignmentRights(int32_t fileId, int32_t userOrGroup, int32_t level, const uint8_t* features,
                                    const uint8_t* fieldRights);
// Takes the database at `path` out of security and deletes the file's row and assignments.
// When the database names another row, only `evenIfMismatched` removes anything: this file's
// row and assignments, leaving the database and the row it names alone.
ASecurityResult RemoveSecurity(int32_t fileId, const char* path, bool evenIfMismatched);
