#include "shell/ADdeServer.h"

#include <climits>
#include <cstdlib>

#include "database/ADBFileSet.h"
#include "database/ADBOrderRecord.h"
#include "database/AFindSpec.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ASettingsUpgrade.h"

namespace {

// Execute commands, in matching order.
enum Command {
    kAddNew, kCancel, kClose, kDelete, kDeselectAll, kDial, kDialSelection, kEdit, kExit,
    kFind, kHangUp, kListViewAll, kListViewCategory, kMove, kMoveFirst, kMoveLast, kMoveNext,
    kMovePrev, kOpen, kSelectAll, kSelectLayout, kSet, kUpdate, kCommandCount
};
constexpr const char* kCommands[kCommandCount] = {
    "[ADDNEW", "[CANCEL(", "[CLOSE(", "[DELETE(", "[DESELECTALL(", "[DIAL(",
    "[DIALSELECTION(", "[EDIT(", "[EXIT(", "[FIND(", "[HANGUP(", "[LISTVIEWALL(",
    "[LISTVIEWCATEGORY(", "[MOVE(", "[MOVEFIRST(", "[MOVELAST(", "[MOVENEXT(", "[MOVEPREV(",
    "[OPEN(", "[SELECTALL(", "[SELECTLAYOUT(", "[SET(", "[UPDATE(",
};

// Request items, in matching order.
enum Item {
    kFormatFilter, kFormatLayout, kGetCategoryCount, kGetCategoryText, kGetCount,
    kGetCurrentCountryCode, kGetDatabaseName, kGetFieldCount, kGetFieldText, kGetFilter,
    kGetFilterCount, kGetFilterLayout, kGetPhoneCount, kGetPhoneText, kGetRecordCount,
    kGetSecurity, kGetVersion, kItemCount
};
constexpr const char* kItems[kItemCount] = {
    "[FORMATFILTER(", "[FORMATLAYOUT(", "[GETCATEGORYCOUNT(", "[GETCATEGORYTEXT(", "[GETCOUNT(",
    "[GETCURRENTCOUNTRYCODE(", "[GETDATABASENAME(", "[GETFIELDCOUNT(", "[GETFIELDTEXT(",
    "[GETFILTER(", "[GETFILTERCOUNT(", "[GETFILTERLAYOUT(", "[GETPHONECOUNT(", "[GETPHONETEXT(",
    "[GETRECORDCOUNT(", "[GETSECURITY(", "[GETVERSION",
};

// Feature switches of the record commands.
constexpr int kFeatureNewRecord = 51;
constexpr int kFeatureEditRecord = 52;
constexpr int kFeatureDeleteRecord = 54;
constexpr int kFeatureSaveRecord = 55;

char ServerUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

MString UpperText(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = ServerUpper(c);
    return MString(std::string_view(s));
}

bool StartsWithUpper(const MString* field, char letter) {
    return field && ServerUpper(field->GetAt(0)) == letter;
}

bool ContainsNoCase(const MString& text, const char* word) {
    return UpperText(text.View()).Find(word) >= 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ServerUpper(a[i]) != ServerUpper(b[i])) return false;
    }
    return true;
}

// The signed decimal number at the start of the text (leading blanks skipped; none: 0),
// held within 32 bits.
int32_t LeadingNumber(const MString& text) {
    const char* p = text.GetText();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT32_MAX) {
            n = INT32_MAX + int64_t{1};
            break;
        }
    }
    if (negative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return static_cast<int32_t>(n);
}

MString Number(int64_t n) {
    MString s;
    s.Format("%lld", static_cast<long long>(n));
    return s;
}

// The name at a 0-based index given as the argument; false outside the list.
bool NameAt(const MStringArray& names, const MString& args, MString& answer) {
    const int32_t index = LeadingNumber(args);
    const MString* name = names.GetStringAt(index);
    if (index < 0 || !name) return false;
    answer = *name;
    return true;
}

