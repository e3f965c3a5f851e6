/*
 * Keeps the rows of a record list with their selection, caret and top row, and supplies the texts
 * a row shows. A fill empties the table and writes either finished record ids or bare positions of
 * the database's order. A position turns into a record id when it is first asked for or selected,
 * and keeps that id from then on. Texts come from the shared cache or, on a miss, from the
 * database through the configured columns. Changes go to an observer if one is set;
 * SetRedraw(false) holds back repaints and scrolling until redraw is switched on again.
 */
#include "phonebook/ADatabaseListBox.h"

#include <algorithm>

#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "database/ReportBdeError.h"
#include "phonebook/AListCache.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

void TooLarge() { ShowPrompt(MString(IDS_LIST_TOO_LARGE).View(), MB_OK | MB_ICONEXCLAMATION); }

// Runs of position rows shorter than this are resolved row by row; longer ones by reading the
// ids of the order after one seek, this many at a time (between them other programs' commits
// get their turn).
constexpr int kResolveSeekRun = 8;
constexpr uint32_t kResolveScanRows = 16384;

// Hands the ids read in order to the rows of a run, one row after the other.
struct AResolvedRun {
    AListRowTable* rows = nullptr;
    size_t next = 0;
    size_t end = 0;

    // Takes one id of the scan. An id of 0 leaves its row unresolved but still moves on to the
    // next row, so the ids after it stay matched to their own rows. Ids past `end` are ignored.
    static void Visit(void* context, uint32_t, const DbiScanValue* values) {
        auto* self = static_cast<AResolvedRun*>(context);
        if (self->next >= self->end) return;
        const double id = values[0].number;
        if (id != 0.0) self->rows->Set(self->next, id, AListRow::kRecord);
        ++self->next;
    }
};

}  // namespace

ADatabaseListBox::ADatabaseListBox() = default;

ADatabaseListBox::~ADatabaseListBox() = default;

void ADatabaseListBox::SetDatabase(ADatabase* database) {
    m_database = database;
    // With a null database the columns last read stay in force. The shared text cache is not
    // emptied here; ReloadColumns does that.
    if (database) m_columns.ReadSettings(database->GetSortIndex());
    ForgetLastDrawn();
}

void ADatabaseListBox::ReloadColumns() {
    m_columns.ReadSettings(m_database ? m_database->GetSortIndex() : -1);
    ClearListCache();
    ForgetLastDrawn();
}

// Does not tell the observer: callers fill the rows first and then announce the result once. The
// position base and the text indent are left for the caller to set.
void ADatabaseListBox::Reset() {
    ++m_rowsSerial;
    m_positionRows = false;
    m_rows.Clear();
    m_captions.SetSize(0);
    m_captionRows.clear();
    m_caret = -1;
    m_top = 0;
    ForgetLastDrawn();
}

void ADatabaseListBox::ResetContent() {
    Reset();
    if (m_observer) m_observer->OnRowsReset();
}

// Refuses a row beyond kMaxListRows, which keeps every row number within an int.
bool ADatabaseListBox::AddRow(const AListRow& row) {
    if (m_rows.Size() >= static_cast<size_t>(kMaxListRows)) return false;
    return m_rows.Append(row.value, row.kind);
}

// Notes the new row's number in m_captionRows, so that captions can be counted and deselected
// without walking the table.
bool ADatabaseListBox::AddCaption(int index) {
    if (!AddRow({static_cast<double>(index), AListRow::kCaption})) return false;
    m_captionRows.push_back(GetRowCount() - 1);
    return true;
}

// Row r stands for position base + r + 1: with base 100 and count 3, rows 0 to 2 stand for
// positions 101 to 103. A count of zero or less gives an empty list and succeeds; too large a
// count leaves the list empty and fails.
bool ADatabaseListBox::FillPositions(int base, int count) {
    Reset();
    m_textIndent = 2;
    m_positionBase = base;
    m_positionRows = true;
    bool ok = true;
    if (count > 0) {
        if (count > kMaxListRows) {
            ok = false;
        } else {
            // The rows are unresolved positions: nothing is written for them here.
            ok = m_rows.Assign(static_cast<size_t>(count));
        }
    }
    if (m_observer) m_observer->OnRowsReset();
    if (!ok) TooLarge();
    return ok;
}

