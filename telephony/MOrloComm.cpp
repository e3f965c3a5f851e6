#include "telephony/MOrloComm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MStringArray.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kLineLimit = 1023;         // characters of one line read from the modem
constexpr int kCharacterGapMs = 500;     // a line ends when the modem pauses this long
constexpr int kWriteWaitMs = 1000;       // how long a write waits for the device
constexpr int kTraceLineLimit = 1023;

std::mutex& LockDirMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& LockDirOverride() {
    static std::string directory;
    return directory;
}

int64_t CommNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool BaudToSpeed(int32_t baud, speed_t& speed) {
    static const struct {
        int32_t baud;
        speed_t speed;
    } table[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},
        {150, B150},       {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& row : table) {
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    }
    // Modem speeds the user may pick that the line itself does not run at (14400, 56000):
    // the port runs at the next standard speed above, as a modem's serial side does.
    for (const auto& row : table) {
        if (row.baud > baud && baud > 0) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

// The lock file's name for a device: "LCK.." and the device's name below /dev ('/' in nested
// names such as pts/3 written as '_', so the name stays one file in the lock directory).
std::string LockFileName(const std::string& devicePath) {
    std::string name = devicePath;
    if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
    else name = std::filesystem::path(devicePath).filename().string();
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

// The process id in a lock file's text (ASCII, possibly padded), or 0 when it names none.
pid_t ParseLockPid(const char* text, ssize_t length) {
    long pid = 0;
    for (ssize_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t') continue;
        if (c < '0' || c > '9') break;
        pid = pid * 10 + (c - '0');
        if (pid > 0x7fffffffL) return 0;
    }
    return static_cast<pid_t>(pid);
}

// The process id a lock file names, or 0 when it names none.
pid_t ReadLockPid(const std::string& path) {
    // The lock folder is open to every account: a fifo or a device put under the name must
    // neither hold the modem's thread in open() nor be read as a lock.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    char text[64] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? ParseLockPid(text, n) : 0;
}

bool ProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// How long a lock file that names no process yet counts as taken: another program makes the
// file first and writes its process id into it a moment later.
constexpr int kFreshLockSeconds = 5;

enum class LockState {
    Gone,   // no file under the name
    Held,   // a living program holds the port, or is still writing its lock
    Stale,  // left by a program that has gone, or no lock at all (a fifo, a device, a link)
};
struct LockLook {
    LockState state = LockState::Gone;
    pid_t holder = 0;  // the living holder, where the file names one
};

LockLook LookAtLock(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // A file that cannot even be looked at is another's: the port is not taken from it.
        return {errno == ENOENT ? LockState::Gone : LockState::Held, 0};
    }
    if (!S_ISREG(st.st_mode)) return {LockState::Stale, 0};
    const long long age = static_cast<long long>(::time(nullptr)) - static_cast<long long>(st.st_mtime);
    const bool fresh = age < kFreshLockSeconds && age > -kFreshLockSeconds;
    pid_t pid = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return {LockState::Gone, 0};
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
            char text[64] = {};
            const ssize_t n = ::read(fd, text, sizeof text - 1);
            if (n > 0) pid = ParseLockPid(text, n);
        }
        ::close(fd);
    }
    if (pid > 0) return ProcessAlive(pid) ? LockLook {LockState::Held, pid} : LockLook {LockState::Stale, 0};
    // Empty, unreadable or no number in it: a lock being written now, or one left half made.
    return {fresh ? LockState::Held : LockState::Stale, 0};
}

// The device file a path reaches (the target of a link, the path itself where it does not
// resolve: opening it then says what is wrong).
std::string DeviceOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string device(resolved);
    std::free(resolved);
    return device;
}

std::atomic<int> theDefaultEscapeGuardTime {1000};

// The devices this program's ports have open, by device number (whatever path named them): a
// port refused because another window of this program holds it is told apart from one that
// another program holds.
std::mutex& HeldDevicesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<dev_t>& HeldDevices() {
    static std::vector<dev_t> devices;
    return devices;
}
bool HeldHere(const std::string& devicePath) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    std::lock_guard<std::mutex> guard(HeldDevicesMutex());
    const std::vector<dev_t>& held = HeldDevices();
    return std::find(held.begin(), held.end(), st.st_rdev) != held.end();
}

}  // namespace