// The user may change records: not read only, some access, the feature switched on, and the
// database not opened read only.
bool MayWrite(ADdeListView* view, int feature) {
    if (theUserRights) {
        if (theUserRights->IsReadOnly() || theUserRights->HasNoAccess()) return false;
        if (feature >= 0 && !theUserRights->IsFeatureEnabled(feature)) return false;
    }
    ADdeDocument* doc = view ? view->GetDocument() : nullptr;
    return !(doc && doc->IsReadOnly());
}

// The commands that close, replace or refill the List window, change its selection or its
// records, or put a dialog of their own over it. A dialog or a job of the window keeps rows,
// selections and the document it works on; any of these under it would take them away (a
// window freed under its own dialog, a Delete Selections that goes on over a selection it
// never had).
bool ChangesTheWindows(int command) {
    switch (command) {
        case kClose:
        case kDelete:
        case kDeselectAll:
        case kFind:
        case kListViewAll:
        case kListViewCategory:
        case kOpen:
        case kSelectAll:
        case kSelectLayout:
        case kUpdate:
            return true;
        default:
            return false;
    }
}

ADdeListView* theDdeListView = nullptr;
uint64_t theDdeListViewSerial = 0;

}  // namespace

bool ADdeFrame::WindowsBusy() { return MLongCommand::Running() > 0; }

ADdeListView* GetDdeListView() { return theDdeListView; }

void SetDdeListView(ADdeListView* view) {
    if (view == theDdeListView) return;
    theDdeListView = view;
    ++theDdeListViewSerial;
}

uint64_t GetDdeListViewSerial() { return theDdeListViewSerial; }

MString TrimDdeCommand(std::string_view text) {
    if (!text.empty() && text.back() == ']') text.remove_suffix(1);
    if (!text.empty() && text.back() == ')') text.remove_suffix(1);
    return MString(text);
}

int MatchDdeKeyword(const MString& text, const char* const* keywords, int count,
                    MString* argsOut) {
    std::string_view t = text.View();
    size_t start = 0;
    while (start < t.size() && (t[start] == ' ' || t[start] == '\t' || t[start] == '\r' ||
                                t[start] == '\n')) {
        ++start;
    }
    t.remove_prefix(start);
    for (int i = 0; i < count; ++i) {
        const std::string_view key(keywords[i]);
        if (t.size() >= key.size() && EqualNoCase(t.substr(0, key.size()), key)) {
            if (argsOut) *argsOut = MString(t.substr(key.size()));
            return i;
        }
    }
    return -1;
}

bool IsDdeRequestItem(std::string_view text) {
    return MatchDdeKeyword(TrimDdeCommand(text), kItems, kItemCount, nullptr) >= 0;
}

MString DdeShownCommandText(std::string_view text) {
    if (text.size() <= static_cast<size_t>(ADdeServer::kMaxItemText)) return MString(text);
    MString shown(text.substr(0, Utf8FitBytes(text, ADdeServer::kMaxItemText)));
    shown += "...";
    return shown;
}

ADdeServer::ADdeServer(ADdeFrame& frame) : m_frame(frame) {}

ADdeServer::~ADdeServer() = default;

bool ADdeServer::Initiate(const std::string& client, std::string_view application,
                          std::string_view topic) {
    if (HasConversation() || client.empty()) return false;
    if (!EqualNoCase(application, kServiceName)) return false;
    const bool known = EqualNoCase(topic, kTopicName) || EqualNoCase(topic, kDialTopicName) ||
                       (!m_commandLineTopic.IsEmpty() && EqualNoCase(topic, m_commandLineTopic.View()));
    if (!known) return false;
    m_client = client;
    m_position = 0;
    ++m_conversation;
    return true;
}

