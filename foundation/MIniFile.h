#pragma once
// MIniFile: one INI file of the program, read and written through the platform's
// private-profile functions. Every call goes to the file (nothing is cached here; the setting
// objects of MProfile.h cache). Values: texts (read cut to 254 characters), integers as
// decimal text, yes/no written "Yes"/"No", lists as the keys "0", "1", ... of a section.
//
// The path is a full path, or a bare file name for a file in the settings directory (looked
// up at each call, so the settings directory may be chosen after the global objects exist).
// An object whose path is still empty reads every default and writes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class MIniFile : public MObject {
public:
    MIniFile() = default;
    explicit MIniFile(std::string_view path) : m_path(path) {}
    ~MIniFile() override;

    void SetPath(std::string_view path) { m_path = path; }
    const MString& GetPath() const { return m_path; }
    // The file the path stands for (a bare name resolved to the settings directory); empty
    // while the path is empty.
    std::string GetFullPath() const;

    // A new string with the stored text (at most 254 characters), or the default (null =
    // empty) when the key is missing.
    MString* GetString(const char* section, const char* key, const char* defaultText) const;
    // The stored text as a decimal number (leading blanks, a sign, digits up to the first other
    // character; none give 0; kept within 32 bits); the default when the key is missing.
    int32_t GetLong(const char* section, const char* key, int32_t defaultValue) const;
    // The platform's integer read (decimal, or 0x / 0o / 0b); the default when missing or empty.
    int32_t GetInt(const char* section, const char* key, int32_t defaultValue) const;
    // TRUE when the upper-cased text begins with Y, 1, T or ON; a missing key reads as its
    // default, a present empty value as FALSE.
    bool GetBool(const char* section, const char* key, bool defaultValue) const;

    // A null key deletes the section, a null text deletes the key (the platform's meaning).
    bool WriteString(const char* section, const char* key, const char* text) const;
    bool WriteInt(const char* section, const char* key, int value) const;
    bool WriteLong(const char* section, const char* key, int32_t value) const;
    bool WriteBool(const char* section, const char* key, bool value) const;
    bool DeleteKey(const char* section, const char* key) const;
    bool DeleteSection(const char* section) const;

    // A new unsorted array of the section's key names in file order; with `digitsOnly` only
    // names made of one or more digits 0-9.
    MStringArray* GetKeys(const char* section, bool digitsOnly) const;
    // A new array holding, at each index of `keys` (null: GetKeys(section, digitsOnly)), the
    // stored text of that key; missing keys and null elements give empty texts.
    MStringArray* GetValues(const char* section, const MStringArray* keys, bool digitsOnly) const;

private:
    bool Usable(const char* section) const { return !m_path.IsEmpty() && section != nullptr; }
    // After a change of `section` (done when `ok`).
    void Changed(bool ok, const char* section) const;
    MString m_path;
};

// The INI files that live in the Windows directory's stand-in, the settings directory, under
// fixed names.
class MWinIniFile : public MIniFile {
public:
    MWinIniFile() : MIniFile("WIN.INI") {}
    ~MWinIniFile() override;
};
class MSystemIniFile : public MIniFile {
public:
    MSystemIniFile() : MIniFile("SYSTEM.INI") {}
    ~MSystemIniFile() override;
};
// The maker-wide INI file.
class MOrloIniFile : public MIniFile {
public:
    MOrloIniFile() : MIniFile("ORLO.INI") {}
    ~MOrloIniFile() override;
};

// The program's INI files. The first four have an empty path until LocateIniFiles().
extern MIniFile theIniFile;      // "ORLOTVN.INI": the program's settings
extern MIniFile theLabelIni;     // "ORLOTVN.LBL": label sheets
extern MIniFile theEnvelopeIni;  // "ORLOTVN.ENV": envelope layouts
extern MIniFile theCodesIni;     // "ORLOTVN.COD": area and country codes
extern MWinIniFile theWinIni;
extern MSystemIniFile theSystemIni;
extern MOrloIniFile theOrloIni;

// The section of theIniFile that holds the open database's settings: the product name while
// no database is open, else the database's full path.
extern MString theDatabaseSection;

// Points the program's INI files at the settings directory. The label, envelope and codes
// files ship with the program: one that the settings directory does not hold yet is copied
// there from the data directory first, so that edits never touch the shipped copy.
// theDatabaseSection becomes the product name.
void LocateIniFiles();
