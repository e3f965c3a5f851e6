#include "telephony/AModemProbe.h"

#include "resources/resource_ids.h"

namespace {

const char* ModemProbeSection() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

// Sends one probe and appends it to the string when the modem accepts it.
bool Probe(MModem& modem, MString& init, const char* command) {
    if (modem.SendCommand(command) != 0) return false;
    init += command;
    return true;
}

}  // namespace

std::unique_ptr<MModem> MakeProbeModem(const MIniFile& ini, int port, const std::string& device, int32_t baud) {
    auto modem = std::make_unique<MModem>(port, baud);
    modem->SetDevicePath(device);
    modem->m_debug = ini.GetBool(ModemProbeSection(), "Debug", false);
    modem->m_dtr = ini.GetBool(ModemProbeSection(), "DTR", true);
    modem->m_yieldTime = ini.GetInt(ModemProbeSection(), "Yield", 0);
    return modem;
}

MString BuildModemInitString(MModem& modem, const char* speaker, const char* volume, const char* timeout) {
    MString init;
    if (modem.SendCommand("") < 0) return MString("Q0E&D3");
    Probe(modem, init, "Q0");
    if (!Probe(modem, init, "E")) Probe(modem, init, "E0");
    Probe(modem, init, "&D3");
    const std::string speakerChoice = speaker ? speaker : "";
    const std::string volumeChoice = volume ? volume : "";
    std::string speakerCommand;
    if (speakerChoice == "On") {
        speakerCommand = "M1L";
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

AAutoConfigResult AutoConfigureModem(const MIniFile& ini, const std::vector<std::string>& devices,
                                     const std::vector<int32_t>& bauds, int answerTimeoutMs) {
    AAutoConfigResult result;
    auto answers = [&](int index, int32_t baud) {
        auto modem = MakeProbeModem(ini, index + 1, devices[static_cast<size_t>(index)], baud);
        modem->m_answerTimeout = answerTimeoutMs;
        bool ok = modem->Open() && modem->SendCommand("") == 0;
        modem->Close();
        return ok;
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        if (answers(static_cast<int>(i), 1200)) {
            result.portIndex = static_cast<int>(i);
            break;
        }
    }
    if (result.portIndex < 0) return result;
    for (size_t b = 0; b < bauds.size(); ++b) {
        if (answers(result.portIndex, bauds[b])) result.baudIndex = static_cast<int>(b);
    }
    return result;
}
