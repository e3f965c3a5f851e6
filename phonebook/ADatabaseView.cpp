/*
 * Decides what the List window shows and ties its rows to the database, the document and the
 * Record window. The list type in the database's settings selects the fill: Refill reads it and
 * builds rows from positions, category groups or the rows already shown. A refill discards the old
 * rows, so KeepSelection runs before it and RestoreSelection after it. User selection goes through
 * OnListSelChange, perhaps a timer, and SyncRecordWindow to the document. m_current is the entry
 * other commands step through, kept apart from the list's caret. Window work is left to the host.
 */
#include "phonebook/ADatabaseView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/ABackupArchive.h"
#include "database/ADBFileSet.h"
#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "database/AFindSpec.h"
#include "database/ARecordTable.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "database/ReportBdeError.h"
#include "foundation/MIniFile.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADeleteSelectionsJob.h"
#include "phonebook/AListCache.h"
#include "phonebook/ARecordIdRanges.h"
#include "phonebook/APhonebookSettings.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {

// A progress window through the platform's progress service, closed when it goes. The loops
// that show one stop when the program's end is asked meanwhile: the list is left as far as it
// got, and the program ends once the command has returned.
class AProgress {
public:
    // With `show` false the object does nothing, so callers can use the same code with or without
    // a window.
    AProgress(bool show, int firstLineId) : m_show(show) {
        if (m_show) TheProgressService().Start(MString(IDS_PRODUCT_NAME).View(), MString(firstLineId).View(), "", false);
    }
    ~AProgress() { Close(); }
    void SetLine(const char* text) {
        if (m_show) TheProgressService().SetLine(1, text);
    }
    void SetPercent(int percent) {
        if (m_show) TheProgressService().SetPercent(percent);
    }
    void Close() {
        if (m_show) TheProgressService().Finish();
        // Clearing the flag keeps the destructor from finishing the progress a second time and
        // turns later SetLine and SetPercent calls into no-ops.
        m_show = false;
    }

private:
    bool m_show;
};

void SortOrderList(ADBOrderList& list) {
    list.GetArray().SetSorted(true, true, true);
    list.GetArray().SetSorted(false, true, false);
}

bool IsAlphaNumeric(uint32_t c) {
    if (c < 128) return std::isalnum(static_cast<int>(c)) != 0;
    return true;  // letters beyond ASCII
}

// Encodes one code point by its size: U+00E9 becomes the two bytes C3 A9, U+20AC the three bytes
// E2 82 AC.
MString Utf8Char(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return MString(s);
}

MString Upper(const MString& text) { return MString(Utf8ToUpper(text.View())); }

}  // namespace

// The plain way to run a job: every step at once, with no window and no cancel. A job that does
// not start counts as done.
bool AListViewHost::RunStepJob(AStepJob& job, const char*, const char*) {
    if (!job.Start()) return true;
    while (job.Step()) {
    }
    return true;
}

ADatabaseView::ADatabaseView() = default;

ADatabaseView::~ADatabaseView() {
    if (m_document) m_document->ClearListView();
}

// Null brings back the built-in host, so calls through m_host need no null check.
void ADatabaseView::SetHost(AListViewHost* host) { m_host = host ? host : &m_defaultHost; }

// The document is set before OnUpdate, because the rebind asks it for the database to list.
void ADatabaseView::OnInitialUpdate(ADatabaseDoc* document) {
    m_database = nullptr;
    m_typed = "";
    m_listType = kListAll;
    m_current = -1;
    m_document = document;
    if (m_document) m_document->SetListView(this);
    OnUpdate(kHintRebind);
}

// The timer is stopped first so that it cannot ask for a record after the database is gone.
// Clearing m_document also keeps the destructor from signing off from the document again.
void ADatabaseView::OnDestroy() {
    m_host->StopSelectionTimer();
    m_showPending = false;
    ClearListCache();
    if (m_document) m_document->ClearListView();
    m_document = nullptr;
    m_database = nullptr;
    m_list.SetDatabase(nullptr);
}

// Any update stops the selection timer. Whether a record was still waiting to be shown is
// remembered, so that the wait can start again after the rows are rebuilt.
void ADatabaseView::OnUpdate(int hint) {
    m_host->StopSelectionTimer();
    const bool showPending = m_showPending;
    m_showPending = false;
    switch (hint) {
    case kHintRebind: Rebind(); break;
    case kHintListChanged: RefillKeepingSelection(true); break;
    case kHintRefillOnly: RefillKeepingSelection(false); break;
    case kHintPinAll: PinEntries(false); break;
    case kHintPinSelected: PinEntries(true); break;
    case kHintRecordsInserted:
        // These lists were built from rows the user had before, so new records do not join them;
        // switching redraw on just has them drawn again.
        if (m_listType == kListResorted || m_listType == kListSelections) {
            m_list.SetRedraw(true);
        } else {
            RefillKeepingSelection(false);
        }
        break;
    default: break;
    }
    // The selection outlives these updates, so the record its caret waited to show still comes
    // (a script that adds a record right after opening a database must not leave the Record
    // window empty beside the selected first line). A rebind makes its own selection.
    if (showPending && hint != kHintRebind) OnListSelChange();
}

// A refill after the records or their types changed (Options, a save, Replace, an import)
// shows the same list again: what the user selected, and the record the Record window and the
// caret stand on, must not be lost with the old rows. A change of list type or order is
// followed by its own selection steps, which replace what was kept.
void ADatabaseView::RefillKeepingSelection(bool reloadColumns) {
    int type = GetDatabaseInt(kListViewType, kListAll);
    // A stored type outside the known range is treated as the whole database.
    if (type < kListRolodex || type > kListQueue) type = kListAll;
    if (type == kListQueue && m_listType == kListQueue) {
        // Its entries stay as they are, and so does their selection.
        Refill(false, true);
        return;
    }
    AKeptSelection kept;
    // Must happen while the old rows still stand, as the ids are read from them. After a change of
    // type nothing is kept.
    if (type == m_listType) kept = KeepSelection();
    if (reloadColumns) m_list.ReloadColumns();
    m_list.SetRedraw(false);
    // Passes false for redrawOff because redraw is already off here. Refill would otherwise switch
    // it on before the selection is back.
    Refill(false, false);
    // A call range found empty turned the list into all records, with a selection of its own.
    if (m_listType == type) RestoreSelection(kept);
    m_list.SetRedraw(true);
    UpdateStatusText();
}

// Writes the selection down as record ids, since row numbers mean nothing after a refill. With
// wholeStaysWhole a full selection is kept as a flag; without it each selected record is listed.
ADatabaseView::AKeptSelection ADatabaseView::KeepSelection(bool wholeStaysWhole) {
    AKeptSelection kept;
    kept.listType = m_listType;
    const int count = m_list.GetRowCount();
    if (!m_database || count == 0) return kept;
    // This call also deselects the caption rows, so that the comparison with the number of records
    // below holds.
    const int selected = m_list.GetSelectedCount();
    const int records = m_list.GetItemCount(true);
    // A whole selection stays whole without reading the record of every row.
    kept.all = wholeStaysWhole && selected > 0 && selected == records;
    if (!kept.all && selected > 0) {
        kept.selected.reserve(static_cast<size_t>(selected));
        const bool positions = m_listType == kListRolodex || m_listType == kListAll || m_listType == kListCalls;
        std::unordered_map<double, int> seen;
        for (int i = 0; i < count; ++i) {
            int nth = 0;
            if (!positions) {
                const std::optional<AListRow> row = m_list.GetRow(i);
                if (!row || row->kind != AListRow::kRecord) continue;
                // Counted for unselected rows too: if a record stands in rows 1 and 7 and only row
                // 7 is selected, the pair kept is its id with 1, its second place.
                nth = seen[row->value]++;
            }
            if (!m_list.GetSel(i)) continue;
            double id = m_list.GetItemRecordId(i);
            if (id != 0.0) kept.selected.emplace_back(id, nth);
        }
    }
    // A caret, current or top row that is a caption or lies outside the list gives 0, which
    // RestoreSelection takes as nothing to find.
    kept.caret = m_list.GetItemRecordId(m_list.GetCaretIndex());
    kept.current = m_list.GetItemRecordId(m_current);
    kept.top = m_list.GetItemRecordId(m_list.GetTopIndex());
    return kept;
}

