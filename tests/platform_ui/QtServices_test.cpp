#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "platform/Services.h"
#include "platform/ui/QtServices.h"
#include "tests/support/UiTestSupport.h"

namespace {

QPushButton* ButtonWithAnswer(QWidget* box, int answer) {
    for (auto* b : box->findChildren<QPushButton*>())
        if (b->property("orlotvnAnswer").toInt() == answer) return b;
    return nullptr;
}

}  // namespace

TEST(QtServices, PromptBoxCarriesCaptionIconButtonsAndDefault) {
    struct Case {
        unsigned style;
        QMessageBox::Icon icon;
        std::vector<int> buttons;
        int defaultAnswer;
    } cases[] = {
        {MB_OK, QMessageBox::NoIcon, {IDOK}, IDOK},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, QMessageBox::Warning, {IDYES, IDNO}, IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::Question, {IDYES, IDNO, IDCANCEL}, IDYES},
        {MB_RETRYCANCEL | MB_ICONHAND, QMessageBox::Critical, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_ICONASTERISK | MB_DEFBUTTON3, QMessageBox::Information,
         {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
    };
    for (const auto& c : cases) {
        MPromptRequest r;
        r.text = "Save changes?";
        r.style = c.style;
        auto box = MQtPromptService::MakeBox(r);
        EXPECT_EQ(box->windowTitle(), "ORLO Telvan");
        EXPECT_EQ(box->text(), "Save changes?");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.buttons.size()));
        for (int a : c.buttons) EXPECT_NE(ButtonWithAnswer(box.get(), a), nullptr) << a;
        EXPECT_EQ(box->defaultButton(), ButtonWithAnswer(box.get(), c.defaultAnswer));
    }
}

// A short message under a long title: the box is as wide as the title needs, so the frame does
// not cut it.
TEST(QtServices, AShortMessageKeepsItsWholeTitleInSight) {
    MPromptRequest r;
    r.text = "Done.";
    r.caption = "Hotkey & Clipboard Layouts - Paste Filters of the Sales Department";
    r.style = MB_OK;
    auto box = MQtPromptService::MakeBox(r);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    uitest::Pump();
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(box->width(), title.horizontalAdvance(QString::fromStdString(r.caption)) + 100);
    box->hide();
}

// Words wider than the room get invisible places to break, nothing else changes: a path breaks
// after a "/" where the part before it fits, a folder name wider than the room between two
// letters (never between a letter and its accent), and every piece fits the room.
TEST(QtServices, OnlyWordsWiderThanTheRoomGetPlacesToBreak) {
    const QFontMetrics metrics(QApplication::font());
    const int room = 300;
    QString folders = "/srv";
    for (int i = 0; i < 30; ++i) folders += QStringLiteral("/folder-%1").arg(i);
    const QString accented = QString("e\u0301").repeated(200);
    const struct {
        const char* what;
        QString text;
        bool broken;     // places to break were added
        bool onlySlash;  // every one after a "/"
    } cases[] = {
        {"a short message", "Save changes?", false, false},
        {"lines and spaces that fit", "The folder\n/srv/net\ncannot be made:  No room.", false, false},
        {"a long sentence of short words", QString("word ").repeated(200), false, false},
        {"a path of many short folders", "In " + folders + " there.", true, true},
        {"a folder wider than the room", "/srv/" + QString(250, 'a') + "/x.db", true, false},
        {"letters with their accents", accented, true, false},
    };
    const QChar mark(0x200B);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = BreakableText(c.text, metrics, room);
        QString back = shown;
        EXPECT_EQ(back.remove(mark), c.text);
        EXPECT_EQ(shown.contains(mark), c.broken);
        for (qsizetype at = shown.indexOf(mark); at >= 0; at = shown.indexOf(mark, at + 1)) {
            ASSERT_GT(at, 0);
            if (c.onlySlash) {
                EXPECT_EQ(shown[at - 1], u'/') << at;
            }
            if (at + 1 < shown.size()) {
                EXPECT_NE(shown[at + 1], QChar(0x0301)) << at;
            }
        }
        for (const QString& line : shown.split(QRegularExpression("[\\s\\x{200B}]"), Qt::SkipEmptyParts)) {
            if (c.broken) {
                EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
            }
        }
    }
}