ADdeExecuteResult ADdeServer::Execute(const std::string& sender, std::string_view command) {
    ADdeExecuteResult result;
    // Only the client of the open conversation is served; anyone else is left to the
    // platform's own handling.
    if (!HasConversation() || sender != m_client) return result;
    result.served = true;
    // The information line shows the command, as far as a line can: a script's endless
    // argument is not made into a window of that size.
    const MString received(DdeShownCommandText(command));
    m_frame.SetStatusText(received.GetText());
    const MString text = TrimDdeCommand(command);
    MString args;
    const int which = MatchDdeKeyword(text, kCommands, kCommandCount, &args);
    if (which < 0) {
        // Acknowledged negatively at once; the message does not hold up the client.
        MString message(FindResourceString(IDS_DDE_UNRECOGNIZED_COMMAND));
        message += received;
        m_frame.PostMessageBox(message.GetText());
        return result;
    }
    // While a command's dialog is up, only a hang-up or the exit flag may come in between:
    // a command that changed the document or the list would pull them from under the dialog.
    if (m_running > 0 && which != kHangUp && which != kExit) return result;
    // The same holds for the dialogs and the work of the windows themselves (Select Range, the
    // Locate editor, a question, a job's window): the command is refused, and the client may
    // send it again once the dialog has ended.
    if (ChangesTheWindows(which) && m_frame.WindowsBusy()) {
        MString message(FindResourceString(IDS_DDE_REFUSED_WHILE_DIALOG));
        message += received;
        m_frame.SetStatusText(message.GetText());
        return result;
    }
    ++m_running;
    {
        // The program's end (its window closed, a signal) waits for the command too.
        MLongCommand running;
        MScriptCommand scripted;
        result.positive = RunCommand(which, text, args);
    }
    --m_running;
    if (m_running == 0 && m_exitPending) {
        m_exitPending = false;
        CloseForExit();
    }
    return result;
}

bool ADdeServer::RunCommand(int command, const MString& text, const MString& args) {
    ADdeListView* view = m_frame.GetListView();
    ADdeDocument* doc = view ? view->GetDocument() : nullptr;
    switch (command) {
        case kAddNew:
            if (m_buffer) return false;
            KeepBuffer(std::make_unique<MRecord>(), view, false);
            return true;
        case kCancel:
            DropBuffer(view);
            return true;
        case kClose:
            m_position = 0;
            // The buffer belongs to the database being closed: its lock goes with it.
            DropBuffer(view);
            if (doc) doc->OnFileClose();
            return true;
        case kDelete:
            if (!view || m_position < 1 || !MayWrite(view, kFeatureDeleteRecord)) return false;
            return view->DeleteRecordAt(m_position - 1);
        case kDeselectAll:
        case kSelectAll:
            m_position = 0;
            if (view) {
                view->SetAllSelected(command == kSelectAll);
                view->UpdateStatusText();
            }
            return true;
        case kDial:
            return m_frame.DialNumber(args.GetText());
        case kDialSelection:
            return m_frame.DialSelection();
        case kEdit:
            return DoEdit(view);
        case kExit:
            m_exit = true;
            return true;
        case kFind:
            return DoFind(view, args);
        case kHangUp:
            m_frame.HangUp();
            return true;
        case kListViewAll: {
            if (!doc) return false;
            MStringArray fields;
            fields.SplitQuotedFields(args.GetText(), ',', false);
            const MString* name = fields.GetStringAt(0);
            const int index = name ? IndexNumberFromName(name->View()) : 0;
            doc->SetIndexListView(index, !StartsWithUpper(fields.GetStringAt(1), 'D'));
            return true;
        }
        case kListViewCategory: {
            if (!doc) return false;
            MStringArray fields;
            fields.SplitQuotedFields(UpperText(args.View()).GetText(), ',', false);
            const MString* name = fields.GetStringAt(0);
            const int index = name ? IndexNumberFromName(name->View()) : 0;
            MStringArray names;
            if (fields.GetSize() > 1) {
                for (int i = 1; i < fields.GetSize(); ++i) names.Add(fields.GetAt(i));
            } else {
                view->GetCategoryNames(names);
            }
            if (names.GetSize() == 0) return false;
            doc->SetCategoryListView(index, names);
            return true;
        }
        case kMove:
        case kMoveFirst:
        case kMoveLast:
        case kMoveNext:
        case kMovePrev:
            return DoMove(command, view, text, args);
        case kOpen:
            return DoOpen(view, args);
        case kSelectLayout: {
            if (!view) return false;
            const bool picked = view->PickRecords(args.GetText());
            // The line showed the command while the picker was up: the List window's count
            // comes back, as after the commands that select.
            view->UpdateStatusText();
            return picked;
        }
        case kSet: {
            if (!m_buffer || !MayWrite(view, -1)) return false;
            MStringArray fields;
            fields.SplitQuotedFields(args.GetText(), ',', false);
            if (fields.GetSize() < 2) return false;
            const char* name = fields.GetStringAt(0)->GetText();
            const char* value = fields.GetStringAt(1)->GetText();
            {
                // The same assignment on an empty record shows which fields it would write: one
                // the user may only read or may not see is refused, and the client hears so.
                MRecord probe;
                probe.SetFieldByName(name, value, false);
                if (probe.KeepProtectedFields(nullptr) > 0) {
                    MString message(FindResourceString(IDS_DDE_FIELD_PROTECTED));
                    message += name;
                    m_frame.SetStatusText(message.GetText());
                    return false;
                }
            }
            return m_buffer->SetFieldByName(name, value, false);
        }
        case kUpdate:
            return DoUpdate(view);
        default:
            return false;
    }
}

