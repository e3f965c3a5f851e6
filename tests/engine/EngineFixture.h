#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/TextCase.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/TestSupport.h"

// A started engine with its network control directory and configuration in a fresh directory
// and the standard database open.
class EngineTest : public ::testing::Test {
protected:
    // `reach`: who must reach the directory (another account, for a peer run as one).
    explicit EngineTest(testsupport::Reach reach = testsupport::Reach::ThisAccount) : dir("orlotvn-engine", reach) {}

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

    // A path or name as the fixed room of an error context holds it: whole when it fits, else
    // cut at a whole letter and marked "…" where it was cut.
    static std::string AsContext(const std::string& text) {
        if (text.size() < size_t(kDbiMaxMsg)) return text;
        return text.substr(0, Utf8FitBytes(text, kDbiMaxMsg - 1 - 3)) + "\u2026";
    }
    // The same text whole, as DbiGetErrorText gives it (`which` 0: the detail).
    static std::string WholeText(int16_t which) {
        uint32_t length = 0;
        EXPECT_EQ(DbiGetErrorText(which, nullptr, 0, &length), kDbiOk);
        std::string text(size_t(length) + 1, '\0');
        EXPECT_EQ(DbiGetErrorText(which, text.data(), uint32_t(text.size()), &length), kDbiOk);
        text.resize(length);
        return text;
    }

    static std::string Context(int16_t which) {
        char text[kDbiMaxMsg];
        DbiGetErrorContext(which, text);
        return text;
    }

    testsupport::TempDir dir;
    std::string cfg;
    DbiDbHandle db = nullptr;
};
