#pragma once
// ARecordView: the Record window's logic without its window. It owns the record being edited,
// builds the shown page's controls (ARecordPage) with the user's field rights applied, fills
// them from the record and copies them back, keeps the telephone-number and user-field rows,
// and runs the edit cycle: the lock taken at the first change, the save check with its
// question, blank records refused, new records added and stored ones written while their lock
// is held, the List window told. It answers the record commands and their enabling. What needs
// a window (widgets, caption, focus, the main window) goes through its host.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <memory>

#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ARecordDocument.h"
#include "phonebook/ARecordPage.h"

class ADatabase;
class MRecord;

// Page layouts.
inline constexpr int kPageMain = 305;
inline constexpr int kPagePhones = 335;
inline constexpr int kPageFields = 345;
inline constexpr int kPageFirstNotes = 333;
inline constexpr int kPageSecondNotes = 334;
inline constexpr int kPageSecondAddress = 336;
inline constexpr int kPageThirdAddress = 337;

// Commands of the Record window (the shared menu's numbers).
enum ARecordCommand : int {
    kCmdCopyAddress = 1213,
    kCmdRecordNew = 1229,
    kCmdRecordSave = 1230,
    kCmdRecordCancel = 1231,
    kCmdRecordDelete = 1232,
    kCmdRecordEdit = 1236,
    kCmdRecordDuplicateKey = 1242,
    kCmdRecordNext = 1243,
    kCmdRecordPrevious = 1244,
    kCmdRecordNextLetter = 1246,
    kCmdRecordPreviousLetter = 1247,
    kCmdRecordPrint = 1253,
    kCmdRecordFont = 1255,
    kCmdPageMain = 1257,
    kCmdPageSecondAddress = 1258,
    kCmdPageThirdAddress = 1259,
    kCmdPageFirstNotes = 1260,
    kCmdPageSecondNotes = 1261,
    kCmdPagePhones = 1262,
    kCmdRecordButtonBar = 1263,
    kCmdRecordCommandBar = 1264,
    kCmdTimeStampNotes = 1266,
    kCmdDialPrimary = 1267,
    kCmdRecordDuplicate = 1272,
    kCmdNextCall = 1282,
    kCmdPageFields = 1293,
    kCmdReservedFlagged = 1298,
    kCmdReservedUnflagged = 1300,
    kCmdReservedShown = 1301,
    kCmdReserved1302 = 1302,
    kCmdReserved1303 = 1303,
};

// The page command of a page layout and back; 0 when none.
int PageCommand(int templateId);
int CommandPage(int command);

// Page indicators, in the order the frame's SetPageIndicators takes them.
struct ARecordPageIndicators {
    bool mainEmpty = true;
    bool secondAddressEmpty = true;
    bool thirdAddressEmpty = true;
    bool phonesEmpty = true;
    bool fieldsEmpty = true;
    bool firstNotesEmpty = true;
    bool secondNotesEmpty = true;
};

class ARecordViewHost {
public:
    virtual ~ARecordViewHost() = default;
    // A new page model was built: make its widgets.
    virtual void PageBuilt() {}
    // Texts, lists, states of the page model changed: bring the widgets up to date.
    virtual void ControlsChanged() {}
    virtual void SetCaption(const char* text) { (void)text; }
    virtual void SetPageIndicators(const ARecordPageIndicators& indicators) { (void)indicators; }
    virtual void FocusPage() {}
    virtual void FocusControl(int id) { (void)id; }
    // The control that has the keyboard focus (0 when none of the page's).
    virtual int FocusedControl() { return 0; }
    virtual void UpdateMainWindow() {}
    // Whether the main window is minimised (the page is then not built).
    virtual bool IsMainWindowMinimized() { return false; }
    // The bars' settings may have changed elsewhere (the Toolbars dialog): read them again.
    virtual void ReloadBarSettings() {}
    // The save step of a command (SaveModified) left the window on an empty new record: once
    // that command has returned, the window calls ARecordView::ShowListRecordAfterCommand.
    // Without a window, whoever runs the commands calls it.
    virtual void AwaitCommandEnd() {}
    // The letter: one character, UTF-8.
    virtual void SetAlphabetBarState(bool enable, bool letterMode, std::string_view letter) {
        (void)enable; (void)letterMode; (void)letter;
    }
    // Whether the date-and-time dialog below exists.
    virtual bool CanChooseDateTime() { return false; }
    // The date-and-time dialog: true on OK with the chosen time in `when`, or `cleared` set
    // when it was closed with Clear. Without a window nothing is chosen.
    virtual bool ChooseDateTime(const char* caption, time_t& when, bool& cleared) {
        (void)caption; (void)when; (void)cleared;
        return false;
    }
    // The category picker: every name of the database and, in and out, the chosen ones; true on
    // OK. Without a window nothing is chosen.
    // The Dial dialog: whether this program can dial, and the dial of one number with the
    // record's name as the dialog's label; true only when the dialog was closed with OK after a
    // dial went out (the call is then counted).
    // The pages' font can be chosen (Font, command 1255): true when the window has the font
    // dialog; ChooseFont runs it and answers false when it was cancelled.
    virtual bool CanChooseFont() { return false; }
    virtual bool ChooseFont() { return false; }
    virtual bool CanDial() { return false; }
    virtual bool DialNumber(const char* number, const char* label) {
        (void)number; (void)label;
        return false;
    }
    virtual bool CanChooseCategories() { return false; }
    virtual bool ChooseCategories(const std::vector<std::string>& all, std::vector<std::string>& chosen) {
        (void)all; (void)chosen;
        return false;
    }
};

