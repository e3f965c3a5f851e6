/*
 * Loads a real shared library, calls into it and checks what failures report, through the owning
 * MModule class and through the free functions on a raw handle. A loaded handle is released once,
 * and later or null releases return false. Failures give null or false, with the reason readable
 * as text afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Module.h"
#include "tests/support/TestSupport.h"

namespace {
const std::string kLibrary = "libplatformtestmodule.so";
}

TEST(ModuleTest, WindowsLibraryNamesMapToSharedObjects) {
    EXPECT_EQ(ModuleFileName("IDAPI32.DLL"), "libidapi32.so");
    EXPECT_EQ(ModuleFileName("Vivode32.dll"), "libvivode32.so");
    // The directory is dropped and the rest lowercased, then "lib" and ".so" replace the Windows
    // form.
    EXPECT_EQ(ModuleFileName("C:\\IDAPI32\\IDAPI32.DLL"), "libidapi32.so");
    EXPECT_EQ(ModuleFileName("libfoo.so"), "libfoo.so");
}

TEST(ModuleTest, LoadsFromDirectoryAndFindsEntriesByName) {
    std::string bin = testsupport::BinDir().string();
    MModule module(bin, kLibrary);
    ASSERT_TRUE(module.IsLoaded()) << module.Error();
    EXPECT_EQ(std::filesystem::path(module.Path()), testsupport::BinDir() / kLibrary);
    // The template argument must match the library's function: a symbol looked up by its plain
    // name carries no signature to check it against.
    auto answer = module.EntryAs<int (*)()>("TestModuleAnswer");
    auto add = module.EntryAs<int (*)(int, int)>("TestModuleAdd");
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(module.Entry("NoSuchEntry"), nullptr);
    EXPECT_NE(ModuleError().find("NoSuchEntry"), std::string::npos) << ModuleError();

    // Moving hands the handle over and leaves the source unloaded, so only one of the two objects
    // unloads the library.
    MModule moved = std::move(module);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());
    EXPECT_TRUE(moved.Unload());
    EXPECT_FALSE(moved.Unload());

    // The free functions, with the directory written with backslashes and a trailing one.
    std::string backslashed = bin + "\\";
    void* handle = LoadModule(backslashed, kLibrary);
    ASSERT_NE(handle, nullptr) << ModuleError();
    EXPECT_NE(FindModuleEntry(handle, "TestModuleAdd"), nullptr);
    EXPECT_TRUE(FreeModule(handle));
    EXPECT_FALSE(FreeModule(nullptr));
    EXPECT_EQ(FindModuleEntry(nullptr, "TestModuleAdd"), nullptr);
}

TEST(ModuleTest, MissingLibrariesFailWithATextAndAreNeverSearchedFor) {
    // Nothing is in this directory at first. A system loader given the bare name libc.so.6 would
    // find it on its own search path, so the null result below shows that the directory is part of
    // the name asked for.
    testsupport::TempDir empty;
    MModule module;
    EXPECT_FALSE(module.Load(empty.str(), kLibrary));
    EXPECT_FALSE(module.Error().empty());
    EXPECT_EQ(LoadModule(empty.str(), "libidapi32.so"), nullptr);
    EXPECT_FALSE(ModuleError().empty());
    // A bare system library name is looked for in the given directory only.
    EXPECT_EQ(LoadModule(empty.str(), "libc.so.6"), nullptr);
    // Not a library at all.
    testsupport::WriteFile(empty / "libbroken.so", "not an ELF file");
    EXPECT_EQ(LoadModule(empty.str(), "libbroken.so"), nullptr);
    EXPECT_FALSE(ModuleError().empty());
}
