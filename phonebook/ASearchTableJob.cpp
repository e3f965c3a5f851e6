/*
 * Scans one detail table for a text, one row a step, and gathers the ids of the records that
 * match. Start opens the cursor on the first row; each Step tests the row under it, then moves on,
 * and returns false once no row is left. Step relies on Start having succeeded, as m_atRow stays
 * false otherwise.
 */
#include "phonebook/ASearchTableJob.h"

#include "database/ADBTable.h"
#include "database/ADetailTables.h"

ASearchTableJob::ASearchTableJob(const ADBFileSet& files, Table table, const char* text, bool digitsOnly)
    : m_files(files), m_table(table), m_text(text ? text : ""), m_digitsOnly(digitsOnly && table == Table::Phones) {
    if (m_digitsOnly) m_text = DigitsOnly(m_text.GetText());
}

ASearchTableJob::~ASearchTableJob() = default;

MString ASearchTableJob::DigitsOnly(const char* text) {
    std::string digits;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    return MString(digits.c_str());
}

bool ASearchTableJob::Start() {
    // A digits-only search for a text such as "ext." ends here, since the constructor left no
    // digits of it.
    if (m_text.IsEmpty()) return false;
    if (m_table == Table::Phones)
        m_cursor = std::make_unique<APhoneTable>(StandardDatabase(), m_files);
    else
        m_cursor = std::make_unique<AFieldTable>(StandardDatabase(), m_files);
    if (!m_cursor->Open()) return false;
    m_rows = m_cursor->GetRecordCount();
    m_read = 0;
    m_atRow = m_rows > 0 && m_cursor->First();
    return m_atRow;
}

bool ASearchTableJob::Matches(const MString& value) const {
    if (value.IsEmpty()) return false;
    if (m_digitsOnly) return DigitsOnly(value.GetText()).Search(m_text.GetText(), 0, false, false, false) >= 0;
    return value.Search(m_text.GetText(), 0, false, false, false) >= 0;
}

bool ASearchTableJob::Step() {
    if (!m_atRow) return false;
    ++m_read;
    const double id = m_cursor->m_id;
    // Once a record is listed, its directly following rows are passed over without a comparison.
    if (id != m_lastAdded) {
        bool match = false;
        if (m_table == Table::Phones) {
            auto& phones = static_cast<APhoneTable&>(*m_cursor);
            match = Matches(phones.m_text) || Matches(phones.m_extension);
        } else {
            match = Matches(static_cast<AFieldTable&>(*m_cursor).m_text);
        }
        // Rows come in record order, so one record's rows mostly follow each other; the look-up
        // keeps a record listed once whatever the order.
        if (match && m_results.FindId(id) < 0) {
            m_results.Add(ADBOrderRecord(0, 0, id));
            m_lastAdded = id;
        }
    }
    m_atRow = m_cursor->Next();
    return m_atRow;
}

int ASearchTableJob::GetPercent() const {
    if (m_rows == 0) return 100;
    // Start counts the rows once, so a table that grows meanwhile could pass 100 without the cap;
    // the product is taken in 64 bits so that large counts do not overflow.
    uint64_t percent = uint64_t{m_read} * 100 / m_rows;
    return static_cast<int>(percent > 100 ? 100 : percent);
}
