#pragma once
// Files read whole (settings, code tables, layouts, the import formats read at once) and the
// files the program opens to read: whatever stands under the name may be anything another
// program put there, a fifo, a device, a link to one, a file of any size. Only a regular file
// is read (a symbolic link is followed to one, as to a settings file kept elsewhere); it is
// opened without blocking, so that a fifo or a device never holds the reader up, and a file
// read whole is read only when it holds at most kWholeFileLimit bytes, never in part.
// Anything else is unreadable.
#include <sys/stat.h>

#include <cstddef>
#include <string>

// The most bytes a file read whole may hold: every reader of whole files stops here.
inline constexpr size_t kWholeFileLimit = size_t{64} << 20;

enum class MReadResult {
    kRead,        // a regular file, opened (and read, where reading was asked)
    kMissing,     // nothing stands under the name (or a symbolic link leads nowhere)
    kUnreadable,  // not a regular file, larger than the bound, or it cannot be opened or read
};

// A regular file open for reading; closed when the object ends.
class MReadFile {
public:
    MReadFile() = default;
    ~MReadFile();
    MReadFile(const MReadFile&) = delete;
    MReadFile& operator=(const MReadFile&) = delete;

    // Opens the file at `path` when it is a regular file. Nothing but a regular file is ever
    // opened, and the opening never waits.
    MReadResult Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // The file's state when it was opened.
    const struct stat& Status() const { return m_status; }
    // The whole file from where it stands: kUnreadable (and `bytes` empty) when it holds more
    // than kWholeFileLimit bytes or a read fails.
    MReadResult ReadAll(std::string& bytes);
    // Hands the descriptor over to the caller, who closes it.
    int Release();
    void Close();

private:
    int m_fd = -1;
    struct stat m_status {};
};

// The bytes of the regular file at `path`, within the bound; `bytes` is empty unless kRead.
MReadResult ReadWholeFile(const std::string& path, std::string& bytes);
