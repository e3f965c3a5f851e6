/*
 * Drives ADialSession against a simulated Hayes modem through the whole life of a call. Settings
 * go into the ini file first, Start opens the port and readies the modem, Dial sends the number,
 * and Poll is called repeatedly until it reports a status or asks for a hang-up. Poll only asks:
 * hanging up is the caller's part, which PollUntilChange takes over for most tests. The
 * simulator's responder decides what each command is answered with, so a test can play a busy,
 * silent or vanished modem.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"
#include "tests/telephony/HayesModemSim.h"
#include "tests/telephony/ModemThreadCpu.h"
#include "telephony/ADialSession.h"

namespace {

// Settings must be written before the session that should see them is started; tests that need
// others call Set before Started().
class DialSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sim.Device().empty());
        LocateIniFiles();
        MOrloComm::SetLockDirectory(locks.str());
        // Port holds a number, and the key COM plus that number holds the device path, here the
        // simulator's.
        Set("Port", "2");
        Set("COM2", sim.Device().c_str());
        Set("TvnModemInit", "Q0E0");
        sim.SetEcho(false);
    }
    // Runs before the members are destroyed, so the lock directory is reset while the temporary
    // one still exists.
    void TearDown() override { MOrloComm::SetLockDirectory(""); }

    static void Set(const char* key, const char* value) {
        theIniFile.WriteString("Modem Settings", key, value);
    }

    // Starts a session whose hang-ups do not wait a real modem's guard time.
    std::unique_ptr<ADialSession> Started() {
        auto session = std::make_unique<ADialSession>(theIniFile);
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void. The test goes on after a failed start, hence the null check below.
        EXPECT_EQ(session->Start(), ADialSession::StartResult::Ready);
        if (session->GetModem()) session->GetModem()->m_escapeGuardTime = 20;
        return session;
    }

    // Polls the way the dialog's 200 ms timer does until something happens; a call that is
    // over is hung up as the dialog does.
    static ADialSession::PollResult PollUntilChange(ADialSession& session, int ms = 5000) {
        // The steady clock keeps the limit right even if the system time is changed during the
        // test.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            auto result = session.Poll();
            // Hanging up before the return means that callers already see IsDialling() as false
            // when they get the result.
            if (result.hangUp) session.HangUp(false);
            if (result.statusId || result.hangUp) return result;
        }
        // Reached when nothing happened in time: the empty result makes the caller's status check
        // fail instead of letting the test hang.
        return {};
    }

    testsupport::TempDir locks {"orlotvn-locks"};
    HayesModemSim sim;
};

TEST_F(DialSession, APortMustBeChosenAndOpenable) {
    theIniFile.DeleteKey("Modem Settings", "Port");
    EXPECT_FALSE(IsModemConfigured(theIniFile));
    Set("Port", "0");  // "None" would never open: ask for the settings again
    EXPECT_FALSE(IsModemConfigured(theIniFile));
    ADialSession none(theIniFile);
    EXPECT_EQ(none.Start(), ADialSession::StartResult::NotConfigured);

    Set("Port", "2");
    // A path inside the fresh temporary directory, where nothing has created such a device.
    Set("COM2", (locks.path() / "no-such-port").c_str());
    ADialSession missing(theIniFile);
    EXPECT_EQ(missing.Start(), ADialSession::StartResult::PortFailed);
    EXPECT_EQ(missing.LastPortErrorMessageId(), IDS_COMM_NOT_FOUND);
    EXPECT_FALSE(missing.Dial("5551234"));
    EXPECT_FALSE(missing.DialWasSent());
}

TEST_F(DialSession, TheUsersInitIsSentOnceAndARefusalIsReported) {
    Set("UserModemInit", "&F");
    // Only the user's own init is refused. Start still returns Ready and reports the refusal
    // through its argument, so a bad init string does not prevent dialling.
    sim.SetResponder([](const std::string& c) { return c == "AT&F" ? "ERROR" : "OK"; });
    ADialSession session(theIniFile);
    bool initFailed = false;
    ASSERT_EQ(session.Start(&initFailed), ADialSession::StartResult::Ready);
    EXPECT_TRUE(initFailed);
    ASSERT_TRUE(sim.WaitForCommands(1));
    EXPECT_EQ(sim.Commands().front(), "AT&F");
}

TEST_F(DialSession, AnswersEndTheDialWithTheirStatus) {
    struct Case {
        const char* answer;
        int status;
    } cases[] = {
        {"NO CARRIER", IDS_DIAL_NO_CARRIER},
        {"ERROR", IDS_DIAL_MODEM_ERROR},
        {"NO DIALTONE", IDS_DIAL_NO_DIALTONE},
        {"BUSY", IDS_DIAL_LINE_BUSY},
    };
    // One session serves all four dials, so each hang-up must leave it ready for the next.
    auto session = Started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string answer = c.answer;
        sim.SetResponder([answer](const std::string& cmd) {
            // rfind with position 0 tests for a prefix: only dial commands get the case's answer,
            // while the hang-up and others get OK.
            return cmd.rfind("ATD", 0) == 0 ? answer : std::string("OK");
        });
        ASSERT_TRUE(session->Dial("555-CAB"));
        EXPECT_TRUE(session->IsDialling());
        auto result = PollUntilChange(*session);
        EXPECT_EQ(result.statusId, c.status);
        EXPECT_TRUE(result.hangUp);
        // -1 means no redial, and that holds for BUSY too as long as redialling is not switched
        // on.
        EXPECT_EQ(result.redialAfterMs, -1);
        EXPECT_FALSE(session->IsDialling());
    }
    EXPECT_TRUE(session->DialWasSent());
    bool sawLetters = false;
    // C, A and B all sit on key 2, so 555-CAB goes out as 555-222 behind the tone dial command
    // ATDT.
    for (const auto& cmd : sim.Commands()) sawLetters |= cmd == "ATDT555-222";
    EXPECT_TRUE(sawLetters) << "letters are dialled as keypad digits";
}

TEST_F(DialSession, ABusyLineIsRedialledUpToTheMaximum) {
    Set("Redial", "Yes");
    Set("RedialMaximum", "3");
    Set("RedialPause", "2");
    sim.SetResponder([](const std::string& cmd) {
        return cmd.rfind("ATD", 0) == 0 ? std::string("BUSY") : std::string("OK");
    });
    auto session = Started();
    ASSERT_TRUE(session->RedialIfBusy());
    // The busy count carries over from dial to dial. With a maximum of 3, the first and second
    // BUSY ask for a redial after 2000 ms (the pause of 2 is in seconds), and the third ends with
    // the plain busy status.
    for (int busy = 1; busy <= 3; ++busy) {
        SCOPED_TRACE(busy);
        ASSERT_TRUE(session->Dial("5551234"));
        auto result = PollUntilChange(*session);
        EXPECT_EQ(session->BusyCount(), busy);
        if (busy < 3) {
            EXPECT_EQ(result.statusId, IDS_DIAL_BUSY_REDIAL);
            EXPECT_EQ(result.redialAfterMs, 2000);
        } else {
            EXPECT_EQ(result.statusId, IDS_DIAL_LINE_BUSY);
            EXPECT_EQ(result.redialAfterMs, -1);
        }
    }
}

TEST_F(DialSession, AnUnansweredDialTimesOut) {
    Set("DialTimeout", "1");
    sim.SetResponder([](const std::string& cmd) {
        // The empty answer stands for a modem that stays silent after the dial.
        return cmd.rfind("ATD", 0) == 0 ? std::string() : std::string("OK");
    });
    auto session = Started();
    ASSERT_TRUE(session->Dial("5551234"));
    // Allows 6 seconds for a time-out set to 1, so a slow machine does not fail the test.
    auto result = PollUntilChange(*session, 6000);
    EXPECT_EQ(result.statusId, IDS_DIAL_TIMED_OUT);
    EXPECT_GE(session->DialClockMs(), 1000);
    EXPECT_FALSE(session->IsDialling());
}

// A modem pulled out when it hears the dial, with no dial time-out: the first read of the
// answers ends the dial with the port's message, without spinning; one pulled out while it is
// readied fails the start with the same reason.
TEST_F(DialSession, AModemGoneDuringADialEndsItWithThePortsMessage) {
    Set("DialTimeout", "0");
    sim.GoAwayOn("ATD");
    auto session = Started();
    ASSERT_TRUE(session->Dial("5551234"));
    const double cpuBefore = teltest::ThisThreadCpuMs();
    auto start = std::chrono::steady_clock::now();
    // A single Poll, not PollUntilChange: the first read must already report the loss.
    auto result = session->Poll();
    EXPECT_TRUE(sim.Gone());
    EXPECT_EQ(result.statusId, IDS_COMM_HUNG_UP);
    EXPECT_TRUE(result.hangUp);
    EXPECT_EQ(result.redialAfterMs, -1);
    session->HangUp(false);
    EXPECT_FALSE(session->IsDialling());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Processor time is measured apart from elapsed time: a wait that blocks uses hardly any,
    // while a loop retrying a dead port would use it up.
    EXPECT_LT(teltest::ThisThreadCpuMs() - cpuBefore, 250) << "the read of the answers spun";

    // A second simulator that vanishes on the user's init, so the loss falls within Start and not
    // within a dial.
    HayesModemSim unplugged;
    unplugged.GoAwayOn("AT&F");
    Set("COM2", unplugged.Device().c_str());
    Set("UserModemInit", "&F");
    ADialSession readied(theIniFile);
    EXPECT_EQ(readied.Start(), ADialSession::StartResult::PortFailed);
    EXPECT_EQ(readied.LastPortErrorMessageId(), IDS_COMM_HUNG_UP);
}

TEST_F(DialSession, NothingIsCountedWhenNothingWasDialled) {
    auto session = Started();
    EXPECT_FALSE(session->Dial(""));
    // Dashes alone leave nothing to dial, so this is refused like the empty number.
    EXPECT_FALSE(session->Dial("---"));
    EXPECT_FALSE(session->DialWasSent());
    session->HangUp(true);
    EXPECT_FALSE(session->DialWasSent());
}

TEST_F(DialSession, PulseIsChosenOnlyByItsExactName) {
    Set("Type", "pulse");
    auto tone = Started();
    EXPECT_TRUE(tone->GetModem()->m_tone);
    Set("Type", "Pulse");
    // Both sessions use the same device, so the first is destroyed before the second opens it.
    tone.reset();
    auto pulse = Started();
    EXPECT_FALSE(pulse->GetModem()->m_tone);
}

}  // namespace
