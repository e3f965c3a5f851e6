// The windows while the modem works: the Dial dialog and Modem Settings keep painting and
// answering keys through every wait for a slow modem on the simulated line (the port's opening
// and the person's initialisation, the dial, the reads of the answers, the hang-up, the probes
// and AutoConfig), Escape breaks a wait off at once, and the modem's last steps outlive a
// dialog that goes meanwhile.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>

#include "foundation/ui/MDil.h"
#include "foundation/ui/MResourceText.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/AModemSettingsDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/telephony/ModemThreadCpu.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

using namespace teltest;

namespace {

// The modem's answers come this late; a window that waited for one would stand still at least
// this long, which the tests tell from the jitter of a busy machine by half of it.
constexpr int kSlowMs = 1000;
constexpr int kStallMs = kSlowMs / 2;
// A modem that keeps its answers far longer than any test waits for Escape to act.
constexpr int kHeldMs = 15000;

class ModemWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    }
    static QString ButtonText(QWidget* d) { return uitest::ControlAs<QAbstractButton>(d, IDOK)->text(); }
    static QString Status(QWidget* d) { return uitest::ControlAs<MDil>(d, IDC_DIAL_STATUS)->Text(); }
    static bool CanDial(QWidget* d) {
        return uitest::Control(d, IDOK)->isEnabled() && ButtonText(d) == ResourceText(IDS_DIAL_BUTTON_DIAL);
    }
    static bool Probing(QWidget* d) { return static_cast<AModemSettingsDialog*>(d)->IsProbing(); }

    ModemLine line;
    HayesModemSim& sim = line.sim;
};

// Each wait of a dial on a slow modem, in order: the window's loop never stands still for an
// answer, and the dialog repaints throughout.
TEST_F(ModemWaitTest, TheDialWindowPaintsWhileTheModemOpensDialsAnswersAndHangsUp) {
    Set("UserModemInit", "&F");
    Set("DialTimeout", "1");
    sim.SetAnswerDelay(kSlowMs);
    ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        {
            SCOPED_TRACE("the port opens, the person's initialisation, the dial's probe and the init string");
            WindowLife life(d);
            ASSERT_TRUE(PumpUntil([&] { return dialog.IsDialling(); }, 20000));
            EXPECT_TRUE(Heard(sim, "AT&F"));
            EXPECT_LT(life.LongestGap(), kStallMs);
            EXPECT_GT(life.Paints(), 0);
        }
        {
            // A chatty line: each read of the answers lasts until its own deadline.
            SCOPED_TRACE("the answers are read until the dial times out");
            sim.SetChatter(true);
            WindowLife life(d);
            ASSERT_TRUE(PumpUntil([&] { return Status(d) == ResourceText(IDS_DIAL_TIMED_OUT); }, 20000));
            EXPECT_LT(life.LongestGap(), kStallMs);
            EXPECT_GT(life.Paints(), 0);
            sim.SetChatter(false);
        }
        {
            SCOPED_TRACE("the hang-up");
            WindowLife life(d);
            EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled()) << "Dial waits for the hang-up";
            ASSERT_TRUE(PumpUntil([&] { return CanDial(d); }, 20000));
            EXPECT_TRUE(Heard(sim, "ATH0"));
            EXPECT_LT(life.LongestGap(), kStallMs);
            EXPECT_GT(life.Paints(), 0);
        }
        uitest::Click(d, IDC_DIAL_CLOSE);
    }, 60000);
}

// A modem pulled out when it hears the dial, with no dial time-out: the dial ends at once with
// the port's message on the status line, the modem's thread never spins meanwhile and rests
// afterwards, and the window answers throughout.
TEST_F(ModemWaitTest, AModemGoneDuringADialEndsItWithThePortsMessage) {
    Set("DialTimeout", "0");
    sim.GoAwayOn("ATD");
    ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        WindowLife life(d);
        const double cpuBefore = ModemThreadsCpuMs();
        ASSERT_TRUE(PumpUntil([&] { return Status(d) == ResourceText(IDS_COMM_HUNG_UP) && CanDial(d); }, 10000))
            << "status: " << Status(d).toStdString();
        EXPECT_TRUE(sim.Gone());
        EXPECT_TRUE(dialog.DialWasSent());
        EXPECT_LT(ModemThreadsCpuMs() - cpuBefore, 250) << "the modem's thread spun";
        EXPECT_LT(life.LongestGap(), kStallMs);
        // Nothing more is read from the port: the thread rests.
        const double cpuAfter = ModemThreadsCpuMs();
        uitest::Pump(1000);
        EXPECT_LT(ModemThreadsCpuMs() - cpuAfter, 50);
        EXPECT_EQ(Status(d), ResourceText(IDS_COMM_HUNG_UP));
        uitest::Click(d, IDC_DIAL_CLOSE);
    }, 30000);
}

