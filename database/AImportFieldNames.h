#pragma once
// The import field table as the record layer sees it. The table itself belongs to the data
// exchange layer (exchange/ImportFieldTable.h, theImportFieldTable), which hands it down at
// start-up; MRecord::SetFieldByName reads field names through it. While no table is installed
// no name matches a row.
#include <cstdint>

// One row: a field type number and the string-table id of its name. A row of two zeros ends a
// table.
struct AImportFieldEntry {
    int32_t type;
    int32_t id;
};

// Field type numbers that assignment by field name gives a meaning to.
enum AImportFieldType : int32_t {
    kImportFirstMiddleLast = 1,
    kImportLastFirstMiddleComma = 2,
    kImportTitle = 3,
    kImportCompany = 4,
    kImportAddress = 5,
    kImportCityStateZip = 6,
    kImportCity = 7,
    kImportState = 8,
    kImportZip = 9,
    kImportCountry = 10,
    kImportFirstNote = 11,
    kImportCategory = 12,
    kImportFirst = 13,
    kImportMiddle = 14,
    kImportLast = 15,
    kImportSalutation = 17,
    kImportFirstMiddle = 18,
    kImportFirstLast = 19,
    kImportBlank = 20,
    kImportIgnore = 21,
    kImportCallCount = 23,
    kImportLastCallDate = 24,
    kImportLastCallTime = 25,
    kImportSecondNote = 26,
    kImportNextCallDate = 29,
    kImportNextCallTime = 30,
    kImportAddress2 = 33,
    kImportCityStateZip2 = 34,
    kImportCity2 = 35,
    kImportState2 = 36,
    kImportZip2 = 37,
    kImportCountry2 = 38,
    kImportAddress3 = 39,
    kImportCityStateZip3 = 40,
    kImportCity3 = 41,
    kImportState3 = 42,
    kImportZip3 = 43,
    kImportCountry3 = 44,
    kImportDescription2 = 45,
    kImportDescription3 = 46,
    kImportAddressLine1 = 47,
    kImportAddressLine2 = 48,
    kImportAddressLine3 = 49,
    kImportPhoneTypeNumber = 50,
    kImportZipCity = 51,
    kImportZipCity2 = 52,
    kImportZipCity3 = 53,
    kImportLastFirstMiddle = 55,
    kImportFieldTypeValue = 56,
    kImportSuffix = 59,
    kImportFirstMiddleLastSuffix = 60,
};

// Installs the table (null removes it); the table must live for the rest of the run.
void SetImportFieldTable(const AImportFieldEntry* table);
const AImportFieldEntry* GetImportFieldTable();
