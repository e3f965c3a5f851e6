// Entry point of the tests that need a real X display: the program starts an Xvfb of its own
// (its display number chosen by the server) and runs its QApplication on it, so the clipboard,
// the focus and the X test extension are the real ones that other programs share. Without
// Xvfb the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/exchange_ui/x11/X11Display.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace {

pid_t theServer = 0;

// Starts Xvfb; its display number comes back through a pipe. Empty when it could not start.
std::string StartServer() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    theServer = pid;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return {};
    return ":" + number;
}

void StopServer() {
    if (theServer <= 0) return;
    kill(theServer, SIGTERM);
    waitpid(theServer, nullptr, 0);
    theServer = 0;
}

}  // namespace

namespace x11test {
std::string theDisplay;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    x11test::theDisplay = StartServer();
    if (x11test::theDisplay.empty()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        setenv("DISPLAY", x11test::theDisplay.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    testsupport::TempDir home("orlotvn-home");
    setenv("ORLOTVN_HOME", home.str().c_str(), 1);
    setenv("ORLOTVN_DATA_DIR", ORLOTVN_TEST_DATA_DIR, 0);
    setenv("ORLOTVN_BIN_DIR", ORLOTVN_TEST_BIN_DIR, 0);
    setenv("ORLOTVN_FIXTURES", ORLOTVN_TEST_FIXTURES, 0);
    setenv("ORLOTVN_SCREENSHOT_DIR", ORLOTVN_TEST_SCREENSHOT_DIR, 0);
    // The desktop's parts of Qt join the session bus as the application starts: the private bus
    // of the scripting tests must be in place before.
    std::string busError;
    testsupport::UsePrivateSessionBus(busError);
    int result;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("orlotvn-test"));
        result = RUN_ALL_TESTS();
    }
    StopServer();
    return result;
}
