// Both ends of the reader program's frames (SheetFrames.h).
#include "exchange/cellfile/sheet/SheetFrames.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TextCase.h"
#include "platform/WriteAll.h"

namespace cellfile::sheetframes {

// ---- the program's side ----

void ASheetFrameWriter::U32(uint32_t value) { m_out.append(reinterpret_cast<const char*>(&value), sizeof value); }

bool ASheetFrameWriter::FlushAbove(size_t size) { return m_out.size() < size || Flush(); }

bool ASheetFrameWriter::Flush() {
    if (!m_broken && !WriteAll(m_fd, m_out)) m_broken = true;
    m_out.clear();
    return !m_broken;
}

bool ASheetFrameWriter::Size(uint32_t rows, uint32_t columns) {
    m_out += kFrameSize;
    U32(rows);
    U32(columns);
    return !m_broken;
}

bool ASheetFrameWriter::Cell(uint32_t row, uint32_t column, std::string_view text) {
    text = text.substr(0, Utf8FitBytes(text, kMaxCellBytes));
    if (text.empty()) return !m_broken;
    m_out += kFrameCell;
    U32(row);
    U32(column);
    U32(static_cast<uint32_t>(text.size()));
    m_out += text;
    return FlushAbove(1u << 16);
}

bool ASheetFrameWriter::Failed(uint32_t row) {
    m_out += kFrameFailed;
    U32(row);
    return Flush();
}

bool ASheetFrameWriter::End() {
    m_out += kFrameEnd;
    return Flush();
}

bool SendGrid(const ACellGrid& grid, ASheetFrameWriter& out) {
    const int32_t rows = grid.RowCount();
    if (!out.Size(static_cast<uint32_t>(rows), static_cast<uint32_t>(grid.ColumnCount()))) return false;
    std::vector<std::string> cells;
    for (int32_t r = 0; r < rows; ++r) {
        grid.ReadRow(r, cells);
        for (size_t c = 0; c < cells.size(); ++c) {
            if (!out.Cell(static_cast<uint32_t>(r), static_cast<uint32_t>(c), cells[c])) return false;
        }
    }
    return out.End();
}

// ---- the library's side ----

namespace {

// Reads from the program's pipe, each read bounded by what is still expected and by how long
// the program may stay silent.
class AFrameReader {
public:
    AFrameReader(int fd, int waitMilliseconds) : m_fd(fd), m_wait(waitMilliseconds) {}

    bool Read(void* to, size_t size) {
        char* p = static_cast<char*>(to);
        while (size > 0) {
            if (!Wait()) return false;
            const ssize_t n = ::read(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool U32(uint32_t& value) { return Read(&value, sizeof value); }
    // True when the pipe ends (the program closed it) within the wait, with nothing more in it.
    bool AtEnd() {
        char extra = 0;
        if (!Wait()) return false;
        ssize_t n = 0;
        do {
            n = ::read(m_fd, &extra, 1);
        } while (n < 0 && errno == EINTR);
        return n == 0;
    }
    bool TimedOut() const { return m_timedOut; }

private:
    bool Wait() {
        if (m_timedOut) return false;
        pollfd in{m_fd, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&in, 1, m_wait);
            if (ready > 0) return true;
            if (ready < 0 && errno == EINTR) continue;
            m_timedOut = ready == 0;
            return false;
        }
    }

    int m_fd;
    int m_wait;
    bool m_timedOut = false;
};

// Takes the frames after the area; returns when the end frame came (setting `complete`) or at
// the first frame that breaks the rules.
void ReceiveCells(AFrameReader& in, AReceivedSheet& sheet) {
    const uint32_t rows = static_cast<uint32_t>(sheet.rows);
    const uint32_t columns = static_cast<uint32_t>(sheet.columns);
    int64_t last = -1;  // row * columns + column of the last cell taken
    int64_t cellCount = 0, byteCount = 0;
    std::string text;
    char tag = 0;
    while (in.Read(&tag, 1)) {
        if (tag == kFrameEnd) {
            sheet.complete = true;
            sheet.readable = sheet.rows;
            return;
        }
        uint32_t row = 0;
        if (!in.U32(row) || row >= rows) return;
        if (tag == kFrameFailed) {
            sheet.readable = static_cast<int32_t>(row);
            return;
        }
        uint32_t column = 0, length = 0;
        if (tag != kFrameCell || !in.U32(column) || !in.U32(length) || column >= columns || length == 0 ||
            length > kMaxCellBytes) {
            return;
        }
        const int64_t at = static_cast<int64_t>(row) * columns + column;
        if (at <= last || ++cellCount > kMaxSheetCells || (byteCount += length) > kMaxSheetBytes) return;
        // Every row before this cell's is whole.
        sheet.readable = static_cast<int32_t>(row);
        text.assign(length, '\0');
        if (!in.Read(text.data(), length)) return;
        if (!sheet.grid.Set(static_cast<int32_t>(row), static_cast<int32_t>(column), TextCell(text))) return;
        last = at;
    }
}

}  // namespace

void ReceiveSheet(int fd, int waitMilliseconds, AReceivedSheet& sheet) {
    sheet = AReceivedSheet();
    AFrameReader in(fd, waitMilliseconds);
    char tag = 0;
    uint32_t rows = 0, columns = 0;
    if (in.Read(&tag, 1) && tag == kFrameSize && in.U32(rows) && in.U32(columns) &&
        rows <= static_cast<uint32_t>(kMaxRows) && columns <= static_cast<uint32_t>(kMaxColumns)) {
        sheet.sized = true;
        sheet.rows = static_cast<int32_t>(rows);
        sheet.columns = static_cast<int32_t>(columns);
        ReceiveCells(in, sheet);
        // After its last frame the program only ends; one that says more, or neither ends nor
        // talks within the wait, went wrong.
        if (sheet.complete && !in.AtEnd()) sheet.complete = false;
    }
    sheet.timedOut = in.TimedOut();
    if (!sheet.complete && sheet.readable > sheet.rows) sheet.readable = sheet.rows;
}

}  // namespace cellfile::sheetframes
