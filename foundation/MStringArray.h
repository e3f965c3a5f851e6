#pragma once
// MStringArray: the MArray of MString elements, for word lists, INI key lists and split text.
// It is an MArray in every respect (its copies are plain MArrays and equal it); it only types
// its elements for the caller.
#include "foundation/MArray.h"
#include "foundation/MString.h"

class MStringArray : public MArray {
public:
    explicit MStringArray(bool sorted = false, bool ascending = true) noexcept
        : MArray(sorted, ascending) {}
    ~MStringArray() override;

    // The string at `index`, or null outside the array or for a null element.
    MString* GetStringAt(int index) const noexcept { return static_cast<MString*>(GetAt(index)); }
    // Adds a new string equal to `text` and returns its index. The array holds the new
    // string's only reference: Add(new MString(...)) would leave the creator's one behind.
    int AddString(const MString& text);
};

class MStringArrayHandle : public MTypedHandle<MStringArray, MArrayHandle> {
public:
    using MTypedHandle::MTypedHandle;
};
