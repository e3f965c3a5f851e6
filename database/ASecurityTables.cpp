/*
 * Reads and writes the shared security tables (users and groups, secured files, rights
 * assignments, group membership) and the header table of each database that names its
 * secured-files row. Each table class declares its columns and indexes in its constructor and
 * copies a row between the record buffer and its members in TransferFields; the free functions
 * open these classes for one task at a time. Rights are built in two steps: LoadUserRights
 * identifies the current user, then LoadFileRights replaces the result with what that user's own
 * and group assignments give for one file. The last part turns typed passwords into folded keys,
 * hashes them with libsodium and checks them against the stored hash.
 */
#include "database/ASecurityTables.h"

#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unicase.h>
#include <uninorm.h>
#include <unistd.h>
#include <unistr.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "database/ADBEngine.h"
#include "database/ADatabaseUi.h"
#include "database/ReportBdeError.h"
#include "database/AUserRights.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {
constexpr const char* kSecurityDir = "ORLOTVAD";
constexpr const char* kEveryone = "Everyone";

// A range on the first key field of the current index with one key buffer as both ends.
template <typename PutKey>
bool RangeOn(ADBTable& t, const DbiIndexDesc* index, unsigned op, PutKey put) {
    // False stands for an empty range as well as for an error, so a true result promises at least
    // one row to read.
    if (!t.IsReady() || !t.SwitchToIndex(index)) return false;
    std::vector<uint8_t> key = t.AllocRecordBuffer(t.GetCursor());
    if (key.empty() || !put(key.data())) return false;
    // The key is laid out in a whole record buffer rather than as a bare key, hence the first
    // false. Only one field is compared and both ends are inclusive, so a range on an index of
    // several fields holds every row that shares its first field.
    DbiResult r = DbiSetRange(t.GetCursor(), false, 1, 0, key.data(), true, 1, 0, key.data(), true);
    if (ReportBdeError(op, r) != kDbiOk) return false;
    return t.GetRecordCount() > 0;
}