// Where the time stamp goes (TimeStampPos).
inline constexpr int kStampTop = 0;
inline constexpr int kStampCaret = 1;
inline constexpr int kStampEnd = 2;

// The time stamp in a notes text: `stamp` placed by `position` into `text` whose selection is
// [selStart, selEnd) (characters); answers the new text and moves the caret. A position the
// program does not know leaves the text and its selection as they are.
MString StampNoteText(const char* text, const char* stamp, int position, int& selStart, int& selEnd);

class ARecordView : public ARecordViewLink {
public:
    ARecordView();
    ~ARecordView() override;
    ARecordView(const ARecordView&) = delete;
    ARecordView& operator=(const ARecordView&) = delete;

    void SetHost(ARecordViewHost* host);
    ARecordViewHost& Host() { return *m_host; }
    // The record's display name for the header (the report formatting's); without one the
    // caption's name is shown.
    static std::function<void(MRecord&, MString&)> theDisplayName;
    // Copy Address(es) of the shown record, installed by the part that owns the clipboard
    // layouts; without it the command is disabled.
    static std::function<void(ADatabase&, MRecord&)> theAddressCopy;

    // ---- document ----
    // The first update: registers with the phone book document as its Record view and binds
    // to it (and so to its List view).
    void OnInitialUpdate(ADatabaseDoc* document);
    // The window goes: unregisters from the document and forgets it.
    void OnDestroy();
    ADatabaseDoc* GetDatabaseDoc() const { return m_databaseDoc; }
    // Binds to a document (null: none) as after a database opened or closed.
    void BindDocument(ARecordDocument* document);
    ARecordDocument* GetDocument() const { return m_document; }
    ADatabase* GetDatabase() const { return m_database; }
    void OnUpdate(int hint) override;
    void RefreshRecord();
    // Another program wrote to the database (ADatabaseDoc::MeetOtherPrograms): a record shown
    // but not being edited that is gone is left for the previous entry of the list, unless the
    // list made a selection of its own (`listSelects`, whose record then comes here); one that
    // was changed is shown as it stands. A record being edited is this program's to write (its
    // lock keeps the others off it), and a new one has nothing stored to follow.
    void MeetOtherPrograms(bool listSelects) override;
    // The document's save questions: before the database closes or changes (the record is
    // then left for an empty new one), and before the List window moves to another record.
    bool SaveModified() override { return SaveBeforeClose(); }
    bool SaveRecordWindow() override { return SaveRecord(false, false, false, true); }

    // ---- the main window ----
    // Size type 1 (minimised) drops the shown page; any other type builds it again.
    void OnFrameSize(int sizeType);
    // After the bars' settings changed elsewhere: the bars follow them, the page buttons show
    // the record's pages again.
    void UpdatePageIndicators();
    // After a change of the international settings: the record's dates (last and next call,
    // last change) are shown again in the new formats; nothing the user typed changes.
    void ShowDatesAgain();

    // ---- state ----
    MRecord& GetRecord() { return *m_record; }
    uint32_t GetCurrentId() const { return m_currentId; }
    int GetEditMode() const;
    bool IsModified() const;
    ARecordPage& GetPage() { return m_page; }
    int GetShownPage() const { return m_page.GetTemplateId(); }
    const MString& GetCaption() const { return m_caption; }
    ARecordPageIndicators GetPageIndicators() const;

    // ---- pages and controls ----
    void ShowPage(int templateId);
    void RebuildPage();
    void FillControls();
    void ClearControls();
    void SaveControls();
    void FocusPage();

    // ---- what the user does (the window reports it) ----
    // The user changed an edit's or a combo box's text.
    void OnControlText(int id, const char* text);
    // The user moved an edit's caret or selection (characters of the control's text, line ends
    // counting two), before or after the text it belongs to; nothing is redrawn for it.
    void OnControlSelection(int id, int start, int end);
    // The user chose a combo box entry.
    void OnComboSelect(int id, int selection);
    // The user pressed a page button.
    void OnButton(int id);
    // The Categories button: the picker over the database's names and the record's lines.
    void OnCategories();
    // Dials the number through the host's Dial dialog and counts the call when one was made.
    void Dial(const char* number);
    // Runs a command; false when it is not enabled.
    bool OnCommand(int command);
    bool IsCommandEnabled(int command);
    bool IsCommandChecked(int command);

