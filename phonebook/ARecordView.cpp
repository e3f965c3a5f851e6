/*
 * Runs the window that shows one record of the open database, lets the user edit it and steps
 * through the list. Data goes from the database into m_record, from there into the controls of the
 * page by FillControls, and back by SaveControls when the page is switched or the record is
 * written. Typing reaches OnControlText, whose MarkModified turns viewing into an edit through
 * BeginEdit; SaveRecord later writes or drops that edit. Edit mode, modified flag and lock belong
 * to the database object, while m_currentId, m_busy and the entry flags are kept here. Commands
 * that move to another record call SaveRecord first and stop when it returns false.
 */
#include "phonebook/ARecordView.h"

#include <ctime>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "database/ADatabase.h"
#include "database/ARecordArchive.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "database/ReportBdeError.h"
#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "phonebook/ADocumentPrinting.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

// Optional hook that words the page header in FillControls; while it is unset the header shows the
// caption text without the mode word.
std::function<void(MRecord&, MString&)> ARecordView::theDisplayName;
// Optional hook behind kCmdCopyAddress. IsCommandEnabled refuses the command while the hook is
// unset, which is why OnCommand can call it without a test; calling an empty std::function would
// throw.
std::function<void(ADatabase&, MRecord&)> ARecordView::theAddressCopy;

namespace {

// Serves both as the settings section read by ProductInt and ProductBool and as the title of
// message boxes, so a changed text would also make the stored settings go unread.
constexpr const char* kProduct = "ORLO Telvan";
// Shared by the dates on the pages and the stamps put into notes, so a change here shows in both.
constexpr const char* kDateFormat = "%D %T %p";

// Controls of the pages: field right (-1: none), text limit, and whether the layout's text is
// the grey description of an empty edit.
struct AControlRule {
    int id;
    int right;
    int limit;
    // Set for edits whose layout text ApplyRights moves into the control's description, leaving
    // the edit itself empty.
    bool description;
};

// The first ten phone types of the database have a row each on the phone page. Later types share
// one combo, and m_comboEntry counts those on from 10, so the combo's first item is entry 10.
constexpr int kPhoneRows = 10;
// The ids of a group must stay consecutive in the resources, because row r is addressed as base
// plus r: the phone buttons run from 2321 to 2330, the numbers from 2340 to 2349.
constexpr int kPhoneButton0 = IDC_REC_PHONE_ROW0;      // 2321
constexpr int kPhoneNumber0 = IDC_REC_PHONE_NUMBER0;   // 2340
constexpr int kPhoneExt0 = IDC_REC_PHONE_EXT0;         // 2360
constexpr int kFieldLabel0 = IDC_REC_FIELD_LABEL0;     // 2430
constexpr int kFieldValue0 = IDC_REC_FIELD_VALUE0;     // 2450
// Bounds the value ids that get a rule. Rebuild decides how many rows a page really uses and goes
// no higher than 13, the number of label ids.
constexpr int kMaxFieldRows = 14;

// Several values have two control ids, one for a combo and one for a plain edit. Both get a rule
// here, and ApplyRights passes over the ids that the built page does not have.
std::vector<AControlRule> BuildRules() {
    std::vector<AControlRule> rules = {
        {IDC_REC_SALUTATION, kRightSalutation, 29, false},
        {IDC_REC_SALUTATION_EDIT, kRightSalutation, 29, true},
        {IDC_REC_SUFFIX, kRightSuffix, 29, true},
        {IDC_REC_FIRST_NAME, kRightFirstName, 29, true},
        {IDC_REC_MIDDLE_NAME, kRightMiddleName, 29, true},
        {IDC_REC_LAST_NAME, kRightLastName, 29, true},
        {IDC_REC_TITLE, kRightTitle, 49, false},
        {IDC_REC_TITLE_EDIT, kRightTitle, 49, true},
        {IDC_REC_COMPANY, kRightCompany, 49, false},
        {IDC_REC_COMPANY_EDIT, kRightCompany, 49, true},
        {IDC_REC_ADDRESS, kRightAddress1, 0, false},
        {IDC_REC_CITY, kRightCity1, 29, true},
        {IDC_REC_STATE, kRightState1, 29, true},
        {IDC_REC_ZIP, kRightZip1, 10, true},
        {IDC_REC_COUNTRY, kRightCountry1, 29, true},
        {IDC_REC_DESCRIPTION2, kRightDescription2, 49, true},
        {IDC_REC_ADDRESS2, kRightAddress2, 0, false},
        {IDC_REC_CITY2, kRightCity2, 29, true},
        {IDC_REC_STATE2, kRightState2, 29, true},
        {IDC_REC_ZIP2, kRightZip2, 10, true},
        {IDC_REC_COUNTRY2, kRightCountry2, 29, true},
        {IDC_REC_DESCRIPTION3, kRightDescription3, 49, true},
        {IDC_REC_ADDRESS3, kRightAddress3, 0, false},
        {IDC_REC_CITY3, kRightCity3, 29, true},
        {IDC_REC_STATE3, kRightState3, 29, true},
        {IDC_REC_ZIP3, kRightZip3, 10, true},
        {IDC_REC_COUNTRY3, kRightCountry3, 29, true},
        {IDC_REC_CATEGORIES, kRightCategory, 0, false},
        {IDC_REC_CATEGORIES_BUTTON, kRightCategory, 0, false},
        {IDC_REC_CATEGORY_ONLY, kRightCategory, 0, false},
        {IDC_REC_MAIN_NOTE, kRightFirstNote, 0, false},
        {IDC_REC_FIRST_NOTE, kRightFirstNote, 0, false},
        {IDC_REC_SECOND_NOTE, kRightSecondNote, 0, false},
        {IDC_REC_CALL_COUNT, kRightCallCount, 5, false},
        {IDC_REC_LAST_CALL, kRightLastCall, 0, false},
        {IDC_REC_NEXT_CALL, kRightNextCall, 0, false},
        {IDC_REC_LAST_BUTTON, kRightLastCall, 0, false},
        {IDC_REC_NEXT_BUTTON, kRightNextCall, 0, false},
        {IDC_REC_HEADER, -1, 0, false},
        {IDC_REC_LAST_USER, -1, 0, false},
        {IDC_REC_RECORD_DATE, -1, 0, false},
        {IDC_REC_PHONE_TYPE, kRightPhoneNumbers, 0, false},
        {IDC_REC_PHONE_DIAL, kRightPhoneNumbers, 0, false},
        {IDC_REC_PHONE, kRightPhoneNumbers, 59, true},
        {IDC_REC_PHONE_EXT, kRightPhoneNumbers, 29, true},
        {IDC_REC_FIELD_TYPE, kRightUserFields, 0, false},
        {IDC_REC_FIELD, kRightUserFields, 127, true},
    };
    // The rows differ only in their id, so their rules are made in a loop; all three controls of a
    // phone row hang on the same right and vanish or lock together.
    for (int r = 0; r < kPhoneRows; ++r) {
        rules.push_back({kPhoneButton0 + r, kRightPhoneNumbers, 0, false});
        rules.push_back({kPhoneNumber0 + r, kRightPhoneNumbers, 59, true});
        rules.push_back({kPhoneExt0 + r, kRightPhoneNumbers, 29, true});
    }
    for (int r = 0; r < kMaxFieldRows; ++r) {
        rules.push_back({kFieldValue0 + r, kRightUserFields, 127, true});
        // Labels have no right of their own (-1), so they stay readable when the value beside them
        // is removed. There are 13 label ids, hence the test.
        if (r < 13) rules.push_back({kFieldLabel0 + r, -1, 0, false});
    }
    return rules;
}

// Built on the first call and kept for the rest of the program, as the rules do not depend on user
// or record; the rights are looked up afresh in ApplyRights.
const std::vector<AControlRule>& Rules() {
    static const std::vector<AControlRule> rules = BuildRules();
    return rules;
}

// Without a rights object there are no restrictions, so a field counts as modifiable.
uint8_t FieldRight(int right) {
    return theUserRights ? theUserRights->GetFieldRight(right) : kFieldModify;
}

// Zero stands for "no date" and gives an empty text instead of the first second of 1970.
MString FormatTime(int32_t when) {
    if (when == 0) return MString();
    std::string text = CalTime(static_cast<time_t>(when)).Format(kDateFormat, 40);
    return MString(text.c_str());
}

// Compares type names without regard to case and takes a null pointer as an empty name.
bool SameName(const char* a, const char* b) { return Utf8CompareNoCase(a ? a : "", b ? b : "") == 0; }

// Ends each category with a line break, the last one too: "Friends" and "Work" become
// "Friends\r\nWork\r\n". SplitLines takes that final break without making an extra line of it.
MString JoinLines(const MRecord& record) {
    MString text;
    for (int i = 0; i < record.GetCategoryCount(); ++i) {
        text += record.GetCategory(i);
        text += "\r\n";
    }
    return text;
}

// Accepts \r\n, a lone \r and a lone \n as line ends. "a\r\n\r\nb" gives "a", an empty line and
// "b"; characters with the code 3 are dropped. Callers have to sort out empty lines themselves.
std::vector<MString> SplitLines(const char* text) {
    std::vector<MString> lines;
    std::string current;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            // Steps over the \n of a pair, which would otherwise end a second, empty line.
            if (*p == '\r' && p[1] == '\n') ++p;
            lines.emplace_back(current.c_str());
            current.clear();
        } else if (*p != 0x03) {
            current += *p;
        }
    }
    // The last line may lack a line end; when the text does end in one, current is empty and
    // nothing is added.
    if (!current.empty()) lines.emplace_back(current.c_str());
    return lines;
}

// Takes blanks and tabs off both ends and leaves those inside: for "  a b " the first kept
// character is at 2, the last at 4, and the length is 4 - 2 + 1 = 3, giving "a b". A text of
// blanks alone becomes empty.
MString Trimmed(const MString& text) {
    std::string s = text.GetText();
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return MString();
    size_t b = s.find_last_not_of(" \t");
    return MString(s.substr(a, b - a + 1).c_str());
}

// Puts a star or a blank before a type name, as "*Home" or " Home". The mark is one character in
// both cases, so Mid(1) gives the name back; code that reads a combo item must take it off before
// any lookup.
MString Marked(bool has, const char* name) {
    MString text(has ? "*" : " ");
    text += name;
    return text;
}

// Counts characters, not bytes, since the selection positions of the controls are in characters:
// an accented letter that takes two bytes in UTF-8 counts as one.
int CharCount(const char* text) { return static_cast<int>(Utf8Length(text ? text : "")); }

// Turns a character position into a byte position for std::string. A negative position is raised
// to 0 first, because the cast to size_t would make a huge number of it.
size_t ByteOffset(const std::string& text, int chars) {
    return Utf8CharOffset(text, static_cast<size_t>(std::max(0, chars)));
}

}  // namespace

// Marks a stretch in which the program itself changes the controls. While the count is above zero
// OnControlText only stores the text and MarkModified does nothing. It is a count and not a flag
// because the guards nest, as in ShowPage, Rebuild and FillControls; the destructor lowers it on
// early returns too.
struct ARecordView::Busy {
    explicit Busy(ARecordView& v) : view(v) { ++view.m_busy; }
    ~Busy() { --view.m_busy; }
    ARecordView& view;
};

// Gives the menu command that belongs to a page, or 0 for a template that is not a page of this
// window.
int PageCommand(int templateId) {
    switch (templateId) {
        case kPageMain: return kCmdPageMain;
        case kPagePhones: return kCmdPagePhones;
        case kPageFields: return kCmdPageFields;
        case kPageFirstNotes: return kCmdPageFirstNotes;
        case kPageSecondNotes: return kCmdPageSecondNotes;
        case kPageSecondAddress: return kCmdPageSecondAddress;
        case kPageThirdAddress: return kCmdPageThirdAddress;
        default: return 0;
    }
}

// The reverse of PageCommand, found by trying the pages, so a new page has to be added both here
// and in the switch above. The result 0 tells OnCommand that the command is not about a page.
int CommandPage(int command) {
    for (int page : {kPageMain, kPagePhones, kPageFields, kPageFirstNotes, kPageSecondNotes,
                     kPageSecondAddress, kPageThirdAddress}) {
        if (PageCommand(page) == command) return page;
    }
    return 0;
}

// Puts the stamp into a note's text and returns the result. selStart and selEnd go in as the
// selection and come out as the caret behind the stamp, both in characters; only the caret
// position reads the incoming values.
MString StampNoteText(const char* text, const char* stamp, int position, int& selStart, int& selEnd) {
    std::string body = text ? text : "";
    std::string mark = stamp ? stamp : "";
    switch (position) {
        case kStampTop:
            // The caret goes to the end of the stamp's own line, before the line break that
            // separates it from the older text.
            selStart = selEnd = CharCount(mark.c_str());
            return MString((mark + "\r\n" + body).c_str());
        case kStampCaret: {
            int length = CharCount(body.c_str());
            // The two ends may come in either order and may lie beyond the text, since
            // OnControlSelection stores them unchecked. With "abcdef", a selection of 4 to 2 and
            // the stamp "XY", "cd" is replaced: the text becomes "abXYef" and the caret 4.
            int from = std::clamp(std::min(selStart, selEnd), 0, length);
            int to = std::clamp(std::max(selStart, selEnd), 0, length);
            size_t a = ByteOffset(body, from), b = ByteOffset(body, to);
            body.replace(a, b - a, mark);
            selStart = selEnd = from + CharCount(mark.c_str());
            return MString(body.c_str());
        }
        case kStampEnd:
            // The stamp gets a new line of its own. For "ab" and the stamp "XY" the text is
            // "ab\r\nXY" and the caret 6, as the line break counts as two characters.
            body += "\r\n" + mark;
            selStart = selEnd = CharCount(body.c_str());
            return MString(body.c_str());
        default:
            // A position this program does not know stamps nothing and leaves the user's
            // selected text alone.
            return MString(body.c_str());
    }
}

