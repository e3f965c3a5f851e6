#pragma once
// How the reader program (cellread/) hands the first sheet of a file to the import/export
// library (ReaderChild.cpp): frames on its standard output, each a tag byte and native 32-bit
// numbers (both ends are built together):
//   'S' rows columns          the sheet's area, first and once
//   'C' row column length     one non-empty cell, then `length` bytes of its text as the
//                             format's library gave it; cells come in increasing row, then
//                             column order
//   'F' row                   the library could not give a cell of this row: the end
//   'E'                       every cell sent
// The program is started afresh for each file, with the format's name and the file's path as
// its arguments; the spreadsheet libraries it runs trust what they read, so whatever a crafted
// file makes them do happens in that process. Its frames are outside bytes like the file's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/cellfile/CellFormat.h"

namespace cellfile::sheetframes {

enum : char { kFrameSize = 'S', kFrameCell = 'C', kFrameFailed = 'F', kFrameEnd = 'E' };

// A cell's text from the libraries is at most 65535 UTF-16 units; as UTF-8 it stays far below.
inline constexpr uint32_t kMaxCellBytes = 1u << 20;

// What one sheet may bring in all: past either, the sheet is taken as damaged where it got to.
inline constexpr int64_t kMaxSheetCells = 16000000;
inline constexpr int64_t kMaxSheetBytes = int64_t{512} << 20;

// The reader program's file name; it is installed beside the import/export library.
inline constexpr char kProgramName[] = "orlotvn-cellread";
// Its first argument: which reader to run.
inline constexpr char kModeXls[] = "xls";
inline constexpr char kModeLotus[] = "lotus";

// The program's side: frames into `fd`, gathered into large writes. A write that fails (the
// library stopped listening) makes every later call fail.
class ASheetFrameWriter {
public:
    explicit ASheetFrameWriter(int fd) : m_fd(fd) {}
    bool Size(uint32_t rows, uint32_t columns);
    // An empty text is no cell; a longer one than kMaxCellBytes is cut there, in whole letters.
    bool Cell(uint32_t row, uint32_t column, std::string_view text);
    bool Failed(uint32_t row);
    bool End();
    // Sends what is gathered.
    bool Flush();

private:
    void U32(uint32_t value);
    bool FlushAbove(size_t size);

    int m_fd;
    std::string m_out;
    bool m_broken = false;
};

// Sends a whole sheet: its area, every non-empty cell, the end.
bool SendGrid(const ACellGrid& grid, ASheetFrameWriter& out);

// The library's side: what the program sent for one sheet.
struct AReceivedSheet {
    ACellGrid grid;  // the cells, decoded with TextCell
    int32_t rows = 0;
    int32_t columns = 0;
    // Rows before this one are whole; rows from it on are past the damage, unless complete.
    int32_t readable = 0;
    bool sized = false;     // the area came
    bool complete = false;  // every cell came, then the end, then nothing more
    bool timedOut = false;  // the program was silent for longer than the wait
};

// Reads frames from `fd` until the end frame and the pipe's end, damage, or a silence longer
// than `waitMilliseconds`; every read is bounded by what the frames still allow.
void ReceiveSheet(int fd, int waitMilliseconds, AReceivedSheet& sheet);

}  // namespace cellfile::sheetframes
