#pragma once
// ARecordTable: the contact table "ORLOTVMN.DB" of a phone database. One row is one contact:
// names, title, company and the first address's city, state, zip and country in columns, the
// call data in number columns, and everything else in two BLOBs (Address, Notes) as tagged
// text chunks: a 4-character tag, a 16-bit little-endian length counting the text and its
// zero byte, then the text and the zero byte.
#include <cstdint>

#include "database/ADBTable.h"

class ADBFileSet;
class MRecord;

class ARecordTable : public ADBTable {
public:
    // Field numbers.
    enum : uint16_t {
        kId = 1, kSalutation, kFirstName, kMiddleName, kLastName, kTitle, kCompany, kAddress,
        kCity, kState, kZip, kCountry, kLastCall, kCallLength, kCallCount, kNextCall,
        kRecordDate, kFlags, kNotes
    };
    static constexpr int kFieldCount = 19;
    static constexpr int kIndexCount = 9;
    static constexpr const char* kFileName = "ORLOTVMN.DB";

    ARecordTable(DbiDbHandle db, const ADBFileSet& files);
    ~ARecordTable() override;

    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    void EndEdit() override;

    bool PutFields() { return PutFieldsInto(*this); }
    // Opens on the index of a sort number (0..7); any other number: the primary index.
    bool Open(int sortNumber);
    // Builds the index of a sort number; 8 builds the primary index.
    bool AddSortIndex(int sortNumber);
    // The index descriptor of a sort number (0..7), or the primary index.
    const DbiIndexDesc* SortIndex(int sortNumber) const;
    bool FindById(double id);
    bool SeekKey(bool exact, int* atEnd);
    bool TransferRecord(MRecord& record, bool toRecord, bool withBlobs = true);
    // The values of a contact row that a scan read (DbiScanFields of `fields`, kId and kFlags
    // among them; no conversion of texts to a localised character set) into the record, as
    // TransferRecord without the BLOBs reads them from the row, and the address and notes data
    // when their fields are among them, as ReadAddressChunks and ReadNotesChunks read them;
    // the record's other members are left reset. The first unknown chunk is kept for
    // TakeUnknownChunk, not told. Runs inside the scan: calls nothing of the engine.
    bool TransferScanned(MRecord& record, const uint16_t* fields, uint16_t count, const DbiScanValue* values);
    // The tag of the first unknown chunk met since, "" when none; forgotten.
    MString TakeUnknownChunk();
    // Tells the user that a record holds data of a newer version of the program (chunk `tag`).
    static void TellUnknownChunk(const MString& tag);
    bool ReadAddressChunks(MRecord& record);
    bool ReadNotesChunks(MRecord& record);
    bool ReadAddressBlob();
    bool ReadNotesBlob();
    bool WriteAddressBlob();
    bool WriteNotesBlob();
    // Puts the members into the record buffer of `to`, another cursor on the same table file:
    // the columns as PutFields puts them, and both BLOBs opened on `to` and written anew.
    // `opened` tells which BLOBs (address, notes) the caller frees on `to` after the write.
    bool PutInto(ADBTable& to, bool opened[2]);

    // Fills the descriptors (shared with the key cursor on the same file).
    static void DescribeFields(ADBTable& table);
    static void DescribeIndexes(ADBTable& table);

    double m_id = 0;
    MString m_salutation, m_suffix, m_firstName, m_middleName, m_lastName, m_title, m_company;
    MString m_address, m_city, m_state, m_zip, m_country;
    MString m_description2, m_address2, m_city2, m_state2, m_zip2, m_country2;
    MString m_description3, m_address3, m_city3, m_state3, m_zip3, m_country3;
    double m_lastCall = 0;
    int16_t m_callLength = 0;
    int16_t m_callCount = 0;
    double m_nextCall = 0;
    double m_recordDate = 0;
    int16_t m_flags = 0;
    MString m_firstNote, m_secondNote, m_userText;
    bool m_addressBlobOpen = false;
    bool m_notesBlobOpen = false;

private:
    bool PutFieldsInto(ADBTable& to);
    // Reads one BLOB's chunks; the first unknown tag is kept in m_unknownChunk, not shown.
    bool ReadBlob(uint16_t field, bool notes);
    // Takes a BLOB's bytes apart into the members (all of its kind emptied first).
    bool ParseChunks(const uint8_t* bytes, uint32_t size, bool notes);
    bool FillAddressChunks(MRecord& record);
    bool FillNotesChunks(MRecord& record);
    // The members into the record: those of the row's columns, of the address data, of the notes.
    void RowToRecord(MRecord& record);
    void AddressToRecord(MRecord& record);
    void NotesToRecord(MRecord& record);
    // Shows the newer-version message for the kept tag, if any, and forgets it.
    void ReportUnknownChunk();
    MString m_unknownChunk;
    MString* ChunkMember(const char* tag, bool notes);
    // The member of a text column of the row; null for the others.
    MString* TextMember(uint16_t field);
    bool SeekEqual(unsigned operation, DbiSearchCond cond, bool* notFound);
};

// Index number of each sort number (0 name .. 7 record date).
int SortIndexNumber(int sortNumber);
