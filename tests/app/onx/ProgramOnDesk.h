#pragma once
// What the tests of the program itself (the orlotvn binary) on a desktop of their own share: the
// desktop, a simulated modem on a pseudo-terminal that never answers a dial, the program's
// process with its own home and runtime folders, and the looks at its windows.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <string>

#include "foundation/MIniFile.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/DdeClient.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/telephony/HayesModemSim.h"

namespace xdesk {

class ProgramOnDesk {
protected:
    // `pictures` heads the names of the screen's pictures the test keeps.
    explicit ProgramOnDesk(std::string pictures) : m_pictures(std::move(pictures)) {}

    // A bus and a desktop of the test's own, the modem quiet (no echo, OK to all but a dial),
    // and the first start's splash window left out.
    void StartDesk() {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
        ASSERT_TRUE(desk.Start(error)) << error;
        ASSERT_FALSE(sim.Device().empty());
        sim.SetEcho(false);
        sim.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
        MIniFile("ORLOTVN.INI").WriteBool("ORLO Telvan", "Splash560", true);
    }

    // The window titled `title`, once it is up, made the active one; 0 (a failure) when none.
    xcb_window_t Window(const std::string& title) {
        if (!WaitUntil([&] { return desk.Find(title) != 0; }, 30000)) {
            ADD_FAILURE() << "no window \"" << title << "\" came; windows: " << Listed();
            Record("no " + title);
            return 0;
        }
        const xcb_window_t w = desk.Find(title);
        if (!desk.Activate(w)) ADD_FAILURE() << "the window \"" << title << "\" could not be activated";
        return w;
    }
    // The titles of the windows on the screen, for a failure's words.
    std::string Listed() {
        std::string all;
        for (const std::string& title : desk.Titles()) all += "\"" + title + "\" ";
        return all;
    }
    static int Dde(const QStringList& steps) { return testsupport::RunDdeClient(steps, 30000).exitCode; }
    // Starts the program (its first start's questions answered with Enter) and waits until it is
    // up and done with that start: the sample made and open, the main window alone for a few
    // looks in a row, answering scripts.
    bool StartSettled() {
        int quiet = 0;
        return desk.StartProgramUntil(program, files.path(), runtime.path(), [&] {
            main = desk.Find("ORLO Telvan - [Sample database]");
            if (!main || desk.Clients().size() != 1 || Dde({"[GETCOUNT(ALL)]"}) != 0) return quiet = 0, false;
            return ++quiet >= 4;
        });
    }
    void Record(const std::string& what) { desk.SavePicture(m_pictures + what); }

    HayesModemSim sim;
    Desktop desk;
    QProcess program;
    xcb_window_t main = 0;
    testsupport::TempDir files{"orlotvn-onx-files"};  // the program's home folder
    testsupport::TempDir runtime{"orlotvn-onx-run"};

private:
    std::string m_pictures;
};

}  // namespace xdesk
