#include "phonebook/ADatabaseDoc.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "database/ADBFileSet.h"
#include "database/AHeldFiles.h"
#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "database/ReportBdeError.h"
#include "foundation/MIniFile.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ADocumentDialogs.h"
#include "phonebook/APhonebookSettings.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"

namespace fs = std::filesystem;

MString CanonicalDatabasePath(const char* path) {
    if (!path || !*path) return MString();
    std::error_code ec;
    fs::path p(path);
    fs::path canonical = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec || canonical.empty()) canonical = fs::absolute(p, ec).lexically_normal();
    return MString(canonical.string());
}

bool IsSameDatabase(const char* a, const char* b) {
    MString ca = CanonicalDatabasePath(a);
    MString cb = CanonicalDatabasePath(b);
    if (ca.IsEmpty() || cb.IsEmpty()) return false;
    if (ca == cb) return true;
    std::error_code ec;
    return fs::equivalent(fs::path(ca.GetText()), fs::path(cb.GetText()), ec) && !ec;
}

void ADocumentHost::RemoveDatabaseSettings(const char* path) {
    if (path && *path) ForgetDatabaseSettings(path);
}

ADatabaseDoc::ADatabaseDoc() = default;

ADatabaseDoc::~ADatabaseDoc() {
    // A List window that is still bound lets go of the document before it goes.
    if (m_listView) m_listView->OnDestroy();
    m_listView = nullptr;
    m_recordView = nullptr;
    m_listDb.reset();
    m_recordDb.reset();
    if (m_files) {
        m_files.reset();
        LoadRightsWithoutDatabase(CurrentRights());
    }
    if (theDatabaseSection != ListProductSection()) theDatabaseSection = ListProductSection();
}

void ADatabaseDoc::SetHost(ADocumentHost* host) { m_host = host ? host : &m_defaultHost; }

