/*
 * Keeps the access level, the feature switches and the field rights of one user for one open
 * database. SetUser has to come before SetFile, because it clears the file part and starts again
 * from SetAll. Merge then only raises what is there, so a caller that gathers rights from several
 * assignments has to begin from a low state such as SetNone gives.
 */
#include "database/AUserRights.h"

#include <algorithm>
#include <cstring>

AUserRights* theUserRights = nullptr;

AUserRights::AUserRights() {
    ClearFile();
    // Must follow ClearFile, which zeroes the file flags that SetAll sets to 2.
    SetAll();
}

bool AUserRights::CanAdminister() const {
    return IsSecurityActive() && !IsReadOnly() && (IsAdministrator() || m_fileId == 0);
}

void AUserRights::SetUser(int32_t id, const char* name, const char* description,
                          uint32_t accountFlags, uint32_t password, int32_t level,
                          const uint8_t* features, const uint8_t* fieldRights) {
    m_userId = id;
    m_userName = name;
    m_userDescription = description;
    m_accountFlags = accountFlags;
    m_userPassword = password;
    ClearFile();
    SetAll();
    m_level = level;
    if (features) std::memcpy(m_features, features, kFeatureCount);
    if (fieldRights) std::memcpy(m_fields, fieldRights, kFieldCount);
}

void AUserRights::SetFile(int32_t fileId, int32_t ownerId, const char* path,
                          const char* description, uint32_t filePassword, uint32_t fileFlags,
                          uint32_t fileLimits) {
    ClearFile();
    m_fileId = fileId;
    m_ownerId = ownerId;
    m_filePath = path;
    m_fileDescription = description;
    m_filePassword = filePassword;
    m_fileFlags = fileFlags;
    m_fileLimits = fileLimits;
}

void AUserRights::ClearFile() {
    m_fileId = 0;
    m_ownerId = 0;
    m_filePassword = 0;
    m_fileFlags = 0;
    m_fileLimits = 0;
}

void AUserRights::SetAll() {
    m_fileFlags = 2;
    m_filePassword = 0;
    m_level = kAccessFull;
    std::memset(m_features, 1, kFeatureCount);
    std::memset(m_fields, kFieldModify, kFieldCount);
}

void AUserRights::SetNone() {
    m_fileFlags = 1;
    m_level = kAccessNone;
    std::memset(m_features, 0, kFeatureCount);
    std::memset(m_fields, kFieldNoAccess, kFieldCount);
}

void AUserRights::Merge(int32_t level, const uint8_t* features, const uint8_t* fieldRights) {
    // Levels compare as unsigned numbers, so a negative one would outrank every named level. Read
    // only (1) merged with full access (2) gives 2.
    if (static_cast<uint32_t>(m_level) < static_cast<uint32_t>(level)) m_level = level;
    for (int i = 0; features && i < kFeatureCount; ++i)
        m_features[i] = std::max(m_features[i], features[i]);
    for (int i = 0; fieldRights && i < kFieldCount; ++i)
        m_fields[i] = std::max(m_fields[i], fieldRights[i]);
}

void AUserRights::SetReadOnly(bool readOnly) {
    if (readOnly) {
        // Read-only mode takes rights away; it never gives a user without access the right
        // to read records.
        if (m_level != kAccessNone) m_level = kAccessReadOnly;
    } else if (m_level == kAccessReadOnly) {
        // The level held before is not remembered: an administrator goes from 4 to 1 and comes
        // back here as 2.
        m_level = kAccessFull;
    }
}
