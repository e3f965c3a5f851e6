#include "phonebook/AFindWorker.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "database/ADBEngine.h"
#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "database/ADetailSearch.h"
#include "database/ADetailTables.h"
#include "phonebook/ADatabaseListBox.h"
#include "platform/CodePage.h"

namespace {

// Field codes by what they need of a record.
constexpr int32_t kCodeWholeRecord = 0;
constexpr int32_t kCodeCategory = 15;
constexpr int32_t kCodeAllPhones = 16;
constexpr int32_t kCodeAllFields = 17;
constexpr int32_t kCodeFirstNamed = 33;

bool NeedsAddresses(int32_t code) { return code == 2 || code == 10 || (code >= 21 && code <= 32); }
bool NeedsNotes(int32_t code) { return code >= 18 && code <= 20; }

// The stored fields of the contact table a field code's texts come from; 0 fields when they
// come from elsewhere (categories, telephone numbers, user fields, the sort text) or from all
// of them. A text is its stored value cut, trimmed or left out (a hidden field, the last name
// of a company-only contact): never anything the stored value does not hold.
int StoredFieldsOf(int32_t code, uint16_t* out) {
    using T = ARecordTable;
    auto put = [&](std::initializer_list<uint16_t> fields) {
        int n = 0;
        for (uint16_t f : fields) out[n++] = f;
        return n;
    };
    switch (code) {
    case 1: return put({T::kSalutation});
    case 3: return put({T::kFirstName, T::kMiddleName, T::kLastName});
    case 4: return put({T::kFirstName, T::kMiddleName, T::kLastName, T::kCompany});
    case 5: return put({T::kFirstName});
    case 6: return put({T::kMiddleName});
    case 7: return put({T::kLastName});
    case 8: return put({T::kCompany});
    case 9: return put({T::kTitle});
    case 11: return put({T::kCity});
    case 12: return put({T::kState});
    case 13: return put({T::kZip});
    case 14: return put({T::kCountry});
    default: break;
    }
    // The suffix and every address but the first city, state, zip and country are chunks of
    // the address BLOB; the notes are chunks of the notes BLOB.
    if (NeedsAddresses(code)) return put({T::kAddress});
    if (NeedsNotes(code)) return put({T::kNotes});
    return 0;
}

// Whether a stored value holds the looked-for text, given as ASCII capitals, in either case:
// 1 yes, 0 no, -1 when the value is not plain ASCII (MString::SearchIn then decides, folding
// every letter). On plain ASCII both agree: an ASCII letter's capital is the only fold.
int FindWorkerAsciiHolds(std::string_view hay, std::string_view upper) {
    for (const char c : hay) {
        if (static_cast<unsigned char>(c) >= 0x80) return -1;
    }
    if (upper.size() > hay.size()) return 0;
    auto capital = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (size_t at = 0; at + upper.size() <= hay.size(); ++at) {
        size_t k = 0;
        while (k < upper.size() && capital(hay[at + k]) == upper[k]) ++k;
        if (k == upper.size()) return 1;
    }
    return 0;
}

}  // namespace

AFindWorker::AFindWorker(ADatabase& database, ADatabaseListBox& list, AFindSpec& spec,
                         ADBOrderList& results)
    : m_database(database), m_list(list), m_spec(spec), m_results(results) {}

