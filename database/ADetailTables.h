#pragma once
// The small tables of a phone database: the key cursor on the contact table (Id only), the
// telephone numbers, user fields and category links of each contact, and the three lookup
// tables (telephone types, user-field types, categories), each with its counter row.
#include <cstdint>
#include <functional>
#include <vector>

#include "database/ADBTable.h"

class ADBFileSet;
class APhoneRecord;
class AFieldRecord;

// A cursor on the contact table that carries nothing but the Id.
class ARecordKeyTable : public ADBTable {
public:
    ARecordKeyTable(DbiDbHandle db, const ADBFileSet& files);
    ~ARecordKeyTable() override;
    void ClearFields() override { m_id = 0; }
    bool TransferFields(bool fromBuffer) override;
    bool Open() { return ADBTable::Open(&m_indexes[0]); }
    bool SeekId(double id);

    double m_id = 0;
};

// Contacts that share their record number with an earlier one, as a file whose unique index of
// numbers was lost can hold them: every read, change and lock by such a number is ambiguous.
// Walks the contacts in number order counting every contact after the first of its number
// (`onRow` after each contact; false stops the walk). With `renumber` each of them then gets a
// new number after the highest usable one in use: no row is deleted, and the telephone
// numbers, user fields and categories of a shared number stay with its first contact.
struct ASharedNumbers {
    long shared = 0;
    long renumbered = 0;
    bool cancelled = false;
};
ASharedNumbers CheckSharedContactNumbers(DbiDbHandle db, const ADBFileSet& files, bool renumber,
                                         const std::function<bool(uint32_t done, uint32_t total)>& onRow = {});

// Rows that belong to one contact (telephone numbers, user fields, category links): Id, Type.
class AContactDetailTable : public ADBTable {
public:
    AContactDetailTable(DbiDbHandle db, const char* path, unsigned rangeIdOp, unsigned rangeTypeOp)
        : ADBTable(db, path), m_rangeIdOp(rangeIdOp), m_rangeTypeOp(rangeTypeOp) {}
    bool Open() { return ADBTable::Open(nullptr); }
    bool SetRangeById(double low, double high);
    bool SetRangeByType(int16_t type);

    double m_id = 0;
    int16_t m_type = 0;

private:
    // The key buffers of the ranges, made once for the cursor and kept: a contact's rows are
    // ranged for on every read of the contact.
    bool KeyBuffers();

    unsigned m_rangeIdOp;
    unsigned m_rangeTypeOp;
    DbiCurHandle m_keysFor = nullptr;
    std::vector<uint8_t> m_lowKey, m_highKey;
};

class APhoneTable : public AContactDetailTable {
public:
    static constexpr const char* kFileName = "ORLOTVNB.DB";
    APhoneTable(DbiDbHandle db, const ADBFileSet& files);
    ~APhoneTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    void TransferRecord(APhoneRecord& item, bool toRecord);

    MString m_text;
    int16_t m_flags = 0;
    MString m_extension;
    int16_t m_prefix = 0;
    int16_t m_suffix = 0;
};

class AFieldTable : public AContactDetailTable {
public:
    static constexpr const char* kFileName = "ORLOTVUF.DB";
    AFieldTable(DbiDbHandle db, const ADBFileSet& files);
    ~AFieldTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    void TransferRecord(AFieldRecord& item, bool toRecord);

    MString m_text;
    int16_t m_flags = 0;
};

class ACategoryLinkTable : public AContactDetailTable {
public:
    static constexpr const char* kFileName = "ORLOTVTP.DB";
    ACategoryLinkTable(DbiDbHandle db, const ADBFileSet& files);
    ~ACategoryLinkTable() override;
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
};

// A lookup table: Type (number) and Text (name); one counter row.
class ALookupTable : public ADBTable {
public:
    ALookupTable(DbiDbHandle db, const char* path, uint16_t textSize, int16_t counterType,
                 unsigned rangeOp);
    void ClearFields() override;
    bool TransferFields(bool fromBuffer) override;
    bool Open() { return ADBTable::Open(nullptr); }
    bool SetRangeByType(int16_t type);
    // Writes one row (type, text); TRUE when posted.
    bool WriteRow(int16_t type, const char* text);
    int16_t GetCounterType() const { return m_counterType; }
    uint16_t GetTextSize() const { return m_textSize; }

    int16_t m_type = 0;
    MString m_text;

private:
    uint16_t m_textSize;
    int16_t m_counterType;
    unsigned m_rangeOp;
};

class APhoneTypeTable : public ALookupTable {
public:
    static constexpr const char* kFileName = "ORLOTVTY.DB";
    APhoneTypeTable(DbiDbHandle db, const ADBFileSet& files);
    ~APhoneTypeTable() override;
};

class AFieldTypeTable : public ALookupTable {
public:
    static constexpr const char* kFileName = "ORLOTVTF.DB";
    AFieldTypeTable(DbiDbHandle db, const ADBFileSet& files);
    ~AFieldTypeTable() override;
};

class ACategoryTable : public ALookupTable {
public:
    static constexpr const char* kFileName = "ORLOTVTT.DB";
    ACategoryTable(DbiDbHandle db, const ADBFileSet& files);
    ~ACategoryTable() override;
};
