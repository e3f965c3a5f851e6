// Starting the reader program, listening to it and stopping it (ReaderChild.h).
//
// The program is a program of its own, started with posix_spawn, rather than a fork of this
// process: a fork of a program with threads copies locks (the allocator's, a library's) that
// another thread may hold at that moment, and the copy could wait on them for ever.
#include "exchange/cellfile/ReaderChild.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace cellfile {
namespace {

using namespace sheetframes;

// How long the program may stay silent: the libraries parse the whole file before the first
// frame.
int WaitMilliseconds(const char* variable) {
    int seconds = 30;
    if (const char* text = std::getenv(variable)) {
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
    if (::dladdr(reinterpret_cast<void*>(&WaitMilliseconds), &info) != 0 && info.dli_fname) {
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

// Starts the program on `file` with its standard output on `out`; -1 when it cannot run.
pid_t StartReader(const std::string& program, const char* mode, const std::string& file, int out) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    // What a library or a sanitizer says about a bad file is of no use to the user.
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
    std::string modeArgument = mode;
    std::string fileArgument = file;
    char* argv[] = {name.data(), modeArgument.data(), fileArgument.data(), nullptr};
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

}  // namespace

bool AChildSheetReader::Open(const std::string& path) {
    m_sheet = AReceivedSheet();
    const std::string program = ReaderProgram();
    if (program.empty()) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // The write end goes to the program's standard output: never one of the three itself.
    if (fds[1] <= STDERR_FILENO) {
        const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fds[1]);
        if (moved < 0) {
            ::close(fds[0]);
            return false;
        }
        fds[1] = moved;
    }
    const pid_t child = StartReader(program, m_mode, path, fds[1]);
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return false;
    }
    ReceiveSheet(fds[0], WaitMilliseconds(m_waitVariable), m_sheet);
    ::close(fds[0]);
    // A program that went wrong or still talks is stopped; one that sent everything ends itself.
    if (!m_sheet.complete) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that crashed or failed after its last frame is not trusted to have read the
    // file whole; the rows its frames brought whole stay readable where they may.
    if (m_sheet.complete && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) m_sheet.complete = false;
    if (!m_keepWholeRows && !m_sheet.complete) {
        m_sheet = AReceivedSheet();
        return false;
    }
    return m_sheet.sized;
}

bool AChildSheetReader::ReadRow(int32_t row, std::vector<std::string>& cells) {
    cells.clear();
    if (row < 0 || row >= m_sheet.rows) return false;
    // Past the damage: as a library itself answers for a cell it cannot give.
    if (!m_sheet.complete && row >= m_sheet.readable) return false;
    if (row >= m_sheet.grid.RowCount()) return true;
    return m_sheet.grid.ReadRow(row, cells);
}

}  // namespace cellfile