bool ADatabaseDoc::OpenDatabase(const char* path, const char* description, bool ask) {
    m_host->RepaintMainWindow();
    if (path && std::strlen(path) >= PATH_MAX) {
        // Longer than any path the system opens: said without repeating it (a message of that
        // size would not fit any screen), and the open database stays.
        ShowPrompt(MString(IDS_DB_PATH_TOO_LONG).View(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    MString candidate(path);
    if (!NormalizeDatabaseName(candidate)) {
        // A refused name leaves the open database open.
        InvalidName(path);
        return false;
    }
    if (m_files && IsSameDatabase(m_files->GetPath().GetText(), candidate.GetText())) return true;
    const bool asked = ask;
    if (!SaveModified()) return false;
    if (ask && m_files) {
        // A missing database is asked about while the open one is still open: No keeps it.
        MString name = CanonicalDatabasePath(candidate.GetText());
        std::error_code ec;
        if (!std::filesystem::is_regular_file(ToSlashes(name.GetText()), ec)) {
            // One this account may not reach is there all the same: not offered to be made.
            if (!CheckDatabaseAccess(name.GetText())) return false;
            // Nor one that would be made over a file the program holds (asked while the open
            // database still holds its own), or among another database's files, or under a
            // name that cannot name its folder of tables.
            if (RefuseHeldDatabase(name.GetText()) || !CheckDatabaseFileName(name.GetText())) return false;
            MString question = name + MString(IDS_DB_NOT_EXIST);
            if (ShowPrompt(question.View(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
                m_host->RemoveDatabaseSettings(name.GetText());
                return false;
            }
            m_host->RepaintMainWindow();
            ask = false;
        }
    }
    // The open database's count goes with it; an open refused before this point leaves it.
    if (asked) m_host->SetStatusText("");
    CloseDatabase();
    return LoadDatabase(path, description, ask);
}

bool ADatabaseDoc::CreateDatabase(const char* path, const char* description, int32_t sortFlags, bool replace) {
    m_host->RepaintMainWindow();
    MString name(path);
    if (!NormalizeDatabaseName(name)) {
        InvalidName(path);
        return false;
    }
    name = CanonicalDatabasePath(name.GetText());
    std::error_code ec;
    // A database the user was not asked to replace (its name came without the extension) is
    // opened as it is.
    if (!replace && std::filesystem::is_regular_file(ToSlashes(name.GetText()), ec)) {
        return OpenDatabase(name.GetText(), description, false);
    }
    MString closed;  // the open database, when it went for the one that replaces it
    {
        AWaitCursor wait;
        ADBFileSet made(name.GetText(), description);
        if (!made.CheckAccess()) return false;
        const bool whole = made.CreateInPlace(sortFlags, replace, [&] {
            if (m_files && IsSameDatabase(m_files->GetPath().GetText(), name.GetText())) {
                closed = m_files->GetPath();
                CloseDatabase();
            }
        });
        if (!whole) {
            if (closed.IsEmpty()) return false;
            // It had to close, and the new one did not take its place: it is shown again where
            // it is still there.
            if (std::filesystem::is_regular_file(ToSlashes(closed.GetText()), ec)) {
                OpenDatabase(closed.GetText(), nullptr, false);
            } else {
                m_host->CloseDocumentWindows();
            }
            return false;
        }
    }
    m_host->RemoveDatabaseSettings(name.GetText());
    m_opensMade = true;
    const bool opened = OpenDatabase(name.GetText(), description, false);
    m_opensMade = false;
    return opened;
}

void ADatabaseDoc::InvalidName(const char* path) {
    MString text;
    text.Format(MString(IDS_INVALID_DB_NAME).GetText(), path ? path : "");
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
}

bool ADatabaseDoc::FailOpen() {
    CloseDatabase();
    m_host->CloseDocumentWindows();
    return false;
}

bool ADatabaseDoc::LoadDatabase(const char* path, const char* description, bool ask) {
    MString name(path);
    if (!NormalizeDatabaseName(name)) {
        InvalidName(path);
        return false;
    }
    AWaitCursor wait;
    // Settings are kept under one form of the path, so the same database finds them whatever
    // form its path was given in.
    name = CanonicalDatabasePath(name.GetText());
    theDatabaseSection = name;
    m_files = std::make_unique<ADBFileSet>(name.GetText(), description);
    // A database this account may not read is not offered to be made anew.
    if (!m_files->CheckAccess()) return FailOpen();
    if (!m_files->Exists()) {
        // Nor under a name that cannot name its folder of tables, before it is offered.
        if (RefuseHeldDatabase(name.GetText()) || !CheckDatabaseFileName(name.GetText())) return FailOpen();
        if (ask) {
            MString question = name + MString(IDS_DB_NOT_EXIST);
            if (ShowPrompt(question.View(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
                CloseDatabase();
                m_host->CloseDocumentWindows();
                m_host->RemoveDatabaseSettings(name.GetText());
                return false;
            }
            m_host->RepaintMainWindow();
        }
        if (!m_files->Create()) return FailOpen();
        m_host->SetStatusPathText(name.ToStdString(), MString(IDS_DB_CREATED).ToStdString());
        m_host->RepaintMainWindow();
    } else if (!m_files->Validate(true)) {
        return FailOpen();
    } else if (m_opensMade) {
        m_host->SetStatusPathText(name.ToStdString(), MString(IDS_DB_CREATED).ToStdString());
    }
    int type = GetDatabaseInt(kListViewType, kListAll);
    int index = GetDatabaseInt(kListViewIndex, 0);
    if (type == kListCalls) {
        index = kSortNextCall;
    } else if (type == kListCategories) {
        index = GetDatabaseInt(kCategoryIndex, 0);
        m_categories.SetSize(0);
        m_categories.LoadProfileSection(&theIniFile, CategoryListSection().GetText());
    }
    bool ascending = GetDatabaseBool(kListViewAscending, true);
    m_listDb = std::make_unique<ADatabase>(*m_files);
    m_recordDb = std::make_unique<ADatabase>(*m_files);
    for (ADatabase* database : {m_listDb.get(), m_recordDb.get()})
        database->SetCategoryChangeListener([this](const char* oldName, const char* newName) { OnCategoryChanged(oldName, newName); });
    m_listDb->SetOrder(index, ascending);
    m_recordDb->SetOrder(index, ascending);
    if (!m_listDb->Open() || !m_recordDb->Open()) return FailOpen();
    // What other programs write from now on is met by MeetOtherPrograms.
    m_othersStamps.clear();
    m_listDb->OthersStamps(m_othersStamps);
    // A database the engine opened to be read (a file or folder this account may not write,
    // a folder it cannot govern) is read only for the user, as if the rights said so.
    if (m_listDb->IsOpenedToRead() || m_recordDb->IsOpenedToRead()) CurrentRights().SetReadOnly(true);
    // Whichever command opened it (the start, a script, File Open or New of this document).
    m_host->AddToRecentFileList(name.GetText());
    UpdateAllViews(kHintRebind);
    m_host->UpdateTitle();
    return true;
}

void ADatabaseDoc::CloseDatabase() {
    AWaitCursor wait;
    m_othersStamps.clear();
    m_listDb.reset();
    m_recordDb.reset();
    m_files.reset();
    // The open database's rights go with it.
    LoadRightsWithoutDatabase(CurrentRights());
    UpdateAllViews(kHintRebind);
    m_host->CloseFindDialog();
    m_host->UpdateTitle();
    theDatabaseSection = ListProductSection();
    m_categories.SetSize(0);
}

bool ADatabaseDoc::SaveModified() { return m_recordView ? m_recordView->SaveModified() : true; }

bool ADatabaseDoc::SaveRecordWindow() { return m_recordView ? m_recordView->SaveRecordWindow() : true; }

MString ADatabaseDoc::GetDatabasePath() const { return m_files ? m_files->GetPath() : MString(); }

MString ADatabaseDoc::GetDescription() const { return m_files ? m_files->GetDescription() : MString(); }

bool ADatabaseDoc::SetListView(ADatabaseView* view) {
    m_listView = view;
    return true;
}

bool ADatabaseDoc::ClearListView() {
    m_listView = nullptr;
    return true;
}

bool ADatabaseDoc::SetRecordView(ARecordViewLink* view) {
    m_recordView = view;
    return true;
}

bool ADatabaseDoc::ClearRecordView() {
    m_recordView = nullptr;
    return true;
}

bool ADatabaseDoc::MeetOtherPrograms() {
    if (!m_listDb) return false;
    std::vector<uint64_t> now;
    if (!m_listDb->OthersStamps(now) || now == m_othersStamps) return false;
    const bool first = m_othersStamps.empty();
    m_othersStamps = std::move(now);
    if (first) return false;
    // Taken as met before the views refill: whatever they raise (a message, a question), the
    // same change never brings them here again.
    AQuietReports quiet;
    const bool listSelects = m_listView && m_listView->MeetOtherPrograms();
    if (m_recordView) m_recordView->MeetOtherPrograms(listSelects);
    return true;
}

void ADatabaseDoc::UpdateAllViews(int hint) {
    if (m_listView) m_listView->OnUpdate(hint);
    if (m_recordView) m_recordView->OnUpdate(hint);
}

bool ADatabaseDoc::UpdateRecord(MRecord& record, bool select) {
    if (!m_listDb) return false;
    double id = static_cast<double>(static_cast<int64_t>(record.GetId()));
    bool ok = m_listDb->UpdateRecord(record);
    if (ok && m_listView) m_listView->RecordChanged(id, select);
    return ok;
}

bool ADatabaseDoc::InsertRecord(MRecord& record, bool notify) {
    if (!m_listDb) return false;
    bool ok = m_listDb->AddRecord(record, false);
    if (ok && notify) UpdateAllViews(kHintRecordsInserted);
    return ok;
}

bool ADatabaseDoc::DeleteRecord(MRecord& record) {
    if (!m_listDb) return false;
    double id = static_cast<double>(static_cast<int64_t>(record.GetId()));
    bool ok = m_listDb->DeleteRecord(id);
    if (ok && m_listView) m_listView->RemoveRecordEntry(id);
    return ok;
}

double ADatabaseDoc::FindMatchingRecord(MRecord& record, int* sameStamp) {
    if (!m_listDb) return 0.0;
    return static_cast<double>(static_cast<int64_t>(m_listDb->FindMatchingRecord(record, sameStamp)));
}

int ADatabaseDoc::GetListItemCount() const {
    return m_listView ? m_listView->GetListBox().GetItemCount(false) : 0;
}

int ADatabaseDoc::GetListSelCount() const {
    return m_listView ? m_listView->GetListBox().GetSelectedCount() : 0;
}

void ADatabaseDoc::GetPhoneTypeNames(MStringArray* names) {
    if (!m_listDb || !names) return;
    MStringArray temp;
    m_listDb->GetPhoneTypeNames(temp);
    names->Append(temp);
}

void ADatabaseDoc::GetFieldTypeNames(MStringArray* names) {
    if (!m_listDb || !names) return;
    MStringArray temp;
    m_listDb->GetFieldTypeNames(temp);
    names->Append(temp);
}

int ADatabaseDoc::GetListViewType() const { return m_listView ? m_listView->GetListType() : kListAll; }

bool ADatabaseDoc::ShowRecordInList(double id, bool select) {
    return m_listView ? m_listView->ShowRecord(id, select) : false;
}

bool ADatabaseDoc::ShowRecordInRecordWindow(double id, bool focus) {
    return m_recordView ? m_recordView->ShowRecord(id, focus) : false;
}

void ADatabaseDoc::SelectionSteps() {
    if (!m_listView) return;
    m_listView->GetListBox().SetSel(-1, false);
    m_listView->UpdateStatusText();
    if (m_listView->GetListBox().GetRowCount() > 0) {
        m_listView->GetListBox().SetCaretIndex(0);
        m_listView->GetListBox().SetSel(0, true);
    }
    m_listView->OnListSelChange();
}

void ADatabaseDoc::SelectFirstEntry() { SelectionSteps(); }

void ADatabaseDoc::SelectRecords(const ADBKeyList& ids) {
    if (!m_listView) return;
    m_listView->SelectRecordList(ids);
    m_listView->UpdateStatusText();
}

bool ADatabaseDoc::OrderBoth(int index, bool ascending) {
    if (!m_listDb || !m_recordDb) return false;
    return m_listDb->SetOrder(index, ascending) && m_recordDb->SetOrder(index, ascending);
}

void ADatabaseDoc::SetCategoryListView(int sortIndex, const MStringArray& names) {
    if (!SaveModified()) return;
    m_categories.SetSize(0);
    m_categories.Append(names);
    if (m_listDb && m_recordDb) OrderBoth(sortIndex, true);
    SetDatabaseInt(kListViewType, kListCategories);
    UpdateAllViews(kHintListChanged);
    SelectionSteps();
}

void ADatabaseDoc::SetIndexListView(int sortIndex, bool ascending) {
    if (!SaveModified()) return;
    m_categories.SetSize(0);
    if (m_listDb && m_recordDb) OrderBoth(sortIndex, ascending);
    SetDatabaseInt(kListViewType, kListAll);
    UpdateAllViews(kHintListChanged);
    SelectionSteps();
}

void ADatabaseDoc::ReloadListView(int hint) {
    int type = GetDatabaseInt(kListViewType, kListAll);
    int index = GetDatabaseInt(kListViewIndex, 0);
    bool ascending = GetDatabaseBool(kListViewAscending, true);
    if (type == kListCalls) {
        index = kSortNextCall;
    } else if (type == kListCategories) {
        SetDatabaseBool(kListViewAscending, true);
        ascending = true;
        index = GetDatabaseInt(kCategoryIndex, 0);
        m_categories.SetSize(0);
        m_categories.LoadProfileSection(&theIniFile, CategoryListSection().GetText());
    }
    if (m_listDb) m_listDb->SetOrder(index, ascending);
    if (m_recordDb) m_recordDb->SetOrder(index, ascending);
    UpdateAllViews(hint);
    SelectionSteps();
}

void ADatabaseDoc::OnCategoryChanged(const char* oldName, const char* newName) {
    FollowCategoryChange(m_categories, oldName, newName);
    MStringArray kept;
    kept.LoadProfileSection(&theIniFile, CategoryListSection().GetText());
    if (FollowCategoryChange(kept, oldName, newName)) kept.SaveProfileSection(&theIniFile, CategoryListSection().GetText());
}

void ADatabaseDoc::UseIdleTime() {
    if (m_files) m_files->UseIdleTime();
}

bool ADatabaseDoc::RestoreFromFile(const char* path) {
    return m_listView ? m_listView->ReadBackupFile(path) : false;
}

void ADatabaseDoc::OnFileClose() {
    if (!SaveModified()) return;
    CloseDatabase();
    m_host->CloseDocumentWindows();
}

void ADatabaseDoc::OnViewPendingCalls() {
    if (!SaveModified()) return;
    SetDatabaseInt(kListViewType, kListCalls);
    ADatabaseView::WriteListDate(kListDateFrom, CalTime(0, 0, 0, 1, 1, 1990));
    SetDatabaseString(kListDateThru, "");
    if (m_listDb && m_recordDb && OrderBoth(kSortNextCall, GetDatabaseBool(kListViewAscending, true))) {
        UpdateAllViews(kHintListChanged);
        SelectionSteps();
    }
}

void ADatabaseDoc::ApplyListViewChoice(int type, const MStringArray* categories) {
    if (type <= 0) return;
    m_host->RepaintMainWindow();
    bool ascending = GetDatabaseBool(kListViewAscending, true);
    int index = GetDatabaseInt(kListViewIndex, 0);
    if (type == kListCategories) {
        ascending = true;
        index = GetDatabaseInt(kCategoryIndex, 0);
        if (categories) {
            m_categories.SetSize(0);
            m_categories.Append(*categories);
        }
        m_categories.SaveProfileSection(&theIniFile, CategoryListSection().GetText());
    } else if (type == kListCalls) {
        index = kSortNextCall;
    } else if (type == kListResorted || type == kListQueue) {
        // The queue keeps its rows as the records they show now: rows left standing for places
        // in the order would show other records once one is added or removed before them.
        UpdateAllViews(kHintPinAll);
    } else if (type == kListSelections) {
        UpdateAllViews(kHintPinSelected);
    }
    if (OrderBoth(index, ascending)) {
        UpdateAllViews(kHintListChanged);
        SelectionSteps();
    }
}

bool ADatabaseDoc::CanChooseListView() const {
    return m_listDb && m_dialogs && m_dialogs->HasChooseListView();
}

void ADatabaseDoc::OnChooseListView() {
    if (!CanChooseListView()) return;
    MArray names;
    m_listDb->GetCategoryNames(names);
    MStringArray all;
    for (int i = 0; i < names.GetSize(); ++i)
        if (auto* name = static_cast<MString*>(names.GetAt(i))) {
            auto* copy = new MString(*name);
            all.Add(copy);
            copy->Release();
        }
    MStringArray chosen;
    chosen.Append(m_categories);
    int type = m_dialogs->RunChooseListView(*this, all, chosen);
    ApplyListViewChoice(type, &chosen);
}