// Only a regular file counts; a directory of that name, or a path that cannot be examined, gives
// false.
bool FileExistsPlain(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SodiumReadyForTables() {
    // sodium_init returns 1 when the library is already set up, so anything from 0 upwards is
    // success. The static keeps the first outcome, a failure included, for the rest of the
    // process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

std::string SecurityTablePath(const char* fileName) {
    // Before the engine exists the network directory is taken as empty, so the path starts at the
    // security directory itself.
    std::string dir = theDBEngine ? theDBEngine->GetNetDir().ToStdString() : std::string();
    return JoinPath(JoinPath(ToSlashes(dir), kSecurityDir), fileName);
}

MString SecurityUserName() {
    struct passwd pw {};
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r also returns 0 when the user has no entry and reports that through a null result,
    // so both are tested. The name it finds points into buffer, which lives only as long as this
    // call.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) != 0 || !result) return MString();
    return MString(result->pw_name);
}

// ---- users and groups --------------------------------------------------------------------------
AUserGroupTable::AUserGroupTable(DbiDbHandle db) : ADBTable(db, SecurityTablePath(kFileName).c_str()) {
    // SetField and SetIndex count their slots from 0, while the field numbers in index lists and
    // in the Get and Put calls count from 1. IndexName on {3, 4} therefore covers Name and
    // Description, which are slots 2 and 3 below.
    AllocIndexDescs(3);
    SetIndex(0, "", {1});
    SetIndex(1, "IndexType", {2});
    SetIndex(2, "IndexName", {3, 4});
    AllocFieldDescs(9);
    SetField(0, "Id", kFldInt32, kFldSubAutoInc);
    SetField(1, "Type", kFldInt16);
    SetField(2, "Name", kFldZString, 0, 60);
    SetField(3, "Description", kFldZString, 0, 60);
    SetField(4, "Flags", kFldInt32);
    SetField(5, "Password", kFldInt32);
    SetField(6, "AccessRights", kFldInt16);
    SetField(7, "Fields", kFldBytes, 0, 128);
    SetField(8, "Features", kFldBytes, 0, 128);
    ClearFields();
}

AUserGroupTable::~AUserGroupTable() {
    if (IsOpen()) Close();
}

void AUserGroupTable::ClearFields() {
    // These are not all zeros: type, access level and both byte arrays start at values of their
    // own. TransferFields resets to them before reading, so a read that fails halfway leaves
    // defaults and not the previous row in the remaining members.
    m_id = 0;
    m_type = 1;
    m_name = "";
    m_description = "";
    m_flags = 0;
    m_password = 0;
    m_accessRights = 2;
    std::memset(m_fields, 2, sizeof m_fields);
    std::memset(m_features, 1, sizeof m_features);
}

bool AUserGroupTable::TransferFields(bool fromBuffer) {
    // A table that is not ready has no record to copy, which counts as success. The field numbers
    // below must stay in step with the SetField slots, each one higher than its slot, and the &&
    // chain stops at the first column that fails.
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetLong(1, &m_id) && GetShortAsLong(2, &m_type) && GetString(3, m_name) &&
               GetString(4, m_description) && GetLong(5, &m_flags) && GetLong(6, &m_password) &&
               GetShortAsLong(7, &m_accessRights) && GetBytes(8, m_fields, 128) &&
               GetBytes(9, m_features, 128);
    }
    return PutLong(1, m_id) && PutShortAsLong(2, m_type) && PutString(3, m_name) &&
           PutString(4, m_description) && PutLong(5, m_flags) && PutLong(6, m_password) &&
           PutShortAsLong(7, m_accessRights) && PutBytes(8, m_fields) && PutBytes(9, m_features);
}

bool AUserGroupTable::SetRangeById(int32_t id) {
    return RangeOn(*this, &m_indexes[0], 6401, [&](void* key) { return PutLong(1, id, key); });
}

bool AUserGroupTable::SetRangeByName(const char* name) {
    // Only Name is compared, not the Description that follows it in the index. Callers still
    // compare the name of the row they get.
    return RangeOn(*this, &m_indexes[2], 6403, [&](void* key) { return PutText(3, name, key); });
}

bool AUserGroupTable::FindById(int32_t id) {
    // On success the cursor stands on the row and the members hold it, so a caller can go on to
    // read, lock or post it.
    return SetRangeById(id) && First() && m_id == id;
}

// ---- secured files -----------------------------------------------------------------------------
ASecuredFileTable::ASecuredFileTable(DbiDbHandle db) : ADBTable(db, SecurityTablePath(kFileName).c_str()) {
    AllocIndexDescs(3);
    // Index fields count from 1 here too: IndexOwner covers Owner, Path and Description, and
    // IndexFilePath the last two of these.
    SetIndex(0, "", {1});
    SetIndex(1, "IndexOwner", {2, 3, 4});
    SetIndex(2, "IndexFilePath", {3, 4});
    AllocFieldDescs(8);
    SetField(0, "Id", kFldInt32, kFldSubAutoInc);
    SetField(1, "Owner", kFldInt32);
    SetField(2, "Path", kFldZString, 0, 255);
    SetField(3, "Description", kFldZString, 0, 60);
    SetField(4, "Password", kFldInt32);
    SetField(5, "Flags", kFldInt32);
    SetField(6, "Limits", kFldInt16);
    // Wide enough for a libsodium password string, whose crypto_pwhash_STRBYTES of 128 includes
    // the terminating zero.
    SetField(7, "PasswordHash", kFldZString, 0, 128);
}

ASecuredFileTable::~ASecuredFileTable() {
    if (IsOpen()) Close();
}

void ASecuredFileTable::ClearFields() {
    m_id = m_owner = m_password = m_flags = m_limits = 0;
    m_path = "";
    m_description = "";
    m_passwordHash = "";
}

bool ASecuredFileTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetLong(1, &m_id) && GetLong(2, &m_owner) && GetString(3, m_path) &&
               GetString(4, m_description) && GetLong(5, &m_password) && GetLong(6, &m_flags) &&
               GetShortAsLong(7, &m_limits) && GetString(8, m_passwordHash);
    }
    // Limits is a 16-bit column held in a wider member, so it goes through the short conversion
    // both ways, unlike Password and Flags beside it.
    return PutLong(1, m_id) && PutLong(2, m_owner) && PutString(3, m_path) &&
           PutString(4, m_description) && PutLong(5, m_password) && PutLong(6, m_flags) &&
           PutShortAsLong(7, m_limits) && PutString(8, m_passwordHash);
}

