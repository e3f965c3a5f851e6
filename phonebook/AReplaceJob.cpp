#include "phonebook/AReplaceJob.h"

#include <algorithm>

#include "database/ADatabase.h"
#include "database/ADetailTables.h"
#include "database/AWriteGroup.h"
#include "phonebook/ADatabaseListBox.h"
#include "phonebook/AListCache.h"
#include "phonebook/ARecordView.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

MString RecordShownName(MRecord& record) {
    MString name;
    if (ARecordView::theDisplayName) {
        ARecordView::theDisplayName(record, name);
        return name;
    }
    name = record.GetLastName();
    if (*record.GetFirstName()) {
        if (!name.IsEmpty()) name += ", ";
        name += record.GetFirstName();
    }
    if (name.IsEmpty()) name = record.GetCompany();
    return name;
}

int AskLockedRecord(MRecord& record, ADatabase& database) {
    MString text;
    MString format(IDS_RECORD_LOCKED_RETRY);
    MString name = RecordShownName(record);
    MString owner = database.GetLockOwner();
    text.Format(format.GetText(), name.GetText(), owner.GetText());
    return ShowPrompt(text.GetText(), MB_YESNOCANCEL | MB_ICONQUESTION);
}

AReplaceJob::AReplaceJob(ADatabase& database, ADatabaseListBox& list, const AFindSpec& spec,
                         const char* replacement)
    : m_database(database), m_list(list), m_spec(spec), m_replacement(replacement ? replacement : ""),
      m_group(std::make_unique<AWriteGroup>(database)) {}

AReplaceJob::~AReplaceJob() { EndGroup(true); }

bool AReplaceJob::EndGroup(bool commit) {
    if (!m_group->IsOpen()) return true;
    if (m_group->End(commit) && commit) {
        GroupKept();
        return true;
    }
    m_replacements = m_keptReplacements;
    m_changedRecords = m_keptChangedRecords;
    return false;
}

bool AReplaceJob::GroupGoesOn(bool ok) {
    if (!ok) {
        m_replacements = m_keptReplacements;
        m_changedRecords = m_keptChangedRecords;
        return false;
    }
    if (!m_group->IsOpen()) GroupKept();
    return true;
}

void AReplaceJob::GroupKept() {
    m_keptReplacements = m_replacements;
    m_keptChangedRecords = m_changedRecords;
}

AReplaceJob::State AReplaceJob::Conclude() {
    if (m_state == State::Done || m_state == State::Cancelled) {
        if (!EndGroup(true)) m_state = State::Cancelled;
    }
    return m_state;
}

void AReplaceJob::Cancel() {
    m_state = State::Cancelled;
    EndGroup(true);
}

AReplaceJob::State AReplaceJob::Start() {
    m_position = 0;
    m_processed = 0;
    m_ids = ScopeRecordIds(m_database, m_list, m_spec.m_flags);
    m_total = static_cast<int>(m_ids.size());
    m_state = m_total > 0 ? State::Scanning : State::Done;
    return m_state;
}

namespace {

void AppendId(void* context, uint32_t, const DbiScanValue* values) {
    static_cast<std::vector<double>*>(context)->push_back(values[0].number);
}

// The same, leaving out an id equal to the one before: in the order of the ids a record is
// never read twice, not even one rewritten under its id between two runs.
void AppendNewId(void* context, uint32_t, const DbiScanValue* values) {
    auto& ids = *static_cast<std::vector<double>*>(context);
    if (ids.empty() || ids.back() != values[0].number) ids.push_back(values[0].number);
}

constexpr uint16_t kIdField[1] = {ARecordTable::kId};

// Every contact's id in the view's order, read in runs under the bulk-read hold, which is
// given up between runs once it has lasted its longest. Another program's commit may come in
// between, and a record it moved in the order (a rename) would be taken twice or not at all:
// the ids hold only when nobody wrote a contact from the first run to the last. False
// otherwise, and when they cannot be read.
bool IdsInViewOrder(ADatabase& database, std::vector<double>& ids) {
    uint64_t before = 0, after = 0;
    for (bool first = true;; first = false) {
        ABulkReads::Hold();
        if (first && !database.ContactStamp(before)) return false;
        const int read = database.ScanFields(first, kIdField, 1, kScopeIdRun, AppendId, &ids);
        if (read < 0) return false;
        if (static_cast<uint32_t>(read) < kScopeIdRun) break;
    }
    return database.ContactStamp(after) && after == before;
}

// Every contact's id in the order of the ids, which no write moves: whatever others write
// between the runs, each record that stays is taken once (one deleted meanwhile perhaps not at
// all, one added meanwhile perhaps too). As many as could be read when the table fails.
void IdsInIdOrder(ADatabase& database, std::vector<double>& ids) {
    ARecordKeyTable keys(StandardDatabase(), database.GetFiles());
    if (!keys.Open() || !keys.SetToBegin()) return;
    for (;;) {
        ABulkReads::Hold();
        uint32_t read = 0;
        if (!keys.ScanFields(true, kIdField, 1, kScopeIdRun, AppendNewId, &ids, &read)) break;
        if (read < kScopeIdRun) return;
    }
    // They could not be read in runs: all of them a record at a time.
    ids.clear();
    if (!keys.SetToBegin()) return;
    for (uint32_t step = 0; keys.Next(); ++step) {
        if (step % kScopeIdRun == 0) ABulkReads::Hold();
        if (ids.empty() || ids.back() != keys.m_id) ids.push_back(keys.m_id);
    }
}

}  // namespace

