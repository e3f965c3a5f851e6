#pragma once
// ADatabaseView: the List window's logic without its window. It fills its rows from the list
// type, order and categories of the open database, keeps the Record window on the caret row,
// answers type-ahead and Locate, the first and last buttons, the View menu's list changes,
// Select Range and Delete Selections, and offers the entry services through which the
// document, the DDE server, export and the Record window reach list rows. What needs a window
// (status line, caption, alphabet bar, timers, popups, dialogs) goes through its host.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/CalTime.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "phonebook/ADatabaseListBox.h"
#include "phonebook/AListCommands.h"

class ADatabase;
class ADatabaseDoc;
class ADBKeyList;
class ARecordIdRanges;
class ADBOrderList;
class AStepJob;
class MRecord;
struct AFindSpec;

// List types.
inline constexpr int kListRolodex = 1;
inline constexpr int kListAll = 2;
inline constexpr int kListCategories = 3;
inline constexpr int kListCalls = 4;
inline constexpr int kListResorted = 5;
inline constexpr int kListSelections = 6;
inline constexpr int kListQueue = 7;

class AListViewHost {
public:
    virtual ~AListViewHost() = default;
    virtual void SetStatusText(const char* text) { (void)text; }
    virtual void SetCaption(const char* text) { (void)text; }
    // The main window's alphabet bar: enabled, in letter mode with that letter (one character,
    // UTF-8) pressed.
    virtual void SetAlphabetBar(std::string_view letter) { (void)letter; }
    // Starts (restarts) the 250 ms wait after a selection change; false when no timer could be
    // set (the view then follows the caret at once).
    virtual bool StartSelectionTimer() { return false; }
    virtual void StopSelectionTimer() {}
    virtual void RepaintMainWindow() {}
    // false holds the main window disabled, true gives one such hold back: the calls nest, and
    // the window comes back with the last true. Pair them with AMainWindowHold.
    virtual void EnableMainWindow(bool enable) { (void)enable; }
    // The one-line Locate editor over the list; false when cancelled.
    virtual bool EditLocateText(MString& text) { (void)text; return false; }
    // The Select Range dialog; false when cancelled.
    virtual bool RunSelectRange(int count, int& from, int& to, bool& keep) {
        (void)count; (void)from; (void)to; (void)keep;
        return false;
    }
    // Runs a step job in the worker dialog; true when it ran to its end (false: cancelled).
    // Without a window every step runs at once.
    virtual bool RunStepJob(AStepJob& job, const char* caption, const char* text);
    virtual bool ClipboardHasRecords() { return false; }
    // The record clipboard: puts a block there (false when the clipboard refuses it), or takes
    // the block that is there (false when there is none).
    virtual bool SetRecordClipboard(const std::string& block) { (void)block; return false; }
    virtual bool GetRecordClipboard(std::string& block) { (void)block; return false; }
    // The Restore dialog: 1 add all, 2 replace matching, 3 ignore matching, 0 cancelled.
    // Without a window nobody is asked and nothing is restored into a database with records.
    virtual int ChooseRestoreMode() { return 0; }
};

// The main window held disabled by `host` while the object lives: given back on every way out
// of the work (its end, a cancel, an early return, an exception).
class AMainWindowHold {
public:
    explicit AMainWindowHold(AListViewHost& host) : m_host(host) { m_host.EnableMainWindow(false); }
    ~AMainWindowHold() { m_host.EnableMainWindow(true); }
    AMainWindowHold(const AMainWindowHold&) = delete;
    AMainWindowHold& operator=(const AMainWindowHold&) = delete;

private:
    AListViewHost& m_host;
};

class ADatabaseView {
public:
    ADatabaseView();
    ~ADatabaseView();
    ADatabaseView(const ADatabaseView&) = delete;
    ADatabaseView& operator=(const ADatabaseView&) = delete;

    void SetHost(AListViewHost* host);
    AListViewHost& Host() { return *m_host; }
    // The first update: binds to the document (and registers with it) and fills.
    void OnInitialUpdate(ADatabaseDoc* document);
    // Unbinds from the document (the window goes).
    void OnDestroy();
    void OnUpdate(int hint);

    ADatabaseDoc* GetDocument() const { return m_document; }
    ADatabase* GetListDatabase() const { return m_database; }
    ADatabaseListBox& GetListBox() { return m_list; }
    const ADatabaseListBox& GetListBox() const { return m_list; }
    int GetListType() const { return m_listType; }
    int GetCurrentEntry() const { return m_current; }
    const MString& GetTypedText() const { return m_typed; }