bool ASecuredFileTable::SetRangeById(int32_t id) {
    return RangeOn(*this, &m_indexes[0], 6001, [&](void* key) { return PutLong(1, id, key); });
}

bool ASecuredFileTable::FindById(int32_t id) { return SetRangeById(id) && First() && m_id == id; }

// ---- rights assignments ------------------------------------------------------------------------
ARightsTable::ARightsTable(DbiDbHandle db) : ADBTable(db, SecurityTablePath(kFileName).c_str()) {
    AllocIndexDescs(3);
    // The first index pairs the file with the user or group; IndexFile, on the file alone, is the
    // one SetRangeByFile uses to reach all assignments of a file.
    SetIndex(0, "", {1, 2});
    SetIndex(1, "IndexFile", {1});
    SetIndex(2, "IndexUserGroup", {2});
    AllocFieldDescs(5);
    SetField(0, "FileId", kFldInt32);
    SetField(1, "UserOrGroup", kFldInt32);
    SetField(2, "AccessRights", kFldInt16);
    SetField(3, "Fields", kFldBytes, 0, 128);
    SetField(4, "Features", kFldBytes, 0, 128);
    ClearFields();
}

ARightsTable::~ARightsTable() {
    if (IsOpen()) Close();
}

void ARightsTable::ClearFields() {
    m_fileId = m_userOrGroup = 0;
    // The same starting level and array bytes as in AUserGroupTable::ClearFields; change them
    // together if a new user and a new assignment are to start alike.
    m_accessRights = 2;
    std::memset(m_fields, 2, sizeof m_fields);
    std::memset(m_features, 1, sizeof m_features);
}

bool ARightsTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetLong(1, &m_fileId) && GetLong(2, &m_userOrGroup) &&
               GetShortAsLong(3, &m_accessRights) && GetBytes(4, m_fields, 128) &&
               GetBytes(5, m_features, 128);
    }
    return PutLong(1, m_fileId) && PutLong(2, m_userOrGroup) && PutShortAsLong(3, m_accessRights) &&
           PutBytes(4, m_fields) && PutBytes(5, m_features);
}

bool ARightsTable::SetRangeByFile(int32_t fileId) {
    return RangeOn(*this, &m_indexes[1], 6301, [&](void* key) { return PutLong(1, fileId, key); });
}

bool ARightsTable::FindAssignment(int32_t fileId, int32_t userOrGroup) {
    // Opens the table itself if needed, so a caller may start from a freshly constructed object.
    // On success the cursor stays on the matching row, which SetAssignmentRights then locks and
    // posts.
    if (!IsOpen() && !Open()) return false;
    if (!SetRangeByFile(fileId)) return false;
    // The range narrows only by file, so the user or group is searched for row by row.
    while (Next()) {
        if (m_fileId == fileId && m_userOrGroup == userOrGroup) return true;
    }
    return false;
}

// ---- group membership --------------------------------------------------------------------------
AGroupMemberTable::AGroupMemberTable(DbiDbHandle db) : ADBTable(db, SecurityTablePath(kFileName).c_str()) {
    AllocIndexDescs(3);
    // MemberId may hold a user or another group; SearchMembers follows such nested groups.
    SetIndex(0, "", {1, 2});
    SetIndex(1, "IndexGroup", {1});
    SetIndex(2, "IndexMember", {2});
    AllocFieldDescs(2);
    SetField(0, "GroupId", kFldInt32);
    SetField(1, "MemberId", kFldInt32);
}

AGroupMemberTable::~AGroupMemberTable() {
    if (IsOpen()) Close();
}

void AGroupMemberTable::ClearFields() { m_groupId = m_memberId = 0; }

bool AGroupMemberTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetLong(1, &m_groupId) && GetLong(2, &m_memberId);
    }
    return PutLong(1, m_groupId) && PutLong(2, m_memberId);
}

