/*
 * Applies administrators' changes to the security tables. The functions that save, add, remove or
 * set something wrap their table edits in a lambda and pass it to Administer, which opens a
 * transaction, checks the current user's rights, runs the lambda, counts the remaining
 * administrators and only then commits. A lambda that returns anything but Done makes Administer
 * return before the commit, and the Transaction destructor then rolls back what was already
 * posted. The table classes and the single-row helpers called here come from ASecurityTables.
 */
#include "database/ASecurityAdmin.h"

#include <cstring>
#include <functional>

#include "database/ADBTable.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/ReportBdeError.h"

namespace {

// One transaction over the security tables; abandoned unless committed.
class Transaction {
public:
    Transaction() {
        DbiTranHandle handle = 0;
        m_active = ReportBdeError(7503, DbiBeginTran(StandardDatabase(), &handle)) == kDbiOk;
    }
    ~Transaction() {
        if (m_active) DbiEndTran(StandardDatabase(), 0, kDbiTranAbort);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Active() const { return m_active; }
    bool Commit() {
        if (!m_active) return false;
        // Cleared before the commit call, so the destructor does not try to end the same
        // transaction again, whatever the commit returns.
        m_active = false;
        return ReportBdeError(7504, DbiEndTran(StandardDatabase(), 0, kDbiTranCommit)) == kDbiOk;
    }

private:
    bool m_active = false;
};

// Runs `change` for an administrator of the file inside one transaction; the file must keep
// an administrator afterwards (unless `leavesSecurity`).
ASecurityResult Administer(int32_t fileId, bool leavesSecurity, const std::function<ASecurityResult()>& change) {
    if (fileId == 0) return ASecurityResult::NotFound;
    Transaction transaction;
    if (!transaction.Active()) return ASecurityResult::Failed;
    // Checked before change() runs; returning here destroys the transaction object, which aborts
    // it with nothing edited by the lambda.
    if (!IsFileAdministrator(fileId)) return ASecurityResult::NotAdministrator;
    ASecurityResult result = change();
    if (result != ASecurityResult::Done) return result;
    // Counted after the change but before the commit, so a change that lowers or removes the only
    // administrator can still be rolled back. RemoveSecurity skips the count because it deletes
    // the file's assignments and would end at zero.
    if (!leavesSecurity && CountAdministrators(fileId) == 0) return ASecurityResult::LastAdministrator;
    return transaction.Commit() ? ASecurityResult::Done : ASecurityResult::Failed;
}

}  // namespace

bool IsFileAdministrator(int32_t fileId) {
    if (fileId == 0) return false;
    AUserRights rights;
    if (!LoadUserRights(rights) || !rights.IsSecurityActive()) return false;
    LoadFileRights(fileId, rights);
    // LoadFileRights returns without calling SetFile when the file's row is missing, so the id is
    // compared before the administrator level is believed.
    return rights.GetFileId() == fileId && rights.IsAdministrator();
}

int CountAdministrators(int32_t fileId) {
    ARightsTable table;
    // An unreadable table and a file without assignments both count as 0, which Administer takes
    // as a reason to refuse the change.
    if (!table.Open() || !table.SetRangeByFile(fileId)) return 0;
    int count = 0;
    while (table.Next()) {
        if (table.m_fileId == fileId && table.m_accessRights == kAccessAdministrator) ++count;
    }
    return count;
}

ASecurityResult SaveSecuredFile(int32_t fileId, const ASecuredFileChange& change) {
    // The slow hash is made before the tables are locked.
    std::string hash;
    if (change.password == ASecuredFileChange::Password::Set && !change.newPassword.empty() &&
        !HashFilePassword(change.newPassword, hash))
        return ASecurityResult::Failed;
    return Administer(fileId, false, [&] {
        ASecuredFileTable files;
        if (!files.Open(0)) return ASecurityResult::Failed;
        if (!files.FindById(fileId) || !files.LockRow()) return ASecurityResult::NotFound;
        files.m_path = change.path;
        files.m_description = change.description;
        files.m_flags = change.flags;
        files.m_owner = change.owner;
        files.m_limits = change.limits;
        // Set with an empty newPassword leaves hash empty and so clears the password just as Clear
        // does. Keep matches neither branch, and both password columns stay as they were read.
        if (change.password == ASecuredFileChange::Password::Clear ||
            (change.password == ASecuredFileChange::Password::Set && hash.empty())) {
            files.m_password = 0;
            files.m_passwordHash = "";
        } else if (change.password == ASecuredFileChange::Password::Set) {
            files.m_password = 1;
            files.m_passwordHash = hash.c_str();
        }
        if (files.Post()) return ASecurityResult::Done;
        files.Cancel();
        return ASecurityResult::NotFound;
    });
}

ASecurityResult AddAssignments(int32_t fileId, const std::vector<int32_t>& ids) {
    return Administer(fileId, false, [&] {
        // An id that already has an assignment counts as added and keeps its level; the first real
        // failure undoes the additions before it.
        for (int32_t id : ids)
            if (id != 0 && !AddAssignment(fileId, id)) return ASecurityResult::Failed;
        return ASecurityResult::Done;
    });
}

ASecurityResult RemoveAssignments(int32_t fileId, const std::vector<int32_t>& ids) {
    return Administer(fileId, false, [&] {
        // An id without an assignment ends the loop with NotFound, and the removals before it are
        // rolled back.
        for (int32_t id : ids)
            if (id != 0 && !RemoveAssignment(fileId, id)) return ASecurityResult::NotFound;
        return ASecurityResult::Done;
    });
}

ASecurityResult SetAssignmentRights(int32_t fileId, int32_t userOrGroup, int32_t level, const uint8_t* features,
                                    const uint8_t* fieldRights) {
    return Administer(fileId, false, [&] {
        ARightsTable table;
        if (!table.FindAssignment(fileId, userOrGroup) || !table.LockRow()) return ASecurityResult::NotFound;
        table.m_accessRights = level;
        // A null array leaves that column as it was read; otherwise the caller must supply as many
        // bytes as the member holds.
        if (features) std::memcpy(table.m_features, features, sizeof table.m_features);
        if (fieldRights) std::memcpy(table.m_fields, fieldRights, sizeof table.m_fields);
        if (table.Post()) return ASecurityResult::Done;
        table.Cancel();
        return ASecurityResult::Failed;
    });
}

ASecurityResult RemoveSecurity(int32_t fileId, const char* path, bool evenIfMismatched) {
    const int32_t named = GetDatabaseSecurityId(path);
    if (named != fileId && !evenIfMismatched) return ASecurityResult::Mismatch;
    return Administer(fileId, true, [&] {
        // The database leaves security first: were it to keep naming a row that is gone,
        // nobody could open it.
        if (named == fileId) {
            SetDatabaseSecurityId(0, 0, path);
            // Read back because SetDatabaseSecurityId returns 0 both when it fails and when it has
            // stored the 0 asked for here.
            if (GetDatabaseSecurityId(path) != 0) return ASecurityResult::Failed;
        }
        return RemoveFileSecurity(fileId) ? ASecurityResult::Done : ASecurityResult::Failed;
    });
}
