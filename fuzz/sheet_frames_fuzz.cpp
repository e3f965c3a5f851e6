// The import/export library's reading of its reader program's frames on hostile bytes: the
// program runs libraries on hostile files, so what it sends is taken as hostile too. The
// input stands for its whole output, read from a file in place of the pipe.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/cellfile/sheet/SheetFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("sheet-frames-fuzz", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        return 0;
    }
    cellfile::sheetframes::AReceivedSheet sheet;
    cellfile::sheetframes::ReceiveSheet(fd, 1000, sheet);
    std::vector<std::string> cells;
    for (int32_t r = 0; r < sheet.grid.RowCount() && r < 2000; ++r) sheet.grid.ReadRow(r, cells);
    return 0;
}
