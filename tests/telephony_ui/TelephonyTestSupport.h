#pragma once
// What the telephony window tests share: the settings of a modem on a simulated line, waiting
// for the modem to hear a command, and reading settings back.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <string>

#include "foundation/MIniFile.h"
#include "shell/ADdeServer.h"
#include "shell/ui/ADdeBus.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/telephony/HayesModemSim.h"
#include "telephony/AModemWorker.h"
#include "telephony/MOrloComm.h"
#include "telephony/ui/ATelephonyCommands.h"

namespace teltest {

using uitest::WindowLife;

inline void Set(const char* key, const char* value) { theIniFile.WriteString("Modem Settings", key, value); }

inline std::string Get(const char* key, const char* section = "Modem Settings") {
    MStringHandle value(theIniFile.GetString(section, key, "<absent>"));
    return value ? value->ToStdString() : std::string();
}

// Lets events run until `done` holds or `ms` pass; the answer is `done`'s last value.
template <typename F>
bool PumpUntil(F done, int ms = 5000) {
    return uitest::WaitUntil(done, ms);
}

// Whether the modem heard a command line that begins with `prefix`.
inline bool Heard(HayesModemSim& sim, const std::string& prefix) {
    for (const std::string& c : sim.Commands())
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}
// Whether the modem heard a bare CR (a dial's probe, or the CR that abandons a dial).
inline bool HeardBareCr(HayesModemSim& sim) {
    for (const std::string& c : sim.Commands())
        if (c.empty()) return true;
    return false;
}
inline int CountHeard(HayesModemSim& sim, const std::string& prefix) {
    int n = 0;
    for (const std::string& c : sim.Commands()) n += c.rfind(prefix, 0) == 0;
    return n;
}

// A modem on COM1 behind the simulated line, no fax hand-off, echo off, and hang-ups that skip
// a real modem's guard time. The dialogs on the line reach for the session bus (the fax
// program's), and a test process keeps the first bus it used: this process's private bus is
// chosen here, before any dialog, so that a later test that serves a bus name and starts
// clients on it finds its server there. At the end, the hang-ups of dialogs already gone have
// run (nothing of one test goes on in the next).
class ModemLine {
public:
    ModemLine() {
        std::string busError;
        testsupport::UsePrivateSessionBus(busError);
        LocateIniFiles();
        theIniFile.DeleteSection("Modem Settings");
        MOrloComm::SetLockDirectory(m_locks.str());
        Set("Port", "1");
        Set("COM1", sim.Device().c_str());
        Set("TvnModemInit", "Q0E0");
        Set("WinFax", "No");
        sim.SetEcho(false);
        MModem::SetDefaultEscapeGuardTime(20);
    }
    ~ModemLine() {
        AModemWorker::FinishReleases(10000);
        MModem::SetDefaultEscapeGuardTime(1000);
        MOrloComm::SetLockDirectory("");
    }
    HayesModemSim sim;

private:
    testsupport::TempDir m_locks{"orlotvn-locks"};
};

// The program's frame as far as a script's dial commands go: they reach the telephony commands
// the main window has installed.
class ScriptedDialFrame : public ADdeFrame {
public:
    explicit ScriptedDialFrame(ATelephonyCommands& t) : telephony(t) {}
    ADdeListView* GetListView() override { return nullptr; }
    void SetStatusText(const char*) override {}
    bool DialNumber(const char* number) override { return telephony.DialNumber(QString::fromUtf8(number)); }
    bool DialSelection() override { return false; }
    void HangUp() override { telephony.HangUp(); }
    bool OpenDatabase(const char*) override { return false; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return true; }
    ATelephonyCommands& telephony;
};

// The program's telephony as a script reaches it: the main window's dial commands installed,
// served on the session bus (`Started` says whether the bus took the server).
struct ScriptedDialBus {
    explicit ScriptedDialBus(MIniFile& ini) : telephony(ini) {
        telephony.Install(nullptr);
        started = bus.Start(QDBusConnection::sessionBus());
    }
    ATelephonyCommands telephony;
    ScriptedDialFrame frame{telephony};
    ADdeServer server{frame};
    ADdeBus bus{server};
    bool started = false;
};

}  // namespace teltest
