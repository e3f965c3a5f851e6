// The Lotus family's conversion (libwps and our bounded generator) on hostile bytes, in this
// process so that the fuzzer sees its coverage and the sanitizers its faults; the import reads
// these files through the same code in its reader program.
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/cellfile/cellread/LotusSheet.h"
#include "fuzz/FuzzTempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::PrivateFile("lotus-sheet", "input.wk1");
    if (!fuzzsupport::WriteInput(path, data, size)) return 0;
    cellfile::ACellGrid grid;
    if (cellfile::ReadLotusSheet(path, grid)) {
        std::vector<std::string> cells;
        for (int32_t r = 0; r < grid.RowCount(); ++r) grid.ReadRow(r, cells);
    }
    return 0;
}
