#pragma once
// The two containers of archived contact records:
//   backup file ("*.tvb")   uint16 version (102 when written), then records to the end
//   record clipboard block  uint8 record count (at most 100), then records in the
//                           version-102 layout, no version word
// Readers take untrusted bytes: they hand out the records in front of any damage that read
// exactly as they were written, and then report the damage; they never read past the bytes
// given.
//
// The format has no record length, so zeros cannot always be told from empty items; a reader
// uses what it can know. Damage is: a record that does not begin with an id (a whole number from
// 1 on, which every record written from a database carries: zeros where a record begins are
// what a crash during a copy leaves), a zero inside a string, reserved words that are not zero,
// and bytes that end inside a record. Zeros that damage a record may have begun in the one
// before it, where they read as empty items: when the run of zeros that reached the damage
// began in the record before, before its two reserved words (or its end, in the older layouts
// without them), that record is damaged too. Zeros read as items may also end a record early
// (a count of telephone numbers read as none): the bytes behind it then do not begin a record.
// A record is therefore handed out only once the start of the record after it has been looked
// at: a whole record's id has no zero in its top byte, so zeros from before it never reach
// further, and an id that no counter draws must have a whole record behind it.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/ARecordArchive.h"

class MRecord;

enum class AArchiveStatus {
    Ok,            // a record was loaded
    End,           // no more records
    NewerVersion,  // a backup of a version above 102: refused before its first record
    Damaged,       // the bytes end or break inside a record (or before the version word), or
                   // the record holds zeros where it cannot (see above)
};

// The records of one layout after one another, each handed out only when it is known whole.
class ARecordSequence {
public:
    // Records from `start` on, at most `limit` of them; the bytes must outlive the sequence.
    ARecordSequence(std::string_view bytes, size_t start, uint16_t version, size_t limit);
    AArchiveStatus Next(MRecord& record);
    // Where the records handed out end.
    size_t GetPosition() const { return m_pos; }

private:
    // Whether the record that ends at `end` is damaged by the zeros that damage the next one.
    bool ZerosReachBackFrom(size_t end) const;
    // Whether the bytes from `end` on begin a record, as they do behind a record read in step.
    bool NextBearsOut(size_t end) const;
    // Whether `bytes` begin with a whole record of the sequence's layout.
    bool ReadsWhole(std::string_view bytes) const;
    bool IsZero(size_t from, size_t to) const;

    std::string_view m_bytes;
    uint16_t m_version;
    size_t m_left;
    size_t m_pos;
    AArchiveStatus m_status = AArchiveStatus::Ok;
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
    // How far the records handed out reach, in bytes from the start; the status of the last read.
    size_t GetPosition() const { return m_records.GetPosition(); }
    AArchiveStatus GetStatus() const { return m_status; }

private:
    uint16_t m_version = 0;
    ARecordSequence m_records;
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
    int m_count = 0;
    ARecordSequence m_records;
    AArchiveStatus m_status = AArchiveStatus::Ok;
};
