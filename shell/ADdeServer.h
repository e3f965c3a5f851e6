#pragma once
// The DDE command language: one conversation at a time with another program that opens a
// database, moves through the List window, finds and selects records, reads formatted records
// and lists, builds and changes records field by field, dials and hangs up.
//
// ADdeServer knows no transport. The frame's message handling (the D-Bus service in the UI
// layer) hands it initiates, executes, requests and terminates as texts and sends back what
// it returns. Everything the commands act on is reached through three small interfaces that
// the higher layers implement: the List view the frame currently knows (ADdeListView), that
// view's document (ADdeDocument) and the frame with the application behind it (ADdeFrame).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class ADBOrderList;
class MRecord;
struct AFindSpec;

// The document of the open database.
class ADdeDocument {
public:
    virtual ~ADdeDocument() = default;
    // The document's Close command.
    virtual void OnFileClose() = 0;
    // The document's Open command (runs the file dialog).
    virtual void OnFileOpen() = 0;
    // The full path of the open database's main file; empty when none is open.
    virtual MString GetDatabasePath() = 0;
    // True when the database was opened read only (the user's rights are asked separately).
    virtual bool IsReadOnly() = 0;
    // Shows the whole database in the List window ordered by sort index 0-7.
    virtual void SetIndexListView(int index, bool ascending) = 0;
    // Shows the records of the named categories ordered by sort index 0-7.
    virtual void SetCategoryListView(int index, const MStringArray& names) = 0;
    // Writes a changed record (existing id); true when written. Called while the List view
    // still holds the lock taken for the record.
    virtual bool UpdateRecord(MRecord& record, bool notify) = 0;
    // Stores the record as a new one with a new id; true when stored.
    virtual bool InsertRecord(MRecord& record, bool notify) = 0;
};

// The List view that the frame knows, with its list box. Positions are 1-based over the list
// box's entries (category caption rows count as entries); list indexes are 0-based.
class ADdeListView {
public:
    virtual ~ADdeListView() = default;
    // The view's document, or null.
    virtual ADdeDocument* GetDocument() = 0;

    // ---- record access ----
    // Reads the record of the entry into `record` and locks it for editing; false when the
    // entry holds no record, the read fails or another user holds the lock.
    virtual bool ReadAndLockRecord(MRecord& record, int listIndex) = 0;
    // Releases the lock held by the view's record access.
    virtual void UnlockRecord() = 0;
    // Deletes the entry's record from the database and removes the entry; false when the
    // entry holds no record or the delete fails.
    virtual bool DeleteRecordAt(int listIndex) = 0;

    // ---- list box ----
    // Number of entries; with `recordsOnly` caption rows are not counted.
    virtual int GetItemCount(bool recordsOnly) = 0;
    // Number of selected entries, after deselecting the caption rows.
    virtual int GetSelectedCount() = 0;
    // Selects or deselects every entry.
    virtual void SetAllSelected(bool selected) = 0;
    // The first position after `position` whose entry holds a record (and, with
    // `selectedOnly`, is selected); 0 when there is none.
    virtual int FindNextRecordPosition(int position, bool selectedOnly) = 0;
    // The same, backwards from the position before `position`.
    virtual int FindPreviousRecordPosition(int position, bool selectedOnly) = 0;
    // Writes the selection count to the information line.
    virtual void UpdateStatusText() = 0;

    // ---- find ----
    // Runs the modal find worker over the view; true when the search ran to its end (the
    // found records are then in `results`), false when the user cancelled.
    virtual bool RunFind(const AFindSpec& spec, ADBOrderList& results) = 0;
    // Re-sorts a result list by the current index (with a progress window when asked).
    virtual void SortResultList(ADBOrderList& results, bool showProgress) = 0;
    // Shows a result list as the view's Current List: the list box refilled without caption
    // rows, every entry deselected, the status text updated, the first entry (when there is
    // one) scrolled to the top and selected, and the selection change passed on.
    virtual void ShowResultList(const ADBOrderList& results) = 0;

