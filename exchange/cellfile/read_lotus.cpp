// Lotus 1-2-3 worksheets (.wks, .wk1, .wk3, .wk4), Symphony worksheets and Quattro Pro
// notebooks (.wq1, .wq2, .wb1, ...), read with libwps in the reader program
// (cellread/LotusSheet.cpp), started afresh for each file (ReaderChild.h): a crafted file can
// keep libwps busy for a long time or make it fail, and neither may hang or end the program.
// The program converts the whole first sheet before it sends a cell, so anything short of every
// cell and a clean end is a file that could not be read. ORLOTVN_LOTUS_WAIT_SECONDS changes how
// long the reader may stay silent.
#include <sys/stat.h>

#include <memory>
#include <string>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/ReaderChild.h"
#include "exchange/cellfile/cellread/LotusSheet.h"
#include "platform/WholeFile.h"

namespace cellfile {
namespace {

class ALotusReader : public AChildSheetReader {
public:
    ALotusReader() : AChildSheetReader(sheetframes::kModeLotus, "ORLOTVN_LOTUS_WAIT_SECONDS", false) {}
    bool Open(const std::string& path) override {
        {
            // A worksheet is read whole: a regular file within the bound of files read whole.
            MReadFile file;
            if (file.Open(path) != MReadResult::kRead || static_cast<unsigned long long>(file.Status().st_size) > kWholeFileLimit)
                return false;
        }
        return AChildSheetReader::Open(path);
    }
};

}  // namespace

AProbe ProbeLotus(std::string_view head, std::string_view extension) {
    // Every one of these files starts with a beginning-of-file record: type 0, then a length.
    if (head.size() >= 6 && head[0] == 0 && head[1] == 0 && head[3] == 0) return AProbe::kMaybe;
    static constexpr std::string_view kExtensions[] = {".wks", ".wk1", ".wk3", ".wk4", ".wkq", ".wq1",
                                                       ".wq2", ".wb1", ".wb2", ".wb3", ".123", ".wr1"};
    for (std::string_view e : kExtensions) {
        if (extension == e) return AProbe::kMaybe;
    }
    return AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeLotusReader() { return std::make_unique<ALotusReader>(); }

}  // namespace cellfile
