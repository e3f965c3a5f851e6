#pragma once
// One dialling session of the Dial dialog, without the window: the settings are read when it is
// made; Start opens the port and sends the user's own initialisation, each Dial closes and
// reopens the port and dials, Poll (every 200 ms while dialling) reads the modem's answers and
// decides what follows: a status text, the end of the call, a redial after a pause, the dial
// time-out, or the port's message when the modem has gone from its port (it hung up). The dialog
// turns the session's answers into its status line, button text and timers.
//
// The operations wait for the modem and so block their thread: the dialog runs them on its
// worker thread (AModemWorker), whose stop (SetStop) breaks their waits. The flags the dialog
// may read or set meanwhile (redial, busy count, dialling) are atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "telephony/MOrloComm.h"

// TRUE when the user has chosen a port: the key "Port" of "Modem Settings" is present and is
// not 0 ("None"), which would never open.
bool IsModemConfigured(const MIniFile& ini);

class ADialSession {
public:
    enum class StartResult { Ready, NotConfigured, PortFailed, Stopped };

    struct PollResult {
        int statusId = 0;        // the status line's new text (0: unchanged)
        bool hangUp = false;     // the call is over: the owner hangs up with HangUp(false)
        int redialAfterMs = -1;  // >= 0: dial again after this pause (once hung up)
    };

    // Reads the settings (on the owner's thread); nothing is opened yet.
    explicit ADialSession(const MIniFile& ini);
    ~ADialSession();
    ADialSession(const ADialSession&) = delete;
    ADialSession& operator=(const ADialSession&) = delete;

    // The stop that breaks this session's waits (its own by default).
    void SetStop(std::shared_ptr<MCommStop> stop);
    // The device of the chosen port.
    const std::string& Device() const { return m_device; }

    // Waits for an earlier session of this program to let go of the port, opens it and sends
    // the user's own initialisation. `initFailed` tells that the modem refused it (the session
    // goes on).
    StartResult Start(bool* initFailed = nullptr);
    // Dials `number` (letters to keypad digits when the settings ask for it). False when
    // nothing could be sent (the dialog shows "Cannot dial, ..." for a non-empty number) or the
    // stop came first.
    bool Dial(const char* number);
    PollResult Poll();
    // Ends dialling; with `abort` a dial in progress is broken off first.
    void HangUp(bool abort);
    // Hangs up and lets the port go (the session may start again).
    void End();

    bool IsDialling() const { return m_dialling; }
    // A dial command actually went out in this session: only then is a call counted.
    bool DialWasSent() const { return m_dialSent; }
    void ResetBusyCount() { m_busyCount = 0; }
    int BusyCount() const { return m_busyCount; }
    void SetRedialIfBusy(bool redial) { m_redialIfBusy = redial; }
    bool RedialIfBusy() const { return m_redialIfBusy; }
    // Why the port did not open, on the thread that ran the operation.
    MCommError LastPortError() const { return m_modem ? m_modem->GetLastError() : MCommError::None; }
    int LastPortErrorMessageId() const { return m_modem ? m_modem->GetLastErrorMessageId() : 0; }
    MModem* GetModem() { return m_modem.get(); }

    // The elapsed milliseconds since the last successful dial (the dial clock).
    int64_t DialClockMs() const;

private:
    std::shared_ptr<MCommStop> m_stop = std::make_shared<MCommStop>();
    std::unique_ptr<MModem> m_modem;
    bool m_configured = false;
    int m_port = 1;
    int32_t m_baud = 2400;
    std::string m_device;
    bool m_debug = false;
    bool m_dtr = true;
    int m_yield = 0;
    MString m_userInit;
    MString m_tvnInit;
    bool m_tone = true;
    bool m_dialAlpha = true;
    int m_redialPause = 1;
    int m_redialMaximum = 0;
    int32_t m_dialTimeout = 50;
    std::atomic<bool> m_dialling {false};
    std::atomic<bool> m_dialSent {false};
    std::atomic<bool> m_redialIfBusy {false};
    std::atomic<int> m_busyCount {0};
    std::atomic<int64_t> m_dialStartMs {0};
};
