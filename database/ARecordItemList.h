#pragma once
// The list of one kind of a contact record's items (telephone numbers, user fields), which
// keeps at most one entry per type: found by type number or by type name, in the order of
// CompareRecordItemTypes.
#include <cstdint>

#include "foundation/MArray.h"
#include "foundation/MString.h"

// The order shared by the item classes: names (case-insensitive) when both have one, else
// -1 for an entry without a type number, else the difference of the type numbers.
int CompareRecordItemTypes(int32_t typeA, const MString& nameA, int32_t typeB,
                           const MString& nameB);

// `Item` is an MObject with public m_type and m_typeName, made with (-1, empty) by its default
// constructor, ordered by CompareRecordItemTypes, and IsBlank() when it holds nothing to keep.
template <class Item>
class ARecordItemList {
public:
    ARecordItemList() = default;
    ARecordItemList(const ARecordItemList&) = delete;
    ARecordItemList& operator=(const ARecordItemList&) = delete;
    virtual ~ARecordItemList() = default;

    int GetCount() const { return m_array.GetSize(); }
    // The entry at `index`, or null outside the list.
    Item* GetAt(int index) const { return static_cast<Item*>(m_array.GetAt(index)); }
    void RemoveAll() { m_array.SetSize(0); }
    MArray& GetArray() { return m_array; }

    // Index of the entry with that type number (never for -1), or -1.
    int FindByType(int32_t type) const {
        Item probe;
        probe.m_type = type;
        return m_array.Find(&probe);
    }
    // Index of the entry with that type name, ignoring case (never for an empty name), or -1.
    int FindByName(const char* name) const {
        Item probe;
        probe.m_typeName = name;
        return m_array.Find(&probe);
    }
    // Removes the entry of the same type (by number, else by name) and appends a copy of
    // `entry` unless it is blank. The copy's index, or -1.
    int AddOrReplace(const Item& entry) {
        if (m_array.GetSize() > 0) {
            int found = -1;
            if (entry.m_type != -1)
                found = FindByType(entry.m_type);
            else if (!entry.m_typeName.IsEmpty())
                found = FindByName(entry.m_typeName.GetText());
            if (found >= 0) m_array.RemoveAt(found);
        }
        if (entry.IsBlank()) return -1;
        MObjectHandle copy(entry.Copy());
        return m_array.Add(copy.Get());
    }
    // A copy of `entry` replaces the element at `index` (index = count appends); -1 for a
    // negative index.
    int SetAt(int index, const Item& entry) {
        if (index < 0) return -1;
        MObjectHandle copy(entry.Copy());
        return m_array.SetAt(index, copy.Get());
    }

private:
    MArray m_array;  // unsorted: entries stand in the order they were added
};
