/*
 * Runs the modem settings dialog: it fills the controls from the ini section, lets a probe try the
 * chosen modem, and writes the settings back. OK and AutoConfig both copy what they need from the
 * controls, then hand a job to one worker thread through StartProbe, which disables the other
 * controls meanwhile. The job returns a completion that comes back to the dialog's thread as a
 * queued call, and that completion calls EndProbe before it looks at the result. Settings are
 * written only on the OK path; AutoConfig just changes what the port and speed boxes show.
 */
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
#include "telephony/AModemWorker.h"
#include "telephony/MOrloComm.h"
#include "telephony/ui/ACodesSheet.h"
#include "telephony/ui/AWinFaxLink.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MDialogBuilder.h"

namespace {


// The string is static because callers keep using the bare pointer after the call returns.
const char* AModemSettingsDialogSection() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

// The order matters: a position here is also the item's position in the speed box and the
// baudIndex that AutoConfig reports, and AutoConfig takes its speeds from the front.
const int kBaudIds[] = {IDS_BAUD_300,  IDS_BAUD_600,   IDS_BAUD_1200,  IDS_BAUD_2400,  IDS_BAUD_4800,
                        IDS_BAUD_9600, IDS_BAUD_14400, IDS_BAUD_19200, IDS_BAUD_38400, IDS_BAUD_56000};
// AutoConfig tries the speeds up to 9600: the faster ones are left to the person.
constexpr int kAutoConfigSpeeds = 6;

// Ties an edit control to its ini key, so that loading and saving run over the same table and a
// new text setting needs only a new row.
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

// Like TextKey, but for a drop-down with up to three fixed items; an unused slot is nullptr and is
// skipped when the box is filled.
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

// While this is empty, the dialog lists the machine's ports with ListSerialPorts. It is consulted
// once, as the dialog fills its controls.
AModemSettingsDialog::PortLister thePortLister;
// Read when a probe is prepared, so a change applies to the next probe and not to one already
// running.
int theProbeTimeoutMs = 5000;

MString Text(const MIniFile& ini, int key, const char* defaultText) {
    MStringHandle value(ini.GetString(AModemSettingsDialogSection(), MString(key).GetText(), defaultText));
    return value ? *value : MString(defaultText);
}

// Compares the first two characters without regard to case, so "atdt" matches, while an empty or
// one-letter text does not.
bool StartsWithAt(const QString& text) { return text.left(2).compare(QLatin1String("AT"), Qt::CaseInsensitive) == 0; }

}  // namespace

void AModemSettingsDialog::SetPortLister(PortLister lister) { thePortLister = std::move(lister); }
void AModemSettingsDialog::SetProbeTimeout(int milliseconds) { theProbeTimeoutMs = milliseconds; }

AModemSettingsDialog::AModemSettingsDialog(QWidget* parent, const MIniFile& ini)
    : MDialog(IDD_MODEM_SETTINGS, parent), m_ini(ini) {
    // However the dialog ends, a probe still running stops and lets its port go.
    connect(this, &QDialog::finished, this, [this] { ReleaseWorker(); });
}

// Covers a dialog destroyed without having finished; after a normal end the worker is already gone
// and this does nothing.
AModemSettingsDialog::~AModemSettingsDialog() { ReleaseWorker(); }

// The fax link is started before anything is shown, and a failed start gives the same IDCANCEL as
// a person's cancel. The link is a member, so it outlives the modal loop.
int AModemSettingsDialog::DoModal() {
    m_fax = std::make_unique<AWinFaxLink>();
    if (!m_fax->Start(m_ini)) return IDCANCEL;
    return MDialog::DoModal();
}

