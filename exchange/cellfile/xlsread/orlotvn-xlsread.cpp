// orlotvn-xlsread: reads the Excel workbook named by its one argument with libfreexl and writes
// the first sheet's cells to standard output in the frames of XlsFrames.h. The import/export
// library starts it, beside which it is installed, for every workbook it opens: libfreexl
// copies the texts of a workbook's records (labels, number formats, sheet names) by the
// lengths the records declare, without checking them, so whatever a crafted workbook makes it
// do happens in this process, which the library only listens to.
#include <freexl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/cellfile/XlsFrames.h"

namespace {

using namespace cellfile::xlsframes;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutU32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

// Numbers in their shortest exact form; texts and dates as the library gives them (UTF-8;
// dates as "YYYY-MM-DD"). The library decodes them; the reading side checks them again.
std::string CellText(const FreeXL_CellValue& value) {
    char number[64];
    switch (value.type) {
    case FREEXL_CELL_INT:
        std::snprintf(number, sizeof number, "%d", value.value.int_value);
        return number;
    case FREEXL_CELL_DOUBLE:
        std::snprintf(number, sizeof number, "%.15g", value.value.double_value);
        return number;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? std::string(value.value.text_value) : std::string();
    default: return {};
    }
}

}  // namespace

// Built with the address sanitizer (the sanitizer and fuzz builds), a crafted workbook ends this
// program with a report nobody reads (its error output is discarded): not symbolizing it
// saves seconds per workbook.
extern "C" const char* __asan_default_options() { return "symbolize=0"; }

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = STDOUT_FILENO;
    std::string out;
    auto flush = [&](size_t atLeast) {
        if (out.size() >= atLeast) {
            if (!WriteAll(fd, out.data(), out.size())) ::_exit(3);
            out.clear();
        }
    };
    const void* handle = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_open(argv[1], &handle) != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        return 1;
    }
    out += kFrameSize;
    PutU32(out, rows);
    PutU32(out, columns);
    bool failed = false;
    for (unsigned int r = 0; r < rows && r < kMaxSentRows && !failed; ++r) {
        for (unsigned int c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) != FREEXL_OK) {
                out += kFrameFailed;
                PutU32(out, r);
                failed = true;
                break;
            }
            std::string text = CellText(value);
            if (text.empty()) continue;
            if (text.size() > kMaxCellBytes) text.resize(kMaxCellBytes);
            out += kFrameCell;
            PutU32(out, r);
            PutU32(out, c);
            PutU32(out, static_cast<uint32_t>(text.size()));
            out += text;
            flush(1u << 16);
        }
    }
    if (!failed) out += kFrameEnd;
    flush(0);
    // Nothing of the library is needed any more; the reading side waits for this end.
    ::_exit(0);
}
