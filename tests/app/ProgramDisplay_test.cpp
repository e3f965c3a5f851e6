// Starts the real program on a private Xvfb display with a fresh settings directory whose
// network control directory is set, waits until its main window is on the screen, photographs
// the screen, asks the program to end (SIGTERM, as a desktop session does) and checks that it
// ended cleanly and wrote its window settings.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "database/ADBEngine.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        fs::path candidate = fs::path(all.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Waits up to `limit` for the child; its exit status, or -1 when it did not end.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

TEST(ProgramDisplay, StartsShowsItsWindowAndQuitsCleanly) {
    std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";

    // A fresh settings directory with the network control directory chosen and no splash.
    fs::path home = fs::temp_directory_path() / ("orlotvn-display-" + std::to_string(getpid()));
    fs::create_directories(home / "net");
    setenv("ORLOTVN_HOME", home.c_str(), 1);
    {
        ADBEngine engine;
        ASSERT_TRUE(engine.SetNetDir((home / "net").c_str()));
    }
    MIniFile ini("ORLOTVN.INI");
    ini.WriteBool("ORLO Telvan", "Splash560", true);
    ini.WriteInt("ORLO Telvan", "Width", 900);
    ini.WriteInt("ORLO Telvan", "Height", 600);

    int display = 80 + getpid() % 100;
    std::string name = ":" + std::to_string(display);
    pid_t server = Spawn({xvfb, name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
    ASSERT_GT(server, 0);
    fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";

    pid_t program = Spawn({ORLOTVN_PROGRAM, "-e"}, {"DISPLAY=" + name, "QT_QPA_PLATFORM=xcb", "ORLOTVN_HOME=" + home.string()});
    ASSERT_GT(program, 0);

    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char arg0[] = "test_app_display";
    char* argv[] = {arg0, nullptr};
    bool shown = false;
    QImage shot;
    {
        QGuiApplication app(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        // The empty client area of the main window is mid grey; the bare Xvfb screen is black.
        for (int i = 0; i < 200 && !shown; ++i) {
            std::this_thread::sleep_for(100ms);
            shot = screen->grabWindow(0).toImage();
            QColor c = shot.pixelColor(shot.width() / 4, shot.height() / 2);
            shown = c.red() == 128 && c.green() == 128 && c.blue() == 128;
            ASSERT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program ended early";
        }
        fs::create_directories(ORLOTVN_TEST_SCREENSHOT_DIR);
        shot.save(QString::fromUtf8(ORLOTVN_TEST_SCREENSHOT_DIR "/program_under_xvfb.png"));
    }
    EXPECT_TRUE(shown) << "the main window did not appear";

    kill(program, SIGTERM);
    int status = WaitFor(program, 15s);
    if (status == -1) kill(program, SIGKILL), waitpid(program, nullptr, 0);
    EXPECT_EQ(status, 0);
    MStringHandle maximized(ini.GetString("ORLO Telvan", "Maximized", "absent"));
    EXPECT_STREQ(maximized->GetText(), "No");  // written when the window closed

    kill(server, SIGTERM);
    WaitFor(server, 5s);
    fs::remove_all(home);
}

}  // namespace
