#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/telephony/HayesModemSim.h"
#include "tests/telephony/ModemThreadCpu.h"
#include "tests/support/TestSupport.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MStringArray.h"
#include "resources/resource_ids.h"
#include "telephony/MOrloComm.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class ModemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sim.Device().empty());
        MOrloComm::SetLockDirectory(locks.str());
    }
    void TearDown() override { MOrloComm::SetLockDirectory(""); }

    // A modem on the simulated line with short waits, so silent cases end quickly.
    std::unique_ptr<MModem> NewModem(int timeoutMs = 400) {
        auto modem = std::make_unique<MModem>(2, 2400);
        modem->SetDevicePath(sim.Device());
        modem->m_answerTimeout = timeoutMs;
        modem->m_escapeGuardTime = 20;
        return modem;
    }

    testsupport::TempDir locks {"orlotvn-locks"};
    HayesModemSim sim;
};

TEST_F(ModemTest, CommandsGoOutAsTheModemExpectsThem) {
    struct Case {
        const char* command;
        const char* sent;
    } cases[] = {
        {"Q0", "ATQ0"},
        {"atz", "atz"},
        {nullptr, "AT"},
        {"", "AT"},
        {"A", "ATA"},
        // Line breaks would end the command and start another one the user never typed.
        {"Q0\rATH0\n", "ATQ0ATH0"},
    };
    auto modem = NewModem();
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(modem->SendCommand(c.command), 0);
        ASSERT_TRUE(sim.WaitForCommands(++seen));
        EXPECT_EQ(sim.Commands().back(), c.sent);
    }
}

TEST_F(ModemTest, AnswersAreReadAsResultNumbers) {
    struct Case {
        const char* name;
        bool echo;
        bool lower;
        std::string verboseCommand;  // sent first to put the modem in words or numbers
        std::string answer;
        int expected;
    } cases[] = {
        {"words with echo", true, false, "V1", "OK", 0},
        {"lower-case busy", true, true, "V1", "BUSY", 7},
        {"number seven", false, false, "V0", "7", 7},
        {"no carrier", false, false, "V1", "NO CARRIER", 3},
        {"connect 9600", true, false, "V1", "CONNECT 9600", 13},
        {"stored number of connect 4800", false, false, "V1", "12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetEcho(c.echo);
        sim.SetLowerCase(false);
        auto modem = NewModem();
        ASSERT_EQ(modem->SendCommand(c.verboseCommand.c_str()), 0);
        sim.SetLowerCase(c.lower);
        std::string answer = c.answer;
        sim.SetResponder([answer](const std::string&) { return answer; });
        EXPECT_EQ(modem->SendCommand("I4"), c.expected);
        sim.SetResponder(nullptr);
    }
}

TEST_F(ModemTest, AnAnswerOutsideTheTableIsSkippedAndSilenceEndsInTime) {
    auto modem = NewModem(300);
    sim.SetEcho(false);
    sim.SetResponder([](const std::string&) { return std::string("CONNECT 14400"); });
    auto start = Clock::now();
    EXPECT_EQ(modem->SendCommand("D123"), -1);
    long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 3000);

    sim.SetResponder([](const std::string&) { return std::string(); });  // silence
    start = Clock::now();
    EXPECT_EQ(modem->SendCommand("Z"), -1);
    elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 3000);
}

TEST_F(ModemTest, AChattyLineThatNeverMatchesCannotHoldTheProgram) {
    auto modem = NewModem(300);
    sim.SetEcho(false);
    sim.SetResponder([](const std::string&) { return std::string(); });
    sim.SetChatter(true);
    auto start = Clock::now();
    EXPECT_EQ(modem->SendCommand("Z"), -1);
    // Every chatter line restarts the quiet clock, but the whole read has one deadline.
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST_F(ModemTest, DialSendsTheProbeTheInitStringAndTheDialCommand) {
    auto modem = NewModem();
    modem->SetInitString("Q0E0&D3");
    ASSERT_TRUE(modem->Dial("555-1234"));
    ASSERT_TRUE(sim.WaitForCommands(3));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string> {"", "ATQ0E0&D3", "ATDT555-1234"}));

    auto pulse = NewModem();
    pulse->m_tone = false;
    modem.reset();
    ASSERT_TRUE(pulse->Dial("9,555 0100;"));
    ASSERT_TRUE(sim.WaitForCommands(5));
    EXPECT_EQ(sim.Commands().back(), "ATDP9,555 0100;");
}

