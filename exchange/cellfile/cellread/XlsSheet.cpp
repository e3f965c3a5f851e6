// An Excel workbook's first sheet with libfreexl (XlsSheet.h). libfreexl copies the texts of a
// workbook's records (labels, number formats, sheet names) by the lengths the records declare,
// without checking them, so this runs only in the reader program, which the import/export
// library merely listens to.
#include "exchange/cellfile/cellread/XlsSheet.h"

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace cellfile {
namespace {

using namespace sheetframes;

// The most rows sent (the library's own limit of a sheet).
constexpr uint32_t kMaxSentRows = 1048576;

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

int SendXlsSheet(const char* path, ASheetFrameWriter& out) {
    const void* handle = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_open(path, &handle) != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        return 1;
    }
    if (!out.Size(rows, columns)) return 3;
    for (unsigned int r = 0; r < rows && r < kMaxSentRows; ++r) {
        for (unsigned int c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) != FREEXL_OK) {
                return out.Failed(r) ? 0 : 3;
            }
            if (!out.Cell(r, c, CellText(value))) return 3;
        }
    }
    // The library is not closed: the program ends once the frames are out.
    return out.End() ? 0 : 3;
}

}  // namespace cellfile
