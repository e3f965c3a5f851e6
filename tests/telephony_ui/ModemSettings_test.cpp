/*
 * Runs the modem settings dialog against simulated modems and checks what it stores in the ini
 * file. Each test scripts a person's actions while the dialog's modal loop runs, then looks at
 * results such as the stored keys, the messages shown and the commands the simulator heard. OK and
 * AutoConfig can start a probe that ends later, so a script waits for it before checking a dialog
 * that stays open. The port lister and the probe timeout are static settings of the dialog class,
 * which the fixture replaces before a test and sets again after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "telephony/ui/ACodesSheet.h"
#include "telephony/ui/AModemSettingsDialog.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

using namespace teltest;

namespace {

class ModemSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lister reads ports when the dialog calls it, so a test can fill the list after
        // SetUp. It holds this, which is why TearDown has to remove it before the fixture goes.
        AModemSettingsDialog::SetPortLister([this] { return ports; });
        // The short timeout keeps tests with a silent modem quick.
        AModemSettingsDialog::SetProbeTimeout(300);
    }
    void TearDown() override {
        AModemSettingsDialog::SetPortLister(nullptr);
        AModemSettingsDialog::SetProbeTimeout(5000);
    }
    // Each call builds a new dialog over the same ini file, so what one run stored is what the
    // next run starts from. The script gets the dialog while DoModal is blocking, and must close
    // it or start something that does.
    int Run(const std::function<void(QWidget*)>& script) {
        AModemSettingsDialog dialog(nullptr, theIniFile);
        return uitest::RunModal([&] { return dialog.DoModal(); }, script, 20000);
    }
    // Chooses an entry of a drop-down list by typing its first letters, as a person would.
    static void Choose(QWidget* d, int id, const QString& text) {
        auto* combo = uitest::ControlAs<QComboBox>(d, id);
        uitest::Type(combo, text);
        EXPECT_EQ(combo->currentText(), text);
    }
    // Lets the probe of OK or AutoConfig run to its end (the dialog keeps running meanwhile).
    static bool ProbeEnds(QWidget* d, int ms = 15000) {
        // The cast relies on d being the dialog opened by Run.
        return PumpUntil([d] { return !static_cast<AModemSettingsDialog*>(d)->IsProbing(); }, ms);
    }
    static void Replace(QWidget* d, int id, const QString& text) {
        auto* edit = uitest::ControlAs<QLineEdit>(d, id);
        // Deleting first clears the field even when the new text is empty, as in the rows without
        // a timeout.
        edit->selectAll();
        uitest::Key(edit, Qt::Key_Delete);
        uitest::Type(edit, text);
    }

    ModemLine line;
    HayesModemSim& sim = line.sim;
    std::vector<std::string> ports;
};

TEST_F(ModemSettingsTest, OkKeepsTheCommandsTheModemAccepts) {
    struct Case {
        const char* speaker;
        const char* volume;
        const char* timeout;
        bool refuseE;
        const char* init;
    };
    // The init string follows the choices: after Q0E&D3, "On" gives M1, "Medium" gives L2 and "50"
    // gives S7=50. "Off" gives M0 and drops the volume, "None" drops both, and an empty timeout
    // leaves out S7. When the modem refuses ATE, E0 takes the place of E.
    for (const Case& c : {Case{"On", "Medium", "50", false, "Q0E&D3M1L2S7=50"},
                          Case{"Off", "High", "", false, "Q0E&D3M0"},
                          Case{"None", "Low", "30", false, "Q0E&D3S7=30"},
                          Case{"On", "High", "", true, "Q0E0&D3M1L3"}}) {
        SCOPED_TRACE(c.init);
        // The simulator keeps the responder after this round, so it captures a copy and not the
        // loop's case.
        const bool refuseE = c.refuseE;
        sim.SetResponder([refuseE](const std::string& cmd) { return refuseE && cmd == "ATE" ? "ERROR" : "OK"; });
        const int result = Run([&](QWidget* d) {
            Choose(d, IDC_MODEM_SPEAKER, QString::fromLatin1(c.speaker));
            Choose(d, IDC_MODEM_VOLUME, QString::fromLatin1(c.volume));
            Replace(d, IDC_MODEM_TIMEOUT, QString::fromLatin1(c.timeout));
            uitest::SaveScreenshot(d, "modem-settings");
            uitest::Click(d, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(Get("TvnModemInit"), c.init);
        EXPECT_EQ(Get("Speaker"), c.speaker);
        EXPECT_EQ(Get("Port"), "1");
        EXPECT_EQ(Get("COM1"), sim.Device());
        EXPECT_EQ(Get("WinFax"), "Yes");
    }
}

TEST_F(ModemSettingsTest, NoModemGivesTheBasicStringAndStillCloses) {
    // An empty answer plays a silent modem. Unlike a refused ATE, silence leaves E in the string,
    // and no M or L is added.
    sim.SetResponder([](const std::string&) { return ""; });
    EXPECT_EQ(Run([](QWidget* d) { uitest::Click(d, IDOK); }), IDOK);
    EXPECT_EQ(Get("TvnModemInit"), "Q0E&D3");
}

TEST_F(ModemSettingsTest, AtInPrefixOrSuffixAndARefusedInitKeepTheDialogOpen) {
    struct Case {
        int control;
        const char* text;
        int message;
    };
    // ATX9 is the one command refused, so "X9" fails at the modem, while "at9" and "AT#" are
    // turned down for their text.
    sim.SetResponder([](const std::string& cmd) { return cmd == "ATX9" ? "ERROR" : "OK"; });
    for (const Case& c : {Case{IDC_MODEM_PREFIX, "at9", IDS_PREFIX_NO_AT}, Case{IDC_MODEM_SUFFIX, "AT#", IDS_SUFFIX_NO_AT},
                          Case{IDC_MODEM_USER_INIT, "X9", IDS_MODEM_INIT_FAILED}}) {
        SCOPED_TRACE(c.text);
        // With the key gone, "<absent>" below proves that the refused OK stored no init string.
        theIniFile.DeleteKey("Modem Settings", "TvnModemInit");
        MScriptedPrompt prompt;
        prompt.QueueAnswer(IDOK);
        bool stayed = false;
        Run([&](QWidget* d) {
            Replace(d, c.control, QString::fromLatin1(c.text));
            uitest::Click(d, IDOK);
            // The refusal of X9 comes during the probe, so visibility and focus can be judged once
            // it has ended.
            EXPECT_TRUE(ProbeEnds(d));
            // Visibility is noted here because Cancel closes the dialog before Run returns.
            stayed = d->isVisible();
            EXPECT_EQ(d->focusWidget(), uitest::Control(d, c.control));
            uitest::Click(d, IDCANCEL);
        });
        EXPECT_TRUE(stayed);
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_EQ(prompt.Texts()[0], MString(c.message).ToStdString());
        EXPECT_EQ(Get("TvnModemInit"), "<absent>");
    }
    // Letters a and t further in are a dial string, not a command.
    Run([&](QWidget* d) {
        Replace(d, IDC_MODEM_PREFIX, QStringLiteral("9at"));
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(Get("Prefix"), "9at");
}

TEST_F(ModemSettingsTest, DialCodesOpensTheCodesSheetOnItsDialingPage) {
    Run([&](QWidget* d) {
        // The click opens the sheet modally and blocks until it is closed, so the inner script has
        // to close it before the outer one can cancel.
        uitest::RunModal([&] {
            uitest::Click(d, IDC_MODEM_DIAL_CODES);
            return 0;
        }, [&](QWidget* sheet) {
            auto* codes = static_cast<MCodesPropertySheet*>(sheet);
            EXPECT_EQ(codes->GetPageCount(), 3);
            // Pages count from 0, so 2 is the last of the three.
            EXPECT_EQ(codes->GetActiveIndex(), 2);
            sheet->close();
        });
        uitest::Click(d, IDCANCEL);
    });
}

TEST_F(ModemSettingsTest, ConnectionNoneProbesNothing) {
    Run([&](QWidget* d) {
        auto* combo = uitest::ControlAs<QComboBox>(d, IDC_MODEM_PORT);
        uitest::Type(combo, QStringLiteral("N"));
        EXPECT_EQ(combo->currentIndex(), 0);
        // An empty pause is stored as an empty value, not replaced by a default.
        Replace(d, IDC_MODEM_REDIAL_PAUSE, QString());
        uitest::Click(d, IDOK);
    });
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_EQ(Get("Port"), "0");
    EXPECT_EQ(Get("RedialPause"), "");
    EXPECT_EQ(Get("TvnModemInit"), "Q0E0");  // kept from before
}

// The Connection list is COM1 to COM9 by number: the ports stored keep their numbers and
// devices (present or not), a port present without a number takes a free one. OK with nothing
// changed, twice, leaves every port key as it was; choosing the port present stores its device
// under its number, beside the others.
TEST_F(ModemSettingsTest, TheConnectionListKeepsEachStoredNumberAndItsDevice) {
    HayesModemSim usb;
    usb.SetEcho(false);
    // The lister reports usb alone; COM1 to COM3 are listed because the ini file has them. With
    // those numbers taken, usb is shown as COM4, the lowest one free.
    ports = {usb.Device()};
    Set("COM2", "/dev/orlotvn-unplugged-2");
    Set("COM3", "/dev/orlotvn-unplugged-3");
    QStringList expected {QStringLiteral("None"), QStringLiteral("COM1: ") + QString::fromStdString(sim.Device()),
                          QStringLiteral("COM2: /dev/orlotvn-unplugged-2"), QStringLiteral("COM3: /dev/orlotvn-unplugged-3"),
                          QStringLiteral("COM4: ") + QString::fromStdString(usb.Device())};
    for (int n = 5; n <= 9; ++n) expected << QStringLiteral("COM%1").arg(n);
    // COM4 and COM5 are in the snapshot so that a number lent to a port for display is noticed if
    // OK writes it.
    auto keys = [] {
        std::vector<std::string> values;
        for (const char* key : {"Port", "COM1", "COM2", "COM3", "COM4", "COM5"}) values.push_back(Get(key));
        return values;
    };
    const std::vector<std::string> before = keys();
    // The second round starts from what the first one wrote, so a change made by saving would show
    // here.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const int result = Run([&](QWidget* d) {
            auto* combo = uitest::ControlAs<QComboBox>(d, IDC_MODEM_PORT);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            EXPECT_EQ(items.join(QStringLiteral(" | ")).toStdString(), expected.join(QStringLiteral(" | ")).toStdString());
            // None sits at index 0, so a port's index equals its number.
            EXPECT_EQ(combo->currentIndex(), 1);
            uitest::SaveScreenshot(d, "modem-settings-ports");
            uitest::Key(d, Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(keys(), before);
    }
    EXPECT_TRUE(Heard(sim, "AT")) << "OK probed the modem on COM1";

    Run([&](QWidget* d) {
        // The COM entries share their first letters, so the whole text of the COM4 entry is typed.
        Choose(d, IDC_MODEM_PORT, expected[4]);
        uitest::Click(d, IDOK);
    });
    EXPECT_EQ(Get("Port"), "4");
    EXPECT_EQ(Get("COM4"), usb.Device());
    EXPECT_EQ(Get("COM1"), sim.Device());
    EXPECT_EQ(Get("COM2"), "/dev/orlotvn-unplugged-2");
    EXPECT_TRUE(Heard(usb, "AT")) << "OK probed the modem on COM4";
}

TEST_F(ModemSettingsTest, AutoConfigFindsThePortAndTheFastestAnsweringSpeed) {
    // The search meets a missing device, then a silent modem, and has to pass both to reach the
    // one that answers.
    HayesModemSim silent;
    silent.SetResponder([](const std::string&) { return ""; });
    HayesModemSim modem;
    modem.SetEcho(false);
    modem.SetResponder([&modem](const std::string&) {
        const int speed = modem.Speed();
        // The speed is read anew for each command. The answering speeds have a gap: a search
        // upward that stopped at a silent 4800 would end at 2400 and miss the expected 9600.
        return speed == 1200 || speed == 2400 || speed == 9600 ? "OK" : "";
    });
    ports = {"/dev/orlotvn-no-such-port", silent.Device(), modem.Device()};
    // Without stored ports the three listed ones take COM1 to COM3, which puts the answering modem
    // at index 3.
    theIniFile.DeleteKey("Modem Settings", "Port");
    theIniFile.DeleteKey("Modem Settings", "COM1");
    MScriptedPrompt prompt;
    prompt.QueueAnswer(IDOK);
    Run([&](QWidget* d) {
        uitest::Click(d, IDC_MODEM_AUTOCONFIG);
        EXPECT_TRUE(ProbeEnds(d));
        EXPECT_EQ(uitest::ControlAs<QComboBox>(d, IDC_MODEM_PORT)->currentIndex(), 3);
        EXPECT_EQ(uitest::ControlAs<QComboBox>(d, IDC_MODEM_BAUD)->currentText(), QStringLiteral("9600"));
        uitest::Click(d, IDCANCEL);
    });
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], MString(IDS_AUTOCONFIG_DONE).ToStdString());
    EXPECT_EQ(Get("Port"), "<absent>");  // nothing is written before OK

    // The answering modem is off the list now and OK stored no port, so the search ends without a
    // find.
    ports = {silent.Device()};
    MScriptedPrompt none;
    // The newer prompt takes this run's message, so its count is 1 and the first prompt's message
    // stays apart.
    none.QueueAnswer(IDOK);
    Run([&](QWidget* d) {
        uitest::Click(d, IDC_MODEM_AUTOCONFIG);
        EXPECT_TRUE(ProbeEnds(d));
        uitest::Click(d, IDCANCEL);
    });
    ASSERT_EQ(none.Texts().size(), 1u);
    EXPECT_EQ(none.Texts()[0], MString(IDS_AUTOCONFIG_NONE).ToStdString());
}

}  // namespace