// ---- header table ------------------------------------------------------------------------------
ADBHeaderTable::ADBHeaderTable(DbiDbHandle db, const char* path) : ADBTable(db, path) {
    // This table is the one at the path given, not one in the security directory. It has no index,
    // and the functions below work on its first record. IdLast is the column that carries the id
    // of the database's secured-files row.
    AllocFieldDescs(6);
    SetField(0, "Id", kFldFloat);
    SetField(1, "IdLast", kFldFloat);
    SetField(2, "Version", kFldInt16);
    SetField(3, "Signature", kFldZString, 0, 8);
    SetField(4, "SubDirectory", kFldZString, 0, 13);
    SetField(5, "Description", kFldZString, 0, 50);
}

ADBHeaderTable::~ADBHeaderTable() {
    if (IsOpen()) Close();
}

void ADBHeaderTable::ClearFields() {
    m_id = m_idLast = 0;
    m_version = 0;
    m_signature = "";
    m_subDirectory = "";
    m_description = "";
}

bool ADBHeaderTable::TransferFields(bool fromBuffer) {
    if (!IsReady()) return true;
    if (fromBuffer) {
        ClearFields();
        return GetFloat(1, &m_id) && GetFloat(2, &m_idLast) && GetShort(3, &m_version) &&
               GetString(4, m_signature) && GetString(5, m_subDirectory) && GetString(6, m_description);
    }
    return PutFloat(1, m_id) && PutFloat(2, m_idLast) && PutShort(3, m_version) &&
           PutString(4, m_signature) && PutString(5, m_subDirectory) && PutString(6, m_description);
}

// ---- functions ---------------------------------------------------------------------------------
bool CreateSecurityTables() {
    std::string dir = SecurityTablePath("");
    if (!MakeDirectories(dir)) return false;
    AUserGroupTable users;
    ASecuredFileTable files;
    ARightsTable rights;
    AGroupMemberTable members;
    // Each table needs its file, then its primary index, then the secondary ones; the first step
    // to fail ends the run. Once the users table exists, LoadUserRights treats security as
    // switched on.
    for (ADBTable* t : std::initializer_list<ADBTable*>{&users, &files, &rights, &members}) {
        if (!t->Create() || !t->AddPrimaryIndex() || !t->AddSecondaryIndexes()) return false;
    }
    return true;
}

bool LoadUserRights(AUserRights& rights) {
    // The result is true on every path, so callers must look at rights itself. Without a users
    // table the user keeps everything and security stays inactive.
    rights.SetAll();
    if (!FileExistsPlain(SecurityTablePath(AUserGroupTable::kFileName))) return true;
    rights.SetSecurityActive(true);
    // With security on, a user who cannot be identified or loaded gets nothing.
    int32_t id = GetOrCreateUserId(nullptr);
    AUserGroupTable users;
    if (id != 0 && users.Open(0) && users.FindById(id)) {
        rights.SetUser(users.m_id, users.m_name.GetText(), users.m_description.GetText(),
                       static_cast<uint32_t>(users.m_flags), static_cast<uint32_t>(users.m_password),
                       users.m_accessRights, users.m_features, users.m_fields);
        // The user's data is set first because the disabled state is read from it; the rights are
        // then taken away while the call still returns true.
        if (rights.IsAccountDisabled()) rights.SetNone();
        return true;
    }
    rights.SetNone();
    return true;
}

int32_t GetOrCreateUserId(const char* name) {
    MString user(name);
    if (user.IsEmpty()) user = SecurityUserName();
    if (user.IsEmpty()) return 0;
    AUserGroupTable users;
    if (!users.Open(0)) return 0;
    // The range can be reached through an index lookup whose idea of equal names may differ, so
    // the row found is compared again without regard to case before its id is used.
    if (users.SetRangeByName(user.GetText()) && users.First() &&
        Utf8CompareNoCase(users.m_name.View(), user.View()) == 0) {
        return users.m_id;
    }
    if (!users.BeginInsert()) {
        users.Cancel();
        return 0;
    }
    users.m_name = user;
    if (!users.Post()) {
        users.Cancel();
        return 0;
    }
    // Id is an auto-increment column, so the new number is taken from the member after Post and
    // kept before the table is closed.
    int32_t id = users.m_id;
    users.Close();
    if (id != 0) {
        int32_t everyone = GetEveryoneGroupId();
        // A new user joins the Everyone group when there is one, and so receives what files grant
        // to that group. The id is returned whether or not the membership could be stored.
        if (everyone != 0) AddGroupMembers(everyone, {id});
    }
    return id;
}

