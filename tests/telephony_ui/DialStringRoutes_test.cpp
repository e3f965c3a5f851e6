// What the modem hears, whichever way a number reaches the Dial dialog: the dialog the Record
// window runs for a record's number, the Dial Pad's Dial, and a script's [DIAL( over the desktop
// bus (the real command-line client). The number is composed into the dial string once: a
// prefix or a dial code never goes in twice. And when the port is held by another Dial dialog of
// this program, the message says so instead of blaming another program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "shell/ADdeServer.h"
#include "shell/ui/ADdeBus.h"
#include "telephony/ADialCodeTable.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ADialPadDialog.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "foundation/ui/MResourceText.h"
#include "tests/support/DdeClient.h"
#include "tests/telephony_ui/TelephonyTestSupport.h"

using namespace teltest;

namespace {

struct Case {
    const char* number;  // as stored, typed or sent
    bool codes;          // with the dial code 9 = ABC
    const char* shown;   // the Dial dialog's number
    const char* heard;   // after ATDT
};

// Prefix "9,", long distance 1, international 011, own country 1, own area 303.
const Case kCases[] = {
    {"(303) 555-1212", false, "9,555-1212", "9,555-1212"},  // own area code removed
    {"(212) 555-1212", false, "9,1(212) 555-1212", "9,1(212) 555-1212"},
    {"+44 171 555 1234", false, "9,011+44 171 555 1234", "9,011+44 171 555 1234"},
    {"9,555-1212", false, "9,555-1212", "9,555-1212"},  // the prefix is there already
    {"=555,,1234", false, "555,,1234", "555,,1234"},    // dialled as written
    // A dial code stands for what the number holds, never for the prefix put before it.
    {"(603) 555-0101", true, "9,1(603) 555-0101", "9,1(603) 555-0101"},
    {"555-7777", true, "9,555-7777", "9,555-7777"},
    {"=9,555", true, "ABC,555", "222,555"},  // letters go out as the keypad's digits
};

class DialStringRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        Set("Prefix", "9,");
        Set("LongDistance", "1");
        Set("International", "011");
        Set("CountryCode", "1");
        Set("AreaCode", "303");
        sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    }
    void TearDown() override { UseCodes(false); }

    static void UseCodes(bool codes) {
        theIniFile.DeleteSection(GetDialCodeSectionName().GetText());
        if (codes) theIniFile.WriteString(GetDialCodeSectionName().GetText(), "9", "ABC");
        InvalidateDialCodeCache();
    }
    static std::string Shown(QWidget* dialog) {
        return uitest::ControlAs<QLineEdit>(dialog, IDC_DIAL_NUMBER)->text().toStdString();
    }
    // The next dial command the modem hears, after the `before` it had heard.
    std::string NextDial(int before) {
        if (!PumpUntil([&] { return CountHeard(sim, "ATD") > before; })) return "<no dial>";
        std::string last;
        for (const std::string& c : sim.Commands())
            if (c.rfind("ATD", 0) == 0) last = c;
        return last;
    }

    ModemLine line;
    HayesModemSim& sim = line.sim;
};

TEST_F(DialStringRoutes, TheRecordWindowsDialogDialsTheNumberComposedOnce) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.number);
        UseCodes(c.codes);
        const int before = CountHeard(sim, "ATD");
        ADialDialog dialog(nullptr, theIniFile, QString::fromUtf8(c.number), QStringLiteral("Ann Lee"));
        uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            EXPECT_EQ(Shown(d), c.shown);
            EXPECT_EQ(NextDial(before), std::string("ATDT") + c.heard);
            uitest::Click(d, IDC_DIAL_CLOSE);
        });
    }
}