// An entry's m_key1 is the index of its caption, so the entries must come sorted by it. With
// captions A, B, C and entries keyed 0 and 2 the rows are A, record, B, C, record. Null or empty
// captions give plain record rows. When the list is full, the rows that fitted stay.
bool ADatabaseListBox::FillFromOrderList(const MStringArray* captions, const ADBOrderList& list) {
    Reset();
    m_positionBase = 0;
    m_textIndent = 8;
    bool ok = true;
    int shown = 0;  // captions added so far
    int captionCount = 0;
    if (captions) {
        m_captions.Append(*captions);
        captionCount = captions->GetSize();
    }
    for (int i = 0; ok && i < list.GetCount(); ++i) {
        const ADBOrderRecord* entry = list.GetAt(i);
        if (captions) {
            while (ok && shown <= entry->m_key1 && shown < captionCount) ok = AddCaption(shown++);
        }
        if (ok) ok = AddRow({entry->m_id, AListRow::kRecord});
    }
    while (ok && captions && shown < captionCount) ok = AddCaption(shown++);
    if (m_observer) m_observer->OnRowsReset();
    if (!ok) TooLarge();
    return ok;
}

// Adds to the rows already there, so a caller that wants a new list calls ResetContent first. Rows
// present keep their numbers, which is why the serial is not raised.
bool ADatabaseListBox::AddGroup(const char* caption, const ADBOrderList& list) {
    m_positionRows = false;
    m_positionBase = 0;
    m_textIndent = 8;
    auto* text = new MString(caption);
    // The index returned here is what the caption row stores as its value; GetCaptionText uses it
    // to find the text again.
    int index = m_captions.Add(text);
    text->Release();
    bool ok = AddCaption(index);
    for (int i = 0; ok && i < list.GetCount(); ++i) ok = AddRow({list.GetAt(i)->m_id, AListRow::kRecord});
    if (m_observer) m_observer->OnRowsReset();
    if (!ok) TooLarge();
    return ok;
}

// Rows behind the removed one move up by one, so a row still unresolved now stands for a position
// one lower. That fits when the record has left the database's order too.
void ADatabaseListBox::DeleteRow(int row) {
    if (row < 0 || row >= GetRowCount()) return;
    ++m_rowsSerial;
    m_rows.Erase(static_cast<size_t>(row));
    // The index moves on only when nothing was erased, because an erase brings the next caption to
    // the same index.
    for (size_t i = 0; i < m_captionRows.size();) {
        if (m_captionRows[i] == row) {
            m_captionRows.erase(m_captionRows.begin() + static_cast<long>(i));
            continue;
        }
        if (m_captionRows[i] > row) --m_captionRows[i];
        ++i;
    }
    // A caret on the removed row stays at that number and so lands on the row that followed.
    // Behind the last row it steps back by one, which gives -1 when the list becomes empty.
    if (m_caret > row || m_caret >= GetRowCount()) --m_caret;
    if (m_top > row && m_top > 0) --m_top;
    ForgetLastDrawn();
    if (m_observer) m_observer->OnRowRemoved(row);
}

void ADatabaseListBox::DeleteRows(std::vector<int> rows) {
    const int count = GetRowCount();
    // Invalid and repeated numbers must go before the counting below: `before` relies on a sorted
    // list in which each row stands once.
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    ++m_rowsSerial;
    m_rows.EraseRows(std::vector<size_t>(rows.begin(), rows.end()));
    // How many of the rows removed lay before `row`.
    auto before = [&rows](int row) { return static_cast<int>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin()); };
    std::vector<int> captions;
    for (int row : m_captionRows) {
        if (!std::binary_search(rows.begin(), rows.end(), row)) captions.push_back(row - before(row));
    }
    m_captionRows.swap(captions);
    // With rows 2 and 5 removed, a caret on row 6 has two removed rows before it and moves to 4. A
    // caret on 5 has one before it and also moves to 4, the row that followed.
    if (m_caret >= 0) m_caret = std::min(m_caret - before(m_caret), GetRowCount() - 1);
    m_top = std::max(0, m_top - before(m_top));
    ForgetLastDrawn();
    if (m_observer) m_observer->OnRowRemoved(rows.front());
}

int ADatabaseListBox::GetItemCount(bool withoutCaptions) const {
    int n = GetRowCount();
    if (withoutCaptions) n -= static_cast<int>(m_captionRows.size());
    return n;
}

std::optional<AListRow> ADatabaseListBox::GetRow(int row) const {
    if (row < 0 || row >= GetRowCount()) return std::nullopt;
    const auto at = static_cast<size_t>(row);
    return AListRow{m_rows.Value(at), static_cast<AListRow::Kind>(m_rows.Kind(at))};
}