bool AModemSettingsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // COM1 to COM9 by number: the ports stored keep theirs (also one unplugged just now), the
    // ports present take free ones.
    const std::vector<std::string> present = thePortLister ? thePortLister() : ListSerialPorts();
    // Entry i belongs to port i + 1. As the port box starts with a "none" entry, an index in that
    // box equals the port number, which ChosenPort and the AutoConfig result rely on.
    m_devices = ComPortDevices(m_ini, present);
    // The default of -1 tells "never chosen" apart from a stored 0, which is the person's own
    // choice of no port.
    const int storedPort = m_ini.GetInt(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_PORT).GetText(), -1);
    int selected = 0;
    if (storedPort >= 0 && storedPort <= kComPortCount) {
        selected = storedPort;
    } else if (storedPort == -1) {
        // None chosen yet: the first port present.
        for (size_t i = 0; i < m_devices.size() && !selected; ++i) {
            // Setting a non-zero number also ends the loop, so the lowest match wins: if only the
            // third entry is present, i is 2 and port 3 is selected. With no match, "none" stays
            // selected.
            if (std::find(present.begin(), present.end(), m_devices[i]) != present.end()) selected = static_cast<int>(i) + 1;
        }
    } else {
        // A number beyond the list (set by hand): nothing is shown chosen, and OK keeps it.
        selected = -1;
    }
    if (auto* ports = Item<QComboBox>(IDC_MODEM_PORT)) {
        ports->addItem(ResourceText(IDS_MODEM_PORT_NONE));
        for (size_t i = 0; i < m_devices.size(); ++i) {
            const QString number = QString::number(i + 1);
            // The number is put in before the device name, so a name that happens to contain "%ld"
            // is left as it is.
            ports->addItem(m_devices[i].empty()
                               ? ResourceText(IDS_MODEM_PORT_FORMAT).replace(QLatin1String("%ld"), number)
                               : ResourceText(IDS_MODEM_PORT_DEVICE).replace(QLatin1String("%ld"), number)
                                     .replace(QLatin1String("%s"), QString::fromStdString(m_devices[i])));
        }
        ports->setCurrentIndex(selected);
    }
    if (auto* baud = Item<QComboBox>(IDC_MODEM_BAUD)) {
        // Editable, so that a stored or typed speed outside the list can be shown and kept.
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
            // A stored beginning is enough: "T" selects "Tone", and "O" selects "On" because the
            // first match wins. The empty test is needed since every item starts with an empty
            // string. With no match the box stays on the item it had.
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

// Gives -1 when nothing is selected, 0 for "none" or a missing box, and otherwise the port number.
int AModemSettingsDialog::ChosenPort() const {
    auto* ports = Item<QComboBox>(IDC_MODEM_PORT);
    return ports ? std::max(-1, ports->currentIndex()) : 0;
}

// Empty when no port is chosen, which covers both 0 and -1.
std::string AModemSettingsDialog::ChosenDevice() const {
    const int port = ChosenPort();
    if (port < 1 || port > static_cast<int>(m_devices.size())) return {};
    const std::string& device = m_devices[static_cast<size_t>(port - 1)];
    // A number with no device listed opens what it stands for (its built-in port).
    return device.empty() ? ComPortDevicePath(m_ini, port) : device;
}

QString AModemSettingsDialog::EditText(int id) const {
    auto* edit = Item<QLineEdit>(id);
    return edit ? edit->text() : QString();
}

QString AModemSettingsDialog::ChoiceText(int id) const {
    auto* combo = Item<QComboBox>(id);
    return combo ? combo->currentText() : QString();
}

// Checks the texts, then either saves at once or starts a probe. In the second case this returns
// with the dialog still open, and OnProbed decides whether it closes.
void AModemSettingsDialog::OnOK() {
    // Enter while a probe runs waits for it like the button.
    if (m_probing) return;
    auto text = [this](int id) { return EditText(id); };
    auto refuse = [this](int message, int control) {
        ShowPrompt(MString(message).View(), MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* w = GetItem(control)) w->setFocus();
    };
    if (StartsWithAt(text(IDC_MODEM_PREFIX))) return refuse(IDS_PREFIX_NO_AT, IDC_MODEM_PREFIX);
    if (StartsWithAt(text(IDC_MODEM_SUFFIX))) return refuse(IDS_SUFFIX_NO_AT, IDC_MODEM_SUFFIX);

    const int port = ChosenPort();
    auto* baudBox = Item<QComboBox>(IDC_MODEM_BAUD);
    const QString baud = baudBox ? baudBox->currentText().trimmed() : QString();
    // An unselected port (-1) comes this way too. Passing false leaves the stored generated init
    // string untouched.
    if (port <= 0 || baud.isEmpty()) {
        // Nothing to ask a modem: the settings are kept as they are.
        WriteSettings(false, {});
        EndDialog(IDOK);
        return;
    }
    auto choice = [this](int id) { return ChoiceText(id).toStdString(); };
    // From here on, everything the job needs is copied out of the controls, because widgets may be
    // used only on the dialog's thread.
    const std::string device = ChosenDevice();
    const int32_t speed = baud.toInt();
    const std::string init = text(IDC_MODEM_USER_INIT).toStdString();
    const std::string speaker = choice(IDC_MODEM_SPEAKER);
    const std::string volume = choice(IDC_MODEM_VOLUME);
    const std::string timeout = text(IDC_MODEM_TIMEOUT).toStdString();
    const AModemProbeSettings settings = AModemProbeSettings::Read(m_ini, theProbeTimeoutMs);
    // Must come before StartProbe, although that calls it too: the lambda's capture already asks
    // m_worker for its stop object.
    EnsureWorker();
    StartProbe([=, this, halt = m_worker->Stop()](bool begun) -> std::function<void()> {
        int initAnswer = 0;
        std::string generated;
        // An empty user init is not tried and counts as accepted, as 0 means success.
        if (begun && !init.empty()) initAnswer = ProbeUserInit(settings, port, device, speed, init.c_str(), halt);
        // The generated string is built only after the user's own init was accepted and while
        // nobody has asked to stop.
        if (begun && initAnswer == 0 && !halt->IsStopped()) {
            auto modem = MakeProbeModem(settings, port, device, speed, halt);
            generated = BuildModemInitString(*modem, speaker.c_str(), volume.c_str(), timeout.c_str()).ToStdString();
            // Closed here, so this modem no longer has the port when the completion reaches the
            // dialog.
            modem->Close();
        }
        // Checked last, so a stop that came at any point of the job discards its result, even one
        // that looks complete.
        const bool stopped = !begun || halt->IsStopped();
        return [this, stopped, initAnswer, generated] { OnProbed(stopped, initAnswer, generated); };
    });
}

// EndProbe comes first because a disabled edit could not take the focus set below. After a stop or
// a refused init the dialog stays open and nothing has been written.
void AModemSettingsDialog::OnProbed(bool stopped, int initAnswer, const std::string& generated) {
    EndProbe();
    if (stopped) return;
    if (initAnswer != 0) {
        ShowPrompt(MString(IDS_MODEM_INIT_FAILED).View(), MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* w = GetItem(IDC_MODEM_USER_INIT)) w->setFocus();
        return;
    }
    WriteSettings(true, generated);
    EndDialog(IDOK);
}

void AModemSettingsDialog::WriteSettings(bool probed, const std::string& generated) {
    auto text = [this](int id) { return EditText(id); };
    auto choice = [this](int id) { return ChoiceText(id); };
    const int port = ChosenPort();
    auto* baudBox = Item<QComboBox>(IDC_MODEM_BAUD);
    const QString baud = baudBox ? baudBox->currentText().trimmed() : QString();
    // After a probe this is written even when empty, replacing the string of an earlier modem.
    if (probed) m_ini.WriteString(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_TVN_INIT).GetText(), generated.c_str());
    auto write = [this](int key, const QString& value) {
        m_ini.WriteString(AModemSettingsDialogSection(), MString(key).GetText(), value.toUtf8().constData());
    };
    // With -1, a stored number beyond the list survives an OK; 0 is written like any other choice.
    if (port >= 0) m_ini.WriteInt(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_PORT).GetText(), port);
    // The device is stored only where the number would stand for another one (a port present
    // that took a free number): the keys the person did not change stay as they are.
    const std::string device = ChosenDevice();
    // For a port without a listed device, ChosenDevice falls back to this same path, so the two
    // are equal and no key is written. If port 3 shows another device than its path, that device
    // goes under "COM3".
    if (port > 0 && device != ComPortDevicePath(m_ini, port)) {
        m_ini.WriteString(AModemSettingsDialogSection(), ("COM" + std::to_string(port)).c_str(), device.c_str());
    }
    write(IDS_MODEM_KEY_BAUD, baud);
    for (const ChoiceKey& c : kChoiceKeys) write(c.key, choice(c.control));
    for (const TextKey& t : kTextKeys) write(t.key, text(t.control));
    auto checked = [this](int id) {
        auto* box = Item<QCheckBox>(id);
        return box && box->isChecked();
    };
    m_ini.WriteBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_DIAL_ALPHA).GetText(), checked(IDC_MODEM_DIAL_ALPHA));
    m_ini.WriteBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_REDIAL).GetText(), checked(IDC_MODEM_REDIAL));
    // This flag and the one after it are set on every save, whatever the controls hold.
    m_ini.WriteBool(AModemSettingsDialogSection(), "WinFax", true);
    m_ini.WriteBool(AModemSettingsDialogSection(), MString(IDS_MODEM_KEY_BUILD_DCB).GetText(), true);
}

