#include "database/AMatchingRecords.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADatabase.h"
#include "database/ARecordTable.h"
#include "database/MRecord.h"
#include "platform/TextCase.h"

namespace {

// What a match is told by: the columns of the names, the company, and how the row holds them.
constexpr uint16_t kFields[] = {ARecordTable::kId,      ARecordTable::kFirstName, ARecordTable::kMiddleName,
                                ARecordTable::kLastName, ARecordTable::kCompany,   ARecordTable::kRecordDate,
                                ARecordTable::kFlags};
constexpr uint16_t kFieldCount = sizeof kFields / sizeof kFields[0];
// Rows read by one scan of the engine.
constexpr uint32_t kScanRun = 1024;

// The names and company as MRecord::CompareName compares them: texts that compare equal there
// fold to the same text here. `ignoreRights` as that comparison has it: set for the record it
// is called on, the record's own for the other.
uint64_t NameKey(MRecord& record, int ignoreRights) {
    MRecordIgnoreRights scope(record, ignoreRights);
    std::string key;
    for (const char* part :
         {record.GetLastName(), record.GetFirstName(), record.GetMiddleName(), record.GetCompany()}) {
        key += Utf8ToUpper(part ? part : "");
        key += '\0';
    }
    return std::hash<std::string>{}(key);
}

}  // namespace

AMatchingRecords::AMatchingRecords(ADatabase& database) : m_database(database) {}

AMatchingRecords::~AMatchingRecords() = default;

uint32_t AMatchingRecords::Order::FirstFrom(uint32_t position) {
    uint32_t there = position;
    while (next[there] != there) there = next[there];
    // Every position passed leads straight there from now on.
    while (next[position] != there) {
        const uint32_t up = next[position];
        next[position] = there;
        position = up;
    }
    return there;
}

void AMatchingRecords::Order::Remove(uint32_t entry) {
    const uint32_t position = rank[entry];
    if (next[position] == position) next[position] = position + 1;
}

void AMatchingRecords::Visit(void* context, uint32_t, const DbiScanValue* values) {
    auto* self = static_cast<AMatchingRecords*>(context);
    self->m_scratch->Reset();
    self->m_image->TransferScanned(*self->m_scratch, kFields, kFieldCount, values);
    self->Add(*self->m_scratch);
}

void AMatchingRecords::Add(MRecord& stored) {
    const double id = stored.GetId();
    if (id != id) return;  // a damaged row names no contact
    m_entries.push_back({NameKey(stored, 0), id, stored.GetRecordDate()});
}