std::vector<double> ScopeRecordIds(ADatabase& database, ADatabaseListBox& list, uint16_t scope) {
    // The records are taken before anything is written: a change of a record's sort key moves
    // it in the view's order and in a list of positions, and would make the run skip or repeat
    // records. A caption row stands as 0.
    std::vector<double> ids;
    if (scope & AFindSpec::kEntireDatabase) {
        // Only the ids are read, in runs under one read hold, instead of every whole row a
        // step at a time: in the view's order, as the run shows the records, unless another
        // program wrote a contact meanwhile; then in the order of the ids. Either way one list
        // of ids at a time.
        const uint32_t count = database.GetRecordCount();
        ids.reserve(count + count / 64);
        ABulkReads reads;
        if (IdsInViewOrder(database, ids)) return ids;
        std::vector<double>().swap(ids);
        ids.reserve(count + count / 64);
        IdsInIdOrder(database, ids);
        return ids;
    }
    const bool selectedOnly = (scope & AFindSpec::kSelections) != 0;
    for (int row = 0; row < list.GetRowCount(); ++row) {
        if (selectedOnly && (!list.GetSel(row) || list.IsCaption(row))) continue;
        ids.push_back(list.IsCaption(row) ? 0.0 : list.GetItemRecordId(row));
    }
    return ids;
}

double AReplaceJob::PickCandidate() {
    int at = m_position++;
    return at < static_cast<int>(m_ids.size()) ? m_ids[static_cast<size_t>(at)] : 0.0;
}

bool AReplaceJob::ReadCurrent() {
    // Taken before the read, so that a write slipping in between shows as a change.
    m_readStampsKnown = m_database.RecordStamps(m_readStamps);
    if (m_id == 0.0 || !m_database.ReadRecord(m_record, m_id)) {
        m_readStampsKnown = false;
        return false;
    }
    // The named telephone and field entries need the type names with every record.
    m_record.LoadTypeNames(m_database);
    return true;
}

AReplaceJob::State AReplaceJob::ScanStep() {
    if (m_state != State::Scanning) return m_state;
    // A stretch of records without a match does not keep a group open for long.
    if (m_group->IsOpen() && !GroupGoesOn(m_group->Tick())) return m_state = State::Cancelled;
    if (m_processed >= m_total) {
        m_state = State::Done;
        return Conclude();
    }
    m_id = PickCandidate();
    m_matchOffset = 0;
    m_fieldPos = 0;
    if (m_id != 0.0 && ReadCurrent()) {
        SeekMatch();
        return Conclude();
    }
    ++m_processed;
    if (m_processed >= m_total) m_state = State::Done;
    return Conclude();
}

AReplaceJob::State AReplaceJob::SeekMatch() {
    const bool negate = Scope(AFindSpec::kNegate);
    int fieldPos = m_fieldPos;
    int at = 0;
    MString text, name;
    while (m_record.FindText(&m_database, m_spec, negate, m_matchOffset, &text, &at, &name, &fieldPos)) {
        if (!m_record.CanReplaceIn(m_spec, fieldPos)) {
            // A match the user could not replace is not offered: the field is passed over
            // whole and counted for the summary.
            ++m_fieldsKept;
            m_fieldPos = ++fieldPos;
            m_matchOffset = 0;
            continue;
        }
        m_fieldPos = fieldPos;
        m_matchOffset = negate || at < 0 ? 0 : at;
        m_fieldText = text;
        m_fieldName = name;
        m_recordName = RecordShownName(m_record);
        ++m_shown;
        return m_state = State::AtMatch;
    }
    ++m_processed;
    m_state = m_processed >= m_total ? State::Done : State::Scanning;
    return m_state;
}

int AReplaceJob::GetMatchLength() const {
    if (Scope(AFindSpec::kNegate)) return static_cast<int>(m_fieldText.GetLength());
    return static_cast<int>(m_spec.m_findText.GetLength());
}

AReplaceJob::State AReplaceJob::AfterMatch(int nextOffset, bool nextField) {
    if (nextField) {
        ++m_fieldPos;
        m_matchOffset = 0;
    } else {
        m_matchOffset = nextOffset;
    }
    return SeekMatch();
}

AReplaceJob::State AReplaceJob::FindNext() {
    if (m_state != State::AtMatch) return m_state;
    // A negated search shows whole fields: the next one follows.
    AfterMatch(m_matchOffset + 1, Scope(AFindSpec::kNegate));
    return Conclude();
}