// Adds to whatever is selected in the refilled list and clears nothing. m_current is reset even
// when the rest is skipped, because its old row number no longer holds.
void ADatabaseView::RestoreSelection(const AKeptSelection& kept) {
    m_current = -1;
    const int count = m_list.GetRowCount();
    if (!m_database || kept.listType != m_listType || count == 0) return;
    // Lists of positions find a record's row by its place in the order; explicit lists by
    // their rows (a record may stand in several category groups: each kept row takes one).
    const bool positions = m_listType == kListRolodex || m_listType == kListAll || m_listType == kListCalls;
    std::unordered_map<double, std::vector<int>> rowsOf;
    if (!positions) {
        for (int i = 0; i < count; ++i) {
            const std::optional<AListRow> row = m_list.GetRow(i);
            if (row && row->kind == AListRow::kRecord) rowsOf[row->value].push_back(i);
        }
    }
    // The record's nth row, or its last when it now has fewer.
    auto rowOf = [&](double id, int nth) {
        if (id == 0.0) return -1;
        if (positions) {
            if (!m_database->GoToId(id)) return -1;
            // With a base of 100, position 103 is row 2. The signed 64-bit sum lets a position
            // before the base come out negative and be refused.
            const int64_t row = static_cast<int64_t>(m_database->GetPosition()) - 1 - m_list.GetPositionBase();
            if (row < 0 || row >= count) return -1;
            // The row must really hold this record: one resolved earlier may be bound to another.
            return m_list.GetItemRecordId(static_cast<int>(row)) == id ? static_cast<int>(row) : -1;
        }
        auto it = rowsOf.find(id);
        if (it == rowsOf.end() || it->second.empty()) return -1;
        return it->second[std::min(static_cast<size_t>(nth), it->second.size() - 1)];
    };
    if (kept.all) {
        m_list.SetSel(-1, true);
    } else if (!kept.selected.empty()) {
        std::vector<int> rows;
        rows.reserve(kept.selected.size());
        for (const auto& [id, nth] : kept.selected) {
            const int row = rowOf(id, nth);
            if (row >= 0) rows.push_back(row);
        }
        m_list.SelectRows(rows);
    }
    // The caret, current and top entry of a record with several rows: its selected one.
    auto entryOf = [&](double id) {
        for (const auto& [kid, nth] : kept.selected)
            if (kid == id) return rowOf(id, nth);
        return rowOf(id, 0);
    };
    const int caret = entryOf(kept.caret);
    const int current = entryOf(kept.current);
    const int top = entryOf(kept.top);
    // The caret goes first because setting it may scroll the list; the kept top row then has the
    // last word.
    if (caret >= 0) m_list.SetCaretIndex(caret);
    if (top >= 0) m_list.SetTopIndex(top);
    m_current = current;
}

// Brings the list in line with changes made by other programs. Returns true only when the refill
// ended in another list type, so the caller knows that the entry it was on has been replaced.
bool ADatabaseView::MeetOtherPrograms() {
    if (!m_database) return false;
    const int type = m_listType;
    const int shownRow = m_current;
    // GetRow is used because it does not resolve. Asking for the id of an unresolved row now could
    // bind it to whichever record has moved to that position.
    const std::optional<AListRow> shown = m_list.GetRow(shownRow);
    const double shownId = shown && shown->kind == AListRow::kRecord ? shown->value : 0.0;
    // A record changed elsewhere shows its new texts once its row is painted again.
    m_list.DropCachedTexts();
    int stands = shownRow;
    if (type == kListRolodex || type == kListAll || type == kListCalls) {
        // Its page or range as it is now: nothing is read for the rows here.
        RefillKeepingSelection(false);
        // A call range that came out empty said so and turned into the whole database, with
        // its first entry selected.
        if (m_listType != type) return true;
    } else {
        stands = RemoveGoneRows(shownRow);
        m_current = stands;
    }
    if (shownId != 0.0 && m_current < 0 && !m_database->SeekId(shownId)) {
        // Gone: the entry after it (or the end of the list) takes its place.
        m_current = std::clamp(stands, 0, m_list.GetRowCount());
    }
    UpdateStatusText();
    return false;
}

// Returns where `row` stands after the removal. With rows 2 and 5 gone, row 6 becomes 4, and row 5
// itself also becomes 4, the entry that followed it. A negative row comes back unchanged.
int ADatabaseView::RemoveGoneRows(int row) {
    std::vector<int> gone;
    {
        ABulkReads reads;
        ABulkReads::Hold();
        std::unordered_map<double, bool> there;
        for (int i = 0; i < m_list.GetRowCount(); ++i) {
            const std::optional<AListRow> r = m_list.GetRow(i);
            if (!r || r->kind != AListRow::kRecord) continue;
            // A record may stand in several category groups; the database is asked once per id and
            // the answer reused.
            auto [it, added] = there.try_emplace(r->value, true);
            if (added) it->second = m_database->SeekId(r->value);
            if (!it->second) gone.push_back(i);
        }
    }
    if (gone.empty()) return row;
    const int before = static_cast<int>(std::lower_bound(gone.begin(), gone.end(), row) - gone.begin());
    // Done after the block above, so the read hold has ended before the observer is told.
    m_list.DeleteRows(gone);
    return row < 0 ? row : row - before;
}

// The list is taken off the old database before the document is asked for the new one. Without a
// document it stays unbound, and Refill then shows an empty list.
void ADatabaseView::Rebind() {
    m_current = -1;
    m_list.SetDatabase(nullptr);
    m_database = nullptr;
    if (m_document) {
        m_list.SetDocument(m_document);
        m_database = m_document->GetListDatabase();
        m_list.SetDatabase(m_database);
    }
    Refill(true, false);
}

void ADatabaseView::RefreshRedraw(bool redrawOff) {
    if (redrawOff) m_list.SetRedraw(true);
}

void ADatabaseView::FillRolodexPage() {
    MString letter = GetDatabaseString(kListViewChar, "A");
    uint32_t count = 0;
    // GetLetterRange gives the 1-based position of the first record, or 0. FillPositions wants the
    // position before it: a first position of 41 with 12 records gives base 40 and rows for
    // positions 41 to 52.
    uint32_t p = m_database->GetLetterRange(letter.GetText(), nullptr, &count);
    m_list.FillPositions(p > 0 ? static_cast<int>(p) - 1 : 0, static_cast<int>(count));
}