bool ADatabaseListBox::IsCaption(int row) const {
    return row >= 0 && row < GetRowCount() && m_rows.Kind(static_cast<size_t>(row)) == AListRow::kCaption;
}

// Resolving a position moves the database's current record, so callers must not rely on it staying
// where it was.
double ADatabaseListBox::GetItemRecordId(int row, bool wantCaption) {
    if (row < 0 || row >= GetRowCount()) return 0.0;
    const auto at = static_cast<size_t>(row);
    switch (m_rows.Kind(at)) {
    // Caption 0 gives -1 and caption 3 gives -4, so a wanted caption cannot be mistaken for the 0
    // that means no record.
    case AListRow::kCaption: return wantCaption ? -1.0 - m_rows.Value(at) : 0.0;
    case AListRow::kRecord: return m_rows.Value(at);
    case AListRow::kUnresolved:
        if (m_database &&
            m_database->GoToPosition(static_cast<uint32_t>(m_positionBase + row + 1))) {
            double id = m_database->GetCurrentId();
            if (id != 0.0) {
                m_rows.Set(at, id, AListRow::kRecord);
                return id;
            }
        }
        // The row stays unresolved, so the next call asks the database again.
        return 0.0;
    }
    return 0.0;
}

void ADatabaseListBox::ResolveRow(int row, double id) {
    if (row < 0 || row >= GetRowCount() || id == 0.0) return;
    const auto at = static_cast<size_t>(row);
    if (m_rows.Kind(at) == AListRow::kUnresolved) m_rows.Set(at, id, AListRow::kRecord);
}

// Unlike ResolveSelected this takes every position row, but it uses the same ResolveRun, so rows
// that turn out to hold no record lose their selection here as well.
void ADatabaseListBox::ResolveAll() {
    if (!m_database) return;
    const size_t count = m_rows.Size();
    for (size_t row = 0; row < count;) {
        if (m_rows.Kind(row) != AListRow::kUnresolved) {
            ++row;
            continue;
        }
        size_t stop = row + 1;
        while (stop < count && m_rows.Kind(stop) == AListRow::kUnresolved) ++stop;
        ResolveRun(static_cast<int>(row), static_cast<int>(stop - row));
        row = stop;
    }
}

MString ADatabaseListBox::GetCaptionText(int row) const {
    const std::optional<AListRow> r = GetRow(row);
    if (!r || r->kind != AListRow::kCaption) return MString();
    const MString* text = m_captions.GetStringAt(static_cast<int>(r->value));
    return text ? *text : MString();
}

int ADatabaseListBox::GetSelectedCount() {
    // A select-all or a range also marks caption rows. Clearing them first makes the count
    // comparable with GetItemCount(true).
    for (int row : m_captionRows) m_rows.Select(static_cast<size_t>(row), false);
    return static_cast<int>(m_rows.SelectedCount());
}

bool ADatabaseListBox::GetSel(int row) const {
    return row >= 0 && row < GetRowCount() && m_rows.Selected(static_cast<size_t>(row));
}

void ADatabaseListBox::SetSel(int row, bool select) {
    if (row == -1) {
        m_rows.SelectAll(select);
        // Rows found to hold no record are deselected again by this call.
        if (select && !m_wholeUnresolved) ResolveSelected(0, GetRowCount() - 1);
    } else if (row >= 0 && row < GetRowCount()) {
        const auto at = static_cast<size_t>(row);
        if (select) {
            // Bound to its record now: a row that holds none is not selected.
            if (m_database && m_rows.Kind(at) == AListRow::kUnresolved && GetItemRecordId(row) == 0.0) return;
        } else if (m_rows.Selected(at) && WholeSelectionUnresolved()) {
            // Once one row is taken out, the selection no longer stands for the whole list, so the
            // others must be bound to their records first.
            ResolveSelected(0, GetRowCount() - 1);
        }
        m_rows.Select(at, select);
    } else {
        return;
    }
    Repaint();
}

// Selects first and resolves afterwards, so that a range covering every row can be recognised as a
// whole selection and left unresolved. Deselecting goes the other way round: the whole selection
// is resolved before any row leaves it.
void ADatabaseListBox::SetSelRange(int first, int last, bool select) {
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, GetRowCount() - 1);
    if (first > last) return;
    if (!select && WholeSelectionUnresolved()) ResolveSelected(0, GetRowCount() - 1);
    for (int row = first; row <= last; ++row) m_rows.Select(static_cast<size_t>(row), select);
    if (select && !WholeSelectionUnresolved()) ResolveSelected(first, last);
    Repaint();
}

