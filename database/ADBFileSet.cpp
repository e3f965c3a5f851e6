#include "database/ADBFileSet.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/ADBEngine.h"
#include "database/ADatabaseUi.h"
#include "database/ADetailTables.h"
#include "database/ARecordTable.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/ReportBdeError.h"
#include "foundation/MFileList.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {
constexpr const char* kDriver = "PARADOX";

// Feature numbers of the File menu's database commands.
constexpr int kFeatureSaveAs = 3;
constexpr int kFeatureDelete = 4;
constexpr int kFeatureRebuild = 5;

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where this account is stopped on its way to `path`: the path itself when it exists but may
// not be read (a folder: listed and entered), the folder above it that may not be entered when
// only that hides it; empty when nothing stops it (it may be read, or it is not there).
std::string AccessBlock(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        const int need = S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK;
        return ::faccessat(AT_FDCWD, path.c_str(), need, AT_EACCESS) != 0 && errno == EACCES ? path : std::string();
    }
    if (errno != EACCES) return {};
    // A folder above may not be entered: the nearest one that can be looked at is the one.
    std::string folder(PathDirectory(path));
    while (!folder.empty() && folder != "/" && ::stat(folder.c_str(), &st) != 0 && errno == EACCES) {
        folder = std::string(PathDirectory(folder));
    }
    return folder.empty() ? path : folder;
}

// The message of Validate when the folder's tables are used under another network control
// directory; false for any other result.
bool ExplainOtherNetDir(DbiResult r, const MString& path) {
    if (r != kDbiOtherNetDir) return false;
    char dir[kDbiMaxMsg] = {};
    DbiGetErrorContext(kEcDirName, dir);
    MString text;
    if (dir[0]) {
        text.Format(MString(IDS_OTHER_NET_DIR).GetText(), dir);
    } else {
        text = MString(IDS_UNREADABLE_NET_DIR);
    }
    text += MString("\n") + path;
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

MString ProductSection() { return MString(IDS_APP_TITLE); }

void Exclaim(int id, const MString& tail = MString()) {
    MString text(id);
    if (!tail.IsEmpty()) text += tail;
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
}

// Shows one progress display for a block and takes it down at its end; the line `pathLine`
// is the database's path.
class Progress {
public:
    Progress(const MString& line1, const MString& line2, int pathLine) {
        MProgressService& service = TheProgressService();
        service.Start(MString(IDS_PRODUCT_NAME).View(), pathLine == 0 ? "" : line1.View(),
                      pathLine == 1 ? "" : line2.View(), false);
        service.SetPathLine(pathLine, (pathLine == 0 ? line1 : line2).View());
    }
    ~Progress() { TheProgressService().Finish(); }
    void Percent(int p) {
        TheProgressService().SetPercent(p);
        TheIdleService().PumpPending();
    }
    void Line2(int id) { TheProgressService().SetLine(1, MString(id).View()); }
};

bool ReadOnlySetting() { return theIniFile.GetBool(ProductSection().GetText(), "ReadOnly", false); }

// The rights the current user has on the database at `path` (its file rights when it is
// under security, the user's own otherwise) into `rights`, and its security id into `id`:
// false, told to the user, when they do not allow the operation. Asks nothing.
bool RightsAllow(const char* path, int feature, bool needWrite, bool needAdmin, AUserRights& rights, int32_t& id) {
    LoadUserRights(rights);
    id = GetDatabaseSecurityId(path);
    if (id != 0) LoadFileRights(id, rights);
    if (ReadOnlySetting() && !rights.IsAdministrator()) rights.SetReadOnly(true);
    bool allowed = !rights.HasNoAccess() && rights.IsFeatureEnabled(feature) &&
                   (!needWrite || !rights.IsReadOnly()) &&
                   (!needAdmin || id == 0 || rights.CanAdminister());
    if (!allowed) Exclaim(IDS_NOT_AUTHORIZED);
    return allowed;
}

// The same rights, checked before a whole-database operation changes anything; the password
// is asked for a secured file that has one.
bool MayOperateOn(const char* path, int feature, bool needWrite, bool needAdmin, int32_t* securityId) {
    AUserRights rights;
    int32_t id = 0;
    const bool allowed = RightsAllow(path, feature, needWrite, needAdmin, rights, id);
    if (securityId) *securityId = id;
    return allowed && (id == 0 || CheckFilePassword(rights));
}

// Secondary indexes in the order they are built, with their progress steps (0: none).
struct IndexStep {
    int bit;
    int sortNumber;
    int percent;
};
constexpr IndexStep kIndexSteps[] = {{0, 0, 30}, {1, 1, 35}, {7, 7, 37}, {2, 2, 40},
                                     {3, 3, 45}, {4, 4, 50}, {5, 5, 55}, {6, 6, 0}};

bool BuildContactIndexes(ARecordTable& contacts, int32_t flags, Progress& progress, bool outcome) {
    for (const IndexStep& s : kIndexSteps) {
        if (!(flags & (1 << s.bit))) continue;
        outcome = contacts.AddSortIndex(s.sortNumber);
        if (outcome && s.percent) progress.Percent(s.percent);
    }
    return outcome;
}

bool CreateDetail(ADBTable& table, bool secondary) {
    return table.Create() && table.AddPrimaryIndex() && (!secondary || table.AddSecondaryIndexes());
}

bool RebuildDetail(ADBTable& table, bool secondary) {
    return table.Pack() && table.AddPrimaryIndex() && (!secondary || table.AddSecondaryIndexes());
}

// Removes a lock file unless a program still holds a lock on it: one held belongs to a program
// that has a database of the folder open, and stays. True when it is gone.
bool RemoveStaleLockFile(const std::string& path) {
    // The file opened may be removed by its last holder before it is locked, and another
    // program make and hold a new one under the name: that one is looked at anew.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return true;
            // A link is nobody's lock file: it goes, never what it names.
            if (errno == ELOOP) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
            return false;  // one that cannot be looked at may be held
        }
        if (theLockFileOpenedHook) theLockFileOpenedHook(path);
        // A lock on the description, not the process: this program's own engine may hold the
        // file through another descriptor, and that hold must count (and must not be dropped by
        // the close).
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
            ::close(fd);
            return false;
        }
        // The engine locks a lock file before it takes it up or removes it, so while this lock
        // holds, the name keeps naming what it names now: it is removed only when that is the
        // file locked.
        struct stat locked = {}, named = {};
        const bool same = ::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                          locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
        const bool gone = same && (::unlink(path.c_str()) == 0 || errno == ENOENT);
        ::close(fd);
        if (same) return gone;
        if (::lstat(path.c_str(), &named) != 0 && errno == ENOENT) return true;
        // Another file stands under the name now: it is looked at in turn.
    }
    return false;
}