bool ADdeServer::DoFind(ADdeListView* view, const MString& args) {
    if (!view) return false;
    MStringArray fields;
    fields.SplitQuotedFields(args.GetText(), ',', false);
    if (fields.GetSize() == 0) return false;
    AFindSpec spec;
    spec.m_resumeListPos = -1;
    spec.SetFindText(fields.GetStringAt(0)->GetText());
    if (StartsWithUpper(fields.GetStringAt(1), 'Y')) spec.m_flags |= AFindSpec::kMatchCase;
    if (StartsWithUpper(fields.GetStringAt(2), 'Y')) spec.m_flags |= AFindSpec::kWholeWord;
    if (const MString* field = fields.GetStringAt(3)) {
        const MString wanted = UpperText(field->View());
        for (int i = 0; i < kSearchFieldCount && theSearchFieldTable[i] != 0; ++i) {
            if (UpperText(MString(static_cast<int>(theSearchFieldTable[i])).View()) == wanted) {
                spec.m_fieldCode = i;
                break;
            }
        }
    }
    if (StartsWithUpper(fields.GetStringAt(4), 'S')) {
        spec.m_flags |= AFindSpec::kSelections;
    } else if (StartsWithUpper(fields.GetStringAt(4), 'D')) {
        spec.m_flags |= AFindSpec::kEntireDatabase;
    } else {
        spec.m_flags |= AFindSpec::kCurrentList;
    }
    if (StartsWithUpper(fields.GetStringAt(5), 'Y')) spec.m_flags |= AFindSpec::kKeepSelections;
    if (StartsWithUpper(fields.GetStringAt(6), 'Y')) spec.m_flags |= AFindSpec::kNewList;
    if (StartsWithUpper(fields.GetStringAt(7), 'Y')) spec.m_flags |= AFindSpec::kBeginsWith;

    ADBOrderList results;
    const uint64_t serial = GetDdeListViewSerial();
    if (!view->RunFind(spec, results)) return false;
    // The worker's dialog lets other commands run; a view that went meanwhile is not touched.
    if (!StillCurrent(view, serial)) return false;
    if (spec.m_flags & AFindSpec::kNewList) {
        if (spec.m_flags & AFindSpec::kKeepSelections) view->SortResultList(results, true);
        view->ShowResultList(results);
    }
    return true;
}

