#include "phonebook/AListCache.h"

namespace {
MObject* CreateCachedRecord() { return new ACachedRecord(0.0); }
}  // namespace

M_IMPLEMENT_RUNTIME_CLASS(ACachedRecord, MObject, 0, CreateCachedRecord)

MArray theListCache(false, true);
// theListCacheSize belongs to the application's start, which reads it from the settings.

ACachedRecord::~ACachedRecord() = default;

bool ACachedRecord::IsEqual(const MObject* other) const {
    return other && other->GetRuntimeClass() == GetRuntimeClass() && Compare(other) == 0;
}

int ACachedRecord::Compare(const MObject* other) const {
    double o = static_cast<const ACachedRecord*>(other)->m_id;
    return m_id < o ? -1 : (m_id > o ? 1 : 0);
}

MObject* ACachedRecord::NewInstance() const { return new ACachedRecord(0.0); }

MObject* ACachedRecord::Copy(int) const { return new ACachedRecord(m_id, m_text1, m_text2, m_text3); }

int FindCachedRecord(double id) {
    // Linear from the oldest entry: the cache is small and a scan of doubles is cheap.
    for (int i = 0; i < theListCache.GetSize(); ++i) {
        auto* entry = static_cast<const ACachedRecord*>(theListCache.GetAt(i));
        if (entry && entry->m_id == id) return i;
    }
    return -1;
}

int AddCachedRecord(const ACachedRecord& entry) {
    auto* copy = static_cast<ACachedRecord*>(entry.Copy());
    if (!copy) return -1;
    int index = theListCache.Add(copy);
    copy->Release();
    if (theListCache.GetSize() > theListCacheSize) theListCache.RemoveAt(0);
    return index;
}

const ACachedRecord* GetCachedRecord(int index) {
    return static_cast<const ACachedRecord*>(theListCache.GetAt(index));
}

void RemoveCachedRecord(double id) {
    int index = FindCachedRecord(id);
    if (index >= 0) theListCache.RemoveAt(index);
}

void ClearListCache() { theListCache.SetSize(0); }
