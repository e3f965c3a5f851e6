#pragma once
// The first sheet of an Excel workbook, read with libfreexl and sent as frames.
#include "exchange/cellfile/sheet/SheetFrames.h"

namespace cellfile {

// 0 when every cell went out (or a failed cell was said); non-zero when the workbook could not
// be opened or the frames could not be written.
int SendXlsSheet(const char* path, sheetframes::ASheetFrameWriter& out);

}  // namespace cellfile
