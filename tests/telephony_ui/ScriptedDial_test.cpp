// A dial asked for by a script over the desktop bus: the real command-line client against the
// program's DDE server and its real Dial dialog on a simulated modem. The command answers once
// the dialog has taken the number (the modem dials beside the windows), the dialog stays open
// beside the program, and later clients' dials and hang-ups reach it, also while the modem is
// still busy with the one before.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDBusConnection>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <random>

#include "foundation/ui/MDil.h"
#include "foundation/ui/MResourceText.h"

#include "resources/resource_ids.h"
#include "shell/ADdeServer.h"
#include "shell/ui/ADdeBus.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/support/DdeClient.h"
#include "tests/support/SessionBus.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

using namespace teltest;

namespace {

TEST(ScriptedDial, AnswersOnceDiallingAndLaterCommandsReachTheOpenDialog) {
    ModemLine line;
    HayesModemSim& sim = line.sim;
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    std::string error;
    ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
    ScriptedDialBus script(theIniFile);
    ASSERT_TRUE(script.started);
    ATelephonyCommands& telephony = script.telephony;

    // The client has its answer while the modem dials; nobody closed a dialog for it.
    testsupport::ClientRun run = testsupport::RunDdeClient({"[DIAL(5551212)]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ADialDialog* dialog = telephony.RunningDialDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(script.server.HasConversation());
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsDialling(); }));
    // Written to the line; the modem reads it on its own thread.
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT5551212"); }));

