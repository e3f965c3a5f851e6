// The document's File commands: New, Open, Save As, Delete, Rebuild Indexes, the Integrity
// Test, Administer and Status, with their enabling.
#include <filesystem>
#include <system_error>

#include "database/ADBFileSet.h"
#include "database/AHeldFiles.h"
#include "database/ADatabase.h"
#include "database/ADBOrderRecord.h"
#include "database/AImportFieldNames.h"
#include "phonebook/ADatabaseView.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "foundation/MIniFile.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADocumentDialogs.h"
#include "phonebook/ADocumentPrinting.h"
#include "phonebook/APhonebookSettings.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

namespace {

ADocumentPrinting* thePrinting = nullptr;

bool IsPrintCommand(int id) {
    return id == kCmdFilePrint || id == kCmdFilePrintLabels || id == kCmdFilePrintEnvelopes || id == kCmd1308;
}

constexpr uint32_t kHelpFileNew = 2130;
constexpr uint32_t kHelpFileOpen = 2140;
constexpr uint32_t kHelpFileDelete = 2120;
constexpr uint32_t kHelpRebuildIndexes = 3540;

// Where the file dialogs start: the folder last used, else the settings directory (where the
// sample database is made), as with no database open.
MString FileOpenDir() {
    MString section = ListProductSection();
    std::string settings = SettingsDirectory();
    MString* value = theIniFile.GetString(section.GetText(), MString(IDS_KEY_FILE_OPEN_DIR).GetText(), settings.c_str());
    MString result = value ? *value : MString(settings);
    if (value) value->Release();
    return result;
}

// The chosen file's folder becomes the next dialog's starting folder.
void StoreFileOpenDir(const MString& path) {
    std::string folder = fs::path(path.GetText()).parent_path().string();
    if (folder.empty()) return;
    theIniFile.WriteString(ListProductSection().GetText(), MString(IDS_KEY_FILE_OPEN_DIR).GetText(), folder.c_str());
}

bool FileExists(const MString& path) {
    std::error_code ec;
    return fs::exists(fs::path(path.GetText()), ec);
}

// "<question><path>?" with Yes and No.
bool Confirm(int questionId, const MString& path, unsigned icon) {
    MString text = MString(questionId) + path + "?";
    return ShowPrompt(text.View(), MB_YESNO | icon) == IDYES;
}

}  // namespace

ADocumentPrinting* SetDocumentPrinting(ADocumentPrinting* printing) {
    ADocumentPrinting* old = thePrinting;
    thePrinting = printing;
    return old;
}

ADocumentPrinting* GetDocumentPrinting() { return thePrinting; }

ADocCommandState ADatabaseDoc::GetCommandState() const {
    ADocCommandState state;
    state.open = m_listDb != nullptr;
    state.records = GetListItemCount() > 0;
    state.recordWindow = m_recordDb != nullptr;
    return state;
}

bool ADatabaseDoc::HandlesCommand(int id) const {
    switch (id) {
    case kCmdFileNew:
    case kCmdFileOpen:
    case kCmdFileSaveAs:
    case kCmdFileClose:
    case kCmdFileDelete:
    case kCmdFileRebuildIndexes:
    case kCmdIntegrityTest:
    case kCmdFileAdminister:
    case kCmdFileStatus:
    case kCmdFileImport:
    case kCmdHotkeyClipboardLayouts:
    case kCmdOptions:
    case kCmdFileExport:
    case kCmdFileBackup:
    case kCmdFileRestore:
    case kCmdSaveCheck: return true;
    default: return IsPrintCommand(id) && thePrinting && thePrinting->HasCommand(id);
    }
}

bool ADatabaseDoc::IsCommandEnabled(int id) const {
    if (!HandlesCommand(id)) return false;
    ADocCommandState state = GetCommandState();
    AUserRights& rights = CurrentRights();
    bool rule = IsDocCommandEnabled(id, state, rights);
    switch (id) {
    case kCmdFileNew:
    case kCmdFileOpen:
    case kCmdFileSaveAs:
    case kCmdFileDelete:
    case kCmdFileRebuildIndexes: return rule && m_dialogs;
    case kCmdIntegrityTest: return rule && state.open && m_dialogs && m_dialogs->HasIntegrityTest();
    case kCmdFileStatus: return rule && m_dialogs && m_dialogs->HasDatabaseStatus();
    case kCmdFileImport: return rule && m_dialogs && m_dialogs->HasImport();
    case kCmdHotkeyClipboardLayouts: return rule && m_dialogs && m_dialogs->HasClipboardLayouts();
    case kCmdFileExport: return rule && m_dialogs && m_dialogs->HasExport();
    case kCmdFileBackup:
    case kCmdFileRestore: return rule && m_dialogs && m_dialogs->HasBackup();
    case kCmdFileAdminister:
        return state.open && rights.CanAdminister() && m_dialogs && m_dialogs->HasFileSecurity();
    case kCmdOptions: {
        bool anyPage = false;
        for (int feature = 25; feature <= 30; ++feature) anyPage = anyPage || rights.IsFeatureEnabled(feature);
        return rule && state.open && state.recordWindow && !rights.IsReadOnly() && anyPage && m_dialogs &&
               m_dialogs->HasOptions();
    }
    default: return rule;
    }
}

