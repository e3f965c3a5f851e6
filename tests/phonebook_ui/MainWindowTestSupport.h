#pragma once
// The program's main window over a test phone database: the phone book windows as its document
// manager, the List window's field texts as the program shows them.
#include <QApplication>
#include <memory>

#include "phonebook/ui/APhonebookWindows.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/AMainFrame.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"

class MainWindowTest : public ListTest {
protected:
    // Shows the main window, `width` wide, with the phone book windows in it.
    void ShowMainWindow(int width = 900) {
        frame = std::make_unique<AMainFrame>();
        frame->resize(width, 560);
        frame->show();
        windows = std::make_unique<APhonebookWindows>(frame.get());
        SetDocumentManager(windows.get());
    }
    // The windows go, and what they left to be deleted later goes with them.
    void CloseMainWindow() {
        windows.reset();
        frame.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override {
        CloseMainWindow();
        ListTest::TearDown();
    }

    ProgramFieldTexts fieldTexts;
    std::unique_ptr<AMainFrame> frame;
    std::unique_ptr<APhonebookWindows> windows;
};
