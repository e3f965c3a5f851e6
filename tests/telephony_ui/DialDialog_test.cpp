#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"

#include "foundation/ui/MDil.h"
#include "platform/ScriptedServices.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/ui/ADialDialog.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"
#include "foundation/ui/MResourceText.h"

using namespace teltest;

namespace {


class DialDialogTest : public ::testing::Test {
protected:
    // Runs the Dial dialog for `number`; `script` acts on it once it is up (the port opens and
    // the first dial goes out beside it).
    int Run(const QString& number, const std::function<void(ADialDialog&)>& script, ADialDialog** kept = nullptr) {
        auto dialog = std::make_unique<ADialDialog>(nullptr, theIniFile, number, QStringLiteral("Ann Archer"));
        ADialDialog& d = *dialog;
        const int result = uitest::RunModal([&] { return d.DoModal(); }, [&](QWidget*) { script(d); });
        dialSent = d.DialWasSent();
        if (kept) *kept = dialog.release();
        return result;
    }
    static QString ButtonText(ADialDialog& d) { return uitest::ControlAs<QAbstractButton>(&d, IDOK)->text(); }
    static QString Status(ADialDialog& d) { return uitest::ControlAs<MDil>(&d, IDC_DIAL_STATUS)->Text(); }

    ModemLine line;
    HayesModemSim& sim = line.sim;
    bool dialSent = false;
};

TEST_F(DialDialogTest, DialsTheComposedNumberAtOnceAndHangsUpOnTheButton) {
    Set("Prefix", "9,");
    Set("LongDistance", "1");
    Set("International", "011");
    Set("CountryCode", "1");
    Set("AreaCode", "303");
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    const int result = Run(QStringLiteral("(212) 555-1212"), [&](ADialDialog& d) {
        EXPECT_EQ(uitest::ControlAs<QLineEdit>(&d, IDC_DIAL_NUMBER)->text(), QStringLiteral("9,1(212) 555-1212"));
        ASSERT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT9,1(212) 555-1212"); }));
        EXPECT_TRUE(Heard(sim, "ATQ0E0"));  // the generated initialisation goes before the dial
        ASSERT_TRUE(PumpUntil([&] { return d.IsDialling(); }));
        EXPECT_EQ(ButtonText(d), ResourceText(IDS_DIAL_BUTTON_HANGUP));
        EXPECT_EQ(Status(d), ResourceText(IDS_DIAL_PICKUP));
        uitest::SaveScreenshot(&d, "dial-dialling");
        uitest::Click(&d, IDOK);  // Hangup
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATH0"); }));
        EXPECT_EQ(ButtonText(d), ResourceText(IDS_DIAL_BUTTON_DIAL));
        EXPECT_FALSE(d.IsDialling());
        uitest::Click(&d, IDC_DIAL_CLOSE);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dialSent);
    // Closed, the dialog lets the port go once its worker is done, and keeps its place for the
    // next time.
    MModem other(1, 2400);
    other.SetDevicePath(sim.Device());
    EXPECT_TRUE(PumpUntil([&] { return other.Open(); }));
    EXPECT_NE(Get("Left", ADialDialog::kPositionSection), "<absent>");
}

TEST_F(DialDialogTest, ModemAnswersEndTheDialWithTheirStatus) {
    struct Case {
        const char* answer;
        int status;
    };
    for (const Case& c : {Case{"NO CARRIER", IDS_DIAL_NO_CARRIER}, Case{"ERROR", IDS_DIAL_MODEM_ERROR},
                          Case{"no dialtone", IDS_DIAL_NO_DIALTONE}, Case{"BUSY", IDS_DIAL_LINE_BUSY}}) {
        SCOPED_TRACE(c.answer);
        const std::string answer = c.answer;
        sim.SetResponder([answer](const std::string& cmd) { return cmd.rfind("ATD", 0) == 0 ? answer : "OK"; });
        Run(QStringLiteral("5551212"), [&](ADialDialog& d) {
            EXPECT_TRUE(PumpUntil([&] { return Status(d) == ResourceText(c.status); }));
            EXPECT_EQ(ButtonText(d), ResourceText(IDS_DIAL_BUTTON_DIAL));
            uitest::Click(&d, IDC_DIAL_CLOSE);
        });
    }
}

TEST_F(DialDialogTest, BusyRedialsUntilTheMaximum) {
    Set("Redial", "Yes");
    Set("RedialMaximum", "3");
    Set("RedialPause", "0");
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "BUSY" : "OK"; });
    Run(QStringLiteral("5551212"), [&](ADialDialog& d) {
        EXPECT_TRUE(uitest::ControlAs<QCheckBox>(&d, IDC_DIAL_REDIAL)->isChecked());
        // The first and second busy answers redial, the third does not.
        ASSERT_TRUE(PumpUntil([&] { return CountHeard(sim, "ATDT") == 3 && Status(d) == ResourceText(IDS_DIAL_LINE_BUSY); }, 8000));
        // The third hang-up over; a redial would follow it at once.
        ASSERT_TRUE(PumpUntil([&] { return !d.IsDialling() && !d.IsBusy(); }, 8000));
        ASSERT_TRUE(uitest::Drain());
        EXPECT_FALSE(d.IsDialling() || d.IsBusy()) << "dialled again";
        EXPECT_EQ(CountHeard(sim, "ATDT"), 3);
        uitest::Click(&d, IDC_DIAL_CLOSE);
    });
}