AFindWorker::~AFindWorker() = default;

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
        // A Find Next goes on from a place in the view's order from step to step; a Find All
        // makes sure of each record once (a record whose place nobody can vouch for is taken
        // by its id).
        m_guardOrder = !findNext;
        m_byId = m_guardOrder && !m_database.ContactStamp(m_orderStamp);
        m_looked.clear();
        m_keys.reset();
        m_keysStarted = false;
        if (m_guardOrder) m_looked.reserve(static_cast<size_t>(m_total));
        PlanScan();
        if (m_scanFieldCount > 0) {
            // The scan finds its own place.
        } else if (m_database.GoFirst()) {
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

bool AFindWorker::Load(double id, int scanRow) {
    ABulkReads::Hold();
    if (LoadOnce(id, scanRow)) return true;
    // A table another program was committing to as the hold began is read again without it.
    return ABulkReads::Release() && LoadOnce(id, scanRow);
}

bool AFindWorker::LoadOnce(double id, int scanRow) {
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
    // A record the scan just read the looked-at fields of is read whole once, from where the
    // scan saw it; when the rows changed since, it is found by its id.
    const bool scanned = scanRow >= 0 && m_database.ReadScannedMainFields(m_record, static_cast<uint32_t>(scanRow), id);
    if (!scanned && !m_database.ReadMainFields(m_record, id)) return false;
    if (NeedsAddresses(code)) return m_database.ReadAddresses(m_record);
    if (NeedsNotes(code)) return m_database.ReadNotes(m_record);
    return true;
}

bool AFindWorker::Step() {
    if (!Scope(AFindSpec::kEntireDatabase)) return StepOne();
    // A scan of the whole database takes a run of records per step, read under one hold of
    // the tables' read locks, given up when the step ends (the window's events run between
    // steps, and other programs' writers get in).
    ABulkReads bulk;
    if (m_details && !m_detailsRead) return StepDetails();
    if (m_byId) return StepById();
    if (m_scanFieldCount > 0) return StepScan();
    for (int i = 0; i < m_runLength; ++i) {
        if (m_byId) return StepById();
        if (!StepOne()) return false;
    }
    return true;
}

bool AFindWorker::OrderStillStands() {
    uint64_t now = 0;
    return m_database.ContactStamp(now) && now == m_orderStamp;
}

void AFindWorker::Found(int where, double id) {
    const ADBOrderRecord entry(0, where, id);
    if (Scope(AFindSpec::kKeepSelections)) {
        m_results.AddOrReplace(entry);
    } else {
        m_results.Add(entry);
    }
}

namespace {
void KeepId(void* context, uint32_t, const DbiScanValue* values) {
    static_cast<std::vector<double>*>(context)->push_back(values[0].number);
}
}  // namespace

bool AFindWorker::StepById() {
    if (!m_keys) {
        std::sort(m_looked.begin(), m_looked.end());
        m_keys = std::make_unique<ARecordKeyTable>(StandardDatabase(), m_database.GetFiles());
        if (!m_keys->Open()) return false;
    }
    // A run of the records in the order of their ids, after the last one read; those not
    // looked at yet in the view's order are searched as usual, by their id.
    const uint32_t run = static_cast<uint32_t>(m_runLength);
    const uint16_t idField[1] = {ARecordTable::kId};
    const bool stored = m_scanFieldCount > 0;
    auto scan = [&](uint32_t* read) {
        m_runIds.clear();
        m_scanHits.clear();
        if (!m_keysStarted && !m_keys->SetToBegin()) return false;
        m_keysStarted = true;
        return stored ? m_keys->ScanFields(true, m_scanFields, m_scanFieldCount, run, ScanVisit, this, read)
                      : m_keys->ScanFields(true, idField, 1, run, KeepId, &m_runIds, read);
    };
    ABulkReads::Hold();
    uint32_t read = 0;
    // A table another program was committing to as the hold began is read again without it.
    if (!scan(&read) && (!ABulkReads::Release() || !scan(&read))) return false;
    auto looked = [&](double id) { return std::binary_search(m_looked.begin(), m_looked.end(), id); };
    std::vector<double> candidates;
    if (stored) {
        for (const auto& [row, id] : m_scanHits) candidates.push_back(id);
    } else {
        candidates = m_runIds;
    }
    for (double id : candidates) {
        if (id == 0.0 || looked(id) || !Load(id)) continue;
        if (m_record.FindText(&m_database, m_spec, Scope(AFindSpec::kNegate), 0, nullptr, nullptr, nullptr, nullptr))
            Found(m_end + m_count, id);
    }
    for (double id : m_runIds)
        if (!looked(id)) ++m_count;
    return read == run;
}

void AFindWorker::PlanScan() {
    m_scanFieldCount = 0;
    m_scanId = 0.0;
    const std::string_view text = m_spec.m_findText.View();
    // A search for fields without the text, or for empty fields, looks at every record; texts
    // the engine converts on their way out are not the stored bytes. A looked-for text of whole
    // UTF-8 characters shows the same characters wherever it lies in a run of stored bytes (a
    // chunk of a BLOB), so only such a text may be looked for in the stored values.
    if (Scope(AFindSpec::kNegate) || text.empty() || !IsValidUtf8(text) ||
        (theDBEngine && theDBEngine->IsLocalize())) {
        return;
    }
    const int32_t code = m_spec.m_fieldCode;
    uint16_t scan[kDbiMaxScanFields] = {ARecordTable::kId};
    uint16_t count = 1;
    auto take = [&](int32_t from) {
        uint16_t fields[4] = {};
        const int n = StoredFieldsOf(from, fields);
        for (int i = 0; i < n; ++i) {
            if (std::find(scan, scan + count, fields[i]) == scan + count && count < kDbiMaxScanFields) {
                scan[count++] = fields[i];
            }
        }
        return n;
    };
    if (code == kCodeWholeRecord) {
        // Every field code's texts: the contact table's (each field once) and the detail rows'.
        // A Find Next, which mostly stops a few records on, walks record by record instead of
        // reading every detail row first.
        if (Scope(AFindSpec::kFindNext)) return;
        for (int32_t c = 1; c <= 32; ++c) {
            const bool details = c == kCodeCategory || c == kCodeAllPhones || c == kCodeAllFields;
            if (take(c) == 0 && !details) return;
        }
        m_details = m_database.SearchDetails(text);
        if (!m_details) return;
        m_detailsRead = m_detailsRetried = false;
    } else if (take(code) == 0) {
        return;
    }
    std::copy(scan, scan + count, m_scanFields);
    m_scanFieldCount = count;
    // A text of plain ASCII is looked for in plain ASCII values by its capitals.
    m_scanUpper.clear();
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : text) m_scanUpper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
}

