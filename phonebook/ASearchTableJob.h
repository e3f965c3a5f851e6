#pragma once
// The searches of one detail table of the whole database: the records with a telephone number
// or extension containing a number, or with a user-field value containing a text, ignoring the
// letter case. One table row per step, so that the dialog can show its progress; the records
// found, each once, make a result list of {0, 0, record id}.
#include <memory>

#include "database/ADBOrderRecord.h"
#include "foundation/MString.h"
#include "phonebook/ADeleteSelectionsJob.h"

class ADBFileSet;
class AContactDetailTable;

class ASearchTableJob : public AStepJob {
public:
    enum class Table { Phones, Fields };

    // With `digitsOnly` the text and each number and extension are compared by their digits
    // alone (telephone numbers only).
    ASearchTableJob(const ADBFileSet& files, Table table, const char* text, bool digitsOnly);
    ~ASearchTableJob() override;

    // False when there is nothing to search (an empty text, or a table that cannot be read).
    bool Start() override;
    bool Step() override;
    int GetPercent() const override;

    const MString& GetText() const { return m_text; }
    ADBOrderList& GetResults() { return m_results; }

    // The digits "0" to "9" of a text, in order.
    static MString DigitsOnly(const char* text);

private:
    bool Matches(const MString& value) const;

    const ADBFileSet& m_files;
    Table m_table;
    MString m_text;
    bool m_digitsOnly;
    std::unique_ptr<AContactDetailTable> m_cursor;
    ADBOrderList m_results{true};
    double m_lastAdded = 0.0;
    uint32_t m_rows = 0;
    uint32_t m_read = 0;
    bool m_atRow = false;
};
