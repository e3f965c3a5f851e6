#pragma once
// What every test of the program on an X display of its own starts from: the xcb platform,
// fresh settings whose network control directory lies in the test's folder, the program's
// field texts and display name, and every question answered by script.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>
#include <string>

#include "exchange/ImportFieldTable.h"
#include "platform/ScriptedServices.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"

class ProgramOnXTest : public ::testing::Test {
protected:
    using Run = ProgramRun;

    explicit ProgramOnXTest(const char* folder) : dir(folder) {}

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(FreshProgramSettings(dir / "net", true));
        InstallImportFieldTable();
    }

    static std::string Display() { return qEnvironmentVariable("DISPLAY").toStdString(); }

    testsupport::TempDir dir;
    // The database the tests make and open.
    std::string path = (dir / "Club.db").string();
    MScriptedPrompt prompt;
    ProgramFieldTexts fieldTexts;
    ProgramDisplayName displayName;
};