// Leaves the list untouched and returns false when no record falls in the range, so the caller
// chooses what to show instead.
bool ADatabaseView::FillCallRange() {
    CalTime from = ReadListDate(kListDateFrom);
    // RecordChanged tests a record against the same two limits; a change to one must be made in
    // the other.
    CalTime thru = ReadListDate(kListDateThru) + RelTime(3, 1);
    uint32_t count = 0;
    uint32_t p = m_database->GetNextCallRange(static_cast<int32_t>(from.GetTime()),
                                              static_cast<int32_t>(thru.GetTime()), &count);
    if (count == 0) return false;
    m_list.FillPositions(p > 0 ? static_cast<int>(p) - 1 : 0, static_cast<int>(count));
    return true;
}

// Builds the rows for the stored list type. `first` marks a newly bound database. `redrawOff`
// makes this call switch redraw off and on itself; a caller that has already switched it off
// passes false.
void ADatabaseView::Refill(bool first, bool redrawOff) {
    m_caption = MString(IDS_LIST_CAPTION);
    if (redrawOff) m_list.SetRedraw(false);
    if (!m_database) {
        m_list.ResetContent();
    } else {
        int type = GetDatabaseInt(kListViewType, kListAll);
        if (first) {
            // These three types live on rows already in the list, and a newly bound database has
            // none, so the stored type falls back to the whole database.
            if (type == kListResorted || type == kListSelections || type == kListQueue) {
                type = kListAll;
                SetDatabaseInt(kListViewType, kListAll);
            }
            m_list.ReloadColumns();
        }
        m_listType = type;
        // The whole database and a call range are the same set of records when filled again
        // (other lists hold records, not positions); a Rolodex page may turn into another
        // letter's, where only the records selected on this one may stay selected.
        m_list.SetWholeSelectionUnresolved(type != kListRolodex);
        switch (type) {
        case kListRolodex:
            m_caption = MString(IDS_LIST_ROLODEX);
            FillRolodexPage();
            break;
        case kListCategories: {
            // FillCategoryList appends group after group, so the old rows must be cleared here.
            m_list.ResetContent();
            FillCategoryList();
            m_caption = MString(IDS_LIST_CATEGORIES);
            MString result = GetDatabaseString(kListViewResult);
            if (!result.IsEmpty()) m_caption += ":" + result;
            break;
        }
        case kListCalls:
            if (FillCallRange()) {
                m_caption = MString(IDS_LIST_CALLS);
            } else {
                ShowPrompt(MString(IDS_LIST_NO_CALLS).View(), MB_OK);
                // The type is stored before the reload, because a refill reads it again and would
                // otherwise find the empty call range once more. With a document the reload is
                // left to it and this call ends.
                SetDatabaseInt(kListViewType, kListAll);
                RefreshRedraw(redrawOff);
                if (m_document) {
                    m_document->ReloadListView(kHintListChanged);
                    return;
                }
                m_listType = kListAll;
                m_list.FillPositions(0, static_cast<int>(m_database->GetRecordCount()));
            }
            break;
        case kListResorted:
        case kListSelections: {
            ADBOrderList list;
            MStringArray captions;
            // The order list is built from the rows now showing, so it must be complete before
            // FillFromOrderList clears them. The captions stay empty, which gives plain record
            // rows.
            BuildReorderedList(list, type == kListSelections);
            m_list.FillFromOrderList(&captions, list);
            break;
        }
        // The queue's rows are not made here; what the list holds stays.
        case kListQueue: break;
        default:
            m_listType = kListAll;
            m_list.FillPositions(0, static_cast<int>(m_database->GetRecordCount()));
            break;
        }
    }
    RefreshRedraw(redrawOff);
    UpdateStatusText();
    m_host->SetCaption(m_caption.GetText());
}

// Appends the chosen categories in one of three ways. "Summary" makes one group of the records
// found in the categories, each once. "Union" makes one group of the records that are in every one
// of them. Otherwise each category gets its own group, and a record may appear several times.
void ADatabaseView::FillCategoryList() {
    if (!m_document || !m_database) return;
    AWaitCursor wait;
    MString mode = GetDatabaseString(kListViewResult);
    AMainWindowHold hold(*m_host);
    MStringArray names;
    names.Append(m_document->GetChosenCategories());
    // With nothing chosen, every category is listed, and the stored mode goes back to one group
    // per category.
    if (names.GetSize() == 0) {
        mode = "Normal";
        SetDatabaseString(kListViewResult, "Normal");
        m_database->GetCategoryNames(names);
    }
    int n = names.GetSize();
    AProgress progress(n > 0, IDS_LOADING_CATEGORIES);
    // The members' links and positions are read under one read hold, not a lock per row.
    ABulkReads reads;
    auto name = [&](int i) { return names.GetStringAt(i)->GetText(); };
    if (mode == "Summary") {
        ADBOrderList list;
        MString caption;
        for (int i = 0; i < n && !ProgramEndRequested(); ++i) {
            progress.SetLine(name(i));
            progress.SetPercent(i * 90 / n);
            m_database->GetCategoryRecords(name(i), list);
            if (i > 0) caption += ",";
            caption += name(i);
        }
        SortOrderList(list);
        // Compares neighbours only, so it relies on the sort just above. Running from the end
        // keeps a removal from shifting entries still to be compared.
        for (int i = list.GetCount() - 2; i >= 0; --i)
            if (list.GetAt(i)->m_id == list.GetAt(i + 1)->m_id) list.GetArray().RemoveAt(i + 1);
        progress.SetPercent(100);
        // SortResultList opens a progress window of its own, so this one is closed first.
        progress.Close();
        SortResultList(list, true);
        m_list.AddGroup(caption.GetText(), list);
    } else if (mode == "Union") {
        ADBOrderList list;
        MString caption;
        if (n > 0) {
            progress.SetLine(name(0));
            m_database->GetCategoryRecords(name(0), list);
            caption = name(0);
        }
        for (int j = 1; j < n && !ProgramEndRequested(); ++j) {
            progress.SetLine(name(j));
            progress.SetPercent(j * 100 / n);
            // The category's number is looked up once here rather than for each record in the loop
            // below.
            int16_t number = m_database->FindCategory(name(j));
            caption += ",";
            caption += name(j);
            // Starts from the first category's records and strikes those missing from this one.
            // Going backwards keeps the remaining indexes valid after a removal.
            for (int k = list.GetCount() - 1; k >= 0; --k) {
                double id = list.GetAt(k)->m_id;
                if (id != 0.0 && !m_database->IsInCategory(id, number)) list.GetArray().RemoveAt(k);
            }
        }
        progress.SetPercent(100);
        progress.Close();
        SortResultList(list, true);
        m_list.AddGroup(caption.GetText(), list);
    } else {
        for (int i = 0; i < n && !ProgramEndRequested(); ++i) {
            progress.SetLine(name(i));
            progress.SetPercent(i * 100 / n);
            ADBOrderList list;
            m_database->GetCategoryRecords(name(i), list);
            SortResultList(list, false);
            m_list.AddGroup(name(i), list);
        }
        progress.SetPercent(100);
        progress.Close();
    }
}

