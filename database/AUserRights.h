#pragma once
// The current user's identity and rights for the open database: an access level, one switch
// per feature (menu command) and one right per record field. The one object is theUserRights;
// windows ask it before enabling commands, and MRecord asks it in every guarded accessor.
#include <cstdint>

#include "foundation/MString.h"

// Access levels.
inline constexpr int32_t kAccessNone = 0;
inline constexpr int32_t kAccessReadOnly = 1;
inline constexpr int32_t kAccessFull = 2;
inline constexpr int32_t kAccessAdministrator = 4;

// Field rights.
inline constexpr uint8_t kFieldNoAccess = 0;
inline constexpr uint8_t kFieldReadOnly = 1;
inline constexpr uint8_t kFieldModify = 2;

class AUserRights {
public:
    static constexpr int kFeatureCount = 128;
    static constexpr int kFieldCount = 128;

    AUserRights();
    virtual ~AUserRights() = default;

    // ---- questions ----
    bool IsSecurityActive() const { return m_securityActive != 0; }
    int32_t GetUserId() const { return m_userId; }
    int32_t GetFileId() const { return m_fileId; }
    int32_t GetOwnerId() const { return m_ownerId; }
    uint32_t GetFilePassword() const { return m_filePassword; }
    uint32_t GetUserPassword() const { return m_userPassword; }
    const char* GetUserName() const { return m_userName.GetText(); }
    const char* GetUserDescription() const { return m_userDescription.GetText(); }
    const char* GetFilePath() const { return m_filePath.GetText(); }
    const char* GetFileDescription() const { return m_fileDescription.GetText(); }
    uint32_t GetAccountFlags() const { return m_accountFlags; }
    uint32_t GetFileFlags() const { return m_fileFlags; }
    uint32_t GetFileLimits() const { return m_fileLimits; }
    int32_t GetAccessLevel() const { return m_level; }
    bool IsAccountDisabled() const { return (m_accountFlags & 1) != 0; }
    bool IsAdministrator() const { return m_level == kAccessAdministrator; }
    bool IsFullAccess() const { return m_level == kAccessFull; }
    bool IsReadOnly() const { return m_level == kAccessReadOnly; }
    bool HasNoAccess() const { return m_level == kAccessNone; }
    // Security on, not read only, and administrator or the database not under security.
    bool CanAdminister() const;
    // Numbers outside 0..127 have no switch or right: disabled, not visible, not read only.
    bool IsFeatureEnabled(int n) const { return InRange(n) && m_features[n] == 1; }
    bool IsFieldVisible(int n) const { return InRange(n) && m_fields[n] != kFieldNoAccess; }
    bool IsFieldReadOnly(int n) const { return InRange(n) && m_fields[n] == kFieldReadOnly; }
    uint8_t GetFieldRight(int n) const { return InRange(n) ? m_fields[n] : kFieldNoAccess; }
    uint8_t GetFeature(int n) const { return InRange(n) ? m_features[n] : 0; }
    const uint8_t* GetFeatures() const { return m_features; }
    const uint8_t* GetFieldRights() const { return m_fields; }

    // ---- changes ----
    void SetSecurityActive(bool active) { m_securityActive = active ? 1 : 0; }
    // Stores the user part, clears the file part, SetAll, then takes the level and the 128
    // features and field rights given (null arrays keep SetAll's values).
    void SetUser(int32_t id, const char* name, const char* description, uint32_t accountFlags,
                 uint32_t password, int32_t level, const uint8_t* features,
                 const uint8_t* fieldRights);
    void SetFile(int32_t fileId, int32_t ownerId, const char* path, const char* description,
                 uint32_t filePassword, uint32_t fileFlags, uint32_t fileLimits);
    // File id, owner, password, flags and limits 0; path and description keep their text.
    void ClearFile();
    // Full access: file flags 2, file password 0, level 2, every feature 1, every field 2.
    void SetAll();
    // No access: file flags 1, level 0, every feature and field right 0.
    void SetNone();
    // Point by point maximum with the given assignment (null arrays merge nothing).
    void Merge(int32_t level, const uint8_t* features, const uint8_t* fieldRights);
    // TRUE lowers full access and administration to read only (no access stays no access);
    // FALSE turns read only back into full access and leaves any other level alone.
    void SetReadOnly(bool readOnly);
    // Sets one field right or feature switch (the rights sheet and tests use these).
    void SetFieldRight(int n, uint8_t right) {
        if (InRange(n)) m_fields[n] = right;
    }
    void SetFeature(int n, uint8_t enabled) {
        if (InRange(n)) m_features[n] = enabled;
    }

private:
    static bool InRange(int n) { return n >= 0 && n < kFieldCount; }

    int32_t m_securityActive = 0;
    int32_t m_userId = 0;
    MString m_userName;
    MString m_userDescription;
    uint32_t m_userPassword = 0;
    uint32_t m_accountFlags = 0;
    int32_t m_fileId = 0;
    int32_t m_ownerId = 0;
    MString m_filePath;
    MString m_fileDescription;
    uint32_t m_filePassword = 0;
    uint32_t m_fileFlags = 0;
    uint32_t m_fileLimits = 0;
    int32_t m_level = kAccessFull;
    uint8_t m_fields[kFieldCount] = {};
    uint8_t m_features[kFeatureCount] = {};
};

// The current user's rights, created at start-up and deleted at its end. Records consult it in
// every guarded accessor; while it is null (before start-up, in tools that open no database)
// every field counts as visible and modifiable, as for a fresh object.
extern AUserRights* theUserRights;