TEST_F(ModemTest, NumbersAndInitStringsCannotCarryCommandsOfTheirOwn) {
    auto modem = NewModem();
    modem->SetInitString("Q0\rATH1");
    EXPECT_EQ(modem->GetInitString(), "ATQ0ATH1");
    modem->SetInitString("");
    EXPECT_TRUE(modem->GetInitString().IsEmpty());

    ASSERT_TRUE(modem->Dial("555;1234\r\nATZ"));
    ASSERT_TRUE(sim.WaitForCommands(2));
    std::string dial = sim.Commands().back();
    EXPECT_EQ(dial.rfind("ATDT5551234", 0), 0u) << dial;
    EXPECT_EQ(dial.find(';'), std::string::npos) << dial;
    EXPECT_EQ(dial.find('Z'), std::string::npos) << dial;

    EXPECT_FALSE(modem->Dial(""));
    EXPECT_FALSE(modem->Dial("no digits here"));
}

TEST_F(ModemTest, HangUpEscapesHangsUpAndReleasesThePort) {
    auto modem = NewModem();
    ASSERT_TRUE(modem->Dial("5551234"));
    ASSERT_TRUE(sim.WaitForCommands(2));
    modem->HangUp(true);
    auto commands = sim.Commands();
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(commands[commands.size() - 3], "");  // the CR that abandons the dial
    EXPECT_EQ(commands[commands.size() - 2], "+++");
    EXPECT_EQ(commands.back(), "ATH0");
    EXPECT_TRUE(modem->Close());
    EXPECT_FALSE(modem->Close());
}

