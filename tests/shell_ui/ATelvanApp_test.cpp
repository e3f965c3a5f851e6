// The program's start on its real windows and engine: the first start asks for the network
// directory with a proposal that one OK accepts, the main window comes up without a database,
// and a second start asks nothing. The main window is photographed for review.
#include "shell/ui/ATelvanApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>

#include "database/ADBEngine.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ui/AAdminDialogs.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(RegistryFilePath());
        std::filesystem::remove(SettingsFilePath("IDAPI.CFG"));
        std::filesystem::remove(SettingsFilePath("ORLOTVN.INI"));
        MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", true);
    }
    MScriptedPrompt prompt;
};

TEST_F(AppTest, FirstStartProposesTheNetworkDirectoryAndShowsTheMainWindow) {
    {
        ATelvanApp app;
        bool started = false;
        QString proposed;
        uitest::RunModal([&] { started = app.InitInstance({"-e"}); return 0; },
                         [&](QWidget* setup) {
                             proposed = uitest::ControlAs<QLineEdit>(setup, IDC_SETUP_DIRECTORY)->text();
                             uitest::Click(setup, IDOK);
                         });
        ASSERT_TRUE(started);
        EXPECT_EQ(proposed.toStdString(), SettingsDirectory());
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_TRUE(app.MainFrame()->isVisible());
        EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("ORLO Telvan"));
        EXPECT_EQ(app.MainFrame()->StatusBar()->Message(), QStringLiteral("Choose File New or Open to open a database."));
        EXPECT_TRUE(theDBEngine->IsDatabaseOpen());
        app.MainFrame()->resize(800, 560);
        uitest::Pump(50);
        uitest::SaveScreenshot(app.MainFrame(), "shell_main_window");
        app.ExitInstance();
        EXPECT_EQ(theDBEngine, nullptr);
    }
    // Started again: no question, the directory is kept.
    ATelvanApp again;
    ASSERT_TRUE(again.InitInstance({"-e"}));
    EXPECT_EQ(uitest::ActiveModal(), nullptr);
    EXPECT_TRUE(prompt.Texts().empty());
    again.ExitInstance();
}

TEST_F(AppTest, CancelledSetUpEndsTheStart) {
    ATelvanApp app;
    bool started = true;
    uitest::RunModal([&] { started = app.InitInstance({}); return 0; },
                     [](QWidget* setup) { uitest::Click(setup, IDCANCEL); });
    EXPECT_FALSE(started);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_EQ(theDBEngine, nullptr);
}

TEST_F(AppTest, SetupRefusesWhatIsNotAUsableDirectory) {
    ASetupDialog dialog(nullptr);
    testsupport::TempDir net("orlotvn-setup");
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        auto* edit = uitest::ControlAs<QLineEdit>(d, IDC_SETUP_DIRECTORY);
        edit->setText(QStringLiteral("net"));
        uitest::Click(d, IDOK);
        edit->setText(QString::fromStdString((net / "missing").string()));
        uitest::Click(d, IDOK);
        edit->clear();
        EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], FindResourceString(IDS_NET_DIR_FORM));
    EXPECT_EQ(prompt.Texts()[1], "The directory is invalid.");
}

}  // namespace