// Escape while the modem keeps an answer: the wait ends at once, not when the modem answers.
TEST_F(ModemWaitTest, EscapeBreaksOffTheOpeningAndTheDialAtOnce) {
    sim.SetAnswerDelay(kHeldMs);
    {
        SCOPED_TRACE("the person's initialisation: Escape ends the dial asked for, a second one the dialog");
        Set("UserModemInit", "&F");
        ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
        QElapsedTimer clock;
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            ASSERT_TRUE(PumpUntil([&] { return Heard(sim, "AT&F"); }));
            EXPECT_EQ(Status(d), ResourceText(IDS_DIAL_READYING));
            EXPECT_EQ(ButtonText(d), ResourceText(IDS_DIAL_BUTTON_HANGUP)) << "the dial asked for can be ended";
            clock.start();
            uitest::Key(d, Qt::Key_Escape);
            EXPECT_EQ(ButtonText(d), ResourceText(IDS_DIAL_BUTTON_DIAL));
            EXPECT_TRUE(d->isVisible()) << "the first Escape closed the dialog";
            uitest::Key(d, Qt::Key_Escape);
        }, 30000);
        EXPECT_LT(clock.elapsed(), kHeldMs / 3);
        EXPECT_GT(sim.AnswersHeld(), 0u) << "the modem had not answered yet";
        EXPECT_FALSE(dialog.DialWasSent());
        Set("UserModemInit", "");
    }
    {
        SCOPED_TRACE("the dial's probe: the dial is broken off, the dialog stays");
        ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            ASSERT_TRUE(PumpUntil([&] { return HeardBareCr(sim) && dialog.IsBusy(); }));
            EXPECT_EQ(ButtonText(d), ResourceText(IDS_DIAL_BUTTON_HANGUP)) << "the dial can be broken off";
            QElapsedTimer clock;
            clock.start();
            uitest::Key(d, Qt::Key_Escape);
            EXPECT_TRUE(PumpUntil([&] { return CanDial(d); }, kHeldMs / 3));
            EXPECT_LT(clock.elapsed(), kHeldMs / 3);
            EXPECT_GT(sim.AnswersHeld(), 0u);
            EXPECT_FALSE(Heard(sim, "ATD")) << "the number never went out";
            EXPECT_TRUE(d->isVisible());
            uitest::Key(d, Qt::Key_Escape);  // idle: closes
        }, 30000);
        EXPECT_FALSE(dialog.DialWasSent());
    }
}

// Enter acts as the button shows: Hangup while the modem is readied, nothing while the Dial
// button waits for a hang-up.
TEST_F(ModemWaitTest, EnterFollowsTheButtonWhileTheModemIsBusy) {
    sim.SetAnswerDelay(kHeldMs);
    ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
    uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        // The dial's probe is kept waiting: Enter breaks the dial off.
        ASSERT_TRUE(PumpUntil([&] { return HeardBareCr(sim) && dialog.IsBusy(); }));
        uitest::Key(d, Qt::Key_Return);
        EXPECT_TRUE(PumpUntil([&] { return CanDial(d); }, kHeldMs / 3));
        EXPECT_FALSE(Heard(sim, "ATD"));

        // Enter dials; once the call is up, Hangup, whose escape's answer is kept.
        sim.SetAnswerDelay(0);
        uitest::Key(d, Qt::Key_Return);
        ASSERT_TRUE(PumpUntil([&] { return dialog.IsDialling(); }));
        sim.SetAnswerDelay(kHeldMs);
        uitest::Click(d, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return Heard(sim, "+++"); }));
        EXPECT_TRUE(dialog.IsBusy());
        EXPECT_EQ(Status(d), ResourceText(IDS_DIAL_HANGING_UP));
        EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
        uitest::Key(d, Qt::Key_Return);
        // The hang-up gives up waiting for its answers; nothing follows the Enter.
        ASSERT_TRUE(PumpUntil([&] { return !dialog.IsBusy(); }, kHeldMs));
        EXPECT_TRUE(CanDial(d));
        EXPECT_EQ(CountHeard(sim, "ATDT"), 1);
        uitest::Click(d, IDC_DIAL_CLOSE);
    }, 60000);
}