bool ADatabaseDoc::OnCommand(int id) {
    if (!HandlesCommand(id)) return false;
    if (!IsCommandEnabled(id)) return true;
    switch (id) {
    case kCmdFileNew: OnFileNew(); break;
    case kCmdFileOpen: OnFileOpen(); break;
    case kCmdFileSaveAs: OnFileSaveAs(); break;
    case kCmdFileClose: OnFileClose(); break;
    case kCmdFileDelete: OnFileDelete(); break;
    case kCmdFileRebuildIndexes: OnFileRebuildIndexes(); break;
    case kCmdIntegrityTest: OnIntegrityTest(); break;
    case kCmdFileAdminister: OnFileAdminister(); break;
    case kCmdFileStatus: OnFileStatus(); break;
    case kCmdFileImport: OnFileImport(); break;
    case kCmdHotkeyClipboardLayouts: m_dialogs->RunClipboardLayouts(*this); break;
    case kCmdOptions: OnOptions(); break;
    case kCmdFileExport: OnFileExport(); break;
    case kCmdFileBackup: OnFileBackup(); break;
    case kCmdFileRestore: OnFileRestore(); break;
    case kCmdSaveCheck: SaveModified(); break;
    default:
        if (IsPrintCommand(id) && thePrinting) thePrinting->RunCommand(id, *this);
        break;
    }
    return true;
}

void ADatabaseDoc::OnFileNew() {
    if (!m_dialogs || !SaveModified()) return;
    // The open database may be replaced (it is closed first); no other file the program holds,
    // nor another database's.
    auto refused = [this](const MString& chosen) {
        const bool same = m_files && IsSameDatabase(chosen.GetText(), m_files->GetPath().GetText());
        // Before any question, and before the open database is closed for it.
        return RefuseHeldDatabase(chosen.GetText(), same) || !CheckDatabaseFileName(chosen.GetText()) ||
               !CheckDatabasePathLength(chosen.GetText(), true);
    };
    MString path, description;
    {
        ANameRefusalScope scope(*m_dialogs, refused);
        if (!m_dialogs->ChooseNewDatabase(FileOpenDir(), path, description)) return;
    }
    if (refused(path)) return;
    bool exists = FileExists(path);
    if (exists && !Confirm(IDS_ASK_REPLACE, path, MB_ICONQUESTION)) return;
    m_host->RepaintMainWindow();
    StoreFileOpenDir(path);
    // The indexes are chosen before anything is closed or deleted: Cancel changes nothing.
    int32_t indexes = 0;
    if (!ChooseNewDatabaseIndexes(indexes)) return;
    CreateDatabase(path.GetText(), description.GetText(), indexes, exists);
}

void ADatabaseDoc::OnFileOpen() {
    if (!m_dialogs || !SaveModified()) return;
    MString path;
    if (!m_dialogs->ChooseDatabase(0, FileOpenDir(), kHelpFileOpen, path)) return;
    m_host->RepaintMainWindow();
    StoreFileOpenDir(path);
    OpenDatabase(path.GetText(), nullptr, true);
}

