#pragma once
// The rows of the List window (and of the record pickers) without a window: each row is a
// record, a group caption, or a not yet resolved position of the database's sorted view that
// becomes a record the first time it is asked for. Rows carry their kind beside their value,
// so no record id can pass for a caption or a placeholder and an unresolved row never reads
// as a record id. The list keeps the selection, the caret and the top row, computes the three
// column texts of a record through the shared text cache, and tells an observer (the widget)
// what changed.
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
    // One row was removed.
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
    // The caption text of a caption row ("" for others or a missing caption).
    MString GetCaptionText(int row) const;
    int GetPositionBase() const { return m_positionBase; }
    int GetTextIndent() const { return m_textIndent; }

    // ---- selection, caret, top ----
    // Removes the selection from caption rows, then gives the number of selected rows (kept
    // as the selection changes: no rows are counted here).
    int GetSelectedCount();
    bool GetSel(int row) const;
    // One row, or every row for -1.
    void SetSel(int row, bool select);
    int GetCaretIndex() const { return m_caret; }
    void SetCaretIndex(int row);
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int row);
    // Selects these rows (the others keep their state), with one repaint.
    void SelectRows(const std::vector<int>& rows);
    // The index of the n-th (0-based) selected row, -1 when fewer are selected.
    int GetSelectedRow(int n) const;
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
    // Forgets everything computed for drawing (fonts and columns changed).
    void ForgetLastDrawn() { m_lastDrawnId = 0.0; m_lastDrawnValid = false; }

    // Bytes held by the rows and the selection (for the memory figures).
    size_t MemoryBytes() const;

private:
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
    bool m_redraw = true;
    bool m_lastDrawnValid = false;
    double m_lastDrawnId = 0.0;
    MString m_lastTexts[3];
};

// The largest number of rows a list holds.
inline constexpr int kMaxListRows = 0x3FFFFFFF;