void AModemSettingsDialog::OnAutoConfig() {
    if (m_probing) return;
    std::vector<int32_t> speeds;
    // Speeds are added in table order, so the index of the speed found can be used directly in the
    // speed box.
    for (int i = 0; i < kAutoConfigSpeeds; ++i) speeds.push_back(std::atoi(MString(kBaudIds[i]).GetText()));
    const AModemProbeSettings settings = AModemProbeSettings::Read(m_ini, theProbeTimeoutMs);
    // A copy for the worker thread. Entries without a device stay in it, so that a position still
    // means the same port.
    const std::vector<std::string> devices = m_devices;
    EnsureWorker();
    StartProbe([=, this, halt = m_worker->Stop()](bool begun) -> std::function<void()> {
        AAutoConfigResult found;
        if (begun) found = AutoConfigureModem(settings, devices, speeds, halt);
        const bool stopped = !begun || halt->IsStopped();
        return [this, stopped, found] { OnAutoConfigured(stopped, found.portIndex, found.baudIndex); };
    });
}

void AModemSettingsDialog::OnAutoConfigured(bool stopped, int portIndex, int baudIndex) {
    EndProbe();
    if (stopped) return;
    if (portIndex < 0) {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowPrompt(MString(IDS_AUTOCONFIG_NONE).View(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The result counts from 0 while the box has "none" first: portIndex 1 selects entry 2, which
    // is port 2.
    if (auto* ports = Item<QComboBox>(IDC_MODEM_PORT)) ports->setCurrentIndex(portIndex + 1);
    // A negative baudIndex leaves the speed as it was.
    if (auto* baud = Item<QComboBox>(IDC_MODEM_BAUD); baud && baudIndex >= 0) baud->setCurrentIndex(baudIndex);
    MessageBeep(0);
    ShowPrompt(MString(IDS_AUTOCONFIG_DONE).View(), MB_OK);
}

// Creates the worker at the first probe and keeps it for later ones, so calling this again is
// harmless.
void AModemSettingsDialog::EnsureWorker() {
    if (m_worker) return;
    m_worker = std::make_unique<AModemWorker>();
    // What a probe found reaches the dialog as a queued call; a detached worker calls nobody.
    m_worker->SetWake([this] {
        // The dialog is the context object, so Qt drops the queued call if the dialog is destroyed
        // first. The inner test covers a worker released between the posting and the delivery.
        QMetaObject::invokeMethod(this, [this] {
            if (m_worker) m_worker->RunCompletions();
        }, Qt::QueuedConnection);
    });
}

// Takes a job that runs on the worker and returns what is to run on the dialog's thread. Each such
// completion must call EndProbe, or the controls stay disabled.
void AModemSettingsDialog::StartProbe(std::function<std::function<void()>(bool begun)> job) {
    EnsureWorker();
    m_probing = true;
    // Everything but Cancel and Help waits for the probe, so what it reports is what the
    // controls still show.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Controls that are already disabled are left out of m_waiting, otherwise EndProbe would
        // enable them. Child windows are passed over as well.
        if (!w || w->isWindow() || !w->isEnabled()) continue;
        const int id = GetControlId(w);
        if (id == IDCANCEL || id == ID_HELP) continue;
        w->setEnabled(false);
        m_waiting.emplace_back(w);
    }
    setCursor(Qt::BusyCursor);
    // The control that had the focus may just have been disabled; on Cancel, the keyboard can
    // still stop the probe.
    if (QWidget* cancel = GetItem(IDCANCEL)) cancel->setFocus();
    m_worker->Post([job = std::move(job)](bool begun) -> AModemWorker::Completion { return job(begun); });
}

// Enables exactly the controls StartProbe disabled; the guarded pointers skip one destroyed in
// between.
void AModemSettingsDialog::EndProbe() {
    m_probing = false;
    for (const QPointer<QWidget>& w : m_waiting)
        if (w) w->setEnabled(true);
    m_waiting.clear();
    unsetCursor();
}

void AModemSettingsDialog::OnCancel() {
    // While this is set there is a worker: StartProbe makes sure of one, and ReleaseWorker clears
    // the flag before letting it go. After the interrupt the controls come back when the job's
    // completion arrives as stopped.
    if (m_probing) {
        // Stops the probe at once; the dialog stays as it was, unless the program is ending.
        m_worker->Interrupt();
        if (!ProgramEndRequested()) return;
    }
    EndDialog(IDCANCEL);
}

// Can be called repeatedly, since the move below leaves m_worker empty. The worker is detached
// before it is handed on, so that a job still winding down cannot call into a dialog that is gone.
void AModemSettingsDialog::ReleaseWorker() {
    m_probing = false;
    if (!m_worker) return;
    m_worker->Interrupt();
    m_worker->Detach();
    // A probe winding down may still hold a port: whoever opens one next waits for it.
    AModemWorker::Release(std::move(m_worker), std::string());
}

void AModemSettingsDialog::OnDialCodes() {
    MCodesPropertySheet sheet(m_ini, this, 2, 0, 0, 0, true, true, true);
    sheet.DoModal();
}

// True only when the dialog ended with OK; false covers both a cancel and a fax link that would
// not start.
bool RunModemSettingsDialog(QWidget* parent, int helpContext, int extra, const MIniFile& ini) {
    (void)extra;
    AModemSettingsDialog dialog(parent, ini);
    dialog.SetHelp(static_cast<std::uint32_t>(helpContext), 0, 1);
    return dialog.DoModal() == IDOK;
}