bool ADdeServer::DoMove(int command, ADdeListView* view, const MString& text,
                        const MString& args) {
    if (!view) return false;
    const bool selectedOnly = ContainsNoCase(text, "TRUE");
    const int entries = view->GetItemCount(false);
    const int32_t old = m_position;
    switch (command) {
        case kMove: {
            const int64_t n = LeadingNumber(args);
            const int64_t target = int64_t{m_position} + n;
            if (n == 0 || target <= 0 || target > entries) return false;
            m_position = static_cast<int32_t>(target);
            return true;
        }
        case kMoveFirst:
            m_position = 0;
            if (selectedOnly || view->GetItemCount(true) > 0) {
                m_position = view->FindNextRecordPosition(0, selectedOnly);
            }
            return m_position > 0;
        case kMoveLast:
            m_position = 0;
            if (selectedOnly || view->GetItemCount(true) > 0) {
                m_position = view->FindPreviousRecordPosition(entries + 1, selectedOnly);
            }
            return m_position > 0;
        case kMoveNext:
            if (selectedOnly || m_position < entries) {
                m_position = view->FindNextRecordPosition(m_position, selectedOnly);
            }
            break;
        case kMovePrev:
            if (selectedOnly || m_position > 1) {
                m_position = view->FindPreviousRecordPosition(m_position, selectedOnly);
            }
            break;
        default:
            return false;
    }
    // Staying on the same entry is not a move.
    return m_position > 0 && m_position != old;
}

bool ADdeServer::DoOpen(ADdeListView* view, const MString& args) {
    m_position = 0;
    // An edit never follows the conversation into another database: its buffer would be
    // written over the record with the same id there.
    DropBuffer(view);
    MString path = args;
    path.TrimLeft(' ');
    path.TrimRight(' ');
    // A path no file can have is refused before any question or window is made from it.
    if (path.View().size() >= PATH_MAX) {
        m_frame.SetStatusText(FindResourceString(IDS_DB_PATH_TOO_LONG));
        return false;
    }
    if (!path.IsEmpty()) return m_frame.OpenDatabase(path.GetText());
    if (ADdeDocument* doc = view ? view->GetDocument() : nullptr) {
        doc->OnFileOpen();
        // The document may have been replaced while its dialog ran.
        ADdeListView* now = m_frame.GetListView();
        ADdeDocument* nowDoc = now ? now->GetDocument() : nullptr;
        return nowDoc && !nowDoc->GetDatabasePath().IsEmpty();
    }
    m_frame.OnFileOpen();
    return m_frame.GetListView() != nullptr;
}

bool ADdeServer::DoEdit(ADdeListView* view) {
    if (!view || m_buffer || m_position < 1 || !MayWrite(view, kFeatureEditRecord)) return false;
    // The record is read into a record of its own: a refused read or lock leaves no buffer
    // behind, and a command served while the List view reports a failure finds the state as
    // it was.
    auto record = std::make_unique<MRecord>();
    const uint64_t conversation = m_conversation;
    const uint64_t serial = GetDdeListViewSerial();
    const bool locked = view->ReadAndLockRecord(*record, m_position - 1);
    if (!locked) return false;
    if (!StillCurrent(view, serial)) return false;
    if (conversation != m_conversation || m_buffer) {
        view->UnlockRecord();
        return false;
    }
    // The record as stored, kept while the lock holds: the fields the user may not change are
    // written back from it.
    m_stored = std::make_unique<MRecord>();
    m_stored->CopyFrom(*record);
    KeepBuffer(std::move(record), view, true);
    return true;
}

