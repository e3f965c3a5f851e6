#include "phonebook/ADeleteSelectionsJob.h"

#include "database/ADatabase.h"
#include "database/AWriteGroup.h"
#include "phonebook/ADatabaseListBox.h"

ADeleteSelectionsJob::ADeleteSelectionsJob(ADatabase& database, ADatabaseListBox& list)
    : m_database(database), m_list(list), m_group(std::make_unique<AWriteGroup>(database)) {}

ADeleteSelectionsJob::~ADeleteSelectionsJob() { Finish(); }

bool ADeleteSelectionsJob::Start() {
    m_toDelete = m_list.GetSelectedCount();
    m_processed = m_deleted = 0;
    m_stopped = false;
    m_failed.clear();
    m_row = m_list.GetRowCount() - 1;
    return m_toDelete > 0;
}

void ADeleteSelectionsJob::GroupKept() {
    m_deleted += static_cast<int>(m_groupRows.size());
    m_list.DeleteRows(std::move(m_groupRows));
    m_groupRows.clear();
    m_groupIds.clear();
}

bool ADeleteSelectionsJob::GroupGoesOn(bool ok) {
    if (!ok) {
        // Nothing of the group was written: its records stay, with their rows.
        m_failed.insert(m_failed.end(), m_groupIds.begin(), m_groupIds.end());
        m_groupRows.clear();
        m_groupIds.clear();
        m_stopped = true;
        return false;
    }
    if (!m_group->IsOpen()) GroupKept();
    return true;
}

bool ADeleteSelectionsJob::Finish() {
    if (!m_group->IsOpen()) return true;
    return GroupGoesOn(m_group->End(true));
}

bool ADeleteSelectionsJob::Step() {
    while (!m_stopped && m_row >= 0 && !m_list.GetSel(m_row)) --m_row;
    if (m_stopped || m_row < 0) {
        Finish();
        return false;
    }
    const double id = m_list.GetItemRecordId(m_row);
    if (id != 0.0) {
        // Locked first: a record another user holds is not deleted.
        if (!m_database.LockRecord(id)) {
            m_failed.push_back(id);
        } else {
            m_group->Join();
            // The delete releases the lock (inside a group the engine keeps the record locked
            // until the group is committed).
            if (!m_database.DeleteRecord(id)) {
                m_database.Unlock();
                m_failed.push_back(id);
                // A delete refused inside a group may have left part of the record: the group
                // goes, and the run stops.
                if (m_group->IsOpen()) {
                    m_group->End(false);
                    GroupGoesOn(false);
                }
            } else if (!m_group->IsOpen()) {
                // It stood alone (no group could be opened): done for good.
                m_list.DeleteRow(m_row);
                ++m_deleted;
            } else {
                m_groupRows.push_back(m_row);
                m_groupIds.push_back(id);
                GroupGoesOn(m_group->Wrote());
            }
        }
        ++m_processed;
    }
    --m_row;
    if (m_stopped || m_row < 0) {
        Finish();
        return false;
    }
    return true;
}

int ADeleteSelectionsJob::GetPercent() const {
    if (m_toDelete == 0) return 100;
    const long long percent = static_cast<long long>(m_processed) * 100 / m_toDelete;
    return static_cast<int>(percent > 100 ? 100 : percent);
}
