// The lock file of the network control directory, as the engine reads it when a row it wants is
// held by another program and it names the holder: the session records and the entries the
// lockers of rows leave, as anyone who may write the file can leave them. The input after its
// first byte is laid over the file's first 512 KiB again and again. The first byte says how
// the other holder (this process, through a descriptor of its own) holds every row: bit 0 on,
// with a process-wide lock, as a program of an earlier release did (named through its process
// id); off, with a description lock (named through the entries). Bits 1 and 2 give how many
// session slots it holds besides, numbered by the next two bytes each.
//
// The row is refused either way, to a write lock and to a change; the holder's name, when one is
// given, is text of the file; and once the holder lets go, the row is the engine's to lock.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/IdapiTypes.h"
#include "fuzz/FuzzEngine.h"

namespace {

auto& E = fuzzsupport::Engine();

constexpr size_t kCovered = 512 * 1024;
constexpr int kSlots = 1024;
// The file's rows lie above this offset (its layout, which every program sharing the file
// keeps), and nothing else of it does.
constexpr off_t kRowsFrom = off_t(1) << 45;

struct Setup : fuzzsupport::EngineWorkspace {
    std::string path, lockFile;
    DbiCurHandle cursor = nullptr;
    std::vector<char> buffer;

    Setup() : EngineWorkspace("lockfile") {
        path = dir + "/TABLE.DB";
        lockFile = dir + "/net/IDAPILCK.NET";
        CreateIdNameTable(path);
        cursor = Open(path, 0);
        if (!cursor) std::abort();
        DbiCursorProps props;
        E.DbiGetCursorProps(cursor, &props);
        buffer.assign(props.recordBufferSize, 0);
        E.DbiInitRecord(cursor, buffer.data());
        double id = 1;
        E.DbiPutField(cursor, 1, buffer.data(), &id);
        E.DbiPutField(cursor, 2, buffer.data(), "one");
        if (E.DbiInsertRecord(cursor, kDbiNoLock, buffer.data()) != kDbiOk) std::abort();
    }

    // The row, read (and, with a write lock asked for, locked): the engine's answer.
    DbiResult ReadRow(DbiLockType lock) {
        E.DbiSetToBegin(cursor);
        return E.DbiGetNextRecord(cursor, lock, buffer.data(), nullptr);
    }
};

bool Lock(int fd, bool processWide, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return ::fcntl(fd, processWide ? F_SETLK : F_OFD_SETLK, &fl) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 2) return 0;
    const bool processWide = data[0] & 1;
    const size_t slots = (data[0] >> 1) & 3;
    if (size < 1 + 2 * slots + 1) return 0;
    std::vector<int> slotNumbers;
    for (size_t i = 0; i < slots; ++i) slotNumbers.push_back((data[1 + 2 * i] | (data[2 + 2 * i] << 8)) % kSlots);
    const size_t from = 1 + 2 * slots;
    std::string file(reinterpret_cast<const char*>(data + from), size - from);
    while (file.size() < kCovered) file += file;
    file.resize(kCovered);

    const int holder = ::open(setup.lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (holder < 0 || ::pwrite(holder, file.data(), file.size(), 0) != ssize_t(file.size())) std::abort();
    if (!Lock(holder, processWide, kRowsFrom, 0)) std::abort();
    // A slot the engine holds itself stays its own.
    for (int slot : slotNumbers) Lock(holder, processWide, slot, 1);

    auto check = [&](DbiResult r) {
        if (r != kDbiLockedByUser) std::abort();
        const std::string name = E.ErrorText(kEcUserName);
        if (name.find('\0') != std::string::npos) std::abort();
        if (!name.empty() && file.find(name) == std::string::npos) std::abort();
    };
    check(setup.ReadRow(kDbiWriteLock));
    if (setup.ReadRow(kDbiNoLock) != kDbiOk) std::abort();
    check(E.DbiModifyRecord(setup.cursor, setup.buffer.data(), false));

    ::close(holder);
    if (setup.ReadRow(kDbiWriteLock) != kDbiOk) std::abort();
    if (E.DbiRelRecordLock(setup.cursor, true) != kDbiOk) std::abort();
    return 0;
}
