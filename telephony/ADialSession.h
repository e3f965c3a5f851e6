#pragma once
// One dialling session of the Dial dialog, without the window: the modem is opened once with the
// user's settings, each Dial closes and reopens the port and dials, Poll (every 200 ms while
// dialling) reads the modem's answers and decides what follows: a status text, a hang-up, a
// redial after a pause, the dial time-out. The dialog turns the session's answers into its
// status line, button text and timers.
#include <cstdint>
#include <memory>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "telephony/MOrloComm.h"

// TRUE when the user has chosen a port: the key "Port" of "Modem Settings" is present and is
// not 0 ("None"), which would never open.
bool IsModemConfigured(const MIniFile& ini);

class ADialSession {
public:
    enum class StartResult { Ready, NotConfigured, PortFailed };

    struct PollResult {
        int statusId = 0;        // the status line's new text (0: unchanged)
        bool hungUp = false;     // the session went back to idle
        int redialAfterMs = -1;  // >= 0: dial again after this pause
    };

    explicit ADialSession(const MIniFile& ini);
    ~ADialSession();
    ADialSession(const ADialSession&) = delete;
    ADialSession& operator=(const ADialSession&) = delete;

    // Opens the port with the settings and sends the user's own initialisation. `initFailed`
    // tells that the modem refused it (the session goes on).
    StartResult Start(bool* initFailed = nullptr);
    // Dials `number` (letters to keypad digits when the settings ask for it). False when
    // nothing could be sent (the dialog shows "Cannot dial, ..." for a non-empty number).
    bool Dial(const char* number);
    PollResult Poll();
    // Ends dialling; with `abort` a dial in progress is broken off first.
    void HangUp(bool abort);

    bool IsDialling() const { return m_dialling; }
    // A dial command actually went out in this session: only then is a call counted.
    bool DialWasSent() const { return m_dialSent; }
    void ResetBusyCount() { m_busyCount = 0; }
    int BusyCount() const { return m_busyCount; }
    void SetRedialIfBusy(bool redial) { m_redialIfBusy = redial; }
    bool RedialIfBusy() const { return m_redialIfBusy; }
    MCommError LastPortError() const { return m_modem ? m_modem->GetLastError() : MCommError::None; }
    int LastPortErrorMessageId() const { return m_modem ? m_modem->GetLastErrorMessageId() : 0; }
    MModem* GetModem() { return m_modem.get(); }

    // The elapsed milliseconds since the last successful dial (the dial clock).
    int64_t DialClockMs() const;

private:
    MIniFile m_ini;
    std::unique_ptr<MModem> m_modem;
    bool m_dialling = false;
    bool m_dialSent = false;
    bool m_redialIfBusy = false;
    bool m_dialAlpha = true;
    int m_busyCount = 0;
    int m_redialPause = 1;
    int m_redialMaximum = 0;
    int32_t m_dialTimeout = 50;
    int64_t m_dialStartMs = 0;
};
