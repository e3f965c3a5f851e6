#pragma once
// One telephone number of a contact record (type, flags, prefix, suffix, number, extension)
// and the record's list of them, which keeps at most one entry per telephone type.
#include <cstdint>

#include "database/ARecordItemList.h"
#include "foundation/MString.h"

class APhoneRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    // Flags bit 0: the record's primary number; other bits are carried unchanged.
    static constexpr int16_t kPrimary = 0x0001;

    APhoneRecord();  // (-1, empty, 0, 0, 0, empty, empty)
    APhoneRecord(int32_t type, const char* typeName, int16_t flags, int16_t prefix,
                 int16_t suffix, const char* number, const char* extension);
    APhoneRecord(const APhoneRecord& other);
    APhoneRecord& operator=(const APhoneRecord& other);
    ~APhoneRecord() override;

    // Names decide when both entries have one (case-insensitive); otherwise an entry without
    // a type number (-1) orders first and equals nothing, else the type numbers' difference.
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;
    // Neither a number nor an extension: nothing a list keeps.
    bool IsBlank() const { return m_number.IsEmpty() && m_extension.IsEmpty(); }

    int32_t m_type = -1;
    MString m_typeName;
    int16_t m_flags = 0;
    int16_t m_prefix = 0;
    int16_t m_suffix = 0;
    MString m_number;
    MString m_extension;
};

class APhoneRecordList : public ARecordItemList<APhoneRecord> {};