    // ---- filling ----
    void Rebind();
    void Refill(bool first, bool redrawOff);
    void FillCategoryList();
    void BuildReorderedList(ADBOrderList& list, bool selectionsOnly);
    void SortResultList(ADBOrderList& list, bool progress);
    // Shows a result list as a list of its own (type 5): the rows refilled without captions,
    // nothing selected but the first row (when there is one), which the Record window follows.
    void ShowResultList(const ADBOrderList& list);
    // Shows a result list as a list of its own with every row selected (Find's new list); the
    // first row is the current entry, which the Record window follows.
    void ShowFoundList(const ADBOrderList& list);
    static CalTime ReadListDate(const char* key);
    static void WriteListDate(const char* key, const CalTime& date);
    void RecordChanged(double id, bool select);
    // Another program wrote to the database: the list shows what is there now. Lists of
    // positions (Rolodex, all records, calls) are filled again for their page or range, the
    // selection kept on the records still there; explicit lists (categories, current list,
    // selections, queue) lose the rows of records that are gone. Every row's texts are made
    // anew as it is painted. When the current entry's record is gone, the current entry stands
    // where it stood (as after the Record window's Delete), for the Record window to step back
    // from. True when the list made a selection of its own (a call range left empty turned it
    // into all records, after its message).
    bool MeetOtherPrograms();
    // After a change of the international settings: the rows are drawn again with their dates
    // (last and next call, last change) in the new formats; the rows, the selection and the
    // caret stay.
    void ShowDatesAgain();
    bool NextLetter(MRecord& record);
    bool PreviousLetter(MRecord& record);
    MString UpdateStatusText();
    const MString& GetCaption() const { return m_caption; }

    // ---- selection and the Record window ----
    void OnListSelChange();
    void SyncRecordWindow();
    void OnListDblClk();
    void OnListSelectAll();
    void OnListDeselectAll();
    void OnListSelectRange();
    void SelectRange(int from, int to, bool keep);
    // Deselect all, status line, caret and top to a row (when the list has rows), select it.
    void SelectOnly(int row);

    // ---- type-ahead and Locate ----
    void OnChar(uint32_t character);
    void OnCharToItem(uint32_t character);
    void OnListLocate();
    void Locate();
    int FindInList(const AFindSpec& spec);
    void OnListFirst();
    void OnListLast();

    // ---- commands ----
    void OnListDeleteSelections();
    void OnViewRecentCategories();
    void OnViewAllCategories();
    void OnViewByLastName();
    void OnViewByCompany();
    void OnViewPendingCalls();
    // View... (the document's Choose List View).
    void OnListView();
    AListCommandState GetCommandState();
    bool IsCommandEnabled(int id);
    bool IsPopupItemEnabled(int id);