// Collects the shown records with their positions in the database's current order and sorts by
// them. Captions and rows without a record give id 0 and are skipped, and so is a record that
// GoToId cannot find.
void ADatabaseView::BuildReorderedList(ADBOrderList& list, bool selectionsOnly) {
    if (!m_database) return;
    AMainWindowHold hold(*m_host);
    AProgress progress(true, IDS_SORTING_RECORDS);
    ABulkReads reads;
    int count = m_list.GetRowCount();
    for (int i = 0; i < count && !ProgramEndRequested(); ++i) {
        if (selectionsOnly && !m_list.GetSel(i)) continue;
        double id = m_list.GetItemRecordId(i);
        if (id == 0.0) continue;
        progress.SetPercent(i * 90 / count);
        if (m_database->GoToId(id))
            list.Add(ADBOrderRecord(0, static_cast<int32_t>(m_database->GetPosition()), id));
    }
    SortOrderList(list);
    progress.SetPercent(100);
}

namespace {
// The members of a result list by id, each with its entry's index, for a scan of the order
// to place them.
struct SortResultPlaces {
    std::vector<std::pair<double, int>> members;  // sorted by id
    ADBOrderList* list = nullptr;
    uint32_t base = 0;  // the position of the scan's first row before this run, less one

    // Called for each record of the scan. Rows count from 0 within a run, so after a first run of
    // 16384 the next row 0 is position 16385. An id that is listed several times has each of its
    // entries placed.
    static void Visit(void* context, uint32_t row, const DbiScanValue* values) {
        auto* self = static_cast<SortResultPlaces*>(context);
        // Members are sorted by id and then by index, but the search compares ids alone, so it
        // finds every entry of the record.
        auto range = std::equal_range(self->members.begin(), self->members.end(), std::make_pair(values[0].number, 0),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = range.first; it != range.second; ++it) {
            self->list->GetAt(it->second)->m_key2 = static_cast<int32_t>(self->base + row + 1);
        }
    }
};

// Places the members by one read of every id in the list's order, in runs: for a list that
// holds a good share of the records, cheaper than a seek and a position per member. False
// when the order could not be read (the caller places them one by one).
bool PlaceResultsByScan(ADatabase& database, ADBOrderList& list, AProgress& progress) {
    SortResultPlaces places;
    places.list = &list;
    const int count = list.GetCount();
    places.members.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) places.members.emplace_back(list.GetAt(i)->m_id, i);
    std::sort(places.members.begin(), places.members.end());
    const uint32_t total = database.GetRecordCount();
    const uint16_t fields[1] = {ARecordTable::kId};
    constexpr uint32_t kRun = 16384;
    // Only the first pass starts the scan anew; later ones continue where the last run ended. A
    // request to end the program leaves the loop and still returns true, so the caller does not
    // begin again member by member.
    for (bool first = true; !ProgramEndRequested(); first = false) {
        ABulkReads::Hold();
        const int read = database.ScanFields(first, fields, 1, kRun, SortResultPlaces::Visit, &places);
        if (read < 0) return false;
        places.base += static_cast<uint32_t>(read);
        // The count may have grown since it was read, so the share is capped; the last tenth of
        // the bar is left for the sort.
        if (total > 0) progress.SetPercent(static_cast<int>(std::min<uint64_t>(places.base, total) * 90 / total));
        if (static_cast<uint32_t>(read) < kRun) break;
    }
    return true;
}
}  // namespace

// Puts a result list into the order of the database by writing each member's position into m_key2
// and sorting. With 15000 records a list of 1000 is placed by a scan, as 16000 reaches the count;
// with 20000 records each member is sought.
void ADatabaseView::SortResultList(ADBOrderList& list, bool showProgress) {
    if (list.GetCount() == 0 || !m_database) return;
    AMainWindowHold hold(*m_host);
    AProgress progress(showProgress, IDS_SORTING_RECORDS);
    // Each member's position is read under one read hold, not a lock per row.
    ABulkReads reads;
    int count = list.GetCount();
    // A seek and a position per member cost about as much as reading the ids of a dozen
    // records in order: a list beyond a sixteenth of the records is placed by one scan.
    const bool scanned = static_cast<uint64_t>(count) * 16 >= m_database->GetRecordCount() &&
                         PlaceResultsByScan(*m_database, list, progress);
    for (int i = 0; i < count && !scanned && !ProgramEndRequested(); ++i) {
        progress.SetPercent(i * 90 / count);
        ADBOrderRecord* entry = list.GetAt(i);
        if (m_database->GoToId(entry->m_id)) entry->m_key2 = static_cast<int32_t>(m_database->GetPosition());
    }
    SortOrderList(list);
    progress.SetPercent(100);
}

// Shows a finished result with only its first record selected. The type is set in the view and not
// in the stored settings.
void ADatabaseView::ShowResultList(const ADBOrderList& list) {
    m_list.FillFromOrderList(nullptr, list);
    m_listType = kListResorted;
    m_list.SetSel(-1, false);
    UpdateStatusText();
    if (m_list.GetRowCount() > 0) {
        m_list.SetTopIndex(0);
        m_list.SetCaretIndex(0);
        m_list.SetSel(0, true);
        UpdateStatusText();
    }
    OnListSelChange();
}

void ADatabaseView::ShowFoundList(const ADBOrderList& list) {
    m_list.FillFromOrderList(nullptr, list);
    m_listType = kListResorted;
    // Every found record stays selected, so that the next command acts on all of them.
    m_list.SetSel(-1, true);
    UpdateStatusText();
    // The search emptied the Record window before it ran; it follows the first found record,
    // which is the list's current entry now.
    m_current = -1;
    if (m_list.GetRowCount() > 0) {
        m_list.SetTopIndex(0);
        m_list.SetCaretIndex(0);
        m_current = 0;
    }
    OnListSelChange();
}

// Reads month/day/year, so "3/5/2024" is day 5 of month 3. An empty text, fewer than three parts
// or a date that CalTime refuses gives today at midnight.
CalTime ADatabaseView::ReadListDate(const char* key) {
    CalTime now;
    CalTime date(0, 0, 0, now.GetDay(), now.GetMonth(), now.GetYear());
    MString text = GetDatabaseString(key);
    if (text.IsEmpty()) return date;
    MStringArray parts;
    parts.SplitString(text.GetText(), '/');
    if (parts.GetSize() < 3) return date;
    int month = std::atoi(parts.GetStringAt(0)->GetText());
    int day = std::atoi(parts.GetStringAt(1)->GetText());
    int year = std::atoi(parts.GetStringAt(2)->GetText());
    // CalTime windows a two-digit year; four-digit years are taken as they are.
    CalTime parsed;
    if (parsed.Set(0, 0, 0, day, month, year)) return parsed;
    return date;
}

void ADatabaseView::WriteListDate(const char* key, const CalTime& date) {
    char text[32];
    // Same order of parts as ReadListDate expects; the two must change together.
    std::snprintf(text, sizeof text, "%d/%d/%04d", date.GetMonth(), date.GetDay(), date.GetYear());
    SetDatabaseString(key, text);
}

void ADatabaseView::ShowDatesAgain() {
    // The cache keeps the rows' texts as they were written: they are written anew when drawn.
    m_list.DropCachedTexts();
}

