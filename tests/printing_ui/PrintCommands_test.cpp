// Print Labels from the main window's menu: enabled once a database is open and the print
// dialogs are installed, it opens the Print Labels dialog on the open database's List window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>

#include "phonebook/AListCommands.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "printing/RecordFieldText.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class PrintCommandsTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        oldText = SetListFieldTextProvider(GetRecordFieldText);
        oldPrinting = SetDocumentPrinting(&commands);
        frame = std::make_unique<AMainFrame>();
        frame->resize(900, 560);
        frame->show();
        windows = std::make_unique<APhonebookWindows>(frame.get());
        SetDocumentManager(windows.get());
    }
    void TearDown() override {
        windows.reset();
        frame.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetDocumentPrinting(oldPrinting);
        SetListFieldTextProvider(oldText);
        ListTest::TearDown();
    }
    bool Enabled(int id) {
        frame->UpdateCommands();
        QAction* action = frame->Action(id);
        return action && action->isEnabled();
    }

    APrintCommands commands;
    ADocumentPrinting* oldPrinting = nullptr;
    AFieldTextProvider oldText = nullptr;
    std::unique_ptr<AMainFrame> frame;
    std::unique_ptr<APhonebookWindows> windows;
};

TEST_F(PrintCommandsTest, TheMenuCommandOpensPrintLabelsOnTheOpenDatabase) {
    EXPECT_FALSE(Enabled(kCmdFilePrintLabels));  // no database open
    const std::string path = Create();
    ASSERT_TRUE(windows->OpenDocument(path, "", false));
    uitest::Pump();
    EXPECT_TRUE(Enabled(kCmdFilePrintLabels));
    // Reports, envelopes and the preview command wait for their dialogs.
    EXPECT_FALSE(Enabled(kCmdFilePrint));
    EXPECT_FALSE(Enabled(kCmdFilePrintEnvelopes));
    EXPECT_FALSE(Enabled(kCmd1308));
    int result = uitest::RunModal([&] { return frame->RunCommand(kCmdFilePrintLabels) ? 1 : 0; }, [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Print Labels");
        auto* mode = uitest::ControlAs<QComboBox>(d, IDC_PL_MODE);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->count(), 2);
        EXPECT_EQ(mode->currentText().toStdString(), "Print Address labels");
        uitest::SaveScreenshot(frame.get(), "main_window_print_labels");
        uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, 1);
    // Without the right to print labels the command is off.
    rights.SetFeature(9, 0);
    EXPECT_FALSE(Enabled(kCmdFilePrintLabels));
}

}  // namespace