bool ADdeServer::DoUpdate(ADdeListView* view) {
    ADdeDocument* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !m_buffer) return false;
    if (!BufferBelongsTo(view)) {
        // The window or its database changed since the buffer was read: the buffer is stale
        // and is dropped (its lock, if the window that took it is still there, with it).
        DropBuffer(IsBufferView(view) ? view : nullptr);
        return false;
    }
    // The buffer leaves the server before the document runs: whatever it shows, the record
    // it writes stays alive.
    std::unique_ptr<MRecord> record = std::move(m_buffer);
    const bool locked = m_locked;
    m_locked = false;
    bool stored = false;
    const uint64_t serial = GetDdeListViewSerial();
    std::unique_ptr<MRecord> asRead = std::move(m_stored);
    if (MayWrite(view, kFeatureSaveRecord) &&
        MayWrite(view, locked ? kFeatureEditRecord : kFeatureNewRecord)) {
        // As the Record window's save: what the user may not change keeps the value read
        // under the lock (a new record: stays empty), and the client is not left to think
        // that such a change was stored.
        const int kept = record->KeepProtectedFields(locked ? asRead.get() : nullptr);
        // A changed record is written while the lock taken by "[EDIT(" still holds.
        stored = locked ? doc->UpdateRecord(*record, false) : doc->InsertRecord(*record, false);
        if (kept > 0) {
            m_frame.SetStatusText(FindResourceString(IDS_DDE_FIELDS_KEPT));
            stored = false;
        }
    }
    // A view closed meanwhile took its lock with it.
    if (locked && StillCurrent(view, serial)) view->UnlockRecord();
    return stored;
}

bool ADdeServer::StillCurrent(ADdeListView* view, uint64_t serial) {
    return m_frame.GetListView() == view && GetDdeListViewSerial() == serial;
}

void ADdeServer::DropBuffer(ADdeListView* view) {
    // Only the view that took the lock releases it; another view's lock is not ours.
    if (view && m_locked && IsBufferView(view)) view->UnlockRecord();
    m_locked = false;
    m_buffer.reset();
    m_stored.reset();
    m_bufferView = nullptr;
    m_bufferPath = MString();
}

void ADdeServer::KeepBuffer(std::unique_ptr<MRecord> record, ADdeListView* view, bool locked) {
    ADdeDocument* doc = view ? view->GetDocument() : nullptr;
    m_buffer = std::move(record);
    m_locked = locked;
    m_bufferView = view;
    m_bufferViewSerial = GetDdeListViewSerial();
    m_bufferPath = doc ? doc->GetDatabasePath() : MString();
}

bool ADdeServer::BufferBelongsTo(ADdeListView* view) {
    ADdeDocument* doc = view ? view->GetDocument() : nullptr;
    return doc && IsBufferView(view) && doc->GetDatabasePath() == m_bufferPath;
}

bool ADdeServer::IsBufferView(ADdeListView* view) const {
    // A window closed since is gone with its lock, even when a new one of the same database
    // now has its address.
    return view && view == m_bufferView && GetDdeListViewSerial() == m_bufferViewSerial;
}

ADdeRequestResult ADdeServer::Request(const std::string& sender, std::string_view item) {
    ADdeRequestResult result;
    if (!HasConversation() || sender != m_client || item.empty()) return result;
    result.served = true;
    // An item name is read into a buffer of kMaxItemText bytes: a longer one loses its end, but
    // never a piece of a character.
    item = item.substr(0, Utf8FitBytes(item, kMaxItemText));
    const MString received(item);
    m_frame.SetStatusText(received.GetText());
    const MString text = TrimDdeCommand(item);
    MString args;
    const int which = MatchDdeKeyword(text, kItems, kItemCount, &args);
    MScriptCommand scripted;
    if (which >= 0) result.hasData = AnswerItem(which, text, args, result.text);
    return result;
}

