#include "database/AFieldRecord.h"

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
