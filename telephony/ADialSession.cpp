#include "telephony/ADialSession.h"

#include <chrono>

#include "resources/resource_ids.h"
#include "telephony/ADialString.h"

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

ADialSession::ADialSession(const MIniFile& ini) : m_ini(ini) {}

ADialSession::~ADialSession() {
    HangUp(true);
    if (m_modem) m_modem->Close();
}

ADialSession::StartResult ADialSession::Start(bool* initFailed) {
    if (initFailed) *initFailed = false;
    if (!IsModemConfigured(m_ini)) return StartResult::NotConfigured;
    const int port = m_ini.GetInt(Section(), MString(IDS_MODEM_KEY_PORT).GetText(), 1);
    const int32_t baud = m_ini.GetLong(Section(), MString(IDS_MODEM_KEY_BAUD).GetText(), 2400);
    m_modem = std::make_unique<MModem>(port, baud);
    m_modem->SetDevicePath(ComPortDevicePath(m_ini, port));
    m_modem->m_debug = m_ini.GetBool(Section(), "Debug", false);
    m_modem->m_dtr = m_ini.GetBool(Section(), "DTR", true);
    m_modem->m_yieldTime = m_ini.GetInt(Section(), "Yield", 0);
    if (!m_modem->Open()) return StartResult::PortFailed;

    MString userInit = Text(m_ini, MString(IDS_MODEM_KEY_USER_INIT).GetText(), "");
    if (!userInit.IsEmpty() && m_modem->SendCommand(userInit.GetText()) != 0 && initFailed) {
        *initFailed = true;
    }
    m_modem->SetInitString(Text(m_ini, MString(IDS_MODEM_KEY_TVN_INIT).GetText(), "").GetText());
    m_modem->m_tone = Text(m_ini, MString(IDS_MODEM_KEY_TYPE).GetText(), "Tone") != "Pulse";
    m_redialIfBusy = m_ini.GetBool(Section(), MString(IDS_MODEM_KEY_REDIAL).GetText(), false);
    m_redialPause = m_ini.GetInt(Section(), MString(IDS_MODEM_KEY_REDIAL_PAUSE).GetText(), 1);
    m_redialMaximum = m_ini.GetInt(Section(), MString(IDS_MODEM_KEY_REDIAL_MAXIMUM).GetText(), 0);
    m_dialTimeout = m_ini.GetLong(Section(), MString(IDS_MODEM_KEY_DIAL_TIMEOUT).GetText(), 50);
    m_dialAlpha = m_ini.GetBool(Section(), MString(IDS_MODEM_KEY_DIAL_ALPHA).GetText(), true);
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
            if (m_dialTimeout > 0 && DialClockMs() / 1000 > m_dialTimeout) {
                result.statusId = IDS_DIAL_TIMED_OUT;
                HangUp(false);
                result.hungUp = true;
            }
            return result;
    }
    HangUp(false);
    result.hungUp = true;
    if (answer == 7 && m_redialIfBusy) {
        ++m_busyCount;
        if (m_redialMaximum == 0 || m_busyCount < m_redialMaximum) {
            result.redialAfterMs = std::max(0, m_redialPause) * 1000;
            result.statusId = IDS_DIAL_BUSY_REDIAL;
        }
    }
    return result;
}

void ADialSession::HangUp(bool abort) {
    if (!m_dialling) return;
    m_dialling = false;
    if (m_modem) m_modem->HangUp(abort);
}

int64_t ADialSession::DialClockMs() const { return m_dialStartMs ? NowMs() - m_dialStartMs : 0; }
