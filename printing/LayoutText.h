#pragma once
// The layout language: free texts in which field tags stand in square brackets, such as
// "[FIRST][MIDDLE][LAST]" on one line and "[CITY], [STATE][ZIP/POSTAL CODE]" on the next.
// Label layouts, label texts, envelope address layouts, clipboard and paste layouts and the
// DDE layout request all use it.
//
// A record's values are never read as layout text: a value holding "[", "]" or the text of a
// tag is printed as it is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "database/ARecordParts.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class ARecordLookup;
class MRecord;

// One row of the tag table: a field type number and the string-table id of its text.
struct AFieldTagEntry {
    int32_t type;
    int32_t id;
};

inline constexpr int kFieldTagCount = 42;
// The tags that the layout dialogs offer, in the order of their Database Fields lists (row 0
// must stay "newline": the dialogs insert a line break for it), ended by a row of two zeros.
extern const AFieldTagEntry theFieldTagTable[kFieldTagCount + 1];

// "[" + the text of string `id` upper-cased + "]".
MString GetFieldTag(int32_t id);
// The tags of one telephone type ("[PHONE: HOME]", "[PHONE: HOME EXT]") and of one user-field
// type ("[FIELD: BIRTHDAY]").
MString GetPhoneTag(const char* typeName);
MString GetPhoneExtensionTag(const char* typeName);
MString GetUserFieldTag(const char* typeName);

// The entries of a Database Fields list: the text of every tag table row in table order; then,
// with a database, "Phone: name" and "Phone: name Ext" for each telephone type and
// "Field: name" for each user-field type. Appended to `entries`.
void BuildFieldTagEntries(ARecordLookup* database, MStringArray& entries);
// What inserting list entry `index` (text `entryText`) puts into a layout: a line break for
// entry 0, "[" + the text upper-cased + "]" for any other; nothing for no entry (index < 0).
MString GetFieldTagInsertText(int index, const char* entryText);

// Fills `layout` for one record into `out`. Returns 1 when the merged text has at most
// `size` characters and was stored, 0 when it is longer (`out` is left as it was).
// `database` supplies the telephone-type and user-field-type names, so that the tags of types
// the record lacks are emptied; with null they stay as text.
int MergeLayoutText(ARecordLookup* database, MString& out, int size, MRecord& record,
                    const char* layout);

// One layout merged for many records, as MergeLayoutText merges it for each: the tags it holds
// are looked for once, the database's type names read once, and what the tags and the bracket
// rules make of the layout is kept for each pattern of empty values met, so that a record only
// has its values put in.
class APreparedLayout {
public:
    APreparedLayout(ARecordLookup* database, const char* layout);
    ~APreparedLayout();
    APreparedLayout(const APreparedLayout&) = delete;
    APreparedLayout& operator=(const APreparedLayout&) = delete;

    // What of a record the layout shows besides its main fields.
    ARecordParts Parts() const;
    // The text of `record` into `out` when it has at most `size` characters; false (`out` left
    // as it was) when it is longer.
    bool Merge(std::string& out, size_t size, MRecord& record);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Reads the layout kept in section `section` of `ini` (the program INI file by default): the
// values of the keys made of digits in file order, each followed by CR-LF. True when `out`
// was set: from the section when it holds such a key, else from `defaultText` when one is
// given; otherwise false and `out` is left as it was.
bool ReadLayoutText(const char* section, MString& out, const char* defaultText);
bool ReadLayoutText(const MIniFile& ini, const char* section, MString& out,
                    const char* defaultText);
// Stores `text` as section `section` of `ini`, one line per key "0", "1", ..., replacing the
// whole section in one write. False when the file cannot be written.
bool WriteLayoutText(const MIniFile& ini, const char* section, const char* text);

// The built-in label layout: name, company, street, "[CITY], [STATE][ZIP/POSTAL CODE]" and
// country on five lines, without a line end after the last.
void BuildDefaultLabelLayout(MString& out);

// The decimal number in `text` times `scale`, read with the decimal separator of the
// international settings; 0 for a text over 60 characters, without digits or negative.
// The fraction keeps 1 to 4 digits by the scale (below 100, 1000, 10000, else 4), cut, not
// rounded.
int32_t ParseDecimal(const char* text, int32_t scale);
// Hundredths of a centimetre to hundredths of an inch: (value * 3937 + 5) / 10000.
int32_t CentimetersToInches(int32_t value);
