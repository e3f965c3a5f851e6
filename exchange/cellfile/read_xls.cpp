// Excel workbooks (BIFF inside an OLE2 compound file), read with libfreexl in a child process:
// the first worksheet, every cell as text. freexl hands texts over as UTF-8 whatever code page
// the workbook names, and dates as "YYYY-MM-DD".
#include <fcntl.h>
#include <freexl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "exchange/cellfile/CellFormat.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ORLOTVN_XLS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ORLOTVN_XLS_SANITIZED)
#define ORLOTVN_XLS_SANITIZED 1
#endif
#ifdef ORLOTVN_XLS_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace cellfile {
namespace {

constexpr char kOle2Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// libfreexl finds the workbook stream by walking the entries of the compound file's first
// directory sector, and hands each entry's name to iconv with the length the entry declares,
// unchecked. An entry holds at most 64 bytes of name, so a larger length makes the library read
// past the entry and past its sector buffer on the stack. The library also reads a file without
// the compound file's signature as a bare BIFF2-4 stream, whose text records it copies by their
// declared lengths without checking them against the record; such files are read by our own
// reader instead (read_biff.cpp), so they never reach it.
//
// True when `path` is a compound file whose first directory sector, found as the library finds
// it, can be read whole and names no entry longer than an entry holds. This looks at the same
// bytes the library will look at: a file it would refuse for a short read is refused here too.
bool XlsDirectoryIsSafe(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    unsigned char header[512];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
    if (std::string_view(reinterpret_cast<const char*>(header), 8) != std::string_view(kOle2Signature, 8)) {
        return false;
    }
    const uint16_t sectorShift = Le16(header + 30);
    if (sectorShift != 9 && sectorShift != 12) return false;  // the library refuses these itself
    const uint32_t sectorSize = 1u << sectorShift;
    // The library seeks to (sector + 1) * size in unsigned 32-bit arithmetic; so does this, so
    // that a wrapped position names the same bytes.
    const uint32_t where = (Le32(header + 48) + 1u) * sectorSize;
    if (std::fseek(file.get(), static_cast<long>(where), SEEK_SET) != 0) return false;
    unsigned char sector[4096];
    if (std::fread(sector, 1, sectorSize, file.get()) != sectorSize) return false;
    constexpr uint32_t kEntrySize = 128;
    constexpr uint16_t kNameBytes = 64;
    for (uint32_t entry = 0; entry < sectorSize / kEntrySize; ++entry) {
        if (Le16(sector + entry * kEntrySize + kNameBytes) > kNameBytes) return false;
    }
    return true;
}

// Values as the program shows them: numbers in their shortest exact form, texts and dates as
// the library gives them (UTF-8; dates as "YYYY-MM-DD").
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
        return value.value.text_value ? TextCell(value.value.text_value) : std::string();
    default: return {};
    }
}

// libfreexl also copies the texts of a workbook's records (labels, number formats, sheet names)
// by the lengths the records declare, without checking them against the record, so a crafted
// workbook can make it read past its own buffers wherever the stream holds such a record. It
// parses the whole stream at open, so the library runs in a child process of its own: the
// child opens the workbook and sends the first sheet's cells over a pipe, and this process
// takes only what the framing below allows. A child that dies or sends anything else ends the
// workbook where its cells ended.
//
// Frames, each a tag byte and native 32-bit numbers (both ends are this library):
//   'S' rows columns          the sheet's area, first and once
//   'C' row column length     one non-empty cell, then `length` bytes of UTF-8; cells come in
//                             increasing row, then column order
//   'F' row                   the library could not give a cell of this row: the end
//   'E'                       every cell sent
enum : char { kFrameSize = 'S', kFrameCell = 'C', kFrameFailed = 'F', kFrameEnd = 'E' };

// A cell's text from the library is at most 65535 UTF-16 units; as UTF-8, even read as
// Windows-1252 first, it stays far below this.
constexpr uint32_t kMaxCellBytes = 1u << 20;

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

// The child: everything the library does happens here. Ends with _exit, never returning into
// the caller's code.
[[noreturn]] void SendWorkbook(const std::string& path, int fd) {
    // The program's own signal handlers (the quit requests it turns into events, a test
    // driver's crash handling) belong to the program; a signal here ends this child alone.
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    }
#ifdef ORLOTVN_XLS_SANITIZED
    // Likewise the sanitizer's last call before it ends a process that read out of bounds: the
    // report is the library's, and the parent sees only that this child died.
    __sanitizer_set_death_callback(nullptr);