// Brings the list up to date after one record was written. Position lists are filled again, since
// the change may have moved the record in the order; other lists only lose its cached texts. With
// `select` the record is selected and becomes the current entry if it still has a row.
void ADatabaseView::RecordChanged(double id, bool select) {
    int index = -1;
    m_list.SetRedraw(false);
    m_list.DropCachedRecord(id);
    // Lists of positions are filled again below: the selection and the current entry go
    // with their records, not with the rows they stood on.
    const bool refills = m_listType == kListRolodex || m_listType == kListAll || m_listType == kListCalls;
    AKeptSelection kept;
    // A Rolodex page may change to another letter's, where a whole selection is not whole.
    if (m_database && refills) kept = KeepSelection(m_listType != kListRolodex);
    if (m_database) {
        if (m_listType == kListRolodex) {
            MRecord record;
            m_database->ReadMainFields(record, id);
            const MString initial = m_database->GetSortInitial(record);
            // The page follows the record: if its sort initial has changed, the page of the new
            // letter is shown.
            SetDatabaseString(kListViewChar, initial.GetText());
            FillRolodexPage();
            index = FindListIndex(id, 0);
            m_host->SetAlphabetBar(initial.View());
        } else if (m_listType == kListAll) {
            m_list.FillPositions(0, static_cast<int>(m_database->GetRecordCount()));
            index = FindListIndex(id, 0);
        } else if (m_listType == kListCalls) {
            MRecord record;
            m_database->ReadMainFields(record, id);
            record.SetIgnoreRights(1);
            int64_t next = record.GetNextCall();
            CalTime from = ReadListDate(kListDateFrom);
            CalTime thru = ReadListDate(kListDateThru) + RelTime(3, 1);
            // A record without a next call, or with one outside the limits, no longer belongs to
            // the range, so its row goes and nothing is selected for it.
            if (next == 0 || next < from.GetTime() || next > thru.GetTime()) {
                int row = FindListIndex(id, 0);
                if (row >= 0) m_list.DeleteRow(row);
            } else if (FillCallRange()) {
                index = FindListIndex(id, 0);
            }
        }
        if (refills) RestoreSelection(kept);
    }
    // Comes after RestoreSelection, so the changed record has the last word over the kept top row
    // and current entry.
    if (select && index >= 0) {
        m_list.SetTopIndex(index);
        m_list.SetSel(index, true);
        m_current = index;
    }
    m_list.SetRedraw(true);
    UpdateStatusText();
}

// Goes to the next letter that has records, as found from `record`. With none left, or one sorting
// after "Z", a Rolodex list turns to its ">" page and the last row is selected. True is returned
// in every case, even when the save question stops the move.
bool ADatabaseView::NextLetter(MRecord& record) {
    MString letter;
    bool found = m_database && m_database->FindNextLetter(record, letter);
    if (found && !letter.IsEmpty()) {
        letter = Upper(letter);
        SetDatabaseString(kListViewChar, letter.GetText());
        if (letter.Compare("Z") <= 0) {
            // Locate takes its text from m_typed, so the letter is handed over there as if it had
            // been typed.
            m_typed = letter;
            Locate();
            return true;
        }
    }
    if (m_document && !m_document->SaveModified()) return true;
    if (m_listType == kListRolodex) {
        SetDatabaseString(kListViewChar, ">");
        Refill(false, true);
    }
    SelectOnly(m_list.GetRowCount() - 1);
    OnListSelChange();
    return true;
}

// The counterpart of NextLetter towards the start: with no earlier letter a Rolodex list turns to
// its "<" page and the first row is selected.
bool ADatabaseView::PreviousLetter(MRecord& record) {
    MString letter;
    bool found = m_database && m_database->FindPreviousLetter(record, letter);
    if (found && !letter.IsEmpty()) {
        m_typed = Upper(letter);
        Locate();
        return true;
    }
    if (m_document && !m_document->SaveModified()) return true;
    if (m_listType == kListRolodex) {
        SetDatabaseString(kListViewChar, "<");
        Refill(false, true);
    }
    SelectOnly(0);
    OnListSelChange();
    return true;
}

MString ADatabaseView::UpdateStatusText() {
    MString text;
    // Asked first because it takes captions out of the selection, so the selected number cannot
    // count them beside the entries.
    int selected = m_list.GetSelectedCount();
    int entries = m_list.GetItemCount(true);
    if (m_listType == kListAll) {
        text.Format(MString(IDS_STATUS_SELECTED).GetText(), static_cast<long>(selected), static_cast<long>(entries));
    } else if (m_database) {
        text.Format(MString(IDS_STATUS_SELECTED_DB).GetText(), static_cast<long>(selected),
                    static_cast<long>(entries), static_cast<long>(m_database->GetRecordCount()));
    }
    m_host->SetStatusText(text.GetText());
    return text;
}

// ---- selection and the Record window ----

void ADatabaseView::OnListSelChange() {
    if (m_list.GetRowCount() == 0) return;
    m_showPending = m_host->StartSelectionTimer();
    if (!m_showPending) SyncRecordWindow();
}

void ADatabaseView::SyncRecordWindow() {
    m_host->StopSelectionTimer();
    m_showPending = false;
    int caret = m_list.GetCaretIndex();
    // A caret on an unselected row, as after a deselecting click, changes only the status text.
    if (caret < 0 || !m_list.GetSel(caret)) {
        UpdateStatusText();
        return;
    }
    ShowCaretRecord(caret, false);
}

void ADatabaseView::OnListDblClk() {
    m_host->StopSelectionTimer();
    m_showPending = false;
    int caret = m_list.GetCaretIndex();
    if (caret < 0) return;
    ShowCaretRecord(caret, true);
}

// The caret line's record goes to the Record window (after its save question) and its line
// stays selected; a record that can no longer be read is dropped from the cache.
void ADatabaseView::ShowCaretRecord(int caret, bool focus) {
    double id = m_list.GetItemRecordId(caret);
    if (m_document && id != 0.0 && m_document->SaveRecordWindow()) {
        // The save just before may have changed the rows, so the record is looked up again. The
        // search begins one row early in case a removed row has moved it up by one.
        int index = FindListIndex(id, caret - 1);
        if (m_document->ShowRecordInRecordWindow(id, focus)) {
            if (index >= 0 && !m_list.GetSel(index)) {
                m_list.SetTopIndex(index);
                m_list.SetSel(index, true);
            }
            m_current = index;
        } else {
            // Without its cached texts the row is read again when drawn; switching redraw on makes
            // the observer draw it.
            m_list.DropCachedRecord(id);
            m_list.SetRedraw(true);
        }
    }
    UpdateStatusText();
}

void ADatabaseView::SelectOnly(int row) {
    m_list.SetSel(-1, false);
    UpdateStatusText();
    // Callers pass the row count less one for the last row, which is -1 for an empty list; nothing
    // is selected then.
    if (m_list.GetRowCount() > 0 && row >= 0) {
        m_list.SetTopIndex(row);
        m_list.SetCaretIndex(row);
        m_list.SetSel(row, true);
    }
}

void ADatabaseView::OnListSelectAll() {
    m_list.SetSel(-1, true);
    UpdateStatusText();
}

void ADatabaseView::OnListDeselectAll() {
    m_list.SetSel(-1, false);
    UpdateStatusText();
}

void ADatabaseView::OnListSelectRange() {
    int from = 1, to = m_list.GetRowCount();
    bool keep = false;
    if (m_host->RunSelectRange(m_list.GetRowCount(), from, to, keep)) SelectRange(from, to, keep);
}

// Takes entries counted from 1, both ends included: 3 to 5 selects rows 2 to 4. Ends outside the
// list are pulled in, and a range that is then empty selects nothing.
void ADatabaseView::SelectRange(int from, int to, bool keep) {
    m_list.SetRedraw(false);
    if (!keep) m_list.SetSel(-1, false);
    if (to > m_list.GetRowCount()) to = m_list.GetRowCount();
    if (from < 1) from = 1;
    if (from <= to) m_list.SetSelRange(from - 1, to - 1, true);
    m_list.SetRedraw(true);
    UpdateStatusText();
}

