#pragma once
// The fixed field names of imports, in the order of the Import dialog's field list: each a
// field type number and the string-table id of its name, ended by a row of two zeros. The
// same names serve assignment by field name (MRecord::SetFieldByName) and the DDE "[SET("
// command.
#include "database/AImportFieldNames.h"

inline constexpr int kImportFieldCount = 51;
extern const AImportFieldEntry theImportFieldTable[kImportFieldCount + 1];

// Hands the table to the record layer. Linking this file does it at start-up as well; calling
// it again is harmless.
void InstallImportFieldTable();
