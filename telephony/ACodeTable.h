#pragma once
// Area and country codes: reference lists the person keeps for dialling, each code with a text
// (a region or a country), in the codes file "ORLOTVN.COD" of the settings directory, sections
// "Area Codes" and "Country Codes". The lists are shown sorted by code or, when the codes file's
// "Sort" says so, alphabetically by text; one sort mode holds for the whole program.
#include <string>

#include "foundation/MArray.h"
#include "foundation/MObject.h"
#include "foundation/MString.h"

// The codes file's full path (in the settings directory).
std::string CodesFilePath();

// Whether the lists sort by text (else by code). Shared by every table.
extern bool theCodesSortByText;
// The stored sort mode ("Sort" in section "Sort" of the codes file).
bool ReadCodesSortByText();
bool WriteCodesSortByText(bool byText);

// One code and its text, ordered by code or by text, without regard to case.
class AIniRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    AIniRecord() = default;
    AIniRecord(const char* code, const char* text) : m_code(code), m_text(text) {}
    ~AIniRecord() override;

    bool IsEqual(const MObject* other) const override;
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;

    MString m_code;
    MString m_text;
};

// The codes of one section, sorted.
class ACodeTable {
public:
    explicit ACodeTable(const char* section);
    ACodeTable(const ACodeTable&) = delete;
    ACodeTable& operator=(const ACodeTable&) = delete;
    ~ACodeTable();

    void Load();
    // Rewrites the section in one write (the file is replaced whole, never left half written).
    bool Save();
    // Inserts a copy at its sorted place; -1 (with the person told why) for a code or text the
    // codes file could not hold as written.
    int Add(const AIniRecord& record);
    void RemoveAt(int index);
    AIniRecord* GetAt(int index) const;
    int GetCount() const { return m_codes.GetSize(); }
    // Switches the shared sort mode and sorts this table by it.
    void SetSortByText(bool byText);

private:
    MString m_section;
    MArray m_codes{true, true};
};