// ---- the stop --------------------------------------------------------------------------------

MCommStop::MCommStop() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MCommStop::~MCommStop() {
    if (m_fd >= 0) ::close(m_fd);
}

void MCommStop::SetLocked(bool stopped) {
    if (stopped == m_stopped.load(std::memory_order_relaxed)) return;
    if (m_fd >= 0) {
        if (stopped) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
        } else {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(m_fd, &count, sizeof count);
        }
    }
    m_stopped.store(stopped, std::memory_order_release);
}

void MCommStop::Stop() {
    std::lock_guard<std::mutex> guard(m_mutex);
    SetLocked(true);
}

void MCommStop::Clear() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_abandoned.load(std::memory_order_relaxed)) SetLocked(false);
}

void MCommStop::Abandon() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_abandoned.store(true, std::memory_order_release);
    SetLocked(true);
}

bool MCommStop::Wait(int milliseconds, int fd) const {
    const int64_t deadline = milliseconds < 0 ? -1 : CommNowMs() + milliseconds;
    for (;;) {
        if (IsStopped()) return true;
        pollfd pfd[2] = {{m_fd, POLLIN, 0}, {fd, POLLIN, 0}};
        int left = -1;
        if (deadline >= 0) {
            left = static_cast<int>(std::max<int64_t>(0, deadline - CommNowMs()));
        }
        const int n = ::poll(pfd, 2, left);
        if (IsStopped()) return true;
        if (n > 0 && fd >= 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return false;
        if (n == 0 || (n < 0 && errno != EINTR)) return false;
        if (deadline >= 0 && CommNowMs() >= deadline) return false;
    }
}

// ---- the result table ------------------------------------------------------------------------

const MModemResult theModemResultTable[] = {
    {"OK", "0"},
    {"CONNECT", "1"},
    {"RING", "2"},
    {"NO CARRIER", "3"},
    {"ERROR", "4"},
    {"CONNECT 1200", "5"},
    {"NO DIALTONE", "6"},
    {"BUSY", "7"},
    {"NO ANSWER", "8"},
    {"CONNECT 0600", "9"},
    {"CONNECT 2400", "10"},
    {"CONNECT 4800", "12"},
    {"CONNECT 9600", "13"},
    {"CONNECT 7200", "14"},
    {"CONNECT 19200", "15"},
    {"CONNECT 38400", "28"},
    {"CARRIER 300", "40"},
    {"CARRIER 600", "42"},
    {"CARRIER 1200", "46"},
    {"CARRIER 2400", "47"},
    {"CARRIER 4800", "48"},
    {"CARRIER 7200", "49"},
    {"CARRIER 9600", "50"},
    {"", ""},
};

int MatchModemResult(std::string_view line) {
    std::string upper(line);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const MModemResult* row = theModemResultTable; row->text[0]; ++row) {
        if (upper == row->text || upper == row->number) return std::atoi(row->number);
    }
    return -1;
}

std::string SanitizeDialNumber(std::string_view number) {
    // Without a digit or tone there is nothing to dial, only modifiers.
    if (number.find_first_of("0123456789*#ABCD") == std::string_view::npos) return {};
    std::string out;
    out.reserve(number.size());
    for (char c : number) {
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == 'W' || c == 'w' ||
            c == '@' || c == '!' || (c >= 'A' && c <= 'D')) {
            out += c;
        } else if (c == 'P' || c == 'T' || c == 'p' || c == 't') {
            out += c;  // switches between pulse and tone inside a number
        } else if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '+' || c == '.') {
            out += c;  // the way numbers are written; modems pass over these
        }
    }
    // A ';' tells the modem to go back to command mode after dialling (the handset takes the
    // call); anywhere else it would start a second command on the line.
    size_t end = number.find_last_not_of(" \t\r\n");
    if (end != std::string_view::npos && number[end] == ';' && !out.empty()) out += ';';
    return out;
}

std::string SanitizeModemCommand(std::string_view command) {
    std::string out;
    out.reserve(command.size());
    for (char c : command) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) out += c;
    }
    return out;
}

// ---- MOrloComm -------------------------------------------------------------------------------

static MObject* CreateOrloComm() { return new MOrloComm(); }
M_IMPLEMENT_RUNTIME_CLASS(MOrloComm, MObject, 0, CreateOrloComm)