bool AFindWorker::StepDetails() {
    // The detail rows of about as many records as a step of the contacts reads.
    ABulkReads::Hold();
    if (m_details->Step(static_cast<uint32_t>(m_runLength) * 4)) return m_count < m_total;
    if (m_details->Failed() && !m_detailsRetried && ABulkReads::Release()) {
        // A table another program was committing to as the hold began is read again, once.
        m_detailsRetried = true;
        m_details = m_database.SearchDetails(m_spec.m_findText.View());
        if (m_details) return m_count < m_total;
    }
    if (!m_details || m_details->Failed()) {
        // The record by record walk looks at every record.
        m_details.reset();
        m_scanFieldCount = 0;
        m_walkPos = 0;
        return m_count < m_total;
    }
    m_detailsRead = true;
    return m_count < m_total;
}

void AFindWorker::ScanVisit(void* context, uint32_t row, const DbiScanValue* values) {
    auto* self = static_cast<AFindWorker*>(context);
    if (self->m_guardOrder) self->m_runIds.push_back(values[0].number);
    const char* what = self->m_spec.m_findText.GetText();
    for (uint16_t i = 1; i < self->m_scanFieldCount; ++i) {
        // Letters in either case, anywhere: whatever the search's options, a record it finds
        // holds the text so in its stored value.
        const std::string_view value(values[i].data, values[i].size);
        const int ascii = self->m_scanUpper.empty() ? -1 : FindWorkerAsciiHolds(value, self->m_scanUpper);
        if (ascii == 1 || (ascii < 0 && MString::SearchIn(value, what, 0, false, false, false) >= 0)) {
            self->m_scanHits.emplace_back(row, values[0].number);
            return;
        }
    }
    if (self->m_details && self->m_details->MayHold(values[0].number)) self->m_scanHits.emplace_back(row, values[0].number);
}

bool AFindWorker::DetailsCurrent() {
    if (!m_details || m_database.DetailsUnchangedSince(*m_details)) return true;
    // A telephone number, user field or category added since the detail rows were read may
    // hold the text of a record not yet reached. They are read again, at once: under the
    // step's hold nobody else commits until the run is searched.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ABulkReads::Hold();
        std::unique_ptr<ADetailSearch> fresh = m_database.SearchDetails(m_spec.m_findText.View());
        if (!fresh) return false;
        while (fresh->Step(1u << 16)) {
        }
        if (!fresh->Failed()) {
            m_details = std::move(fresh);
            return true;
        }
        // A table another program was committing to as the hold began is read again without it.
        if (!ABulkReads::Release()) break;
    }
    return false;
}