#endif
    std::string out;
    auto flush = [&](size_t atLeast) {
        if (out.size() >= atLeast) {
            if (!WriteAll(fd, out.data(), out.size())) ::_exit(2);
            out.clear();
        }
    };
    const void* handle = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        ::_exit(1);
    }
    out += kFrameSize;
    PutU32(out, rows);
    PutU32(out, columns);
    bool failed = false;
    for (unsigned int r = 0; r < rows && r < static_cast<unsigned int>(kMaxRows) && !failed; ++r) {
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
    ::_exit(0);
}

// Reads the child's frames from a pipe, each read bounded by what is still expected.
class AFrameReader {
public:
    explicit AFrameReader(int fd) : m_fd(fd) {}

    bool Read(void* to, size_t size) {
        char* p = static_cast<char*>(to);
        while (size > 0) {
            ssize_t n = ::read(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool U32(uint32_t& value) { return Read(&value, sizeof value); }

private:
    int m_fd;
};

class AXlsReader : public ACellReader {
public:
    bool Open(const std::string& path) override {
        if (!XlsDirectoryIsSafe(path)) return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (child == 0) {
            ::close(fds[0]);
            SendWorkbook(path, fds[1]);
        }
        ::close(fds[1]);
        const bool sized = Receive(fds[0]);
        ::close(fds[0]);
        // The child may still be running when the frames went wrong; it has nothing to finish.
        if (!m_complete) ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (m_complete && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) m_complete = false;
        if (!m_complete && m_readable > m_rows) m_readable = m_rows;
        return sized;
    }

    int32_t RowCount() const override { return m_rows; }
    int32_t ColumnCount() const override { return m_columns; }

    bool ReadRow(int32_t row, std::vector<std::string>& cells) override {
        cells.clear();
        if (row < 0 || row >= m_rows) return false;
        // Past the damage: as the library itself answers for a cell it cannot give.
        if (!m_complete && row >= m_readable) return false;
        if (row >= m_grid.RowCount()) return true;
        return m_grid.ReadRow(row, cells);
    }

private:
    // Takes the child's frames; false when not even the sheet's area came.
    bool Receive(int fd) {
        AFrameReader in(fd);
        char tag = 0;
        uint32_t rows = 0, columns = 0;
        if (!in.Read(&tag, 1) || tag != kFrameSize || !in.U32(rows) || !in.U32(columns)) return false;
        if (rows > static_cast<uint32_t>(kMaxRows) || columns > static_cast<uint32_t>(kMaxColumns)) return false;
        m_rows = static_cast<int32_t>(rows);
        m_columns = static_cast<int32_t>(columns);
        m_readable = 0;
        int64_t last = -1;  // row * columns + column of the last cell taken
        std::string text;
        while (in.Read(&tag, 1)) {
            if (tag == kFrameEnd) {
                m_complete = true;
                m_readable = m_rows;
                return true;
            }
            uint32_t row = 0;
            if (!in.U32(row) || row >= rows) return true;
            if (tag == kFrameFailed) {
                m_readable = static_cast<int32_t>(row);
                return true;
            }
            uint32_t column = 0, length = 0;
            if (tag != kFrameCell || !in.U32(column) || !in.U32(length) || column >= columns ||
                length == 0 || length > kMaxCellBytes) {
                return true;
            }
            const int64_t at = static_cast<int64_t>(row) * columns + column;
            if (at <= last) return true;
            // Every row before this cell's is whole.
            m_readable = static_cast<int32_t>(row);
            text.assign(length, '\0');
            if (!in.Read(text.data(), length)) return true;
            if (!m_grid.Set(static_cast<int32_t>(row), static_cast<int32_t>(column), text)) return true;
            last = at;
        }
        return true;
    }

    ACellGrid m_grid;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    // Rows before this one are whole; rows from it on are past the damage, unless complete.
    int32_t m_readable = 0;
    bool m_complete = false;
};

}  // namespace

AProbe ProbeXls(std::string_view head, std::string_view) {
    // Only compound files: a bare BIFF stream named .xls is read_biff.cpp's (see above).
    return head.starts_with(std::string_view(kOle2Signature, 8)) ? AProbe::kMaybe : AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeXlsReader() { return std::make_unique<AXlsReader>(); }

}  // namespace cellfile
