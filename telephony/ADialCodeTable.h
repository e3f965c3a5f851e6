#pragma once
// Dial codes: the user's own text substitutions for telephone numbers. Each code is a piece of
// text as it may stand in a stored number; its value replaces it when the number is dialled,
// and printing removes the codes from the numbers it prints. The codes live in the section
// "Dial Code Table" of the program INI file, one key per code, in the order the user's file
// keeps them; that order is the order of substitution.
//
// The section is read once and cached for the whole process; saving the table clears the
// cache so that the next use reads the section again.
#include <string_view>

#include "foundation/MArray.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"

// The section name (from the string table).
MString GetDialCodeSectionName();

// Forgets the cached section: the next ApplyDialCodes or table load reads it again.
void InvalidateDialCodeCache();

// Replaces, key by key in file order, every occurrence of each code in the number (upper-cased
// first) by `replacement`, or by the code's own value when `replacement` is null. The search
// for a code goes on behind each inserted text, so a code never matches what it inserted
// itself; later codes do see what earlier ones inserted. With no codes at all the number is
// left exactly as it was (not upper-cased).
void ApplyDialCodes(const MIniFile& ini, MString& number, const char* replacement);

// Whether `code` reads back from the INI file as the same key: not empty, no '=' and no line
// break, not starting with ';' or '[', no blank or tab at either end.
bool IsStorableDialCode(std::string_view code);

// One code and its value, ordered by the code (byte-wise, case-sensitive).
class AIniDialCodeRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    AIniDialCodeRecord() = default;
    AIniDialCodeRecord(const char* code, const char* value) : m_code(code), m_value(value) {}
    ~AIniDialCodeRecord() override;

    // Same class key and Compare() == 0.
    bool IsEqual(const MObject* other) const override;
    // Byte-wise order of the codes; -1 against an object that is not a dial-code record.
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;

    MString m_code;
    MString m_value;
};

// The dial codes of one INI section in memory, sorted by code, for listing and editing.
class ADialCodeTable {
public:
    // Copies the file object and the section name, then loads.
    ADialCodeTable(const MIniFile& ini, const char* section);
    ADialCodeTable(const ADialCodeTable&) = delete;
    ADialCodeTable& operator=(const ADialCodeTable&) = delete;
    ~ADialCodeTable();

    // Empties the table and adds one record per key of the section with its value (the dial
    // code section through the shared cache).
    void Load();
    // Rewrites the section in one write with the table's entries in table order and clears the
    // cache. False when the file cannot be written.
    bool Save();
    // Inserts a copy at its sorted place and returns its index. A code that the INI file could
    // not store as a key is refused: the user is told why and the result is -1.
    int Add(const AIniDialCodeRecord& record);
    void RemoveAt(int index);
    // The record at `index`, or null outside the table.
    AIniDialCodeRecord* GetAt(int index) const;
    int GetCount() const { return m_codes.GetSize(); }
    void Sort() { m_codes.Sort(); }

private:
    MIniFile m_ini;
    MString m_section;
    MArray m_codes{true, true};
};
