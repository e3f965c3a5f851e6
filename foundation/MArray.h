#pragma once
// MArray: a growable array of references to MObjects. The array holds one reference on every
// non-null element: storing adds one, removing or overwriting releases it. Null elements are
// allowed and order before every object.
//
// A sorted array keeps its elements ascending or descending by the elements' own Compare();
// every addition then goes to its sorted place, found by halving, before any equal elements
// (equal elements added one after another stand newest first). Typed arrays (MStringArray and
// the application's lists) only add their own destructor; NewInstance() and CopyRange() of any
// array give a plain MArray.
//
// Sizes past kMaxSize and failed allocations throw CMemoryException; negative indexes, counts
// and sizes throw CNotSupportedException. The array stays valid after either.
#include "foundation/MObject.h"

class MIniFile;

class MArray : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    static constexpr int kMaxSize = 0x3FFFFFFF;

    explicit MArray(bool sorted = false, bool ascending = true) noexcept
        : m_sorted(sorted), m_ascending(ascending) {}
    MArray(const MArray&) = delete;
    MArray& operator=(const MArray&) = delete;
    ~MArray() override;

    // The element, or null when the index is outside 0..size - 1.
    MObject* GetAt(int index) const noexcept {
        return index >= 0 && index < m_size ? m_items[index] : nullptr;
    }
    int GetSize() const noexcept { return m_size; }
    int GetCapacity() const noexcept { return m_capacity; }
    int GetGrowBy() const noexcept { return m_growBy; }
    bool IsSorted() const noexcept { return m_sorted; }
    bool IsAscending() const noexcept { return m_ascending; }

    // Same class key, same size and Compare() == 0.
    bool IsEqual(const MObject* other) const override;
    // Element by element up to the shorter size (identical pointers are equal, null is
    // smaller than an object, else CompareElements); then the shorter array first.
    int Compare(const MObject* other) const override;
    // A new empty, unsorted, ascending MArray.
    MObject* NewInstance() const override;
    // CopyRange(0, size, depth).
    MObject* Copy(int depth = 0) const override;

    // Shrinks (releasing the elements cut off) or grows with null cells, at the end, or at the
    // front of a sorted ascending array. A grow-by between 0 and kMaxSize is stored; any other
    // value keeps the current one. SetSize(0) also frees the block.
    virtual void SetSize(int newSize, int growBy = -1);
    virtual void FreeExtra();
    // ascending -1 keeps the direction; resort -1 re-sorts when `sorted` is set and the array
    // was unsorted or changes direction, 0 never, 1 always. Returns the element count when it
    // re-sorted, else 0.
    virtual int SetSorted(int sorted, int ascending = -1, int resort = -1);
    // Orders the elements once in the current direction (each before its equals, so equal
    // elements end up in reverse order); the sorted flag is left as it was. Returns the count.
    virtual int Sort();
    virtual void RemoveRange(int start, int count);
    virtual void RemoveAt(int index);
    // Each returns the index of the (first) stored element.
    virtual int AddCopies(MObject* object, int count);
    virtual int Add(MObject* object);
    virtual void Append(const MArray& other);
    // The index of an equal element already present, or of the newly stored object.
    virtual int AddUnique(MObject* object);
    // Adds each element of `other` that Find() does not find here.
    virtual void Merge(const MArray& other);
    virtual int SetRange(int start, MObject* object, int count);
    virtual int SetAt(int index, MObject* object);
    virtual void SetArrayAt(int start, const MArray& other);
    virtual int InsertCopies(int index, MObject* object, int count);
    virtual int InsertAt(int index, MObject* object);
    virtual void InsertArray(int index, const MArray& other);
    // A new array (count 1) holding elements start.. (at most count): with depth < 1 the
    // elements are shared, else each is Copy(depth - 1).
    virtual MArray* CopyRange(int start, int count, int depth) const;
    // The index of an element that is the object or equal to it, else -1. `position` gets the
    // place where the object belongs (sorted: before its equals; unsorted: the size).
    virtual int Find(const MObject* object, int* position = nullptr) const;

    // Text members for arrays of MString (implemented beside MStringArray).
    // With `unique`: AddUnique() of a new string (case-sensitive). Without: the index of the
    // first string equal to `text` ignoring case, else Add() of a new string.
    int FindOrAddString(const char* text, bool unique);
    // One new string per field; empty fields before separators stay, an empty last field is
    // not added. Returns the new size.
    int SplitString(const char* text, char separator);
    // One new string per line (CR, CR LF or LF end a line); once the size + 1 equals a nonzero
    // `maximum` the rest of the text becomes the last element. Returns the new size.
    int SplitLines(const char* text, int maximum);
    // Splits one line of delimited text with double-quote handling; with `continuing` the last
    // element (a quoted field left open by the previous line) goes on. Returns true when the
    // line ends inside an open quoted field.
    bool SplitQuotedFields(const char* text, char separator, bool continuing);
    // MString::ReplaceAt on the element at `index`; 0 when there is no such string.
    int ReplaceInString(int index, const char* oldText, const char* newText, int position);
    // Empties the array and appends the values of the section's all-digit keys in the
    // section's order (a sorted array sorts them). Returns the new size.
    int LoadProfileSection(MIniFile* file, const char* section);
    int LoadProfileSection(MIniFile* file, int sectionId);
    // Replaces the section: each non-null element written under its index. False when the
    // file could not be written.
    bool SaveProfileSection(MIniFile* file, const char* section) const;

protected:
    // Resizes the block to `count` cells (0 frees it); cells past the old size are not cleared.
    virtual MObject** Reallocate(MObject** block, int count);
    virtual bool ElementsEqual(const MObject* a, const MObject* b) const;
    virtual int CompareElements(const MObject* a, const MObject* b) const;

private:
    int Order(const MObject* a, const MObject* b) const;
    bool Before(const MObject* a, const MObject* b) const;
    void Grow(int extra);
    void OpenGap(int index, int count);
    void StoreCopies(int index, MObject* object, int count);
    int InsertSorted(MObject* object, int count);
    int Resort(bool ascending);
    void AppendNewString(const char* bytes, size_t length);
    bool SplitQuoted(const char* text, char separator, bool continuing);

    MObject** m_items = nullptr;
    int m_size = 0;
    int m_capacity = 0;
    int m_growBy = 0;
    bool m_sorted;
    bool m_ascending;
};

class MArrayHandle : public MTypedHandle<MArray> {
public:
    using MTypedHandle::MTypedHandle;
};
