#include "database/AFieldRecord.h"

#include "platform/TextCase.h"

int CompareRecordItemTypes(int32_t typeA, const MString& nameA, int32_t typeB,
                           const MString& nameB) {
    if (!nameA.IsEmpty() && !nameB.IsEmpty()) {
        int c = Utf8CompareNoCase(nameA.View(), nameB.View());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (typeA == -1 || typeB == -1) return -1;
    return typeA - typeB;
}

namespace {
MObject* CreateFieldRecord() { return new AFieldRecord(); }
}  // namespace

M_IMPLEMENT_RUNTIME_CLASS(AFieldRecord, MObject, 0, CreateFieldRecord)

AFieldRecord::AFieldRecord() = default;

AFieldRecord::AFieldRecord(int32_t type, const char* typeName, int32_t flags, const char* value)
    : m_type(type), m_typeName(typeName), m_flags(flags), m_value(value) {}

AFieldRecord::AFieldRecord(const AFieldRecord& other)
    : MObject(), m_type(other.m_type), m_typeName(other.m_typeName), m_flags(other.m_flags),
      m_value(other.m_value) {}

AFieldRecord& AFieldRecord::operator=(const AFieldRecord& other) {
    if (this != &other) {
        m_type = other.m_type;
        m_typeName = other.m_typeName;
        m_flags = other.m_flags;
        m_value = other.m_value;
    }
    return *this;
}

AFieldRecord::~AFieldRecord() = default;

int AFieldRecord::Compare(const MObject* other) const {
    const auto* o = static_cast<const AFieldRecord*>(other);
    return CompareRecordItemTypes(m_type, m_typeName, o->m_type, o->m_typeName);
}

MObject* AFieldRecord::NewInstance() const { return new AFieldRecord(); }

MObject* AFieldRecord::Copy(int) const { return new AFieldRecord(*this); }

int AFieldRecordList::FindByType(int32_t type) const {
    AFieldRecord probe(type, "", 0, "");
    return m_array.Find(&probe);
}

int AFieldRecordList::FindByName(const char* name) const {
    AFieldRecord probe(-1, name, 0, "");
    return m_array.Find(&probe);
}

int AFieldRecordList::AddOrReplace(const AFieldRecord& entry) {
    if (m_array.GetSize() > 0) {
        int found = -1;
        if (entry.m_type != -1)
            found = FindByType(entry.m_type);
        else if (!entry.m_typeName.IsEmpty())
            found = FindByName(entry.m_typeName.GetText());
        if (found >= 0) m_array.RemoveAt(found);
    }
    if (entry.m_value.IsEmpty()) return -1;
    MObjectHandle copy(entry.Copy());
    return m_array.Add(copy.Get());
}

int AFieldRecordList::SetAt(int index, const AFieldRecord& entry) {
    if (index < 0) return -1;
    MObjectHandle copy(entry.Copy());
    return m_array.SetAt(index, copy.Get());
}
