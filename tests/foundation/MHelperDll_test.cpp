/*
 * Hands a loaded helper library to its holder and checks, through an environment variable, that
 * the library's shutdown ran both on an explicit unload and when the holder goes out of scope.
 */
#include "foundation/MHelperDll.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Module.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(HelperDll, UnloadShutsTheLibraryDownThenReleasesIt) {
    // Cleared first, so that a value found later must come from this unload.
    unsetenv("ORLOTVN_HELPER_TERMINATED");
    MHelperDll holder;
    EXPECT_FALSE(holder.IsLoaded());
    EXPECT_FALSE(holder.Unload());
    void* module = LoadModule(testsupport::BinDir().string(), "libfoundationtesthelper.so");
    ASSERT_NE(module, nullptr) << ModuleError();
    holder.Attach(module);
    EXPECT_TRUE(holder.IsLoaded());
    EXPECT_TRUE(holder.Unload());
    EXPECT_FALSE(holder.IsLoaded());
    ASSERT_NE(std::getenv("ORLOTVN_HELPER_TERMINATED"), nullptr);

    // The holder unloads at its end too.
    unsetenv("ORLOTVN_HELPER_TERMINATED");
    {
        MHelperDll other;
        other.Attach(LoadModule(testsupport::BinDir().string(), "libfoundationtesthelper.so"));
    }
    EXPECT_NE(std::getenv("ORLOTVN_HELPER_TERMINATED"), nullptr);
}

}  // namespace