void ADatabaseDoc::OnFileSaveAs() {
    if (!m_dialogs || !m_files || !SaveModified()) return;
    MString fileName(fs::path(m_files->GetPath().GetText()).filename().string());
    auto refused = [this](const MString& chosen) {
        // The same file under any spelling of its path (links, "..", another letter case on a
        // file system that ignores case) is the open database itself.
        if (IsSameDatabase(chosen.GetText(), m_files->GetPath().GetText())) {
            ShowPrompt(MString(IDS_COPY_OVER_ITSELF).View(), MB_OK | MB_ICONEXCLAMATION);
            return true;
        }
        return RefuseHeldDatabase(chosen.GetText()) || !CheckDatabaseFileName(chosen.GetText()) ||
               !CheckDatabasePathLength(chosen.GetText(), true);
    };
    MString path;
    {
        ANameRefusalScope scope(*m_dialogs, refused);
        if (!m_dialogs->ChooseSaveAsPath(fileName, path)) return;
    }
    if (refused(path)) return;
    bool exists = FileExists(path);
    if (exists && !Confirm(IDS_ASK_REPLACE, path, MB_ICONQUESTION)) return;
    m_host->RepaintMainWindow();
    // The database there goes only once the copy that replaces it is whole.
    const bool copied = m_files->CopyTo(path.GetText(), exists);
    if (copied || !FileExists(path)) m_host->RemoveDatabaseSettings(path.GetText());
}

void ADatabaseDoc::OnFileDelete() {
    if (!m_dialogs || !SaveModified()) return;
    // The open database may be deleted (it is closed first); no other file the program holds,
    // which a database that fails its checks would be deleted as, nor a table or the folder of
    // another database, which would be deleted as a database.
    auto refused = [this](const MString& chosen) {
        const bool same = m_files && IsSameDatabase(chosen.GetText(), m_files->GetPath().GetText());
        return RefuseHeldDatabase(chosen.GetText(), same);
    };
    MString path;
    {
        ANameRefusalScope scope(*m_dialogs, refused);
        if (!m_dialogs->ChooseDatabase(IDS_DELETE, FileOpenDir(), kHelpFileDelete, path)) return;
    }
    StoreFileOpenDir(path);
    const bool same = m_files && IsSameDatabase(path.GetText(), m_files->GetPath().GetText());
    if (refused(path)) return;
    if (!Confirm(IDS_ASK_DELETE_DATABASE, path, MB_ICONQUESTION)) return;
    m_host->RepaintMainWindow();
    bool deleted;
    if (same) {
        // The windows go before the database does: closing them empties the information line,
        // where the deletion then says what it did.
        CloseDatabase();
        m_host->CloseDocumentWindows();
        deleted = DeleteDatabase(path.GetText());
    } else {
        deleted = DeleteDatabase(path.GetText());
    }
    if (deleted) m_host->RemoveDatabaseSettings(path.GetText());
}

void ADatabaseDoc::OnFileRebuildIndexes() {
    if (!m_dialogs || !SaveModified()) return;
    MString path;
    if (!m_dialogs->ChooseDatabase(IDS_REBUILD_INDEXES, FileOpenDir(), kHelpRebuildIndexes, path)) return;
    StoreFileOpenDir(path);
    // A database that cannot be rebuilt here is refused before the question.
    if (!MayRebuildIndexes(path.GetText())) return;
    if (!Confirm(IDS_ASK_REBUILD, path, 0)) return;
    m_host->RepaintMainWindow();
    // The open database closes whichever one is rebuilt, windows and all, before the rebuild:
    // closing them empties the information line, where the rebuild then says what it did.
    CloseDatabase();
    m_host->CloseDocumentWindows();
    RebuildIndexes(path.GetText());
}

void ADatabaseDoc::OnIntegrityTest() {
    if (m_dialogs && m_files && m_dialogs->HasIntegrityTest()) m_dialogs->RunIntegrityTest(*m_files);
}

void ADatabaseDoc::OnFileStatus() {
    if (!m_dialogs || !m_listDb || !m_dialogs->HasDatabaseStatus()) return;
    m_dialogs->RunDatabaseStatus(*m_listDb);
    m_host->UpdateTitle();
}

void ADatabaseDoc::OnOptions() {
    if (!m_dialogs || !m_listDb || !m_recordDb || !m_dialogs->HasOptions() || !SaveModified()) return;
    m_dialogs->RunOptions(*m_listDb);
    m_host->RepaintMainWindow();
    // Types may be gone with their numbers, names renamed or merged: the windows read again.
    UpdateAllViews(kHintListChanged);
    if (m_recordView) m_recordView->ReloadRecord();
}