MOrloComm::MOrloComm(int portNumber, int32_t baudRate)
    : m_portIndex(portNumber - 1), m_baudRate(baudRate) {}

MOrloComm::~MOrloComm() {
    Close();
    if (m_debug) WriteTraceFile();
}

MObject* MOrloComm::NewInstance() const { return new MOrloComm(); }

void MOrloComm::SetLockDirectory(std::string directory) {
    std::lock_guard<std::mutex> guard(LockDirMutex());
    LockDirOverride() = std::move(directory);
}

std::string MOrloComm::LockDirectory() {
    {
        std::lock_guard<std::mutex> guard(LockDirMutex());
        if (!LockDirOverride().empty()) return LockDirOverride();
    }
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) return "/run/lock";
    return "/var/lock";
}

void MOrloComm::Trace(const char* format, ...) {
    if (!m_debug) return;
    char buffer[kTraceLineLimit + 256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_trace.emplace_back(buffer);
}

int MOrloComm::GetLastErrorMessageId() const {
    switch (m_lastError) {
        case MCommError::None:
        case MCommError::AlreadyOpen:
            return 0;
        case MCommError::NoDevice: return IDS_COMM_NO_DEVICE;
        case MCommError::NotFound: return IDS_COMM_NOT_FOUND;
        case MCommError::NoAccess: return IDS_COMM_NO_ACCESS;
        case MCommError::InUse: return IDS_COMM_IN_USE;
        case MCommError::InUseHere: return IDS_COMM_IN_USE_HERE;
        case MCommError::NotSerial: return IDS_COMM_NOT_SERIAL;
        case MCommError::Settings: return IDS_COMM_SETTINGS;
        case MCommError::Other: return IDS_COMM_OTHER;
        case MCommError::HungUp: return IDS_COMM_HUNG_UP;
    }
    return IDS_COMM_OTHER;
}

bool MOrloComm::TakeLock(const std::string& device) {
    const std::string directory = LockDirectory();
    // The lock is named after the device itself, as every program that resolves the name it
    // was given finds it; a lock another program took under the name of the link it was given
    // keeps the port too.
    const std::string path = directory + "/" + LockFileName(device);
    const std::string linkLock = directory + "/" + LockFileName(m_devicePath);
    if (linkLock != path) {
        const LockLook other = LookAtLock(linkLock);
        if (other.state == LockState::Held) {
            m_lastError = other.holder == ::getpid() ? MCommError::InUseHere : MCommError::InUse;
            return false;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            char text[16];
            int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
            bool ok = ::write(fd, text, n) == n;
            ::close(fd);
            if (!ok) {
                ::unlink(path.c_str());
                m_lastError = MCommError::Other;
                return false;
            }
            m_lockPath = path;
            return true;
        }
        if (errno == EACCES || errno == EROFS || errno == ENOENT) {
            // No lock directory we may write to: the exclusive open still keeps other
            // programs of this user off the port.
            Trace("Lock directory not writable\n");
            return true;
        }
        if (errno != EEXIST) {
            m_lastError = MCommError::Other;
            return false;
        }
        const LockLook look = LookAtLock(path);
        if (look.state == LockState::Held) {
            m_lastError = look.holder == ::getpid() ? MCommError::InUseHere : MCommError::InUse;
            return false;
        }
        // The holder has gone (or the file is no lock): the lock is stale.
        if (look.state == LockState::Stale) ::unlink(path.c_str());
    }
    m_lastError = MCommError::InUse;
    return false;
}

void MOrloComm::ReleaseLock() {
    if (m_lockPath.empty()) return;
    // Only our own lock is removed, never one another program took after a stale takeover.
    if (ReadLockPid(m_lockPath) == ::getpid()) ::unlink(m_lockPath.c_str());
    m_lockPath.clear();
}

bool MOrloComm::ApplySettings() {
    termios tio {};
    if (::tcgetattr(m_fd, &tio) != 0) return false;
    speed_t speed;
    if (!BaudToSpeed(m_baudRate, speed)) return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (m_dataBitsCode + 6) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
    }
    if (m_parity == 1) tio.c_cflag |= PARENB | PARODD;
    else if (m_parity == 2) tio.c_cflag |= PARENB;
    if (m_stopBitsCode >= 1) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

bool MOrloComm::Open() {
    if (m_open) {
        m_lastError = MCommError::AlreadyOpen;
        return false;
    }
    m_lastError = MCommError::None;
    m_hungUp = false;
    if (m_portIndex < 0 || m_devicePath.empty()) {
        m_lastError = MCommError::NoDevice;
        Trace("OpenComm failed\n");
        return false;
    }
    // The device itself, whatever link named it: its lock and the file opened are the same.
    const std::string device = DeviceOf(m_devicePath);
    // One device is never open twice in this program, by whatever name, lock file or not.
    if (HeldHere(device)) {
        m_lastError = MCommError::InUseHere;
        Trace("OpenComm failed\n");
        return false;
    }
    if (!TakeLock(device)) {
        Trace("OpenComm failed\n");
        return false;
    }
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENXIO:
            case ENODEV: m_lastError = MCommError::NotFound; break;
            case EACCES:
            case EPERM: m_lastError = MCommError::NoAccess; break;
            case EBUSY: m_lastError = HeldHere(device) ? MCommError::InUseHere : MCommError::InUse; break;
            default: m_lastError = MCommError::Other; break;
        }
        ReleaseLock();
        Trace("OpenComm failed\n");
        return false;
    }
    auto fail = [this](MCommError error) {
        m_lastError = error;
        ::close(m_fd);
        m_fd = -1;
        ReleaseLock();
        Trace("OpenComm failed\n");
        return false;
    };
    if (!::isatty(m_fd)) return fail(MCommError::NotSerial);
    ::ioctl(m_fd, TIOCEXCL);

    char parity = m_parity == 1 ? 'o' : m_parity == 2 ? 'e' : 'n';
    Trace("COM%d:%ld,%c,%d,%d", m_portIndex + 1, static_cast<long>(m_baudRate), parity,
          m_dataBitsCode + 6, m_stopBitsCode + 1);
    Trace("\r\n");
    if (!ApplySettings()) return fail(MCommError::Settings);
    ::tcflush(m_fd, TCIOFLUSH);
    if (m_dtr) {
        int bits = TIOCM_DTR;
        ::ioctl(m_fd, TIOCMBIS, &bits);  // a pseudo-terminal has no DTR line; that is fine
    }
    m_open = true;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0) {
        std::lock_guard<std::mutex> guard(HeldDevicesMutex());
        HeldDevices().push_back(st.st_rdev);
        m_heldDevice = st.st_rdev;
        m_held = true;
    }
    return true;
}