// ---- construction ------------------------------------------------------------------------------
ARecordView::ARecordView() : m_record(std::make_unique<MRecord>()) {}

// Unhooks the view from the document, which would otherwise keep a pointer to a destroyed view.
ARecordView::~ARecordView() { OnDestroy(); }

// A null host selects the built-in default one, so m_host can be used throughout without a test.
void ARecordView::SetHost(ARecordViewHost* host) { m_host = host ? host : &m_defaultHost; }

int ARecordView::ProductInt(const char* key, int def) const {
    return theIniFile.GetInt(kProduct, key, def);
}

bool ARecordView::ProductBool(const char* key, bool def) const {
    return theIniFile.GetBool(kProduct, key, def);
}

// Like the field rights, the right to write is only taken away by a rights object; without one the
// database is writable.
bool ARecordView::IsWritable() const { return !theUserRights || !theUserRights->IsReadOnly(); }

bool ARecordView::Feature(int n) const { return !theUserRights || theUserRights->IsFeatureEnabled(n); }

bool ARecordView::CanModifyField(int right) const { return FieldRight(right) == kFieldModify; }

// Without a database the answer is 0, the mode whose caption word is the one for viewing.
int ARecordView::GetEditMode() const { return m_database ? m_database->GetEditMode() : 0; }

bool ARecordView::IsModified() const { return m_database && m_database->IsModified(); }

void ARecordView::NotifyControls() { m_host->ControlsChanged(); }

// ---- document ----------------------------------------------------------------------------------
void ARecordView::OnInitialUpdate(ADatabaseDoc* document) {
    // A view may be given a new document while it still holds one; the old link is taken down
    // first, so that two documents do not point at the same view.
    OnDestroy();
    m_phoneEntryChanged = m_fieldEntryChanged = false;
    m_comboEntry = -1;
    if (!document) return;
    m_databaseDoc = document;
    // The link is owned by this view. m_document points to it without owning it, and so m_link
    // must outlive that pointer.
    m_link = std::make_unique<ARecordDocumentLink>(*document);
    document->SetRecordView(this);
    BindDocument(m_link.get());
}

// May run more than once, from OnInitialUpdate as well as the destructor: all pointers are
// cleared, so a second run finds nothing to do.
void ARecordView::OnDestroy() {
    if (m_databaseDoc) m_databaseDoc->ClearRecordView();
    m_databaseDoc = nullptr;
    // Only the view's own link is unbound here; a document that was bound from outside through
    // BindDocument stays. The test needs the link's address, so the link is destroyed last.
    if (m_link && m_document == m_link.get()) {
        m_document = nullptr;
        m_database = nullptr;
    }
    m_link.reset();
}

// Size type 1 is a minimized window. Its page is taken down and noted in m_droppedPage, and the
// next other size builds it again through ShowPage. The record stays in m_record all the while.
void ARecordView::OnFrameSize(int sizeType) {
    if (sizeType == 1) {
        int shown = m_page.GetTemplateId();
        if (!shown) return;
        Busy busy(*this);
        // Typed text exists only in the controls until now, so it is copied into the record before
        // Clear removes them.
        SaveControls();
        m_page.Clear();
        m_droppedPage = shown;
        m_host->PageBuilt();
    } else if (m_droppedPage) {
        int page = m_droppedPage;
        m_droppedPage = 0;
        ShowPage(page);
    }
}

void ARecordView::UpdatePageIndicators() {
    m_host->ReloadBarSettings();
    m_host->SetPageIndicators(GetPageIndicators());
}

// Starts over with the given document: an empty new record first, then the record shown last in
// this database or, failing that, the first entry of the list. A null document leaves the window
// unbound, with only its plain caption.
void ARecordView::BindDocument(ARecordDocument* document) {
    m_currentId = 0;
    // A database opened or closed: what the binding shows stays.
    m_returnAfterCommand = false;
    // Ids belong to one database, so a damaged id remembered from the former one says nothing
    // about this one.
    m_damagedId = 0;
    m_phoneEntryChanged = m_fieldEntryChanged = false;
    m_comboEntry = -1;
    m_document = document;
    m_database = document ? document->GetRecordDatabase() : nullptr;
    if (m_database) {
        // Mode and record are set before the build, as Rebuild ends by filling the controls from
        // m_record.
        m_database->SetEditMode(kEditNew);
        m_record->Reset();
        if (m_host->IsMainWindowMinimized()) {
            // Built when the main window comes back.
            m_page.Clear();
            // The page is only noted here; OnFrameSize builds it when the window gets a size
            // again.
            m_droppedPage = kPageMain;
            m_host->PageBuilt();
        } else {
            m_droppedPage = 0;
            Rebuild(kPageMain);
            ClearControls();
        }
    }
    if (m_document && m_database) {
        // A LastIndex of 0 means that no record is remembered.
        int32_t last = theIniFile.GetLong(theDatabaseSection.GetText(), "LastIndex", 0);
        if (ProductBool("RememberLastRecord", true) && last != 0 &&
            ShowRecord(static_cast<double>(last), false)) {
            m_document->ShowRecordInList(static_cast<double>(last), true);
        } else {
            // Reached when remembering is switched off, nothing is remembered, or the record could
            // not be read. The stored index is cleared, so that the next start does not try the
            // same record again.
            theIniFile.WriteLong(theDatabaseSection.GetText(), "LastIndex", 0);
            m_document->SelectFirstEntry();
        }
        // CaptionChanged writes at least " - ", so an empty caption means that none of the steps
        // above has set one yet.
        if (m_caption.IsEmpty()) CaptionChanged();
    } else {
        m_caption = MString(IDS_REC_WINDOW_CAPTION);
        m_host->SetCaption(m_caption.GetText());
    }
}

// Hint 0 binds the document anew and so starts again from the remembered record. The other hints
// listed keep the shown record and reread it only if it changed; hints not named here are ignored.
void ARecordView::OnUpdate(int hint) {
    if (hint == 0) {
        BindDocument(m_document);
    } else if (hint == 1 || hint == 2 || hint == 4 || hint == 16 || hint == 256) {
        RefreshRecord();
    }
}

// Brings the window in line with the database after a change elsewhere. A record that is gone is
// left for the previous entry, and one that is unchanged is not filled again. For a new record (id
// 0) there is nothing to compare.
void ARecordView::RefreshRecord() {
    if (!m_database || m_currentId == 0) return;
    double id = static_cast<double>(m_currentId);
    if (!m_database->SeekId(id)) {
        GoToPreviousRecord();
    } else if (m_database->HasRecordChanged(*m_record)) {
        if (ReadRecord(id)) FillControls();
    }
}

// Takes over what others did to the shown record, but only while the window is just viewing:
// during an edit the user's text has priority, and the lock taken in BeginEdit guards the record.
// With listSelects a vanished record is left as it is here.
void ARecordView::MeetOtherPrograms(bool listSelects) {
    if (!m_database || m_currentId == 0 || m_database->GetEditMode() != kEditViewing || m_database->IsModified())
        return;
    const double id = static_cast<double>(m_currentId);
    if (!m_database->SeekId(id)) {
        if (listSelects) return;
        // Left for the previous entry; a group's caption holds no record, so the record above
        // it is taken (at the top of the list, the first one below).
        StepThroughList([](ARecordDocument& doc) {
            // With entries "group, A, group, gone" and the caret on 3, the step back lands on 2, a
            // group with id 0, and the loop goes on to A at 1. If no record lies above, the second
            // loop walks down from the top, stopping at the last entry.
            if (doc.GetCurrentEntry() < 0) doc.LastEntry();
            if (doc.GetCurrentEntry() > 0) doc.PreviousEntry();
            while (doc.GetCurrentRecordId() == 0 && doc.GetCurrentEntry() > 0) doc.PreviousEntry();
            while (doc.GetCurrentRecordId() == 0 && doc.GetCurrentEntry() >= 0 &&
                   doc.GetCurrentEntry() < doc.GetListCount() - 1)
                doc.NextEntry();
        });
        return;
    }
    // Read into a record of its own, so that a failed read leaves the shown one intact.
    MRecord stored;
    if (!m_database->ReadRecord(stored, id)) return;
    // Filled again only when something shown differs: the caret stays where the user left it.
    ARecordArchive now, shown;
    // Compares the serialized bytes of both records, which covers all serialized fields at once,
    // on whatever page they are.
    stored.Serialize(now);
    m_record->Serialize(shown);
    if (now.GetBytes() == shown.GetBytes()) return;
    m_record->CopyFrom(stored);
    m_database->GoToId(id);
    FillControls();
    CaptionChanged();
}

void ARecordView::ReloadRecord() {
    // The word lists as the settings hold them now, whether a stored record is shown or not.
    LoadSalutations(true);
    LoadTitles(true);
    LoadCompanies(true);
    // FillControls reports the changed controls itself; without a stored record only the refilled
    // word lists have to be reported.
    if (m_database && m_currentId != 0 && ReadRecord(static_cast<double>(m_currentId))) FillControls();
    else NotifyControls();
}

bool ARecordView::ReadRecord(double id) { return m_database && m_database->ReadRecord(*m_record, id); }

// Reads a record for showing and, on failure, tells a vanished record from a damaged one. The
// warning is only noted in m_sayDamaged; SayIfDamaged shows it once the window has settled on what
// it displays instead.
bool ARecordView::ReadShownRecord(double id) {
    if (ReadRecord(id)) {
        m_damagedId = 0;
        return true;
    }
    // A record already found damaged fails quietly the second time, until some record has been
    // read well and m_damagedId is 0 again.
    if (!m_database || id == 0 || id == m_damagedId) return false;
    // A record gone meanwhile is passed over in silence; one whose main fields are still there
    // is damaged further in, and the window would otherwise show an empty new record with no
    // word why. Damage in the main fields was reported by the engine already.
    MRecord probe;
    if (m_database->ReadMainFields(probe, id)) {
        m_damagedId = id;
        m_sayDamaged = true;
    }
    return false;
}

// Called after the controls are filled, so the message appears over the final state of the window.
// The flag is lowered before the prompt, so a call that comes in while the message is up does not
// repeat it.
void ARecordView::SayIfDamaged() {
    if (!m_sayDamaged) return;
    m_sayDamaged = false;
    ShowPrompt(MString(IDS_REC_DAMAGED).GetText(), MB_OK | MB_ICONEXCLAMATION, kProduct);
    m_host->UpdateMainWindow();
}

// ---- pages -------------------------------------------------------------------------------------
void ARecordView::ShowPage(int templateId) {
    // Asking for the page already shown does nothing, which also means that nothing is saved or
    // filled; use RebuildPage to build the same page again.
    if (templateId == m_page.GetTemplateId()) return;
    Busy busy(*this);
    // The focus is noted before the old controls go and given back only if the new page has a
    // control with the same id.
    int focused = m_host->FocusedControl();
    // Must come before Rebuild, which replaces the controls and fills the new ones from m_record:
    // text not copied by then would be lost.
    SaveControls();
    Rebuild(templateId);
    if (focused && m_page.Has(focused)) m_host->FocusControl(focused);
}

// Builds the shown page once more, for instance after another font was chosen, and keeps typed
// text and focus as ShowPage does. Without a page, as in a minimized window, it does nothing.
void ARecordView::RebuildPage() {
    int shown = m_page.GetTemplateId();
    if (!shown) return;
    Busy busy(*this);
    int focused = m_host->FocusedControl();
    SaveControls();
    Rebuild(shown);
    if (focused && m_page.Has(focused)) m_host->FocusControl(focused);
}

// Builds a page, cuts it to the user's rights, counts its field rows and fills it. It does not
// save, so a caller with typed text on the old page runs SaveControls first. The rights come
// before PageBuilt, so the host only learns of controls that the user may see.
void ARecordView::Rebuild(int templateId) {
    Busy busy(*this);
    m_page.Build(templateId);
    ApplyRights();
    // The layouts differ in their number of field rows, and the highest value id present tells
    // which one was built: a fourth value control means 13 rows, a third 3, a second 2. Controls
    // removed by ApplyRights count as absent, so a user without access gets 0 rows.
    if (m_page.Has(kFieldValue0 + 3)) {
        m_fieldRows = 13;
    } else if (m_page.Has(kFieldValue0 + 2)) {
        m_fieldRows = 3;
    } else if (m_page.Has(kFieldValue0 + 1)) {
        m_fieldRows = 2;
    } else {
        m_fieldRows = 0;
    }
    m_fieldRows = std::min(m_fieldRows, 13);
    m_host->PageBuilt();
    FillControls();
}