    // A second script's dial goes to the same dialog, which hangs up the first call.
    run = testsupport::RunDdeClient({"[DIAL(777)]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(telephony.RunningDialDialog(), dialog);
    EXPECT_EQ(uitest::ControlAs<QLineEdit>(dialog, IDC_DIAL_NUMBER)->text(), QStringLiteral("777"));
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT777"); }));
    EXPECT_TRUE(Heard(sim, "ATH0"));
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsDialling(); }));

    // A script's hang-up reaches it as well; the dialog stays for the person to close.
    const int hangUps = CountHeard(sim, "ATH0");
    run = testsupport::RunDdeClient({"[HANGUP(]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(dialog->IsDialling());
    EXPECT_TRUE(PumpUntil([&] { return CountHeard(sim, "ATH0") > hangUps; }));
    EXPECT_TRUE(dialog->isVisible());

    uitest::Click(dialog, IDC_DIAL_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
    script.bus.Stop();
}

// A slow modem: the script has its answer while the modem is still being readied, and the
// commands of scripts that arrive meanwhile reach the dialog: a new number replaces the one
// not yet dialled, and a hang-up that comes while a call is being ended forgets the dial that
// was to follow it.
TEST(ScriptedDial, CommandsArrivingWhileTheModemIsBusyReachTheDialog) {
    ModemLine line;
    HayesModemSim& sim = line.sim;
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    sim.SetAnswerDelay(1500);
    std::string error;
    ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
    ScriptedDialBus script(theIniFile);
    ASSERT_TRUE(script.started);
    ATelephonyCommands& telephony = script.telephony;

    WindowLife life;
    testsupport::ClientRun run = testsupport::RunDdeClient({"[DIAL(5551212)]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ADialDialog* dialog = telephony.RunningDialDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsBusy());
    EXPECT_FALSE(Heard(sim, "ATD")) << "the answer waited for the modem";
    EXPECT_LT(life.LongestGap(), 750);

    run = testsupport::RunDdeClient({"[DIAL(777)]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsDialling(); }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT777"); }));
    EXPECT_FALSE(Heard(sim, "ATDT5551212")) << "the first number was never dialled";

    // A dial ends the call first; a hang-up meanwhile leaves it at that.
    run = testsupport::RunDdeClient({"[DIAL(888)]", "[HANGUP(]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsBusy(); }, 20000));
    EXPECT_FALSE(dialog->IsDialling());
    EXPECT_TRUE(Heard(sim, "ATH0"));
    EXPECT_FALSE(Heard(sim, "ATDT888"));
    EXPECT_LT(life.LongestGap(), 750);

    uitest::Click(dialog, IDC_DIAL_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
    script.bus.Stop();
}

// Unattended, a script's dial opens no window at all: the dialog works unseen, a script's
// hang-up and a later dial reach it, and it closes itself, hanging up, the set seconds after
// each dial.
TEST(ScriptedDial, UnattendedTheDialogWorksWithoutAWindowAndClosesItself) {
    ModemLine line;
    HayesModemSim& sim = line.sim;
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    std::string error;
    ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
    auto unseen = [](ADialDialog* d) {
        return !d->isVisible() && !d->windowHandle() && !d->testAttribute(Qt::WA_WState_Created);
    };
    {
        // Long enough not to close before the commands that follow.
        Set("Timer", "600");
        ScriptedDialBus script(theIniFile);
        ASSERT_TRUE(script.started);
        testsupport::ClientRun run = testsupport::RunDdeClient({"[DIAL(5551212)]"}, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ADialDialog* dialog = script.telephony.RunningDialDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsDialling(); }));
        // Written to the line; the modem reads it on its own thread.
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT5551212"); }));
        EXPECT_TRUE(unseen(dialog));

        run = testsupport::RunDdeClient({"[HANGUP(]"}, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(dialog->IsDialling());
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATH0"); }));
        run = testsupport::RunDdeClient({"[DIAL(777)]"}, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(script.telephony.RunningDialDialog(), dialog);
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT777") && dialog->IsDialling(); }));
        EXPECT_TRUE(unseen(dialog));
        script.bus.Stop();
    }
    Set("Timer", "1");
    ScriptedDialBus script(theIniFile);
    ASSERT_TRUE(script.started);
    const int hangUps = CountHeard(sim, "ATH0");
    testsupport::ClientRun run = testsupport::RunDdeClient({"[DIAL(888)]"}, 15000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QPointer<ADialDialog> dialog = script.telephony.RunningDialDialog();
    ASSERT_TRUE(dialog);
    bool seen = false;
    EXPECT_TRUE(PumpUntil([&] {
        seen = seen || (dialog && !unseen(dialog));
        return !dialog;
    }, 30000)) << "the dialog did not close itself";
    EXPECT_FALSE(seen);
    EXPECT_EQ(script.telephony.RunningDialDialog(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT888"); }));
    EXPECT_TRUE(PumpUntil([&] { return CountHeard(sim, "ATH0") > hangUps; }));
    script.bus.Stop();
}

// Escape at once after a script's dial, in each phase of the modem: while the dialog's port
// opens with the person's initialisation, while the modem is readied for the dial (in a new
// dialog and in one already open), while the call before is being hung up, and during the call.
// Until then the button reads Hangup: a call is on its way. Escape ends that call at once (the
// button reads Dial again), however far the modem had got; the dialog stays, the number goes out
// only if it already had (and is hung up), and once the modem is free the dialog can dial again.
// Waiting to redial a busy line, the dialog shows no call: Escape closes it and the redial never
// comes.
TEST(ScriptedDial, EscapeAtOnceAfterAScriptsDialEndsItWhateverTheModemIsDoing) {
    ModemLine line;
    HayesModemSim& sim = line.sim;
    sim.SetResponder([](const std::string& c) {
        if (c == "ATDT5550404") return "BUSY";
        return c.rfind("ATD", 0) == 0 ? "" : "OK";
    });
    Set("RedialPause", "3");
    std::string error;
    ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << "no session bus: " << error;
    ScriptedDialBus script(theIniFile);
    ASSERT_TRUE(script.started);
    ATelephonyCommands& telephony = script.telephony;
    constexpr int kHeldMs = 4000;
    auto button = [](ADialDialog* d) { return uitest::ControlAs<QAbstractButton>(d, IDOK)->text(); };
    auto status = [](ADialDialog* d) { return uitest::ControlAs<MDil>(d, IDC_DIAL_STATUS)->Text(); };
    const QString hangup = ResourceText(IDS_DIAL_BUTTON_HANGUP);
    const QString dialText = ResourceText(IDS_DIAL_BUTTON_DIAL);
    auto dialBy = [&](const char* number) {
        const testsupport::ClientRun run = testsupport::RunDdeClient({QStringLiteral("[DIAL(%1)]").arg(number)}, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return telephony.RunningDialDialog();
    };
    // Each dial the modem heard was followed by a hang-up.
    auto noCallUp = [&] {
        const std::vector<std::string> all = sim.Commands();
        long dial = -1, hangUp = -1;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind("ATD", 0) == 0) dial = static_cast<long>(i);
            if (all[i] == "ATH0") hangUp = static_cast<long>(i);
        }
        return dial < 0 || dial < hangUp;
    };

    enum class Before { Nothing, IdleDialog, Call };
    struct Phase {
        const char* what;
        Before before;
        const char* init;    // the person's own initialisation
        const char* number;
        std::function<bool()> reached;  // the modem is in the phase
        bool dialled;
    };
    const Phase phases[] = {
        {"the port opening with the person's initialisation", Before::Nothing, "&F", "5550101",
         [&] { return Heard(sim, "AT&F"); }, false},
        {"a new dialog, the modem readied for the dial", Before::Nothing, "", "5550202",
         [&] { return HeardBareCr(sim); }, false},
        {"the open dialog, the modem readied for the dial", Before::IdleDialog, "", "5550303",
         [&] { return HeardBareCr(sim); }, false},
        {"the open dialog, the call before being hung up", Before::Call, "", "5550505",
         [&] { return Heard(sim, "+++"); }, false},
        {"the call", Before::Nothing, "", "5550606", [&] { return Heard(sim, "ATDT5550606"); }, true},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        sim.SetAnswerDelay(0);
        Set("UserModemInit", phase.init);
        if (phase.before != Before::Nothing) {
            ADialDialog* d = dialBy("5550000");
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(PumpUntil([&] { return d->IsDialling(); }));
            if (phase.before == Before::IdleDialog) {
                uitest::Key(d, Qt::Key_Escape);
                ASSERT_TRUE(PumpUntil([&] { return !d->IsBusy() && noCallUp(); }));
            }
        }
        const size_t heard = sim.Commands().size();
        if (!phase.dialled) sim.SetAnswerDelay(kHeldMs);
        ADialDialog* dialog = dialBy(phase.number);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<std::string> all = sim.Commands();
            return all.size() > heard && phase.reached();
        }, 10000));
        EXPECT_EQ(button(dialog), hangup) << "the call on its way is shown";
        EXPECT_TRUE(dialog->IsCalling());
        if (!phase.dialled) {
            EXPECT_FALSE(Heard(sim, std::string("ATDT") + phase.number)) << "the phase was over before Escape";
        }
        uitest::Key(dialog, Qt::Key_Escape);
        EXPECT_EQ(button(dialog), dialText) << "Escape left a call shown";
        EXPECT_FALSE(dialog->IsCalling());
        // Whatever the dialog would do next comes at once now.
        sim.SetAnswerDelay(0);
        ASSERT_TRUE(PumpUntil([&] { return sim.AnswersHeld() == 0 && !dialog->IsBusy(); }, 30000));
        EXPECT_TRUE(dialog->isVisible()) << "Escape closed the dialog";
        EXPECT_EQ(telephony.RunningDialDialog(), dialog);
        EXPECT_FALSE(dialog->IsDialling());
        EXPECT_EQ(button(dialog), dialText);
        EXPECT_TRUE(uitest::Control(dialog, IDOK)->isEnabled()) << "the dialog cannot dial again";
        EXPECT_NE(status(dialog), ResourceText(IDS_DIAL_PICKUP));
        EXPECT_EQ(Heard(sim, std::string("ATDT") + phase.number), phase.dialled);
        EXPECT_TRUE(noCallUp()) << "a call stayed up";
        uitest::Key(dialog, Qt::Key_Escape);  // idle: closes
        EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
    }
    Set("UserModemInit", "");

    // Waiting to redial a busy line: no call is shown, and Escape closes the dialog for good.
    Set("Redial", "Yes");
    ADialDialog* dialog = dialBy("5550404");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return status(dialog) == ResourceText(IDS_DIAL_BUSY_REDIAL); }));
    EXPECT_EQ(button(dialog), dialText);
    EXPECT_FALSE(dialog->IsCalling());
    QPointer<ADialDialog> closing(dialog);
    uitest::Key(dialog, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
    // Gone with its timers: nothing is left to redial.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    EXPECT_EQ(CountHeard(sim, "ATDT5550404"), 1) << "the busy number was redialled";
    Set("Redial", "No");
    script.bus.Stop();
}

// Scripts' dials and hang-ups, Escape, Enter and clicks on Hangup, in a random order and at
// random moments, on a modem whose answers come at random delays (a real modem's bare CR
// unanswered, or answered): once the modem's steps have run, the Dial dialog shows a call
// (Hangup, "Dialing, pickup your phone, click Hangup.") exactly when the modem's last dial has
// not been hung up, and a dialog that has closed left no call up.
TEST(ScriptedDial, RandomDialsKeysAndHangUpsLeaveTheDialogShowingWhatTheModemHeard) {
    ModemLine line;
    HayesModemSim& sim = line.sim;
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    ATelephonyCommands telephony(theIniFile);
    telephony.Install(nullptr);
    std::mt19937 random(79);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int number = 5550100;
    for (int round = 1; round <= 16; ++round) {
        std::string acts;
        sim.SetAnswerDelay(between(0, 250));
        sim.SetAnswerBareCr(between(0, 1) == 0);
        for (int step = between(1, 6); step > 0; --step) {
            ADialDialog* d = telephony.RunningDialDialog();
            switch (d ? between(0, 4) : 0) {
                case 0: acts += " dial"; telephony.DialNumber(QString::number(++number)); break;
                case 1: acts += " Escape"; uitest::Key(d, Qt::Key_Escape); break;
                case 2: acts += " Enter"; uitest::Key(d, Qt::Key_Return); break;
                case 3: acts += " script-hangup"; telephony.HangUp(); break;
                case 4: acts += " click-Hangup"; uitest::Click(d, IDOK); break;
            }
            const int pause = between(0, 150);
            acts += " " + std::to_string(pause) + "ms";
            uitest::Pump(pause);
        }
        SCOPED_TRACE("round " + std::to_string(round) + ":" + acts);
        // The open dialog's steps have run, and a closed one's hang-up behind it.
        ASSERT_TRUE(PumpUntil([&] {
            ADialDialog* d = telephony.RunningDialDialog();
            return !d || !d->IsBusy();
        }, 30000));
        MCommStop never;
        ASSERT_TRUE(AModemWorker::WaitForRelease(sim.Device(), never));
        ADialDialog* d = telephony.RunningDialDialog();
        auto inCall = [&] {
            const std::vector<std::string> all = sim.Commands();
            long dial = -1, hangUp = -1;
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i].rfind("ATD", 0) == 0) dial = static_cast<long>(i);
                if (all[i] == "ATH0") hangUp = static_cast<long>(i);
            }
            return dial > hangUp;
        };
        const bool shown = d && d->IsDialling();
        // What went out is heard a moment later, on the modem's side of the line.
        EXPECT_TRUE(PumpUntil([&] { return inCall() == shown; }, 5000))
            << (shown ? "a call is shown that the modem never heard or heard hung up"
                      : "the modem's call is up with no call shown");
        if (d) {
            const auto* button = uitest::ControlAs<QAbstractButton>(d, IDOK);
            const QString status = uitest::ControlAs<MDil>(d, IDC_DIAL_STATUS)->Text();
            EXPECT_EQ(button->text(), ResourceText(shown ? IDS_DIAL_BUTTON_HANGUP : IDS_DIAL_BUTTON_DIAL));
            EXPECT_EQ(status == ResourceText(IDS_DIAL_PICKUP), shown) << status.toStdString();
        }
    }
    sim.SetAnswerBareCr(true);
    if (ADialDialog* d = telephony.RunningDialDialog()) uitest::Click(d, IDC_DIAL_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
}

}  // namespace
