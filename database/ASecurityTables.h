#pragma once
// Multi-user security: four tables in "ORLOTVAD" under the network control directory (users
// and groups, secured files, rights assignments, group membership) and the header table of a
// database's main file, whose IdLast links the database to its secured-files row. Security is
// on while the users-and-groups table exists.
//
// Identity: with security on, the user is the operating-system account this process runs as;
// settings and environment variables cannot name somebody else.
//
// Passwords of secured files are kept as a salted, deliberately slow hash (the system's
// key-derivation function) in the row's PasswordHash column; the Password column only says
// whether the file has one (1) or not (0). Every form a user can type of the same letters is
// the same password: what is hashed and checked is the password's key (PasswordKey), whoever
// sets it (the Edit File dialog, the administrator's command) and whoever asks for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/ADBTable.h"
#include "foundation/MString.h"

class AUserRights;

class AUserGroupTable : public ADBTable {
public:
    static constexpr const char* kFileName = "ORLOTVAU.DB";
    explicit AUserGroupTable(DbiDbHandle db = StandardDatabase());
    ~AUserGroupTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    bool Open(int index = 0) { return ADBTable::Open(&m_indexes[index]); }
    bool SetRangeById(int32_t id);
    bool SetRangeByName(const char* name);
    bool FindById(int32_t id);

    int32_t m_id = 0;
    int32_t m_type = 1;
    MString m_name;
    MString m_description;
    int32_t m_flags = 0;
    int32_t m_password = 0;
    int32_t m_accessRights = 2;
    uint8_t m_fields[128];
    uint8_t m_features[128];
};

class ASecuredFileTable : public ADBTable {
public:
    static constexpr const char* kFileName = "ORLOTVAF.DB";
    explicit ASecuredFileTable(DbiDbHandle db = StandardDatabase());
    ~ASecuredFileTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    bool Open(int index = 0) { return ADBTable::Open(&m_indexes[index]); }
    bool SetRangeById(int32_t id);
    bool FindById(int32_t id);

    int32_t m_id = 0;
    int32_t m_owner = 0;
    MString m_path;
    MString m_description;
    int32_t m_password = 0;  // 1 when the file has a password
    int32_t m_flags = 0;     // bit 0: access disabled
    int32_t m_limits = 0;
    MString m_passwordHash;
};

class ARightsTable : public ADBTable {
public:
    static constexpr const char* kFileName = "ORLOTVAS.DB";
    explicit ARightsTable(DbiDbHandle db = StandardDatabase());
    ~ARightsTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    bool Open() { return ADBTable::Open(nullptr); }
    bool SetRangeByFile(int32_t fileId);
    bool FindAssignment(int32_t fileId, int32_t userOrGroup);

    int32_t m_fileId = 0;
    int32_t m_userOrGroup = 0;
    int32_t m_accessRights = 2;
    uint8_t m_fields[128];
    uint8_t m_features[128];
};

class AGroupMemberTable : public ADBTable {
public:
    static constexpr const char* kFileName = "ORLOTVAM.DB";
    explicit AGroupMemberTable(DbiDbHandle db = StandardDatabase());
    ~AGroupMemberTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    bool Open() { return ADBTable::Open(nullptr); }

    int32_t m_groupId = 0;
    int32_t m_memberId = 0;
};

// The one-row table of a database's main file.
class ADBHeaderTable : public ADBTable {
public:
    static constexpr int16_t kCurrentVersion = 560;
    static constexpr const char* kSignature = "ORLOTVN";
    ADBHeaderTable(DbiDbHandle db, const char* path);
    ~ADBHeaderTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    bool Open() { return ADBTable::Open(nullptr); }

    double m_id = 0;
    double m_idLast = 0;
    int16_t m_version = 0;
    MString m_signature;
    MString m_subDirectory;
    MString m_description;
};

// The path of a security table file in the network control directory.
std::string SecurityTablePath(const char* fileName);
// Creates the four security tables with their indexes (an administrator's first set-up).
bool CreateSecurityTables();
// The operating-system account this process runs as; empty when it cannot be told.
MString SecurityUserName();

bool LoadUserRights(AUserRights& rights);
int32_t GetOrCreateUserId(const char* name);
int32_t GetEveryoneGroupId();
MString GetUserGroupName(int32_t id);
void LoadFileRights(int32_t fileId, AUserRights& rights);
void MergeFileRights(AUserRights& rights);
bool IsMemberOf(int32_t group, int32_t member);
bool AddGroupMembers(int32_t group, const std::vector<int32_t>& members);
bool AddAssignment(int32_t fileId, int32_t userOrGroup);
bool GrantAdministrator(int32_t fileId, int32_t userOrGroup);
bool RemoveAssignment(int32_t fileId, int32_t userOrGroup);
bool DeleteFileAssignments(int32_t fileId);
bool RemoveFileSecurity(int32_t fileId);
int32_t GetDatabaseSecurityId(const char* path);
int32_t SetDatabaseSecurityId(int32_t id, int16_t version, const char* path);

// Passwords of secured files.
// The key of a typed password: the text in Unicode normal form C with full case folding, so
// that letters count alike in either case and in every form they can be typed in ("straße",
// "STRASSE" and "STRAẞE" are one password, so are "café" with a composed and with a combining
// accent). Bytes that are not UTF-8 are their own key. False only when memory runs out.
bool PasswordKey(std::string_view typed, std::string& key);
// TRUE when two typed texts are the same password (their keys are equal): how a password and
// its confirmation are compared.
bool SamePassword(std::string_view a, std::string_view b);
// The most letters a new password may have. A longer one is refused where it is set, with a
// word to the user, before anything is stored: never cut to another password. The limit keeps
// a password of one-character letters within the line a terminal passes on whole (4,095
// bytes), at up to four bytes a character.
inline constexpr size_t kPasswordMaxLetters = 1000;
// Whether a typed password has more letters than that, counted as a reader sees them and as
// the cuts of every text count them (Utf8LetterCount: "é" typed as "e" and a combining accent is
// one letter, so is a conjunct or a flag), or more bytes than that many characters of four
// bytes (what no terminal line passes whole).
bool IsPasswordTooLong(std::string_view typed);
// Which of the two bounds a typed password passes, so that a refusal names the one it broke.
enum class APasswordLength { Fits, TooManyLetters, TooManyBytes };
APasswordLength CheckPasswordLength(std::string_view typed);
// The most bytes a password may take as typed (what one terminal line passes whole).
inline constexpr size_t kPasswordMaxBytes = kPasswordMaxLetters * 4;
// The salted hash of a password's key for the PasswordHash column; false when it cannot be
// made. Every place that sets a password hashes through here.
bool HashFilePassword(std::string_view password, std::string& hash);
// Stores a new password for a secured file (an empty one removes it); FALSE when the row
// cannot be changed or the password is too long (IsPasswordTooLong).
bool SetFilePassword(int32_t fileId, const char* password);
// TRUE when the password, typed in any form of its letters, matches the stored one (FALSE when
// the file has none). Hashes stored under earlier rules keep opening as they did: those made
// from the password's capitals (upper-cased letter by letter) with the password typed in any
// case they had, those made from the text as typed (the first releases of the administrator's
// command) with the password typed that way, and those the administrator's command made of the
// first 1,024 bytes of a longer password, which it cut there, with the whole password typed.
bool VerifyFilePassword(int32_t fileId, const char* password);
// TRUE when the operation may go on: the file has no password, or the user gave it. One
// attempt; a wrong one shows "Incorrect password.".
bool CheckFilePassword(const AUserRights& rights);