// Applies rules and rights to a freshly built page. It has to run between Build and the first
// fill: on a filled page it would take the content of an edit for its description and empty the
// edit.
void ARecordView::ApplyRights() {
    for (const AControlRule& rule : Rules()) {
        ARecordControl* c = m_page.Find(rule.id);
        if (!c) continue;
        if (rule.description && c->IsEdit()) {
            c->description = c->text;
            c->text = MString();
        }
        if (rule.right >= 0) {
            // Only full rights are lowered; a field the user may not see at all stays hidden in a
            // read-only database.
            uint8_t right = FieldRight(rule.right);
            // A user who may only read the database reads every field, whatever its right says.
            if (right == kFieldModify && !IsWritable()) right = kFieldReadOnly;
            // Removing the control is enough, because filling and saving look controls up by id
            // and skip the missing ones. The value in m_record is then not overwritten by an empty
            // text.
            if (right == kFieldNoAccess) {
                // The label stays; nothing of the field is shown, copied or saved.
                m_page.Remove(rule.id);
                // The pointer must not be used after the removal, so the limit below is skipped.
                continue;
            }
            // Edits can still be read when locked, while combos and the three picker buttons are
            // switched off altogether. The dial buttons are not among them, as dialling does not
            // change the record.
            if (right == kFieldReadOnly) {
                if (c->IsEdit()) c->readOnly = true;
                if (c->kind == ARecordControlKind::Combo) c->enabled = false;
                if (rule.id == IDC_REC_CATEGORIES_BUTTON || rule.id == IDC_REC_LAST_BUTTON ||
                    rule.id == IDC_REC_NEXT_BUTTON) {
                    c->enabled = false;
                }
            }
        }
        c->limit = rule.limit;
    }
    if (ARecordControl* c = m_page.Find(IDC_REC_CATEGORIES)) c->lineLimit = 25;
    // Without the category picker the button stays off.
    if (ARecordControl* c = m_page.Find(IDC_REC_CATEGORIES_BUTTON); c && !m_host->CanChooseCategories())
        c->enabled = false;
    // The two date buttons open the host's date picker, so without one they stay off, whatever the
    // rights say.
    if (!m_host->CanChooseDateTime()) {
        for (int id : {IDC_REC_LAST_BUTTON, IDC_REC_NEXT_BUTTON}) {
            if (ARecordControl* c = m_page.Find(id)) c->enabled = false;
        }
    }
}

void ARecordView::FocusPage() {
    m_host->FocusPage();
    // On a notes page the caret goes where the next stamp is expected; on other pages only the
    // page itself is focused.
    int note = m_page.Has(IDC_REC_FIRST_NOTE) ? IDC_REC_FIRST_NOTE
             : m_page.Has(IDC_REC_SECOND_NOTE) ? IDC_REC_SECOND_NOTE : 0;
    if (note) {
        ARecordControl* c = m_page.Find(note);
        // With stamps at the end the caret goes behind the last character. Otherwise it goes to 0,
        // which for stamps on top is the blank line that FillControls put above the note.
        int pos = ProductInt("TimeStampPos", 1) == kStampEnd ? CharCount(c->text.GetText()) : 0;
        c->selStart = c->selEnd = pos;
        m_host->FocusControl(note);
        NotifyControls();
    }
}

void ARecordView::ShowText(int id, const char* text) { m_page.SetText(id, text); }

// ---- filling and copying back ------------------------------------------------------------------
namespace {
// A record's content as the user may see it, without the date of its last write: the date has
// whole seconds only, so two writes in one second carry the same one and cannot tell whether
// the record changed.
std::string ContentOf(MRecord& record) {
    // The date is set to 0 for the serializing only and put back afterwards, so the caller's
    // record comes out unchanged.
    const int32_t date = record.GetRecordDate();
    record.SetRecordDate(0);
    ARecordArchive archive;
    record.Serialize(archive);
    record.SetRecordDate(date);
    return archive.TakeBytes();
}
}  // namespace

// Shows m_record on the page and takes m_currentId from it; a control the page does not have is
// passed over. It runs under a Busy guard, so filling does not begin an edit.
void ARecordView::FillControls() {
    Busy busy(*this);
    // Cleared before anything else: the phone and field filling below calls SavePhoneEntry and
    // SaveFieldEntry, and a flag left over from the former record would write its text into this
    // one.
    m_phoneEntryChanged = m_fieldEntryChanged = false;
    MRecord& r = *m_record;
    // A damaged table file may hold any number as an id; one outside the ids' range is none.
    const double id = r.GetId();
    // Anything outside 0 to 4294967295 becomes 0, the id of an unsaved record; a value that is not
    // a number fails the first comparison and ends there too.
    m_currentId = id >= 0 && id <= static_cast<double>(UINT32_MAX) ? static_cast<uint32_t>(id) : 0;
    // Notes what the record looked like when it was read, for BeginEdit to compare with the stored
    // one. A page change in the middle of an edit also comes through here and must not take the
    // user's own changes for that starting state.
    if (!m_database || !m_database->IsModified()) {
        m_shownContent = ContentOf(r);
        m_shownDate = r.GetRecordDate();
    }
    LoadSalutations(false);
    LoadCompanies(false);
    LoadTitles(false);
    ShowText(IDC_REC_SALUTATION, r.GetSalutation());
    ShowText(IDC_REC_SALUTATION_EDIT, r.GetSalutation());
    ShowText(IDC_REC_SUFFIX, r.GetSuffix());
    ShowText(IDC_REC_FIRST_NAME, r.GetFirstName());
    ShowText(IDC_REC_MIDDLE_NAME, r.GetMiddleName());
    ShowText(IDC_REC_LAST_NAME, r.GetLastName());
    ShowText(IDC_REC_TITLE, r.GetTitle());
    ShowText(IDC_REC_TITLE_EDIT, r.GetTitle());
    ShowText(IDC_REC_COMPANY, r.GetCompany());
    ShowText(IDC_REC_COMPANY_EDIT, r.GetCompany());
    static const int kAddressIds[3][5] = {
        {IDC_REC_ADDRESS, IDC_REC_CITY, IDC_REC_STATE, IDC_REC_ZIP, IDC_REC_COUNTRY},
        {IDC_REC_ADDRESS2, IDC_REC_CITY2, IDC_REC_STATE2, IDC_REC_ZIP2, IDC_REC_COUNTRY2},
        {IDC_REC_ADDRESS3, IDC_REC_CITY3, IDC_REC_STATE3, IDC_REC_ZIP3, IDC_REC_COUNTRY3}};
    // This has to follow the name and company lines above: GetCaptionText copies those controls
    // back into the record, and controls still holding the former record would overwrite the new
    // names.
    if (m_page.Has(IDC_REC_HEADER)) {
        MString name;
        if (theDisplayName) {
            theDisplayName(r, name);
        } else {
            name = GetCaptionText(false);
        }
        ShowText(IDC_REC_HEADER, name.GetText());
    }
    // Only the second and third address have a description, so description 0 belongs to address 1
    // and description 1 to address 2.
    ShowText(IDC_REC_DESCRIPTION2, r.GetAddressDescription(0));
    ShowText(IDC_REC_DESCRIPTION3, r.GetAddressDescription(1));
    for (int a = 0; a < 3; ++a) {
        ShowText(kAddressIds[a][0], r.GetAddress(a));
        ShowText(kAddressIds[a][1], r.GetCity(a));
        ShowText(kAddressIds[a][2], r.GetState(a));
        ShowText(kAddressIds[a][3], r.GetZip(a));
        ShowText(kAddressIds[a][4], r.GetCountry(a));
    }
    ShowText(IDC_REC_CATEGORIES, JoinLines(r).GetText());
    FillPhoneControls();
    bool blankLine = ProductInt("TimeStampPos", 1) == kStampTop;
    // Fills a note and lowers its modified flag, on which SaveControls decides whether to copy it
    // back. With stamps on top, "Hi" is shown as "\r\nHi"; an empty note gets no extra line.
    auto note = [&](int id, const char* text) {
        ARecordControl* c = m_page.Find(id);
        if (!c) return;
        MString shown = (blankLine && text && *text) ? MString("\r\n") + text : MString(text);
        c->text = shown;
        c->selStart = c->selEnd = 0;
        c->modified = false;
    };
    // The note on the main page is shown without the extra line, so SaveControls takes none off it
    // either.
    if (ARecordControl* c = m_page.Find(IDC_REC_MAIN_NOTE)) {
        c->text = r.GetFirstNote();
        c->modified = false;
    }
    note(IDC_REC_FIRST_NOTE, r.GetFirstNote());
    note(IDC_REC_SECOND_NOTE, r.GetSecondNote());
    ShowText(IDC_REC_FIELD, "");
    FillFieldControls();
    m_host->SetPageIndicators(GetPageIndicators());
    ShowText(IDC_REC_LAST_USER, r.GetUserText());
    if (r.GetRecordDate() != 0) ShowText(IDC_REC_RECORD_DATE, FormatTime(r.GetRecordDate()).GetText());
    m_phoneEntryChanged = m_fieldEntryChanged = false;
    NotifyControls();
    // Only shows the letter; it is stored by RememberRecord, when the user has really moved to a
    // record.
    UpdateAlphabetBar(false);
}

// Tells which pages have nothing on them, judged by m_record. Text typed on the page counts only
// after SaveControls. The main page counts as empty even when title, salutation or categories are
// filled.
ARecordPageIndicators ARecordView::GetPageIndicators() const {
    const MRecord& r = *m_record;
    ARecordPageIndicators p;
    p.mainEmpty = !*r.GetLastName() && r.GetAddressLength(0) == 0 && !*r.GetFirstName() &&
                  !*r.GetCompany() && !*r.GetMiddleName();
    p.secondAddressEmpty = r.GetAddressLength(1) == 0;
    p.thirdAddressEmpty = r.GetAddressLength(2) == 0;
    p.phonesEmpty = r.GetPhoneCount() == 0;
    p.fieldsEmpty = r.GetUserFieldCount() == 0;
    p.firstNotesEmpty = !*r.GetFirstNote();
    p.secondNotesEmpty = !*r.GetSecondNote();
    return p;
}

// Empties the controls but not m_record, so it suits a moment when the record is blank already, as
// in BindDocument. Both type combos go back to their first item, and m_comboEntry follows them.
void ARecordView::ClearControls() {
    Busy busy(*this);
    static const int kCleared[] = {
        IDC_REC_FIRST_NAME, IDC_REC_MIDDLE_NAME, IDC_REC_LAST_NAME, IDC_REC_SALUTATION,
        IDC_REC_TITLE, IDC_REC_COMPANY, IDC_REC_SALUTATION_EDIT, IDC_REC_SUFFIX,
        IDC_REC_TITLE_EDIT, IDC_REC_COMPANY_EDIT, IDC_REC_ADDRESS, IDC_REC_CITY, IDC_REC_STATE,
        IDC_REC_ZIP, IDC_REC_COUNTRY, IDC_REC_CATEGORIES, IDC_REC_FIELD, IDC_REC_PHONE,
        IDC_REC_PHONE_EXT, IDC_REC_DESCRIPTION2, IDC_REC_ADDRESS2, IDC_REC_CITY2, IDC_REC_STATE2,
        IDC_REC_ZIP2, IDC_REC_COUNTRY2, IDC_REC_DESCRIPTION3, IDC_REC_ADDRESS3, IDC_REC_CITY3,
        IDC_REC_STATE3, IDC_REC_ZIP3, IDC_REC_COUNTRY3, IDC_REC_MAIN_NOTE, IDC_REC_FIRST_NOTE,
        IDC_REC_SECOND_NOTE, IDC_REC_CALL_COUNT, IDC_REC_LAST_CALL, IDC_REC_NEXT_CALL};
    for (int id : kCleared) ShowText(id, "");
    ARecordControl* phoneType = m_page.Find(IDC_REC_PHONE_TYPE);
    if (phoneType) phoneType->selection = phoneType->items.empty() ? -1 : 0;
    if (m_page.Has(kPhoneNumber0)) {
        // Entries of the combo are numbered after the ten rows: its first item is 10, its third
        // 12. Without rows the selection is the number itself.
        m_comboEntry = phoneType && phoneType->selection >= 0 ? phoneType->selection + kPhoneRows : -1;
        for (int r = 0; r < kPhoneRows; ++r) {
            ShowText(kPhoneNumber0 + r, "");
            ShowText(kPhoneExt0 + r, "");
        }
    } else if (phoneType) {
        m_comboEntry = phoneType->selection;
    }
    if (ARecordControl* fieldType = m_page.Find(IDC_REC_FIELD_TYPE)) {
        fieldType->selection = fieldType->items.empty() ? -1 : 0;
        m_comboEntry = fieldType->selection >= 0 ? fieldType->selection + m_fieldRows : -1;
        for (int r = 0; r < m_fieldRows; ++r) ShowText(kFieldValue0 + r, "");
    }
    m_phoneEntryChanged = m_fieldEntryChanged = false;
    NotifyControls();
}

