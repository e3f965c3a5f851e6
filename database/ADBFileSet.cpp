#include "database/ADBFileSet.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/ADBEngine.h"
#include "database/ADatabaseUi.h"
#include "database/ADetailTables.h"
#include "database/AHeldFiles.h"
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
    // Named whole: a directory cut short would name a folder that is not there.
    const std::string dir = EngineErrorContext(kEcDirName);
    MString text;
    if (!dir.empty()) {
        text.Format(MString(IDS_OTHER_NET_DIR).GetText(), dir.c_str());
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

// The security id of the database at `path` into `id` (0: none, or no main file): false, told
// to the user by the table, when the main file is a table that cannot be read as one (a table
// of another kind under the name, a damaged one).
bool ReadSecurityId(const char* path, int32_t& id) {
    id = 0;
    ADBHeaderTable header(StandardDatabase(), path);
    if (!header.Exists()) return true;
    if (!header.Open()) return !header.Exists();
    if (header.First() && header.m_idLast != 0 && header.m_idLast != -1) id = static_cast<int32_t>(header.m_idLast);
    return true;
}

// The rights the current user has on the database at `path` (its file rights when it is
// under security, the user's own otherwise) into `rights`, and its security id into `id`:
// false, told to the user, when they do not allow the operation. Asks nothing. `mustRead`: a
// main file whose security cannot be read refuses the operation (its failure has been told);
// otherwise it counts as under none.
bool RightsAllow(const char* path, int feature, bool needWrite, bool needAdmin, AUserRights& rights, int32_t& id,
                 bool mustRead = false) {
    LoadUserRights(rights);
    // A main file that is no table of the engine's (a foreign file under the name) is under no
    // security, and is not reported as an engine failure for looking.
    ADBTable probe(StandardDatabase(), path);
    id = 0;
    if (probe.OpenReadOnly() != kDbiNotOurTable && !ReadSecurityId(path, id) && mustRead) return false;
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
bool MayOperateOn(const char* path, int feature, bool needWrite, bool needAdmin, int32_t* securityId,
                  bool mustRead = false) {
    AUserRights rights;
    int32_t id = 0;
    const bool allowed = RightsAllow(path, feature, needWrite, needAdmin, rights, id, mustRead);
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

// Stops at the first index that cannot be built: one missing must not pass for a whole table,
// and the next would only fail for the same reason (a full disk) and say it again.
bool BuildContactIndexes(ARecordTable& contacts, int32_t flags, Progress& progress) {
    for (const IndexStep& s : kIndexSteps) {
        if (!(flags & (1 << s.bit))) continue;
        if (!contacts.AddSortIndex(s.sortNumber)) return false;
        if (s.percent) progress.Percent(s.percent);
    }
    return true;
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

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Makes a database's folder of tables where it is missing; tells why it cannot, naming it.
bool MakeTableFolder(const std::string& folder) {
    if (MakeDataDirectories(folder)) return true;
    const std::string name = WithoutTrailingSlash(folder);
    errno = 0;
    if (::mkdir(name.c_str(), 0700) == 0) {
        ::rmdir(name.c_str());
        errno = EEXIST;
    }
    MString text;
    text.Format(MString(IDS_FOLDER_NOT_MADE).GetText(), name.c_str(), std::strerror(errno ? errno : EEXIST));
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Removes a table file this program made a moment ago, with its journal: through the engine,
// which lets go of it; where the engine cannot (a full disk keeps the folder's record of its
// control directory from being written), the engine first lets go of every table nobody
// uses, and the file goes as a plain file.
void RemoveMadeTable(const std::string& file) {
    if (DbiDeleteTable(StandardDatabase(), file.c_str(), kDriver) == kDbiOk || !Exists(file)) return;
    DbiUseIdleTime();
    RemoveTableFile(file);
}

// The files and folders of a database that are missing now, so that those a making that
// fails has made go again, and only those.
class AMissingFiles {
public:
    AMissingFiles(std::initializer_list<const MString*> files, const std::string& folder) {
        for (const MString* f : files) {
            if (!Exists(f->ToStdString())) m_files.push_back(f->ToStdString());
        }
        for (std::string p = WithoutTrailingSlash(folder); p.size() > 1 && !Exists(p); p = std::string(PathDirectory(p))) {
            m_folders.push_back(p);
        }
    }
    void RemoveMade() const {
        for (const std::string& f : m_files) {
            if (Exists(f)) RemoveMadeTable(f);
        }
        for (const std::string& folder : m_folders) ::rmdir(folder.c_str());
    }

private:
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;  // the deepest first
};

// Locks the header row for a change; false when it cannot be had, a row another program holds
// told to the user as the database in use (any other failure has been reported by the table).
bool LockHeaderRow(ADBHeaderTable& header) {
    if (header.LockRow()) return true;
    DbiErrorInfo info;
    if (DbiGetErrorInfo(false, &info) == kDbiOk &&
        (info.errorCode == kDbiLockedByUser || info.errorCode == kDbiLockedByCursor)) {
        Exclaim(IDS_DATABASE_IN_USE);
    }
    return false;
}

// Puts the main file of a copy under no security and unmarks it read-only: true once its header
// row says so. False when that row cannot be written, told to the user.
bool ClearSecurity(const std::string& mainFile) {
    ADBHeaderTable header(StandardDatabase(), mainFile.c_str());
    if (!header.Open() || !header.First()) return false;
    if (header.m_idLast == 0) return true;
    if (!LockHeaderRow(header)) return false;
    header.m_idLast = 0;
    if (header.Post()) return true;
    header.Cancel();
    return false;
}

}  // namespace

// A database made under passing names in the place of another: its main file beside that
// place, its tables in that place's folder of tables, each name with a suffix of this
// program's. Put in place once whole, the database there going first when it is replaced;
// discarded otherwise, so that nothing made here outlives a failure.
class APassingDatabase {
public:
    APassingDatabase(const ADBFileSet& target, const char* kind)
        : m_folder(target.m_subDirectory.ToStdString()), m_mainFile(target.m_path.ToStdString()),
          m_suffix(std::string(".") + kind + std::to_string(::getpid()) + ".tmp"),
          m_folderWasMissing(!IsDirectory(m_folder)) {
        for (const MString* table : {&target.m_contacts, &target.m_phones, &target.m_phoneTypes, &target.m_fields,
                                     &target.m_fieldTypes, &target.m_categoryLinks, &target.m_categories}) {
            m_tables.push_back(table->ToStdString());
        }
    }
    ~APassingDatabase() { Discard(); }
    APassingDatabase(const APassingDatabase&) = delete;
    APassingDatabase& operator=(const APassingDatabase&) = delete;

    std::string Passing(const std::string& name) const { return name + m_suffix; }
    // The file set under the passing names, which shows the path it is meant for.
    void Name(ADBFileSet& set) const {
        set.m_shownPath = set.m_path;
        for (MString* name : {&set.m_path, &set.m_contacts, &set.m_phones, &set.m_phoneTypes, &set.m_fields,
                              &set.m_fieldTypes, &set.m_categoryLinks, &set.m_categories}) {
            *name = Passing(name->ToStdString()).c_str();
        }
    }
    bool MakeFolder() const { return IsDirectory(m_folder) || MakeTableFolder(m_folder); }
    // A file made under its passing name, to go again unless put in place.
    void Made(const std::string& passing) { m_made.push_back(passing); }
    void MadeAll() {
        m_made.clear();
        for (const std::string& table : m_tables) Made(Passing(table));
        Made(Passing(m_mainFile));
    }
    // Puts the files made in place, the tables first and the main file last (the database is
    // there once its main file is), after the database there has gone when `replace`. False
    // once the user has been told why; nothing made here is left then.
    bool PutInPlace(bool replace) {
        const bool replacing = replace && IsFile(m_mainFile);
        if (replacing && !DeleteDatabaseForReplacing(m_mainFile.c_str())) {
            Discard();
            return false;
        }
        std::vector<std::string> order = m_tables;
        order.push_back(m_mainFile);
        std::vector<std::string> placed;
        for (const std::string& name : order) {
            if (::renameat2(AT_FDCWD, Passing(name).c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
                const int error = errno;
                for (const std::string& f : placed) RemoveMadeTable(f);
                Discard();
                MString text;
                text.Format(MString(IDS_NOT_PUT_IN_PLACE).GetText(), name.c_str(), std::strerror(error));
                ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
            placed.push_back(name);
        }
        // What the engine kept beside a file under its passing name is no one's now.
        for (const std::string& f : m_made) {
            for (const char* beside : {"-journal", "-wal", "-shm"}) ::unlink((f + beside).c_str());
        }
        m_made.clear();
        // The database that stood there went only for this one: its name is taken, not lost.
        if (replacing)
            TheDatabaseUi().SetStatusPathText(m_mainFile, MString(IDS_HAS_BEEN_REPLACED).ToStdString());
        return true;
    }
    void Discard() {
        for (const std::string& f : m_made) RemoveMadeTable(f);
        m_made.clear();
        if (m_folderWasMissing) ::rmdir(WithoutTrailingSlash(m_folder).c_str());
        m_folderWasMissing = false;
    }

private:
    std::string m_folder;
    std::string m_mainFile;
    std::vector<std::string> m_tables;
    std::string m_suffix;
    bool m_folderWasMissing;
    std::vector<std::string> m_made;
};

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

std::string LongestDatabaseFilePath(const char* path) {
    namespace fs = std::filesystem;
    const std::string main = ToSlashes(path ? path : "");
    const std::string sub = JoinPath(PathDirectory(main), DatabaseSubDirectoryName(main.c_str()).View());
    std::string longest = main;
    for (const char* table : {ARecordTable::kFileName, APhoneTable::kFileName, ACategoryLinkTable::kFileName,
                              ACategoryTable::kFileName, APhoneTypeTable::kFileName, AFieldTable::kFileName,
                              AFieldTypeTable::kFileName}) {
        const std::string file = JoinPath(sub, table);
        if (file.size() > longest.size()) longest = file;
    }
    // The engine works on the whole path, its folders' links followed, as the storage layer
    // measures it.
    std::error_code ec;
    const fs::path whole = fs::absolute(fs::path(longest), ec);
    if (ec) return longest;
    const fs::path folder = fs::weakly_canonical(whole.parent_path(), ec);
    return ((ec ? whole.parent_path() : folder) / whole.filename()).string();
}

size_t MostDatabaseFilePath(bool making) {
    // A table made for a new database, a copy or a replacement takes a passing name first
    // (APassingDatabase: "." and its kind, the process's number, ".tmp"), and the engine makes
    // that beside its place under a longer name still.
    constexpr size_t kLongestPassingSuffix = sizeof(".copy") - 1 + 7 + sizeof(".tmp") - 1;
    return making ? size_t(kDbiMaxNewTablePath) - kLongestPassingSuffix : size_t(kDbiMaxTablePath);
}

bool CheckDatabasePathLength(const char* path, bool making) {
    const std::string longest = LongestDatabaseFilePath(path);
    const size_t most = MostDatabaseFilePath(making);
    if (longest.size() <= most) return true;
    MString text;
    text.Format(MString(IDS_DATABASE_TOO_DEEP).GetText(), path ? path : "", longest.c_str(), int(longest.size()),
                int(most));
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CheckDatabaseFileName(const char* path) {
    const std::string p = ToSlashes(path ? path : "");
    const std::string tables = DatabaseSubDirectoryName(p.c_str()).ToStdString();
    if (!PathExtension(PathFileName(p)).empty() && tables != "." && tables != "..") return true;
    MString text;
    text.Format(MString(IDS_NO_NAME_FOR_TABLES).GetText(), path ? path : "");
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
    // Before the indexes are asked for.
    if (m_shownPath.IsEmpty() &&
        (!CheckDatabaseFileName(m_path.GetText()) || !CheckDatabasePathLength(m_path.GetText(), true)))
        return false;
    int32_t flags = 0;
    return ChooseNewDatabaseIndexes(flags) && Create(flags);
}

bool ADBFileSet::Create(int32_t flags) {
    // A set under passing names was measured under the names it is meant for.
    if (m_shownPath.IsEmpty() && !CheckDatabasePathLength(m_path.GetText(), true)) return false;
    const AMissingFiles missing({&m_path, &m_contacts, &m_phones, &m_fields, &m_categoryLinks, &m_categories,
                                 &m_phoneTypes, &m_fieldTypes},
                                m_subDirectory.ToStdString());
    if (MakeTables(flags)) return true;
    // Half a database would be taken for a damaged one: what was made goes again.
    missing.RemoveMade();
    return false;
}

bool ADBFileSet::CreateInPlace(int32_t flags, bool replace, const std::function<void()>& beforeReplacing) {
    // Made among another database's files, it would take them (the one open here may be
    // replaced: it was closed first).
    if (RefuseHeldDatabase(m_path.GetText(), true)) return false;
    if (!CheckDatabaseFileName(m_path.GetText()) || !CheckDatabasePathLength(m_path.GetText(), true)) return false;
    if (!replace || !Exists()) return Create(flags);
    // The database there stays until the new one is whole beside it.
    APassingDatabase passing(*this, "new");
    ADBFileSet made(m_path.GetText(), m_description.GetText());
    passing.Name(made);
    if (!made.Create(flags)) return false;
    passing.MadeAll();
    if (beforeReplacing) beforeReplacing();
    return passing.PutInPlace(true);
}

bool ADBFileSet::MakeTables(int32_t flags) {
    Progress progress(m_shownPath.IsEmpty() ? m_path : m_shownPath, MString(IDS_CREATING_DATABASE), 0);
    if (!MakeTableFolder(m_subDirectory.ToStdString())) return false;
    DbiDbHandle db = StandardDatabase();
    if (!Exists()) {
        ADBHeaderTable header(db, m_path.GetText());
        if (!header.Create()) return false;
    }
    progress.Line2(IDS_CREATING_INDEXES);
    progress.Percent(5);
    ARecordTable contacts(db, *this);
    // A contact table that is already there keeps its rows: only a missing one is made.
    if (!contacts.Exists() && !contacts.Create()) return false;
    bool outcome = contacts.AddPrimaryIndex();
    if (outcome) outcome = BuildContactIndexes(contacts, flags, progress);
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
        // The rows stop at the first that cannot be written: a table without one is no whole
        // table, whatever the rows after it.
        if (outcome) {
            outcome = phoneTypes.WriteRow(-1, "7");
            for (int i = 0; i < 7 && outcome; ++i) outcome = phoneTypes.WriteRow(static_cast<int16_t>(i), MString(IDS_PHONE_TYPE_OFFICE + i).GetText());
            phoneTypes.Close();
        }
    }
    AFieldTypeTable fieldTypes(db, *this);
    if (outcome && !fieldTypes.Exists()) {
        outcome = CreateDetail(fieldTypes, false) && fieldTypes.Open();
        if (outcome) {
            outcome = fieldTypes.WriteRow(-1, "3");
            for (int i = 0; i < 3 && outcome; ++i) outcome = fieldTypes.WriteRow(static_cast<int16_t>(i), MString(IDS_FIELD_TYPE_BIRTHDAY + i).GetText());
            fieldTypes.Close();
        }
    }
    return outcome;
}

bool ADBFileSet::WriteInitialRows() {
    DbiDbHandle db = StandardDatabase();
    bool result = false;
    // A row that is missing and cannot be written leaves no whole database, whatever the other
    // table takes.
    ADBHeaderTable header(db, m_path.GetText());
    if (!header.Open()) return false;
    if (header.IsEmpty()) {
        if (header.BeginInsert()) {
            header.m_version = kVersion;
            header.m_signature = ADBHeaderTable::kSignature;
            header.m_subDirectory = m_subDirectoryName;
            header.m_description = m_description;
            result = header.Post();
        }
        if (!result) {
            header.Cancel();
            return false;
        }
    }
    header.Close();
    ACategoryTable categories(db, *this);
    if (!categories.Open()) return false;
    if (categories.IsEmpty()) result = categories.WriteRow(0, "0");
    return result;
}

bool ADBFileSet::Upgrade() {
    ADBHeaderTable header(StandardDatabase(), m_path.GetText());
    if (!header.Open() || !header.First()) return true;
    if (header.m_version >= kVersion) return true;
    // A header row another program holds cannot be raised now: the user, who agreed to the
    // upgrade, hears so rather than finding the database opened as it was.
    if (!LockHeaderRow(header)) return false;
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
    return Check(rights, allowUpgrade, askPassword, false);
}

bool ADBFileSet::MayBeRebuilt(AUserRights& rights) { return Check(rights, false, false, true); }

bool ADBFileSet::Check(AUserRights& rights, bool allowUpgrade, bool askPassword, bool rebuilding) {
    // A file this account may not read is there all the same: it is not reported as moved.
    if (!CheckAccess()) return false;
    if (!CheckDatabasePathLength(m_path.GetText(), false)) return false;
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
    // A database to be opened may be read where this program cannot hold its folders (told so
    // here); one to be rebuilt is refused for it, once what its files are has been checked.
    m_openedToRead = !rebuilding && TellFolderOnlyRead(IDS_FOLDER_NOT_HELD);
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
    if (rebuilding) {
        header.Close();
        if (!outcome) {
            if (message) Exclaim(message, MString("\n") + m_path);
            return false;
        }
        return !TellFolderOnlyRead(IDS_REBUILD_FOLDER_NOT_HELD);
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
        const std::string why = EngineErrorDetail();
        const std::string file = JoinPath(PathDirectory(ToSlashes(table->View())), kDbiFolderRecordName);
        MString text;
        text.Format(MString(messageId).GetText(), file.c_str(), why.c_str());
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
    // Made over a file the program holds or among another database's files, the copy would
    // take them: asked again as the copy is made.
    if (RefuseHeldDatabase(newPath)) return false;
    if (!CheckDatabaseFileName(newPath) || !CheckDatabasePathLength(newPath, true)) return false;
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
    // Every table goes to a passing name first; the copy appears under its real names only
    // when all of it is there, and a failure removes only what this copy wrote.
    APassingDatabase passing(target, "copy");
    if (!passing.MakeFolder()) return false;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const std::string temp = passing.Passing(s.target);
        DbiResult r = DbiCopyTable(db, false, s.source.c_str(), kDriver, temp.c_str());
        if (r == kDbiOk) passing.Made(temp);
        if (i == 0 && r == kDbiTableInUse) {
            Exclaim(IDS_DATABASE_IN_USE);
            return false;
        }
        if (ReportBdeError(s.op, r) != kDbiOk) return false;
        // The copy is neither under security nor marked read-only, before it takes any name.
        if (i == 1 && !ClearSecurity(temp)) return false;
        if (s.percent) progress->Percent(s.percent);
    }
    // The database there goes only now that its replacement is whole; one that may not or
    // cannot go (rights, its password, a program using it) stays, and the copy is dropped.
    if (replacing) progress.reset();
    if (!passing.PutInPlace(replacing)) return false;
    if (progress) progress->Percent(100);
    return true;
}

bool ADBFileSet::DeleteTables(bool whole) {
    Progress progress(MString(IDS_DELETING_DATABASE), m_path, 1);
    progress.Percent(15);
    if (!Exists()) return false;
    DbiDbHandle db = StandardDatabase();
    // One table: through the engine, which knows who uses it; where the set makes room for
    // another database, a file under its name that is no table goes as a plain file.
    auto remove = [&](const MString& path, unsigned op) {
        DbiResult r = DbiDeleteTable(db, path.GetText(), kDriver);
        if (r == kDbiTableInUse) {
            Exclaim(IDS_DATABASE_IN_USE);
            return false;
        }
        if (whole && r == kDbiNotOurTable) {
            if (::unlink(path.GetText()) != 0 && errno != ENOENT) {
                Exclaim(IDS_CANNOT_DELETE_FILE, MString("\n") + path);
                return false;
            }
            ::unlink((path.ToStdString() + "-journal").c_str());
            return true;
        }
        return ReportBdeError(op, r) == kDbiOk;
    };
    if (!remove(m_path, 7212)) return false;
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
        if (!remove(*s.path, s.op)) return false;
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
            outcome = BuildContactIndexes(contacts, flags, progress);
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

namespace {
// File Delete, or with `forReplacing` the removal of a database another takes the place of.
bool DeleteDatabaseFiles(const char* path, bool forReplacing) {
    AWaitCursor wait;
    // Never a table or the folder of another database, whenever the name was chosen.
    if (RefuseHeldDatabase(path, true)) return false;
    ADBFileSet files(path);
    // A database this account may not reach is there all the same: it is neither deleted in
    // part nor taken for gone, and the user hears why.
    if (!files.CheckAccess()) return false;
    // Rights and the password first: nothing is changed for a user who may not delete. They
    // are asked of this database alone: the rights in force (an open database's) stay.
    int32_t id = 0;
    // One that makes room for another goes only when what guards it can be read: a main file
    // that is a table of another kind stays as it is, its failure told.
    bool allowed =
        !files.Exists() || MayOperateOn(files.GetPath().GetText(), kFeatureDelete, true, true, &id, forReplacing);
    if (!allowed) return false;
    bool outcome = true;
    bool deleted = false;
    if (files.Exists()) {
        AUserRights rights;
        if (forReplacing) {
            // Its name is wanted whatever state it is in: every file under the set's names
            // goes, or none where the main file is in use.
            outcome = files.DeleteTables(true);
        } else if (files.Validate(rights, false, false)) {
            outcome = files.DeleteTables();
        } else if (::unlink(files.GetPath().GetText()) != 0) {
            Exclaim(IDS_CANNOT_DELETE_FILE);
            outcome = false;
        }
        deleted = outcome;
    }
    // Security goes only with the database itself.
    if (deleted && id != 0) RemoveFileSecurity(id);
    // A database that makes room for another is not said to be gone: the one put in its place
    // says what happened to the name once it stands there.
    if (deleted && !forReplacing)
        TheDatabaseUi().SetStatusPathText(files.GetPath().ToStdString(), MString(IDS_HAS_BEEN_DELETED).ToStdString());
    return outcome;
}
}  // namespace

bool DeleteDatabase(const char* path) { return DeleteDatabaseFiles(path, false); }

bool DeleteDatabaseForReplacing(const char* path) { return DeleteDatabaseFiles(path, true); }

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
    if (!files.CheckAccess()) return false;
    if (!files.Exists()) {
        Exclaim(IDS_CANNOT_OPEN_FILE, MString("\n") + files.GetPath());
        return false;
    }
    // The checks of an open in their order, the first that fails saying why (a main file
    // without its tables is told so, not taken for a folder that cannot be held); then one that
    // may only be read here is not rebuilt either, every table file staying as it is.
    AUserRights rights;
    if (!files.MayBeRebuilt(rights)) return false;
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
