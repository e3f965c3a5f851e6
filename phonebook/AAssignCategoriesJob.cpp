#include "phonebook/AAssignCategoriesJob.h"

#include "database/ADatabase.h"
#include "database/AUserRights.h"
#include "database/AWriteGroup.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseListBox.h"
#include "phonebook/AListCache.h"
#include "phonebook/AReplaceJob.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

AAssignCategoriesJob::AAssignCategoriesJob(ADatabase& database, ADatabaseListBox& list, uint16_t scope,
                                           std::vector<MString> categories)
    : m_database(database), m_list(list), m_scope(scope), m_categories(std::move(categories)),
      m_group(std::make_unique<AWriteGroup>(database)) {}

AAssignCategoriesJob::~AAssignCategoriesJob() { EndWrites(); }

bool AAssignCategoriesJob::GroupGoesOn(bool ok) {
    if (!ok) {
        m_changed = m_keptChanged;
        m_running = false;
        return false;
    }
    if (!m_group->IsOpen()) m_keptChanged = m_changed;
    return true;
}

bool AAssignCategoriesJob::EndWrites() {
    if (!m_group->IsOpen()) return true;
    return GroupGoesOn(m_group->End(true));
}

std::vector<MString> AAssignCategoriesJob::CategoriesFromLines(const char* text) {
    std::vector<MString> out;
    std::string_view all(text ? text : "");
    while (!all.empty()) {
        size_t end = all.find_first_of("\r\n");
        std::string_view line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        size_t last = line.find_last_not_of(" \t");
        out.emplace_back(std::string(line.substr(first, last - first + 1)).c_str());
    }
    return out;
}

bool AAssignCategoriesJob::Start() {
    m_next = 0;
    m_done = 0;
    m_ids = ScopeRecordIds(m_database, m_list, m_scope);
    m_total = static_cast<int>(m_ids.size());
    m_running = true;
    return m_total > 0 && !m_categories.empty();
}

double AAssignCategoriesJob::NextId() {
    return m_next < static_cast<int>(m_ids.size()) ? m_ids[static_cast<size_t>(m_next)] : 0.0;
}

bool AAssignCategoriesJob::AddAll() {
    // A user who may only read the categories (or not see them) changes none, as in the Record
    // window; the record's own setter only knows whether they can be seen.
    if (theUserRights && (!theUserRights->IsFieldVisible(kRightCategory) || theUserRights->IsFieldReadOnly(kRightCategory)))
        return false;
    // The record's own rule decides what counts as present (names cut to their limit, compared
    // ignoring case), so a record that needs nothing is recognised by its unchanged count.
    int before = m_record.GetCategoryCount();
    for (const MString& name : m_categories) m_record.AddCategory(name.GetText());
    return m_record.GetCategoryCount() != before;
}

bool AAssignCategoriesJob::ReadCategories(double id) {
    // Whether the record needs a name is told by its categories alone.
    MRecordIgnoreRights ignore(m_record);
    m_record.Reset();
    m_record.SetId(id);
    return m_database.ReadCategories(m_record);
}

bool AAssignCategoriesJob::Step() {
    if (!m_running || m_done >= m_total) {
        EndWrites();
        return false;
    }
    // A stretch of records that need nothing does not keep a group open for long.
    if (m_group->IsOpen() && !GroupGoesOn(m_group->Tick())) return false;
    const double id = NextId();
    if (id != 0.0 && ReadCategories(id) && AddAll()) {
        bool locked = false;
        bool gone = false;
        while (!(locked = m_database.LockRecord(id))) {
            // Nobody is kept waiting on the database while the user thinks: the group in
            // flight is committed before the question.
            if (!EndWrites()) break;
            // The question names the record; one deleted meanwhile needs no question.
            {
                MRecordIgnoreRights ignore(m_record);
                if (!m_database.ReadMainFields(m_record, id)) {
                    gone = true;
                    break;
                }
            }
            int answer = AskLockedRecord(m_record, m_database);
            if (answer == IDCANCEL) m_running = false;
            if (answer != IDYES) break;
        }
        if (locked) {
            // Changed as stored under the lock, written before the lock goes (inside a group
            // the engine keeps the record locked until the group is committed). Only what
            // adding names changes is read and written: the record's links and its record
            // date; the rest of the record stays as stored, and a record that got every name
            // meanwhile is not written.
            m_group->Join();
            const int added = m_database.AddRecordCategories(id, m_categories);
            if (added > 0) {
                ++m_changed;
                RemoveCachedRecord(id);
                if (!m_group->IsOpen()) m_keptChanged = m_changed;
                else GroupGoesOn(m_group->Wrote());
            } else if (added < 0 && m_group->IsOpen()) {
                // A write refused inside a group may have left part of the record: the group
                // goes, and the run stops.
                m_group->End(false);
                GroupGoesOn(false);
            }
            m_database.Unlock();
        } else if (!gone) {
            ++m_skipped;
        }
    }
    ++m_done;
    ++m_next;
    const bool more = m_running && m_done < m_total;
    if (!more) EndWrites();
    return more;
}

int AAssignCategoriesJob::GetPercent() const {
    if (m_total <= 0) return 100;
    int64_t percent = int64_t{m_done} * 100 / m_total;
    return static_cast<int>(percent > 100 ? 100 : percent);
}

void AAssignCategoriesJob::ReportSkipped() const {
    if (m_skipped <= 0) return;
    MString text;
    text.Format(MString(IDS_RECORDS_IN_USE).GetText(), static_cast<long>(m_skipped));
    ShowPrompt(text.GetText(), MB_OK);
}
