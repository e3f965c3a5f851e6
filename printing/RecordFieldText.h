#pragma once
// The text of one field of a contact record by field type number (AFieldTypes.h), as the List
// window's columns and the export show it. Texts come through the record's rights-checked
// accessors: a field the current user may not see gives an empty text.
#include <cstdint>
#include <ctime>

#include "foundation/MString.h"

class MRecord;

// Sets `text` to the field's text and returns 1 for a known field type; an unknown type gives
// 0. Both texts are emptied first; `secondText` is never filled.
int GetRecordFieldText(int32_t fieldType, MRecord& record, MString& text, MString& secondText);

// Line `line` (1 to 3) of the main street address: CR, CR-LF and LF each end a line and a
// final empty line does not count; line 3 is the third line with everything after it, line
// breaks included. Empty when the address has fewer lines.
MString GetAddressLine(MRecord& record, int line);

// A stored date-time value through the date-time formats ("%D", "%T %p", ...); empty for 0.
MString FormatRecordTime(int64_t value, const char* format);
