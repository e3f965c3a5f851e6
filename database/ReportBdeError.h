#pragma once
// The report of a failed engine call: the operation number names the call site; with the
// result it forms the code "operation-RESULT" (result in hexadecimal) that is stored as the
// program setting "BDEError" and heads the message shown to the user.
#include <string>

#include "engine/IdapiTypes.h"

// The texts of the engine's last failure of this thread, whole however long (a path deep in
// folders): its detail (the words of the storage layer, the code text of DbiGetErrorInfo) and
// one of its error contexts (kEcDirName, ...). Empty when there is none.
std::string EngineErrorDetail();
std::string EngineErrorContext(int16_t context);

// Returns `result` unchanged; 0 does nothing. Otherwise records the code and shows the text.
DbiResult ReportBdeError(unsigned operation, DbiResult result);

// The text ReportBdeError shows for a non-zero result (its code, ": " and the explanation).
std::string BdeErrorText(unsigned operation, DbiResult result);

// Reports a table whose stored fields differ from the ones the program describes for it: the
// engine's damaged result (0x2F01) under `operation`, with the table and the field named.
DbiResult ReportDamagedTable(unsigned operation, const std::string& table, const std::string& field);

// While one lives (on this thread), failed engine calls are neither shown nor recorded, only
// answered: the upkeep of the windows (which commands are enabled, the rows painted, the
// refresh after another program's change) reads without anybody having asked for it, and a
// message it raised would be raised again by the same upkeep once it was answered. What the
// upkeep could not read shows as such (a command disabled, a row marked deleted).
class AQuietReports {
public:
    AQuietReports();
    ~AQuietReports();
    AQuietReports(const AQuietReports&) = delete;
    AQuietReports& operator=(const AQuietReports&) = delete;
    static bool Active();
};