bool AMatchingRecords::Build() {
    m_built = false;
    m_entries.clear();
    if (!m_table) {
        m_table = std::make_unique<ARecordTable>(StandardDatabase(), m_database.GetFiles());
        // The primary index, which every database has: the contacts are read and found by id.
        if (!m_table->Open(-1)) {
            m_table.reset();
            return false;
        }
        m_image = std::make_unique<ARecordTable>(StandardDatabase(), m_database.GetFiles());
        m_scratch = std::make_unique<MRecord>();
    }
    // Taken before the reading: a write that comes in while the contacts are read shows at the
    // next look.
    m_stampKnown = m_table->GetChangeStamp(&m_stamp);
    if (!m_table->SetToBegin()) return false;
    m_entries.reserve(m_table->GetRecordCount());
    if (theDBEngine && theDBEngine->IsLocalize()) {
        // Texts the engine converts on their way out are not the stored bytes: whole rows then.
        while (m_table->Next()) {
            m_scratch->Reset();
            if (m_table->TransferRecord(*m_scratch, true, false)) Add(*m_scratch);
        }
    } else {
        ABulkReads reads;
        for (;;) {
            ABulkReads::Hold();
            uint32_t read = 0;
            if (!m_table->ScanFields(true, kFields, kFieldCount, kScanRun, Visit, this, &read)) return false;
            if (read < kScanRun) break;
        }
    }
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    auto order = [this](Order& o, auto less) {
        const auto n = static_cast<uint32_t>(m_entries.size());
        o.entries.resize(n);
        std::iota(o.entries.begin(), o.entries.end(), 0u);
        std::sort(o.entries.begin(), o.entries.end(),
                  [&](uint32_t a, uint32_t b) { return less(m_entries[a], m_entries[b]); });
        o.rank.resize(n);
        for (uint32_t p = 0; p < n; ++p) o.rank[o.entries[p]] = p;
        o.next.resize(n + 1);
        std::iota(o.next.begin(), o.next.end(), 0u);
    };
    // Equal names stand in the name order by id: the first of several is the lowest id.
    order(m_byDate, [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.date != b.date ? a.date < b.date : a.id < b.id;
    });
    order(m_byKey, [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
    m_built = true;
    for (double id : m_taken) Take(id, false);
    return true;
}

bool AMatchingRecords::IsCurrent() {
    if (!m_built || m_stale) {
        m_stale = false;
        return Build();
    }
    uint64_t now = 0;
    if (m_stampKnown && m_table->GetChangeStamp(&now) && now != m_stamp) return Build();
    return true;
}

long AMatchingRecords::First(uint64_t key, int32_t date, bool byDate) {
    Order& o = byDate ? m_byDate : m_byKey;
    auto before = [&](uint32_t entry) {
        const Entry& e = m_entries[entry];
        return e.key != key ? e.key < key : byDate && e.date < date;
    };
    const auto from = static_cast<uint32_t>(std::partition_point(o.entries.begin(), o.entries.end(), before) -
                                            o.entries.begin());
    const uint32_t at = o.FirstFrom(from);
    if (at >= o.entries.size()) return -1;
    const Entry& e = m_entries[o.entries[at]];
    if (e.key != key || (byDate && e.date != date)) return -1;
    return static_cast<long>(o.entries[at]);
}

void AMatchingRecords::Remove(uint32_t entry) {
    m_byDate.Remove(entry);
    m_byKey.Remove(entry);
}

double AMatchingRecords::Find(MRecord& record, int* sameDate) {
    if (sameDate) *sameDate = 0;
    if (!IsCurrent()) return 0.0;
    const uint64_t key = NameKey(record, 1);
    const int32_t date = record.GetRecordDate();
    for (;;) {
        long entry = First(key, date, true);
        if (entry < 0) entry = First(key, 0, false);
        if (entry < 0) return 0.0;
        const double id = m_entries[static_cast<size_t>(entry)].id;
        // Its getters apply the user's rights, as for the stored record of any comparison.
        MRecord stored;
        int same = 0;
        if (m_table->FindById(id) && m_table->TransferRecord(stored, true, false) &&
            record.CompareName(stored, &same) == 0) {
            if (sameDate) *sameDate = same;
            return id;
        }
        // Changed or deleted since the contacts were read (or only alike in the key): no match.
        Remove(static_cast<uint32_t>(entry));
    }
}

void AMatchingRecords::Take(double id) { Take(id, true); }

void AMatchingRecords::Take(double id, bool note) {
    if (note) m_taken.push_back(id);
    if (!m_built) return;
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const Entry& e, double value) { return e.id < value; });
    if (at != m_entries.end() && at->id == id) Remove(static_cast<uint32_t>(at - m_entries.begin()));
}

void AMatchingRecords::WillWrite() {
    // Whatever somebody else wrote since the last look would pass for the run's own after it.
    uint64_t now = 0;
    if (m_built && m_stampKnown && m_table->GetChangeStamp(&now) && now != m_stamp) m_stale = true;
}

void AMatchingRecords::Wrote() {
    if (m_built) m_stampKnown = m_table->GetChangeStamp(&m_stamp);
}

void AMatchingRecords::DropSince(size_t mark) {
    if (mark < m_taken.size()) m_taken.resize(mark);
    m_stale = true;
}
