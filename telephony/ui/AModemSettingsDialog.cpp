#include "telephony/ui/AModemSettingsDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>

#include "foundation/MString.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/AModemProbe.h"
#include "telephony/MOrloComm.h"
#include "telephony/ui/ACodesSheet.h"
#include "telephony/ui/AWinFaxLink.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MWaitCursor.h"

namespace {


const char* AModemSettingsDialogSection() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

const int kBaudIds[] = {IDS_BAUD_300,  IDS_BAUD_600,   IDS_BAUD_1200,  IDS_BAUD_2400,  IDS_BAUD_4800,
                        IDS_BAUD_9600, IDS_BAUD_14400, IDS_BAUD_19200, IDS_BAUD_38400, IDS_BAUD_56000};
// AutoConfig tries the speeds up to 9600: the faster ones are left to the person.
constexpr int kAutoConfigSpeeds = 6;

struct TextKey {
    int control;
    int key;
    const char* defaultText;
};
const TextKey kTextKeys[] = {
    {IDC_MODEM_USER_INIT, IDS_MODEM_KEY_USER_INIT, ""},
    {IDC_MODEM_TIMEOUT, IDS_MODEM_KEY_DIAL_TIMEOUT, "50"},
    {IDC_MODEM_PREFIX, IDS_MODEM_KEY_PREFIX, ""},
    {IDC_MODEM_INTERNATIONAL, IDS_MODEM_KEY_INTERNATIONAL, "0"},
    {IDC_MODEM_LONG_DISTANCE, IDS_MODEM_KEY_LONG_DISTANCE, ""},
    {IDC_MODEM_COUNTRY_CODE, IDS_DDE_KEY_COUNTRY_CODE, ""},
    {IDC_MODEM_AREA_CODE, IDS_MODEM_KEY_AREA_CODE, ""},
    {IDC_MODEM_SUFFIX, IDS_MODEM_KEY_SUFFIX, ""},
    {IDC_MODEM_REDIAL_MAXIMUM, IDS_MODEM_KEY_REDIAL_MAXIMUM, ""},
    {IDC_MODEM_REDIAL_PAUSE, IDS_MODEM_KEY_REDIAL_PAUSE, ""},
};

struct ChoiceKey {
    int control;
    int key;
    const char* defaultText;
    const char* items[3];
};
const ChoiceKey kChoiceKeys[] = {
    {IDC_MODEM_TYPE, IDS_MODEM_KEY_TYPE, "Tone", {"Pulse", "Tone", nullptr}},
    {IDC_MODEM_SPEAKER, IDS_MODEM_KEY_SPEAKER, "None", {"On", "Off", "None"}},
    {IDC_MODEM_VOLUME, IDS_MODEM_KEY_VOLUME, "High", {"High", "Medium", "Low"}},
};

AModemSettingsDialog::PortLister thePortLister;
int theProbeTimeoutMs = 5000;

MString Text(const MIniFile& ini, int key, const char* defaultText) {
    MStringHandle value(ini.GetString(AModemSettingsDialogSection(), MString(key).GetText(), defaultText));
    return value ? *value : MString(defaultText);
}

bool StartsWithAt(const QString& text) { return text.left(2).compare(QLatin1String("AT"), Qt::CaseInsensitive) == 0; }

}  // namespace

void AModemSettingsDialog::SetPortLister(PortLister lister) { thePortLister = std::move(lister); }
void AModemSettingsDialog::SetProbeTimeout(int milliseconds) { theProbeTimeoutMs = milliseconds; }

AModemSettingsDialog::AModemSettingsDialog(QWidget* parent, const MIniFile& ini)
    : MDialog(IDD_MODEM_SETTINGS, parent), m_ini(ini) {}

AModemSettingsDialog::~AModemSettingsDialog() = default;

int AModemSettingsDialog::DoModal() {
    m_fax = std::make_unique<AWinFaxLink>();
    if (!m_fax->Start(m_ini)) return IDCANCEL;
    return MDialog::DoModal();
}

