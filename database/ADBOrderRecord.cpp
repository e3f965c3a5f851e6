/*
 * Orders records and keeps copies of them in two lists. Each list finds an id by building a probe
 * record on the stack and passing it to the array's Find. The order list accepts equal ids through
 * Add and replaces through AddOrReplace, while the key list holds on to the first record of an id.
 */
#include "database/ADBOrderRecord.h"

namespace {
MObject* CreateOrderRecord() { return new ADBOrderRecord(0, 0, 0.0); }
MObject* CreateKeyRecord() { return new ADBKeyRecord(0.0); }

// Compared, not subtracted: a difference of 0.5 would turn into 0 as an int and make two ids look
// equal.
int CompareIds(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }
}  // namespace

M_IMPLEMENT_RUNTIME_CLASS(ADBOrderRecord, MObject, 0, CreateOrderRecord)
M_IMPLEMENT_RUNTIME_CLASS(ADBKeyRecord, MObject, 0, CreateKeyRecord)

ADBOrderRecord::~ADBOrderRecord() = default;

int ADBOrderRecord::Compare(const MObject* other) const {
    const auto* o = static_cast<const ADBOrderRecord*>(other);
    // One record without keys is enough to skip them, so (-1, 0, 7) equals (3, 5, 7).
    if (m_key1 != -1 && o->m_key1 != -1) {
        if (m_key1 != o->m_key1) return m_key1 > o->m_key1 ? 1 : -1;
        if (m_key2 != o->m_key2) return m_key2 > o->m_key2 ? 1 : -1;
    }
    return CompareIds(m_id, o->m_id);
}

MObject* ADBOrderRecord::NewInstance() const { return new ADBOrderRecord(0, 0, 0.0); }

MObject* ADBOrderRecord::Copy(int) const {
    auto* copy = static_cast<ADBOrderRecord*>(NewInstance());
    *copy = *this;
    return copy;
}

ADBKeyRecord::~ADBKeyRecord() = default;

int ADBKeyRecord::Compare(const MObject* other) const {
    return CompareIds(m_id, static_cast<const ADBKeyRecord*>(other)->m_id);
}

MObject* ADBKeyRecord::NewInstance() const { return new ADBKeyRecord(0.0); }

MObject* ADBKeyRecord::Copy(int) const { return new ADBKeyRecord(m_id); }

int ADBOrderList::FindId(double id) const {
    // The -1 lets the probe match by id whatever keys the stored records have.
    ADBOrderRecord probe(-1, 0, id);
    return m_array.Find(&probe);
}

int ADBOrderList::Add(const ADBOrderRecord& record) {
    ADBOrderRecordHandle copy(static_cast<ADBOrderRecord*>(record.Copy()));
    return m_array.Add(copy.Get());
}

int ADBOrderList::AddOrReplace(const ADBOrderRecord& record) {
    int index = FindId(record.m_id);
    ADBOrderRecordHandle copy(static_cast<ADBOrderRecord*>(record.Copy()));
    if (index == -1) return m_array.Add(copy.Get());
    m_array.SetAt(index, copy.Get());
    return index;
}

int ADBKeyList::FindId(double id) const {
    ADBKeyRecord probe(id);
    return m_array.Find(&probe);
}

int ADBKeyList::Add(const ADBKeyRecord& record) {
    int index = FindId(record.m_id);
    // A duplicate changes nothing, and no copy is made for it.
    if (index != -1) return index;
    ADBKeyRecordHandle copy(static_cast<ADBKeyRecord*>(record.Copy()));
    return m_array.Add(copy.Get());
}