bool MOrloComm::DropDtr() {
    if (!m_open) return false;
    Purge(3);
    if (m_dtr) {
        int bits = TIOCM_DTR;
        ::ioctl(m_fd, TIOCMBIC, &bits);
    }
    return true;
}

bool MOrloComm::Close() {
    if (!m_open) return false;
    DropDtr();
    ::close(m_fd);
    m_fd = -1;
    m_open = false;
    if (m_held) {
        std::lock_guard<std::mutex> guard(HeldDevicesMutex());
        std::vector<dev_t>& held = HeldDevices();
        if (auto it = std::find(held.begin(), held.end(), m_heldDevice); it != held.end()) held.erase(it);
        m_held = false;
    }
    ReleaseLock();
    return true;
}

bool MOrloComm::NoteHangUp(short revents) {
    if (!(revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
    // What the modem said before it went is read first; a hung-up device refuses the count.
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0) return false;
    if (!m_hungUp) Trace("Port hung up\n");
    m_hungUp = true;
    m_lastError = MCommError::HungUp;
    return true;
}

void MOrloComm::NoteHangUpError(int error) {
    if (error == EIO || error == ENXIO || error == ENODEV) NoteHangUp(POLLHUP);
}

bool MOrloComm::WaitForInput(int milliseconds) {
    if (!m_open || m_hungUp || Stopped()) return false;
    // The stop's descriptor beside the device's: another thread's stop ends the wait at once.
    pollfd pfd[2] = {{m_fd, POLLIN, 0}, {m_stop ? m_stop->Fd() : -1, POLLIN, 0}};
    int64_t deadline = CommNowMs() + std::max(0, milliseconds);
    for (;;) {
        int left = static_cast<int>(std::max<int64_t>(0, deadline - CommNowMs()));
        int n = ::poll(pfd, 2, left);
        if (Stopped()) return false;
        if (n > 0) return !NoteHangUp(pfd[0].revents) && (pfd[0].revents & POLLIN) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool MOrloComm::Pause(int milliseconds) const {
    if (m_stop) return !m_stop->Wait(std::max(0, milliseconds));
    const int64_t deadline = CommNowMs() + std::max(0, milliseconds);
    for (int64_t left = deadline - CommNowMs(); left > 0; left = deadline - CommNowMs()) {
        ::poll(nullptr, 0, static_cast<int>(left));
    }
    return true;
}

int MOrloComm::Read(char* buffer, int count) {
    if (buffer && count > 0) buffer[0] = '\0';
    if (!m_open || !buffer || count <= 0) return 0;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(count));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) NoteHangUpError(errno);
        return 0;
    }
}

