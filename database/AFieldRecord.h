#pragma once
// One user-defined field of a contact record (type, flags, value) and the record's list of
// them, which keeps at most one entry per field type.
#include <cstdint>

#include "database/ARecordItemList.h"
#include "foundation/MString.h"

class AFieldRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    AFieldRecord();  // (-1, empty, 0, empty)
    AFieldRecord(int32_t type, const char* typeName, int32_t flags, const char* value);
    AFieldRecord(const AFieldRecord& other);
    AFieldRecord& operator=(const AFieldRecord& other);
    ~AFieldRecord() override;

    // The same order as APhoneRecord::Compare.
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;
    // No value: nothing a list keeps.
    bool IsBlank() const { return m_value.IsEmpty(); }

    int32_t m_type = -1;
    MString m_typeName;
    int32_t m_flags = 0;
    MString m_value;
};

class AFieldRecordList : public ARecordItemList<AFieldRecord> {};