    // ---- names and layouts ----
    // Each clears `names` and fills it.
    virtual void GetCategoryNames(MStringArray& names) = 0;
    virtual void GetFieldTypeNames(MStringArray& names) = 0;
    virtual void GetPhoneTypeNames(MStringArray& names) = 0;
    virtual void GetPasteLayoutNames(MStringArray& names) = 0;
    // The named paste layout's text, lines joined by CR LF, tabs restored.
    virtual bool LoadPasteLayout(const char* name, MString& text) = 0;
    // The record at the 1-based position formatted with the named paste layout.
    virtual bool FormatRecordWithNamedLayout(int position, const char* name, MString& text) = 0;
    // `text` (a layout) replaced by the layout filled for the record at the 1-based position,
    // at most 4095 characters; false when the position holds no record.
    virtual bool FormatRecordWithLayout(int position, MString& text) = 0;
    // The record picker: the picked records merged with the layout text `layout` go to the
    // clipboard; true when the user confirmed.
    virtual bool PickRecords(const char* layout) = 0;
    // Number of records in the database.
    virtual int GetDatabaseRecordCount() = 0;
};

// The main frame and the application behind it.
class ADdeFrame {
public:
    virtual ~ADdeFrame() = default;
    // The List view the frame knows, or null.
    virtual ADdeListView* GetListView() = 0;
    // The information line (nothing while there is no main window).
    virtual void SetStatusText(const char* text) = 0;
    // Dials the number in the Dial dialog; false when this program cannot dial.
    virtual bool DialNumber(const char* number) = 0;
    // Dials the text selected in the foreground program; false when this program cannot dial.
    virtual bool DialSelection() = 0;
    // Stops a call of the frame's open Dial dialog (nothing when none is open).
    virtual void HangUp() = 0;
    // Opens the database (asking to create it when missing); true when a document results.
    virtual bool OpenDatabase(const char* path) = 0;
    // The application's File Open.
    virtual void OnFileOpen() = 0;
    // Shows a message to the user without holding up the caller: the acknowledgement of the
    // command that caused it leaves first.
    virtual void PostMessageBox(const char* text) = 0;
    // The frame's close (with the Record window's save check); false when it was refused and
    // the program stays.
    virtual bool CloseFrame() = 0;
    // The program is to end while a command runs a dialog (the client of "[EXIT(" left): the
    // end is asked now and comes once the command has returned; meanwhile the command's dialogs
    // are closed as cancelled, so that nobody need be at the screen. By default nothing: the
    // end waits for the command.
    virtual void EndAfterRunningCommands() {}
    // True while a dialog, a question, the Locate editor or other work of the windows runs and
    // lets events through: the windows it works on must stay as they are until it returns. By
    // default: while a long command runs (see MLongCommand).
    virtual bool WindowsBusy();
};

// The List view that the frame currently knows: the phone book's List window registers its
// view here while it is the active one and removes it (null) before it goes. Every change
// counts up a serial, so a command that ran a dialog can tell whether its view was replaced
// meanwhile, even by a new one at the same address.
ADdeListView* GetDdeListView();
void SetDdeListView(ADdeListView* view);
uint64_t GetDdeListViewSerial();

// What an execute gives back to the transport.
struct ADdeExecuteResult {
    // False: no conversation with this sender; the platform's own handling applies.
    bool served = false;
    // The acknowledgement: positive (status 0x8000) or negative (0).
    bool positive = false;
    uint16_t Status() const { return positive ? 0x8000 : 0; }
};

// What a request gives back.
struct ADdeRequestResult {
    // False: nothing at all is answered.
    bool served = false;
    // False: the data message carries no data.
    bool hasData = false;
    MString text;
};

class ADdeServer {
public:
    static constexpr const char* kServiceName = "ORLOTVN";
    static constexpr const char* kTopicName = "ORLOTVN";
    static constexpr const char* kDialTopicName = "DIAL";
    // Longest layout result of a format request and longest item name read.
    static constexpr int kMaxLayoutText = 4095;
    static constexpr int kMaxItemText = 1024;

