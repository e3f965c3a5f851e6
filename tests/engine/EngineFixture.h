#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/EngineTestUtil.h"
#include "tests/support/TestSupport.h"

// A started engine with its network control directory and configuration in a fresh directory
// and the standard database open.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "net");
        testsupport::WriteFile(dir / "IDAPI.CFG",
                               "[\\DRIVERS\\PARADOX\\INIT]\nNET DIR=" + (dir / "net").string() +
                                   "\nLANGDRIVER=ascii\n[\\DRIVERS\\PARADOX\\TABLE CREATE]\nLEVEL=7\n"
                                   "[\\SYSTEM\\INIT]\nLOCAL SHARE=TRUE\n");
        cfg = (dir / "IDAPI.CFG").string();
        DbiEnv env;
        env.configFile = cfg.c_str();
        env.userName = "alice";
        ASSERT_EQ(DbiInitFn(kDbiInterfaceVersion, &env), kDbiOk);
        ASSERT_EQ(DbiSetPrivateDir(dir.str().c_str()), kDbiOk);
        ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &db), kDbiOk);
    }
    void TearDown() override { DbiExit(); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::string People() {
        std::string p = Path("PEOPLE.DB");
        EXPECT_EQ(enginetest::CreatePeople(db, p), kDbiOk);
        return p;
    }

    static std::string Context(int16_t which) {
        char text[kDbiMaxMsg];
        DbiGetErrorContext(which, text);
        return text;
    }

    testsupport::TempDir dir{"orlotvn-engine"};
    std::string cfg;
    DbiDbHandle db = nullptr;
};