MString MOrloComm::ReadLine() {
    if (!m_open || m_hungUp) return MString();
    if (InQueue() <= 0) return MString();
    std::string line;
    int64_t lastCharacter = CommNowMs();
    while (static_cast<int>(line.size()) < kLineLimit && !Stopped() && !m_hungUp) {
        char c;
        if (Read(&c, 1) == 1) {
            lastCharacter = CommNowMs();
            if (c == '\n') break;
            if (c == '\r') continue;
            line += c;
            continue;
        }
        int64_t quiet = CommNowMs() - lastCharacter;
        if (quiet > kCharacterGapMs) {
            Trace("ReadLine Timeout\r\n");
            break;
        }
        WaitForInput(static_cast<int>(kCharacterGapMs - quiet) + 1);
    }
    if (!line.empty()) Trace("ReadLine=\"%s\"\n", line.c_str());
    return MString(std::string_view(line));
}

bool MOrloComm::WriteLine(const char* text) {
    // The windows run beside the modem's thread, so the yield time is only the modem's quiet
    // time before the line.
    if (m_yieldTime > 0 && !Pause(m_yieldTime)) return false;
    const char* t = text ? text : "";
    Trace("WriteLine=\"%s\"\n", t);
    int length = static_cast<int>(std::strlen(t));
    int written = Write(t, length);
    if (written < length) {
        Trace("WriteLine failed count=\"%d\"\n", written);
        return false;
    }
    return WriteChar('\r');
}

int MOrloComm::WriteString(const char* text) {
    return text ? Write(text, static_cast<int>(std::strlen(text))) : 0;
}

int MOrloComm::Write(const char* buffer, int count) {
    if (!m_open || !buffer || count <= 0) return 0;
    int done = 0;
    int64_t deadline = CommNowMs() + kWriteWaitMs;
    while (done < count) {
        ssize_t n = ::write(m_fd, buffer + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            NoteHangUpError(errno);
            break;
        }
        int left = static_cast<int>(deadline - CommNowMs());
        if (left <= 0 || Stopped()) break;
        pollfd pfd[2] = {{m_fd, POLLOUT, 0}, {m_stop ? m_stop->Fd() : -1, POLLIN, 0}};
        if (::poll(pfd, 2, left) <= 0 && errno != EINTR) break;
        if (Stopped()) break;
    }
    return done;
}

bool MOrloComm::WriteChar(char character) { return Write(&character, 1) == 1; }

int MOrloComm::InQueue() const {
    if (!m_open) return 0;
    int n = 0;
    return ::ioctl(m_fd, FIONREAD, &n) == 0 ? n : 0;
}

int MOrloComm::OutQueue() const {
    if (!m_open) return 0;
    int n = 0;
    return ::ioctl(m_fd, TIOCOUTQ, &n) == 0 ? n : 0;
}

bool MOrloComm::Purge(int flags) {
    if (!m_open) return false;
    if ((flags & 3) == 3) ::tcflush(m_fd, TCIOFLUSH);
    else if (flags & 1) ::tcflush(m_fd, TCOFLUSH);
    else if (flags & 2) ::tcflush(m_fd, TCIFLUSH);
    Trace("MOrloComm Flush\n");
    return true;
}

void MOrloComm::WriteTraceFile() {
    MIniFile file(MString(IDS_COMM_TRACE_FILE).View());
    MStringArray lines;
    // One trace entry is one key; the line ends the entries carry are the file's own.
    for (const auto& line : m_trace) {
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        lines.AddString(text);
    }
    MProfileList list(&file, MString(IDS_COMM_TRACE_SECTION).GetText());
    list.Set(&lines);
}