    // ---- edit cycle ----
    bool ShowRecord(double id, bool focus) override;
    void ReloadRecord() override;
    bool SaveRecord(bool notify, bool force, bool askAlways, bool cancelAllowed);
    bool SaveBeforeClose();
    // The end of a command whose save step emptied the window: the List window's caret record
    // is shown again, unless the command showed a record of its own, a new one was begun
    // meanwhile, or a database was opened or closed.
    void ShowListRecordAfterCommand();
    bool OnQueryEndSession();
    // The program ends unattended (a signal): an edit that can be saved is saved as OK would,
    // without a question; one that cannot is dropped and its lock let go. False when an edit
    // was dropped, with `why` holding what the save would have told the person.
    bool SaveForProgramEnd(std::string& why);
    void MarkModified();
    bool BeginEdit();
    void SetEditMode(int mode);
    MString GetCaptionText(bool withMode);
    bool IsBlankRecord();
    void RememberRecord();
    void UpdateAlphabetBar(bool storeLetter);

    // ---- record commands ----
    void StartNewRecord();
    void DuplicateRecord();
    void OnRecordDelete();
    void OnSave();
    void OnCancel();
    void GoToNextRecord();
    void GoToPreviousRecord();
    void GoToNextLetter();
    void GoToPreviousLetter();
    void AddToWordLists();
    void LoadSalutations(bool reread);
    void LoadTitles(bool reread);
    void LoadCompanies(bool reread);

    // ---- calls and notes ----
    // Counts a call that was dialled: last call now, one call more; inside an edit only, and
    // only the parts the user may change. False when editing could not begin.
    bool CountCall(time_t now);
    void EditNextCall(bool moveToLast);
    void OnSetLastCall();
    void OnTimeStampNotes();

    // ---- telephone numbers and user fields ----
    void LoadPhoneTypes(bool notify);
    void LoadPhoneTypeRows(bool notify);
    void LoadFieldTypes(bool notify);
    void MarkPhoneTypes();
    void MarkFieldTypes();
    void ShowCallDates();
    void UpdateDialButtons();
    void SavePhoneRows();
    void SavePhoneEntry();
    void SaveFieldRows();
    void SaveFieldEntry();
    void OnPhoneTypeChange();
    void OnFieldTypeChange();
    int GetFieldRowCount() const { return m_fieldRows; }
    int GetComboEntry() const { return m_comboEntry; }

private:
    template <typename Step>
    void StepThroughList(Step step);
    struct Busy;
    void ApplyRights();
    void FillPhoneControls();
    void FillFieldControls();
    void LoadWordList(int id, std::unique_ptr<MStringArray>& list, const char* section, bool reread);
    void ShowText(int id, const char* text);
    void UndoLastChange();
    bool CanModifyField(int right) const;
    bool IsWritable() const;
    bool Feature(int n) const;
    bool ListHasCurrent();
    MString CurrentTypeName(int id, int index) const;
    bool ReadRecord(double id);
    // ReadRecord for a record the window is to show. One that is there but cannot be read
    // whole (a damaged or oversized value) is noted for SayIfDamaged, once while it keeps
    // being the one asked for.
    bool ReadShownRecord(double id);
    // Tells the user of the damaged record just noted, once the window shows what replaces it.
    void SayIfDamaged();
    void CaptionChanged();
    int ProductInt(const char* key, int def) const;
    bool ProductBool(const char* key, bool def) const;
    void NotifyControls();
    void Rebuild(int templateId);

    ARecordViewHost m_defaultHost;
    ARecordViewHost* m_host = &m_defaultHost;
    ARecordDocument* m_document = nullptr;
    ADatabaseDoc* m_databaseDoc = nullptr;
    std::unique_ptr<ARecordDocumentLink> m_link;
    // The page dropped while the main window is minimised (0: none).
    int m_droppedPage = 0;
    ADatabase* m_database = nullptr;
    std::unique_ptr<MRecord> m_record;
    ARecordPage m_page;
    uint32_t m_currentId = 0;
    // The damaged record last named to the user (0: none since a record was shown).
    double m_damagedId = 0;
    bool m_sayDamaged = false;
    // What the window showed of the record as it was read or last saved, without its date,
    // and the date when it was read (0 after a save): an edit starts from the stored record
    // when someone else changed it meanwhile.
    std::string m_shownContent;
    int32_t m_shownDate = 0;
    int m_busy = 0;
    // A command's save step left a record for an empty new one; it comes back at the command's end.
    bool m_returnAfterCommand = false;
    bool m_phoneEntryChanged = false;
    bool m_fieldEntryChanged = false;
    int m_comboEntry = -1;
    int m_fieldRows = 0;
    MString m_caption;
    // The text a control held before the change being handled (taken back when editing cannot
    // begin); no control once the change is handled.
    int m_lastChangedId = 0;
    MString m_lastChangedText;
    std::unique_ptr<MStringArray> m_salutations;
    std::unique_ptr<MStringArray> m_titles;
    std::unique_ptr<MStringArray> m_companies;
};
