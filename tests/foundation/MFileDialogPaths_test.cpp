/*
 * Checks how a path is told to name a folder and how a starting folder is derived from a path,
 * with real files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "foundation/MFileDialogPaths.h"
#include "tests/support/TestSupport.h"

TEST(MFileDialogPaths, FolderNamesAreNotOfferedAsFileNames) {
    for (const char* folder : {"C:\\DATA\\", "/data/", "A:", "/data/.", "C:\\DATA\\.", "/data/.."})
        EXPECT_TRUE(FileNameNamesFolder(folder)) << folder;
    for (const char* file : {"C:\\DATA\\BOOK.DB", "/data/book.db", "book.db", ""})
        EXPECT_FALSE(FileNameNamesFolder(file)) << file;
}

TEST(MFileDialogPaths, StartingFolderComesFromAnyPathWithoutTouchingTheCurrentDirectory) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    testsupport::WriteFile(dir / "data" / "book.db", "x");
    const std::string data = (dir / "data").string();
    const auto cwdBefore = std::filesystem::current_path();

    EXPECT_EQ(ResolveInitialFolder(data), data);
    EXPECT_EQ(ResolveInitialFolder(data + "/"), data);
    EXPECT_EQ(ResolveInitialFolder(data + "/book.db"), data);
    // The file may be missing as long as its folder exists; a missing folder gives an empty result
    // further down.
    EXPECT_EQ(ResolveInitialFolder(data + "/missing.db"), data);
    // Backslashes separate folders here as well, even after a path written with slashes.
    EXPECT_EQ(ResolveInitialFolder(dir.str() + "\\data\\book.db"), data);
    EXPECT_EQ(ResolveInitialFolder("/book.db"), "/");
    EXPECT_EQ(ResolveInitialFolder(data + "/no/such/place"), "");
    EXPECT_EQ(ResolveInitialFolder(""), "");
    EXPECT_EQ(std::filesystem::current_path(), cwdBefore);

    // Relative paths are read against the current directory.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(ResolveInitialFolder("data/book.db"), data);
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(cwdBefore);
}