TEST_F(DialStringRoutes, TheDialPadsNumberIsComposedOnce) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.number);
        UseCodes(c.codes);
        const int before = CountHeard(sim, "ATD");
        // The pad opens with the number dialled last, which the new one replaces.
        ADialPadDialog pad(nullptr, theIniFile);
        pad.show();
        uitest::Type(uitest::Control(&pad, IDC_DIALPAD_NUMBER), QString::fromUtf8(c.number));
        uitest::RunModal([&] {
            uitest::Click(&pad, IDOK);
            return 0;
        }, [&](QWidget* d) {
            EXPECT_EQ(Shown(d), c.shown);
            EXPECT_EQ(NextDial(before), std::string("ATDT") + c.heard);
            uitest::Click(d, IDC_DIAL_CLOSE);
        });
        EXPECT_EQ(Get("Number", "Dialpad"), c.number);
    }
}

TEST_F(DialStringRoutes, AScriptsDialIsComposedOnce) {
    ScriptedDialBus script(theIniFile);
    ASSERT_TRUE(script.started);
    ATelephonyCommands& telephony = script.telephony;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.number);
        UseCodes(c.codes);
        const int before = CountHeard(sim, "ATD");
        // Each dial opens the dialog anew (the one before was closed).
        const testsupport::ClientRun run = testsupport::RunDdeClient({QStringLiteral("[DIAL(%1)]").arg(QString::fromUtf8(c.number))}, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ADialDialog* dialog = telephony.RunningDialDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Shown(dialog), c.shown);
        EXPECT_EQ(NextDial(before), std::string("ATDT") + c.heard);
        uitest::Click(dialog, IDC_DIAL_CLOSE);
        ASSERT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
    }
    script.bus.Stop();
}

// The Record window's Dial dialog has the port when a script dials, and the main window's has it
// when the Dial Pad dials: the dial that cannot have the port says that another Dial dialog of
// this program has it, and the call under way goes on.
TEST_F(DialStringRoutes, APortHeldByAnotherDialDialogOfTheProgramIsSaidToBe) {
    MScriptedPrompt prompt;
    const std::string words = ResourceText(IDS_DIAL_PORT_IN_DIAL_DIALOG).toStdString();
    ScriptedDialBus script(theIniFile);
    ASSERT_TRUE(script.started);
    ATelephonyCommands& telephony = script.telephony;

    ADialDialog record(nullptr, theIniFile, QStringLiteral("5551212"), QStringLiteral("Ann Lee"));
    uitest::RunModal([&] { return record.DoModal(); }, [&](QWidget*) {
        ASSERT_TRUE(PumpUntil([&] { return record.IsDialling(); }));
        const testsupport::ClientRun run = testsupport::RunDdeClient({"[DIAL(555-7777)]"}, 15000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(PumpUntil([&] { return !prompt.Texts().empty(); }));
        EXPECT_NE(prompt.Texts().back().find(words), std::string::npos) << prompt.Texts().back();
        EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
        EXPECT_EQ(CountHeard(sim, "ATD"), 1);
        EXPECT_TRUE(record.IsDialling());
        uitest::Click(&record, IDC_DIAL_CLOSE);
    });

    ASSERT_TRUE(telephony.DialNumber(QStringLiteral("5551212")));
    ADialDialog* main = telephony.RunningDialDialog();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return main->IsDialling(); }));
    const size_t shown = prompt.Texts().size();
    ADialPadDialog pad(nullptr, theIniFile);
    pad.show();
    uitest::Type(uitest::Control(&pad, IDC_DIALPAD_NUMBER), QStringLiteral("555-7777"));
    // The pad's Dial dialog ends by itself once it is refused the port.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(QDialog::Rejected);
        ADD_FAILURE() << "the pad's Dial dialog stayed";
    });
    watchdog.start(10000);
    uitest::Click(&pad, IDOK);
    watchdog.stop();
    ASSERT_EQ(prompt.Texts().size(), shown + 1);
    EXPECT_NE(prompt.Texts().back().find(words), std::string::npos) << prompt.Texts().back();
    EXPECT_TRUE(main->IsDialling());
    EXPECT_FALSE(Heard(sim, "ATDT9,555-7777"));
    uitest::Click(main, IDC_DIAL_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return telephony.RunningDialDialog() == nullptr; }));
    script.bus.Stop();
}

}  // namespace
