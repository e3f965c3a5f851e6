#pragma once
// The export run as the Export Status window drives it, one record per step, over the whole
// database in name order into `out`, with the columns the export benchmarks use.
#include <string>
#include <vector>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "exchange/AExportJob.h"
#include "exchange/AImportExportDll.h"

inline const std::vector<std::string>& BenchExportColumns() {
    static const std::vector<std::string> columns = {
        "First",         "Last",          "Company",         "Address",  "City",      "Zip/Postal Code", "Country",
        "Phone: Office", "Phone: Home",   "Phone: Mobile",   "Field: Internet", "Category", "First Note"};
    return columns;
}

// The rows written, or an empty `error` left unchanged on success; on failure `error` says
// what went wrong and the rows written so far are returned.
inline int RunBenchExport(const std::string& db, const std::string& out, int format, std::string& error) {
    ADBFileSet files(db.c_str());
    ADatabase database(files);
    if (!database.Open() || !database.SetOrder(0, true)) {
        error = "cannot open the database";
        return 0;
    }
    int total = 0;
    AExportReader reader = MakeListExportReader(nullptr, &database, false, total);
    AExportJob job(theExportLibrary, out, format, kExportFieldNames | kExportRemoveCrLf, false, BenchExportColumns(),
                   AExportSettings{}, total, reader);
    if (!job.Start()) {
        error = "the run does not start";
        return 0;
    }
    while (job.Step()) {
    }
    if (job.End() != AExportJob::AEnd::kFinished) error = "the run did not finish";
    return job.RowsWritten();
}
