#pragma once
// What a contact record asks of the open database while it searches itself or learns the
// database's type names. The record-access object implements it; the record only holds a
// reference for the duration of one call.
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class MRecord;

class ARecordLookup {
public:
    virtual ~ARecordLookup() = default;
    // The text the current sort order files the record under (company, title or last name),
    // upper-cased.
    virtual MString GetSortText(MRecord& record) = 0;
    // Clear `names` and fill it with the database's telephone-type names, resp. user-field
    // type names, in their display order.
    virtual void GetPhoneTypeNames(MStringArray& names) = 0;
    virtual void GetFieldTypeNames(MStringArray& names) = 0;
};