TEST_F(DialDialogTest, AnUnansweredOrChattyLineTimesOut) {
    Set("DialTimeout", "1");
    for (bool chatty : {false, true}) {
        SCOPED_TRACE(chatty ? "chatty" : "silent");
        sim.SetChatter(chatty);
        sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
        Run(QStringLiteral("5551212"), [&](ADialDialog& d) {
            EXPECT_TRUE(PumpUntil([&] { return Status(d) == ResourceText(IDS_DIAL_TIMED_OUT); }, 6000));
            EXPECT_FALSE(d.IsDialling());
            uitest::Click(&d, IDC_DIAL_CLOSE);
        });
    }
}

TEST_F(DialDialogTest, EditingTheNumberHangsUpAndEmptyDisablesDial) {
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    Run(QStringLiteral("5551212"), [&](ADialDialog& d) {
        ASSERT_TRUE(PumpUntil([&] { return d.IsDialling(); }));
        auto* edit = uitest::ControlAs<QLineEdit>(&d, IDC_DIAL_NUMBER);
        edit->selectAll();
        uitest::Key(edit, Qt::Key_Delete);
        EXPECT_FALSE(d.IsDialling());
        EXPECT_FALSE(uitest::Control(&d, IDOK)->isEnabled());
        uitest::Type(edit, QStringLiteral("555-CAB"));
        // Dial again once the hang-up is done.
        EXPECT_TRUE(PumpUntil([&] { return uitest::Control(&d, IDOK)->isEnabled(); }));
        uitest::Click(&d, IDOK);
        // Letters go out as the keypad's digits.
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT555-222"); }));
        uitest::Key(&d, Qt::Key_Escape);  // Esc while dialling hangs up and keeps the dialog
        EXPECT_FALSE(d.IsDialling());
        EXPECT_TRUE(d.isVisible());
        uitest::Key(&d, Qt::Key_Escape);  // and closes it once idle
    });
}

// Whether a dialog was ever shown or given a window while it ran: looked at each few
// milliseconds, and once more at the end.
class NeverSeen {
public:
    explicit NeverSeen(QWidget& dialog) : m_dialog(&dialog) {
        QObject::connect(&m_watch, &QTimer::timeout, [this] { Look(); });
        m_watch.start(5);
    }
    bool Seen() {
        Look();
        return m_seen;
    }

private:
    void Look() {
        if (!m_dialog) return;
        m_seen = m_seen || m_dialog->isVisible() || m_dialog->windowHandle() ||
                 m_dialog->testAttribute(Qt::WA_WState_Created) || QApplication::activeModalWidget();
    }
    QPointer<QWidget> m_dialog;
    QTimer m_watch;
    bool m_seen = false;
};

// Unattended, the dialog is neither shown nor given a window: it dials, and closes itself,
// hanging up, the set seconds after the dial, as a dialog of the Record window or the Dial Pad
// (whose caller waits for it).
TEST_F(DialDialogTest, UnattendedTheDialogDialsWithoutAWindowAndClosesItself) {
    Set("Timer", "1");
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    theIniFile.DeleteSection(ADialDialog::kPositionSection);
    QElapsedTimer clock;
    clock.start();
    ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
    NeverSeen watch(dialog);
    // Only a dialog that never closes meets this.
    QTimer::singleShot(60000, &dialog, [&] {
        ADD_FAILURE() << "the dialog did not close itself";
        dialog.done(IDCANCEL);
    });
    const int result = dialog.DoModal();
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(watch.Seen());
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT5551212"); }));
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATH0"); }));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_TRUE(dialog.DialWasSent());
    // No place of its own is kept.
    EXPECT_EQ(Get("Left", ADialDialog::kPositionSection), "<absent>");
}

// The program's end, asked for while an unattended dialog waits for its time, closes it at
// once (it has no window the end could close), hangs the call up and lets the end go on.
TEST_F(DialDialogTest, TheProgramsEndClosesAnUnattendedDialog) {
    Set("Timer", "600");
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
    bool asked = false;
    bool resumed = false;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (asked || !dialog.IsDialling()) return;
        asked = true;
        EXPECT_TRUE(DeferProgramEnd([&] { resumed = true; })) << "the end did not wait for the dialog";
    });
    ask.start(10);
    QTimer::singleShot(60000, &dialog, [&] {
        ADD_FAILURE() << "the end did not close the dialog";
        dialog.done(IDCANCEL);
    });
    QElapsedTimer clock;
    clock.start();
    const int result = dialog.DoModal();
    ask.stop();
    ForgetProgramEnd();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(result, IDOK);
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATH0"); }));
}