// Each position row is resolved before it is selected, even if the rows together make up the whole
// list.
void ADatabaseListBox::SelectRows(const std::vector<int>& rows) {
    for (int row : rows) {
        if (row < 0 || row >= GetRowCount()) continue;
        const auto at = static_cast<size_t>(row);
        if (m_database && m_rows.Kind(at) == AListRow::kUnresolved && GetItemRecordId(row) == 0.0) continue;
        m_rows.Select(at, true);
    }
    Repaint();
}

// A caption row that has been deselected makes the counts differ, so only a list selected down to
// its last row passes.
bool ADatabaseListBox::WholeSelectionUnresolved() const {
    return m_wholeUnresolved && m_database && m_rows.Size() > 0 && m_rows.SelectedCount() == m_rows.Size();
}

void ADatabaseListBox::ResolveSelected(int first, int last) {
    if (!m_database || first > last) return;
    const auto end = static_cast<size_t>(last) + 1;
    size_t row = m_rows.NextSelected(static_cast<size_t>(first));
    while (row < end) {
        if (m_rows.Kind(row) != AListRow::kUnresolved) {
            row = m_rows.NextSelected(row + 1);
            continue;
        }
        // Collects neighbouring rows that are both selected and unresolved, so that ResolveRun can
        // read them in one go.
        size_t stop = row + 1;
        while (stop < end && m_rows.Selected(stop) && m_rows.Kind(stop) == AListRow::kUnresolved) ++stop;
        ResolveRun(static_cast<int>(row), static_cast<int>(stop - row));
        row = m_rows.NextSelected(stop);
    }
}

void ADatabaseListBox::ResolveRun(int first, int count) {
    if (count >= kResolveSeekRun) {
        // One read hold for the run, not a lock per statement.
        ABulkReads reads;
        ABulkReads::Hold();
        // The seek places the database on the first row's record, whose id is taken directly. The
        // scan then continues behind it, so it starts filling at first + 1.
        if (m_database->GoToPosition(static_cast<uint32_t>(m_positionBase + first + 1))) {
            const double id = m_database->GetCurrentId();
            if (id != 0.0) m_rows.Set(static_cast<size_t>(first), id, AListRow::kRecord);
            AResolvedRun run;
            run.rows = &m_rows;
            run.next = static_cast<size_t>(first) + 1;
            run.end = static_cast<size_t>(first) + static_cast<size_t>(count);
            const uint16_t fields[1] = {ARecordTable::kId};
            while (run.next < run.end) {
                ABulkReads::Hold();
                // For a run of 20000 rows the seek gives one id, the first scan asks for 16384 and
                // the second for the remaining 3615.
                const auto want = static_cast<uint32_t>(std::min<size_t>(run.end - run.next, kResolveScanRows));
                const int read = m_database->ScanFields(false, fields, 1, want, AResolvedRun::Visit, &run);
                // A failed or short read means the order has no more to give, so asking again
                // would not help; the loop below deals with the rows left over.
                if (read <= 0 || static_cast<uint32_t>(read) < want) break;
            }
        }
    }
    // What a short run holds, and what a read of the order left (a read that failed, rows past
    // its end), is asked row by row; rows that hold no record are not selected.
    for (int row = first; row < first + count; ++row) {
        const auto at = static_cast<size_t>(row);
        if (m_rows.Kind(at) == AListRow::kUnresolved && GetItemRecordId(row) == 0.0) m_rows.Select(at, false);
    }
}

int ADatabaseListBox::GetSelectedRow(int n) const {
    if (n < 0) return -1;
    const size_t row = m_rows.NthSelected(static_cast<size_t>(n));
    // The table answers with an index at or past its size when there is no such row, which becomes
    // -1 here.
    return row < m_rows.Size() ? static_cast<int>(row) : -1;
}

int ADatabaseListBox::NextSelectedRow(int from) const {
    const size_t row = m_rows.NextSelected(static_cast<size_t>(std::max(from, 0)));
    return row < m_rows.Size() ? static_cast<int>(row) : -1;
}

// A row outside the list leaves the caret where it was but still repaints. For -1 ShowRow does
// nothing.
void ADatabaseListBox::SetCaretIndex(int row) {
    if (row >= -1 && row < GetRowCount()) {
        m_caret = row;
        ShowRow(row);
    }
    Repaint();
}

