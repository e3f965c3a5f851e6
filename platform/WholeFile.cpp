#include "platform/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

MReadFile::~MReadFile() { Close(); }

void MReadFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int MReadFile::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

MReadResult MReadFile::Open(const std::string& path) {
    Close();
    if (path.empty()) return MReadResult::kMissing;
    // A look at what stands there first, so that a device is never opened (an opening may do
    // something of its own); the opening itself never waits, and what was opened is looked at
    // again, since the name may lead elsewhere by then.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? MReadResult::kMissing : MReadResult::kUnreadable;
    if (!S_ISREG(named.st_mode)) return MReadResult::kUnreadable;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? MReadResult::kMissing : MReadResult::kUnreadable;
    if (::fstat(fd, &m_status) != 0 || !S_ISREG(m_status.st_mode)) {
        ::close(fd);
        return MReadResult::kUnreadable;
    }
    m_fd = fd;
    return MReadResult::kRead;
}

MReadResult MReadFile::ReadAll(std::string& bytes) {
    bytes.clear();
    if (m_fd < 0) return MReadResult::kUnreadable;
    if (m_status.st_size < 0 || static_cast<unsigned long long>(m_status.st_size) > kWholeFileLimit)
        return MReadResult::kUnreadable;
    // The size is a hint only: the file may grow or shrink while it is read (a file of the
    // kernel's tells 0 and holds more), so the reading goes on to the end, within the bound.
    bytes.resize(static_cast<size_t>(m_status.st_size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (bytes.size() > kWholeFileLimit) break;
            bytes.resize(std::min(kWholeFileLimit + 1, std::max<size_t>(bytes.size() * 2, 16384)));
        }
        const ssize_t n = ::read(m_fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return MReadResult::kUnreadable;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have > kWholeFileLimit) {
        bytes.clear();
        bytes.shrink_to_fit();
        return MReadResult::kUnreadable;
    }
    bytes.resize(have);
    return MReadResult::kRead;
}

MReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    MReadFile file;
    const MReadResult opened = file.Open(path);
    if (opened != MReadResult::kRead) return opened;
    return file.ReadAll(bytes);
}
