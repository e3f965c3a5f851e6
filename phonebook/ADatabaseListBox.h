#pragma once
// The rows of the List window (and of the record pickers) without a window: each row is a
// record, a group caption, or a not yet resolved position of the database's sorted view that
// becomes a record the first time it is asked for. Rows carry their kind beside their value,
// so no record id can pass for a caption or a placeholder and an unresolved row never reads
// as a record id. The list keeps the selection, the caret and the top row, computes the three
// column texts of a record through the shared text cache, and tells an observer (the widget)
// what changed.
//
// A selection is of records, not of places in the order: a position row is resolved to its
// record as it is selected (a range by one read of the ids in order), so that a record added
// or moved before it later, by this program or another, cannot slide the selection onto
// another record. Only a selection of every row may stay unresolved where the list says so
// (SetWholeSelectionUnresolved): it stands for every row the list shows, and once a row leaves
// it the others are resolved.
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "phonebook/AListColumns.h"
#include "phonebook/AListRowTable.h"

class ADatabase;
class ADatabaseDoc;
class ADBOrderList;
class MRecord;

struct AListRow {
    enum Kind : uint8_t { kUnresolved, kRecord, kCaption };
    double value = 0.0;  // the record id, or the caption index
    Kind kind = kUnresolved;
};

class AListBoxObserver {
public:
    virtual ~AListBoxObserver() = default;
    // The rows were replaced or grew: every row may differ.
    virtual void OnRowsReset() {}
    // One row was removed, or several from `row` on.
    virtual void OnRowRemoved(int row) { (void)row; }
    // The selection or the row texts changed: repaint.
    virtual void OnRepaint() {}
    // The top row was set.
    virtual void OnTopIndex(int row) { (void)row; }
};

class ADatabaseListBox {
public:
    ADatabaseListBox();
    ~ADatabaseListBox();
    ADatabaseListBox(const ADatabaseListBox&) = delete;
    ADatabaseListBox& operator=(const ADatabaseListBox&) = delete;

    void SetObserver(AListBoxObserver* observer) { m_observer = observer; }
    void SetDocument(ADatabaseDoc* document) { m_document = document; }
    // Binds the record source; a database makes the list read its column settings.
    void SetDatabase(ADatabase* database);
    ADatabase* GetDatabase() const { return m_database; }
    // Reads the column settings again and empties the text cache.
    void ReloadColumns();
    AListColumns& GetColumns() { return m_columns; }
    const AListColumns& GetColumns() const { return m_columns; }

    // ---- filling ----
    void ResetContent();
    // Rows for view positions base + 1 .. base + count. False when the list cannot hold them
    // (the user was told).
    bool FillPositions(int base, int count);
    // Rows for the records of an order list, grouped under caption rows (every caption shows,
    // also of an empty group) when captions are given.
    bool FillFromOrderList(const MStringArray* captions, const ADBOrderList& list);
    // Appends one caption row and its records.
    bool AddGroup(const char* caption, const ADBOrderList& list);
    // Removes one row.
    void DeleteRow(int row);
    // Removes these rows (in any order; rows outside the list are left out) in one pass, as
    // removing them one by one from the last would.
    void DeleteRows(std::vector<int> rows);

    // ---- rows ----
    int GetRowCount() const { return static_cast<int>(m_rows.Size()); }
    int GetItemCount(bool withoutCaptions = false) const;
    // A copy of one row; none outside the list.
    std::optional<AListRow> GetRow(int row) const;
    bool IsCaption(int row) const;
    // The record id of a row: 0 outside the list, for a caption (unless wanted: then the
    // caption's negative value, -1 - index) and for a position that holds no record.
    // Placeholders are resolved here.
    double GetItemRecordId(int row, bool wantCaption = false);
    // A position row found to hold record `id` at its place in the order now: resolved without
    // reading it again (a row already resolved keeps its record).
    void ResolveRow(int row, double id);
    // Binds every position row to the record found at its place in the order now (runs of
    // them by one read of the ids in order), so that the rows stay those records whatever is
    // added, moved or removed before them later.
    void ResolveAll();
    // The caption text of a caption row ("" for others or a missing caption).
    MString GetCaptionText(int row) const;
    int GetPositionBase() const { return m_positionBase; }
    // Whether the rows stand for view positions (FillPositions): row r for position base + r + 1
    // of the database's order, once resolved to the record found there.
    bool HoldsPositions() const { return m_positionRows; }
    int GetTextIndent() const { return m_textIndent; }
    // Counts every change of which rows the list holds where (filled again, rows removed): a
    // row number taken before another count stands for nothing any more.
    uint64_t GetRowsSerial() const { return m_rowsSerial; }