bool AReplaceJob::MatchStillThere() {
    const bool negate = Scope(AFindSpec::kNegate);
    int fieldPos = m_fieldPos;
    int at = 0;
    MString text;
    if (!m_record.FindText(&m_database, m_spec, negate, m_matchOffset, &text, &at, nullptr, &fieldPos)) return false;
    if (fieldPos != m_fieldPos || text != m_fieldText) return false;
    return negate || at == m_matchOffset;
}

AReplaceJob::State AReplaceJob::Replace() {
    if (m_state != State::AtMatch) return m_state;
    ReplaceMatch();
    return Conclude();
}

AReplaceJob::State AReplaceJob::ReplaceMatch() {
    bool asked = false;
    while (!m_database.LockRecord(m_id)) {
        // Nobody is kept waiting on the database while the user thinks: the group in flight
        // is committed before the question.
        if (!EndGroup(true)) return m_state = State::Cancelled;
        int answer = AskLockedRecord(m_record, m_database);
        if (answer == IDCANCEL) return m_state = State::Cancelled;
        if (answer == IDNO) {
            // The rest of this record is skipped.
            ++m_skipped;
            m_state = m_processed >= m_total ? State::Done : State::Scanning;
            return m_state;
        }
        asked = true;
    }
    // The copy to change is what the record holds under the lock: whatever another user stored
    // before is in it. When none of the record's tables was written since the copy in hand was
    // read (the stamps are looked at now that the lock is held), it is that copy, and reading
    // it again would only repeat the same work.
    std::vector<uint64_t> stamps;
    const bool unchanged = !asked && m_readStampsKnown && m_database.RecordStamps(stamps) && stamps == m_readStamps;
    if (!unchanged && !ReadCurrent()) {
        m_database.Unlock();
        ++m_processed;
        m_state = m_processed >= m_total ? State::Done : State::Scanning;
        return m_state;
    }
    if (asked || !MatchStillThere()) {
        // The record may have changed while it was held elsewhere: the match is looked for again
        // from the same place and shown before anything is replaced.
        m_database.Unlock();
        --m_shown;
        return SeekMatch();
    }
    const bool negate = Scope(AFindSpec::kNegate);
    const uint16_t options = negate ? AFindSpec::kNegate : 0;
    if (!m_record.ReplaceText(m_spec, m_replacement.GetText(), m_matchOffset, m_spec.m_fieldCode, m_fieldPos,
                              options)) {
        // A field the user may only read keeps its text; the search goes on past it.
        m_database.Unlock();
        ++m_fieldsKept;
        return AfterMatch(m_matchOffset + 1, negate);
    }
    // Replace All writes in groups; a replacement the user confirmed is written at once.
    if (m_replaceAll) m_group->Join();
    // The write releases the lock (inside a group, the engine holds it until the commit).
    if (!m_database.UpdateRecord(m_record)) {
        m_database.Unlock();
        // A write refused inside a group may have left part of the record: the group goes.
        EndGroup(false);
        return m_state = State::Cancelled;
    }
    if (m_id != m_lastChangedId) {
        ++m_changedRecords;
        m_lastChangedId = m_id;
        RemoveCachedRecord(m_id);
    }
    ++m_replacements;
    if (!m_group->IsOpen()) {
        GroupKept();
    } else if (!GroupGoesOn(m_group->Wrote())) {
        return m_state = State::Cancelled;
    }
    // The search goes on right after the inserted text: text removed leaves the place of the
    // removal, and a replacement that contains the search text is never searched again.
    return AfterMatch(m_matchOffset + static_cast<int>(m_replacement.GetLength()), negate);
}

int AReplaceJob::GetPercent() const {
    if (m_total <= 0) return 100;
    int64_t percent = int64_t{m_processed} * 100 / m_total;
    return static_cast<int>(percent > 100 ? 100 : percent);
}

void AReplaceJob::ShowSummary() const {
    MString text;
    if (m_skipped > 0) {
        text.Format(MString(IDS_RECORDS_IN_USE).GetText(), static_cast<long>(m_skipped));
        ShowPrompt(text.GetText(), MB_OK | MB_ICONINFORMATION);
    }
    if (m_fieldsKept > 0) {
        text.Format(MString(IDS_REPLACE_FIELDS_KEPT).GetText(), static_cast<long>(m_fieldsKept));
        ShowPrompt(text.GetText(), MB_OK | MB_ICONINFORMATION);
    }
    if (m_shown == 0 && m_fieldsKept == 0) {
        ShowPrompt(MString(IDS_REPLACE_NONE_FOUND).GetText(), MB_OK | MB_ICONINFORMATION);
    } else if (m_replacements > 0) {
        text.Format(MString(IDS_REPLACE_SUMMARY).GetText(), static_cast<long>(m_replacements),
                    static_cast<long>(m_changedRecords), static_cast<long>(m_processed));
        ShowPrompt(text.GetText(), MB_OK | MB_ICONINFORMATION);
    } else {
        ShowPrompt(MString(IDS_REPLACE_NONE_CHANGED).GetText(), MB_OK | MB_ICONINFORMATION);
    }
}
