/*
 * Turns a field type number into the display text of that field in one contact record.
 * GetRecordFieldText empties both outputs, takes the stored texts once to learn which name and
 * address parts hold anything, and then runs one case. Cases that join several parts place their
 * separators by those stored texts but take the words themselves from the record's accessors.
 * Address lines and date-times go through GetAddressLine and FormatRecordTime, which can also be
 * called on their own.
 */
#include "printing/RecordFieldText.h"

#include <string>

#include "database/MRecord.h"
#include "foundation/CalTime.h"
#include "foundation/MStringArray.h"
#include "printing/AFieldTypes.h"
#include "printing/ARecordStoredTexts.h"

namespace {

// Appends `separator` and `text` when the stored text tells that the field holds anything.
void AppendWhen(MString& out, bool stored, const char* separator, const char* text) {
    // The flag alone decides, not the length of `text`: when a stored field comes back empty from
    // its accessor, the separator is still appended.
    if (!stored) return;
    out += separator;
    out += text;
}

// Puts a comma between the names and none at either end: three categories read "A,B,C", and a
// record without categories gives an empty text.
MString JoinCategories(MRecord& record) {
    MString names;
    for (int i = 0; i < record.GetCategoryCount(); ++i) {
        if (i) names += ',';
        names += record.GetCategory(i);
    }
    return names;
}

// `a` is the address index from 0, used alike for the accessors and the stored arrays. The city is
// assigned, not appended, so whatever `out` held is gone. With no state stored, "Boston" and
// "02110" give "Boston 02110" with a single space.
void CityStateZip(MRecord& record, const ARecordStoredTexts& stored, int a, MString& out) {
    out = record.GetCity(a);
    AppendWhen(out, !stored.state[a].IsEmpty(), " ", record.GetState(a));
    AppendWhen(out, !stored.zip[a].IsEmpty(), " ", record.GetZip(a));
}

}  // namespace

MString GetAddressLine(MRecord& record, int line) {
    MStringArray lines;
    lines.SetRefCount(0);
    lines.SplitLines(record.GetAddress(0), 3);
    const MString* text = lines.GetStringAt(line - 1);
    return text ? *text : MString();
}

MString FormatRecordTime(int64_t value, const char* format) {
    // Zero stands for no stored time; without this test it would be formatted like a real one.
    if (value == 0) return MString();
    return MString(CalTime(static_cast<time_t>(value)).Format(format, 40));
}