std::string ComPortDevicePath(const MIniFile& ini, int portNumber) {
    if (portNumber < 1 || portNumber > 99) return {};
    char key[16];
    std::snprintf(key, sizeof key, "COM%d", portNumber);
    MString* stored = ini.GetString(MString(IDS_SECTION_MODEM_SETTINGS).GetText(), key, "");
    std::string path = stored ? stored->ToStdString() : std::string();
    delete stored;
    if (!path.empty()) return path;
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

namespace {

// One device under two names (a link in /dev/serial/by-id and its target) counts once.
bool SameDevice(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::vector<std::string> ComPortDevices(const MIniFile& ini, const std::vector<std::string>& present) {
    std::vector<std::string> devices(kComPortCount);
    const MString sectionName(IDS_SECTION_MODEM_SETTINGS);
    const char* section = sectionName.GetText();
    for (int n = 1; n <= kComPortCount; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "COM%d", n);
        MStringHandle stored(ini.GetString(section, key, ""));
        if (stored && !stored->IsEmpty()) devices[static_cast<size_t>(n - 1)] = stored->ToStdString();
    }
    const int port = ini.GetInt(section, MString(IDS_MODEM_KEY_PORT).GetText(), -1);
    if (port >= 1 && port <= kComPortCount && devices[static_cast<size_t>(port - 1)].empty()) {
        devices[static_cast<size_t>(port - 1)] = ComPortDevicePath(ini, port);
    }
    std::vector<std::string> unnumbered;
    for (const std::string& device : present) {
        const bool named = std::any_of(devices.begin(), devices.end(),
                                       [&](const std::string& d) { return !d.empty() && SameDevice(d, device); });
        if (!named && !device.empty()) unnumbered.push_back(device);
    }
    // Built-in ports first, each on the number that already stands for it.
    for (auto it = unnumbered.begin(); it != unnumbered.end();) {
        int number = 0;
        for (int n = 1; n <= kComPortCount && !number; ++n) {
            if (*it == "/dev/ttyS" + std::to_string(n - 1)) number = n;
        }
        if (number && devices[static_cast<size_t>(number - 1)].empty()) {
            devices[static_cast<size_t>(number - 1)] = *it;
            it = unnumbered.erase(it);
        } else {
            ++it;
        }
    }
    auto free = devices.begin();
    for (const std::string& device : unnumbered) {
        free = std::find(free, devices.end(), std::string());
        if (free == devices.end()) break;
        *free = device;
    }
    return devices;
}

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
        bool builtIn = name.rfind("ttyS", 0) == 0;
        if (!usb && !builtIn) continue;
        if (builtIn) {
            // Built-in ports exist as device files whether or not a UART is behind them; the
            // driver names the UART type of real ones in sysfs.
            std::error_code e2;
            auto typeFile = std::filesystem::path("/sys/class/tty") / name / "type";
            FILE* f = std::fopen(typeFile.c_str(), "r");
            int type = 0;
            if (f) {
                if (std::fscanf(f, "%d", &type) != 1) type = 0;
                std::fclose(f);
            }
            if (type == 0) continue;
        }
        ports.push_back(entry.path().string());
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

// ---- MModem ----------------------------------------------------------------------------------

static MObject* CreateModem() { return new MModem(); }
M_IMPLEMENT_RUNTIME_CLASS(MModem, MOrloComm, 0, CreateModem)

MModem::MModem(int portNumber, int32_t baudRate) : MOrloComm(portNumber, baudRate) {}

void MModem::SetDefaultEscapeGuardTime(int milliseconds) { theDefaultEscapeGuardTime = std::max(0, milliseconds); }
int MModem::DefaultEscapeGuardTime() { return theDefaultEscapeGuardTime; }

MModem::~MModem() = default;

MObject* MModem::NewInstance() const { return new MModem(); }

void MModem::SetInitString(const char* text) {
    std::string clean = SanitizeModemCommand(text ? text : "");
    m_initString = clean.empty() ? MString() : MString(std::string_view("AT" + clean));
}

int MModem::ReadResult() {
    if (!IsOpen() && !Open()) return -2;
    // The quiet time restarts with each line that is not an answer (the command's echo, a
    // modem's chatter), but a line that never matches cannot hold the caller for ever.
    int64_t overallDeadline = CommNowMs() + 3LL * std::max(m_answerTimeout, 0) + 1000;
    if (m_waitDeadline >= 0) overallDeadline = std::min(overallDeadline, m_waitDeadline);
    int64_t clock = CommNowMs();
    for (;;) {
        if (Stopped() || HungUp()) return -1;
        MString line = ReadLine();
        int64_t now = CommNowMs();
        if (!line.IsEmpty()) {
            int result = MatchModemResult(line.View());
            if (result >= 0) return result;
            clock = now;
        } else if (now - clock > m_answerTimeout) {
            return -1;
        }
        if (now > overallDeadline) return -1;
        int64_t wait = std::min<int64_t>(clock + m_answerTimeout - now, overallDeadline - now);
        WaitForInput(static_cast<int>(std::clamp<int64_t>(wait, 1, 200)));
    }
}

int MModem::SendCommand(const char* command) {
    std::string line = "AT";
    std::string clean = SanitizeModemCommand(command ? command : "");
    if (!clean.empty()) {
        if (clean.size() >= 2 && (clean[0] == 'A' || clean[0] == 'a') &&
            (clean[1] == 'T' || clean[1] == 't')) {
            line.clear();
        }
        line += clean;
    }
    if (!IsOpen() && !Open()) return -2;
    if (Stopped()) return -1;
    Purge(3);
    if (!WriteLine(line.c_str())) return Stopped() ? -1 : -3;
    return ReadResult();
}

bool MModem::Dial(const char* number) {
    std::string digits = SanitizeDialNumber(number ? number : "");
    if (digits.empty()) return false;
    if (!IsOpen() && !Open()) return false;
    Purge(3);
    const int savedTimeout = m_answerTimeout;
    m_answerTimeout = 2000;
    bool ok = WriteChar('\r');
    if (ok) ReadResult();
    m_answerTimeout = savedTimeout;
    if (ok && !m_initString.IsEmpty() && !Stopped()) {
        ok = WriteLine(m_initString.GetText());
        if (ok) ReadResult();
    }
    // A stop while the modem was being readied, or a modem gone: the number never goes out.
    if (!ok || Stopped() || HungUp()) return false;
    std::string dial = std::string("ATD") + (m_tone ? "T" : "P") + digits;
    return WriteLine(dial.c_str());
}

void MModem::HangUp(bool abort, int budgetMs) {
    if (!IsOpen()) return;
    if (HungUp()) {
        DropDtr();
        return;
    }
    const int64_t deadline = budgetMs < 0 ? -1 : CommNowMs() + budgetMs;
    auto left = [deadline]() -> int64_t {
        return deadline < 0 ? INT64_MAX : std::max<int64_t>(0, deadline - CommNowMs());
    };
    if (abort) {
        Purge(3);
        WriteChar('\r');
    }
    // A modem that was told to ignore DTR, or a line without one (USB modems), would keep the
    // call: the escape into command mode and ATH0 end it on every Hayes modem. The escape needs
    // the guard time's quiet before it and the modem's guard time after it, and a moment for
    // the answers: where the time given cannot hold them, the line is let go by DTR alone.
    const int guard = std::max(m_escapeGuardTime, 0);
    const bool room = left() > 2LL * guard + kHangUpAnswerMs;
    // The quiet time before the escape; stopped (the program's end is overdue), the line is
    // let go at once by DTR alone.
    const bool quiet = room && Pause(guard);
    Purge(2);
    if (quiet && WriteString("+++") == 3) {
        const int savedTimeout = m_answerTimeout;
        m_waitDeadline = deadline;
        // ATH0's answer keeps its moment of the budget.
        m_answerTimeout = static_cast<int>(std::min<int64_t>(guard + 1000, left() - kHangUpAnswerMs));
        ReadResult();  // "OK" once the modem is in command mode (or nothing when idle)
        m_answerTimeout = static_cast<int>(std::min<int64_t>(std::min(savedTimeout, 2000), left()));
        Purge(3);
        if (WriteLine("ATH0")) ReadResult();
        m_answerTimeout = savedTimeout;
        m_waitDeadline = -1;
    }
    DropDtr();
}