bool ADdeServer::AnswerItem(int item, const MString& text, const MString& args,
                            MString& answer) {
    ADdeListView* view = m_frame.GetListView();
    switch (item) {
        case kGetCurrentCountryCode: {
            MStringHandle value(theIniFile.GetString(FindResourceString(IDS_DDE_SECTION_MODEM),
                                                     FindResourceString(IDS_DDE_KEY_COUNTRY_CODE),
                                                     ""));
            answer = value ? *static_cast<MString*>(value.Get()) : MString();
            return true;
        }
        case kGetDatabaseName: {
            if (!view) {
                answer = MString();
                return true;
            }
            ADdeDocument* doc = view->GetDocument();
            if (!doc) return false;
            answer = doc->GetDatabasePath();
            return true;
        }
        case kGetSecurity: {
            MString path = args;
            path.TrimLeft(' ');
            path.TrimRight(' ');
            if (path.IsEmpty()) return false;
            ADBFileSet files(path.GetText());
            return files.Exists() && files.GetAccessText(answer);
        }
        case kGetVersion:
            answer = FindResourceString(IDS_DDE_VERSION);
            return true;
        default:
            break;
    }
    if (!view) return false;
    switch (item) {
        case kFormatFilter:
            return view->FormatRecordWithNamedLayout(m_position, args.GetText(), answer);
        case kFormatLayout: {
            MString layout = args;
            if (!view->FormatRecordWithLayout(m_position, layout)) return false;
            layout.Truncate(static_cast<int>(Utf8PrefixBytes(layout.View(), kMaxLayoutText)));
            answer = layout;
            return true;
        }
        case kGetCategoryCount:
            view->GetCategoryNames(m_categories);
            answer = Number(m_categories.GetSize());
            return true;
        case kGetCategoryText:
            if (m_categories.GetSize() == 0) view->GetCategoryNames(m_categories);
            return NameAt(m_categories, args, answer);
        case kGetCount:
            if (ContainsNoCase(text, "SELECTION")) {
                answer = Number(view->GetSelectedCount());
            } else if (ContainsNoCase(text, "ALL")) {
                answer = Number(view->GetDatabaseRecordCount());
            } else {
                answer = Number(view->GetItemCount(true));
            }
            return true;
        case kGetRecordCount:
            answer = Number(ContainsNoCase(text, "TRUE") ? view->GetSelectedCount()
                                                         : view->GetItemCount(true));
            return true;
        case kGetFilterLayout:
            return view->LoadPasteLayout(args.GetText(), answer);
        default:
            break;
    }
    // The name lists are built fresh for each request.
    MStringArray names;
    switch (item) {
        case kGetFieldCount:
        case kGetFieldText:
            view->GetFieldTypeNames(names);
            break;
        case kGetFilter:
        case kGetFilterCount:
            view->GetPasteLayoutNames(names);
            break;
        case kGetPhoneCount:
        case kGetPhoneText:
            view->GetPhoneTypeNames(names);
            break;
        default:
            return false;
    }
    if (item == kGetFieldCount || item == kGetFilterCount || item == kGetPhoneCount) {
        answer = Number(names.GetSize());
        return true;
    }
    return NameAt(names, args, answer);
}

bool ADdeServer::Terminate(const std::string& sender) {
    if (!HasConversation() || sender != m_client) return false;
    m_categories.SetSize(0);
    // The command texts the conversation showed give way to what the line shows between
    // conversations: the List window's count, else nothing.
    if (ADdeListView* view = m_frame.GetListView()) {
        view->UpdateStatusText();
    } else {
        m_frame.SetStatusText("");
    }
    m_client.clear();
    ++m_conversation;
    DropBuffer(m_frame.GetListView());
    if (m_exit) {
        // A client that left while its command's dialog was up: the program closes once the
        // command has finished, not under the dialog, which is closed as cancelled.
        if (m_running > 0) {
            m_exitPending = true;
            m_frame.EndAfterRunningCommands();
        } else {
            CloseForExit();
        }
    }
    return true;
}

void ADdeServer::CloseForExit() {
    // Refused (the user kept unsaved changes), the program stays; put off under a dialog, the
    // close comes by itself.
    m_exit = false;
    m_frame.CloseFrame();
}