// Copies the page back into m_record, the reverse of FillControls. Values without a control on
// this page keep what the record has, so the record gathers the changes of several pages. Without
// a page there is nothing to copy, as OnFrameSize saved before taking it down.
void ARecordView::SaveControls() {
    if (!m_record || !m_page.GetTemplateId()) return;
    MRecord& r = *m_record;
    // The record is written under the shown id; for a new record that is 0.
    r.SetId(static_cast<double>(m_currentId));
    auto copy = [&](int id, auto setter) {
        if (const ARecordControl* c = m_page.Find(id)) setter(c->text.GetText());
    };
    copy(IDC_REC_SALUTATION, [&](const char* t) { r.SetSalutation(t); });
    copy(IDC_REC_SALUTATION_EDIT, [&](const char* t) { r.SetSalutation(t); });
    copy(IDC_REC_SUFFIX, [&](const char* t) { r.SetSuffix(t); });
    copy(IDC_REC_FIRST_NAME, [&](const char* t) { r.SetFirstName(t); });
    copy(IDC_REC_MIDDLE_NAME, [&](const char* t) { r.SetMiddleName(t); });
    copy(IDC_REC_LAST_NAME, [&](const char* t) { r.SetLastName(t); });
    copy(IDC_REC_TITLE, [&](const char* t) { r.SetTitle(t); });
    copy(IDC_REC_TITLE_EDIT, [&](const char* t) { r.SetTitle(t); });
    copy(IDC_REC_COMPANY, [&](const char* t) { r.SetCompany(t); });
    copy(IDC_REC_COMPANY_EDIT, [&](const char* t) { r.SetCompany(t); });
    static const int kAddressIds[3][5] = {
        {IDC_REC_ADDRESS, IDC_REC_CITY, IDC_REC_STATE, IDC_REC_ZIP, IDC_REC_COUNTRY},
        {IDC_REC_ADDRESS2, IDC_REC_CITY2, IDC_REC_STATE2, IDC_REC_ZIP2, IDC_REC_COUNTRY2},
        {IDC_REC_ADDRESS3, IDC_REC_CITY3, IDC_REC_STATE3, IDC_REC_ZIP3, IDC_REC_COUNTRY3}};
    for (int a = 0; a < 3; ++a) {
        copy(kAddressIds[a][0], [&](const char* t) { r.SetAddress(a, t); });
        copy(kAddressIds[a][1], [&](const char* t) { r.SetCity(a, t); });
        copy(kAddressIds[a][2], [&](const char* t) { r.SetState(a, t); });
        copy(kAddressIds[a][3], [&](const char* t) { r.SetZip(a, t); });
        copy(kAddressIds[a][4], [&](const char* t) { r.SetCountry(a, t); });
    }
    copy(IDC_REC_DESCRIPTION2, [&](const char* t) { r.SetAddressDescription(0, t); });
    copy(IDC_REC_DESCRIPTION3, [&](const char* t) { r.SetAddressDescription(1, t); });
    // The list is emptied and built again from the lines, so this runs only with the right to
    // change it. " Work \r\n\r\nFriends" gives the two categories "Work" and "Friends".
    if (const ARecordControl* c = m_page.Find(IDC_REC_CATEGORIES); c && CanModifyField(kRightCategory)) {
        r.RemoveAllCategories();
        for (const MString& line : SplitLines(c->text.GetText())) {
            MString name = Trimmed(line);
            if (!name.IsEmpty()) r.AddCategory(name.GetText());
        }
    }
    if (const ARecordControl* c = m_page.Find(IDC_REC_CALL_COUNT); c && CanModifyField(kRightCallCount)) {
        // Text after the digits is ignored ("12x" gives 12), and a text without a number gives 0.
        r.SetCallCount(static_cast<int32_t>(std::strtol(c->text.GetText(), nullptr, 10)));
    }
    // The fill put a blank first line above a note when stamps go on top; it is not part of
    // the note and is taken off again, so that no note grows by a line at every edit.
    bool blankLine = ProductInt("TimeStampPos", 1) == kStampTop;
    auto note = [&](int id, bool second, bool prefixed) {
        const ARecordControl* c = m_page.Find(id);
        // An untouched note is not copied, so the record keeps its stored text exactly. The main
        // note and the first note are two controls for the same value.
        if (!c || !c->modified) return;
        std::string text = c->text.GetText();
        // Takes off one line break at most: "\r\n\r\nHi" becomes "\r\nHi", so a blank line the
        // user typed survives.
        if (prefixed && blankLine && text.rfind("\r\n", 0) == 0) text.erase(0, 2);
        if (second) {
            r.SetSecondNote(text.c_str());
        } else {
            r.SetFirstNote(text.c_str());
        }
    };
    note(IDC_REC_MAIN_NOTE, false, false);
    note(IDC_REC_FIRST_NOTE, false, true);
    note(IDC_REC_SECOND_NOTE, true, true);
    // A page with rows saves them and then the entry below in the combo, which holds the types
    // after the tenth. A page with the combo alone has just that entry, and it is saved only if it
    // was typed in.
    if (m_page.Has(kPhoneNumber0)) {
        SavePhoneRows();
        if (m_phoneEntryChanged) SavePhoneEntry();
    } else if (m_page.Has(IDC_REC_PHONE_TYPE) && m_phoneEntryChanged) {
        SavePhoneEntry();
    }
    if (m_page.Has(kFieldValue0)) SaveFieldRows();
    if ((m_page.Has(kFieldValue0) || m_page.Has(IDC_REC_FIELD_TYPE)) && m_fieldEntryChanged) SaveFieldEntry();
}

// ---- word lists --------------------------------------------------------------------------------
void ARecordView::LoadWordList(int id, std::unique_ptr<MStringArray>& list, const char* section, bool reread) {
    if (reread || !list) {
        MProfileList profile(&theIniFile, section);
        list.reset(profile.Get());
        // An empty list takes the place of a missing one, so the code below and AddToWordLists
        // need no further test.
        if (!list) list = std::make_unique<MStringArray>();
    }
    ARecordControl* c = m_page.Find(id);
    if (!c) return;
    c->items.clear();
    for (int i = 0; i < list->GetSize(); ++i) {
        std::string text = list->GetStringAt(i)->GetText();
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) c->items.emplace_back(text.c_str());
    }
    // Only the combo's items are sorted. The kept list stays in its stored order, as
    // AddToWordLists writes it back.
    std::sort(c->items.begin(), c->items.end(), [](const MString& a, const MString& b) {
        return Utf8CompareNoCase(a.GetText(), b.GetText()) < 0;
    });
    // The items are new, so an old index would point at another word.
    c->selection = -1;
}

void ARecordView::LoadSalutations(bool reread) { LoadWordList(IDC_REC_SALUTATION, m_salutations, "Salutations", reread); }
void ARecordView::LoadTitles(bool reread) { LoadWordList(IDC_REC_TITLE, m_titles, "Titles", reread); }
void ARecordView::LoadCompanies(bool reread) { LoadWordList(IDC_REC_COMPANY, m_companies, "Companies", reread); }

// Adds salutation, title and company of the record to the stored lists when it is saved, so that
// later records can pick them. The comparison is exact: "Dr." and "dr." are kept as two words.
void ARecordView::AddToWordLists() {
    auto add = [&](const char* value, std::unique_ptr<MStringArray>& list, const char* section) {
        if (!value || !*value) return;
        // Set writes the whole list, so the stored words have to be loaded first; otherwise the
        // one new word would replace them all.
        if (!list) {
            MProfileList profile(&theIniFile, section);
            list.reset(profile.Get());
            if (!list) list = std::make_unique<MStringArray>();
        }
        for (int i = 0; i < list->GetSize(); ++i) {
            if (std::string(list->GetStringAt(i)->GetText()) == value) return;
        }
        MStringHandle word(new MString(value));
        list->Add(word.Get());
        MProfileList(&theIniFile, section).Set(list.get());
    };
    add(m_record->GetSalutation(), m_salutations, "Salutations");
    add(m_record->GetTitle(), m_titles, "Titles");
    add(m_record->GetCompany(), m_companies, "Companies");
}

// ---- telephone numbers -------------------------------------------------------------------------
MString ARecordView::CurrentTypeName(int id, int index) const {
    // An index outside the combo gives an empty name, which the callers take as "nothing to save".
    const ARecordControl* c = m_page.Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return MString();
    return c->items[index].Mid(1);
}

// Loads the names of the phone types into whichever layout the page has. With notify false the
// caller has more to set up and calls OnPhoneTypeChange itself, as FillPhoneControls does.
void ARecordView::LoadPhoneTypes(bool notify) {
    if (m_page.Has(kPhoneNumber0)) {
        LoadPhoneTypeRows(notify);
        return;
    }
    ARecordControl* combo = m_page.Find(IDC_REC_PHONE_TYPE);
    if (!m_database || !combo) return;
    Busy busy(*this);
    MStringArray names;
    m_database->GetPhoneTypeNames(names);
    combo->items.clear();
    for (int i = 0; i < names.GetSize(); ++i) combo->items.push_back(Marked(false, names.GetStringAt(i)->GetText()));
    combo->selection = combo->items.empty() ? -1 : 0;
    if (notify) OnPhoneTypeChange();
}

// Spreads the types over the rows and the combo: of twelve types, 0 to 9 label the ten rows and 10
// and 11 become items 0 and 1 of the combo. Rows without a type are switched off, and so are the
// controls below when ten rows are enough.
void ARecordView::LoadPhoneTypeRows(bool notify) {
    if (!m_database) return;
    Busy busy(*this);
    // The combo is about to change, and an entry number from before would lead SavePhoneEntry to
    // another type.
    m_comboEntry = -1;
    MStringArray names;
    m_database->GetPhoneTypeNames(names);
    ARecordControl* combo = m_page.Find(IDC_REC_PHONE_TYPE);
    if (combo) {
        combo->items.clear();
        combo->selection = -1;
    }
    for (int r = 0; r < kPhoneRows; ++r) {
        bool has = r < names.GetSize();
        const char* name = has ? names.GetStringAt(r)->GetText() : "";
        if (ARecordControl* b = m_page.Find(kPhoneButton0 + r)) {
            // The button text is the type name, and FillPhoneControls and SavePhoneRows use it as
            // the key to the record's entry; an empty text marks a row without a type.
            b->text = name;
            b->enabled = has;
        }
        if (ARecordControl* n = m_page.Find(kPhoneNumber0 + r)) {
            n->description = has ? MString(name) : MString(IDS_REC_DESC_PHONE);
            n->enabled = has;
        }
        if (ARecordControl* e = m_page.Find(kPhoneExt0 + r)) e->enabled = has;
    }
    bool more = names.GetSize() > kPhoneRows;
    if (combo && more) {
        for (int i = kPhoneRows; i < names.GetSize(); ++i) combo->items.push_back(Marked(false, names.GetStringAt(i)->GetText()));
        combo->selection = 0;
    }
    for (int id : {IDC_REC_PHONE_DIAL, IDC_REC_PHONE, IDC_REC_PHONE_EXT}) {
        if (ARecordControl* c = m_page.Find(id)) c->enabled = more;
    }
    if (notify) OnPhoneTypeChange();
}

// Stars the types for which the record has an entry. It also puts the selection back on the first
// item, so callers that want another one choose it afterwards.
void ARecordView::MarkPhoneTypes() {
    ARecordControl* combo = m_page.Find(IDC_REC_PHONE_TYPE);
    if (!combo) return;
    for (MString& item : combo->items) {
        MString name = item.Mid(1);
        item = Marked(m_record->GetPhoneList().FindByName(name.GetText()) >= 0, name.GetText());
    }
    combo->selection = combo->items.empty() ? -1 : 0;
}

// Works as MarkPhoneTypes does, for the user fields; here too the selection starts again at the
// first item.
void ARecordView::MarkFieldTypes() {
    ARecordControl* combo = m_page.Find(IDC_REC_FIELD_TYPE);
    if (!combo) return;
    for (MString& item : combo->items) {
        MString name = item.Mid(1);
        item = Marked(m_record->GetFieldList().FindByName(name.GetText()) >= 0, name.GetText());
    }
    combo->selection = combo->items.empty() ? -1 : 0;
}

// Writes only the date texts and the call count again, leaving the other controls and what was
// typed in them alone.
void ARecordView::ShowDatesAgain() {
    if (!m_record) return;
    Busy busy(*this);
    ShowCallDates();
    if (m_record->GetRecordDate() != 0) ShowText(IDC_REC_RECORD_DATE, FormatTime(m_record->GetRecordDate()).GetText());
    NotifyControls();
}

void ARecordView::ShowCallDates() {
    Busy busy(*this);
    if (m_page.Has(IDC_REC_CALL_COUNT)) ShowText(IDC_REC_CALL_COUNT, std::to_string(m_record->GetCallCount()).c_str());
    ShowText(IDC_REC_LAST_CALL, FormatTime(m_record->GetLastCall()).GetText());
    ShowText(IDC_REC_NEXT_CALL, FormatTime(m_record->GetNextCall()).GetText());
}

