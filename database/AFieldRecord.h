#pragma once
// One user-defined field of a contact record (type, flags, value) and the record's list of
// them, which keeps at most one entry per field type.
#include <cstdint>

#include "foundation/MArray.h"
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

    int32_t m_type = -1;
    MString m_typeName;
    int32_t m_flags = 0;
    MString m_value;
};

class AFieldRecordArray : public MArray {
public:
    AFieldRecordArray() : MArray(false, true) {}
};

class AFieldRecordList {
public:
    AFieldRecordList() = default;
    AFieldRecordList(const AFieldRecordList&) = delete;
    AFieldRecordList& operator=(const AFieldRecordList&) = delete;
    virtual ~AFieldRecordList() = default;

    int GetCount() const { return m_array.GetSize(); }
    AFieldRecord* GetAt(int index) const { return static_cast<AFieldRecord*>(m_array.GetAt(index)); }
    void RemoveAll() { m_array.SetSize(0); }
    MArray& GetArray() { return m_array; }

    int FindByType(int32_t type) const;
    int FindByName(const char* name) const;
    // Removes the entry of the same type and appends a copy unless its value is empty.
    int AddOrReplace(const AFieldRecord& entry);
    int SetAt(int index, const AFieldRecord& entry);

private:
    AFieldRecordArray m_array;
};

// The order shared by both item classes: names (case-insensitive) when both have one, else
// -1 for an entry without a type number, else the difference of the type numbers.
int CompareRecordItemTypes(int32_t typeA, const MString& nameA, int32_t typeB,
                           const MString& nameB);