int32_t GetEveryoneGroupId() {
    AUserGroupTable users;
    if (!users.Open(0)) return 0;
    if (users.SetRangeByName(kEveryone) && users.First() &&
        Utf8CompareNoCase(users.m_name.View(), kEveryone) == 0) {
        return users.m_id;
    }
    // The group is looked up, never created; 0 also stands for a table that could not be opened,
    // and GetOrCreateUserId then skips the membership.
    return 0;
}

MString GetUserGroupName(int32_t id) {
    AUserGroupTable users;
    if (users.Open(0) && users.FindById(id)) return users.m_name;
    // An unknown id gives an empty name rather than an error.
    return MString();
}

void LoadFileRights(int32_t fileId, AUserRights& rights) {
    // With no file to look up, the rights from LoadUserRights stay in force.
    if (fileId == 0) return;
    // From here rights are only added, so a missing file row or an unreadable table leaves the
    // user with nothing.
    rights.SetNone();
    ASecuredFileTable files;
    if (!files.Exists() || !files.Open(0) || !files.SetRangeById(fileId)) return;
    while (files.Next()) {
        if (files.m_id != fileId) continue;
        rights.SetFile(files.m_id, files.m_owner, files.m_path.GetText(), files.m_description.GetText(),
                       static_cast<uint32_t>(files.m_password), static_cast<uint32_t>(files.m_flags),
                       static_cast<uint32_t>(files.m_limits));
        files.Close();
        if (rights.IsAccountDisabled()) return;
        // SetFile must come first: MergeFileRights takes the file id from rights to choose its
        // range.
        MergeFileRights(rights);
        // A file whose access is disabled is closed to everybody but its administrators.
        if ((files.m_flags & 1) != 0 && !rights.IsAdministrator()) {
            rights.SetNone();
            // The file's data is set again after SetNone, so that rights names this file,
            // including its password and flags, while granting nothing.
            rights.SetFile(files.m_id, files.m_owner, files.m_path.GetText(),
                           files.m_description.GetText(), static_cast<uint32_t>(files.m_password),
                           static_cast<uint32_t>(files.m_flags), static_cast<uint32_t>(files.m_limits));
        }
        return;
    }
}

void MergeFileRights(AUserRights& rights) {
    ARightsTable table;
    if (!table.Open() || !table.SetRangeByFile(rights.GetFileId())) return;
    int32_t user = rights.GetUserId();
    // The first pass looks for the user's own assignment, the second for those of groups. If file
    // 7 has rows for user 12 and group 3, and 12 belongs to group 5 which belongs to 3, the first
    // pass merges the row of 12 and the second that of 3.
    while (table.Next()) {
        if (table.m_fileId == rights.GetFileId() && table.m_userOrGroup == user) {
            rights.Merge(table.m_accessRights, table.m_features, table.m_fields);
            break;
        }
    }
    // The first pass has moved the cursor through the range, so it goes back to the start before
    // the groups are read.
    if (!table.SetToBegin()) return;
    while (table.Next()) {
        if (table.m_fileId != rights.GetFileId() || table.m_userOrGroup == user) continue;
        // Each call reads the membership table afresh, so the cost grows with the number of
        // assignments on the file.
        if (IsMemberOf(table.m_userOrGroup, user)) {
            rights.Merge(table.m_accessRights, table.m_features, table.m_fields);
        }
    }
}

