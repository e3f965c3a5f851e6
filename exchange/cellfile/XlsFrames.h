#pragma once
// How the workbook reader program (xlsread/orlotvn-xlsread.cpp) hands an Excel workbook's first
// sheet to the import/export library (read_xls.cpp): frames on its standard output, each a tag
// byte and native 32-bit numbers (both ends are built together):
//   'S' rows columns          the sheet's area, first and once
//   'C' row column length     one non-empty cell, then `length` bytes of its text as the
//                             spreadsheet library gave it; cells come in increasing row, then
//                             column order
//   'F' row                   the library could not give a cell of this row: the end
//   'E'                       every cell sent
#include <cstdint>

namespace cellfile::xlsframes {

enum : char { kFrameSize = 'S', kFrameCell = 'C', kFrameFailed = 'F', kFrameEnd = 'E' };

// A cell's text from the library is at most 65535 UTF-16 units; as UTF-8 it stays far below.
inline constexpr uint32_t kMaxCellBytes = 1u << 20;

// The most rows the reader sends (the library's own limit of a sheet).
inline constexpr uint32_t kMaxSentRows = 1048576;

// The reader program's file name; it is installed beside the import/export library.
inline constexpr char kProgramName[] = "orlotvn-xlsread";

}  // namespace cellfile::xlsframes
