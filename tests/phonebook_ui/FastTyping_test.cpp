// Keys typed quickly reach a field: in the List window, type-ahead and Locate (Ctrl+L) keep
// every key of a run typed faster than the Locate editor opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AListPane.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/UiTestSupport.h"

namespace {

class FastTypingTest : public ListTest {
protected:
    void OpenList() {
        path = Create();
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            for (const char* last : {"Alves", "Halvorsen", "Hampton", "Hmelnik", "Kim"}) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(last);
                ASSERT_TRUE(db.AddRecord(r));
                ids[last] = r.GetId();
            }
        }
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        doc = std::make_unique<ADatabaseDoc>();
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
        frame = std::make_unique<ADatabaseFrame>(*doc);
        frame->resize(560, 360);
        frame->show();
        uitest::Pump();
        frame->Pane().setFocus();
    }
    void TearDown() override {
        frame.reset();
        ListTest::TearDown();
    }
    ADatabaseView& TheView() override { return frame->Pane().View(); }

    // Keys as the window system queues them when typed milliseconds apart: all waiting before
    // the first one is handled.
    static void QueueKeys(QWidget* to, const std::vector<std::pair<int, QString>>& keys,
                          Qt::KeyboardModifiers first = Qt::NoModifier) {
        bool isFirst = true;
        for (const auto& [key, text] : keys) {
            const Qt::KeyboardModifiers mods = isFirst ? first : Qt::NoModifier;
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, mods, text));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
            isFirst = false;
        }
    }

    ProgramFieldTexts fieldTexts;
    std::unique_ptr<ADatabaseFrame> frame;
};

TEST_F(FastTypingTest, TypeAheadAndLocateKeepEveryKeyOfAFastRun) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, QString>> keys;
        Qt::KeyboardModifiers first;
        QString shown;  // what the Locate editor holds once the run is in
    } cases[] = {
        {"type-ahead", {{Qt::Key_H, "h"}, {Qt::Key_A, "a"}, {Qt::Key_M, "m"}}, Qt::NoModifier, "HAM"},
        {"Ctrl+L", {{Qt::Key_L, ""}, {Qt::Key_H, "h"}, {Qt::Key_A, "a"}, {Qt::Key_M, "m"}}, Qt::ControlModifier, "HAM"},
    };
    OpenList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Key(&frame->Pane(), Qt::Key_Home);
        // Each Locate editor that opens has its text read and takes Enter.
        std::vector<QString> shown;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            QWidget* popup = QApplication::activeModalWidget();
            auto* edit = popup ? popup->findChild<QLineEdit*>() : nullptr;
            if (!edit) return;
            shown.push_back(edit->text());
            QTest::keyClick(edit, Qt::Key_Return);
        });
        reader.start(100);
        QueueKeys(&frame->Pane(), c.keys, c.first);
        // The run is in once an editor has taken Enter and gone; anything the keys still posted
        // comes before the checks.
        uitest::WaitUntil([&] { return !shown.empty() && !QApplication::activeModalWidget(); });
        EXPECT_TRUE(uitest::Drain());
        reader.stop();
        // One editor, holding the whole run.
        EXPECT_EQ(shown, (std::vector<QString>{c.shown}));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(SelectedRows(), (std::vector<int>{TheView().FindListIndex(ids["Hampton"], 0)}));
    }
}

}  // namespace