void ADatabaseDoc::OnFileAdminister() {
    if (!m_dialogs || !m_files || !m_dialogs->HasFileSecurity()) return;
    AUserRights& rights = CurrentRights();
    if (!rights.CanAdminister() || !CheckFilePassword(rights)) return;
    MString path = m_files->GetPath();
    int32_t user = rights.GetUserId();
    int32_t id = GetDatabaseSecurityId(path.GetText());
    if (id == 0) {
        if (ShowPrompt(MString(IDS_ASK_ADMINISTER).View(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        ASecuredFileTable files;
        bool posted = false;
        if (files.Open(0) && files.BeginInsert()) {
            files.m_path = path;
            files.m_description = m_files->GetDescription();
            files.m_owner = user;
            files.m_password = 0;
            files.m_flags = 0;
            posted = files.Post();
            if (!posted) files.Cancel();
        }
        id = posted ? files.m_id : 0;
        files.Close();
        if (id != 0 && SetDatabaseSecurityId(id, ADBFileSet::kVersion, path.GetText()) != id) {
            RemoveFileSecurity(id);
            id = 0;
        }
        if (id == 0) {
            ShowPrompt(MString(IDS_SECURITY_NOT_SET).View(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        GrantAdministrator(id, user);
    }
    m_dialogs->RunFileSecurity(id, user);
    LoadUserRights(rights);
    int32_t secured = GetDatabaseSecurityId(path.GetText());
    if (secured != 0) LoadFileRights(secured, rights);
}

void ADatabaseDoc::OnFileImport() {
    if (!m_dialogs || !m_listDb || !SaveModified()) return;
    // The field names offered: the import field table's names in order, then for each
    // telephone type its number and extension names, then each user field type.
    MStringArray names;
    for (const AImportFieldEntry* row = GetImportFieldTable(); row && row->id != 0; ++row)
        names.AddString(MString(static_cast<int>(row->id)));
    MStringArray phoneTypes, fieldTypes;
    GetPhoneTypeNames(&phoneTypes);
    GetFieldTypeNames(&fieldTypes);
    const MString phone(IDS_PREFIX_PHONE), ext(IDS_SUFFIX_EXT), field(IDS_PREFIX_FIELD);
    for (int i = 0; i < phoneTypes.GetSize(); ++i) {
        MString name = phone + *phoneTypes.GetStringAt(i);
        names.AddString(name);
        names.AddString(name + ext);
    }
    for (int i = 0; i < fieldTypes.GetSize(); ++i) names.AddString(field + *fieldTypes.GetStringAt(i));
    std::vector<uint16_t> columnMap;
    for (int i = 0; i < names.GetSize(); ++i) columnMap.push_back(static_cast<uint16_t>(i));

    const int entriesBefore = GetListItemCount();
    ADBKeyList imported(true);
    AImportRequest request;
    request.names = &names;
    request.columnMap = &columnMap;
    request.database = m_listDb.get();
    request.importedIds = &imported;
    if (!m_dialogs->RunImport(request)) return;
    UpdateAllViews(kHintRecordsInserted);
    if (entriesBefore > 0 && imported.GetCount() < kImportIdLimit - 1) {
        // The refill kept what was selected before; the import's selection is what it added,
        // alone, so that a Delete Selections after it cannot take an older record with them.
        if (m_listView) m_listView->GetListBox().SetSel(-1, false);
        SelectRecords(imported);
    }
}

void ADatabaseDoc::OnFileExport() {
    if (!m_dialogs || !m_listDb || !SaveModified()) return;
    // The field names are the data exchange's to build: the dialog builds them from the
    // document's telephone and user field types.
    AExportRequest request;
    request.document = this;
    request.database = m_listDb.get();
    m_dialogs->RunExport(request);
}

void ADatabaseDoc::OnFileBackup() {
    if (!m_dialogs || !m_listDb || !SaveModified()) return;
    MString path;
    bool selectionsOnly = false;
    // The backup goes in place of the file it names: never one the program holds.
    auto refused = [](const MString& chosen) { return RefuseHeldFile(chosen.GetText()); };
    {
        ANameRefusalScope scope(*m_dialogs, refused);
        if (!m_dialogs->ChooseBackupFile(path, selectionsOnly)) return;
    }
    if (refused(path)) return;
    // An existing file is replaced only once the new backup is complete, so it is not
    // deleted here.
    if (FileExists(path) && !Confirm(IDS_ASK_REPLACE, path, MB_ICONQUESTION)) return;
    m_host->RepaintMainWindow();
    if (m_listView) m_listView->WriteBackupFile(path.GetText(), selectionsOnly);
}

void ADatabaseDoc::OnFileRestore() {
    if (!m_dialogs || !m_listDb || !SaveModified()) return;
    MString path;
    if (!m_dialogs->ChooseRestoreFile(path)) return;
    m_host->RepaintMainWindow();
    RestoreFromFile(path.GetText());
}