// The row is remembered even while redraw is off; SetRedraw(true) passes it to the observer then.
void ADatabaseListBox::SetTopIndex(int row) {
    if (row < 0 || row >= GetRowCount()) return;
    m_top = row;
    if (m_observer && m_redraw) m_observer->OnTopIndex(row);
}

void ADatabaseListBox::NoteTopIndex(int row) {
    // Row 0 is accepted for an empty list too. While redraw is off, a window's own scrolling must
    // not replace the top row chosen by the code that is filling the list.
    if (m_redraw && row >= 0 && row < std::max(GetRowCount(), 1)) m_top = row;
}

void ADatabaseListBox::ShowRow(int row) {
    if (row < 0 || row >= GetRowCount()) return;
    if (row < m_top) {
        SetTopIndex(row);
    } else if (m_pageRows > 0 && row >= m_top + m_pageRows) {
        // With 10 rows to a page and the top at 20, asking for row 35 sets the top to 26, so that
        // rows 26 to 35 show.
        SetTopIndex(row - m_pageRows + 1);
    }
}

// The switch does not count: the first call with true turns redraw on, however many calls with
// false came before. The observer hears of the rows before the top row, since the top is a number
// within the new rows.
void ADatabaseListBox::SetRedraw(bool on) {
    m_redraw = on;
    if (on && m_observer) {
        m_observer->OnRowsReset();
        m_observer->OnTopIndex(m_top);
    }
}

void ADatabaseListBox::Repaint() {
    if (m_redraw && m_observer) m_observer->OnRepaint();
}

void ADatabaseListBox::GetColumnTexts(double id, MString& t1, MString& t2, MString& t3, MRecord* buffer) {
    t1 = t2 = t3 = "";
    int hit = FindCachedRecord(id);
    if (hit >= 0) {
        const ACachedRecord* entry = GetCachedRecord(hit);
        t1 = entry->m_text1;
        t2 = entry->m_text2;
        t3 = entry->m_text3;
        return;
    }
    // Without a buffer this is a lookup in the cache alone, and a record not found there leaves
    // the texts empty.
    if (!buffer) return;
    bool read = m_database && m_database->ReadMainFields(*buffer, id);
    if (read) {
        // Phones, user fields and addresses cost further reads, so they are fetched only when a
        // configured column shows them.
        if (m_columns.NeedsPhones()) m_database->ReadPhoneNumbers(*buffer);
        if (m_columns.NeedsUserFields()) m_database->ReadFields(*buffer);
        if (m_columns.NeedsAddresses()) m_database->ReadAddresses(*buffer);
        m_columns.BuildTexts(*buffer, t1, t2, t3);
        AddCachedRecord(ACachedRecord(id, t1, t2, t3));
    } else {
        t1 = MString(IDS_LIST_DELETED);
    }
}

void ADatabaseListBox::GetRowTexts(int row, MString& t1, MString& t2, MString& t3) {
    t1 = t2 = t3 = "";
    // Painting reads without anybody asking: a row that cannot be read shows as deleted, and
    // no message comes up that its answer would paint again.
    AQuietReports quiet;
    const std::optional<AListRow> r = GetRow(row);
    if (!r) return;
    if (r->kind == AListRow::kCaption) {
        ForgetLastDrawn();
        t1 = GetCaptionText(row);
        return;
    }
    double id = GetItemRecordId(row);
    if (id == 0.0) return;
    // One record's texts are kept, so asking for the same row repeatedly costs one lookup. A
    // record that could not be read is kept too, until ForgetLastDrawn.
    if (!m_lastDrawnValid || m_lastDrawnId != id) {
        MRecord buffer;
        GetColumnTexts(id, m_lastTexts[0], m_lastTexts[1], m_lastTexts[2], &buffer);
        m_lastDrawnId = id;
        m_lastDrawnValid = true;
    }
    t1 = m_lastTexts[0];
    t2 = m_lastTexts[1];
    t3 = m_lastTexts[2];
}

// Does not repaint; the caller decides when the row is drawn again.
void ADatabaseListBox::DropCachedRecord(double id) {
    ForgetLastDrawn();
    RemoveCachedRecord(id);
}

void ADatabaseListBox::DropCachedTexts() {
    ClearListCache();
    ForgetLastDrawn();
    Repaint();
}

size_t ADatabaseListBox::MemoryBytes() const {
    // Counts reserved capacity, not just the entries in use. Caption texts and the shared text
    // cache are not included.
    return m_rows.MemoryBytes() +
           m_captionRows.capacity() * sizeof(int);
}
