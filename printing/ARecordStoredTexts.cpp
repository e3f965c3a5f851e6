/*
 * Copies the record's texts once, while a scope object lifts the field rights for the length of
 * the constructor.
 */
#include "printing/ARecordStoredTexts.h"

#include "database/MRecord.h"

ARecordStoredTexts::ARecordStoredTexts(MRecord& record) {
    MRecordIgnoreRights scope(record);
    first = record.GetFirstName();
    middle = record.GetMiddleName();
    last = record.GetLastName();
    suffix = record.GetSuffix();
    title = record.GetTitle();
    company = record.GetCompany();
    for (int a = 0; a < 3; ++a) {
        city[a] = record.GetCity(a);
        state[a] = record.GetState(a);
        zip[a] = record.GetZip(a);
    }
    // There are two descriptions for three addresses: description a - 1 belongs to address a, and
    // address 0 has none.
    description[0] = record.GetAddressDescription(0);
    description[1] = record.GetAddressDescription(1);
    firstNote = record.GetFirstNote();
    secondNote = record.GetSecondNote();
}
