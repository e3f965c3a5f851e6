#pragma once
// A printer made from a printer specification "device,driver,port": the device names a CUPS
// printer; where there is no printer of that name, a PDF file stands in (the port when it
// names a ".pdf" file, else "<device>.pdf" in the temporary directory). The stored printer
// settings (the DEVMODE image and its INI text) map onto the printer's page layout:
// orientation, paper, copies, resolution, colour and duplex.
#include <QPrinter>
#include <memory>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MPrinterSpec.h"
#include "foundation/MProfile.h"

// dmFields bits.
inline constexpr uint32_t DM_ORIENTATION = 0x00000001;
inline constexpr uint32_t DM_PAPERSIZE = 0x00000002;
inline constexpr uint32_t DM_COPIES = 0x00000100;
inline constexpr uint32_t DM_PRINTQUALITY = 0x00000400;
inline constexpr uint32_t DM_COLOR = 0x00000800;
inline constexpr uint32_t DM_DUPLEX = 0x00001000;
inline constexpr uint32_t DM_YRESOLUTION = 0x00002000;

class MPrinterDC {
public:
    MPrinterDC() = default;
    // Parses the printer text and makes the printer (CUPS or PDF), with the settings when
    // given. False for an empty specification.
    bool CreateFromSpec(const char* spec, const MDevMode* devMode = nullptr);
    // The printer text from an INI value (default empty); no settings.
    bool CreateFromProfile(MIniFile* file, int sectionId, int keyId);
    // The device name (the caption of printer error messages).
    MString* GetDevice() const { return new MString(m_spec.GetDevice()); }
    QPrinter* Printer() const { return m_printer.get(); }
    bool IsPdf() const { return m_printer && m_printer->outputFormat() == QPrinter::PdfFormat; }

    // The printer's own settings with the stored ones merged over them; false without stored
    // settings, when the printer text does not parse, or when its device is no printer that
    // is installed.
    static bool BuildDevMode(const char* spec, const MDevMode* stored, MDevMode& out);
    // The DEVNAMES block: offsets 8, 9 + driver, 10 + driver + device, default 0, then driver,
    // device and port, each with its zero byte. Empty when the printer text does not parse.
    static std::vector<unsigned char> BuildDevNames(const char* spec);

    // The stored settings onto a printer, and a printer's settings as a DEVMODE image.
    static void ApplyDevMode(const MDevMode& devMode, QPrinter& printer);
    static MDevMode DevModeFromPrinter(const QPrinter& printer);

private:
    MPrinterSpec m_spec;
    std::unique_ptr<QPrinter> m_printer;
};
