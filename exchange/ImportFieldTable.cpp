#include "exchange/ImportFieldTable.h"

#include "resources/resource_ids.h"

const AImportFieldEntry theImportFieldTable[kImportFieldCount + 1] = {
    {kImportFirstMiddleLast, IDS_IMPORT_FIRST_MIDDLE_LAST},
    {kImportFirstMiddleLastSuffix, IDS_IMPORT_FIRST_MIDDLE_LAST_SUFFIX},
    {kImportLastFirstMiddleComma, IDS_IMPORT_LAST_FIRST_MIDDLE_COMMA},
    {kImportLastFirstMiddle, IDS_IMPORT_LAST_FIRST_MIDDLE},
    {kImportFirst, IDS_IMPORT_FIRST},
    {kImportMiddle, IDS_IMPORT_MIDDLE},
    {kImportLast, IDS_IMPORT_LAST},
    {kImportFirstMiddle, IDS_IMPORT_FIRST_MIDDLE},
    {kImportFirstLast, IDS_IMPORT_FIRST_LAST},
    {kImportSalutation, IDS_FIELD_SALUTATION},
    {kImportSuffix, IDS_FIELD_SUFFIX},
    {kImportTitle, IDS_FIELD_TITLE},
    {kImportCompany, IDS_FIELD_COMPANY},
    {kImportAddress, IDS_FIELD_ADDRESS},
    {kImportAddressLine1, IDS_IMPORT_ADDRESS_LINE1},
    {kImportAddressLine2, IDS_IMPORT_ADDRESS_LINE2},
    {kImportAddressLine3, IDS_IMPORT_ADDRESS_LINE3},
    {kImportCityStateZip, IDS_IMPORT_CITY_STATE_ZIP},
    {kImportZipCity, IDS_IMPORT_ZIP_CITY},
    {kImportCity, IDS_FIELD_CITY},
    {kImportState, IDS_FIELD_STATE},
    {kImportZip, IDS_FIELD_ZIP},
    {kImportCountry, IDS_FIELD_COUNTRY},
    {kImportFirstNote, IDS_FIELD_FIRST_NOTE},
    {kImportSecondNote, IDS_FIELD_SECOND_NOTE},
    {kImportCallCount, IDS_IMPORT_CALL_COUNT},
    {kImportLastCallDate, IDS_IMPORT_LAST_CALL_DATE},
    {kImportLastCallTime, IDS_IMPORT_LAST_CALL_TIME},
    {kImportNextCallDate, IDS_IMPORT_NEXT_CALL_DATE},
    {kImportNextCallTime, IDS_IMPORT_NEXT_CALL_TIME},
    {kImportCategory, IDS_FIELD_CATEGORY},
    {kImportBlank, IDS_IMPORT_BLANK},
    {kImportIgnore, IDS_IMPORT_IGNORE},
    {kImportDescription2, IDS_FIELD_DESCRIPTION2},
    {kImportAddress2, IDS_FIELD_ADDRESS2},
    {kImportCityStateZip2, IDS_IMPORT_CITY_STATE_ZIP2},
    {kImportZipCity2, IDS_IMPORT_ZIP_CITY2},
    {kImportCity2, IDS_FIELD_CITY2},
    {kImportState2, IDS_FIELD_STATE2},
    {kImportZip2, IDS_FIELD_ZIP2},
    {kImportCountry2, IDS_FIELD_COUNTRY2},
    {kImportDescription3, IDS_FIELD_DESCRIPTION3},
    {kImportAddress3, IDS_FIELD_ADDRESS3},
    {kImportCityStateZip3, IDS_IMPORT_CITY_STATE_ZIP3},
    {kImportZipCity3, IDS_IMPORT_ZIP_CITY3},
    {kImportCity3, IDS_FIELD_CITY3},
    {kImportState3, IDS_FIELD_STATE3},
    {kImportZip3, IDS_FIELD_ZIP3},
    {kImportCountry3, IDS_FIELD_COUNTRY3},
    {kImportPhoneTypeNumber, IDS_IMPORT_PHONE_TYPE_NUMBER},
    {kImportFieldTypeValue, IDS_IMPORT_FIELD_TYPE_VALUE},
    {0, 0},
};

void InstallImportFieldTable() { SetImportFieldTable(theImportFieldTable); }

namespace {
[[maybe_unused]] const bool s_installed = (InstallImportFieldTable(), true);
}  // namespace
