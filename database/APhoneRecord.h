#pragma once
// One telephone number of a contact record (type, flags, prefix, suffix, number, extension)
// and the record's list of them, which keeps at most one entry per telephone type.
#include <cstdint>

#include "foundation/MArray.h"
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

    int32_t m_type = -1;
    MString m_typeName;
    int16_t m_flags = 0;
    int16_t m_prefix = 0;
    int16_t m_suffix = 0;
    MString m_number;
    MString m_extension;
};

class APhoneRecordArray : public MArray {
public:
    APhoneRecordArray() : MArray(false, true) {}
};

class APhoneRecordList {
public:
    APhoneRecordList() = default;
    APhoneRecordList(const APhoneRecordList&) = delete;
    APhoneRecordList& operator=(const APhoneRecordList&) = delete;
    virtual ~APhoneRecordList() = default;

    int GetCount() const { return m_array.GetSize(); }
    // The entry at `index`, or null outside the list.
    APhoneRecord* GetAt(int index) const { return static_cast<APhoneRecord*>(m_array.GetAt(index)); }
    void RemoveAll() { m_array.SetSize(0); }
    MArray& GetArray() { return m_array; }

    // Index of the entry with that type number (never for -1), or -1.
    int FindByType(int32_t type) const;
    // Index of the entry with that type name, ignoring case (never for an empty name), or -1.
    int FindByName(const char* name) const;
    // Removes the entry of the same type (by number, else by name) and appends a copy of
    // `entry` unless its number and extension are both empty. The copy's index, or -1.
    int AddOrReplace(const APhoneRecord& entry);
    // A copy of `entry` replaces the element at `index` (index = count appends); -1 for a
    // negative index.
    int SetAt(int index, const APhoneRecord& entry);

private:
    APhoneRecordArray m_array;
};