// A message naming a path deep in folders wraps inside the screen: the box is no wider than the
// screen and its text no wider than the box (the toolkit alone left it as wide as its widest
// word, cut at the box's edge). A short message looks as it did: its text as given. A caption
// the title bar cannot hold is shown whole above the text too, unless the text names it. Copied,
// the text is as given, without the places to break.
TEST(QtServices, AMessageNamingADeepPathWrapsInsideTheScreen) {
    const QString deep = "/tmp/" + QString(250, 'a') + "/" + QString(250, 'b') + "/x.db";
    const struct {
        const char* what;
        QString text;
        QString caption;
        QString shownFirst;  // the text's first line as shown (places to break left out)
    } cases[] = {
        {"a short message", "Save changes?", "", "Save changes?"},
        {"a deep path in the text", deep + "\nlies too deep in folders.", "", deep},
        {"a deep path as the caption", "Cannot open file!", deep, deep},
        {"a deep path as the caption and in the text", "The directory is invalid:\n" + deep, deep,
         "The directory is invalid:"},
    };
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MPromptRequest r;
        r.text = c.text.toStdString();
        r.caption = c.caption.toStdString();
        r.style = MB_OK | MB_ICONEXCLAMATION;
        auto box = MQtPromptService::MakeBox(r);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        uitest::Pump();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_LE(box->width(), screenWidth);
        EXPECT_LE(label->geometry().right(), box->width());
        EXPECT_LE(label->minimumSizeHint().width(), label->width());
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        QString shown = box->text();
        shown.remove(QChar(0x200B));
        EXPECT_EQ(shown.section('\n', 0, 0), c.shownFirst);
        EXPECT_EQ(shown.count(deep), c.text.contains(deep) || !c.caption.isEmpty() ? 1 : 0);
        if (c.text == "Save changes?") {
            EXPECT_EQ(box->text(), c.text);
        }
        // The text selected whole and copied, as a person's mouse and Ctrl+C do.
        QApplication::clipboard()->clear();
        label->setSelection(0, int(label->text().size()));
        uitest::Key(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), shown);
        box->hide();
    }
}

TEST(QtServices, PromptAnswersTheButtonPressedAndShowsHelpWithoutClosing) {
    MQtServices services;
    MScriptedHelp help;
    int answer = uitest::RunModal([] { return ShowPrompt("Delete?", MB_YESNO | MB_ICONQUESTION, "Mine", 4711); },
                                  [&](QWidget* box) {
                                      EXPECT_EQ(box->windowTitle(), "Mine");
                                      auto* helpButton = qobject_cast<QMessageBox*>(box)->button(QMessageBox::Help);
                                      ASSERT_NE(helpButton, nullptr);
                                      uitest::Click(helpButton);
                                      EXPECT_TRUE(box->isVisible());
                                      uitest::Click(ButtonWithAnswer(box, IDNO));
                                  });
    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(help.Requests().size(), 1u);
    EXPECT_EQ(help.Requests()[0].context, 4711u);
    // Escape answers Cancel when there is one.
    answer = uitest::RunModal([] { return ShowPrompt("Go on?", MB_YESNOCANCEL); },
                              [](QWidget* box) { uitest::Key(box, Qt::Key_Escape); });
    EXPECT_EQ(answer, IDCANCEL);
}