// Closed during its hang-up, the dialog goes at once; the hang-up ends behind it, and a dial on
// the same port right after waits for the port without holding the windows up, then dials.
TEST_F(ModemWaitTest, ADialogClosedDuringItsHangUpGoesAtOnceAndTheNextDialWaitsForThePort) {
    MScriptedPrompt prompt;
    {
        ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            ASSERT_TRUE(PumpUntil([&] { return dialog.IsDialling(); }));
            sim.SetAnswerDelay(kSlowMs * 3);
            uitest::Click(d, IDOK);
            ASSERT_TRUE(PumpUntil([&] { return Heard(sim, "+++"); }));
            uitest::Key(d, Qt::Key_Escape);  // closes, hanging up or not
        });
        EXPECT_TRUE(dialog.isHidden());
        EXPECT_GT(sim.AnswersHeld(), 0u) << "the hang-up was still waiting for the modem";
    }
    sim.SetAnswerDelay(0);
    ADialDialog next(nullptr, theIniFile, QStringLiteral("777"));
    uitest::RunModal([&] { return next.DoModal(); }, [&](QWidget* d) {
        WindowLife life(d);
        EXPECT_TRUE(PumpUntil([&] { return next.IsDialling(); }, 20000));
        EXPECT_TRUE(Heard(sim, "ATH0")) << "the hang-up went first";
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT777"); }));
        EXPECT_LT(life.LongestGap(), kStallMs);
        uitest::Click(d, IDC_DIAL_CLOSE);
    }, 30000);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
}

// A dialog deleted while its worker waits for the modem: nothing of it is called afterwards,
// and the port is let go.
TEST_F(ModemWaitTest, ADialogDeletedWhileTheModemIsBusyLetsThePortGo) {
    sim.SetAnswerDelay(kHeldMs);
    auto* dialog = new ADialDialog(nullptr, theIniFile, QStringLiteral("5551212"));
    ASSERT_TRUE(dialog->Open());
    ASSERT_TRUE(PumpUntil([&] { return HeardBareCr(sim); }));
    delete dialog;
    ASSERT_TRUE(uitest::Drain());
    MModem other(1, 2400);
    other.SetDevicePath(sim.Device());
    EXPECT_TRUE(PumpUntil([&] { return other.Open(); }, kHeldMs / 3));
    EXPECT_FALSE(Heard(sim, "ATD"));
}

// The program's end hangs up a call still going, and waits for a modem that will not answer
// for a bounded time only.
TEST_F(ModemWaitTest, TheProgramsEndHangsUpWithinABoundedTime) {
    struct Case {
        const char* name;
        bool answers;
    };
    for (const Case& c : {Case{"a modem that answers", true}, Case{"a modem that keeps talking and never answers", false}}) {
        SCOPED_TRACE(c.name);
        sim.SetAnswerDelay(0);
        sim.SetChatter(false);
        const int before = CountHeard(sim, "+++");
        auto telephony = std::make_unique<ATelephonyCommands>(theIniFile);
        telephony->Install(nullptr);
        telephony->DialNumber(QStringLiteral("5551212"));
        ADialDialog* dialog = telephony->RunningDialDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsDialling(); }));
        if (c.answers) {
            sim.SetAnswerDelay(kSlowMs);
        } else {
            // Every line a non-answer: each wait of the hang-up lasts to its own deadline.
            sim.SetResponder([](const std::string&) { return std::string(); });
            sim.SetAnswerDelay(kHeldMs);
            sim.SetChatter(true);
        }
        QElapsedTimer clock;
        clock.start();
        telephony.reset();
        EXPECT_GT(CountHeard(sim, "+++"), before) << "the hang-up was made";
        if (c.answers) {
            EXPECT_TRUE(Heard(sim, "ATH0"));
        }
        EXPECT_LT(clock.elapsed(), 8000);
    }
    sim.SetChatter(false);
}

