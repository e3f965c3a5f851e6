#pragma once
// The two containers of archived contact records:
//   backup file ("*.tvb")   uint16 version (102 when written), then records to the end
//   record clipboard block  uint8 record count (at most 100), then records in the
//                           version-102 layout, no version word
// Readers take untrusted bytes: they hand out the complete records in front of any damage and
// then report it; they never read past the bytes given.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/ARecordArchive.h"

class MRecord;

enum class AArchiveStatus {
    Ok,            // a record was loaded
    End,           // no more records
    NewerVersion,  // a backup of a version above 102: refused before its first record
    Damaged,       // the bytes end or break inside a record (or before the version word), or a
                   // backup's record is zero bytes (what a crash during a copy leaves)
};

class ABackupArchiveWriter {
public:
    ABackupArchiveWriter();
    // Archives the record; the current user's field rights apply.
    void Add(MRecord& record);
    const std::string& GetBytes() const { return m_archive.GetBytes(); }

private:
    ARecordArchive m_archive;
};

class ABackupArchiveReader {
public:
    // The bytes must outlive the reader.
    explicit ABackupArchiveReader(std::string_view bytes);
    explicit ABackupArchiveReader(std::string&&) = delete;
    // Resets `record` and loads the next one into it. After anything but Ok the reader stays
    // at that status.
    AArchiveStatus Next(MRecord& record);
    uint16_t GetVersion() const { return m_version; }
    // How far the records have been read, in bytes from the start; the status of the last read.
    size_t GetPosition() const { return m_archive.GetPosition(); }
    AArchiveStatus GetStatus() const { return m_status; }

private:
    std::string_view m_bytes;
    ARecordArchive m_archive;
    uint16_t m_version = 0;
    AArchiveStatus m_status = AArchiveStatus::Ok;
};

class ARecordClipboardWriter {
public:
    static constexpr int kMaxRecords = 100;
    // Archives the record; false (nothing added) once kMaxRecords are in.
    bool Add(MRecord& record);
    int GetCount() const { return m_count; }
    // The block: the count byte, then the records.
    std::string GetBytes() const;

private:
    ARecordArchive m_archive;
    int m_count = 0;
};

class ARecordClipboardReader {
public:
    // The bytes must outlive the reader.
    explicit ARecordClipboardReader(std::string_view bytes);
    explicit ARecordClipboardReader(std::string&&) = delete;
    // The count the block announces (0 for an empty block).
    int GetCount() const { return m_count; }
    AArchiveStatus Next(MRecord& record);

private:
    ARecordArchive m_archive;
    int m_count = 0;
    int m_read = 0;
    AArchiveStatus m_status = AArchiveStatus::Ok;
};
