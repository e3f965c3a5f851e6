#include "exchange/AImportRecord.h"

#include <cmath>

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

namespace {

std::string TrimBlanks(const std::string& v) {
    size_t b = v.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = v.find_last_not_of(' ');
    return v.substr(b, e - b + 1);
}

}  // namespace

int ImportRecord(long* newId, const std::vector<uint16_t>& codes, const std::vector<std::string>& columns,
                 const MStringArray& names, ADatabase& database, bool undefinedToNotes) {
    if (newId) *newId = 0;
    MRecord record;
    bool allEmpty = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string t = TrimBlanks(columns[i]);
        if (t.empty()) continue;
        allEmpty = false;
        uint16_t code = i < codes.size() ? codes[i] : kImportColumnUnattached;
        const MString* entry = nullptr;
        if (code != kImportColumnUnattached && code < names.GetSize())
            entry = static_cast<const MString*>(names.GetAt(code));
        if (entry && entry->GetLength() > 0) {
            // A name that matches nothing lands in the first note, like an unattached column.
            record.SetFieldByName(entry->GetText(), t.c_str(), true);
            continue;
        }
        if (undefinedToNotes) {
            std::string note = std::string(record.GetFirstNote()) + t + "\r\n";
            MRecordIgnoreRights ignore(record);
            record.SetFirstNote(note.c_str());
        }
    }
    if (allEmpty) return 1;
    if (!database.AddRecord(record)) return 0;
    if (newId) *newId = static_cast<long>(std::floor(record.GetId()));
    return 1;
}

// ---- groups of records ----------------------------------------------------------------------

AImportBatch::AImportBatch(ADatabase& database, const MStringArray& names, bool undefinedToNotes, IdSink onAdded)
    : m_database(database), m_names(names), m_undefinedToNotes(undefinedToNotes), m_onAdded(std::move(onAdded)) {}

AImportBatch::~AImportBatch() { Finish(); }

void AImportBatch::Added(long id) {
    if (id != 0 && m_onAdded) m_onAdded(id);
}

int AImportBatch::Add(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns) {
    m_lost = 0;
    if (!m_inGroup) {
        // A database that cannot start a group (another transaction runs) takes the record
        // in a transaction of its own.
        if (!m_database.BeginBulk()) {
            long id = 0;
            int ok = ImportRecord(&id, codes, columns, m_names, m_database, m_undefinedToNotes);
            if (ok) Added(id);
            m_lost = ok ? 0 : 1;
            return ok;
        }
        m_inGroup = true;
        m_groupStart = m_clock();
    }
    long id = 0;
    if (ImportRecord(&id, codes, columns, m_names, m_database, m_undefinedToNotes)) {
        Hold(codes, columns, id);
        if (m_held.size() >= kImportGroupRecords || m_heldText.size() >= kImportGroupBytes ||
            m_clock() - m_groupStart >= kImportGroupTime)
            m_lost = Finish();
        return m_lost == 0 ? 1 : 0;
    }
    // A refusal inside the group may have left part of the record: the group goes back and
    // everything is written again singly, the refused record last.
    m_database.EndBulk(false);
    m_inGroup = false;
    Hold(codes, columns, 0);
    m_lost = WriteSingly();
    return m_lost == 0 ? 1 : 0;
}

long AImportBatch::Finish() {
    if (!m_inGroup) return 0;
    m_inGroup = false;
    if (m_database.EndBulk(true)) {
        for (const HeldRecord& h : m_held) Added(h.id);
        ClearHeld();
        return 0;
    }
    return WriteSingly();
}

void AImportBatch::Hold(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns, long id) {
    if (m_heldCodes.empty() || m_heldCodes.back() != codes) m_heldCodes.push_back(codes);
    HeldRecord h;
    h.firstColumn = m_heldEnds.size();
    h.columns = static_cast<uint32_t>(columns.size());
    h.codes = static_cast<uint32_t>(m_heldCodes.size() - 1);
    h.id = id;
    for (const std::string& c : columns) {
        m_heldText += c;
        m_heldEnds.push_back(m_heldText.size());
    }
    m_held.push_back(h);
}

void AImportBatch::ClearHeld() {
    // The buffers keep their room for the next group: a run reuses them instead of growing
    // them anew every group.
    m_held.clear();
    m_heldText.clear();
    m_heldEnds.clear();
    m_heldCodes.clear();
}

long AImportBatch::WriteSingly() {
    std::vector<HeldRecord> held;
    held.swap(m_held);
    std::string text;
    text.swap(m_heldText);
    std::vector<size_t> ends;
    ends.swap(m_heldEnds);
    std::vector<std::vector<uint16_t>> codes;
    codes.swap(m_heldCodes);
    std::vector<std::string> columns;
    for (size_t i = 0; i < held.size(); ++i) {
        const HeldRecord& h = held[i];
        columns.clear();
        size_t from = h.firstColumn ? ends[h.firstColumn - 1] : 0;
        for (uint32_t c = 0; c < h.columns; ++c) {
            size_t to = ends[h.firstColumn + c];
            columns.emplace_back(text, from, to - from);
            from = to;
        }
        long id = 0;
        if (!ImportRecord(&id, codes[h.codes], columns, m_names, m_database, m_undefinedToNotes))
            return static_cast<long>(held.size() - i);
        Added(id);
    }
    return 0;
}