void RemoveTableFile(const std::string& path) {
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
}
}  // namespace

AUserRights& CurrentRights() {
    static AUserRights fallback;
    return theUserRights ? *theUserRights : fallback;
}

int32_t GetSortFlags() {
    return theIniFile.GetInt(ProductSection().GetText(), MString(IDS_KEY_SORT_FLAGS).GetText(),
                             kSortFlagsDefault);
}

void SetSortFlags(int32_t flags) {
    theIniFile.WriteInt(ProductSection().GetText(), MString(IDS_KEY_SORT_FLAGS).GetText(), flags);
}

bool IsDatabasePath(const char* path) {
    if (!path) return false;
    std::string name(PathFileName(ToSlashes(path)));
    std::string_view ext = PathExtension(name);
    return Utf8CompareNoCase(ext, ".db") == 0;
}

bool NormalizeDatabaseName(MString& name) {
    if (name.IsEmpty()) return false;
    std::string text = name.ToStdString();
    if (PathExtension(PathFileName(ToSlashes(text))).empty()) {
        text += ".db";
        name = text.c_str();
    }
    return IsDatabasePath(name.GetText());
}

std::string FindInaccessibleDatabaseFile(const char* path) {
    // The main file, the folder of the tables, then each table the database has.
    const std::string main = ToSlashes(path ? path : "");
    const std::string sub = JoinPath(PathDirectory(main), DatabaseSubDirectoryName(main.c_str()).View());
    std::vector<std::string> files = {main, sub};
    for (const char* table : {ARecordTable::kFileName, APhoneTable::kFileName, ACategoryLinkTable::kFileName,
                              ACategoryTable::kFileName, APhoneTypeTable::kFileName, AFieldTable::kFileName,
                              AFieldTypeTable::kFileName}) {
        files.push_back(JoinPath(sub, table));
    }
    for (const std::string& file : files) {
        std::string blocked = AccessBlock(file);
        if (!blocked.empty()) return blocked;
    }
    return {};
}

