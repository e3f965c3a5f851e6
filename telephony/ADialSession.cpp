#include "telephony/ADialSession.h"

#include <chrono>

#include "resources/resource_ids.h"
#include "telephony/ADialString.h"
#include "telephony/AModemWorker.h"

namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* Section() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

MString Text(const MIniFile& ini, const char* key, const char* defaultText) {
    MString* value = ini.GetString(Section(), key, defaultText);
    MString result = value ? *value : MString(defaultText);
    delete value;
    return result;
}

}  // namespace

bool IsModemConfigured(const MIniFile& ini) {
    int port = ini.GetInt(Section(), MString(IDS_MODEM_KEY_PORT).GetText(), -1);
    return port != -1 && port != 0;
}

ADialSession::ADialSession(const MIniFile& ini) {
    m_configured = IsModemConfigured(ini);
    m_port = ini.GetInt(Section(), MString(IDS_MODEM_KEY_PORT).GetText(), 1);
    m_baud = ini.GetLong(Section(), MString(IDS_MODEM_KEY_BAUD).GetText(), 2400);
    m_device = ComPortDevicePath(ini, m_port);
    m_debug = ini.GetBool(Section(), "Debug", false);
    m_dtr = ini.GetBool(Section(), "DTR", true);
    m_yield = ini.GetInt(Section(), "Yield", 0);
    m_userInit = Text(ini, MString(IDS_MODEM_KEY_USER_INIT).GetText(), "");
    m_tvnInit = Text(ini, MString(IDS_MODEM_KEY_TVN_INIT).GetText(), "");
    m_tone = Text(ini, MString(IDS_MODEM_KEY_TYPE).GetText(), "Tone") != "Pulse";
    m_redialIfBusy = ini.GetBool(Section(), MString(IDS_MODEM_KEY_REDIAL).GetText(), false);
    m_redialPause = ini.GetInt(Section(), MString(IDS_MODEM_KEY_REDIAL_PAUSE).GetText(), 1);
    m_redialMaximum = ini.GetInt(Section(), MString(IDS_MODEM_KEY_REDIAL_MAXIMUM).GetText(), 0);
    m_dialTimeout = ini.GetLong(Section(), MString(IDS_MODEM_KEY_DIAL_TIMEOUT).GetText(), 50);
    m_dialAlpha = ini.GetBool(Section(), MString(IDS_MODEM_KEY_DIAL_ALPHA).GetText(), true);
}

ADialSession::~ADialSession() { End(); }

void ADialSession::SetStop(std::shared_ptr<MCommStop> stop) {
    m_stop = stop ? std::move(stop) : std::make_shared<MCommStop>();
    if (m_modem) m_modem->SetStop(m_stop);
}

ADialSession::StartResult ADialSession::Start(bool* initFailed) {
    if (initFailed) *initFailed = false;
    if (!m_configured) return StartResult::NotConfigured;
    // A session of this program that has just ended may still be hanging up on this port.
    if (!AModemWorker::WaitForRelease(m_device, *m_stop)) return StartResult::Stopped;
    m_modem = std::make_unique<MModem>(m_port, m_baud);
    m_modem->SetDevicePath(m_device);
    m_modem->SetStop(m_stop);
    m_modem->m_debug = m_debug;
    m_modem->m_dtr = m_dtr;
    m_modem->m_yieldTime = m_yield;
    if (!m_modem->Open()) return StartResult::PortFailed;
    if (!m_userInit.IsEmpty() && m_modem->SendCommand(m_userInit.GetText()) != 0 && initFailed) {
        *initFailed = true;
    }
    if (m_stop->IsStopped()) return StartResult::Stopped;
    // The modem went while it was being readied: the port's own message says so.
    if (m_modem->HungUp()) return StartResult::PortFailed;
    m_modem->SetInitString(m_tvnInit.GetText());
    m_modem->m_tone = m_tone;
    return StartResult::Ready;
}

bool ADialSession::Dial(const char* number) {
    if (!m_modem) return false;
    MString digits(number ? number : "");
    if (m_dialAlpha) LettersToDigits(digits);
    if (digits.IsEmpty()) return false;
    m_modem->Close();
    if (!m_modem->Open() || !m_modem->Dial(digits.GetText())) return false;
    m_dialling = true;
    m_dialSent = true;
    m_dialStartMs = NowMs();
    return true;
}

ADialSession::PollResult ADialSession::Poll() {
    PollResult result;
    if (!m_modem || !m_dialling) return result;
    m_modem->m_answerTimeout = 500;
    const int answer = m_modem->ReadResult();
    m_modem->m_answerTimeout = 5000;
    switch (answer) {
        case 3: result.statusId = IDS_DIAL_NO_CARRIER; break;
        case 4: result.statusId = IDS_DIAL_MODEM_ERROR; break;
        case 6: result.statusId = IDS_DIAL_NO_DIALTONE; break;
        case 7: result.statusId = IDS_DIAL_LINE_BUSY; break;
        default:
            // A modem gone says nothing more: the dial ends now, whatever the time-out.
            if (m_modem->HungUp()) {
                result.statusId = IDS_COMM_HUNG_UP;
                result.hangUp = true;
            } else if (m_dialTimeout > 0 && DialClockMs() / 1000 > m_dialTimeout) {
                result.statusId = IDS_DIAL_TIMED_OUT;
                result.hangUp = true;
            }
            return result;
    }
    result.hangUp = true;
    if (answer == 7 && m_redialIfBusy) {
        const int busy = ++m_busyCount;
        if (m_redialMaximum == 0 || busy < m_redialMaximum) {
            result.redialAfterMs = std::max(0, m_redialPause) * 1000;
            result.statusId = IDS_DIAL_BUSY_REDIAL;
        }
    }
    return result;
}

void ADialSession::HangUp(bool abort) {
    if (!m_dialling.exchange(false)) return;
    // At the program's end the hang-up, guard times and all, fits into the end's time.
    if (m_modem) m_modem->HangUp(abort, AModemWorker::ProgramEndLeftMs());
}

void ADialSession::End() {
    HangUp(true);
    if (m_modem) m_modem->Close();
}

int64_t ADialSession::DialClockMs() const {
    const int64_t start = m_dialStartMs;
    return start ? NowMs() - start : 0;
}