int GetRecordFieldText(int32_t fieldType, MRecord& record, MString& text, MString& secondText) {
    text = "";
    secondText = "";
    ARecordStoredTexts stored(record);
    bool hasFirst = !stored.first.IsEmpty();
    bool hasMiddle = !stored.middle.IsEmpty();
    bool hasLast = !stored.last.IsEmpty();
    bool hasSuffix = !stored.suffix.IsEmpty();

    switch (fieldType) {
    case kFieldFirstMiddleLast:
    case kFieldFirstMiddleLastSuffix:
        text = record.GetFirstName();
        AppendWhen(text, hasMiddle, " ", record.GetMiddleName());
        AppendWhen(text, hasLast, " ", record.GetLastName());
        if (fieldType == kFieldFirstMiddleLastSuffix)
            AppendWhen(text, hasSuffix, ", ", record.GetSuffix());
        break;
    case kFieldLastCommaFirstMiddle:
        text = record.GetLastName();
        // The comma goes in once if either given name is stored: "Smith,John Q", or "Smith, Q"
        // with only a middle name, whose space is its own separator. A last name alone gets no
        // comma.
        AppendWhen(text, hasFirst || hasMiddle, ",", "");
        AppendWhen(text, hasFirst, "", record.GetFirstName());
        AppendWhen(text, hasMiddle, " ", record.GetMiddleName());
        break;
    case kFieldLastCommaSpaceFirstMiddle:
        text = record.GetLastName();
        AppendWhen(text, hasFirst || hasMiddle, ",", "");
        AppendWhen(text, hasFirst, " ", record.GetFirstName());
        AppendWhen(text, hasMiddle, " ", record.GetMiddleName());
        break;
    case kFieldLastFirstMiddle:
        text = record.GetLastName();
        AppendWhen(text, hasFirst || hasMiddle, " ", "");
        AppendWhen(text, hasFirst, "", record.GetFirstName());
        AppendWhen(text, hasMiddle, " ", record.GetMiddleName());
        break;
    case kFieldFirstMiddle:
        text = record.GetFirstName();
        AppendWhen(text, hasMiddle, " ", record.GetMiddleName());
        break;
    case kFieldFirstLast:
        text = record.GetFirstName();
        AppendWhen(text, hasLast, " ", record.GetLastName());
        break;
    case kFieldCommaSuffix:
        // The result carries its own leading comma, as in ", Jr.", and stays empty without a
        // suffix, so it can follow a name directly.
        AppendWhen(text, hasSuffix, ", ", record.GetSuffix());
        break;
    case kFieldTitle: text = record.GetTitle(); break;
    case kFieldCompany: text = record.GetCompany(); break;
    case kFieldSalutation: text = record.GetSalutation(); break;
    case kFieldSuffix: text = record.GetSuffix(); break;
    case kFieldFirst: text = record.GetFirstName(); break;
    case kFieldMiddle: text = record.GetMiddleName(); break;
    case kFieldLast: text = record.GetLastName(); break;
    case kFieldAddress: text = record.GetAddress(0); break;
    case kFieldAddress2: text = record.GetAddress(1); break;
    case kFieldAddress3: text = record.GetAddress(2); break;
    case kFieldCityStateZip: CityStateZip(record, stored, 0, text); break;
    case kFieldCityStateZip2: CityStateZip(record, stored, 1, text); break;
    case kFieldCityStateZip3: CityStateZip(record, stored, 2, text); break;
    case kFieldCity: text = record.GetCity(0); break;
    case kFieldState: text = record.GetState(0); break;
    case kFieldZip: text = record.GetZip(0); break;
    case kFieldCountry: text = record.GetCountry(0); break;
    case kFieldCity2: text = record.GetCity(1); break;
    case kFieldState2: text = record.GetState(1); break;
    case kFieldZip2: text = record.GetZip(1); break;
    case kFieldCountry2: text = record.GetCountry(1); break;
    case kFieldCity3: text = record.GetCity(2); break;
    case kFieldState3: text = record.GetState(2); break;
    case kFieldZip3: text = record.GetZip(2); break;
    case kFieldCountry3: text = record.GetCountry(2); break;
    // Descriptions are counted from the second address, so description 2 reads index 0 while city
    // 2 above reads index 1.
    case kFieldDescription2: text = record.GetAddressDescription(0); break;
    case kFieldDescription3: text = record.GetAddressDescription(1); break;
    case kFieldAddressLine1: text = GetAddressLine(record, 1); break;
    case kFieldAddressLine2: text = GetAddressLine(record, 2); break;
    case kFieldAddressLine3: text = GetAddressLine(record, 3); break;
    case kFieldFirstNote: text = record.GetFirstNote(); break;
    case kFieldSecondNote: text = record.GetSecondNote(); break;
    case kFieldCategory: text = JoinCategories(record); break;
    // Known types without a text: they still reach the return of 1, so a caller can tell an empty
    // field from a number that is not handled.
    case kFieldBlank:
    case kFieldIgnore: break;
    case kFieldCallCount: text.Format("%d", static_cast<int>(record.GetCallCount())); break;
    case kFieldLastCallDate: text = FormatRecordTime(record.GetLastCall(), "%D"); break;
    case kFieldLastCallTime: text = FormatRecordTime(record.GetLastCall(), "%T %p"); break;
    case kFieldNextCallDate: text = FormatRecordTime(record.GetNextCall(), "%D"); break;
    case kFieldNextCallTime: text = FormatRecordTime(record.GetNextCall(), "%T %p"); break;
    case kFieldNextCall: text = FormatRecordTime(record.GetNextCall(), "%D %T %p"); break;
    case kFieldLastCall: text = FormatRecordTime(record.GetLastCall(), "%D %T %p"); break;
    case kFieldModifiedDate: text = FormatRecordTime(record.GetRecordDate(), "%D %T %p"); break;
    case kFieldPrimaryPhone: text = record.GetPrimaryPhoneNumber(true); break;
    case kFieldPrimaryExtension: text = record.GetPrimaryPhoneExtension(); break;
    case kFieldUserText: text = record.GetUserText(); break;
    default: return 0;
    }
    return 1;
}