bool CheckDatabaseAccess(const char* path) {
    const std::string blocked = FindInaccessibleDatabaseFile(path);
    if (blocked.empty()) return true;
    MString text;
    text.Format(MString(IDS_FILE_NO_ACCESS).GetText(), blocked.c_str());
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

MString DatabaseSubDirectoryName(const char* path) {
    std::string name(PathFileName(ToSlashes(path ? path : "")));
    std::string_view ext = PathExtension(name);
    return MString(std::string_view(name).substr(0, name.size() - ext.size()));
}

AWaitCursor::AWaitCursor() { TheDatabaseUi().WaitCursor(1); }
AWaitCursor::~AWaitCursor() { TheDatabaseUi().WaitCursor(-1); }

void LoadRightsWithoutDatabase(AUserRights& rights) {
    LoadUserRights(rights);
    if (ReadOnlySetting()) rights.SetReadOnly(true);
}

// ---- the file set ------------------------------------------------------------------------------
// A file set names files; the rights in force are the open database's, set when it is checked
// for opening and put back when it closes (LoadRightsWithoutDatabase), so that a file set made
// for a moment (the target of a copy, a database being deleted) changes nothing of them.
ADBFileSet::ADBFileSet(const char* path, const char* description) {
    SetDescription(description);
    SetPath(path);
}

ADBFileSet::~ADBFileSet() = default;

void ADBFileSet::SetPath(const char* path) {
    std::string p = ToSlashes(path ? path : "");
    m_path = p.c_str();
    m_subDirectoryName = DatabaseSubDirectoryName(p.c_str());
    std::string folder(PathDirectory(p));
    std::string sub = JoinPath(folder, m_subDirectoryName.View()) + "/";
    m_subDirectory = sub.c_str();
    m_contacts = (sub + ARecordTable::kFileName).c_str();
    m_phones = (sub + APhoneTable::kFileName).c_str();
    m_categoryLinks = (sub + ACategoryLinkTable::kFileName).c_str();
    m_categories = (sub + ACategoryTable::kFileName).c_str();
    m_phoneTypes = (sub + APhoneTypeTable::kFileName).c_str();
    m_fields = (sub + AFieldTable::kFileName).c_str();
    m_fieldTypes = (sub + AFieldTypeTable::kFileName).c_str();
}

bool ADBFileSet::Exists() const { return IsFile(m_path.ToStdString()); }

bool ADBFileSet::HoldsFile(const char* path) const {
    if (!path || !*path) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path named(path);
    if (fs::equivalent(named, fs::path(m_path.ToStdString()), ec) && !ec) return true;
    ec.clear();
    const fs::path folder = fs::absolute(named, ec).parent_path();
    return !ec && fs::equivalent(folder, fs::path(m_subDirectory.ToStdString()), ec) && !ec;
}

bool ADBFileSet::RefusesAsOutput(const char* path) const {
    if (!HoldsFile(path)) return false;
    MString text;
    text.Format(MString(IDS_FILE_OF_OPEN_DATABASE).GetText(), path);
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool ADBFileSet::CheckAccess() const { return CheckDatabaseAccess(m_path.GetText()); }

bool ADBFileSet::UseIdleTime() {
    m_lastCallOk = ReportBdeError(7221, DbiUseIdleTime()) == kDbiOk;
    return m_lastCallOk;
}

bool ChooseNewDatabaseIndexes(int32_t& sortFlags) {
    sortFlags = GetSortFlags();
    bool fix = false;
    if (!TheDatabaseUi().ChooseIndexes(sortFlags, false, fix)) return false;
    SetSortFlags(sortFlags);
    return true;
}

bool ADBFileSet::Create() {
    int32_t flags = 0;
    return ChooseNewDatabaseIndexes(flags) && Create(flags);
}

bool ADBFileSet::Create(int32_t flags) {
    Progress progress(m_path, MString(IDS_CREATING_DATABASE), 0);
    MakeDataDirectories(m_subDirectory.View());
    DbiDbHandle db = StandardDatabase();
    if (!Exists()) {
        ADBHeaderTable header(db, m_path.GetText());
        if (!header.Create()) return false;
    }
    progress.Line2(IDS_CREATING_INDEXES);
    progress.Percent(5);
    ARecordTable contacts(db, *this);
    // A contact table that is already there keeps its rows: only a missing one is made.
    if (!contacts.Exists()) contacts.Create();
    bool outcome = contacts.AddPrimaryIndex();
    outcome = BuildContactIndexes(contacts, flags, progress, outcome);
    if (outcome) {
        progress.Line2(IDS_CREATING_SECONDARY);
        progress.Percent(60);
        outcome = CreateSubTables(true);
    }
    if (outcome) {
        progress.Line2(IDS_INITIALIZING_DATABASE);
        progress.Percent(95);
        outcome = WriteInitialRows();
    }
    if (outcome) progress.Percent(100);
    return outcome;
}

bool ADBFileSet::CreateSubTables(bool withProgress) {
    DbiDbHandle db = StandardDatabase();
    bool outcome = true;
    auto step = [&](int percent) {
        if (withProgress) {
            TheProgressService().SetPercent(percent);
            TheIdleService().PumpPending();
        }
    };
    APhoneTable phones(db, *this);
    if (outcome && !phones.Exists()) outcome = CreateDetail(phones, true);
    step(65);
    AFieldTable fields(db, *this);
    if (outcome && !fields.Exists()) outcome = CreateDetail(fields, true);
    step(70);
    ACategoryLinkTable links(db, *this);
    if (outcome && !links.Exists()) outcome = CreateDetail(links, true);
    step(80);
    ACategoryTable categories(db, *this);
    if (outcome && !categories.Exists()) outcome = CreateDetail(categories, false);
    step(90);
    APhoneTypeTable phoneTypes(db, *this);
    if (outcome && !phoneTypes.Exists()) {
        outcome = CreateDetail(phoneTypes, false) && phoneTypes.Open();
        if (outcome) {
            outcome = phoneTypes.WriteRow(-1, "7");
            for (int i = 0; i < 7; ++i) outcome = phoneTypes.WriteRow(static_cast<int16_t>(i), MString(IDS_PHONE_TYPE_OFFICE + i).GetText());
            phoneTypes.Close();
        }
    }
    AFieldTypeTable fieldTypes(db, *this);
    if (outcome && !fieldTypes.Exists()) {
        outcome = CreateDetail(fieldTypes, false) && fieldTypes.Open();
        if (outcome) {
            outcome = fieldTypes.WriteRow(-1, "3");
            for (int i = 0; i < 3; ++i) outcome = fieldTypes.WriteRow(static_cast<int16_t>(i), MString(IDS_FIELD_TYPE_BIRTHDAY + i).GetText());
            fieldTypes.Close();
        }
    }
    return outcome;
}

bool ADBFileSet::WriteInitialRows() {
    DbiDbHandle db = StandardDatabase();
    bool result = false;
    ADBHeaderTable header(db, m_path.GetText());
    if (header.Open() && header.IsEmpty()) {
        if (header.BeginInsert()) {
            header.m_version = kVersion;
            header.m_signature = ADBHeaderTable::kSignature;
            header.m_subDirectory = m_subDirectoryName;
            header.m_description = m_description;
            result = header.Post();
        }
        if (!result) header.Cancel();
    }
    header.Close();
    ACategoryTable categories(db, *this);
    if (categories.Open() && categories.IsEmpty()) result = categories.WriteRow(0, "0");
    return result;
}

bool ADBFileSet::Upgrade() {
    ADBHeaderTable header(StandardDatabase(), m_path.GetText());
    if (!header.Open() || !header.First()) return true;
    if (header.m_version >= kVersion) return true;
    if (!header.LockRow()) return true;
    header.m_version = kVersion;
    header.m_subDirectory = m_subDirectoryName;
    if (header.Post()) return true;
    header.Cancel();
    return false;
}

bool ADBFileSet::Validate(bool allowUpgrade, bool askPassword) {
    return Validate(CurrentRights(), allowUpgrade, askPassword);
}

bool ADBFileSet::Validate(AUserRights& rights, bool allowUpgrade, bool askPassword) {
    // A file this account may not read is there all the same: it is not reported as moved.
    if (!CheckAccess()) return false;
    if (!IsFile(m_contacts.ToStdString())) {
        Exclaim(IDS_NO_SUB_TABLE, MString("\n") + m_contacts);
        return false;
    }
    DbiDbHandle db = StandardDatabase();
    {
        ADBTable probe(db, m_path.GetText());
        DbiResult r = probe.OpenReadOnly();
        if (ExplainOtherNetDir(r, m_path)) return false;
        if (r == kDbiNotOurTable) {
            Exclaim(IDS_NOT_A_DATABASE, MString("\n") + m_path);
            return false;
        }
        if (r != kDbiOk) {
            m_lastCallOk = ReportBdeError(7220, r) == kDbiOk;
            return false;
        }
        // The tables' folder may be governed apart from the main file's.
        ADBTable contacts(db, m_contacts.GetText());
        if (ExplainOtherNetDir(contacts.OpenReadOnly(), m_path)) return false;
    }
    m_openedToRead = TellFolderOnlyRead(IDS_FOLDER_NOT_HELD);
    ADBHeaderTable header(db, m_path.GetText());
    if (!header.Open() || !header.First()) return false;
    // The rights for this database start from the user's own, whatever was in force before.
    LoadUserRights(rights);
    bool outcome = true;
    int message = 0;
    if (header.m_version > kVersion) {
        message = IDS_NEWER_DATABASE;
        outcome = false;
    }
    const bool markedReadOnly = header.m_idLast == -1;
    const int32_t fileId = markedReadOnly ? 0 : static_cast<int32_t>(header.m_idLast);
    if (outcome) {
        if (Utf8CompareNoCase(header.m_signature.View(), ADBHeaderTable::kSignature) != 0) {
            message = IDS_NOT_A_DATABASE;
            outcome = false;
        } else {
            LoadFileRights(fileId, rights);
        }
    }
    // A database marked read-only, one whose folder record this program cannot keep or whose
    // main file the engine opened to be read, and every database under the "ReadOnly" setting,
    // is read whatever the file's rights allow.
    if (markedReadOnly || ReadOnlySetting() || m_openedToRead || header.IsOpenedToRead()) rights.SetReadOnly(true);
    if (rights.HasNoAccess()) {
        message = IDS_NOT_AUTHORIZED;
        outcome = false;
    }
    if (outcome && askPassword && fileId != 0 && !CheckFilePassword(rights)) {
        outcome = false;
        message = 0;
    }
    if (outcome && allowUpgrade && header.m_version < kVersion) {
        if (rights.IsReadOnly()) {
            message = IDS_READ_ONLY_UPGRADE;
            outcome = false;
        } else {
            header.Close();
            if (ShowPrompt(MString(IDS_ASK_UPGRADE).View(), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
            TheDatabaseUi().RepaintMainWindow();
            outcome = Upgrade();
        }
    }
    header.Close();
    if (!outcome && message) Exclaim(message, MString("\n") + m_path);
    return outcome;
}

bool ADBFileSet::TellFolderOnlyRead(int messageId) {
    DbiDbHandle db = StandardDatabase();
    for (const MString* table : {&m_path, &m_contacts}) {
        ADBTable probe(db, table->GetText());
        if (probe.TestOpen(kDbiReadWrite) != kDbiFolderNotHeld) continue;
        // The engine's text says why; the file is named whole, however long its path.
        DbiErrorInfo info;
        DbiGetErrorInfo(false, &info);
        const std::string file = JoinPath(PathDirectory(ToSlashes(table->View())), kDbiFolderRecordName);
        MString text;
        text.Format(MString(messageId).GetText(), file.c_str(), info.codeText);
        ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    return false;
}

bool ADBFileSet::GetAccessText(MString& text) {
    if (!IsFile(m_contacts.ToStdString())) return false;
    DbiDbHandle db = StandardDatabase();
    {
        ADBTable probe(db, m_path.GetText());
        if (probe.OpenReadOnly() != kDbiOk) return false;
    }
    AUserRights rights;
    LoadUserRights(rights);
    if (rights.IsAccountDisabled()) {
        text = MString(IDS_ACCESS_NONE);
        return true;
    }
    ADBHeaderTable header(db, m_path.GetText());
    if (!header.Open() || !header.First() || header.m_version > kVersion) return false;
    int32_t fileId = 0;
    if (header.m_idLast == -1) {
        rights.SetReadOnly(true);
    } else {
        fileId = static_cast<int32_t>(header.m_idLast);
    }
    if (Utf8CompareNoCase(header.m_signature.View(), ADBHeaderTable::kSignature) != 0) return false;
    LoadFileRights(fileId, rights);
    switch (rights.GetAccessLevel()) {
    case kAccessNone: text = MString(IDS_ACCESS_NONE); return true;
    case kAccessAdministrator: text = MString(IDS_ACCESS_ADMIN); return true;
    case kAccessFull: text = MString(IDS_ACCESS_MODIFY); return true;
    case kAccessReadOnly: text = MString(IDS_ACCESS_READ_ONLY); return true;
    default: return false;
    }
}

// ---- copy, delete, rebuild ---------------------------------------------------------------------
bool ADBFileSet::CopyTo(const char* newPath, bool replace) {
    if (!theDBEngine || !theDBEngine->IsDatabaseOpen() || !newPath) return false;
    if (!MayOperateOn(m_path.GetText(), kFeatureSaveAs, false, false, nullptr)) return false;
    DbiDbHandle db = StandardDatabase();
    std::optional<Progress> progress(std::in_place, MString(IDS_COPYING_DATABASE), m_path, 1);
    progress->Percent(15);

    ADBFileSet target(newPath);
    const bool replacing = replace && target.Exists();
    struct Step {
        std::string source, target;
        unsigned op;
        int percent;
    };
    std::vector<Step> steps = {
        {m_contacts.ToStdString(), target.m_contacts.ToStdString(), 7204, 20},
        {m_path.ToStdString(), target.m_path.ToStdString(), 7205, 40},
        {m_phones.ToStdString(), target.m_phones.ToStdString(), 7206, 0},
        {m_phoneTypes.ToStdString(), target.m_phoneTypes.ToStdString(), 7207, 60},
        {m_fields.ToStdString(), target.m_fields.ToStdString(), 7208, 0},
        {m_fieldTypes.ToStdString(), target.m_fieldTypes.ToStdString(), 7209, 70},
        {m_categoryLinks.ToStdString(), target.m_categoryLinks.ToStdString(), 7210, 80},
        {m_categories.ToStdString(), target.m_categories.ToStdString(), 7211, 90},
    };
    // A target that exists already is refused by the engine before anything is written; the
    // database that is to be replaced is still there while the copy is made beside it.
    for (const Step& s : steps) {
        if (!replacing && IsFile(s.target)) {
            ReportBdeError(s.op, DbiCopyTable(db, false, s.source.c_str(), kDriver, s.target.c_str()));
            return false;
        }
    }
    std::string subDir = target.m_subDirectory.ToStdString();
    bool madeDir = !IsDirectory(subDir);
    if (madeDir && !MakeDataDirectories(subDir)) return false;

    // Every table goes to a temporary name first; the copy appears under its real names only
    // when all of it is there, and a failure removes only what this copy wrote.
    std::string suffix = ".copy" + std::to_string(::getpid()) + ".tmp";
    std::vector<std::string> written;
    auto cleanUp = [&]() {
        for (const std::string& f : written) RemoveTableFile(f);
        if (madeDir) ::rmdir(subDir.c_str());
    };
    bool ok = true;
    for (size_t i = 0; i < steps.size() && ok; ++i) {
        const Step& s = steps[i];
        std::string temp = s.target + suffix;
        DbiResult r = DbiCopyTable(db, false, s.source.c_str(), kDriver, temp.c_str());
        if (r == kDbiOk) written.push_back(temp);
        if (i == 0 && r == kDbiTableInUse) {
            Exclaim(IDS_DATABASE_IN_USE);
            ok = false;
        } else {
            ok = ReportBdeError(s.op, r) == kDbiOk;
        }
        if (ok && i == 1) {
            // The copy is neither under security nor marked read-only.
            ok = SetDatabaseSecurityId(0, 0, temp.c_str()) == 0 && GetDatabaseSecurityId(temp.c_str()) == 0;
        }
        if (ok && s.percent) progress->Percent(s.percent);
    }
    if (!ok) {
        cleanUp();
        return false;
    }
    if (replacing) {
        // The database there goes only now that its replacement is whole; one that may not or
        // cannot go (rights, its password, a program using it) stays, and the copy is dropped.
        progress.reset();
        if (!DeleteDatabase(target.m_path.GetText())) {
            cleanUp();
            return false;
        }
    }
    // Tables first, the main file last: the database exists once its main file does.
    std::vector<std::string> placed;
    std::vector<size_t> order = {0, 2, 3, 4, 5, 6, 7, 1};
    for (size_t k : order) {
        const Step& s = steps[k];
        std::string temp = s.target + suffix;
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, s.target.c_str(), RENAME_NOREPLACE) != 0) {
            ok = false;
            break;
        }
        placed.push_back(s.target);
    }
    if (!ok) {
        for (const std::string& f : placed) RemoveTableFile(f);
        cleanUp();
        return false;
    }
    for (const std::string& f : written) {
        ::unlink((f + "-journal").c_str());
    }
    if (progress) progress->Percent(100);
    return true;
}

bool ADBFileSet::DeleteTables() {
    Progress progress(MString(IDS_DELETING_DATABASE), m_path, 1);
    progress.Percent(15);
    if (!Exists()) return false;
    DbiDbHandle db = StandardDatabase();
    DbiResult r = DbiDeleteTable(db, m_path.GetText(), kDriver);
    if (r == kDbiTableInUse) {
        Exclaim(IDS_DATABASE_IN_USE);
        return false;
    }
    if (ReportBdeError(7212, r) != kDbiOk) return false;
    progress.Percent(30);
    struct Step {
        const MString* path;
        unsigned op;
        int percent;
    };
    const Step steps[] = {{&m_contacts, 7213, 45},     {&m_phones, 7214, 50},  {&m_fields, 7215, 60},
                          {&m_categoryLinks, 7216, 75}, {&m_categories, 7217, 0}, {&m_phoneTypes, 7218, 0},
                          {&m_fieldTypes, 7219, 0}};
    for (const Step& s : steps) {
        if (!IsFile(s.path->ToStdString())) continue;
        r = DbiDeleteTable(db, s.path->GetText(), kDriver);
        if (r == kDbiTableInUse) {
            Exclaim(IDS_DATABASE_IN_USE);
            return false;
        }
        if (ReportBdeError(s.op, r) != kDbiOk) return false;
        if (s.percent) progress.Percent(s.percent);
    }
    progress.Percent(90);
    ::rmdir(m_subDirectory.GetText());
    progress.Percent(100);
    return true;
}

bool ADBFileSet::Rebuild() {
    int32_t flags = GetSortFlags();
    bool fix = false;
    if (!TheDatabaseUi().ChooseIndexes(flags, true, fix)) return false;
    SetSortFlags(flags);
    bool outcome;
    {
        Progress progress(m_path, MString(IDS_REBUILDING_PRIMARY), 0);
        progress.Percent(5);
        DbiDbHandle db = StandardDatabase();
        // Contacts sharing a record number (their unique index lost) would fail the index
        // built again below: asked to fix, the rebuild gives them numbers of their own first.
        if (fix) {
            const ASharedNumbers shared = CheckSharedContactNumbers(db, *this, true);
            if (shared.renumbered > 0) {
                MString text;
                text.Format(MString(IDS_DUPLICATE_NUMBERS_FIXED).GetText(), shared.renumbered);
                ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
            }
        }
        ARecordTable contacts(db, *this);
        outcome = contacts.Pack();
        if (outcome) {
            progress.Percent(10);
            outcome = contacts.AddPrimaryIndex();
        }
        if (outcome) {
            progress.Percent(20);
            outcome = BuildContactIndexes(contacts, flags, progress, outcome);
        }
        if (outcome) {
            progress.Line2(IDS_REBUILDING_SECONDARY);
            progress.Percent(60);
            outcome = RebuildSubTables(true);
        }
        if (outcome) progress.Percent(100);
    }
    if (outcome && fix) TheDatabaseUi().RunIntegrityTest(*this);
    return outcome;
}

bool ADBFileSet::RebuildSubTables(bool withProgress) {
    DbiDbHandle db = StandardDatabase();
    auto step = [&](int percent) {
        if (withProgress) {
            TheProgressService().SetPercent(percent);
            TheIdleService().PumpPending();
        }
    };
    APhoneTable phones(db, *this);
    if (!RebuildDetail(phones, true)) return false;
    step(65);
    APhoneTypeTable phoneTypes(db, *this);
    if (!RebuildDetail(phoneTypes, false)) return false;
    step(70);
    AFieldTable fields(db, *this);
    if (!RebuildDetail(fields, true)) return false;
    step(75);
    AFieldTypeTable fieldTypes(db, *this);
    if (!RebuildDetail(fieldTypes, false)) return false;
    step(80);
    ACategoryLinkTable links(db, *this);
    if (!RebuildDetail(links, true)) return false;
    step(85);
    ACategoryTable categories(db, *this);
    if (!RebuildDetail(categories, false)) return false;
    step(90);
    return true;
}

uint64_t ADBFileSet::GetTotalSize() const {
    uint64_t total = 0;
    struct stat st {};
    if (::stat(m_path.GetText(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    MFileList list;
    total += list.GetTotalSize("ORLOTV*.*", m_subDirectory.GetText());
    return total;
}

// ---- File menu operations ----------------------------------------------------------------------
void (*theLockFileOpenedHook)(const std::string& file) = nullptr;

bool DeleteDatabase(const char* path) {
    AWaitCursor wait;
    ADBFileSet files(path);
    // A database this account may not reach is there all the same: it is neither deleted in
    // part nor taken for gone, and the user hears why.
    if (!files.CheckAccess()) return false;
    // Rights and the password first: nothing is changed for a user who may not delete. They
    // are asked of this database alone: the rights in force (an open database's) stay.
    int32_t id = 0;
    bool allowed = !files.Exists() || MayOperateOn(files.GetPath().GetText(), kFeatureDelete, true, true, &id);
    if (!allowed) return false;
    bool outcome = true;
    bool deleted = false;
    if (files.Exists()) {
        AUserRights rights;
        if (files.Validate(rights, false, false)) {
            outcome = files.DeleteTables();
        } else if (::unlink(files.GetPath().GetText()) != 0) {
            Exclaim(IDS_CANNOT_DELETE_FILE);
            outcome = false;
        }
        deleted = outcome;
    }
    // Security goes only with the database itself.
    if (deleted && id != 0) RemoveFileSecurity(id);
    if (deleted)
        TheDatabaseUi().SetStatusPathText(files.GetPath().ToStdString(), MString(IDS_HAS_BEEN_DELETED).ToStdString());
    return outcome;
}

bool RemoveIndexFiles(const char* path) {
    ADBFileSet files(path);
    MFileList list;
    for (const char* pattern : {"ORLOTV*.PX", "ORLOTV*.X*", "ORLOTV*.Y*"}) {
        if (!list.Scan(pattern, files.GetSubDirectory().GetText())) continue;
        if (!list.DeleteFiles(pattern, files.GetSubDirectory().GetText())) {
            Exclaim(IDS_INDEX_NOT_REMOVED);
            return false;
        }
    }
    return true;
}

bool RemoveLockFiles(const char* path) {
    // The folder of the tables is the database's own: every lock file there that nobody holds
    // goes (failures ignored). The main file's folder is the user's: only the engine's own
    // lock files, never other files that match.
    ADBFileSet files(path);
    std::string folder(PathDirectory(files.GetPath().View()));
    MFileList list;
    if (list.Scan("P*.LCK", files.GetSubDirectory().GetText())) {
        for (const std::string& file : list.GetPaths()) RemoveStaleLockFile(file);
    }
    for (const char* name : {"PDOXUSRS.LCK", "PARADOX.LCK", kDbiFolderRecordName}) {
        std::string p = JoinPath(folder, name);
        if (IsFile(p) && !RemoveStaleLockFile(p)) {
            Exclaim(IDS_LOCK_NOT_REMOVED);
            return false;
        }
    }
    return true;
}

bool MayRebuildIndexes(const char* path) {
    AWaitCursor wait;
    ADBFileSet files(path);
    if (!files.CheckAccess() || !files.Exists()) return false;
    // A database that may only be read here is not rebuilt either: every table file stays as
    // it is, and the user hears why.
    if (files.TellFolderOnlyRead(IDS_REBUILD_FOLDER_NOT_HELD)) return false;
    AUserRights rights;
    int32_t id = 0;
    return RightsAllow(files.GetPath().GetText(), kFeatureRebuild, true, false, rights, id);
}

bool RebuildIndexes(const char* path) {
    AWaitCursor wait;
    if (!MayRebuildIndexes(path)) return false;
    ADBFileSet files(path);
    // The password and the version are checked before any file is removed, on this database
    // alone: the rights in force stay.
    if (!MayOperateOn(files.GetPath().GetText(), kFeatureRebuild, true, false, nullptr)) return false;
    AUserRights rights;
    if (!files.Validate(rights, true, false)) return false;
    if (!RemoveIndexFiles(path)) return false;
    RemoveLockFiles(path);
    bool outcome = files.Rebuild();
    if (outcome)
        TheDatabaseUi().SetStatusPathText(files.GetPath().ToStdString(), MString(IDS_HAS_BEEN_REBUILT).ToStdString());
    return outcome;
}
