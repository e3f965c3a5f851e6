#pragma once
// Asking the modem what it can do, for the Modem Settings dialog: the initialisation string
// made of the commands the modem accepts, and AutoConfig, which finds the port a modem answers
// on and the fastest speed it answers at. Each probe uses a modem object of its own that is
// closed again at once, so the port is free while the dialog waits for the user.
//
// The probes wait for the modem: the dialog runs them on a worker thread (AModemWorker) and
// gives them its stop, which ends them early; each waits first for a port another session of
// the program is still letting go of.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "telephony/MOrloComm.h"

// What a probe modem takes from "Modem Settings" (read on the owner's thread) and how long it
// waits for each answer.
struct AModemProbeSettings {
    bool debug = false;
    bool dtr = true;
    int yield = 0;
    int answerTimeoutMs = 5000;
    static AModemProbeSettings Read(const MIniFile& ini, int answerTimeoutMs = 5000);
};

// A modem on `device` (port number `port`) at `baud` with those settings and `stop`.
std::unique_ptr<MModem> MakeProbeModem(const AModemProbeSettings& settings, int port, const std::string& device,
                                       int32_t baud, std::shared_ptr<MCommStop> stop = nullptr);

// Sends the user's own initialisation command once, on a modem of its own: its result number
// (0 accepted); -1 also when `stop` came first.
int ProbeUserInit(const AModemProbeSettings& settings, int port, const std::string& device, int32_t baud,
                  const char* command, const std::shared_ptr<MCommStop>& stop = nullptr);

// The generated initialisation string (without "AT"): Q0, E (or E0), &D3, the speaker command
// and S7=<timeout>, each only when the modem answers it with OK. A modem that does not answer
// "AT" at all gets Q0E&D3. `speaker` is "On", "Off" or anything else (no command), `volume`
// "High", "Low" or anything else (medium); an empty `timeout` sends no S7. A stop of the modem
// ends the probes early (what they found then means nothing).
MString BuildModemInitString(MModem& modem, const char* speaker, const char* volume, const char* timeout);

struct AAutoConfigResult {
    int portIndex = -1;  // index into the devices tried, -1 when none answered
    int baudIndex = -1;  // index into the speeds tried, -1 when none answered
};

// Tries each device in order (an empty one is passed over) at 1200 baud with a bare "AT"; on the
// first that answers OK, tries every speed in order and keeps the last one answered (the
// fastest, with speeds ascending). The settings' answer time-out bounds each probe's wait;
// `stop` ends the search (nothing found).
AAutoConfigResult AutoConfigureModem(const AModemProbeSettings& settings, const std::vector<std::string>& devices,
                                     const std::vector<int32_t>& bauds, const std::shared_ptr<MCommStop>& stop = nullptr);