// ---- type-ahead and Locate ----

void ADatabaseView::OnChar(uint32_t c) {
    if (c < 32) return;
    if (c == '<') {
        OnListFirst();
    } else if (c == '>') {
        OnListLast();
    } else if (IsAlphaNumeric(c)) {
        m_typed = Upper(Utf8Char(c));
        Locate();
    }
}

void ADatabaseView::OnCharToItem(uint32_t c) {
    switch (c) {
    case '\t':
    case 27: return;
    case '\b': {
        if (m_typed.IsEmpty()) return;
        // Remove the last character (whole UTF-8 sequence).
        int n = m_typed.GetLength() - 1;
        while (n > 0 && (static_cast<unsigned char>(m_typed[n]) & 0xC0) == 0x80) --n;
        // For "A" followed by a two-byte letter, n starts at 2 on the trailing byte and steps back
        // to 1 on the leading byte, so the whole letter is cut and "A" stays.
        m_typed.Truncate(n);
        OnListLocate();
        return;
    }
    case '\r':
        if (!m_typed.IsEmpty()) Locate();
        else OnListDblClk();
        return;
    default:
        m_typed += Utf8Char(c);
        OnListLocate();
    }
}

void ADatabaseView::OnListLocate() {
    MString text = Upper(m_typed);
    // Cleared before the host asks, so a cancelled edit leaves nothing behind to be located later.
    m_typed = "";
    if (m_host->EditLocateText(text)) {
        m_typed = text;
        if (!m_typed.IsEmpty()) {
            m_host->RepaintMainWindow();
            Locate();
        }
    }
}

// Finds the record for m_typed in the way the list type allows: by page and position in a Rolodex
// list, by position in the whole database, and by a text search through the rows otherwise.
// m_typed is used up even when the save question stops the search.
void ADatabaseView::Locate() {
    AWaitCursor wait;
    m_list.SetRedraw(false);
    if (!m_typed.IsEmpty() && (!m_document || m_document->SaveModified()) && m_database) {
        MString text = Upper(m_typed);
        SetDatabaseString(kListViewChar, text.GetText());
        if (m_listType == kListRolodex) {
            uint32_t count = 0;
            uint32_t p = m_database->GetLetterRange(text.GetText(), nullptr, &count);
            // The rows are replaced by the letter's page first; the position found below is one of
            // the whole order, so ShowRecord looks for the record's row on this page.
            m_list.FillPositions(p > 0 ? static_cast<int>(p) - 1 : 0, static_cast<int>(count));
            if (count > 0) {
                uint32_t at = m_database->Locate(text.GetText());
                if (at == 0) {
                    SelectOnly(0);
                    OnListSelChange();
                } else if (m_database->GoToPosition(at) && ShowRecord(m_database->GetCurrentId(), true)) {
                    SyncRecordWindow();
                }
            }
            m_host->SetAlphabetBar(Utf8FirstChar(text.View()));
        } else if (m_listType == kListAll) {
            uint32_t at = m_database->Locate(text.GetText());
            if (at == 0) {
                SelectOnly(0);
                OnListSelChange();
            } else {
                m_list.SetSel(-1, false);
                UpdateStatusText();
                // In a list of the whole database position n is row n - 1, so no search through
                // the rows is needed.
                int row = static_cast<int>(at) - 1;
                m_list.SetTopIndex(row);
                m_list.SetCaretIndex(row);
                m_list.SetSel(row, true);
                SyncRecordWindow();
            }
        } else {
            AFindSpec spec;
            spec.m_findText = text;
            spec.m_fieldCode = 0;
            spec.m_flags = AFindSpec::kCurrentList | AFindSpec::kFindNext | AFindSpec::kKeepSelections;
            // Starting behind the current entry lets a repeated search move on to the next match.
            // Past the last row FindInList starts again at row 0.
            spec.m_resumeListPos = m_current + 1;
            FindInList(spec);
        }
    }
    m_typed = "";
    m_list.SetRedraw(true);
    UpdateStatusText();
}

// Searches every row once, going round the end: with 10 rows and a start at 7 the order is 7, 8,
// 9, 0 to 6. A negative start means the caret. Returns the row found, or -1 after a beep; rows
// already selected stay selected.
int ADatabaseView::FindInList(const AFindSpec& spec) {
    int count = m_list.GetRowCount();
    int start = spec.m_resumeListPos;
    if (start < 0) start = m_list.GetCaretIndex();
    if (start < 0 || start >= count) start = 0;
    MRecord record;
    for (int k = 0; k < count && m_database; ++k) {
        int row = (start + k) % count;
        double id = m_list.GetItemRecordId(row);
        if (id == 0.0) continue;
        if (!m_database->ReadMainFields(record, id)) continue;
        record.LoadTypeNames(*m_database);
        int position = 0;
        if (record.FindText(m_database, spec, (spec.m_flags & AFindSpec::kNegate) != 0, 0, nullptr, nullptr,
                            nullptr, &position)) {
            // Leaves the row above the match in view: a match in row 5 puts row 4 on top.
            m_list.SetTopIndex(row <= 1 ? 0 : row - 1);
            m_list.SetCaretIndex(row);
            m_list.SetSel(row, true);
            SyncRecordWindow();
            return row;
        }
    }
    MessageBeep(0);
    return -1;
}

// In a Rolodex list the "<" page must be filled before row 0 is selected; other lists keep their
// rows.
void ADatabaseView::OnListFirst() {
    if (m_document && !m_document->SaveModified()) return;
    if (m_listType == kListRolodex) {
        SetDatabaseString(kListViewChar, "<");
        Refill(false, true);
    }
    SelectOnly(0);
    OnListSelChange();
}

void ADatabaseView::OnListLast() {
    if (m_document && !m_document->SaveModified()) return;
    if (m_listType == kListRolodex) {
        SetDatabaseString(kListViewChar, ">");
        Refill(false, true);
    }
    // The row count is read after the refill, so this is the last row of the new page.
    SelectOnly(m_list.GetRowCount() - 1);
    OnListSelChange();
}

// ---- commands ----

