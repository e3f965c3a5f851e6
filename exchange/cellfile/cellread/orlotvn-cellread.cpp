// orlotvn-cellread: the reader program of the import/export library. Started as
// `orlotvn-cellread <format> <file>` for every workbook or worksheet the library opens in a
// format whose library trusts what it reads ("xls": libfreexl; "lotus": libwps), it reads the
// file's first sheet and writes its cells to standard output in the frames of
// sheet/SheetFrames.h. Whatever a crafted file makes those libraries do (read past a buffer,
// crash, run for ever) happens in this process, which the library only listens to and stops.
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "exchange/cellfile/cellread/LotusSheet.h"
#include "exchange/cellfile/cellread/XlsSheet.h"
#include "exchange/cellfile/sheet/SheetFrames.h"

namespace {

using namespace cellfile;
using namespace cellfile::sheetframes;

// The library decodes every cell it receives (TextCell): the cells go out as the file has them.
std::string AsGiven(std::string_view bytes) { return std::string(bytes); }

int SendLotusSheet(const char* path, ASheetFrameWriter& out) {
    ACellGrid grid;
    if (!ReadLotusSheet(path, grid, AsGiven)) return 1;
    return SendGrid(grid, out) ? 0 : 3;
}

}  // namespace

// Built with the address sanitizer (the sanitizer and fuzz builds), a crafted file ends this
// program with a report nobody reads (its error output is discarded): not symbolizing it saves
// seconds per file.
extern "C" const char* __asan_default_options() { return "symbolize=0"; }

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    ASheetFrameWriter out(STDOUT_FILENO);
    int status = 2;
    if (std::strcmp(argv[1], kModeXls) == 0) status = SendXlsSheet(argv[2], out);
    else if (std::strcmp(argv[1], kModeLotus) == 0) status = SendLotusSheet(argv[2], out);
    // Nothing of the libraries is needed any more; the library waits for this end.
    ::_exit(status);
}
