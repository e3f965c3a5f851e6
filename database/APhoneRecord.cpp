/*
 * Holds one telephone entry as plain fields copied one by one, and lets code that knows only
 * MObject create, copy and compare such entries. A comparison looks at the type number and type
 * name alone; the telephone number itself plays no part.
 */
#include "database/APhoneRecord.h"

namespace {
MObject* CreatePhoneRecord() { return new APhoneRecord(); }
}  // namespace

M_IMPLEMENT_RUNTIME_CLASS(APhoneRecord, MObject, 0, CreatePhoneRecord)

APhoneRecord::APhoneRecord() = default;

APhoneRecord::APhoneRecord(int32_t type, const char* typeName, int16_t flags, int16_t prefix,
                           int16_t suffix, const char* number, const char* extension)
    : m_type(type), m_typeName(typeName), m_flags(flags), m_prefix(prefix), m_suffix(suffix),
      m_number(number), m_extension(extension) {}

// The base is built afresh, so nothing of the other object's MObject part comes over; assignment
// leaves that part alone too.
APhoneRecord::APhoneRecord(const APhoneRecord& other)
    : MObject(), m_type(other.m_type), m_typeName(other.m_typeName), m_flags(other.m_flags),
      m_prefix(other.m_prefix), m_suffix(other.m_suffix), m_number(other.m_number),
      m_extension(other.m_extension) {}

APhoneRecord& APhoneRecord::operator=(const APhoneRecord& other) {
    if (this != &other) {
        m_type = other.m_type;
        m_typeName = other.m_typeName;
        m_flags = other.m_flags;
        m_prefix = other.m_prefix;
        m_suffix = other.m_suffix;
        m_number = other.m_number;
        m_extension = other.m_extension;
    }
    return *this;
}

APhoneRecord::~APhoneRecord() = default;

int APhoneRecord::Compare(const MObject* other) const {
    // The cast is unchecked: `other` must be a non-null APhoneRecord.
    const auto* o = static_cast<const APhoneRecord*>(other);
    return CompareRecordItemTypes(m_type, m_typeName, o->m_type, o->m_typeName);
}

MObject* APhoneRecord::NewInstance() const { return new APhoneRecord(); }

// The depth is ignored: all seven fields are copied either way.
MObject* APhoneRecord::Copy(int) const { return new APhoneRecord(*this); }