void ADatabaseView::OnListDeleteSelections() {
    if (CurrentRights().IsReadOnly()) return;
    if (m_document && !m_document->SaveModified()) return;
    if (!m_database || m_list.GetSelectedCount() == 0) return;
    bool deleted = false;
    std::vector<double> failed;
    if (ShowPrompt(MString(IDS_DELETE_SELECTED_ASK).View(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        m_database->SetEditMode(3);
        m_list.SetRedraw(false);
        ADeleteSelectionsJob job(*m_database, m_list);
        deleted = m_host->RunStepJob(job, MString(IDS_DELETE_CAPTION).GetText(),
                                     MString(IDS_DELETING_SELECTED).GetText());
        // A Cancel leaves the group in flight: what it deleted stays deleted.
        job.Finish();
        // Read after Finish, when the job has closed its last group of deletions.
        failed = job.GetFailedIds();
        m_list.SetRedraw(true);
        m_database->SetEditMode(0);
    }
    if (m_document) m_document->UpdateAllViews(kHintRecordsDeleted);
    int caret = m_list.GetCaretIndex();
    if (deleted && caret >= 0 && m_list.GetRowCount() > 0) {
        int row = caret + 1 < m_list.GetRowCount() ? caret + 1 : m_list.GetRowCount() - 1;
        // When some records could not be deleted the selection is left alone, so that they stay
        // marked.
        if (failed.empty()) m_list.SetSel(-1, false);
        m_list.SetCaretIndex(row);
        m_list.SetSel(row, true);
        SyncRecordWindow();
    } else {
        UpdateStatusText();
    }
    if (!failed.empty()) {
        // Records another user holds stay; the user learns how many.
        MString text;
        text.Format(MString(IDS_DELETE_NOT_DONE).GetText(), static_cast<long>(failed.size()));
        ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    }
}

void ADatabaseView::OnViewRecentCategories() {
    SetDatabaseInt(kListViewType, kListCategories);
    if (m_document && m_document->SaveRecordWindow()) m_document->ReloadListView(kHintListChanged);
}

void ADatabaseView::OnViewAllCategories() {
    if (!m_document || !m_document->SaveRecordWindow()) return;
    SetDatabaseInt(kListViewType, kListCategories);
    if (m_database) {
        MStringArray names;
        m_database->GetCategoryNames(names);
        // The full list of names is stored as the chosen categories before the reload, which then
        // fills from the settings.
        names.SaveProfileSection(&theIniFile, CategoryListSection().GetText());
    }
    m_document->ReloadListView(kHintListChanged);
}

void ADatabaseView::OnViewByLastName() {
    if (!m_document || !m_document->SaveRecordWindow()) return;
    // Type and sort order are both stored before the reload, since the refill takes them from the
    // settings.
    SetDatabaseInt(kListViewType, kListAll);
    SetDatabaseInt(kListViewIndex, kSortName);
    m_document->ReloadListView(kHintListChanged);
}

void ADatabaseView::OnViewByCompany() {
    if (!m_document || !m_document->SaveRecordWindow()) return;
    SetDatabaseInt(kListViewType, kListAll);
    SetDatabaseInt(kListViewIndex, kSortCompany);
    m_document->ReloadListView(kHintListChanged);
}

void ADatabaseView::OnViewPendingCalls() {
    if (m_document && m_document->SaveRecordWindow()) m_document->OnViewPendingCalls();
}

void ADatabaseView::OnListView() {
    if (m_document && m_document->SaveRecordWindow()) m_document->OnChooseListView();
}

AListCommandState ADatabaseView::GetCommandState() {
    // Asked over and over for the bars and menus: what cannot be read disables, and says nothing.
    AQuietReports quiet;
    AListCommandState s;
    s.database = m_database != nullptr;
    s.rows = m_list.GetItemCount(false);
    s.selected = m_list.GetSelectedCount();
    s.clipboardHasRecords = m_host->ClipboardHasRecords();
    return s;
}

std::function<void(ADatabaseView&)> ADatabaseView::theAddressCopy;

bool ADatabaseView::IsCommandEnabled(int id) {
    // The copying of addresses is supplied from outside through this static function; until one is
    // set the command stays disabled.
    if (id == kCmdCopyAddresses && !theAddressCopy) return false;
    return IsListCommandEnabled(id, GetCommandState(), CurrentRights());
}

bool ADatabaseView::IsPopupItemEnabled(int id) {
    return IsListPopupItemEnabled(id, GetCommandState(), CurrentRights());
}

// ---- entry services ----

int ADatabaseView::FindListIndex(double id, int start) {
    int count = m_list.GetRowCount();
    // The row count must match the record count: after an addition or removal that the list has
    // not taken in, a position no longer names the row.
    if (m_listType == kListAll && m_database &&
        static_cast<uint32_t>(count) == m_database->GetRecordCount() && m_database->GoToId(id)) {
        uint32_t p = m_database->GetPosition();
        if (p >= 1 && p <= static_cast<uint32_t>(count)) {
            // Its row holds it now: selecting the row need not read the order again.
            m_list.ResolveRow(static_cast<int>(p) - 1, id);
            return static_cast<int>(p) - 1;
        }
    }
    for (int i = start < 0 ? 0 : start; i < count; ++i)
        if (m_list.GetItemRecordId(i) == id) return i;
    return -1;
}

// Returns false and changes nothing when the record has no row. Without `select` the existing
// selection is kept and only the top, caret and current entry move.
bool ADatabaseView::ShowRecord(double id, bool select) {
    AWaitCursor wait;
    int index = FindListIndex(id, 0);
    if (index < 0) return false;
    if (select) m_list.SetSel(-1, false);
    m_list.SetTopIndex(index);
    m_list.SetCaretIndex(index);
    if (select) m_list.SetSel(index, true);
    m_current = index;
    UpdateStatusText();
    return true;
}

void ADatabaseView::SelectRecordList(const ADBKeyList& ids) {
    const int n = ids.GetCount();
    // The list's last id first: the caret ends on its first id's row.
    SelectRecordIds(static_cast<size_t>(n), n > 0 ? ids.GetAt(0)->m_id : 0.0,
                    [&](const std::function<bool(double)>& each) {
                        for (int k = n - 1; k >= 0; --k)
                            if (!each(ids.GetAt(k)->m_id)) return;
                    });
}

void ADatabaseView::SelectRecordList(const ARecordIdRanges& ids) {
    // The highest id first: the caret ends on the lowest id's row.
    SelectRecordIds(ids.GetCount(), ids.GetFirst(), [&](const std::function<bool(double)>& each) {
        const auto& runs = ids.GetRuns();
        // Runs and ids are both taken backwards: runs 5 to 7 and 10 to 11 are visited as 11, 10,
        // 7, 6, 5.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            for (int64_t id = run->last; id >= run->first; --id)
                if (!each(static_cast<double>(id))) return;
    });
}

// Selects n records in addition to what is already selected. `visit` hands over the ids one by one
// and stops when told false. The last id found leaves the caret and m_current on its row, so the
// order of the visit decides where they end.
void ADatabaseView::SelectRecordIds(size_t n, double caretId,
                                    const std::function<void(const std::function<bool(double)>&)>& visit) {
    AProgress progress(true, IDS_SELECTING_RECORDS);
    m_current = -1;
    m_list.SetRedraw(false);
    // A list of every record, as many as the ids (each id once, every one just written): a
    // restore or import into an empty database selects the whole list, which needs no
    // lookup per record; only the caret's row is looked up.
    if (n > 0 && m_listType == kListAll && m_database && n == static_cast<size_t>(m_list.GetRowCount()) &&
        n == m_database->GetRecordCount()) {
        m_list.SetSel(-1, true);
        int index = FindListIndex(caretId, 0);
        if (index >= 0) {
            m_list.SetCaretIndex(index);
            m_list.SetTopIndex(index);
            m_current = index;
        }
        progress.SetPercent(100);
        m_list.SetRedraw(true);
        SyncRecordWindow();
        return;
    }
    // The lookups read under one engine read hold instead of one lock per statement.
    ABulkReads reads;
    size_t done = 0;
    visit([&](double id) {
        if (ProgramEndRequested()) return false;
        ABulkReads::Hold();
        int index = FindListIndex(id, 0);
        ++done;
        if (index >= 0) {
            m_list.SetSel(index, true);
            m_list.SetCaretIndex(index);
            m_current = index;
            // Only the last id scrolls the list; m_list would otherwise be given a new top row for
            // each record.
            if (done == n) m_list.SetTopIndex(index);
        }
        progress.SetPercent(static_cast<int>(done * 100 / n));
        return true;
    });
    // Redraw comes back on before the Record window follows, so the rows are announced once with
    // the whole selection in place.
    m_list.SetRedraw(true);
    SyncRecordWindow();
}

void ADatabaseView::RemoveRecordEntry(double id) {
    int count = m_list.GetRowCount();
    int found = -1;
    // The first pass looks only at rows already bound to a record and reads nothing; it also finds
    // a record that the database no longer holds. Only if it fails does the second pass resolve
    // rows one by one.
    for (int i = 0; i < count && found < 0; ++i) {
        const std::optional<AListRow> row = m_list.GetRow(i);
        if (row->kind == AListRow::kRecord && row->value == id) found = i;
    }
    for (int i = 0; i < count && found < 0; ++i)
        if (m_list.GetItemRecordId(i) == id) found = i;
    if (found >= 0) m_list.DeleteRow(found);
    UpdateStatusText();
}

// Binds rows to their records so that later changes to the order cannot alter what they stand for.
// For the selected rows the returned id is not needed: GetItemRecordId stores it in the row.
void ADatabaseView::PinEntries(bool selectedOnly) {
    AWaitCursor wait;
    if (!selectedOnly) {
        m_list.ResolveAll();
        return;
    }
    for (int i = 0; i < m_list.GetRowCount(); ++i)
        if (m_list.GetSel(i)) m_list.GetItemRecordId(i);
}

// Counts from 1. In a Rolodex or whole-database list without selectedOnly, n is a position in the
// whole order, not a row of the page shown; in other cases it is the n-th entry or n-th selected
// entry.
double ADatabaseView::GetRecordIdAt(bool selectedOnly, int n) {
    if (n < 1) return 0.0;
    if (!selectedOnly && (m_listType == kListRolodex || m_listType == kListAll)) {
        if (m_database && m_database->GetRecordCount() >= static_cast<uint32_t>(n) &&
            m_database->GoToPosition(static_cast<uint32_t>(n)))
            return m_database->GetCurrentId();
        return 0.0;
    }
    return GetEntryRecordId(selectedOnly, n);
}

double ADatabaseView::GetEntryRecordId(bool selectedOnly, int n) {
    if (n < 1 || m_list.GetRowCount() < n) return 0.0;
    int row = n - 1;
    if (selectedOnly) {
        row = m_list.GetSelectedRow(n - 1);
        if (row < 0) return 0.0;
    }
    // A caption is returned as a negative number, so callers can tell it from a missing entry,
    // which is 0. ReadListRecord refuses both.
    return m_list.GetItemRecordId(row, true);
}

double ADatabaseView::GetCurrentRecordId() { return m_current >= 0 ? m_list.GetItemRecordId(m_current) : 0.0; }

// Moves m_current alone: caret, selection and Record window stay where they are. At the last
// entry, or with none set, it returns false and does not move.
bool ADatabaseView::NextEntry() {
    if (m_current < 0 || m_current + 1 >= m_list.GetRowCount()) return false;
    ++m_current;
    return true;
}

bool ADatabaseView::PreviousEntry() {
    if (m_current <= 0) return false;
    --m_current;
    return true;
}

bool ADatabaseView::FirstEntry() {
    m_current = m_list.GetRowCount() > 0 ? 0 : -1;
    return m_current == 0;
}

bool ADatabaseView::LastEntry() {
    // An empty list gives -1, which stands for no current entry.
    m_current = m_list.GetRowCount() - 1;
    return m_current >= 0;
}

// Positions count from 1, so row `position` is already the one after it: from position 3 the
// search starts at row 3, which is position 4. Captions and empty rows are passed over; 0 means
// none is left.
int ADatabaseView::FindNextRecordPosition(int position, bool selectedOnly) {
    for (int row = position; row < m_list.GetRowCount(); ++row) {
        if (selectedOnly && !m_list.GetSel(row)) continue;
        if (m_list.GetItemRecordId(row) != 0.0) return row + 1;
    }
    return 0;
}

// From position 3 the search starts at row 1, which is position 2. Rows past the end are skipped,
// so a position beyond the list is allowed.
int ADatabaseView::FindPreviousRecordPosition(int position, bool selectedOnly) {
    for (int row = position - 2; row >= 0; --row) {
        if (row >= m_list.GetRowCount()) continue;
        if (selectedOnly && !m_list.GetSel(row)) continue;
        if (m_list.GetItemRecordId(row) != 0.0) return row + 1;
    }
    return 0;
}

void ADatabaseView::GetCategoryNames(MStringArray& names) {
    if (m_database) m_database->GetCategoryNames(names);
}

void ADatabaseView::GetFieldTypeNames(MStringArray& names) {
    if (m_database) m_database->GetFieldTypeNames(names);
}

void ADatabaseView::GetPhoneTypeNames(MStringArray& names) {
    if (m_database) m_database->GetPhoneTypeNames(names);
}

void ADatabaseView::GetPasteLayoutNames(MStringArray& names) {
    names.LoadProfileSection(&theIniFile, "Paste Filters");
}

uint32_t ADatabaseView::GetDatabaseRecordCount() { return m_database ? m_database->GetRecordCount() : 0; }

// Takes a row counted from 0. The row is removed only after the database has deleted the record,
// so a refused deletion leaves the list as it was.
bool ADatabaseView::DeleteRecordAt(int index) {
    if (!m_database) return false;
    if (m_document && !m_document->SaveModified()) return false;
    double id = m_list.GetItemRecordId(index);
    bool ok = id != 0.0 && m_database->DeleteRecord(id);
    if (ok) m_list.DeleteRow(index);
    UpdateStatusText();
    return ok;
}

// On success the record stays locked, and the caller must call UnlockRecord when done. On failure
// no lock taken here is left behind.
bool ADatabaseView::ReadAndLockRecord(MRecord& record, int index) {
    if (!m_database) return false;
    double id = m_list.GetItemRecordId(index);
    if (id == 0.0) return false;
    // The lock comes first: a record read before it could be changed by another user in
    // between, and an edit of that copy would then overwrite their change.
    if (!m_database->LockRecord(id)) return false;
    if (m_database->ReadRecord(record, id)) return true;
    m_database->Unlock();
    return false;
}

bool ADatabaseView::UnlockRecord() { return m_database ? m_database->Unlock() : false; }

// Joins the lines of the layout's ini section with line breaks. Tabs are stored in the file as the
// byte FE and are put back here. A section without lines gives an empty text, and the result is
// true all the same.
bool ADatabaseView::LoadPasteLayout(const char* name, MString& text) {
    MStringArray lines;
    lines.LoadProfileSection(&theIniFile, (MString("Paste Filters-") + name).GetText());
    text = "";
    for (int i = 0; i < lines.GetSize(); ++i) {
        if (i > 0) text += "\r\n";
        text += *lines.GetStringAt(i);
    }
    text.ReplaceAll("\xFE", "\t", false);
    return true;
}

bool ADatabaseView::ReadListRecord(bool selectedOnly, int position, MRecord& record) {
    double id = GetRecordIdAt(selectedOnly, position);
    // Refuses 0 for no record as well as the negative values that stand for captions.
    if (id <= 0.0 || !m_database) return false;
    return m_database->ReadRecord(record, id);
}
