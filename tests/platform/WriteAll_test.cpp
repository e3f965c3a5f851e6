// Whole buffers through a file descriptor: a write cut short is not taken for the whole, and
// descriptors that take nothing are reported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/WriteAll.h"
#include "tests/support/TestSupport.h"

TEST(WriteAll, AWriteCutShortByTheFileSizeLimitIsAFailure) {
    // The limit lets the first write through in part; the rest is refused (EFBIG once SIGXFSZ
    // is ignored).
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testsupport::TempDir dir("orlotvn-writeall");
    const std::string path = (dir / "out").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool written = fd >= 0 && WriteAll(fd, std::string(25000, 'x'));
    if (fd >= 0) close(fd);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(std::filesystem::file_size(path), 10000u);
}

TEST(WriteAll, DescriptorsThatTakeNothingAreReported) {
    // With SIGPIPE ignored a pipe whose reading end is closed answers EPIPE; no descriptor and
    // a pipe's reading end answer EBADF.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    int readOnly[2];
    ASSERT_EQ(pipe(readOnly), 0);
    const struct {
        const char* what;
        int fd;
    } cases[] = {{"reader gone", fds[1]}, {"no descriptor", -1}, {"reading end", readOnly[0]}};
    for (const auto& c : cases) EXPECT_FALSE(WriteAll(c.fd, "data")) << c.what;
    // Nothing to write is done at once, whatever the descriptor.
    EXPECT_TRUE(WriteAll(-1, ""));
    close(fds[1]);
    close(readOnly[0]);
    close(readOnly[1]);
    sigaction(SIGPIPE, &before, nullptr);
}
