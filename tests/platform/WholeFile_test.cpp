#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/WholeFile.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

// Whatever another program left under the name: only a regular file is read, a link is
// followed to one, and nothing holds the reader up (a fifo without a writer would block an
// opening that waits; a link to /dev/zero never ends).
TEST(WholeFile, OnlyARegularFileWithinTheBoundIsRead) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        MReadResult expected;
        std::string bytes;
        MReadResult opened;  // the opening alone (the bound is the reading's)
    } cases[] = {
        {"a regular file", [](const fs::path& p) { WriteFile(p, "[S]\nk=v\n"); }, MReadResult::kRead, "[S]\nk=v\n", MReadResult::kRead},
        {"an empty file", [](const fs::path& p) { WriteFile(p, ""); }, MReadResult::kRead, "", MReadResult::kRead},
        {"a link to a regular file",
         [&](const fs::path& p) {
             WriteFile(dir / "elsewhere.ini", "kept elsewhere");
             fs::create_symlink(dir / "elsewhere.ini", p);
         },
         MReadResult::kRead, "kept elsewhere", MReadResult::kRead},
        {"nothing", [](const fs::path&) {}, MReadResult::kMissing, "", MReadResult::kMissing},
        {"a link that leads nowhere", [&](const fs::path& p) { fs::create_symlink(dir / "none", p); }, MReadResult::kMissing, "", MReadResult::kMissing},
        {"a fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, MReadResult::kUnreadable, "", MReadResult::kUnreadable},
        {"a link to a fifo",
         [&](const fs::path& p) {
             ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
             fs::create_symlink(dir / "pipe", p);
         },
         MReadResult::kUnreadable, "", MReadResult::kUnreadable},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, MReadResult::kUnreadable, "", MReadResult::kUnreadable},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, MReadResult::kUnreadable, "", MReadResult::kUnreadable},
        {"a file one byte past the bound",
         [](const fs::path& p) {
             WriteFile(p, "");
             fs::resize_file(p, kWholeFileLimit + 1);  // sparse: costs no disk
         },
         MReadResult::kUnreadable, "", MReadResult::kRead},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / ("case" + std::to_string(n++));
        c.make(path);
        std::string bytes = "left over";
        EXPECT_EQ(ReadWholeFile(path.string(), bytes), c.expected);
        EXPECT_EQ(bytes, c.bytes);
        MReadFile file;
        EXPECT_EQ(file.Open(path.string()), c.opened) << "the opening alone";
    }
}

// A file exactly at the bound is read whole; the bound is what every reader of whole files
// stops at.
TEST(WholeFile, AFileAtTheBoundIsReadWhole) {
    TempDir dir;
    const fs::path path = dir / "big";
    WriteFile(path, "head");
    fs::resize_file(path, kWholeFileLimit);
    std::string bytes;
    ASSERT_EQ(ReadWholeFile(path.string(), bytes), MReadResult::kRead);
    EXPECT_EQ(bytes.size(), kWholeFileLimit);
    EXPECT_EQ(bytes.substr(0, 4), "head");
}
