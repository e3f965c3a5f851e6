#pragma once
// "Modem Settings": the modem's port and speed, tone or pulse, speaker and volume, the person's
// own initialisation, the dial time-out, prefixes and suffix, the own country and area code,
// letters as digits and redial. On OK the modem is asked which of the commands the program
// needs it accepts; those go into the generated initialisation string the Dial dialog sends
// before every dial. AutoConfig finds the port and speed by itself.
//
// The Connection list offers the serial ports present on this machine; the port number of the
// chosen entry is stored as "Port" and the device behind it as "COM<n>".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDialog.h"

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

    // The devices behind the Connection entries after "None", in order.
    const std::vector<std::string>& Devices() const { return m_devices; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnAutoConfig();
    void OnDialCodes();
    int ChosenPort() const;

    MIniFile m_ini;
    std::unique_ptr<AWinFaxLink> m_fax;
    std::vector<std::string> m_devices;
};

// Runs Modem Settings over `parent`; true when it ended with OK. `extra` is not used.
bool RunModemSettingsDialog(QWidget* parent, int helpContext, int extra, const MIniFile& ini);
