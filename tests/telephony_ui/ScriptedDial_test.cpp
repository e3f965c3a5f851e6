// A dial asked for by a script over the desktop bus: the real command-line client against the
// program's DDE server and its real Dial dialog on a simulated modem. The command answers once
// the dialog has taken the number (the modem dials beside the windows), the dialog stays open
// beside the program, and later clients' dials and hang-ups reach it, also while the modem is
// still busy with the one before.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QLineEdit>
#include <QPointer>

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

}  // namespace
