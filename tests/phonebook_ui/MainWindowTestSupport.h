#pragma once
// The program's main window over a test phone database: the phone book windows as its document
// manager, the List window's field texts as the program shows them.
#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "phonebook/ui/APhonebookWindows.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/AMainFrame.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/UiTestSupport.h"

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

// Driving the pages of the Options sheet as a person does.
namespace optionsui {

// Clicks the item of `list` with exactly that text.
inline void ClickItem(QListWidget* list, const QString& text) {
    auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(found.first()).center());
}

// Clicks the tab of `page`.
inline void ShowTab(QTabWidget* tabs, QWidget* page) {
    const int index = tabs->indexOf(page);
    ASSERT_GE(index, 0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
}

// Presses `button` on `page`, which opens the text entry; `typed` replaces its text (nothing
// typed when null) and OK closes it.
inline void Enter(QWidget* page, int button, const char* typed) {
    uitest::RunModal(
        [&] {
            uitest::Click(page, button);
            return 0;
        },
        [&](QWidget* d) {
            if (typed) {
                // Letters beyond ASCII as a keyboard that has them types them.
                QWidget* edit = uitest::Control(d, IDC_TEXT_ENTRY_EDIT);
                uitest::Retype(edit, QString());
                for (QChar c : QString::fromUtf8(typed))
                    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            uitest::Click(d, IDOK);
        });
}

}  // namespace optionsui
