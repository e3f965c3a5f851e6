#pragma once
// Asking the modem what it can do, for the Modem Settings dialog: the initialisation string
// made of the commands the modem accepts, and AutoConfig, which finds the port a modem answers
// on and the fastest speed it answers at. Each probe uses a modem object of its own that is
// closed again at once, so the port is free while the dialog waits for the user.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "telephony/MOrloComm.h"

// A modem on `device` (port number `port`) at `baud`, with the trace, DTR and yield settings of
// "Modem Settings".
std::unique_ptr<MModem> MakeProbeModem(const MIniFile& ini, int port, const std::string& device, int32_t baud);

// The generated initialisation string (without "AT"): Q0, E (or E0), &D3, the speaker command
// and S7=<timeout>, each only when the modem answers it with OK. A modem that does not answer
// "AT" at all gets Q0E&D3. `speaker` is "On", "Off" or anything else (no command), `volume`
// "High", "Low" or anything else (medium); an empty `timeout` sends no S7.
MString BuildModemInitString(MModem& modem, const char* speaker, const char* volume, const char* timeout);

struct AAutoConfigResult {
    int portIndex = -1;  // index into the devices tried, -1 when none answered
    int baudIndex = -1;  // index into the speeds tried, -1 when none answered
};

// Tries each device in order at 1200 baud with a bare "AT"; on the first that answers OK, tries
// every speed in order and keeps the last one answered (the fastest, with speeds ascending).
// `answerTimeoutMs` bounds each probe's wait.
AAutoConfigResult AutoConfigureModem(const MIniFile& ini, const std::vector<std::string>& devices,
                                     const std::vector<int32_t>& bauds, int answerTimeoutMs = 5000);
