// Which network control directory governs a folder of tables: the record file of each folder in
// use, held under open-file-description locks (see FolderControl in EngineInternal.h).
//
// Open-file-description locks rather than the process-wide record locks of the control
// directory's lock file: a process loses every process-wide lock it holds on a file as soon as
// it closes any descriptor of that file, and the program's own file operations (Rebuild
// Indexes looking for stale lock files) open this one. Description locks belong to the one
// descriptor that took them, conflict with every other description (in this process too), and
// go when it is closed, by the program or by the kernel when the program dies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "engine/EngineEntry.h"
#include "platform/Paths.h"

namespace eng {
namespace {

constexpr std::string_view kRecordHead = "IDAPI NET CONTROL 1\n";
constexpr std::string_view kRecordKey = "NET DIR=";
// The byte whose lock holds the folder, past any record.
constexpr off_t kHoldByte = off_t(1) << 20;
// How long an opener waits for another that is writing the record (a few system calls).
constexpr auto kWriterWait = std::chrono::seconds(3);

enum class Lock { Taken, Busy, Unsupported };

Lock SetHold(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kHoldByte;
    fl.l_len = 1;
    while (true) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Lock::Taken;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? Lock::Busy : Lock::Unsupported;
    }
}

// Whether another description holds the folder (the own one never counts).
bool HeldByOthers(int fd) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kHoldByte;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Whether the descriptor's file is still the one under the name: the last holder of a folder
// removes the record, and an opener may have opened it just before.
bool StillNamed(int fd, const std::string& file) {
    struct stat own = {}, named = {};
    return ::fstat(fd, &own) == 0 && ::lstat(file.c_str(), &named) == 0 && own.st_dev == named.st_dev &&
           own.st_ino == named.st_ino;
}

bool ReadRecord(int fd, std::string* netDir) {
    char bytes[kControlRecordMax + 1];
    ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    return got >= 0 && ParseControlRecord(bytes, size_t(got), netDir);
}

bool WriteRecord(int fd, const std::string& text) {
    return ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()) && ::ftruncate(fd, off_t(text.size())) == 0;
}

DbiResult Refused(DbiResult code, const std::string& table, const std::string& file, const std::string& detail) {
    Fail(code, table, detail);
    SetErrorContext(kEcFileName, file);
    return code;
}

}  // namespace

std::string FormatControlRecord(const std::string& netDir) {
    return std::string(kRecordHead) + std::string(kRecordKey) + netDir + "\n";
}

bool ParseControlRecord(const void* data, size_t size, std::string* netDir) {
    if (!data || size > kControlRecordMax) return false;
    std::string_view text(static_cast<const char*>(data), size);
    if (text.substr(0, kRecordHead.size()) != kRecordHead) return false;
    text.remove_prefix(kRecordHead.size());
    if (text.substr(0, kRecordKey.size()) != kRecordKey) return false;
    text.remove_prefix(kRecordKey.size());
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view dir = text.substr(0, end);
    if (dir.empty() || dir.front() != '/') return false;
    for (unsigned char c : dir) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    // Lines a later version may add: whole lines of text.
    text.remove_prefix(end + 1);
    if (!text.empty() && text.back() != '\n') return false;
    if (text.find('\0') != std::string_view::npos) return false;
    *netDir = std::string(dir);
    return true;
}

DbiResult FolderControl::Enter(const std::string& tablePath, bool write, bool noRoomSaid) {
    const std::string folder(PathDirectory(tablePath));
    auto it = m_folders.find(folder);
    if (it != m_folders.end() && (it->second.fd >= 0 || !write)) {
        ++it->second.uses;
        return kDbiOk;
    }
    // First use, or a write in a folder so far only read: the record is taken (again).
    const std::string file = JoinPath(folder, kDbiFolderRecordName);
    Taken taken = Take(tablePath, file);
    if (taken.result != kDbiOk) return taken.result;
    if (taken.fd < 0 && write) {
        // Without the record nothing keeps a program of another directory out: its tables are
        // only read here.
        return Refused(taken.noRoom && noRoomSaid ? kDbiDiskFull : kDbiFolderNotHeld, tablePath, file, taken.reason);
    }
    if (it == m_folders.end()) {
        m_folders[folder] = Held{taken.fd, 1};
    } else {
        it->second.fd = taken.fd;
        ++it->second.uses;
    }
    return kDbiOk;
}

