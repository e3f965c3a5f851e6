// Excel workbooks (BIFF inside an OLE2 compound file), read with libfreexl in a program of its
// own: the first worksheet, every cell as text. freexl hands texts over as UTF-8 whatever code
// page the workbook names, and dates as "YYYY-MM-DD".
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/XlsFrames.h"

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

// libfreexl also copies the texts of a workbook's records (labels, number formats, sheet names)
// by the lengths the records declare, without checking them against the record, so a crafted
// workbook can make it read past its own buffers wherever the stream holds such a record. It
// parses the whole stream at open, so the library runs in a program of its own
// (xlsread/orlotvn-xlsread.cpp), started afresh for each workbook: it opens the workbook and
// sends the first sheet's cells over a pipe in the frames of XlsFrames.h, and this process
// takes only what the framing allows. A reader that dies, sends anything else, or says
// nothing for longer than the wait below ends the workbook where its cells ended.
//
// The reader is a program of its own, started with posix_spawn, rather than a fork of this
// process: a fork of a program with threads copies locks (the allocator's, a library's) that
// another thread may hold at that moment, and the copy could wait on them for ever.
using namespace xlsframes;

// How long the reader may stay silent: the library parses the whole workbook before the first
// frame. ORLOTVN_XLS_WAIT_SECONDS (1 to 3600) changes it.
int ReaderWaitMilliseconds() {
    int seconds = 30;
    if (const char* text = std::getenv("ORLOTVN_XLS_WAIT_SECONDS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1 && value <= 3600) seconds = static_cast<int>(value);
    }
    return seconds * 1000;
}

// The reader program: beside this library (the install's private library directory, or the
// build's bin directory), else beside the program. Never searched for on PATH.
std::string ReaderProgram() {
    auto inDirectory = [](std::string directory) -> std::string {
        if (directory.empty() || directory.front() != '/') return {};
        const std::string path = directory + "/" + kProgramName;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return {};
        return path;
    };
    auto directoryOf = [](const std::string& file) {
        const size_t slash = file.rfind('/');
        return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
    };
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&MakeXlsReader), &info) != 0 && info.dli_fname) {
        char resolved[PATH_MAX];
        if (::realpath(info.dli_fname, resolved)) {
            std::string found = inDirectory(directoryOf(resolved));
            if (!found.empty()) return found;
        }
    }
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = '\0';
    return inDirectory(directoryOf(exe));
}

// Starts the reader on the workbook with its standard output on `out`; -1 when it cannot run.
pid_t StartReader(const std::string& program, const std::string& workbook, int out) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    // What the library or a sanitizer says about a bad workbook is of no use to the user.
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    // The program's signal handling (its quit requests, a test driver's) is not the reader's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = program;
    std::string argument = workbook;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

// Reads the reader's frames from a pipe, each read bounded by what is still expected and by
// how long the reader may stay silent.
class AFrameReader {
public:
    AFrameReader(int fd, int waitMilliseconds) : m_fd(fd), m_wait(waitMilliseconds) {}

    bool Read(void* to, size_t size) {
        char* p = static_cast<char*>(to);
        while (size > 0) {
            if (!Wait()) return false;
            ssize_t n = ::read(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool U32(uint32_t& value) { return Read(&value, sizeof value); }
    // True when the pipe ends (the reader closed it) within the wait, with nothing more in it.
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

class AXlsReader : public ACellReader {
public:
    bool Open(const std::string& path) override {
        if (!XlsDirectoryIsSafe(path)) return false;
        const std::string program = ReaderProgram();
        if (program.empty()) return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        // The write end goes to the reader's standard output: never one of the three itself.
        if (fds[1] <= STDERR_FILENO) {
            const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(fds[1]);
            if (moved < 0) {
                ::close(fds[0]);
                return false;
            }
            fds[1] = moved;
        }
        const pid_t child = StartReader(program, path, fds[1]);
        ::close(fds[1]);
        if (child < 0) {
            ::close(fds[0]);
            return false;
        }
        AFrameReader in(fds[0], ReaderWaitMilliseconds());
        const bool sized = Receive(in);
        // After its last frame the reader only ends; one that says more, or neither ends nor
        // talks within the wait, is stopped like one whose frames went wrong.
        if (m_complete && !in.AtEnd()) m_complete = false;
        ::close(fds[0]);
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
    // Takes the reader's frames; false when not even the sheet's area came.
    bool Receive(AFrameReader& in) {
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
            if (!m_grid.Set(static_cast<int32_t>(row), static_cast<int32_t>(column), TextCell(text))) return true;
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