// A hang-up given a budget (the program's end) fits into it, guard times and all. Where the
// budget cannot hold the quiet before the escape, the modem's guard time after it and a moment
// for the answers, the line is let go by DTR alone and no escape goes out; where it can, the
// escape and ATH0 go out to a modem that no longer answers, and neither answer is waited for
// past the budget (without one, the guard time and the two waits take 3.6 seconds here).
TEST_F(ModemTest, AHangUpWithABudgetFitsItsGuardTimesAndAnswersIntoIt) {
    // A modem on the line (online) does not echo.
    sim.SetEcho(false);
    struct Case {
        const char* what;
        int guard;
        int budget;
        bool escapes;
    } cases[] = {
        {"no room for the guard times", 1000, 2 * 1000 + MModem::kHangUpAnswerMs - 100, false},
        {"room for them", 300, 1500, true},
        {"nothing left", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.SetAnswerDelay(0);
        sim.SetAnswerBareCr(true);
        auto modem = NewModem(20000);
        modem->m_escapeGuardTime = c.guard;
        ASSERT_TRUE(modem->Dial("5551234"));
        ASSERT_TRUE(sim.WaitForCommands(2));
        // The modem stops answering.
        sim.SetAnswerDelay(600000);
        sim.SetAnswerBareCr(false);
        const size_t before = sim.Commands().size();
        const auto start = Clock::now();
        modem->HangUp(true, c.budget);
        const long elapsed = ElapsedMs(start);
        EXPECT_LT(elapsed, c.budget + 1500);
        // The modem answers again: once it has answered a last command, it has heard
        // everything the hang-up sent.
        sim.SetAnswerDelay(0);
        EXPECT_EQ(modem->SendCommand("I0"), 0);
        std::vector<std::string> heard = sim.Commands();
        heard.erase(heard.begin(), heard.begin() + static_cast<long>(before));
        const bool escaped = std::find(heard.begin(), heard.end(), "+++") != heard.end();
        const bool ath0 = std::find(heard.begin(), heard.end(), "ATH0") != heard.end();
        EXPECT_EQ(escaped, c.escapes);
        EXPECT_EQ(ath0, c.escapes);
        EXPECT_TRUE(modem->Close());
    }
}

// A stop from another thread ends each wait of the modem at once, long before its own time:
// an answer wait, the readying of a dial (whose number then never goes out) and the hang-up's
// guard time (whose escape then never goes out).
TEST_F(ModemTest, AStopFromAnotherThreadEndsEachWaitAtOnce) {
    struct Case {
        const char* name;
        size_t heardBeforeStop;  // commands the modem hears before the wait begins
        std::function<void(MModem&)> wait;
        const char* neverSent;
    };
    const Case cases[] = {
        {"an answer", 1, [](MModem& m) { EXPECT_EQ(m.SendCommand("I4"), -1); }, nullptr},
        {"the init string before the dial", 2, [](MModem& m) {
             m.SetInitString("Q0E0");
             EXPECT_FALSE(m.Dial("5551234"));
         }, "ATD"},
        {"the guard time of the hang-up", 1, [](MModem& m) {
             ASSERT_TRUE(m.Open());
             m.m_escapeGuardTime = 20000;
             m.HangUp(true);
         }, "+++"},
    };
    sim.SetEcho(false);
    // A modem that answers far too late.
    sim.SetAnswerDelay(30000);
    sim.SetAnswerBareCr(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto modem = NewModem(20000);
        auto stop = std::make_shared<MCommStop>();
        modem->SetStop(stop);
        const size_t before = sim.Commands().size();
        std::thread stopper([&] {
            sim.WaitForCommands(before + c.heardBeforeStop, 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop->Stop();
        });
        auto start = Clock::now();
        c.wait(*modem);
        stopper.join();
        EXPECT_LT(ElapsedMs(start), 5000);
        if (c.neverSent) {
            for (const auto& command : sim.Commands()) EXPECT_EQ(command.rfind(c.neverSent, 0), std::string::npos) << command;
        }
        modem->Close();
    }
}

// A modem pulled out while the program waits for it: the port hangs up, and each wait ends at
// once with the port's reason instead of spinning on a device that is always "ready" until its
// deadline (a dial's answers have none when the dial time-out is 0).
TEST_F(ModemTest, AModemGoneFromItsPortEndsEachWaitAtOnceWithoutSpinning) {
    struct Case {
        const char* name;
        const char* goesOn;  // the command the modem goes away on
        std::function<void(MModem&)> wait;
    };
    const Case cases[] = {
        {"an answer", "ATI4", [](MModem& m) { EXPECT_EQ(m.SendCommand("I4"), -1); }},
        {"the readying of a dial", "ATQ0E0", [](MModem& m) {
             m.SetInitString("Q0E0");
             EXPECT_FALSE(m.Dial("5551234"));
         }},
        {"the answers to a dial", "ATD", [](MModem& m) {
             ASSERT_TRUE(m.Dial("5551234"));
             EXPECT_EQ(m.ReadResult(), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HayesModemSim modemOnUsb;
        modemOnUsb.SetEcho(false);
        modemOnUsb.GoAwayOn(c.goesOn);
        MModem modem(1, 2400);
        modem.SetDevicePath(modemOnUsb.Device());
        modem.m_answerTimeout = 20000;
        modem.m_escapeGuardTime = 20000;
        const double cpuBefore = teltest::ThisThreadCpuMs();
        auto start = Clock::now();
        c.wait(modem);
        EXPECT_TRUE(modemOnUsb.Gone());
        EXPECT_TRUE(modem.HungUp());
        EXPECT_EQ(modem.GetLastError(), MCommError::HungUp);
        EXPECT_EQ(modem.GetLastErrorMessageId(), IDS_COMM_HUNG_UP);
        // Later waits end at once too; the hang-up lets the line go without its guard time.
        EXPECT_EQ(modem.ReadResult(), -1);
        modem.HangUp(true);
        EXPECT_LT(ElapsedMs(start), 5000);
        EXPECT_LT(teltest::ThisThreadCpuMs() - cpuBefore, 250) << "the waits spun";
        for (const auto& command : modemOnUsb.Commands()) EXPECT_NE(command, "+++");
        EXPECT_TRUE(modem.Close());
    }
}

TEST_F(ModemTest, OpenAndCloseChangeNothingWhenRepeated) {
    auto modem = NewModem();
    EXPECT_TRUE(modem->Open());
    EXPECT_FALSE(modem->Open());
    EXPECT_EQ(modem->GetLastError(), MCommError::AlreadyOpen);
    EXPECT_TRUE(modem->IsOpen());
    EXPECT_TRUE(modem->Close());
    EXPECT_FALSE(modem->Close());
    EXPECT_FALSE(modem->IsOpen());
}

TEST_F(ModemTest, OpenFailuresSayWhatWentWrong) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain", "x");
    struct Case {
        int port;
        std::string device;
        MCommError error;
        int message;
    } cases[] = {
        {0, sim.Device(), MCommError::NoDevice, IDS_COMM_NO_DEVICE},
        {1, "", MCommError::NoDevice, IDS_COMM_NO_DEVICE},
        {1, (dir / "missing").string(), MCommError::NotFound, IDS_COMM_NOT_FOUND},
        {1, (dir / "plain").string(), MCommError::NotSerial, IDS_COMM_NOT_SERIAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        MOrloComm port(c.port, 2400);
        port.SetDevicePath(c.device);
        EXPECT_FALSE(port.Open());
        EXPECT_EQ(port.GetLastError(), c.error);
        EXPECT_EQ(port.GetLastErrorMessageId(), c.message);
        EXPECT_FALSE(port.IsOpen());
    }
    // No lock file is left behind by a failed open.
    EXPECT_TRUE(std::filesystem::is_empty(locks.path()));
}

std::filesystem::path LockFileOf(const std::filesystem::path& dir, const std::string& device) {
    std::string name = device.substr(5);  // below /dev
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return dir / ("LCK.." + name);
}

TEST(ModemLockChild, DISABLED_Run) {
    // Holds the port named in the environment until told to let go.
    MOrloComm::SetLockDirectory(std::getenv("LOCK_DIR"));
    MOrloComm port(1, 2400);
    port.SetDevicePath(std::getenv("DEVICE"));
    std::filesystem::path signals = std::getenv("SIGNAL_DIR");
    ASSERT_TRUE(port.Open());
    testsupport::Touch(signals / "held");
    ASSERT_TRUE(testsupport::WaitForFile(signals / "release"));
    EXPECT_TRUE(port.Close());
}

TEST_F(ModemTest, ThePortIsTakenByOneProgramAndStaleLocksAreTakenOver) {
    testsupport::TempDir signals;
    pid_t child = testsupport::StartChildTest(
        "ModemLockChild.DISABLED_Run",
        {"LOCK_DIR=" + locks.str(), "DEVICE=" + sim.Device(), "SIGNAL_DIR=" + signals.str()});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(testsupport::WaitForFile(signals / "held"));

    const auto lockFile = LockFileOf(locks.path(), sim.Device());
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    auto modem = NewModem();
    EXPECT_FALSE(modem->Open());
    EXPECT_EQ(modem->GetLastError(), MCommError::InUse);
    EXPECT_EQ(modem->SendCommand("Z"), -2);

    testsupport::Touch(signals / "release");
    int status = testsupport::WaitChild(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(lockFile)) << "the holder removes its own lock";

    // A lock left by a program that died is taken over.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    testsupport::WriteFile(lockFile, "     " + std::to_string(dead) + "\n");
    EXPECT_TRUE(modem->Open());
    EXPECT_EQ(std::stol(testsupport::ReadFile(lockFile)), static_cast<long>(getpid()));
    EXPECT_TRUE(modem->Close());
    EXPECT_FALSE(std::filesystem::exists(lockFile));

    // A lock of a living program is respected.
    testsupport::WriteFile(lockFile, std::to_string(getppid()) + "\n");
    EXPECT_FALSE(modem->Open());
    EXPECT_EQ(modem->GetLastError(), MCommError::InUse);
    EXPECT_TRUE(std::filesystem::exists(lockFile)) << "another program's lock stays";
}

// The lock folder is open to every account: a fifo put under the lock's name by someone else
// neither holds the opening up nor counts as a lock; where it may be removed, the port is taken.
TEST_F(ModemTest, AFifoUnderTheLocksNameHoldsNothingUp) {
    const auto lockFile = LockFileOf(locks.path(), sim.Device());
    ASSERT_EQ(::mkfifo(lockFile.c_str(), 0644), 0);
    auto modem = NewModem();
    auto opened = std::async(std::launch::async, [&] { return modem->Open(); });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked open go before the test fails, so the program ends.
        const int fd = ::open(lockFile.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        FAIL() << "the opening waits on the fifo";
    }
    EXPECT_TRUE(opened.get());
    EXPECT_EQ(std::stol(testsupport::ReadFile(lockFile)), static_cast<long>(getpid()));
    EXPECT_TRUE(modem->Close());
}

// The port reached through a link (COM1 set to a name of the user's own) is the device behind
// it: another program's lock counts under the device's name and under the link's, the lock
// taken is the device's, and a lock file that names no process yet (another dialer between
// making it and writing its process id) holds the port for a few seconds, not for ever.
TEST_F(ModemTest, LocksCountForTheDeviceByEitherNameAndAFreshEmptyLockIsHeld) {
    testsupport::TempDir dir;
    const std::filesystem::path link = dir / "modem";
    std::filesystem::create_symlink(sim.Device(), link);
    const std::filesystem::path deviceLock = LockFileOf(locks.path(), sim.Device());
    const std::filesystem::path linkLock = locks.path() / "LCK..modem";

    // A living program: a child of the test that waits until the test ends.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t living = fork();
    if (living == 0) {
        ::close(pipeFds[1]);
        char c;
        while (::read(pipeFds[0], &c, 1) < 0 && errno == EINTR) {}
        _exit(0);
    }
    ASSERT_GT(living, 0);
    ::close(pipeFds[0]);
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);

    enum Path { ByLink, ByDevice };
    enum Name { DeviceName, LinkName };
    enum Age { Fresh, Old };
    const std::string unreadable = "<unreadable>";
    struct Case {
        const char* what;
        Path path;
        Name name;
        std::string text;
        Age age;
        bool opens;
    } cases[] = {
        {"a living holder under the device's name, opened by the link", ByLink, DeviceName, std::to_string(living) + "\n", Fresh, false},
        {"a living holder under the link's name", ByLink, LinkName, "  " + std::to_string(living) + "\n", Old, false},
        {"a living holder under the device's name", ByDevice, DeviceName, std::to_string(living) + "\n", Old, false},
        {"a holder gone, under the device's name", ByLink, DeviceName, std::to_string(dead) + "\n", Fresh, true},
        {"a holder gone, under the link's name", ByLink, LinkName, std::to_string(dead) + "\n", Fresh, true},
        {"an empty lock just made", ByLink, DeviceName, "", Fresh, false},
        {"an empty lock just made under the link's name", ByLink, LinkName, "", Fresh, false},
        {"an empty lock left long ago", ByLink, DeviceName, "", Old, true},
        {"a lock with no number in it, just made", ByDevice, DeviceName, "pid\n", Fresh, false},
        {"a lock with no number in it, left long ago", ByDevice, DeviceName, "pid\n", Old, true},
        {"an unreadable lock just made", ByDevice, DeviceName, unreadable, Fresh, false},
        {"an unreadable lock left long ago", ByDevice, DeviceName, unreadable, Old, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path lockFile = c.name == DeviceName ? deviceLock : linkLock;
        // Unreadable to another account (to the system's administrator, who reads anything,
        // it is an empty one).
        testsupport::WriteFile(lockFile, c.text == unreadable ? std::string() : c.text);
        if (c.text == unreadable) std::filesystem::permissions(lockFile, std::filesystem::perms::none);
        if (c.age == Old) {
            std::filesystem::last_write_time(lockFile, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
        }
        MOrloComm port(1, 2400);
        port.SetDevicePath(c.path == ByLink ? link.string() : sim.Device());
        const bool opened = port.Open();
        EXPECT_EQ(opened, c.opens);
        if (opened) {
            // Taken under the device's own name, by this program.
            EXPECT_EQ(std::stol(testsupport::ReadFile(deviceLock)), static_cast<long>(getpid()));
            EXPECT_TRUE(port.Close());
            EXPECT_FALSE(std::filesystem::exists(deviceLock));
        } else {
            EXPECT_EQ(port.GetLastError(), MCommError::InUse);
            EXPECT_EQ(port.GetLastErrorMessageId(), IDS_COMM_IN_USE);
            EXPECT_TRUE(std::filesystem::exists(lockFile)) << "another program's lock stays";
            EXPECT_EQ(std::filesystem::exists(deviceLock), lockFile == deviceLock) << "no lock of this program is left";
        }
        std::filesystem::remove(deviceLock);
        std::filesystem::remove(linkLock);
    }
    ::close(pipeFds[1]);
    waitpid(living, nullptr, 0);
}

// Two windows of this program on one port: the second is told that this program holds it (not
// another program), also when it reaches the device by another name that no lock file joins;
// once the first lets go, the port opens under either name.
TEST_F(ModemTest, APortThisProgramHoldsIsRefusedAsItsOwnByAnyName) {
    testsupport::TempDir dir;
    const std::filesystem::path link = dir / "modem";
    std::filesystem::create_symlink(sim.Device(), link);
    auto holder = NewModem();
    ASSERT_TRUE(holder->Open());
    for (const std::string& device : {sim.Device(), link.string()}) {
        SCOPED_TRACE(device);
        MOrloComm other(1, 2400);
        other.SetDevicePath(device);
        EXPECT_FALSE(other.Open());
        EXPECT_EQ(other.GetLastError(), MCommError::InUseHere);
        EXPECT_EQ(other.GetLastErrorMessageId(), IDS_COMM_IN_USE_HERE);
        EXPECT_FALSE(other.IsOpen());
    }
    EXPECT_TRUE(holder->Close());
    for (const std::string& device : {link.string(), sim.Device()}) {
        SCOPED_TRACE(device);
        MOrloComm other(1, 2400);
        other.SetDevicePath(device);
        EXPECT_TRUE(other.Open());
    }
}

TEST_F(ModemTest, ALongLineIsCutAndTheTraceIsKeptInTheSettingsDirectory) {
    {
        auto modem = NewModem();
        modem->m_debug = true;
        sim.SetEcho(false);
        sim.SetResponder([](const std::string&) { return std::string(1500, 'X'); });
        ASSERT_TRUE(modem->Open());
        ASSERT_TRUE(modem->WriteLine("ATI"));
        ASSERT_TRUE(sim.WaitForCommands(1));
        // Wait for the whole answer to arrive before reading it in pieces.
        for (int i = 0; i < 200 && modem->InQueue() < 1500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        MString first = modem->ReadLine();
        while (first.IsEmpty()) first = modem->ReadLine();
        EXPECT_EQ(first.GetLength(), 1023);
        EXPECT_EQ(modem->ReadLine().GetLength(), 1500 - 1023);
    }
    MIniFile trace("orlocomm.out");
    EXPECT_EQ(std::filesystem::path(trace.GetFullPath()).parent_path(), testsupport::SettingsDir());
    MProfileList list(&trace, "ORLOComm");
    std::unique_ptr<MStringArray> lines(list.Get());
    ASSERT_TRUE(lines);
    ASSERT_GE(lines->GetSize(), 3);
    EXPECT_EQ(*lines->GetStringAt(0), "COM2:2400,n,8,1");
    bool sawWrite = false;
    for (int i = 0; i < lines->GetSize(); ++i) {
        if (*lines->GetStringAt(i) == "WriteLine=\"ATI\"") sawWrite = true;
    }
    EXPECT_TRUE(sawWrite);
}

TEST(ModemResults, TheTableMatchesWholeLinesInWordsOrNumbers) {
    struct Case {
        const char* line;
        int expected;
    } cases[] = {
        {"OK", 0},         {"ok", 0},          {"0", 0},           {"CONNECT", 1},
        {"CONNECT 4800", 12}, {"12", 12},      {"11", -1},         {"CONNECT 14400", -1},
        {"ATQ0", -1},      {"", -1},           {"OK ", -1},        {"carrier 9600", 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchModemResult(c.line), c.expected) << c.line;
    }
}

TEST(ModemPorts, APortNumberStandsForTheChosenDeviceOrTheBuiltInPort) {
    MIniFile ini("ORLOTVN.INI");
    ini.WriteString("Modem Settings", "COM3", "/dev/ttyUSB0");
    EXPECT_EQ(ComPortDevicePath(ini, 3), "/dev/ttyUSB0");
    EXPECT_EQ(ComPortDevicePath(ini, 1), "/dev/ttyS0");
    EXPECT_EQ(ComPortDevicePath(ini, 0), "");
}

// COM1 to COM9 as Modem Settings offers them: the numbers stored keep their devices, whatever is
// present, and the ports present without a number take free ones.
TEST(ModemPorts, StoredNumbersKeepTheirDevicesAndPresentPortsTakeFreeOnes) {
    testsupport::TempDir dir;
    std::filesystem::create_symlink("/dev/null", dir / "modem-by-id");
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back("/dev/ttyUSB" + std::to_string(i));
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> keys;
        std::vector<std::string> present;
        std::vector<std::string> expected;  // COM1 onwards; the rest empty
    };
    const Case cases[] = {
        {"stored ports on pseudo-terminals beside a built-in port",
         {{"Port", "1"}, {"COM1", "/dev/pts/1"}, {"COM2", "/dev/pts/2"}, {"COM3", "/dev/pts/3"}},
         {"/dev/ttyS0"},
         {"/dev/pts/1", "/dev/pts/2", "/dev/pts/3", "/dev/ttyS0"}},
        {"nothing stored: built-in ports on their own numbers, the others on free ones",
         {},
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyUSB0"},
         {"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyUSB0"}},
        {"the chosen port without a key stands for its built-in port, present or not",
         {{"Port", "2"}},
         {"/dev/ttyUSB0"},
         {"/dev/ttyUSB0", "/dev/ttyS1"}},
        {"a built-in port stored under another number is not listed twice",
         {{"COM1", "/dev/ttyS1"}},
         {"/dev/ttyS0", "/dev/ttyS1"},
         {"/dev/ttyS1", "/dev/ttyS0"}},
        {"a device stored under another of its names is not listed twice",
         {{"COM3", (dir / "modem-by-id").string()}},
         {"/dev/null"},
         {"", "", (dir / "modem-by-id").string()}},
        {"more ports than numbers",
         {{"COM9", "/dev/ttyUSB3"}},
         eleven,
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB4", "/dev/ttyUSB5", "/dev/ttyUSB6",
          "/dev/ttyUSB7", "/dev/ttyUSB8", "/dev/ttyUSB3"}},
    };
    MIniFile ini("ORLOTVN.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.DeleteSection("Modem Settings");
        for (const auto& [key, value] : c.keys) ini.WriteString("Modem Settings", key, value.c_str());
        std::vector<std::string> expected = c.expected;
        expected.resize(kComPortCount);
        EXPECT_EQ(ComPortDevices(ini, c.present), expected);
    }
    ini.DeleteSection("Modem Settings");
}

}  // namespace
