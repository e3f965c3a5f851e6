#pragma once
// The text cache of the List window: the three column texts of recently drawn records, shared
// by every list. A plain first-in, first-out store keyed by record id; a hit never moves an
// entry and an entry is never replaced in place.
#include "foundation/MArray.h"
#include "foundation/MString.h"

class ACachedRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    explicit ACachedRecord(double id = 0.0) : m_id(id) {}
    ACachedRecord(double id, const MString& t1, const MString& t2, const MString& t3)
        : m_id(id), m_text1(t1), m_text2(t2), m_text3(t3) {}
    ~ACachedRecord() override;

    bool IsEqual(const MObject* other) const override;
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;

    double m_id;
    MString m_text1;
    MString m_text2;
    MString m_text3;
};

// The cache itself (unsorted, insertion order) and its size limit; the application's start-up
// sets the limit from "ListCacheSize".
extern MArray theListCache;
extern int theListCacheSize;

// Index of the first entry of that record id, or -1.
int FindCachedRecord(double id);
// Appends a copy; when the cache then holds more than theListCacheSize entries the oldest one
// goes. The new entry's index (before that removal), -1 when it could not be added.
int AddCachedRecord(const ACachedRecord& entry);
// The cached entry at an index, null outside the cache.
const ACachedRecord* GetCachedRecord(int index);
// Removes the entry of one record (when cached).
void RemoveCachedRecord(double id);
// Empties the cache.
void ClearListCache();