// Modem Settings: AutoConfig and OK's probes on a slow modem, with the window painting.
TEST_F(ModemWaitTest, ModemSettingsPaintWhileTheProbesWait) {
    HayesModemSim silent;
    silent.SetResponder([](const std::string&) { return std::string(); });
    std::vector<std::string> ports;
    AModemSettingsDialog::SetPortLister([&] { return ports; });
    AModemSettingsDialog::SetProbeTimeout(kSlowMs * 2);
    sim.SetAnswerDelay(kSlowMs);
    {
        SCOPED_TRACE("AutoConfig over a port that never answers");
        ports = {silent.Device()};
        Set("COM1", silent.Device().c_str());
        MScriptedPrompt prompt;
        prompt.QueueAnswer(IDOK);
        AModemSettingsDialog dialog(nullptr, theIniFile);
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            WindowLife life(d);
            uitest::Click(d, IDC_MODEM_AUTOCONFIG);
            EXPECT_TRUE(Probing(d));
            EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
            EXPECT_TRUE(uitest::Control(d, IDCANCEL)->isEnabled());
            ASSERT_TRUE(PumpUntil([&] { return !Probing(d); }, 20000));
            EXPECT_LT(life.LongestGap(), kStallMs);
            EXPECT_GT(life.Paints(), 0);
            EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
            uitest::Click(d, IDCANCEL);
        }, 30000);
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_EQ(prompt.Texts()[0], MString(IDS_AUTOCONFIG_NONE).ToStdString());
    }
    {
        SCOPED_TRACE("OK's probes");
        ports = {sim.Device()};
        Set("COM1", sim.Device().c_str());
        AModemSettingsDialog dialog(nullptr, theIniFile);
        const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            auto* speaker = uitest::ControlAs<QComboBox>(d, IDC_MODEM_SPEAKER);
            speaker->setCurrentIndex(speaker->findText(QStringLiteral("None")));
            uitest::Retype(uitest::Control(d, IDC_MODEM_TIMEOUT), QString());
            WindowLife life(d);
            uitest::Click(d, IDOK);
            ASSERT_TRUE(PumpUntil([&] { return !d->isVisible(); }, 20000));
            EXPECT_LT(life.LongestGap(), kStallMs);
            EXPECT_GT(life.Paints(), 0);
        }, 30000);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(Get("TvnModemInit"), "Q0E&D3");
    }
    AModemSettingsDialog::SetPortLister(nullptr);
    AModemSettingsDialog::SetProbeTimeout(5000);
}

// Escape during a probe stops it at once; the dialog stays as it was and nothing is written.
TEST_F(ModemWaitTest, EscapeStopsAProbeAndTheDialogStays) {
    AModemSettingsDialog::SetPortLister([&] { return std::vector<std::string>{sim.Device()}; });
    AModemSettingsDialog::SetProbeTimeout(kHeldMs * 2);
    sim.SetAnswerDelay(kHeldMs);
    MScriptedPrompt prompt;
    AModemSettingsDialog dialog(nullptr, theIniFile);
    const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        for (int button : {IDOK, IDC_MODEM_AUTOCONFIG}) {
            SCOPED_TRACE(button == IDOK ? "OK" : "AutoConfig");
            const size_t heard = sim.Commands().size();
            uitest::Click(d, button);
            ASSERT_TRUE(PumpUntil([&] { return sim.Commands().size() > heard; }));
            QElapsedTimer clock;
            clock.start();
            uitest::Key(d, Qt::Key_Escape);
            EXPECT_TRUE(PumpUntil([&] { return !Probing(d); }, kHeldMs / 3));
            EXPECT_LT(clock.elapsed(), kHeldMs / 3);
            EXPECT_GT(sim.AnswersHeld(), 0u) << "the modem had not answered yet";
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
        }
        uitest::Click(d, IDCANCEL);
    }, 60000);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
    EXPECT_EQ(Get("TvnModemInit"), "Q0E0") << "nothing was written";
    AModemSettingsDialog::SetPortLister(nullptr);
    AModemSettingsDialog::SetProbeTimeout(5000);
}

}  // namespace