    explicit ADdeServer(ADdeFrame& frame);
    ~ADdeServer();
    ADdeServer(const ADdeServer&) = delete;
    ADdeServer& operator=(const ADdeServer&) = delete;

    // The extra topic from the command line (empty: none).
    void SetCommandLineTopic(const char* topic) { m_commandLineTopic = topic; }

    // A client asks for a conversation. True when accepted (the transport acknowledges);
    // false leaves the initiate to the platform's own handling.
    bool Initiate(const std::string& client, std::string_view application, std::string_view topic);
    ADdeExecuteResult Execute(const std::string& sender, std::string_view command);
    ADdeRequestResult Request(const std::string& sender, std::string_view item);
    // True when the conversation ended here (the transport confirms the terminate to the
    // client); false leaves it to the platform's own handling.
    bool Terminate(const std::string& sender);

    // ---- state, for the frame and for tests ----
    bool HasConversation() const { return !m_client.empty(); }
    const std::string& GetClient() const { return m_client; }
    int32_t GetPosition() const { return m_position; }
    bool GetExitFlag() const { return m_exit; }
    MRecord* GetRecordBuffer() const { return m_buffer.get(); }
    bool IsLocked() const { return m_locked; }
    int GetCachedCategoryCount() const { return m_categories.GetSize(); }

private:
    bool RunCommand(int command, const MString& text, const MString& args);
    bool AnswerItem(int item, const MString& text, const MString& args, MString& answer);

    bool DoFind(ADdeListView* view, const MString& args);
    bool DoMove(int command, ADdeListView* view, const MString& text, const MString& args);
    bool DoOpen(ADdeListView* view, const MString& args);
    bool DoEdit(ADdeListView* view);
    bool DoUpdate(ADdeListView* view);
    void DropBuffer(ADdeListView* view);
    // Takes the buffer as read from (or made for) `view`'s document.
    void KeepBuffer(std::unique_ptr<MRecord> record, ADdeListView* view, bool locked);
    // True while `view` shows the document the buffer came from.
    bool BufferBelongsTo(ADdeListView* view);
    // True while `view` is the very window the buffer came from.
    bool IsBufferView(ADdeListView* view) const;
    // True while the frame still knows `view` as it did when `serial` was taken.
    bool StillCurrent(ADdeListView* view, uint64_t serial);
    // The frame's close asked for by "[EXIT("; the flag is spent (a refused close leaves the
    // program open, and a later conversation does not close it unasked).
    void CloseForExit();

    ADdeFrame& m_frame;
    MString m_commandLineTopic;
    std::string m_client;
    // Counts initiates and terminates, so a command that ran a dialog sees whether its
    // conversation ended meanwhile.
    uint64_t m_conversation = 0;
    int32_t m_position = 0;
    bool m_exit = false;
    // Commands running now: more than 0 while a command's dialog lets further calls in.
    int m_running = 0;
    // The conversation ended with the exit flag while a command still ran: the frame closes
    // once that command has finished.
    bool m_exitPending = false;
    std::unique_ptr<MRecord> m_buffer;
    // The buffer's record as "[EDIT(" read it under its lock.
    std::unique_ptr<MRecord> m_stored;
    bool m_locked = false;
    // Where the buffer came from: an update goes back only to that view and database.
    ADdeListView* m_bufferView = nullptr;
    uint64_t m_bufferViewSerial = 0;
    MString m_bufferPath;
    MStringArray m_categories;
};

// The command as the information line shows it: at most kMaxItemText bytes, cut between letters
// and followed by "..." when longer.
MString DdeShownCommandText(std::string_view text);
// The text as received with one trailing "]" and then one trailing ")" removed.
MString TrimDdeCommand(std::string_view text);
// The index (0-based) of the entry of `keywords` that the text begins with, ignoring case
// (leading blanks skipped); -1 for none. `argsOut` gets the text after the keyword.
int MatchDdeKeyword(const MString& text, const char* const* keywords, int count, MString* argsOut);
// True when the text (as a client would send it) is a request item rather than an execute
// command: it begins with one of the request keywords.
bool IsDdeRequestItem(std::string_view text);