namespace {
bool SearchMembers(const std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t group,
                   int32_t member, int depth) {
    // The limit ends the search when groups contain each other, such as 3 holding 5 and 5 holding
    // 3. Starting from depth 0 it follows at most 16 membership links; a deeper nesting counts as
    // no membership.
    if (depth >= 16) return false;
    for (const auto& [g, m] : pairs) {
        if (g != group) continue;
        if (m == member) return true;
        // When m is a user no pair has it as a group, so this call returns false after one scan.
        if (SearchMembers(pairs, m, member, depth + 1)) return true;
    }
    return false;
}
}  // namespace

bool IsMemberOf(int32_t group, int32_t member) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    {
        // The inner block closes the table before the search, which needs only the collected
        // pairs.
        AGroupMemberTable table;
        if (!table.Open()) return false;
        if (!table.SetToBegin()) return false;
        while (table.Next()) {
            // A direct membership answers at once; the pairs matter only for groups within groups.
            if (table.m_groupId == group && table.m_memberId == member) return true;
            pairs.emplace_back(table.m_groupId, table.m_memberId);
        }
    }
    return SearchMembers(pairs, group, member, 0);
}

bool AddGroupMembers(int32_t group, const std::vector<int32_t>& members) {
    AGroupMemberTable table;
    if (!table.Open()) return false;
    bool ok = true;
    for (int32_t id : members) {
        // A member that cannot be added is cancelled and passed over, and the rest are still
        // tried; the final false says that at least one failed.
        if (!table.BeginInsert()) {
            table.Cancel();
            ok = false;
            continue;
        }
        table.m_groupId = group;
        table.m_memberId = id;
        if (!table.Post()) {
            table.Cancel();
            ok = false;
        }
    }
    return ok;
}

namespace {
bool AddRights(int32_t fileId, int32_t userOrGroup, int32_t level) {
    ARightsTable table;
    if (!table.Open()) return false;
    if (table.SetRangeByFile(fileId)) {
        while (table.Next()) {
            // An existing assignment counts as success and keeps the level it has, so repeating a
            // call adds no second row.
            if (table.m_fileId == fileId && table.m_userOrGroup == userOrGroup) return true;
        }
    }
    if (!table.BeginInsert()) {
        table.Cancel();
        return false;
    }
    table.m_fileId = fileId;
    table.m_userOrGroup = userOrGroup;
    table.m_accessRights = level;
    if (table.Post()) return true;
    table.Cancel();
    return false;
}
}  // namespace

bool AddAssignment(int32_t fileId, int32_t userOrGroup) { return AddRights(fileId, userOrGroup, kAccessFull); }

bool GrantAdministrator(int32_t fileId, int32_t userOrGroup) {
    return AddRights(fileId, userOrGroup, kAccessAdministrator);
}

bool RemoveAssignment(int32_t fileId, int32_t userOrGroup) {
    ARightsTable table;
    // No assignments for the file, no matching row and a failed delete all give false, which
    // RemoveAssignments reports as NotFound.
    if (!table.Open() || !table.SetRangeByFile(fileId)) return false;
    while (table.Next()) {
        if (table.m_fileId == fileId && table.m_userOrGroup == userOrGroup) return table.Delete();
    }
    return false;
}

bool DeleteFileAssignments(int32_t fileId) {
    ARightsTable table;
    if (!table.Open()) return false;
    // Nothing to delete is success here, unlike in RemoveAssignment, so a file without assignments
    // can still be taken out of security.
    if (!table.SetRangeByFile(fileId)) return true;
    while (table.Next() && table.m_fileId == fileId) {
        if (!table.Delete()) return false;
    }
    return true;
}

bool RemoveFileSecurity(int32_t fileId) {
    // The outcome is kept, not acted on at once: the file's row is still deleted, but a failure
    // here makes the final result false, and RemoveSecurity then rolls both back.
    bool ok = DeleteFileAssignments(fileId);
    ASecuredFileTable files;
    if (!files.Open(0)) return false;
    if (!files.SetRangeById(fileId)) return ok;
    while (files.Next() && files.m_id == fileId) {
        if (!files.Delete()) return false;
    }
    return ok;
}

