// Row locks and table use shared by every process that uses the same network control
// directory, on record locks of one registry file.
//
// The locks are open-file-description locks on the registry's one descriptor: a process loses
// every process-wide record lock it holds on a file as soon as it closes any descriptor of that
// file, and other parts of the program (a file dialog looking into the control directory, a
// search for stale lock files, a copy) may open and close this one. Description locks go only
// with the descriptor that took them, or with the process. They never conflict with each other
// on that one descriptor, so a lock of this process never counts against it.
//
// A row's byte and a table's byte are found from the table's key (its file number, see
// EngineInternal.h), never from the name that opened it: programs that reach one table file by
// two paths, a symbolic link or a hard link take the same bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/EngineInternal.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"

namespace eng {
namespace {

// Layout of the registry file's lock space (the file itself stays small: only session
// records are ever written).
constexpr int kSlots = 1024;
constexpr int64_t kSlotBase = 0;
constexpr int64_t kRecordBase = 4096;
constexpr int64_t kRecordSize = 256;
// One byte per session slot, locked while that session waits for a table file's lock.
constexpr int64_t kWaitBase = int64_t(1) << 36;
// One byte per session slot, locked while that session holds a transaction (the turn).
constexpr int64_t kTurnBase = int64_t(1) << 37;
// Each session slot's count of the waits it ended, 8 bytes little-endian, after the records:
// a program standing back tells by it that a wait it saw has ended, even when the same
// session waits again since.
constexpr int64_t kServedBase = kRecordBase + kSlots * kRecordSize;
// Who holds a row's byte: a description lock names no process, so the locker leaves its session
// slot and process id in an entry chosen by the byte's offset, which it carries too (an entry
// another row's locker took over since is told by it): 16 bytes little-endian, after the counts.
constexpr int64_t kHolderBase = kServedBase + kSlots * 8;
constexpr int64_t kHolderEntries = 4096;
constexpr int64_t kHolderSize = 16;
constexpr int64_t kUseBase = int64_t(1) << 40;
constexpr int64_t kUseSpan = int64_t(1) << 38;
constexpr int64_t kRowBase = int64_t(1) << 50;
constexpr int64_t kRowSpan = int64_t(1) << 48;

// A 64-bit mix of two values, spread over every bit.
uint64_t Mix(uint64_t a, uint64_t b) {
    uint64_t h = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// The two kinds of key never meet, whatever the file numbers.
constexpr uint64_t kUseKind = 0x5553450000000001ull;

int64_t RowOffset(TableKey table, int64_t rid) {
    return kRowBase + int64_t(Mix(table.value, uint64_t(rid)) % uint64_t(kRowSpan));
}

int64_t HolderEntry(int64_t rowOffset) {
    return kHolderBase + (rowOffset - kRowBase) % kHolderEntries * kHolderSize;
}

void PutLittle(unsigned char* to, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittle(const unsigned char* from, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(from[i]) << (8 * i);
    return value;
}

// A session record's user name and, when `pid` is given, its process id; empty for a slot no
// session ever took.
std::string SessionRecordName(const char* record, long* pid) {
    if (!record[0]) return {};
    char number[16];
    std::memcpy(number, record, sizeof number - 1);
    number[sizeof number - 1] = 0;
    if (pid) *pid = std::strtol(number, nullptr, 10);
    return std::string(record + 16, strnlen(record + 16, kRecordSize - 16));
}

int64_t UseOffset(TableKey table) { return kUseBase + int64_t(table.value % uint64_t(kUseSpan)); }

// Whether another process holds a lock on any of the `length` bytes at `start` of the file:
// 1, 0, or -1 when that cannot be asked. A lock of this process never counts.
int HeldElsewhere(int fd, int64_t start, int64_t length) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
    return fl.l_type != F_UNLCK ? 1 : 0;
}

}  // namespace

TableKey UseKeyOfFile(uint64_t inode) { return {Mix(inode, kUseKind)}; }

bool UseKeyOfPath(const std::string& path, TableKey* key) {
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) return false;
    *key = UseKeyOfFile(uint64_t(info.st_ino));
    return true;
}

TableKey RowKeyOfTable(uint64_t inode, const std::vector<FieldInfo>& fields) {
    uint64_t layout = fields.size();
    for (const FieldInfo& f : fields) {
        for (size_t i = 0; i < sizeof f.desc.name && f.desc.name[i]; ++i) layout = Mix(layout, uint8_t(f.desc.name[i]));
        layout = Mix(layout, uint64_t(f.desc.type) << 48 | uint64_t(f.desc.subType) << 32 |
                                 uint64_t(f.desc.units1) << 16 | f.desc.units2);
    }
    return {Mix(inode, layout)};
}

LockRegistry::~LockRegistry() { Close(); }

DbiResult LockRegistry::Open(const std::string& netDir, const std::string& userName) {
    Close();
    m_user = userName;
    // Until a network control directory is chosen the registry is the account's own, in its
    // settings directory: a directory every account shares (the temporary one) would let the
    // first account's file keep every other account out, or anyone plant a link there.
    std::string dir = netDir.empty() ? SettingsDirectory() : netDir;
    MakeDirectories(dir);
    // Two names of one directory (a link, a trailing '/') are one control directory.
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
        m_dir = real;
        std::free(real);
    } else {
        m_dir = dir;
        while (m_dir.size() > 1 && m_dir.back() == '/') m_dir.pop_back();
    }
    std::string file = JoinPath(dir, kDbiLockFileName);
    auto refuse = [&](const std::string& why) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        Fail(kDbiOsError, {}, why);
        SetErrorContext(kEcFileName, file);
        return kDbiOsError;
    };
    // Whoever may write the file may hold locks and name their holders, so it is shared with
    // the directory's group, never with every account. A directory set up for a group (its
    // set-group-id bit on) gives the file its group; the file is then made writable for that
    // group whatever the creator's umask. Elsewhere it is the account's own. A link is never
    // followed: the lock page would be written into whatever it names.
    const mode_t mode = NewFileMode(file);
    bool created = true;
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (m_fd < 0 && errno == EEXIST) {
        created = false;
        m_fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (m_fd < 0) return refuse(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    if (created) ::fchmod(m_fd, mode);
    struct stat info = {}, dirInfo = {};
    if (::fstat(m_fd, &info) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return refuse("it is not an ordinary file");
    if (info.st_nlink != 1) return refuse("it has more than one name");
    // Another account's file is taken only where no stranger could have put it: a directory
    // every account may write is not one.
    if (info.st_uid != ::geteuid() &&
        (::stat(dir.c_str(), &dirInfo) != 0 || (dirInfo.st_mode & S_IWOTH))) {
        return refuse("it belongs to another account");
    }
    for (int s = 0; s < kSlots; ++s) {
        if (SetLock(kSlotBase + s, F_WRLCK)) {
            m_slot = s;
            // The slot's count goes on from where its last session left it, so that it never
            // comes back to a value somebody saw.
            m_served = Served(s);
            char record[kRecordSize] = {};
            m_pid = ::getpid();
            std::snprintf(record, sizeof record, "%ld", long(m_pid));
            Utf8CopyField(record + 16, kRecordSize - 16, m_user);
            if (::pwrite(m_fd, record, sizeof record, kRecordBase + s * kRecordSize) < 0) {
                // Without the record the holder's name is unknown to others; locks still work.
            }
            break;
        }
    }
    return kDbiOk;
}

void LockRegistry::Close() {
    if (m_fd >= 0) ::close(m_fd);  // drops every lock of the registry
    m_fd = -1;
    m_slot = -1;
    m_waiting = false;
    m_turns = 0;
    m_dir.clear();
    m_rowOwners.clear();
    m_rowRefs.clear();
    m_useRefs.clear();
}

bool LockRegistry::SetLock(int64_t offset, short type, int64_t length) {
    if (m_fd < 0) return type == F_UNLCK;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    while (true) {
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

std::string LockRegistry::SessionName(int slot, long* pid) {
    char record[kRecordSize] = {};
    if (slot < 0 || slot >= kSlots ||
        ::pread(m_fd, record, sizeof record, kRecordBase + slot * kRecordSize) != ssize_t(sizeof record)) {
        return {};
    }
    return SessionRecordName(record, pid);
}

void LockRegistry::NoteRowHolder(int64_t offset) {
    if (m_slot < 0) return;
    unsigned char entry[kHolderSize];
    PutLittle(entry, uint64_t(offset), 8);
    PutLittle(entry + 8, uint64_t(m_slot), 4);
    PutLittle(entry + 12, uint64_t(m_pid), 4);
    if (::pwrite(m_fd, entry, sizeof entry, HolderEntry(offset)) < 0) {
        // Unwritten, the holder's name stays unknown to others; the lock holds all the same.
    }
}

std::string LockRegistry::HolderName(int64_t offset) {
    if (m_fd < 0) return {};
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return {};
    if (fl.l_pid > 0) {
        // A process-wide lock (a program of an earlier release) names its process, which its
        // session record names too.
        std::string records(size_t(kSlots * kRecordSize), '\0');
        const ssize_t got = ::pread(m_fd, records.data(), records.size(), kRecordBase);
        for (ssize_t at = 0; at + kRecordSize <= got; at += kRecordSize) {
            long pid = 0;
            std::string name = SessionRecordName(records.data() + at, &pid);
            if (pid == fl.l_pid && !name.empty()) return name;
        }
        return {};
    }
    // The entry the locker left for the row's byte, if no other row's has replaced it since and
    // its session still runs in the same process.
    unsigned char entry[kHolderSize] = {};
    if (::pread(m_fd, entry, sizeof entry, HolderEntry(offset)) == ssize_t(sizeof entry) &&
        int64_t(GetLittle(entry, 8)) == offset) {
        const int slot = int(GetLittle(entry + 8, 4));
        long pid = 0;
        std::string name = SessionName(slot, &pid);
        if (!name.empty() && pid == long(GetLittle(entry + 12, 4)) && HeldElsewhere(m_fd, kSlotBase + slot, 1) == 1) {
            return name;
        }
    }
    // Otherwise, where only one other session runs, the lock is its.
    const std::vector<int> others = SlotsHeldElsewhere(kSlotBase);
    return others.size() == 1 ? SessionName(others.front(), nullptr) : std::string();
}

DbiResult LockRegistry::TestRow(TableKey table, int64_t rid, const void* owner, std::string* holder) {
    auto it = m_rowOwners.find({table.value, rid});
    if (it != m_rowOwners.end()) {
        if (it->second == owner) return kDbiOk;
        if (holder) *holder = m_user;
        return kDbiLockedByCursor;
    }
    if (m_fd < 0) return kDbiOk;
    int64_t offset = RowOffset(table, rid);
    if (m_rowRefs.count(offset)) return kDbiOk;  // ours (another row of the same byte)
    if (HeldElsewhere(m_fd, offset, 1) == 1) {
        if (holder) *holder = HolderName(offset);
        return kDbiLockedByUser;
    }
    return kDbiOk;
}

DbiResult LockRegistry::LockRow(TableKey table, int64_t rid, const void* owner, std::string* holder) {
    const std::pair<uint64_t, int64_t> key{table.value, rid};
    auto it = m_rowOwners.find(key);
    if (it != m_rowOwners.end()) {
        if (it->second == owner) return kDbiOk;
        if (holder) *holder = m_user;
        return kDbiLockedByCursor;
    }
    int64_t offset = RowOffset(table, rid);
    if (m_fd >= 0 && !m_rowRefs.count(offset)) {
        if (!SetLock(offset, F_WRLCK)) {
            if (holder) *holder = HolderName(offset);
            return kDbiLockedByUser;
        }
        NoteRowHolder(offset);
    }
    ++m_rowRefs[offset];
    m_rowOwners[key] = owner;
    return kDbiOk;
}

void LockRegistry::UnlockRow(TableKey table, int64_t rid, const void* owner) {
    auto it = m_rowOwners.find({table.value, rid});
    if (it == m_rowOwners.end() || it->second != owner) return;
    m_rowOwners.erase(it);
    int64_t offset = RowOffset(table, rid);
    auto ref = m_rowRefs.find(offset);
    if (ref != m_rowRefs.end() && --ref->second <= 0) {
        m_rowRefs.erase(ref);
        SetLock(offset, F_UNLCK);
    }
}

void LockRegistry::UnlockRows(TableKey table, const std::set<int64_t>& rids, const void* owner) {
    std::vector<int64_t> freed;
    for (int64_t rid : rids) {
        auto it = m_rowOwners.find({table.value, rid});
        if (it == m_rowOwners.end() || it->second != owner) continue;
        m_rowOwners.erase(it);
        int64_t offset = RowOffset(table, rid);
        auto ref = m_rowRefs.find(offset);
        if (ref != m_rowRefs.end() && --ref->second <= 0) {
            m_rowRefs.erase(ref);
            freed.push_back(offset);
        }
    }
    // The kernel looks through every lock the file holds at each call, so giving up a large
    // transaction's rows one by one costs the square of their number.
    constexpr size_t kOneByOne = 8;
    if (freed.size() < kOneByOne) {
        for (int64_t offset : freed) SetLock(offset, F_UNLCK);
        return;
    }
    std::sort(freed.begin(), freed.end());
    // The row bytes still held (other rows, other cursors) split the freed ones into stretches;
    // a stretch is given up whole, which leaves every byte between its ends that was not
    // locked as it was.
    std::vector<int64_t> kept;
    kept.reserve(m_rowRefs.size());
    for (const auto& [offset, count] : m_rowRefs)
        if (offset >= kRowBase && offset < kRowBase + kRowSpan) kept.push_back(offset);
    std::sort(kept.begin(), kept.end());
    size_t at = 0;
    while (at < freed.size()) {
        const int64_t first = freed[at];
        auto next = std::upper_bound(kept.begin(), kept.end(), first);
        const int64_t limit = next == kept.end() ? kRowBase + kRowSpan : *next;
        size_t end = at;
        while (end + 1 < freed.size() && freed[end + 1] < limit) ++end;
        SetLock(first, F_UNLCK, freed[end] - first + 1);
        at = end + 1;
    }
}

DbiResult LockRegistry::AddUse(TableKey table) {
    int& n = m_useRefs[table.value];
    if (n == 0 && m_fd >= 0 && !SetLock(UseOffset(table), F_RDLCK)) {
        m_useRefs.erase(table.value);
        return kDbiTableInUse;  // an exclusive operation of another process runs on it
    }
    ++n;
    return kDbiOk;
}

void LockRegistry::RemoveUse(TableKey table) {
    auto it = m_useRefs.find(table.value);
    if (it == m_useRefs.end()) return;
    if (--it->second <= 0) {
        m_useRefs.erase(it);
        SetLock(UseOffset(table), F_UNLCK);
    }
}

int LockRegistry::LocalUse(TableKey table) const {
    auto it = m_useRefs.find(table.value);
    return it == m_useRefs.end() ? 0 : it->second;
}

bool LockRegistry::UsedByOthers(TableKey table) {
    return m_fd >= 0 && HeldElsewhere(m_fd, UseOffset(table), 1) == 1;
}

bool LockRegistry::OtherSessions() {
    // Without the registry, or when it cannot be asked, nothing is known of others: answered
    // as if there were some.
    return m_fd < 0 || HeldElsewhere(m_fd, kSlotBase, kSlots) != 0;
}

DbiResult LockRegistry::BeginExclusive(TableKey table, bool* taken) {
    *taken = false;
    if (m_fd < 0) return kDbiOk;
    if (LocalUse(table) > 0) {
        // Our own cursors hold the shared lock; converting it would lose it afterwards, so only
        // look for others.
        return UsedByOthers(table) ? kDbiTableInUse : kDbiOk;
    }
    if (!SetLock(UseOffset(table), F_WRLCK)) return kDbiTableInUse;
    *taken = true;
    return kDbiOk;
}

void LockRegistry::EndExclusive(TableKey table, bool taken) {
    if (taken) SetLock(UseOffset(table), F_UNLCK);
}

void LockRegistry::BeginWaiting() {
    if (m_waiting || m_fd < 0 || m_slot < 0) return;
    m_waiting = SetLock(kWaitBase + m_slot, F_WRLCK);
}

void LockRegistry::EndWaiting() {
    if (!m_waiting) return;
    m_waiting = false;
    // Counted before the byte goes: whoever sees the byte still held and the count moved on
    // knows that this wait ended.
    unsigned char bytes[8];
    PutLittle(bytes, ++m_served, 8);
    if (::pwrite(m_fd, bytes, sizeof bytes, kServedBase + m_slot * 8) < 0) {
        // Unwritten, the count stays behind: a program standing back then waits for the byte.
    }
    SetLock(kWaitBase + m_slot, F_UNLCK);
}

uint64_t LockRegistry::Served(int slot) {
    unsigned char bytes[8] = {};
    if (::pread(m_fd, bytes, sizeof bytes, kServedBase + slot * 8) != ssize_t(sizeof bytes)) return 0;
    return GetLittle(bytes, 8);
}

std::vector<int> LockRegistry::SlotsHeldElsewhere(int64_t base) {
    std::vector<int> slots;
    if (m_fd < 0) return slots;
    // The kernel names one lock of another process at a time: the slots left and right of the
    // one named are asked again, a question per holder and one per gap.
    std::vector<std::pair<int, int>> open = {{0, kSlots}};
    while (!open.empty()) {
        const auto [from, to] = open.back();
        open.pop_back();
        if (from >= to) continue;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = base + from;
        fl.l_len = to - from;
        if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) continue;
        const int64_t end = fl.l_len == 0 ? base + to : fl.l_start + fl.l_len;
        const int first = int(std::max<int64_t>(fl.l_start - base, from));
        const int last = int(std::min<int64_t>(end - base, to));
        for (int s = first; s < last; ++s) slots.push_back(s);
        open.emplace_back(from, first);
        open.emplace_back(last, to);
    }
    return slots;
}

std::vector<LockRegistry::Wait> LockRegistry::WaitsOfOthers() {
    std::vector<Wait> waits;
    for (int slot : SlotsHeldElsewhere(kWaitBase)) waits.push_back({slot, Served(slot)});
    return waits;
}

bool LockRegistry::StillWaiting(const Wait& wait) {
    return m_fd >= 0 && HeldElsewhere(m_fd, kWaitBase + wait.slot, 1) == 1 && Served(wait.slot) == wait.served;
}

void LockRegistry::TakeTurn() {
    if (m_turns++ == 0 && m_slot >= 0) SetLock(kTurnBase + m_slot, F_WRLCK);
}

void LockRegistry::GiveTurn() {
    if (m_turns <= 0) return;
    if (--m_turns == 0 && m_slot >= 0) SetLock(kTurnBase + m_slot, F_UNLCK);
}

bool LockRegistry::TurnTakenByOneAtWork() {
    // A holder that waits itself may wait for this very program: its turn stops no clock.
    for (int slot : SlotsHeldElsewhere(kTurnBase))
        if (HeldElsewhere(m_fd, kWaitBase + slot, 1) == 0) return true;
    return false;
}

}  // namespace eng
