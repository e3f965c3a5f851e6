#pragma once
// A printer specification "device,driver,port" (fields in double quotes may hold commas), as
// the printer settings keep it.
#include "foundation/MIniFile.h"
#include "foundation/MString.h"

class MPrinterSpec {
public:
    // Empties the three parts; false for null or empty text. Otherwise the first three fields,
    // each without leading and trailing blanks, become device, driver and port (missing ones
    // stay empty).
    bool ParseSpec(const char* spec);
    // Reads the printer text from an INI value (default empty) and parses it.
    bool ParseFromProfile(MIniFile* file, int sectionId, int keyId);

    const MString& GetDevice() const { return m_device; }
    const MString& GetDriver() const { return m_driver; }
    const MString& GetPort() const { return m_port; }

private:
    MString m_device;
    MString m_driver;
    MString m_port;
};