int32_t GetDatabaseSecurityId(const char* path) {
    ADBHeaderTable header(StandardDatabase(), path);
    if (!header.Exists() || !header.Open() || !header.First()) return 0;
    // Both 0 and -1 mean that the database names no secured-files row. A header that cannot be
    // read gives 0 too, so callers cannot tell the two cases apart.
    if (header.m_idLast == 0 || header.m_idLast == -1) return 0;
    return static_cast<int32_t>(header.m_idLast);
}

int32_t SetDatabaseSecurityId(int32_t id, int16_t version, const char* path) {
    ADBHeaderTable header(StandardDatabase(), path);
    if (!header.Open() || !header.First()) return 0;
    // An id can be stored only where none is held, while 0 is accepted at any time. With 7 stored,
    // a call with 9 returns 0 and changes nothing, and a call with 0 detaches the database.
    if (!(header.m_idLast == 0 || header.m_idLast == -1 || id == 0)) return 0;
    if (!header.LockRow()) return 0;
    header.m_idLast = id;
    // The version only ever rises, so a caller passing 0 does not lower a stored one.
    if (version > header.m_version) header.m_version = version;
    if (!header.Post()) {
        header.Cancel();
        return 0;
    }
    // Returns the id now stored, which after a successful detach is 0, the same value as a
    // failure.
    return static_cast<int32_t>(header.m_idLast);
}

// ---- passwords ---------------------------------------------------------------------------------
bool PasswordKey(std::string_view typed, std::string& key) {
    key.clear();
    const auto* text = reinterpret_cast<const uint8_t*>(typed.data());
    // Bytes that are not UTF-8 (a terminal in another code page) have no letters to fold: they
    // are the key as they stand.
    if (u8_check(text, typed.size()) != nullptr) {
        key.assign(typed);
        return true;
    }
    size_t length = 0;
    // Full case folding followed by NFC makes different ways of typing one text give one key: an
    // accented letter typed whole or as letter and accent agree, and "Straße" and "STRASSE" both
    // become "strasse".
    uint8_t* folded = u8_casefold(text, typed.size(), nullptr, UNINORM_NFC, nullptr, &length);
    if (!folded) return false;
    key.assign(reinterpret_cast<const char*>(folded), length);
    // The folded copy was allocated by libunistring and belongs to this function, so it is wiped
    // before it is freed.
    sodium_memzero(folded, length);
    std::free(folded);
    return true;
}

bool SamePassword(std::string_view a, std::string_view b) {
    std::string keyA, keyB;
    // Compares the folded keys, so passwords that differ only in case count as the same, as they
    // do when hashed. If either key cannot be made the answer is false, and both are wiped on
    // either path.
    const bool same = PasswordKey(a, keyA) && PasswordKey(b, keyB) && keyA == keyB;
    sodium_memzero(keyA.data(), keyA.size());
    sodium_memzero(keyB.data(), keyB.size());
    return same;
}

namespace {
// The text without a character cut off at its end (a reader that keeps only so many bytes of
// a longer line cuts where it must).
std::string_view WithoutCutEnd(std::string_view text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a following byte: look further back for its lead
        const size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // The lead byte tells how long its character should be. A text ending in E2 82 finds E2 at
        // back 2, needs 3 and loses both bytes; ending in E2 82 AC it finds E2 at back 3 and stays
        // whole. A complete four-byte character has its lead beyond the loop and is kept too.
        return needs > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}
}  // namespace

APasswordLength CheckPasswordLength(std::string_view typed) {
    // More than a terminal passes whole in one line is too long however its letters count;
    // the refusal names the letters when they are too many as well, as the bound a person
    // counts by.
    const APasswordLength withinLetters =
        typed.size() > kPasswordMaxBytes ? APasswordLength::TooManyBytes : APasswordLength::Fits;
    // Only a text over the byte limit is trimmed, so that half a character at its end is not
    // counted as a letter.
    if (typed.size() > kPasswordMaxBytes) typed = WithoutCutEnd(typed);
    // Letters as a reader sees them, where the cuts of every text end: an accent typed after its
    // letter, the virama and consonant of a conjunct, a flag's second half make none of their own.
    return Utf8LetterCount(typed) > kPasswordMaxLetters ? APasswordLength::TooManyLetters : withinLetters;
}

