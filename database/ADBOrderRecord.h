#pragma once
// Entries of record lists and record sets: ADBOrderRecord (two integer keys and a record id)
// in ADBOrderList, ADBKeyRecord (a record id) in ADBKeyList. Lists hold reference-counted
// copies; the caller keeps its own record.
#include <cstdint>

#include "foundation/MArray.h"

class ADBOrderRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    // A key1 of -1 marks a record without keys: it orders and matches by its id alone.
    ADBOrderRecord(int32_t key1 = 0, int32_t key2 = 0, double id = 0.0)
        : m_key1(key1), m_key2(key2), m_id(id) {}
    ADBOrderRecord(const ADBOrderRecord& other)
        : MObject(), m_key1(other.m_key1), m_key2(other.m_key2), m_id(other.m_id) {}
    ADBOrderRecord& operator=(const ADBOrderRecord& other) {
        m_key1 = other.m_key1;
        m_key2 = other.m_key2;
        m_id = other.m_id;
        return *this;
    }
    ~ADBOrderRecord() override;

    // Keys first (unless either key1 is -1), then ids: -1, 0 or 1.
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;

    int32_t m_key1;
    int32_t m_key2;
    double m_id;
};

class ADBKeyRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    explicit ADBKeyRecord(double id = 0.0) : m_id(id) {}
    ADBKeyRecord(const ADBKeyRecord& other) : MObject(), m_id(other.m_id) {}
    ADBKeyRecord& operator=(const ADBKeyRecord& other) {
        m_id = other.m_id;
        return *this;
    }
    ~ADBKeyRecord() override;

    int Compare(const MObject* other) const override;  // by id: -1, 0 or 1
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;

    double m_id;
};

class ADBOrderArray : public MArray {
public:
    ADBOrderArray(bool sorted, bool ascending) : MArray(sorted, ascending) {}
    ADBOrderRecord* GetRecord(int index) const {
        return static_cast<ADBOrderRecord*>(GetAt(index));
    }
};

class ADBKeyArray : public MArray {
public:
    ADBKeyArray(bool sorted, bool ascending) : MArray(sorted, ascending) {}
    ADBKeyRecord* GetRecord(int index) const { return static_cast<ADBKeyRecord*>(GetAt(index)); }
};

using ADBOrderRecordHandle = MTypedHandle<ADBOrderRecord>;
using ADBKeyRecordHandle = MTypedHandle<ADBKeyRecord>;

class ADBOrderList {
public:
    // Users in the program build it unsorted and ascending.
    explicit ADBOrderList(bool sorted = false, bool ascending = true) : m_array(sorted, ascending) {}
    ADBOrderList(const ADBOrderList&) = delete;
    ADBOrderList& operator=(const ADBOrderList&) = delete;
    virtual ~ADBOrderList() = default;

    ADBOrderArray& GetArray() { return m_array; }
    const ADBOrderArray& GetArray() const { return m_array; }
    int GetCount() const { return m_array.GetSize(); }
    ADBOrderRecord* GetAt(int index) const { return m_array.GetRecord(index); }

    // Index of a record with that id, or -1.
    int FindId(double id) const;
    // Adds a copy (appended, or at its sorted place); its index.
    int Add(const ADBOrderRecord& record);
    // Replaces the record of the same id with a copy, or adds one; the index.
    int AddOrReplace(const ADBOrderRecord& record);

private:
    ADBOrderArray m_array;
};

class ADBKeyList {
public:
    explicit ADBKeyList(bool sorted = false, bool ascending = true) : m_array(sorted, ascending) {}
    ADBKeyList(const ADBKeyList&) = delete;
    ADBKeyList& operator=(const ADBKeyList&) = delete;
    virtual ~ADBKeyList() = default;

    ADBKeyArray& GetArray() { return m_array; }
    const ADBKeyArray& GetArray() const { return m_array; }
    int GetCount() const { return m_array.GetSize(); }
    ADBKeyRecord* GetAt(int index) const { return m_array.GetRecord(index); }

    int FindId(double id) const;
    // Adds a copy unless the id is present; the index of the id either way.
    int Add(const ADBKeyRecord& record);

private:
    ADBKeyArray m_array;
};