    // ---- entry services ----
    bool ShowRecord(double id, bool select);
    // Selects the rows of the records, the caret on the lowest id's row.
    void SelectRecordList(const ADBKeyList& ids);
    void SelectRecordList(const ARecordIdRanges& ids);
    // Restores a backup file into the list database: into an empty one every record is added;
    // otherwise the host asks whether to add all, replace matching or ignore matching records.
    // Refills and selects the restored records; true when the file was read to its end. A
    // damaged file restores the whole records before the damage and says so.
    bool ReadBackupFile(const char* path);
    // The most records a restore adds or replaces in one transaction (a group also lands after
    // a second); a group holds the database's write lock while it is open. While no other
    // program works in the network control directory a group goes on past both bounds (but not
    // past a thousand replaced records, whose locks it keeps until it lands).
    void SetRestoreGroupRecords(size_t records) { m_restoreGroupRecords = records > 0 ? records : 1; }
    // Called with the number of records of each restore group that lands; lets tests see the
    // groups. Null in the program.
    static void (*theRestoreGroupHook)(size_t records);
    // Writes the selected (or all) records to a backup file: the number written, 0 when the
    // file could not be made. The old file is replaced only once the new one is complete.
    int WriteBackupFile(const char* path, bool selectionsOnly);
    // Copy Record(s) and Paste Record(s) through the host's record clipboard.
    void OnListCopyRecords();
    void OnListPasteRecords();
    // The record clipboard block of the selected records; false (with its message shown) when
    // nothing can be copied.
    bool BuildRecordClipboardData(std::string& block);
    // Adds the records of a block as new records; the number pasted.
    int PasteRecordClipboardData(const std::string& block);
    void RemoveRecordEntry(double id);
    int FindListIndex(double id, int start);
    void PinEntries(bool selectedOnly);
    // The record of the n-th (1-based) position of a print or export run: in the Rolodex and
    // the list of all records, "all" walks the whole database in its order, not only the page
    // shown; otherwise as GetEntryRecordId. 0 when there is none.
    double GetRecordIdAt(bool selectedOnly, int n);
    // The record of the n-th (1-based) entry of the list, or of its n-th selected entry: 0 when
    // there is none, a caption row's negative caption value.
    double GetEntryRecordId(bool selectedOnly, int n);
    double GetCurrentRecordId();
    // The record of the caret's line, 0 when the caret is on none (no line, a caption).
    double GetCaretRecordId() { return m_list.GetItemRecordId(m_list.GetCaretIndex()); }
    bool NextEntry();
    bool PreviousEntry();
    bool FirstEntry();
    bool LastEntry();
    int FindNextRecordPosition(int position, bool selectedOnly);
    int FindPreviousRecordPosition(int position, bool selectedOnly);
    void GetCategoryNames(MStringArray& names);
    void GetFieldTypeNames(MStringArray& names);
    void GetPhoneTypeNames(MStringArray& names);
    void GetPasteLayoutNames(MStringArray& names);
    uint32_t GetDatabaseRecordCount();
    bool DeleteRecordAt(int index);
    bool ReadAndLockRecord(MRecord& record, int index);
    bool UnlockRecord();
    static bool LoadPasteLayout(const char* name, MString& text);
    // Copy Address(es) of the selected records (command 1213), installed by the part that owns
    // the clipboard layouts; without it the command is disabled.
    static std::function<void(ADatabaseView&)> theAddressCopy;
    bool ReadListRecord(bool selectedOnly, int position, MRecord& record);

    // ---- print services (AListLayouts.cpp) ----
    // The text of list position n (1-based; of the selected entries when selectedOnly) in a
    // label run: 1 when `text` holds it (at most `size` characters), 0 to skip the position
    // (a caption row, a record that cannot be read), -1 when the run ends (no record there,
    // no layout, the merge failed). Position 1 reads the run's layout: labels the one named
    // "LastLayout" (the built-in one when it is not stored); envelopes take the text handed
    // in at position 1 as the To-address layout of the whole run.
    int FormatLabelRecord(bool selectedOnly, int n, int size, MString& text);
    int FormatEnvelopeRecord(bool selectedOnly, int n, int size, MString& text);

private:
    // Selects the rows of `n` ids that `visit` hands to its argument one by one (until it
    // says stop), the caret ending on the last one's row; `caretId` is that last one.
    void SelectRecordIds(size_t n, double caretId,
                         const std::function<void(const std::function<bool(double)>&)>& visit);
    // What a refill of the same list keeps: the selected records (or that every row was
    // selected), and the records of the caret, the current and the top entry.
    struct AKeptSelection {
        int listType = 0;
        bool all = false;
        // Each selected record, and which of its rows it was (a record stands in as many
        // category groups as it has of the chosen categories).
        std::vector<std::pair<double, int>> selected;
        double caret = 0.0;
        double current = 0.0;
        double top = 0.0;
    };
    // With wholeStaysWhole, a selection of every row is kept as such (the same records stay).
    AKeptSelection KeepSelection(bool wholeStaysWhole = true);
    // Selects again the kept records that are still in the list (when it is still the same list
    // type) and puts the caret, the current and the top entry back on their records.
    void RestoreSelection(const AKeptSelection& kept);
    void RefillKeepingSelection(bool reloadColumns);
    // Removes the record rows whose records are gone from the database (caption rows and
    // positions not yet resolved stay); answers where row `row` stands afterwards (where it
    // stood, when it went itself).
    int RemoveGoneRows(int row);
    void ShowCaretRecord(int caret, bool focus);
    void FillRolodexPage();
    bool FillCallRange();
    void RefreshRedraw(bool redrawOff);

    AListViewHost m_defaultHost;
    AListViewHost* m_host = &m_defaultHost;
    size_t m_restoreGroupRecords = 20000;
    ADatabaseDoc* m_document = nullptr;
    ADatabase* m_database = nullptr;
    ADatabaseListBox m_list;
    MString m_typed;
    MString m_caption;
    int m_listType = kListAll;
    int m_current = -1;
    // The caret's record waits for the 250 ms timer to be shown in the Record window.
    bool m_showPending = false;
};
