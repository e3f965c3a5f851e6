#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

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
