#pragma once
// "Modem Settings": the modem's port and speed, tone or pulse, speaker and volume, the person's
// own initialisation, the dial time-out, prefixes and suffix, the own country and area code,
// letters as digits and redial. On OK the modem is asked which of the commands the program
// needs it accepts; those go into the generated initialisation string the Dial dialog sends
// before every dial. AutoConfig finds the port and speed by itself.
//
// The Connection list offers None and COM1 to COM9, each with the device behind it: a port
// stored as "COM<n>" keeps its number, and a serial port present on this machine without one
// takes a free number. The chosen number is stored as "Port", and its device as "COM<n>" only
// where the number stood for no device or another one before.
//
// The probes of OK and AutoConfig wait for the modem, so they run on a worker thread: the
// dialog keeps painting, its controls but Cancel and Help wait meanwhile, and Cancel or Escape
// stops the probe at once (the dialog stays, nothing is written; a second Cancel closes it).
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDialog.h"

class AModemWorker;
class AWinFaxLink;

class AModemSettingsDialog : public MDialog {
    Q_OBJECT
public:
    AModemSettingsDialog(QWidget* parent, const MIniFile& ini);
    ~AModemSettingsDialog() override;

    // Takes the modem from a fax program, then runs the dialog; IDCANCEL when the fax program
    // keeps it.
    int DoModal();

    // Where the Connection list's ports come from (the machine's serial ports by default).
    using PortLister = std::function<std::vector<std::string>()>;
    static void SetPortLister(PortLister lister);
    // How long each probe of OK and AutoConfig waits for the modem (5000 ms by default).
    static void SetProbeTimeout(int milliseconds);

    // The devices behind COM1 to COM9, the Connection entries after "None" (empty where none).
    const std::vector<std::string>& Devices() const { return m_devices; }
    // A probe of OK or AutoConfig runs.
    bool IsProbing() const { return m_probing; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnAutoConfig();
    void OnDialCodes();
    // The chosen Connection entry (0 None, 1 to 9 COM1 to COM9, -1 none shown chosen) and the
    // device it opens.
    int ChosenPort() const;
    std::string ChosenDevice() const;
    // What an edit holds and a combo box shows (empty for a missing control).
    QString EditText(int id) const;
    QString ChoiceText(int id) const;
    void EnsureWorker();
    // Runs `job` on the worker with the controls waiting; its completion runs once it is done.
    void StartProbe(std::function<std::function<void()>(bool begun)> job);
    void EndProbe();
    void OnProbed(bool stopped, int initAnswer, const std::string& generated);
    void OnAutoConfigured(bool stopped, int portIndex, int baudIndex);
    void WriteSettings(bool probed, const std::string& generated);
    void ReleaseWorker();

    MIniFile m_ini;
    std::unique_ptr<AWinFaxLink> m_fax;
    std::vector<std::string> m_devices;
    std::unique_ptr<AModemWorker> m_worker;
    bool m_probing = false;
    // The controls a probe disabled, enabled again at its end.
    std::vector<QPointer<QWidget>> m_waiting;
};

// Runs Modem Settings over `parent`; true when it ended with OK. `extra` is not used.
bool RunModemSettingsDialog(QWidget* parent, int helpContext, int extra, const MIniFile& ini);