// A dial button is on only if the host can dial and its number is not empty. This overrides the
// state that LoadPhoneTypeRows gave the row buttons, so it comes last when the page is filled.
void ARecordView::UpdateDialButtons() {
    const bool canDial = m_host->CanDial();
    if (ARecordControl* b = m_page.Find(IDC_REC_PHONE_DIAL)) b->enabled = canDial && !m_page.GetText(IDC_REC_PHONE).IsEmpty();
    for (int r = 0; r < kPhoneRows; ++r) {
        ARecordControl* b = m_page.Find(kPhoneButton0 + r);
        if (b) b->enabled = canDial && !m_page.GetText(kPhoneNumber0 + r).IsEmpty();
    }
}

// Handles the two layouts: a combo alone, which opens on the primary number, or ten rows with a
// combo for the rest.
void ARecordView::FillPhoneControls() {
    ARecordControl* combo = m_page.Find(IDC_REC_PHONE_TYPE);
    APhoneRecordList& phones = m_record->GetPhoneList();
    if (combo && !m_page.Has(kPhoneNumber0)) {
        // With -1 the SavePhoneEntry inside OnPhoneTypeChange has no entry to write, so the former
        // record's edit text cannot get into this one.
        m_comboEntry = -1;
        LoadPhoneTypes(false);
        // Has to come before the primary number is chosen, because marking resets the selection.
        MarkPhoneTypes();
        int primary = m_record->FindPrimaryPhone();
        if (primary >= 0) {
            MString name = phones.GetAt(primary)->m_typeName;
            for (size_t i = 0; i < combo->items.size(); ++i) {
                if (SameName(combo->items[i].Mid(1).GetText(), name.GetText())) combo->selection = static_cast<int>(i);
            }
        }
        OnPhoneTypeChange();
    } else if (m_page.Has(kPhoneNumber0)) {
        LoadPhoneTypes(false);
        for (int r = 0; r < kPhoneRows; ++r) {
            const ARecordControl* b = m_page.Find(kPhoneButton0 + r);
            if (!b || b->text.IsEmpty()) continue;
            int i = phones.FindByName(b->text.GetText());
            ShowText(kPhoneNumber0 + r, i >= 0 ? m_record->GetPhoneNumber(i).GetText() : "");
            ShowText(kPhoneExt0 + r, i >= 0 ? m_record->GetPhoneExtension(i).GetText() : "");
        }
        MarkPhoneTypes();
        ShowCallDates();
        m_comboEntry = -1;
        // A record with more than ten entries opens the combo on the type of its eleventh, index
        // 10. If the combo does not hold that type, the first item stays selected.
        if (combo && phones.GetCount() > kPhoneRows) {
            MString name = phones.GetAt(kPhoneRows)->m_typeName;
            for (size_t i = 0; i < combo->items.size(); ++i) {
                if (SameName(combo->items[i].Mid(1).GetText(), name.GetText())) combo->selection = static_cast<int>(i);
            }
        }
        if (combo) OnPhoneTypeChange();
    }
    UpdateDialButtons();
}

// Saves the entry that was being shown and then shows the one now selected. The order matters, as
// both use the same two edits; m_comboEntry still names the old entry until SavePhoneEntry moves
// it on.
void ARecordView::OnPhoneTypeChange() {
    ARecordControl* combo = m_page.Find(IDC_REC_PHONE_TYPE);
    if (!combo) return;
    int selection = combo->selection;
    SavePhoneEntry();
    ARecordControl* number = m_page.Find(IDC_REC_PHONE);
    if (selection < 0) {
        if (number) number->description = MString(IDS_REC_DESC_PHONE);
    } else {
        bool primaryMoved = false;
        {
            Busy busy(*this);
            MString name = combo->items[selection].Mid(1);
            APhoneRecordList& phones = m_record->GetPhoneList();
            int i = phones.FindByName(name.GetText());
            MString text, ext;
            if (i >= 0) {
                text = m_record->GetPhoneNumber(i);
                ext = m_record->GetPhoneExtension(i);
                // On the page with the main address, choosing a type that has a number or an
                // extension also makes it the primary one. That changes the record, so it needs
                // the right to modify phone numbers.
                if (m_page.Has(IDC_REC_ADDRESS) && (!text.IsEmpty() || !ext.IsEmpty()) &&
                    CanModifyField(kRightPhoneNumbers)) {
                    primaryMoved = m_record->SetPrimaryPhone(i);
                }
            }
            if (number) number->description = name;
            ShowText(IDC_REC_PHONE, text.GetText());
            ShowText(IDC_REC_PHONE_EXT, ext.GetText());
        }
        // Called after the guard's block has ended, as MarkModified does nothing while the view is
        // busy. During FillControls an outer guard is still active, so just showing a record does
        // not begin an edit.
        if (primaryMoved) MarkModified();
    }
    UpdateDialButtons();
}

// Writes the two edits into the record entry named by m_comboEntry. The combo's own selection
// cannot be used for this, as it may already stand on the type the user has just chosen.
void ARecordView::SavePhoneEntry() {
    ARecordControl* combo = m_page.Find(IDC_REC_PHONE_TYPE);
    if (!combo) return;
    int selection = combo->selection;
    bool rows = m_page.Has(kPhoneNumber0);
    if (m_database && m_phoneEntryChanged && m_comboEntry >= 0 && CanModifyField(kRightPhoneNumbers)) {
        // On a page with rows entry 12 is item 12 - 10 = 2 of the combo.
        int index = rows ? m_comboEntry - kPhoneRows : m_comboEntry;
        MString name = CurrentTypeName(IDC_REC_PHONE_TYPE, index);
        if (!name.IsEmpty()) {
            APhoneRecordList& phones = m_record->GetPhoneList();
            int i = phones.FindByName(name.GetText());
            // Starts from a copy of the existing entry, so its other members survive; for a type
            // the record does not have yet a fresh entry is made.
            APhoneRecord entry = i >= 0 ? *phones.GetAt(i)
                                        : APhoneRecord(m_database->FindPhoneType(name.GetText()), name.GetText(), 0, 0, 0, "", "");
            entry.m_number = m_page.GetText(IDC_REC_PHONE);
            entry.m_extension = m_page.GetText(IDC_REC_PHONE_EXT);
            phones.AddOrReplace(entry);
            // Brings the star up to date at once, so the list shows a number just typed or
            // removed.
            combo->items[index] = Marked(!entry.m_number.IsEmpty(), name.GetText());
        }
        combo->selection = selection;
    }
    // From here on the edits belong to the selected type, or to none when nothing is selected.
    m_comboEntry = selection < 0 ? -1 : (rows ? selection + kPhoneRows : selection);
}

// Copies the ten rows back, finding each entry by the type name on the row's button. Rows without
// a type or without a number control are left out.
void ARecordView::SavePhoneRows() {
    if (!m_database || !CanModifyField(kRightPhoneNumbers)) return;
    APhoneRecordList& phones = m_record->GetPhoneList();
    for (int r = 0; r < kPhoneRows; ++r) {
        const ARecordControl* b = m_page.Find(kPhoneButton0 + r);
        if (!b || b->text.IsEmpty() || !m_page.Has(kPhoneNumber0 + r)) continue;
        int i = phones.FindByName(b->text.GetText());
        APhoneRecord entry = i >= 0 ? *phones.GetAt(i)
                                    : APhoneRecord(m_database->FindPhoneType(b->text.GetText()), b->text.GetText(), 0, 0, 0, "", "");
        MString number = m_page.GetText(kPhoneNumber0 + r);
        MString ext = m_page.GetText(kPhoneExt0 + r);
        // An entry whose number and extension are unchanged is not replaced.
        if (i >= 0 && entry.m_number.Compare(number) == 0 && entry.m_extension.Compare(ext) == 0) continue;
        entry.m_number = number;
        entry.m_extension = ext;
        phones.AddOrReplace(entry);
    }
}

// ---- user fields -------------------------------------------------------------------------------
void ARecordView::LoadFieldTypes(bool notify) {
    if (!m_database || !m_page.Has(kFieldValue0)) return;
    Busy busy(*this);
    m_comboEntry = -1;
    MStringArray names;
    m_database->GetFieldTypeNames(names);
    ARecordControl* combo = m_page.Find(IDC_REC_FIELD_TYPE);
    if (combo) {
        combo->items.clear();
        combo->selection = -1;
    }
    // With 3 rows and five types, types 0 to 2 go to the rows and 3 and 4 to the combo. The label
    // text is the type name, by which filling and saving find the entry later.
    for (int r = 0; r < m_fieldRows; ++r) {
        bool has = r < names.GetSize();
        const char* name = has ? names.GetStringAt(r)->GetText() : "";
        ShowText(kFieldLabel0 + r, name);
        if (ARecordControl* v = m_page.Find(kFieldValue0 + r)) {
            v->description = has ? MString(name) : MString(IDS_REC_DESC_FIELD);
            v->enabled = has;
        }
    }
    if (combo) {
        for (int i = m_fieldRows; i < names.GetSize(); ++i) combo->items.push_back(Marked(false, names.GetStringAt(i)->GetText()));
        combo->selection = combo->items.empty() ? -1 : 0;
    }
    if (ARecordControl* v = m_page.Find(IDC_REC_FIELD)) v->enabled = combo && !combo->items.empty();
    if (notify) OnFieldTypeChange();
}

// Fills the user fields as FillPhoneControls fills the phones: the rows by their label, then the
// combo for the types that have no row.
void ARecordView::FillFieldControls() {
    ARecordControl* combo = m_page.Find(IDC_REC_FIELD_TYPE);
    AFieldRecordList& fields = m_record->GetFieldList();
    if (m_page.Has(kFieldValue0)) {
        LoadFieldTypes(false);
        for (int r = 0; r < m_fieldRows; ++r) {
            MString label = m_page.GetText(kFieldLabel0 + r);
            if (label.IsEmpty()) continue;
            int i = fields.FindByName(label.GetText());
            ShowText(kFieldValue0 + r, i >= 0 ? m_record->GetUserFieldText(i).GetText() : "");
        }
        if (combo) {
            MarkFieldTypes();
            m_comboEntry = -1;
            // When the record has more fields than there are rows, the combo opens on the first
            // one beyond them: with 3 rows that is index 3.
            if (fields.GetCount() > m_fieldRows) {
                MString name = fields.GetAt(m_fieldRows)->m_typeName;
                for (size_t i = 0; i < combo->items.size(); ++i) {
                    if (SameName(combo->items[i].Mid(1).GetText(), name.GetText())) combo->selection = static_cast<int>(i);
                }
            }
            OnFieldTypeChange();
        }
    } else if (combo) {
        m_comboEntry = -1;
        LoadFieldTypes(false);
        MarkFieldTypes();
        OnFieldTypeChange();
    }
}

// Keeps the order of OnPhoneTypeChange: the edit's text goes into the old entry before the new one
// is shown in the same edit.
void ARecordView::OnFieldTypeChange() {
    ARecordControl* combo = m_page.Find(IDC_REC_FIELD_TYPE);
    if (!combo) return;
    int selection = combo->selection;
    SaveFieldEntry();
    ARecordControl* value = m_page.Find(IDC_REC_FIELD);
    if (selection < 0) {
        if (value) value->description = MString(IDS_REC_DESC_FIELD);
    } else {
        Busy busy(*this);
        MString name = combo->items[selection].Mid(1);
        int i = m_record->GetFieldList().FindByName(name.GetText());
        if (value) value->description = name;
        ShowText(IDC_REC_FIELD, i >= 0 ? m_record->GetUserFieldText(i).GetText() : "");
    }
    UpdateDialButtons();
}

void ARecordView::SaveFieldEntry() {
    ARecordControl* combo = m_page.Find(IDC_REC_FIELD_TYPE);
    if (!combo) return;
    int selection = combo->selection;
    int rows = m_page.Has(kFieldValue0) ? m_fieldRows : 0;
    if (m_database && m_fieldEntryChanged && m_comboEntry >= 0 && CanModifyField(kRightUserFields)) {
        // With 3 rows entry 4 is item 1 of the combo. On a page without value rows the entry
        // number is the item itself.
        int index = m_comboEntry - rows;
        MString name = CurrentTypeName(IDC_REC_FIELD_TYPE, index);
        if (!name.IsEmpty()) {
            AFieldRecordList& fields = m_record->GetFieldList();
            int i = fields.FindByName(name.GetText());
            AFieldRecord entry = i >= 0 ? *fields.GetAt(i)
                                        : AFieldRecord(m_database->FindFieldType(name.GetText()), name.GetText(), 0, "");
            entry.m_value = m_page.GetText(IDC_REC_FIELD);
            fields.AddOrReplace(entry);
            combo->items[index] = Marked(!entry.m_value.IsEmpty(), name.GetText());
        }
        combo->selection = selection;
    }
    m_comboEntry = selection < 0 ? -1 : selection + rows;
}