bool AModemSettingsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // The ports present, and the one chosen before even when it is unplugged just now.
    m_devices = thePortLister ? thePortLister() : ListSerialPorts();
    const int storedPort = m_ini.GetInt(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_PORT).GetText(), -1);
    int selected = 0;
    if (storedPort > 0) {
        const std::string device = ComPortDevicePath(m_ini, storedPort);
        auto at = std::find(m_devices.begin(), m_devices.end(), device);
        if (at == m_devices.end() && !device.empty()) at = m_devices.insert(m_devices.end(), device);
        if (at != m_devices.end()) selected = static_cast<int>(at - m_devices.begin()) + 1;
    } else if (storedPort < 0 && !m_devices.empty()) {
        selected = 1;
    }
    if (auto* ports = Item<QComboBox>(IDC_MODEM_PORT)) {
        ports->addItem(ResourceText(IDS_MODEM_PORT_NONE));
        for (size_t i = 0; i < m_devices.size(); ++i) {
            ports->addItem(ResourceText(IDS_MODEM_PORT_DEVICE).replace(QLatin1String("%ld"), QString::number(i + 1))
                               .replace(QLatin1String("%s"), QString::fromStdString(m_devices[i])));
        }
        ports->setCurrentIndex(selected);
    }
    if (auto* baud = Item<QComboBox>(IDC_MODEM_BAUD)) {
        baud->setEditable(true);
        for (int id : kBaudIds) baud->addItem(ResourceText(id));
        baud->setEditText(ToQString(Text(m_ini, IDS_MODEM_KEY_BAUD, "2400")));
    }
    for (const ChoiceKey& choice : kChoiceKeys) {
        auto* combo = Item<QComboBox>(choice.control);
        if (!combo) continue;
        for (const char* item : choice.items)
            if (item) combo->addItem(QString::fromLatin1(item));
        const QString stored = ToQString(Text(m_ini, choice.key, choice.defaultText));
        for (int i = 0; i < combo->count(); ++i) {
            if (!stored.isEmpty() && combo->itemText(i).startsWith(stored)) {
                combo->setCurrentIndex(i);
                break;
            }
        }
    }
    for (const TextKey& text : kTextKeys) {
        if (auto* edit = Item<QLineEdit>(text.control)) edit->setText(ToQString(Text(m_ini, text.key, text.defaultText)));
    }
    if (auto* redial = Item<QCheckBox>(IDC_MODEM_REDIAL))
        redial->setChecked(m_ini.GetBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_REDIAL).GetText(), false));
    if (auto* alpha = Item<QCheckBox>(IDC_MODEM_DIAL_ALPHA))
        alpha->setChecked(m_ini.GetBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_DIAL_ALPHA).GetText(), true));
    if (auto* button = Item<QAbstractButton>(IDC_MODEM_AUTOCONFIG))
        connect(button, &QAbstractButton::clicked, this, [this] { OnAutoConfig(); });
    if (auto* button = Item<QAbstractButton>(IDC_MODEM_DIAL_CODES))
        connect(button, &QAbstractButton::clicked, this, [this] { OnDialCodes(); });
    return true;
}

int AModemSettingsDialog::ChosenPort() const {
    auto* ports = Item<QComboBox>(IDC_MODEM_PORT);
    return ports ? std::max(0, ports->currentIndex()) : 0;
}

