#include "phonebook/AFindWorker.h"

#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "phonebook/ADatabaseListBox.h"

namespace {

// Field codes by what they need of a record.
constexpr int32_t kCodeWholeRecord = 0;
constexpr int32_t kCodeCategory = 15;
constexpr int32_t kCodeAllPhones = 16;
constexpr int32_t kCodeAllFields = 17;
constexpr int32_t kCodeFirstNamed = 33;

bool NeedsAddresses(int32_t code) { return code == 2 || code == 10 || (code >= 21 && code <= 32); }
bool NeedsNotes(int32_t code) { return code >= 18 && code <= 20; }

}  // namespace

AFindWorker::AFindWorker(ADatabase& database, ADatabaseListBox& list, AFindSpec& spec,
                         ADBOrderList& results)
    : m_database(database), m_list(list), m_spec(spec), m_results(results) {}

bool AFindWorker::Start() {
    m_record.LoadTypeNames(m_database);
    m_position = 0;
    m_foundNext = false;
    const bool findNext = Scope(AFindSpec::kFindNext);
    if (findNext && m_spec.m_resumeListPos >= 0) {
        m_position = m_spec.m_resumeListPos;
    } else {
        m_count = 0;
    }
    const bool keep = Scope(AFindSpec::kKeepSelections);
    const bool newList = Scope(AFindSpec::kNewList);
    if (Scope(AFindSpec::kEntireDatabase)) {
        m_total = m_end = static_cast<int>(m_database.GetRecordCount());
        m_walkPos = 0;
        if (m_database.GoFirst()) {
            m_walkPos = 1;
            m_walkId = m_database.GetCurrentId();
        }
    } else if (Scope(AFindSpec::kSelections)) {
        m_total = m_list.GetSelectedCount();
        m_end = m_list.GetRowCount();
    } else {
        m_total = m_end = m_list.GetRowCount();
    }
    if (keep && newList) {
        // The prior selections go into the new list beside the matches.
        for (int row = 0; row < m_end; ++row) {
            if (!m_list.GetSel(row)) continue;
            const double id = m_list.GetItemRecordId(row);
            if (id != 0.0) m_results.AddOrReplace(ADBOrderRecord(0, row, id));
        }
    }
    if (!Scope(AFindSpec::kSelections) && !keep && !newList) {
        m_list.SetSel(-1, false);
        m_selectionChanged = true;
    }
    return m_count < m_total;
}

double AFindWorker::PickCandidate(int& where) {
    where = m_position;
    if (Scope(AFindSpec::kEntireDatabase)) {
        if (m_position >= m_end) return 0.0;
        const uint32_t want = static_cast<uint32_t>(m_position) + 1;
        // The cursor may have been moved by the window between steps: then it goes to the
        // position by number.
        if (m_walkPos != want || m_walkId == 0.0 || m_database.GetCurrentId() != m_walkId) {
            m_walkPos = 0;
            if (!m_database.GoToPosition(want) && (!ABulkReads::Release() || !m_database.GoToPosition(want))) {
                return 0.0;
            }
            m_walkPos = want;
            m_walkId = m_database.GetCurrentId();
        }
        return m_walkId;
    }
    if (Scope(AFindSpec::kSelections)) {
        // Unselected rows are passed over without counting.
        while (m_position < m_end && !m_list.GetSel(m_position)) ++m_position;
    } else if (Scope(AFindSpec::kKeepSelections)) {
        // Rows already selected count as done.
        while (m_position < m_end && m_list.GetSel(m_position) && m_count < m_total) {
            ++m_position;
            ++m_count;
        }
    }
    where = m_position;
    if (m_position >= m_end || m_list.IsCaption(m_position)) return 0.0;
    return m_list.GetItemRecordId(m_position);
}

bool AFindWorker::Load(double id) {
    ABulkReads::Hold();
    if (LoadOnce(id)) return true;
    // A table another program was committing to as the hold began is read again without it.
    return ABulkReads::Release() && LoadOnce(id);
}

bool AFindWorker::LoadOnce(double id) {
    const int32_t code = m_spec.m_fieldCode;
    if (code == kCodeWholeRecord) return m_database.ReadRecord(m_record, id);
    if (code == kCodeCategory || code == kCodeAllPhones || code == kCodeAllFields ||
        code >= kCodeFirstNamed) {
        // Only the detail rows are read; the record must still exist.
        m_record.Reset();
        m_record.SetId(id);
        if (!m_database.SeekId(id)) return false;
        if (code == kCodeCategory) return m_database.ReadCategories(m_record);
        if (code == kCodeAllPhones) return m_database.ReadPhoneNumbers(m_record);
        if (code == kCodeAllFields) return m_database.ReadFields(m_record);
        return m_database.ReadPhoneNumbers(m_record) && m_database.ReadFields(m_record);
    }
    if (!m_database.ReadMainFields(m_record, id)) return false;
    if (NeedsAddresses(code)) return m_database.ReadAddresses(m_record);
    if (NeedsNotes(code)) return m_database.ReadNotes(m_record);
    return true;
}

bool AFindWorker::Step() {
    if (!Scope(AFindSpec::kEntireDatabase)) return StepOne();
    // A scan of the whole database takes a run of records per step, read under one hold of
    // the tables' read locks.
    ABulkReads bulk;
    for (int i = 0; i < m_runLength; ++i) {
        if (!StepOne()) return false;
    }
    return true;
}

bool AFindWorker::StepOne() {
    if (m_count >= m_total) return false;
    int where = 0;
    const double id = PickCandidate(where);
    if (m_count >= m_total) return false;
    bool found = false;
    if (id != 0.0 && Load(id)) {
        // The type names the named telephone and field entries need were loaded at the start;
        // reading a record keeps them.
        found = m_record.FindText(&m_database, m_spec, Scope(AFindSpec::kNegate), 0, nullptr,
                                  nullptr, nullptr, nullptr);
    }
    if (found) {
        const ADBOrderRecord entry(0, where, id);
        if (Scope(AFindSpec::kEntireDatabase) && !Scope(AFindSpec::kKeepSelections)) {
            m_results.Add(entry);
        } else {
            m_results.AddOrReplace(entry);
        }
    }
    if (!Scope(AFindSpec::kEntireDatabase) && !Scope(AFindSpec::kNewList) && where < m_end) {
        // The matches show in the list as the scan goes.
        if (Scope(AFindSpec::kKeepSelections)) {
            if (found && !m_list.GetSel(where)) {
                m_list.SetSel(where, true);
                m_selectionChanged = true;
            }
        } else if (m_list.GetSel(where) != found && !m_list.IsCaption(where)) {
            m_list.SetSel(where, found);
            m_selectionChanged = true;
        }
    }
    ++m_count;
    ++m_position;
    if (Scope(AFindSpec::kEntireDatabase) && m_walkPos == static_cast<uint32_t>(m_position) && m_position < m_end) {
        // On to the next record in the view's order.
        const bool moved = m_database.GetCurrentId() == m_walkId && m_database.MoveNext();
        m_walkPos = moved ? m_walkPos + 1 : 0;
        m_walkId = moved ? m_database.GetCurrentId() : 0.0;
    }
    if (found && Scope(AFindSpec::kFindNext)) {
        m_spec.m_resumeListPos = m_position;
        m_spec.m_resumeFieldPos = 0;
        m_foundNext = true;
        return false;
    }
    return m_count < m_total;
}

int AFindWorker::GetPercent() const {
    if (m_total <= 0) return 100;
    const int64_t percent = int64_t{m_count} * 100 / m_total;
    return static_cast<int>(percent > 100 ? 100 : percent);
}