FolderControl::Taken FolderControl::Take(const std::string& tablePath, const std::string& file) {
    // Held: the record names this program's directory and is held; read: nothing is held,
    // for the reason given, and the folder's tables may only be read.
    auto held = [](int fd) { return Taken{kDbiOk, fd, {}}; };
    auto read = [](const std::string& reason) { return Taken{kDbiOk, -1, reason}; };
    auto refused = [](DbiResult code) { return Taken{code, -1, {}}; };
    const auto deadline = std::chrono::steady_clock::now() + kWriterWait;
    for (bool first = true;; first = false) {
        if (!first) {
            // Another opener is writing the record right now, or its last holder removed it.
            if (std::chrono::steady_clock::now() > deadline) return refused(Refused(kDbiBusy, tablePath, file, {}));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Anything but a plain file in the record's place (a link, a pipe, a device) tells
        // nothing and keeps every program from holding the folder: its tables are read, as
        // beside a directory. It is not opened, so that nothing waits on it or is started by
        // the open; one put there after this look is caught by the look at what was opened.
        struct stat named = {};
        if (::lstat(file.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))
            return read(S_ISLNK(named.st_mode) ? "it is a symbolic link" : "it is not an ordinary file");
        // The record is shared like the folder's tables: the group's in a directory set up for
        // a group, else the account's own. A link is never followed, nor written through.
        const mode_t mode = NewFileMode(file);
        bool created = true;
        std::string unwritable;  // why the record cannot be opened for writing
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, mode);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(file.c_str(), O_RDWR | flags);
            if (fd < 0 && errno == ENOENT) continue;  // removed by its last holder meanwhile
        }
        if (fd < 0) {
            if (errno == ELOOP) return read("it is a symbolic link");
            unwritable = std::string("cannot be opened for writing: ") + std::strerror(errno);
            // A directory in its place tells nothing, and keeps every program from holding it.
            if (errno == EISDIR) return read(unwritable);
            const bool noRoom = IsNoRoom(errno);
            // A folder (or record) this account may only read writes no table here; a record
            // that is there still tells who governs the folder.
            fd = ::open(file.c_str(), O_RDONLY | flags);
            if (fd < 0) {
                if (errno == ELOOP) return read("it is a symbolic link");
                Taken notMade = read(unwritable);  // nothing can be kept or read here
                notMade.noRoom = noRoom;
                return notMade;
            }
        }
        if (created) ::fchmod(fd, mode);
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1) {
            // Nothing is written through a second name of another file either.
            const bool plain = S_ISREG(info.st_mode);
            ::close(fd);
            return read(plain ? "it has more than one name" : "it is not an ordinary file");
        }
        std::string recorded;
        bool readable = false;
        Lock got = Lock::Busy;
        if (unwritable.empty()) {
            got = SetHold(fd, F_WRLCK);
            if (got == Lock::Taken) {
                // Nobody holds the folder: the record (if any) is stale, and becomes ours.
                if (!StillNamed(fd, file)) {
                    ::close(fd);
                    continue;
                }
                if (WriteRecord(fd, FormatControlRecord(m_controlDir)) && SetHold(fd, F_RDLCK) == Lock::Taken) {
                    return held(fd);
                }
                // A record that cannot be written (a full disk) is not left half written.
                const int error = errno;
                ::unlink(file.c_str());
                ::close(fd);
                Taken notWritten = read(std::string("cannot be written: ") + std::strerror(error));
                notWritten.noRoom = IsNoRoom(error);
                return notWritten;
            }
            if (got == Lock::Busy) {
                got = SetHold(fd, F_RDLCK);
                if (got == Lock::Taken) {
                    if (!StillNamed(fd, file)) {
                        ::close(fd);
                        continue;
                    }
                    readable = ReadRecord(fd, &recorded);
                    if (readable && recorded == m_controlDir) return held(fd);
                }
            }
        } else {
            got = SetHold(fd, F_RDLCK);
            if (got == Lock::Taken) {
                if (!StillNamed(fd, file)) {
                    ::close(fd);
                    continue;
                }
                const bool live = HeldByOthers(fd);
                readable = ReadRecord(fd, &recorded);
                // A stale record is no one's: it would keep others out if it were held here.
                if (!live || (readable && recorded == m_controlDir)) {
                    ::close(fd);
                    return read(unwritable);
                }
            }
        }
        ::close(fd);
        if (got == Lock::Unsupported) return read("cannot be locked: the file system keeps no locks");
        if (got == Lock::Taken) {
            // Held by a program of another control directory, or by one whose record cannot be
            // read (written outside the engine): its locks could not be seen from here.
            Refused(kDbiOtherNetDir, tablePath, file,
                    readable ? "Control directory in use: " + recorded + "; this program's: " + m_controlDir
                             : "The control directory in use cannot be read from the file.");
            SetErrorContext(kEcDirName, readable ? recorded : std::string());
            return refused(kDbiOtherNetDir);
        }
    }
}

bool FolderControl::Holds(const std::string& tablePath) const {
    auto it = m_folders.find(std::string(PathDirectory(tablePath)));
    return it != m_folders.end() && it->second.fd >= 0;
}

std::vector<std::string> FolderControl::Folders() const {
    std::vector<std::string> folders;
    for (const auto& [folder, held] : m_folders) folders.push_back(folder);
    return folders;
}

void FolderControl::Leave(const std::string& tablePath) {
    const std::string folder(PathDirectory(tablePath));
    auto it = m_folders.find(folder);
    if (it == m_folders.end() || --it->second.uses > 0) return;
    Release(folder, it->second);
    m_folders.erase(it);
}

void FolderControl::Release(const std::string& folder, Held& held) {
    if (held.fd < 0) return;
    // The last holder anywhere takes the exclusive lock and removes the record: the folder
    // holds it only while it is in use.
    const std::string file = JoinPath(folder, kDbiFolderRecordName);
    if (SetHold(held.fd, F_WRLCK) == Lock::Taken && StillNamed(held.fd, file)) ::unlink(file.c_str());
    ::close(held.fd);
    held.fd = -1;
}

void FolderControl::CloseAll() {
    for (auto& [folder, held] : m_folders) Release(folder, held);
    m_folders.clear();
}

FolderUse::FolderUse(const std::string& tablePath, Kind kind) : m_path(tablePath) {
    m_result = TheEngine().folders.Enter(m_path, kind != kRead, kind == kMake);
}

FolderUse::~FolderUse() {
    if (m_result == kDbiOk && !m_kept) TheEngine().folders.Leave(m_path);
}

}  // namespace eng