// A question belongs to the window that was active when it was asked. That window may go while
// the question waits (a message the person closes, a window that ends by itself, the window of
// a script's command), and the question goes with it: it is answered as a question closed
// without a button, and the program goes on.
TEST(QtServices, AQuestionWhoseWindowGoesWhileItWaitsIsAnsweredAsClosed) {
    MQtServices services;
    const struct {
        const char* what;
        unsigned style;
        int answer;
    } cases[] = {
        {"Yes, No or Cancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
        {"Yes or No", MB_YESNO | MB_ICONQUESTION, PromptDefaultAnswer(MB_YESNO | MB_ICONQUESTION)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> owner = new QWidget;
        owner->setAttribute(Qt::WA_DeleteOnClose);
        owner->resize(200, 100);
        owner->show();
        owner->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner.data()));
        QPointer<QWidget> question;
        const int answer = uitest::RunModal([&] { return ShowPrompt("Save changes?", c.style); }, [&](QWidget* box) {
            question = box;
            EXPECT_EQ(box->parentWidget(), owner.data());
            owner->close();
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(owner.isNull());
        EXPECT_TRUE(question.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(QtServices, DuringAnotherProgramsCommandAMessageIsShownWithoutWaitingAndAQuestionWaits) {
    MQtServices services;
    struct Case {
        const char* what;
        bool scripted;  // shown while another program's command runs
        unsigned style;
        bool waits;     // for the button pressed
    } cases[] = {
        {"a message of a command of this program's own", false, MB_OK | MB_ICONEXCLAMATION, true},
        {"a message during a script's command", true, MB_OK | MB_ICONEXCLAMATION, false},
        {"a question during a script's command", true, MB_YESNO | MB_ICONQUESTION, true},
        {"OK or Cancel during a script's command", true, MB_OKCANCEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ask = [&] {
            std::optional<MScriptCommand> scripted;
            if (c.scripted) scripted.emplace();
            return ShowPrompt("The table file is damaged.", c.style);
        };
        const int answer = PromptButtons(c.style).back();
        if (c.waits) {
            EXPECT_EQ(uitest::RunModal(ask, [&](QWidget* box) { uitest::Click(ButtonWithAnswer(box, answer)); }), answer);
            continue;
        }
        // The answer comes at once; the box stays in front of the person until closed. (A box
        // that waits is closed after a while, so that the fault fails the test, not hangs it.)
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the message waited for its button";
            if (auto* waiting = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) waiting->reject();
        });
        guard.start(5000);
        EXPECT_EQ(ask(), IDOK);
        guard.stop();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "The table file is damaged.");
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        QPointer<QMessageBox> shown = box;
        uitest::Click(ButtonWithAnswer(box, IDOK));
        uitest::Pump();
        EXPECT_TRUE(shown.isNull());
    }
    // One still up when the program ends goes with it.
    QPointer<QWidget> left;
    {
        MQtServices ending;
        {
            MScriptCommand scripted;
            ShowPrompt("Left up.");
        }
        left = QApplication::activeModalWidget();
        ASSERT_FALSE(left.isNull());
    }
    EXPECT_TRUE(left.isNull());
}

// A window being painted never waits for the person: a message asked for in the middle of a
// paint (a table that cannot be read while the List window draws its rows) is shown without an
// event loop of its own, so that no other work runs, and no other paint begins, inside the
// paint; the paint goes on and the message stays up for the person.
TEST(QtServices, AMessageAskedForWhileAWindowIsPaintedDoesNotWaitForItsButton) {
    MQtServices services;
    class Painted : public QWidget {
    public:
        bool ask = false;
        bool painting = false;
        int answer = 0;
        bool otherWorkRan = false;
        bool done = false;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            if (!std::exchange(ask, false)) return;
            QTimer::singleShot(0, this, [this] { otherWorkRan = !done; });
            painting = WindowIsPainting();
            answer = ShowPrompt("The table file is damaged.", MB_OK | MB_ICONEXCLAMATION);
            painter.drawLine(0, 0, width(), height());
            done = true;
        }
    } window;
    window.resize(200, 100);
    window.show();
    uitest::Pump();
    EXPECT_FALSE(WindowIsPainting());
    // A box that waited is closed after a while, so that the fault fails the test, not hangs it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* waiting = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) waiting->reject();
    });
    guard.start(5000);
    window.ask = true;
    window.repaint();
    guard.stop();
    EXPECT_TRUE(window.done);
    EXPECT_TRUE(window.painting);
    EXPECT_EQ(window.answer, IDOK);
    EXPECT_FALSE(window.otherWorkRan) << "the message waited for its button inside the paint";
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QPointer<QMessageBox> shown = box;
    uitest::Click(ButtonWithAnswer(box, IDOK));
    uitest::Pump();
    EXPECT_TRUE(shown.isNull());
}

