#include "phonebook/ADeleteSelectionsJob.h"

#include "database/ADatabase.h"
#include "phonebook/ADatabaseListBox.h"

ADeleteSelectionsJob::ADeleteSelectionsJob(ADatabase& database, ADatabaseListBox& list)
    : m_database(database), m_list(list) {}

bool ADeleteSelectionsJob::Start() {
    m_toDelete = m_list.GetSelectedCount();
    m_processed = m_deleted = 0;
    m_failed.clear();
    m_row = m_list.GetRowCount() - 1;
    return m_toDelete > 0;
}

bool ADeleteSelectionsJob::Step() {
    while (m_row >= 0 && !m_list.GetSel(m_row)) --m_row;
    if (m_row < 0) return false;
    double id = m_list.GetItemRecordId(m_row);
    if (id != 0.0) {
        if (m_database.DeleteRecord(id)) {
            m_list.DeleteRow(m_row);
            ++m_deleted;
        } else {
            m_failed.push_back(id);
        }
        ++m_processed;
    }
    --m_row;
    return m_row >= 0;
}

int ADeleteSelectionsJob::GetPercent() const {
    if (m_toDelete == 0) return 100;
    return m_processed * 100 / m_toDelete;
}