TEST_F(DialDialogTest, ARefusedOwnInitialisationIsToldAndTheDialGoesOn) {
    Set("UserModemInit", "X9");
    sim.SetResponder([](const std::string& c) { return c == "ATX9" ? "ERROR" : c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    MScriptedPrompt prompt;
    prompt.QueueAnswer(IDOK);
    Run(QStringLiteral("5551212"), [&](ADialDialog& d) {
        // The modem hears the dial a moment before its thread tells the dialog so.
        EXPECT_TRUE(PumpUntil([&] { return Heard(sim, "ATDT5551212") && d.DialWasSent(); }));
        uitest::Click(&d, IDC_DIAL_CLOSE);
    });
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], MString(IDS_MODEM_INIT_FAILED).ToStdString());
    EXPECT_TRUE(dialSent);
}

TEST_F(DialDialogTest, AFailedDialIsNoCall) {
    MScriptedPrompt prompt;
    prompt.QueueAnswer(IDOK);
    // Nothing of the number can be dialled: the modem never gets a dial command.
    const int result = Run(QStringLiteral("!!!"), [&](ADialDialog& d) {
        EXPECT_TRUE(PumpUntil([&] { return !prompt.Requests().empty(); }));
        EXPECT_FALSE(d.IsDialling());
        uitest::Click(&d, IDC_DIAL_CLOSE);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(dialSent);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind(MString(IDS_DIAL_CANNOT_DIAL).ToStdString(), 0), 0u);
}

// The message comes with the dialog already gone from the screen: kept above the other
// windows, it would cover the message.
TEST_F(DialDialogTest, APortThatWillNotOpenSaysWhyAndEndsTheDialog) {
    Set("COM1", "/dev/orlotvn-no-such-port");
    MScriptedPrompt prompt;
    prompt.QueueAnswer(IDOK);
    struct SeenAtPrompt : MPromptService {
        QPointer<QWidget> dialog;
        bool visible = true;
        int Prompt(const MPromptRequest& request) override {
            visible = dialog && dialog->isVisible();
            return previous->Prompt(request);
        }
        MPromptService* previous = nullptr;
    } seen;
    seen.previous = SetPromptService(&seen);
    ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
    seen.dialog = &dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    SetPromptService(seen.previous);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find(MString(IDS_DIAL_PORT_FAILED).ToStdString()), std::string::npos);
    EXPECT_NE(prompt.Texts()[0].find(MString(IDS_COMM_NOT_FOUND).ToStdString()), std::string::npos);
    EXPECT_FALSE(seen.visible) << "the dialog stayed on the screen over its message";
    EXPECT_FALSE(dialog.DialWasSent());
}

TEST_F(DialDialogTest, WithoutAPortTheModemSettingsComeFirst) {
    for (const char* port : {"<absent>", "0"}) {
        SCOPED_TRACE(port);
        if (std::string(port) == "<absent>") theIniFile.DeleteKey("Modem Settings", "Port");
        else Set("Port", port);
        ADialDialog dialog(nullptr, theIniFile, QStringLiteral("5551212"));
        QString caption;
        const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* settings) {
            caption = settings->windowTitle();
            uitest::Click(settings, IDCANCEL);
        });
        EXPECT_EQ(caption, QStringLiteral("Modem Settings"));
        EXPECT_EQ(result, IDCANCEL);
    }
}

// The dialog's date and clock, open while another program writes new formats into WIN.INI,
// show them at once; the clock stands still, so only the change can move them.
TEST_F(DialDialogTest, TheDateAndClockFollowAChangeOfTheSettingsWhileOpen) {
    std::filesystem::remove(theWinIni.GetFullPath());
    MScriptedClock clock(CalTime(0, 5, 14, 13, 12, 1998, 0, 0).GetTime());
    sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    Run(QStringLiteral("555-1212"), [&](ADialDialog& d) {
        auto* date = uitest::ControlAs<MDil>(&d, IDC_DIAL_DATE);
        auto* time = uitest::ControlAs<MDil>(&d, IDC_DIAL_TIME);
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return time->Text() == QStringLiteral("2:05 PM"); })) << time->Text().toStdString();
        const std::string path = theWinIni.GetFullPath();
        {
            std::ofstream out(path + ".new", std::ios::binary);
            out << "[Intl]\niTime=1\nsLongDate=yyyy-MM-dd\n";
        }
        std::filesystem::rename(path + ".new", path);
        EXPECT_TRUE(PumpUntil([&] { return time->Text().trimmed() == QStringLiteral("14:05") && date->Text() == "1998-12-13"; }))
            << date->Text().toStdString() << " / " << time->Text().toStdString();
        uitest::Click(&d, IDOK);  // Hangup
        PumpUntil([&] { return !d.IsDialling(); });
        uitest::Click(&d, IDC_DIAL_CLOSE);
    });
    std::filesystem::remove(theWinIni.GetFullPath());
}

}  // namespace
