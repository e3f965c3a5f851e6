// The run-time loading of the engine library and its forwarding functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "database/EngineLoader.h"
#include "foundation/MRegistryValue.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

// Stores `dir` in the registry value from which the loader takes the engine's directory, so call
// it before `DbiInitFn`. A failed write marks the test failed but leaves just this helper: the
// test itself goes on.
void SetDllPath(const std::string& dir) {
    MRegistryString dll(IDS_BDE_KEY, IDS_BDE_DLLPATH, "");
    ASSERT_TRUE(dll.Write(dir.c_str()));
}

// Gives an empty string when the directory cannot be read or its path does not fit the buffer.
std::string Cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

class EngineLoaderTest : public ::testing::Test {
protected:
    // Runs before `dir` is destroyed, so the engine is stopped while its network directory still
    // exists. With nothing loaded both calls are harmless: they answer missing and 0.
    void TearDown() override {
        DbiExit();
        UnloadEngineLibrary();
    }
    testsupport::TempDir dir{"orlotvn-loader"};
};

}  // namespace

TEST_F(EngineLoaderTest, CallsBeforeTheStartAndAfterTheStopAnswerMissing) {
    DbiDbHandle db = nullptr;
    // No library is loaded yet, so the forwarding functions give this answer themselves and need
    // no engine for it.
    EXPECT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiEngineMissing);
    EXPECT_EQ(DbiExit(), kDbiEngineMissing);
    EXPECT_EQ(UnloadEngineLibrary(), 0);
    char msg[kDbiMaxMsg] = "x";
    EXPECT_EQ(DbiGetErrorString(kDbiEof, msg), kDbiEngineMissing);

    SetDllPath(testsupport::BinDir().string());
    std::string before = Cwd();
    DbiEnv env;
    std::string net = (dir / "net").string();
    // `env` keeps a pointer into `net`, so `net` has to live until the second start below has used
    // it.
    env.netDir = net.c_str();
    ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, &env), kDbiOk);
    EXPECT_EQ(Cwd(), before);  // the library's directory was only visited
    void* handle = EngineLibraryHandle();
    ASSERT_NE(handle, nullptr);
    // Loading while loaded changes nothing: the handle must stay the same one.
    LoadEngineLibrary();
    EXPECT_EQ(EngineLibraryHandle(), handle);
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiOk);
    EXPECT_EQ(DbiGetErrorString(kDbiEof, msg), kDbiOk);
    EXPECT_STREQ(msg, "At end of table.");
    EXPECT_EQ(DbiCloseDatabase(&db), kDbiOk);

    EXPECT_EQ(DbiExit(), kDbiOk);
    // Stopping the engine also frees the library, which is why the next call answers missing just
    // as before the first start.
    EXPECT_EQ(EngineLibraryHandle(), nullptr);
    EXPECT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiEngineMissing);
    // A later start loads again.
    ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, &env), kDbiOk);
    EXPECT_NE(EngineLibraryHandle(), nullptr);
}

TEST_F(EngineLoaderTest, MissingLibraryOrDirectoryFailsTheStart) {
    std::string before = Cwd();
    // The first directory exists but holds no library, the second does not exist. Both must fail
    // alike and leave the working directory as it was.
    for (const std::string& where : {dir.str(), (dir / "absent").string()}) {
        SCOPED_TRACE(where);
        SetDllPath(where);
        EXPECT_EQ(DbiInitFn(kDbiInterfaceVersion, nullptr), kDbiEngineMissing);
        EXPECT_EQ(EngineLibraryHandle(), nullptr);
        EXPECT_EQ(Cwd(), before);
    }
}

TEST_F(EngineLoaderTest, MissingEntriesAnswerOnlyForThemselves) {
    SetDllPath((testsupport::BinDir() / "partial-engine").string());
    // The start succeeds although this library lacks some entries; a missing one shows only when
    // it is called.
    ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, nullptr), kDbiOk);
    char name[kDbiMaxUserName] = {};
    EXPECT_EQ(DbiGetNetUserName(name), kDbiOk);
    // "p" is the user name this smaller library answers, which tells it from the whole engine.
    EXPECT_STREQ(name, "p");
    DbiDbHandle db = nullptr;
    EXPECT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiEngineMissing);
    EXPECT_EQ(DbiUseIdleTime(), kDbiEngineMissing);
}

TEST_F(EngineLoaderTest, EntriesKeptFromOneLoadAreNotCalledAfterTheNext) {
    // Entries used under the whole engine, then the library changed for one that lacks some:
    // those answer missing instead of reaching the freed library, the others reach the new one.
    SetDllPath(testsupport::BinDir().string());
    DbiEnv env;
    std::string net = (dir / "net").string();
    env.netDir = net.c_str();
    ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, &env), kDbiOk);
    DbiDbHandle db = nullptr;
    // Opening and closing here makes sure the entry has really been used before the library is
    // changed.
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiOk);
    EXPECT_EQ(DbiCloseDatabase(&db), kDbiOk);
    char name[kDbiMaxUserName] = {};
    ASSERT_EQ(DbiGetNetUserName(name), kDbiOk);
    // The whole engine must answer another name, or the "p" expected at the end would not prove
    // that the new library was reached.
    EXPECT_STRNE(name, "p");
    EXPECT_EQ(DbiExit(), kDbiOk);

    SetDllPath((testsupport::BinDir() / "partial-engine").string());
    ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, nullptr), kDbiOk);
    EXPECT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiEngineMissing);
    ASSERT_EQ(DbiGetNetUserName(name), kDbiOk);
    EXPECT_STREQ(name, "p");
}