    // ---- selection, caret, top ----
    // Removes the selection from caption rows, then gives the number of selected rows (kept
    // as the selection changes: no rows are counted here).
    int GetSelectedCount();
    bool GetSel(int row) const;
    // One row, or every row for -1. With a database, a position row that holds no record is
    // not selected.
    void SetSel(int row, bool select);
    // The rows first..last (either way round; clipped to the list), with one repaint.
    void SetSelRange(int first, int last, bool select);
    // Whether a selection of every row stays one of every row without resolving them (for a
    // list that a refill shows again as the same set of records: the whole database, a call
    // range). Off, Select All resolves every row. Off at first.
    void SetWholeSelectionUnresolved(bool on) { m_wholeUnresolved = on; }
    int GetCaretIndex() const { return m_caret; }
    // Moves the caret to a row (-1: none) and scrolls that row into view, as a list box does
    // for its caret.
    void SetCaretIndex(int row);
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int row);
    // The window scrolled to show `row` on top (the user moved its scroll bar, or it grew):
    // remembered without telling the observer, while redrawing is on.
    void NoteTopIndex(int row);
    // How many rows the window shows at once; 0 (no window) counts every row from the top on
    // as shown. 0 at first.
    void SetPageRows(int rows) { m_pageRows = rows > 0 ? rows : 0; }
    // Scrolls so that the row is in view: a row above the top becomes the top, one below the
    // page becomes its last row.
    void ShowRow(int row);
    // Selects these rows (the others keep their state), with one repaint.
    void SelectRows(const std::vector<int>& rows);
    // The index of the n-th (0-based) selected row, -1 when fewer are selected.
    int GetSelectedRow(int n) const;
    // The first selected row at or after `from`, -1 when there is none.
    int NextSelectedRow(int from) const;
    // While off, changes do not repaint; switching on repaints.
    void SetRedraw(bool on);

    // ---- texts ----
    // The three column texts of a record: from the cache, else read and cached. A record that
    // cannot be read gives "---Deleted---" (not cached).
    void GetColumnTexts(double id, MString& t1, MString& t2, MString& t3, MRecord* buffer);
    // What a row shows: caption text or record texts; the last drawn record's texts are kept.
    void GetRowTexts(int row, MString& t1, MString& t2, MString& t3);
    // Forgets the last drawn row and removes the record's cached texts.
    void DropCachedRecord(double id);
    // Forgets every record's cached texts and draws the rows again: what they show is written
    // anew (the dates in other formats).
    void DropCachedTexts();
    // Forgets everything computed for drawing (fonts and columns changed).
    void ForgetLastDrawn() { m_lastDrawnId = 0.0; m_lastDrawnValid = false; }

    // Bytes held by the rows and the selection (for the memory figures).
    size_t MemoryBytes() const;

private:
    // Resolves the selected position rows among first..last; those that hold no record are
    // deselected.
    void ResolveSelected(int first, int last);
    // Resolves the position rows first .. first + count - 1 (none resolved yet): a long run by
    // reading the ids in order after one seek, a short one row by row. Rows that hold no record
    // (past the end of the order) are deselected.
    void ResolveRun(int first, int count);
    // A selection of every row left unresolved: resolved before a row leaves it.
    bool WholeSelectionUnresolved() const;
    bool AddRow(const AListRow& row);
    bool AddCaption(int index);
    void Repaint();
    void Reset();

    AListRowTable m_rows;
    MStringArray m_captions;
    std::vector<int> m_captionRows;
    AListColumns m_columns;
    ADatabase* m_database = nullptr;
    ADatabaseDoc* m_document = nullptr;
    AListBoxObserver* m_observer = nullptr;
    int m_positionBase = 0;
    int m_textIndent = 2;
    int m_caret = -1;
    int m_top = 0;
    int m_pageRows = 0;
    bool m_redraw = true;
    bool m_wholeUnresolved = false;
    bool m_positionRows = false;
    uint64_t m_rowsSerial = 0;
    bool m_lastDrawnValid = false;
    double m_lastDrawnId = 0.0;
    MString m_lastTexts[3];
};

// The largest number of rows a list holds.
inline constexpr int kMaxListRows = 0x3FFFFFFF;