bool AFindWorker::StepScan() {
    if (m_count >= m_total || m_position >= m_end) return false;
    if (!DetailsCurrent()) {
        m_details.reset();
        m_scanFieldCount = 0;
        m_walkPos = 0;
        return StepOne();
    }
    const uint32_t run = static_cast<uint32_t>(std::min(m_runLength, m_end - m_position));
    // The run starts after the record looked at last: the cursor stands on it unless
    // somebody moved it meanwhile (or a record read for a match moved it).
    auto scan = [&] {
        m_scanHits.clear();
        m_runIds.clear();
        const bool fromStart = m_position == 0;
        if (!fromStart && (m_scanId == 0.0 || m_database.GetCurrentId() != m_scanId) &&
            !m_database.GoToPosition(static_cast<uint32_t>(m_position))) {
            return -1;
        }
        return m_database.ScanFields(fromStart, m_scanFields, m_scanFieldCount, run, ScanVisit, this);
    };
    ABulkReads::Hold();
    int read = scan();
    // A table another program was committing to as the hold began is read again without it.
    if (read < 0 && ABulkReads::Release()) read = scan();
    if (read < 0) {
        // The record by record walk takes over where the scan stands.
        m_scanFieldCount = 0;
        m_walkPos = 0;
        return StepOne();
    }
    if (m_guardOrder) {
        // Read in the order of the start, or not at all: the run is taken again by the ids.
        if (!OrderStillStands()) {
            m_byId = true;
            return true;
        }
        m_looked.insert(m_looked.end(), m_runIds.begin(), m_runIds.end());
    }
    m_scanId = static_cast<uint32_t>(read) == run ? m_database.GetCurrentId() : 0.0;
    // The records that may match are read whole where the scan saw them, a batch at a time
    // (a Find Next, which stops at the first match, reads few it does not need); a whole-record
    // find reads each record with its detail rows by its id.
    const bool fromScan = m_spec.m_fieldCode != kCodeWholeRecord;
    constexpr size_t kHitBatch = 32;
    for (size_t i = 0; i < m_scanHits.size(); ++i) {
        const auto [row, id] = m_scanHits[i];
        if (fromScan && i % kHitBatch == 0) {
            m_hitRows.clear();
            for (size_t k = i; k < m_scanHits.size() && k < i + kHitBatch; ++k) m_hitRows.push_back(m_scanHits[k].first);
            m_database.ReadScannedRows(m_hitRows);
        }
        const int where = m_position + static_cast<int>(row);
        if (id == 0.0 || !Load(id, fromScan ? static_cast<int>(row) : -1) ||
            !m_record.FindText(&m_database, m_spec, false, 0, nullptr, nullptr, nullptr, nullptr)) {
            continue;
        }
        Found(where, id);
        if (Scope(AFindSpec::kFindNext)) {
            m_count += where + 1 - m_position;
            m_position = where + 1;
            m_spec.m_resumeListPos = m_position;
            m_spec.m_resumeFieldPos = 0;
            m_foundNext = true;
            return false;
        }
    }
    // The next run goes on after the run's last record: the cursor goes back to it from the
    // records read for a match (or, failing that, to its position by number).
    if (m_scanId != 0.0 && !m_scanHits.empty() && m_database.GetCurrentId() != m_scanId) {
        m_database.GoToScannedRow(run - 1);
    }
    // Records that went since the find began leave places without one: they count as looked at.
    m_count += static_cast<int>(run);
    m_position += static_cast<int>(run);
    return m_count < m_total;
}

bool AFindWorker::StepOne() {
    if (m_count >= m_total) return false;
    int where = 0;
    const double id = PickCandidate(where);
    if (m_count >= m_total) return false;
    if (m_guardOrder) {
        // Picked in the order of the start, or taken again by the ids.
        if (!OrderStillStands()) {
            m_byId = true;
            return true;
        }
        if (id != 0.0) m_looked.push_back(id);
    }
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