bool IsPasswordTooLong(std::string_view typed) { return CheckPasswordLength(typed) != APasswordLength::Fits; }

namespace {

// Where earlier releases of the administrator's command cut a password read from the terminal.
constexpr size_t kFormerCommandCut = 1024;

bool MatchesHash(const char* hash, std::string_view password) {
    // The stored string carries its own salt and cost settings, so hashes made with other limits
    // than today's still verify.
    return crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0;
}

}  // namespace

bool HashFilePassword(std::string_view password, std::string& hash) {
    // Emptied first, so a failed call leaves no earlier hash behind for the caller to store.
    hash.clear();
    if (!SodiumReadyForTables()) return false;
    std::string key;
    if (!PasswordKey(password, key)) return false;
    char text[crypto_pwhash_STRBYTES];
    // Every call draws a new salt, so hashing one password twice gives different strings; check
    // them with VerifyFilePassword, not by comparing text.
    const bool made = crypto_pwhash_str(text, key.data(), key.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0;
    sodium_memzero(key.data(), key.size());
    if (made) hash = text;
    sodium_memzero(text, sizeof text);
    return made;
}

bool SetFilePassword(int32_t fileId, const char* password) {
    // The slow hash is made before the row is locked.
    std::string hash;
    if (password && IsPasswordTooLong(password)) return false;
    // A null or empty password skips the hashing and leaves hash empty, which below stores 0 and
    // an empty hash and so removes the password.
    if (password && *password && !HashFilePassword(password, hash)) return false;
    ASecuredFileTable files;
    if (!files.Open(0) || !files.FindById(fileId) || !files.LockRow()) return false;
    files.m_password = hash.empty() ? 0 : 1;
    files.m_passwordHash = hash.c_str();
    if (files.Post()) return true;
    files.Cancel();
    return false;
}

bool VerifyFilePassword(int32_t fileId, const char* password) {
    if (!password || !SodiumReadyForTables()) return false;
    ASecuredFileTable files;
    if (!files.Open(0) || !files.FindById(fileId)) return false;
    // A file without a password verifies nothing, so callers must first ask whether one is set, as
    // CheckFilePassword does.
    if (files.m_password == 0 || files.m_passwordHash.IsEmpty()) return false;
    const std::string_view typed = password;
    // The key of today's rule first, then what hashes of earlier rules were made from: the
    // capitals of the text as typed, before them the text itself, and the key of what the
    // administrator's command kept of a longer password.
    std::string keys[4];
    if (!PasswordKey(typed, keys[0])) return false;
    keys[1] = Utf8ToUpper(typed);
    keys[2].assign(typed);
    if (typed.size() > kFormerCommandCut && !PasswordKey(typed.substr(0, kFormerCommandCut), keys[3])) return false;
    bool ok = false;
    for (size_t i = 0; i < 4 && !ok; ++i) {
        // The fourth key exists only for input longer than the former cut.
        if (i == 3 && keys[3].empty()) continue;
        bool tried = false;
        // Each verification is slow by design, so a key equal to an earlier one is skipped. Typing
        // "abc" gives "abc", "ABC" and "abc" again, which costs two verifications at most.
        for (size_t j = 0; j < i; ++j) tried = tried || keys[j] == keys[i];
        if (!tried) ok = MatchesHash(files.m_passwordHash.GetText(), keys[i]);
    }
    for (std::string& key : keys) sodium_memzero(key.data(), key.size());
    return ok;
}

bool CheckFilePassword(const AUserRights& rights) {
    // No password on the file means there is nothing to ask. LoadFileRights must have filled
    // rights before this, since both the password mark and the file id come from it.
    if (rights.GetFilePassword() == 0) return true;
    std::string password;
    // When no password comes back the check fails without a message; only a wrong one brings up
    // the prompt below.
    if (!TheDatabaseUi().AskPassword(password)) return false;
    bool ok = VerifyFilePassword(rights.GetFileId(), password.c_str());
    sodium_memzero(password.data(), password.size());
    if (ok) return true;
    ShowPrompt(MString(IDS_INCORRECT_PASSWORD).View(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}
