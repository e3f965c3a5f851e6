#pragma once
// The formats whose libraries trust what they read (Excel workbooks, the Lotus family) are read
// by the reader program (cellread/, sheet/SheetFrames.h) in a child process, started afresh for
// each file, so that a crafted file can neither take the program down nor keep it waiting: the
// child is stopped once it has been silent for longer than its wait, and what it sent is taken
// only as far as its frames allow.
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/sheet/SheetFrames.h"

namespace cellfile {

class AChildSheetReader : public ACellReader {
public:
    // `mode` names the reader to run in the program; `waitVariable` the environment variable
    // that changes how long it may stay silent (1 to 3600 seconds, 30 when unset). With
    // `keepWholeRows`, the rows that came whole before a child died or went wrong can still be
    // read (the rest cannot); without it, anything short of every cell fails the open.
    AChildSheetReader(const char* mode, const char* waitVariable, bool keepWholeRows)
        : m_mode(mode), m_waitVariable(waitVariable), m_keepWholeRows(keepWholeRows) {}

    bool Open(const std::string& path) override;
    int32_t RowCount() const override { return m_sheet.rows; }
    int32_t ColumnCount() const override { return m_sheet.columns; }
    bool ReadRow(int32_t row, std::vector<std::string>& cells) override;

private:
    const char* m_mode;
    const char* m_waitVariable;
    bool m_keepWholeRows;
    sheetframes::AReceivedSheet m_sheet;
};

}  // namespace cellfile
