#pragma once
// The report of a failed engine call: the operation number names the call site; with the
// result it forms the code "operation-RESULT" (result in hexadecimal) that is stored as the
// program setting "BDEError" and heads the message shown to the user.
#include <string>

#include "engine/IdapiTypes.h"

// Returns `result` unchanged; 0 does nothing. Otherwise records the code and shows the text.
DbiResult ReportBdeError(unsigned operation, DbiResult result);

// The text ReportBdeError shows for a non-zero result (its code, ": " and the explanation).
std::string BdeErrorText(unsigned operation, DbiResult result);

// Reports a table whose stored fields differ from the ones the program describes for it: the
// engine's damaged result (0x2F01) under `operation`, with the table and the field named.
DbiResult ReportDamagedTable(unsigned operation, const std::string& table, const std::string& field);
