#include "printing/ARecordStoredTexts.h"

#include "database/MRecord.h"

namespace {
// Puts the record's ignore-rights flag back however the reading ends.
struct IgnoreRightsScope {
    explicit IgnoreRightsScope(MRecord& r) : record(r), previous(r.SetIgnoreRights(1)) {}
    ~IgnoreRightsScope() { record.SetIgnoreRights(previous); }
    MRecord& record;
    int previous;
};
}  // namespace

ARecordStoredTexts::ARecordStoredTexts(MRecord& record) {
    IgnoreRightsScope scope(record);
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
    description[0] = record.GetAddressDescription(0);
    description[1] = record.GetAddressDescription(1);
    firstNote = record.GetFirstNote();
    secondNote = record.GetSecondNote();
}