TEST(QtServices, ProgressWindowShowsLinesPercentAndCancel) {
    MQtServices services;
    MQtProgressService& progress = static_cast<MQtProgressService&>(TheProgressService());
    progress.Start("Copying", "ORLOTVMN.DB", "Step 1", true);
    ASSERT_NE(progress.Window(), nullptr);
    EXPECT_TRUE(progress.Window()->isVisible());
    progress.SetLine(1, "Step 2");
    progress.SetPercent(150);
    auto labels = progress.Window()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[1]->text(), "Step 2");
    EXPECT_EQ(progress.Window()->findChild<QProgressBar*>()->value(), 100);
    EXPECT_FALSE(progress.Cancelled());
    uitest::Click(progress.Window()->findChild<QPushButton*>());
    EXPECT_TRUE(progress.Cancelled());
    progress.Finish();
    uitest::Pump();
    EXPECT_EQ(progress.Window(), nullptr);
}

// Escape in the progress window asks the work to stop where it may be stopped, and otherwise
// does nothing: the window stays up until the work ends, never showing a stop that is none.
TEST(QtServices, EscapeInTheProgressWindowStopsOnlyWhatMayBeStopped) {
    MQtServices services;
    MQtProgressService& progress = static_cast<MQtProgressService&>(TheProgressService());
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "cancel allowed" : "no cancel");
        progress.Start("Rebuilding", "/data/a.db", "Step 1", allowed);
        ASSERT_NE(progress.Window(), nullptr);
        uitest::Key(progress.Window(), Qt::Key_Escape);
        uitest::Pump();
        EXPECT_EQ(progress.Cancelled(), allowed);
        ASSERT_NE(progress.Window(), nullptr);
        EXPECT_TRUE(progress.Window()->isVisible());
        progress.Finish();
        uitest::Pump();
        EXPECT_EQ(progress.Window(), nullptr);
    }
}

TEST(QtServices, IdlePumpsForTheTimeAskedWithoutLosingEvents) {
    MQtServices services;
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    TheIdleService().PumpFor(60);
    EXPECT_GE(t.elapsed(), 55);
    EXPECT_TRUE(fired);
}

// Work run aside inside a long command goes to another thread while the events flow here, also
// when a loop of another window takes the work's end; outside a long command it runs here and
// nothing else happens meanwhile.
TEST(QtServices, WorkRunAsideLetsEventsFlowOnlyInsideALongCommand) {
    MQtServices services;
    // Waits for what only an event of this thread gives, for as long as a hang may take.
    auto waitFor = [](const std::atomic<bool>& flag) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    };
    {
        std::thread::id ranOn;
        bool timerFired = false;
        QTimer::singleShot(0, [&] { timerFired = true; });
        TheIdleService().RunAside([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_FALSE(timerFired) << "events went through outside a long command";
        uitest::Pump();
    }
    {
        MLongCommand command;
        std::atomic<bool> fired{false};
        bool sawIt = false;
        std::thread::id ranOn;
        QTimer::singleShot(0, [&] { fired = true; });
        TheIdleService().RunAside([&] {
            ranOn = std::this_thread::get_id();
            sawIt = waitFor(fired);
        });
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(sawIt) << "no event went through while the work waited";
    }
    {
        // A window's own loop runs until the work has ended and a moment more: the end of the
        // work reaches the loop that waits for it once the window's loop is over.
        MLongCommand command;
        std::atomic<bool> windowOpen{false}, workDone{false};
        bool windowClosed = false;
        QTimer::singleShot(0, [&] {
            QEventLoop window;
            windowOpen = true;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (workDone) QTimer::singleShot(50, &window, &QEventLoop::quit);
            });
            poll.start(5);
            window.exec();
            windowClosed = true;
        });
        TheIdleService().RunAside([&] {
            waitFor(windowOpen);
            workDone = true;
        });
        EXPECT_TRUE(workDone);
        EXPECT_TRUE(windowClosed) << "the wait ended inside the window's loop";
    }
}