// Copies the rows back by their label. A value that is the same as the record's is skipped, and an
// existing entry keeps its other members.
void ARecordView::SaveFieldRows() {
    if (!m_database || !CanModifyField(kRightUserFields)) return;
    AFieldRecordList& fields = m_record->GetFieldList();
    for (int r = 0; r < m_fieldRows; ++r) {
        MString label = m_page.GetText(kFieldLabel0 + r);
        if (label.IsEmpty() || !m_page.Has(kFieldValue0 + r)) continue;
        int i = fields.FindByName(label.GetText());
        MString value = m_page.GetText(kFieldValue0 + r);
        if (i >= 0 && fields.GetAt(i)->m_value.Compare(value) == 0) continue;
        AFieldRecord entry = i >= 0 ? *fields.GetAt(i)
                                    : AFieldRecord(m_database->FindFieldType(label.GetText()), label.GetText(), 0, "");
        entry.m_value = value;
        fields.AddOrReplace(entry);
    }
}

// ---- what the user does ------------------------------------------------------------------------
void ARecordView::OnControlText(int id, const char* text) {
    ARecordControl* c = m_page.Find(id);
    // Controls that ApplyRights has locked or switched off take no text, wherever the call comes
    // from.
    if (!c || c->readOnly || !c->enabled) return;
    MString cut = CutToCharacters(text, c->limit);
    // A text equal to the one held begins no edit, so an echo of what the program has just set
    // does no harm.
    if (cut.Compare(c->text) == 0) return;
    // What the control held before, taken back when this change cannot begin an edit. It is
    // this change's only: a later edit that cannot begin (a command's, on another record) has
    // nothing typed to take back.
    m_lastChangedId = id;
    m_lastChangedText = c->text;
    struct ForgetChange {
        int& id;
        // Runs on each way out of the function, the early return while busy included.
        ~ForgetChange() { id = 0; }
    } forget{m_lastChangedId};
    c->text = cut;
    if (id == IDC_REC_MAIN_NOTE || id == IDC_REC_FIRST_NOTE || id == IDC_REC_SECOND_NOTE) c->modified = true;
    // While the program fills the page the text is kept but does not count as typing.
    if (m_busy > 0) return;
    if (id == IDC_REC_PHONE || id == IDC_REC_PHONE_EXT) {
        if (m_database) {
            m_phoneEntryChanged = false;
            UpdateDialButtons();
            // Raised before MarkModified and not after it: if BeginEdit finds that someone else
            // changed the record, it fills the controls again and lowers the flag, since the typed
            // text is then gone.
            m_phoneEntryChanged = true;
            MarkModified();
        }
    } else if (id == IDC_REC_FIELD) {
        if (m_database) {
            m_fieldEntryChanged = false;
            UpdateDialButtons();
            // Comes before MarkModified for the same reason as the phone flag above.
            m_fieldEntryChanged = true;
            MarkModified();
        }
    } else if (id >= kPhoneNumber0 && id < kPhoneNumber0 + kPhoneRows) {
        if (m_database) {
            UpdateDialButtons();
            MarkModified();
        }
    } else {
        // These are the controls from which GetCaptionText builds the name, so the caption follows
        // while the user types.
        if (id == IDC_REC_FIRST_NAME || id == IDC_REC_LAST_NAME || id == IDC_REC_COMPANY ||
            id == IDC_REC_COMPANY_EDIT) {
            CaptionChanged();
        }
        MarkModified();
    }
    NotifyControls();
}

void ARecordView::OnControlSelection(int id, int start, int end) {
    ARecordControl* c = m_page.Find(id);
    // The window reports the caret before the text it belongs to, so the text's length is
    // no bound here; those who use the positions clamp them.
    if (!c || !c->IsEdit()) return;
    c->selStart = std::max(start, 0);
    c->selEnd = std::max(end, 0);
}

// The two type combos switch to another entry and also accept -1 for no selection. In the other
// combos choosing an item is the same as typing its text.
void ARecordView::OnComboSelect(int id, int selection) {
    ARecordControl* c = m_page.Find(id);
    if (!c || !c->enabled || selection >= static_cast<int>(c->items.size())) return;
    if (id == IDC_REC_PHONE_TYPE || id == IDC_REC_FIELD_TYPE) {
        c->selection = selection;
        if (id == IDC_REC_PHONE_TYPE) {
            OnPhoneTypeChange();
        } else {
            OnFieldTypeChange();
        }
        NotifyControls();
        return;
    }
    if (c->readOnly || selection < 0) return;
    c->selection = selection;
    // Passing through OnControlText gives a chosen word the same limit, caption update and start
    // of an edit as a typed one.
    OnControlText(id, c->items[selection].GetText());
}

// For a row button the id gives the row: 2323 - 2321 = 2, and the number is read from control
// 2342.
void ARecordView::OnButton(int id) {
    const ARecordControl* c = m_page.Find(id);
    if (!c || !c->enabled) return;
    if (id == IDC_REC_NEXT_BUTTON) {
        EditNextCall(false);
    } else if (id == IDC_REC_LAST_BUTTON) {
        OnSetLastCall();
    } else if (id == IDC_REC_CATEGORIES_BUTTON) {
        OnCategories();
    } else if (id == IDC_REC_PHONE_DIAL) {
        Dial(m_page.GetText(IDC_REC_PHONE).GetText());
    } else if (id >= kPhoneButton0 && id < kPhoneButton0 + kPhoneRows) {
        Dial(m_page.GetText(kPhoneNumber0 + (id - kPhoneButton0)).GetText());
    }
}

void ARecordView::Dial(const char* number) {
    if (!number || !*number || !m_host->CanDial()) return;
    // The label names the record; a copy, as the dialog runs while the caption may change.
    const MString label = GetCaptionText(false);
    const MString dialled(number);
    // The call is counted only when the host reports that it was dialled. CountCall begins an
    // edit, so the record may end up modified.
    if (m_host->DialNumber(dialled.GetText(), label.GetText())) CountCall(time(nullptr));
}

// Offers all categories of the database with those now in the control chosen. The picker changes
// chosen; if it is cancelled the control stays as it was.
void ARecordView::OnCategories() {
    ARecordControl* edit = m_page.Find(IDC_REC_CATEGORIES);
    if (!m_database || !edit || edit->readOnly || !edit->enabled) return;
    MArray names;
    m_database->GetCategoryNames(names);
    std::vector<std::string> all;
    for (int i = 0; i < names.GetSize(); ++i)
        if (auto* name = static_cast<MString*>(names.GetAt(i))) all.push_back(name->ToStdString());
    // The lines of the control, without the blanks around them, empty ones left out.
    std::vector<std::string> chosen;
    std::string_view text = edit->text.View();
    // Cuts the text at each \r and \n. "Work\r\nHome" gives "Work", an empty piece between the two
    // characters, and "Home"; the empty piece is dropped below.
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        size_t last = line.find_last_not_of(" \t");
        chosen.emplace_back(line.substr(first, last - first + 1));
    }
    if (!m_host->ChooseCategories(all, chosen)) return;
    std::string lines;
    for (const std::string& name : chosen) lines += name + "\r\n";
    // Written as if typed, so that it begins an edit; SaveControls turns the lines into categories
    // again.
    OnControlText(IDC_REC_CATEGORIES, lines.c_str());
    NotifyControls();
}

// Takes back the one change that OnControlText is working on, when BeginEdit could not get the
// lock: "Smith" typed on to "Smiths" becomes "Smith" again.
void ARecordView::UndoLastChange() {
    if (ARecordControl* c = m_page.Find(m_lastChangedId)) {
        c->text = m_lastChangedText;
        // The caption names what the fields hold, the name taken back too.
        CaptionChanged();
        NotifyControls();
    }
    m_lastChangedId = 0;
}

// ---- edit cycle --------------------------------------------------------------------------------

void ARecordView::CaptionChanged() {
    // The text is also kept, because SaveRecord uses it as the title of its question.
    m_caption = GetCaptionText(true);
    m_host->SetCaption(m_caption.GetText());
}

// The caption begins with the word for the mode, so it has to be made again at each change of
// mode.
void ARecordView::SetEditMode(int mode) {
    if (m_database) m_database->SetEditMode(mode);
    CaptionChanged();
}

// Builds the name from first and last name, or from the company when both are empty. It first
// copies those controls into m_record, so it changes the record, and it must not run while the
// controls still show another one.
MString ARecordView::GetCaptionText(bool withMode) {
    MRecord& r = *m_record;
    if (const ARecordControl* c = m_page.Find(IDC_REC_FIRST_NAME)) r.SetFirstName(c->text.GetText());
    if (const ARecordControl* c = m_page.Find(IDC_REC_LAST_NAME)) r.SetLastName(c->text.GetText());
    if (const ARecordControl* c = m_page.Find(IDC_REC_COMPANY_EDIT)) r.SetCompany(c->text.GetText());
    if (const ARecordControl* c = m_page.Find(IDC_REC_COMPANY)) r.SetCompany(c->text.GetText());
    MString text;
    if (withMode) {
        if (m_database) {
            static const int kWords[] = {IDS_REC_MODE_VIEW, IDS_REC_MODE_NEW, IDS_REC_MODE_EDIT, IDS_REC_MODE_DELETE};
            // The words stand in the order of the mode numbers, with deletion as 3; the clamp
            // keeps an unexpected mode inside the table.
            int mode = std::clamp(m_database->GetEditMode(), 0, 3);
            text = MString(kWords[mode]);
        }
        text += " - ";
    }
    if (*r.GetFirstName() || *r.GetLastName()) {
        if (*r.GetFirstName()) {
            text += r.GetFirstName();
            text += ' ';
        }
        text += r.GetLastName();
    } else {
        text += r.GetCompany();
    }
    return text;
}

// Looks at the main address, title, company and the three names only: a record with nothing but
// phone numbers or notes counts as blank and is not saved. It reads m_record, so SaveControls has
// to run before it.
bool ARecordView::IsBlankRecord() {
    MRecord& r = *m_record;
    return r.GetAddressLength(0) + CharCount(r.GetTitle()) + CharCount(r.GetCompany()) +
               CharCount(r.GetFirstName()) + CharCount(r.GetMiddleName()) + CharCount(r.GetLastName()) == 0;
}

// Sets the modified flag and, from viewing, first gets the right to edit. Once the flag is set it
// returns at once, so the lock is asked for at the first change and not at each key.
void ARecordView::MarkModified() {
    if (!IsWritable() || !m_database || m_busy > 0 || m_database->IsModified()) return;
    if (m_database->GetEditMode() == kEditViewing) {
        // A record without an id is not in the database, so there is nothing to lock and it just
        // becomes a new one.
        if (m_currentId == 0) {
            SetEditMode(kEditNew);
        } else if (!BeginEdit()) {
            // The edit could not begin, so the record must not count as modified.
            return;
        }
    }
    m_database->SetModified(true);
}

// Goes from viewing to editing under a lock. It answers true as well when an edit or a new record
// is already under way, so commands can call it before each change. On false the record must not
// be changed.
bool ARecordView::BeginEdit() {
    if (!IsWritable() || !m_database || m_database->GetEditMode() != kEditViewing) return true;
    if (!SaveRecord(false, false, false, true)) return false;
    double id = static_cast<double>(m_currentId);
    // The flag is lowered before StartNewRecord, whose SaveRecord would otherwise ask about saving
    // a record that no longer exists.
    auto deletedByOther = [this] {
        ShowPrompt(MString(IDS_REC_DELETED_BY_OTHER).GetText(), MB_OK, kProduct);
        m_host->UpdateMainWindow();
        m_database->SetModified(false);
        StartNewRecord();
        return false;
    };
    // The lock first, then the read: until the lock is held another user may still save the
    // record, and an edit of the copy read before would overwrite their change.
    if (m_database->LockRecord(id)) {
        MRecord stored;
        if (!m_database->ReadRecord(stored, id)) {
            m_database->Unlock();
            return deletedByOther();
        }
        // A save by someone else shows in the content, or in the date where the window knows
        // the date of what it shows. Then the window says so and shows the stored record (the
        // change that began the edit is taken back with it).
        if (ContentOf(stored) != m_shownContent || (m_shownDate != 0 && stored.GetRecordDate() != m_shownDate)) {
            // The setting silences only the message; the stored record is shown in either case.
            if (ProductBool("RecordChangeMsg", true)) {
                ShowPrompt(MString(IDS_REC_CHANGED_BY_OTHER).GetText(), MB_OK, kProduct);
                m_host->UpdateMainWindow();
            }
            if (!ReadRecord(id)) {
                m_database->Unlock();
                return deletedByOther();
            }
            // Also notes the stored content as the new starting state, since the modified flag is
            // not set yet.
            FillControls();
        }
        // The lock stays held from here on; SaveRecord gives it back when the edit ends.
        SetEditMode(kEditExisting);
        return true;
    }
    MString text;
    if (m_currentId != 0) {
        // The holder's name is the engine's answer to the lock: taken before anything else
        // asks the engine.
        text = MString(IDS_REC_LOCKED_BY);
        text += m_database->GetLockOwner();
        MRecord stored;
        // A lock can also fail because the record is gone, which calls for the other message and
        // an empty record.
        if (!m_database->ReadRecord(stored, id)) return deletedByOther();
    } else {
        text = MString(IDS_REC_CANNOT_LOCK);
    }
    {
        Busy busy(*this);
        UndoLastChange();
    }
    ShowPrompt(text.GetText(), MB_OK | MB_ICONEXCLAMATION, kProduct);
    return false;
}

