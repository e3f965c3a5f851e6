/*
 * Finds out by trial what an attached modem accepts, sending short commands and judging them by
 * the result numbers that come back. Plain settings are read first and copied into modem objects,
 * so the blocking work needs no INI access. Before a port is opened, the code waits until no
 * released worker still holds it. A shared stop cuts the waits short, and the functions that take
 * one check it again before reporting, so a cancelled run yields no partial result.
 */
#include "telephony/AModemProbe.h"

#include "resources/resource_ids.h"
#include "telephony/AModemWorker.h"

namespace {

// The string is static so that the returned pointer stays valid after the call.
const char* ModemProbeSection() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

// Sends one probe and appends it to the string when the modem accepts it.
bool Probe(MModem& modem, MString& init, const char* command) {
    // Only result 0 (OK) counts; a refusal, silence or a port that cannot be opened leaves the
    // string as it was.
    if (modem.Stopped() || modem.SendCommand(command) != 0) return false;
    init += command;
    return true;
}

// Waits for the device to be let go of by a session of this program that has just ended.
bool WaitForDevice(const std::string& device, const std::shared_ptr<MCommStop>& stop) {
    // Without a caller's stop, a local one that is never set stands in, so the wait ends only when
    // the device is free.
    if (!stop) {
        MCommStop never;
        return AModemWorker::WaitForRelease(device, never);
    }
    return AModemWorker::WaitForRelease(device, *stop);
}

}  // namespace

AModemProbeSettings AModemProbeSettings::Read(const MIniFile& ini, int answerTimeoutMs) {
    AModemProbeSettings settings;
    settings.debug = ini.GetBool(ModemProbeSection(), "Debug", false);
    settings.dtr = ini.GetBool(ModemProbeSection(), "DTR", true);
    settings.yield = ini.GetInt(ModemProbeSection(), "Yield", 0);
    settings.answerTimeoutMs = answerTimeoutMs;
    return settings;
}

// Nothing is opened here: the first SendCommand or an explicit Open does that, so callers can
// still wait for the device.
std::unique_ptr<MModem> MakeProbeModem(const AModemProbeSettings& settings, int port, const std::string& device,
                                       int32_t baud, std::shared_ptr<MCommStop> stop) {
    auto modem = std::make_unique<MModem>(port, baud);
    modem->SetDevicePath(device);
    modem->SetStop(std::move(stop));
    modem->m_debug = settings.debug;
    modem->m_dtr = settings.dtr;
    modem->m_yieldTime = settings.yield;
    modem->m_answerTimeout = settings.answerTimeoutMs;
    return modem;
}

int ProbeUserInit(const AModemProbeSettings& settings, int port, const std::string& device, int32_t baud,
                  const char* command, const std::shared_ptr<MCommStop>& stop) {
    if (!WaitForDevice(device, stop)) return -1;
    auto modem = MakeProbeModem(settings, port, device, baud, stop);
    const int answer = modem->SendCommand(command);
    modem->Close();
    // Checked after the exchange, so an answer that arrived just before the stop is dropped too.
    return modem->Stopped() ? -1 : answer;
}

MString BuildModemInitString(MModem& modem, const char* speaker, const char* volume, const char* timeout) {
    MString init;
    // A modem already open holds the device itself, so only a closed one has to wait.
    if (!modem.IsOpen() && !WaitForDevice(modem.GetDevicePath(), modem.GetStop())) return init;
    // Negative means no usable answer; an ERROR reply is 4 and still goes on to the probes.
    if (modem.SendCommand("") < 0) return MString("Q0E&D3");
    Probe(modem, init, "Q0");
    if (!Probe(modem, init, "E")) Probe(modem, init, "E0");
    Probe(modem, init, "&D3");
    const std::string speakerChoice = speaker ? speaker : "";
    const std::string volumeChoice = volume ? volume : "";
    std::string speakerCommand;
    if (speakerChoice == "On") {
        speakerCommand = "M1L";
        // "On" with "High" gives M1L3, with "Low" M1L1, otherwise M1L2.
        speakerCommand += volumeChoice == "High" ? "3" : volumeChoice == "Low" ? "1" : "2";
    } else if (speakerChoice == "Off") {
        speakerCommand = "M0";
    }
    if (!speakerCommand.empty()) Probe(modem, init, speakerCommand.c_str());
    if (timeout && *timeout) {
        // Only what a register value can be: the modem sees nothing else typed into the box.
        const std::string value = SanitizeModemCommand(timeout);
        if (!value.empty()) Probe(modem, init, ("S7=" + value).c_str());
    }
    return init;
}

AAutoConfigResult AutoConfigureModem(const AModemProbeSettings& settings, const std::vector<std::string>& devices,
                                     const std::vector<int32_t>& bauds, const std::shared_ptr<MCommStop>& stop) {
    AAutoConfigResult result;
    auto stopped = [&] { return stop && stop->IsStopped(); };
    auto answers = [&](int index, int32_t baud) {
        const std::string& device = devices[static_cast<size_t>(index)];
        if (!WaitForDevice(device, stop)) return false;
        // Port numbers start at 1: index 0 becomes port 1, while port 0 would be refused by Open.
        auto modem = MakeProbeModem(settings, index + 1, device, baud, stop);
        bool ok = modem->Open() && modem->SendCommand("") == 0;
        modem->Close();
        return ok && !stopped();
    };
    for (size_t i = 0; i < devices.size() && !stopped(); ++i) {
        if (devices[i].empty()) continue;  // no device behind this number
        if (answers(static_cast<int>(i), 1200)) {
            result.portIndex = static_cast<int>(i);
            break;
        }
    }
    if (result.portIndex < 0 || stopped()) return {};
    for (size_t b = 0; b < bauds.size() && !stopped(); ++b) {
        // No break here, so a later success replaces an earlier one: if only the first two of
        // 1200, 2400 and 9600 answer, the index ends at 1.
        if (answers(result.portIndex, bauds[b])) result.baudIndex = static_cast<int>(b);
    }
    if (stopped()) return {};
    return result;
}