void AModemSettingsDialog::OnOK() {
    MWaitCursor wait;
    auto text = [this](int id) {
        auto* edit = Item<QLineEdit>(id);
        return edit ? edit->text() : QString();
    };
    auto refuse = [this](int message, int control) {
        ShowPrompt(MString(message).View(), MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* w = GetItem(control)) w->setFocus();
    };
    if (StartsWithAt(text(IDC_MODEM_PREFIX))) return refuse(IDS_PREFIX_NO_AT, IDC_MODEM_PREFIX);
    if (StartsWithAt(text(IDC_MODEM_SUFFIX))) return refuse(IDS_SUFFIX_NO_AT, IDC_MODEM_SUFFIX);

    const int port = ChosenPort();
    auto* baudBox = Item<QComboBox>(IDC_MODEM_BAUD);
    const QString baud = baudBox ? baudBox->currentText().trimmed() : QString();
    const QString init = text(IDC_MODEM_USER_INIT);
    const std::string device = port > 0 ? m_devices[static_cast<size_t>(port - 1)] : std::string();
    const int32_t speed = baud.toInt();
    auto probe = [&] {
        auto modem = MakeProbeModem(m_ini, port, device, speed);
        modem->m_answerTimeout = theProbeTimeoutMs;
        return modem;
    };
    if (port != 0 && !baud.isEmpty() && !init.isEmpty()) {
        auto modem = probe();
        const int answer = modem->SendCommand(init.toUtf8().constData());
        modem->Close();
        if (answer != 0) return refuse(IDS_MODEM_INIT_FAILED, IDC_MODEM_USER_INIT);
    }
    auto choice = [this](int id) {
        auto* combo = Item<QComboBox>(id);
        return combo ? combo->currentText() : QString();
    };
    if (port != 0 && !baud.isEmpty()) {
        auto modem = probe();
        const MString generated =
            BuildModemInitString(*modem, choice(IDC_MODEM_SPEAKER).toUtf8().constData(),
                                 choice(IDC_MODEM_VOLUME).toUtf8().constData(), text(IDC_MODEM_TIMEOUT).toUtf8().constData());
        modem->Close();
        m_ini.WriteString(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_TVN_INIT).GetText(), generated.GetText());
    }

    auto write = [this](int key, const QString& value) {
        m_ini.WriteString(AModemSettingsDialogSection(), MString(key).GetText(), value.toUtf8().constData());
    };
    m_ini.WriteInt(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_PORT).GetText(), port);
    if (port > 0) m_ini.WriteString(AModemSettingsDialogSection(), ("COM" + std::to_string(port)).c_str(), device.c_str());
    write(IDS_MODEM_KEY_BAUD, baud);
    for (const ChoiceKey& c : kChoiceKeys) write(c.key, choice(c.control));
    for (const TextKey& t : kTextKeys) write(t.key, text(t.control));
    auto checked = [this](int id) {
        auto* box = Item<QCheckBox>(id);
        return box && box->isChecked();
    };
    m_ini.WriteBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_DIAL_ALPHA).GetText(), checked(IDC_MODEM_DIAL_ALPHA));
    m_ini.WriteBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_REDIAL).GetText(), checked(IDC_MODEM_REDIAL));
    m_ini.WriteBool(AModemSettingsDialogSection(), "WinFax", true);
    m_ini.WriteBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_BUILD_DCB).GetText(), true);
    EndDialog(IDOK);
}

void AModemSettingsDialog::OnAutoConfig() {
    std::vector<int32_t> speeds;
    for (int i = 0; i < kAutoConfigSpeeds; ++i) speeds.push_back(std::atoi(MString(kBaudIds[i]).GetText()));
    AAutoConfigResult found;
    {
        MWaitCursor wait;
        found = AutoConfigureModem(m_ini, m_devices, speeds, theProbeTimeoutMs);
    }
    if (found.portIndex < 0) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(MString(IDS_AUTOCONFIG_NONE).View(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (auto* ports = Item<QComboBox>(IDC_MODEM_PORT)) ports->setCurrentIndex(found.portIndex + 1);
    if (auto* baud = Item<QComboBox>(IDC_MODEM_BAUD); baud && found.baudIndex >= 0) baud->setCurrentIndex(found.baudIndex);
    MessageBeep(0);
    ShowPrompt(MString(IDS_AUTOCONFIG_DONE).View(), MB_OK);
}

void AModemSettingsDialog::OnDialCodes() {
    MCodesPropertySheet sheet(m_ini, this, 2, 0, 0, 0, true, true, true);
    sheet.DoModal();
}

bool RunModemSettingsDialog(QWidget* parent, int helpContext, int extra, const MIniFile& ini) {
    (void)extra;
    AModemSettingsDialog dialog(parent, ini);
    dialog.SetHelp(static_cast<std::uint32_t>(helpContext), 0, 1);
    return dialog.DoModal() == IDOK;
}