// Ends an edit and tells the caller whether it may go on. True means saved, nothing to save, or
// dropped with No; false means Cancel, a blank record or a failed write. force leaves out the
// question, askAlways asks even with automatic saving on, and cancelAllowed adds the Cancel
// button.
bool ARecordView::SaveRecord(bool notify, bool force, bool askAlways, bool cancelAllowed) {
    if (!IsWritable() || !m_database || !m_record) return true;
    int mode = m_database->GetEditMode();
    if (!m_database->IsModified()) {
        // An edit begun but not used still holds its lock, which is released here. The mode is
        // left for the caller to set.
        if (mode == kEditExisting && m_database->IsLocked()) m_database->Unlock();
        return true;
    }
    if (!force && (askAlways || !ProductBool("RecordAutoSave", false))) {
        unsigned style = (cancelAllowed ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION;
        int answer = ShowPrompt(MString(IDS_REC_SAVE_CHANGES).GetText(), style, m_caption.GetText());
        if (answer == IDCANCEL) return false;
        m_host->UpdateMainWindow();
        if (answer == IDNO) {
            // Gives up the edit by dropping flag and lock. Neither m_record nor the controls are
            // put back here.
            m_database->SetModified(false);
            if (m_database->IsLocked()) m_database->Unlock();
            return true;
        }
    }
    // Must come before the test for a blank record, which looks at m_record and not at the
    // controls.
    SaveControls();
    if (IsBlankRecord()) {
        ShowPrompt(MString(IDS_REC_BLANK_RECORD).GetText(), MB_OK | MB_ICONEXCLAMATION, kProduct);
        m_host->UpdateMainWindow();
        return false;
    }
    bool result = false;
    if (mode == kEditNew) {
        AddToWordLists();
        UpdateAlphabetBar(true);
        if (m_database->AddRecord(*m_record, false)) {
            // Read only after the add, because SaveControls had put m_currentId into the record,
            // which is 0 for a new one.
            double id = m_record->GetId();
            theIniFile.WriteLong(theDatabaseSection.GetText(), "LastIndex", static_cast<int32_t>(id));
            m_database->GoToId(id);
            // Every view learns of the new record, whatever the caller's notify flag.
            if (m_document) m_document->RecordInserted(id, true);
            result = true;
        }
    } else if (mode == kEditExisting) {
        // The record is written while this window still holds its lock; the write releases it.
        AddToWordLists();
        double id = static_cast<double>(m_currentId);
        if (m_database->UpdateRecord(*m_record)) {
            if (m_document) m_document->RecordWritten(id, notify);
            m_database->GoToId(id);
            result = true;
        } else {
            // The edit stays, and so does the lock: taken again when the failed write let it go.
            if (!m_database->IsLocked()) m_database->LockRecord(id);
            m_database->SetModified(true);
            ShowPrompt(MString(IDS_REC_SAVE_FAILED).GetText(), MB_OK | MB_ICONEXCLAMATION, kProduct);
        }
    } else {
        result = true;
    }
    if (result) {
        // Only the modified flag changes, not the mode. OnSave and OnCancel rely on that, as they
        // look afterwards whether the record was a new or an existing one.
        m_database->SetModified(false);
        // The write stamped its own date, which the record here does not carry.
        m_shownContent = ContentOf(*m_record);
        m_shownDate = 0;
    } else {
        MessageBeep(0);
    }
    return result;
}

// Saves and then leaves an empty new record in the window, so that a command can run without a
// record being shown. False means that the user cancelled or the save failed, and the command
// should not run.
bool ARecordView::SaveBeforeClose() {
    if (!m_database) return true;
    // A stored record shown, or a new one begun, is left only for the length of the command.
    const bool leaving = m_currentId != 0 || IsModified();
    if (!SaveRecord(false, false, false, true)) return false;
    m_record->Reset();
    FillControls();
    SetEditMode(kEditNew);
    // Asks the host only once to report the command's end, even if several calls come before it.
    if (leaving && !m_returnAfterCommand) {
        m_returnAfterCommand = true;
        m_host->AwaitCommandEnd();
    }
    return true;
}

// Shows the record at the list's caret again after the command. The flag is used up at once, and
// nothing happens if the window has moved on meanwhile: only an untouched new record is replaced.
void ARecordView::ShowListRecordAfterCommand() {
    if (!m_returnAfterCommand) return;
    m_returnAfterCommand = false;
    if (!m_database || !m_document || m_currentId != 0 || GetEditMode() != kEditNew || IsModified()) return;
    const double id = m_document->GetCaretRecordId();
    if (id != 0.0) ShowRecord(id, false);
}

// False, after Cancel or a failed save, asks for the session to go on.
bool ARecordView::OnQueryEndSession() {
    return m_database ? SaveRecord(false, false, false, true) : true;
}

namespace {

// Answers every question of an unattended save with its default and keeps the texts: nobody is
// there to read them, and they say why an edit could not be saved.
class ARecordEndPrompts final : public MPromptService {
public:
    // Puts itself in place of the current prompt service, and the destructor puts that one back.
    // It therefore has to live in a block around the save, and nested replacements must end in
    // reverse order.
    ARecordEndPrompts() : m_previous(SetPromptService(this)) {}
    ~ARecordEndPrompts() override { SetPromptService(m_previous); }
    // A copy would restore the former service when it is destroyed, while the original is still
    // meant to answer.
    ARecordEndPrompts(const ARecordEndPrompts&) = delete;
    ARecordEndPrompts& operator=(const ARecordEndPrompts&) = delete;
    int Prompt(const MPromptRequest& request) override {
        if (!texts.empty()) texts += ' ';
        texts += request.text;
        return PromptDefaultAnswer(request.style);
    }
    std::string texts;

private:
    MPromptService* m_previous;
};

}  // namespace

// Saves without asking as the program ends. On false, why holds the messages that would have been
// shown, and the edit has been given up.
bool ARecordView::SaveForProgramEnd(std::string& why) {
    if (!m_database || !m_record || !m_database->IsModified()) return true;
    bool saved = false;
    {
        ARecordEndPrompts prompts;
        // SaveRecord also answers true in cases where nothing was written, so the flag is checked
        // as well.
        saved = SaveRecord(false, true, false, false) && !m_database->IsModified();
        // Has to be copied inside the block, as the texts go with the prompts object.
        why = prompts.texts;
    }
    if (saved) return true;
    // With the flag and the lock gone, a later SaveRecord finds nothing to ask about and other
    // users can reach the record.
    m_database->SetModified(false);
    if (m_database->IsLocked()) m_database->Unlock();
    if (why.empty()) why = MString(IDS_REC_SAVE_FAILED).ToStdString();
    return false;
}

// Shows a stored record for viewing. False means only that it could not be read, and BindDocument
// then turns to the first entry; a cancelled save answers true and leaves the window as it is.
bool ARecordView::ShowRecord(double id, bool focus) {
    if (!m_database || !SaveRecord(false, false, false, true)) return true;
    if (ReadShownRecord(id)) {
        m_database->GoToId(id);
        // FillControls sets m_currentId, which RememberRecord writes down, so the two must stay in
        // this order.
        FillControls();
        RememberRecord();
        if (focus) FocusPage();
        SetEditMode(kEditViewing);
        return true;
    }
    // The window goes to an empty new record first and only then says that the wanted one is
    // damaged.
    StartNewRecord();
    SayIfDamaged();
    return false;
}

// Stores the shown record for the next start. A new record has no id yet and leaves the stored one
// in place.
void ARecordView::RememberRecord() {
    if (m_currentId != 0) {
        theIniFile.WriteLong(theDatabaseSection.GetText(), "LastIndex", static_cast<int32_t>(m_currentId));
    }
    UpdateAlphabetBar(true);
}

// Shows the initial under which the record is sorted. A record without one leaves both the bar and
// the stored letter as they were. The bar is enabled for list types 1, 2 and 4 only.
void ARecordView::UpdateAlphabetBar(bool storeLetter) {
    if (!m_document || !m_database) return;
    const MString letter = m_database->GetSortInitial(*m_record);
    if (!letter.IsEmpty() && storeLetter) theIniFile.WriteString(theDatabaseSection.GetText(), "ListViewChar", letter.GetText());
    int type = m_document->GetListViewType();
    bool enable = type == 1 || type == 2 || type == 4;
    if (!letter.IsEmpty()) m_host->SetAlphabetBarState(enable, type == 1, letter.View());
}

// ---- record commands ---------------------------------------------------------------------------
void ARecordView::StartNewRecord() {
    if (!SaveRecord(false, false, false, true)) return;
    m_record->Reset();
    // The controls must be emptied before ShowPage, which begins by copying them into m_record:
    // the old text would otherwise land in the record just reset.
    FillControls();
    ShowPage(kPageMain);
    FocusPage();
    if (m_page.Has(IDC_REC_FIRST_NAME)) m_host->FocusControl(IDC_REC_FIRST_NAME);
    SetEditMode(kEditNew);
}

// Makes a new record from the shown one. Name, title, notes, calls and user text are cleared; what
// is not named below, such as company, addresses, phone numbers and categories, is carried over.
void ARecordView::DuplicateRecord() {
    if (!SaveRecord(false, false, false, true)) return;
    MRecord& r = *m_record;
    // Rights are set aside while the fields are cleared, so that fields this user may not change
    // do not go along into the copy; the former setting is put back at the end.
    int previous = r.SetIgnoreRights(1);
    m_currentId = 0;
    r.SetId(0);
    r.SetSalutation("");
    r.SetSuffix("");
    r.SetFirstName("");
    r.SetMiddleName("");
    r.SetLastName("");
    r.SetTitle("");
    r.SetFirstNote("");
    r.SetSecondNote("");
    r.SetRecordDate(0);
    r.SetLastCall(0);
    r.SetCallLength(0);
    r.SetCallCount(0);
    r.SetNextCall(0);
    r.SetFlags(0);
    r.SetUserText("");
    r.SetIgnoreRights(previous);
    FillControls();
    FocusPage();
    SetEditMode(kEditNew);
    // The copy counts as modified from the start, so leaving it asks whether to save it.
    MarkModified();
}

// Reads and locks the record before asking, so the question is about a record that is there and
// stays as it is until the answer.
void ARecordView::OnRecordDelete() {
    if (!m_database) return;
    double id = static_cast<double>(m_currentId);
    bool ok = m_database->ReadRecord(*m_record, id) && m_database->LockRecord(id);
    bool done = false;
    if (ok) {
        // Shows the word for deletion in the caption while the question is up; the mode goes back
        // to viewing whatever the answer.
        SetEditMode(3);
        int answer = ShowPrompt(MString(IDS_REC_ASK_DELETE).GetText(), MB_YESNO | MB_ICONQUESTION,
                                GetCaptionText(false).GetText());
        if (answer == IDYES) {
            m_host->UpdateMainWindow();
            // Deleted while this window holds the lock, so nobody changes it in between.
            ok = m_database->DeleteRecord(id);
            if (ok) {
                if (m_document) m_document->RecordDeleted(id);
                done = true;
            }
        }
        SetEditMode(kEditViewing);
        if (m_database->IsLocked()) m_database->Unlock();
    }
    // After a No, ok is still true and done false, so neither branch runs. The message is for a
    // record that could not be read, locked or deleted.
    if (done) {
        GoToPreviousRecord();
    } else if (!ok) {
        ShowPrompt(MString(IDS_REC_CANNOT_DELETE).GetText(), MB_OK | MB_ICONEXCLAMATION, kProduct);
    }
}

// Saves without asking. After a new record the window offers the next empty one; after an edit the
// record is read again and shown for viewing.
void ARecordView::OnSave() {
    if (!SaveRecord(true, true, false, true) || !m_database) return;
    if (m_document) m_document->ShowRecordInList(m_record->GetId(), true);
    if (m_database->GetEditMode() == kEditNew) {
        StartNewRecord();
    } else {
        ShowRecord(static_cast<double>(m_currentId), false);
    }
}

// Asks even when automatic saving is on, since a cancel must not save without a word. Yes still
// saves, No drops the changes and Cancel returns to the edit.
void ARecordView::OnCancel() {
    if (!m_database || !SaveRecord(false, false, true, true)) return;
    int mode = m_database->GetEditMode();
    m_record->Reset();
    // The stored record is read again, so dropped changes vanish from the window; a new record
    // simply becomes empty again.
    bool read = mode == kEditExisting && m_currentId != 0 && ReadRecord(static_cast<double>(m_currentId));
    FillControls();
    SetEditMode(read ? kEditViewing : kEditNew);
    FocusPage();
}

// Saves what is shown, lets `step` move the list's caret, then shows the record it lands on
// (an empty new record when there is none).
template <typename Step>
void ARecordView::StepThroughList(Step step) {
    if (!SaveRecord(false, false, false, true)) return;
    // Without this a step that finds no readable record would leave the former one on the page,
    // now in the mode for a new record.
    m_record->Reset();
    bool read = false;
    if (m_document && m_document->HasListView()) {
        step(*m_document);
        double id = m_document->GetCurrentRecordId();
        // The id is 0 when the caret stands on no record, as on a group's caption.
        if (id != 0 && ReadShownRecord(id)) {
            read = true;
            m_document->ShowRecordInList(id, true);
        }
    }
    FillControls();
    RememberRecord();
    SetEditMode(read ? kEditViewing : kEditNew);
    SayIfDamaged();
}

// At the last entry the caret stays and the same record is read again, which is needed because
// StepThroughList has emptied m_record by then.
void ARecordView::GoToNextRecord() {
    StepThroughList([](ARecordDocument& doc) {
        if (doc.GetCurrentEntry() < 0) doc.FirstEntry();
        if (doc.GetCurrentEntry() != doc.GetListCount() - 1) doc.NextEntry();
    });
}

// Stays on the first entry in the same way. RefreshRecord and OnRecordDelete use it too, to get
// away from a record that no longer exists.
void ARecordView::GoToPreviousRecord() {
    StepThroughList([](ARecordDocument& doc) {
        if (doc.GetCurrentEntry() < 0) doc.LastEntry();
        if (doc.GetCurrentEntry() > 0) doc.PreviousEntry();
    });
}

// NextLetter is handed m_record itself, so there is no separate read here as in StepThroughList;
// its answer decides between viewing and an empty new record's mode.
void ARecordView::GoToNextLetter() {
    if (!SaveRecord(false, false, false, true)) return;
    bool ok = false;
    if (m_document && m_document->HasListView()) {
        if (m_document->GetCurrentEntry() < 0) m_document->FirstEntry();
        ok = m_document->NextLetter(*m_record);
    } else {
        m_record->Reset();
    }
    FillControls();
    SetEditMode(ok ? kEditViewing : kEditNew);
    RememberRecord();
}

// Mirrors GoToNextLetter; without a current entry it starts from the last one.
void ARecordView::GoToPreviousLetter() {
    if (!SaveRecord(false, false, false, true)) return;
    bool ok = false;
    if (m_document && m_document->HasListView()) {
        if (m_document->GetCurrentEntry() < 0) m_document->LastEntry();
        ok = m_document->PreviousLetter(*m_record);
    } else {
        m_record->Reset();
    }
    FillControls();
    SetEditMode(ok ? kEditViewing : kEditNew);
    RememberRecord();
}

// ---- calls and notes ---------------------------------------------------------------------------
bool ARecordView::CountCall(time_t now) {
    if (!m_database || !ProductBool("CountCalls", true)) return false;
    // The count and the date change only once the record is ours to change.
    if (!BeginEdit()) return false;
    // Has to run before the count goes up: it also copies the count shown on the page into the
    // record and would set the new value back.
    SaveControls();
    if (CanModifyField(kRightLastCall)) m_record->SetLastCall(static_cast<int32_t>(now));
    if (CanModifyField(kRightCallCount)) m_record->SetCallCount(m_record->GetCallCount() + 1);
    ShowCallDates();
    MarkModified();
    NotifyControls();
    return true;
}

// Lets the user pick the next call's date. The menu command passes moveToLast as true, the button
// on the page false.
void ARecordView::EditNextCall(bool moveToLast) {
    if (!BeginEdit()) return;
    SaveControls();
    MRecord& r = *m_record;
    time_t offered = r.GetNextCall();
    if (offered == 0) offered = CalTime(0, 0, 8, -32768, -32768, -32768, -32768, -32768, 0).GetTime();
    time_t chosen = offered;
    bool cleared = false;
    // When the picker is cancelled the record stays unchanged. The edit begun above is then
    // unmodified, and the next SaveRecord only releases its lock.
    if (!m_host->ChooseDateTime(MString(IDS_REC_SELECT_NEXT_CALL).GetText(), chosen, cleared)) return;
    // The old date becomes that of the last call only if a different one was really picked: moving
    // the next call from the 5th to the 12th makes the 5th the last call. It must happen before
    // SetNextCall overwrites the old date.
    if (moveToLast && !cleared && !CalTime(chosen).IsEqual(CalTime(offered)) && CanModifyField(kRightLastCall)) {
        r.SetLastCall(r.GetNextCall());
    }
    if (CanModifyField(kRightNextCall)) r.SetNextCall(cleared ? 0 : static_cast<int32_t>(chosen));
    ShowCallDates();
    MarkModified();
    NotifyControls();
}

void ARecordView::OnSetLastCall() {
    if (!BeginEdit()) return;
    SaveControls();
    MRecord& r = *m_record;
    // Without a last call the present moment is offered.
    time_t offered = r.GetLastCall() ? r.GetLastCall() : CalTime().GetTime();
    time_t chosen = offered;
    bool cleared = false;
    if (!m_host->ChooseDateTime(MString(IDS_REC_SET_LAST_CALL).GetText(), chosen, cleared)) return;
    if (CanModifyField(kRightLastCall)) r.SetLastCall(cleared ? 0 : static_cast<int32_t>(chosen));
    ShowCallDates();
    MarkModified();
    NotifyControls();
}

// Stamps the focused note with date and time. From another page it first switches to the first
// notes; BeginEdit comes before that, so no page is changed for a record that cannot be edited.
void ARecordView::OnTimeStampNotes() {
    if (!BeginEdit()) return;
    int shown = m_page.GetTemplateId();
    if (shown != kPageFirstNotes && shown != kPageSecondNotes) {
        ShowPage(kPageFirstNotes);
        m_host->FocusControl(IDC_REC_FIRST_NOTE);
    }
    int target = m_host->FocusedControl();
    ARecordControl* c = m_page.Find(target);
    if (!c) {
        // Without a window the notes control of the page is the one focused.
        target = m_page.Has(IDC_REC_FIRST_NOTE) ? IDC_REC_FIRST_NOTE : IDC_REC_SECOND_NOTE;
        c = m_page.Find(target);
    }
    if (!c || !c->IsEdit() || c->readOnly) return;
    std::string stamp = CalTime().Format(kDateFormat, 255);
    // Taken as copies, since StampNoteText changes them into the new caret position.
    int selStart = c->selStart, selEnd = c->selEnd;
    int position = ProductInt("TimeStampPos", 1);
    MString text = StampNoteText(c->text.GetText(), stamp.c_str(), position, selStart, selEnd);
    // An unknown stamp position gives the text back unchanged, and then nothing is typed.
    if (text.Compare(c->text) != 0) {
        OnControlText(target, text.GetText());
    }
    // Looked up again and not taken from c, as OnControlText has run in between; the caret is set
    // after the text so that it is placed in the stamped one.
    if (ARecordControl* after = m_page.Find(target)) {
        after->selStart = selStart;
        after->selEnd = selEnd;
    }
    NotifyControls();
}

// ---- commands and their enabling ---------------------------------------------------------------
bool ARecordView::ListHasCurrent() {
    return m_document && m_document->HasListView() && m_document->GetListCount() > 0 &&
           m_document->GetCurrentEntry() >= 0;
}

// Decides for the menus, and for OnCommand as well, which refuses whatever is disabled here. The
// modes in the tests are 0 for viewing, 1 for a new record and 2 for an edit.
bool ARecordView::IsCommandEnabled(int command) {
    if (!m_database) return false;
    // Asked over and over for the bars and menus: what cannot be read disables, and says nothing.
    AQuietReports quiet;
    int mode = m_database->GetEditMode();
    bool modified = m_database->IsModified();
    bool writable = IsWritable();
    bool hasList = m_document && m_document->HasListView();
    int count = hasList ? m_document->GetListCount() : 0;
    int current = hasList ? m_document->GetCurrentEntry() : -1;
    auto visible = [](int right) { return FieldRight(right) != kFieldNoAccess; };
    switch (command) {
        case kCmdRecordNew:
            // From an untouched new record the command would lead to the same state again, so it
            // needs something typed there.
            return writable && (mode == 0 || mode == 2 || (mode == 1 && modified)) && Feature(51);
        case kCmdRecordEdit:
            return writable && mode == 0 && ListHasCurrent() && Feature(52);
        case kCmdRecordDuplicate:
        case kCmdRecordDuplicateKey:
            return writable && !(mode == 1 && !modified) && Feature(53);
        case kCmdRecordDelete:
            return writable && mode == 0 && ListHasCurrent() && m_currentId != 0 && Feature(54);
        case kCmdRecordSave:
            return writable && (mode == 1 || mode == 2) && modified && Feature(55);
        case kCmdRecordCancel:
            return writable && (mode == 2 || (mode == 1 && modified)) && Feature(56);
        case kCmdRecordPrevious:
            // Entry 0 has no predecessor, and -1 means no current entry, so the command starts at
            // entry 1.
            return hasList && count > 0 && current >= 1 && Feature(59);
        case kCmdRecordNext:
            return hasList && count > 0 && current >= 0 && current != count - 1 && Feature(60);
        case kCmdRecordPreviousLetter:
        case kCmdRecordNextLetter: {
            bool previous = command == kCmdRecordPreviousLetter;
            if (mode == 1 || !Feature(previous ? 58 : 61)) return false;
            int type = m_document ? m_document->GetListViewType() : 0;
            // Type 1 looks at the first and last row of the database, type 2 at the ends of the
            // list itself; with other types the letter commands are off.
            if (type == 1) {
                return current >= 0 && m_database->GetRecordCount() > 0 &&
                       !(previous ? m_database->IsAtFirstRow() : m_database->IsAtLastRow());
            }
            if (type == 2) return count > 0 && current >= 0 && current != (previous ? 0 : count - 1);
            return false;
        }
        case kCmdPageMain: return Feature(62);
        case kCmdPagePhones: return visible(kRightPhoneNumbers) && Feature(63);
        case kCmdPageFields: return visible(kRightUserFields) && Feature(64);
        case kCmdPageFirstNotes: return visible(kRightFirstNote) && Feature(65);
        case kCmdPageSecondNotes: return visible(kRightSecondNote) && Feature(66);
        case kCmdPageSecondAddress: return Feature(67);
        case kCmdPageThirdAddress: return Feature(68);
        case kCmdNextCall: return writable && Feature(69) && m_host->CanChooseDateTime();
        case kCmdTimeStampNotes: return writable && Feature(70);
        case kCmdDialPrimary: return m_host->CanDial() && Feature(74) && !m_record->GetPrimaryPhoneNumber(false).IsEmpty();
        case kCmdCopyAddress: return theAddressCopy && mode != 1 && Feature(20);
        case kCmdReservedFlagged:
        case kCmdReservedUnflagged:
        case kCmdReservedShown:
        case kCmdReserved1302:
        case kCmdReserved1303:
            // Reserved: no menu item, nothing to do.
            return false;
        case kCmdRecordPrint: {
            ADocumentPrinting* printing = GetDocumentPrinting();
            // The printing part has to exist and to offer this command; an untouched new record
            // has nothing to print.
            return !(mode == 1 && !modified) && Feature(57) && printing && printing->HasCommand(kCmdRecordPrint);
        }
        case kCmdRecordFont: return m_host->CanChooseFont();
        default:
            return false;
    }
}

// The test for 0 matters when no page is built: the template id is then 0 as well, and each
// command that is not a page would appear checked.
bool ARecordView::IsCommandChecked(int command) {
    int page = CommandPage(command);
    return page != 0 && page == m_page.GetTemplateId();
}

// True means that the command was taken, not that it succeeded: an edit that could not get its
// lock still counts as handled.
bool ARecordView::OnCommand(int command) {
    if (!IsCommandEnabled(command)) return false;
    if (int page = CommandPage(command)) {
        ShowPage(page);
        // Runs even when the page is already shown, so choosing a notes page again puts the caret
        // back to its starting place.
        FocusPage();
        return true;
    }
    switch (command) {
        case kCmdRecordNew: StartNewRecord(); break;
        case kCmdRecordEdit: BeginEdit(); break;
        case kCmdRecordDuplicate:
        case kCmdRecordDuplicateKey: DuplicateRecord(); break;
        case kCmdRecordDelete: OnRecordDelete(); break;
        case kCmdRecordSave: OnSave(); break;
        case kCmdRecordCancel: OnCancel(); break;
        case kCmdRecordNext: GoToNextRecord(); break;
        case kCmdRecordPrevious: GoToPreviousRecord(); break;
        case kCmdRecordNextLetter: GoToNextLetter(); break;
        case kCmdRecordPreviousLetter: GoToPreviousLetter(); break;
        case kCmdRecordFont:
            // The shown page is built again in the chosen font, with what was typed on it.
            if (m_host->ChooseFont()) RebuildPage();
            break;
        case kCmdNextCall: EditNextCall(true); break;
        case kCmdTimeStampNotes: OnTimeStampNotes(); break;
        case kCmdDialPrimary: Dial(m_record->GetPrimaryPhoneNumber(false).GetText()); break;
        case kCmdCopyAddress:
            if (m_record) theAddressCopy(*m_database, *m_record);
            break;
        case kCmdRecordPrint:
            if (ADocumentPrinting* printing = GetDocumentPrinting()) printing->PrintRecord(*this);
            break;
        default: return false;
    }
    return true;
}
