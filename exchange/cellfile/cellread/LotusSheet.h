#pragma once
// The Lotus family's first sheet, converted with libwps in the calling process: the reader
// program runs it for the import/export library, the fuzz target runs it directly.
#include <string>

#include "exchange/cellfile/CellFormat.h"

namespace cellfile {

// Reads the first sheet of the worksheet at `path` into `grid`, each cell's bytes passed
// through `cellText`. False when it is not a worksheet libwps reads, or is damaged.
bool ReadLotusSheet(const std::string& path, ACellGrid& grid,
                    std::string (*cellText)(std::string_view) = TextCell);

}  // namespace cellfile
