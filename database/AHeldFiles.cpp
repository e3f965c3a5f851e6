#include "database/AHeldFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ASecurityTables.h"
#include "database/EngineLoader.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/FileTarget.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFileOfDatabase(const MFileTarget& target, const std::string& databasePath) {
    // Naming a file set touches neither the disk nor the rights in force.
    ADBFileSet files(databasePath.c_str());
    const std::string main = files.GetPath().ToStdString();
    const std::string folder(PathDirectory(main));
    const std::string name(PathFileName(main));
    return TargetIsFile(target, folder, name) || TargetIsFile(target, folder, name + "-journal") ||
           TargetIsInFolder(target, WithoutTrailingSeparator(files.GetSubDirectory().ToStdString()));
}

bool IsInSecurityFolder(const MFileTarget& target) {
    if (!theDBEngine || theDBEngine->GetNetDir().IsEmpty()) return false;
    return TargetIsInFolder(target, std::string(PathDirectory(SecurityTablePath(AUserGroupTable::kFileName))));
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Joined(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// Where a file or folder made under `path` would be, links followed: an absolute path without
// links, or empty when nothing can be made there. The part of the path that is not there yet
// (folders a database's making would make) is taken as written, "." and ".." by their names.
std::string ResolvedPath(const std::string& path) {
    const std::string trimmed = WithoutTrailingSeparator(path);
    const MFileTarget target = ResolveFileTarget(trimmed);
    if (target.placed) return Joined(target.folder, target.name);
    if (trimmed.empty()) return {};
    std::string absolute = trimmed;
    if (absolute.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return {};
        absolute = Joined(cwd, absolute);
        std::free(cwd);
    }
    // The deepest folder above the name that is there, and the rest below it.
    std::vector<std::string> rest;
    std::string folder = absolute;
    for (;;) {
        const size_t cut = folder.rfind('/');
        if (cut == std::string::npos) return {};
        rest.push_back(folder.substr(cut + 1));
        folder = cut == 0 ? std::string("/") : folder.substr(0, cut);
        if (IsFolder(folder)) break;
        // Something else than a folder is in the way: nothing can be made below it.
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) return {};
        if (folder == "/") return {};
    }
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return {};
    std::string resolved = real;
    std::free(real);
    for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
        if (part->empty() || *part == ".") continue;
        if (*part == "..") {
            resolved = std::string(PathDirectory(resolved));
            if (resolved.empty()) resolved = "/";
            continue;
        }
        resolved = Joined(resolved, *part);
    }
    return resolved;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    }
    return true;
}

bool HoldsATable(const ADBFileSet& files) {
    for (const MString* table : {&files.GetContactsPath(), &files.GetPhonePath(), &files.GetCategoryLinkPath(),
                                 &files.GetCategoryPath(), &files.GetPhoneTypePath(), &files.GetFieldPath(),
                                 &files.GetFieldTypePath()}) {
        if (IsPlainFile(table->ToStdString())) return true;
    }
    return false;
}

// The main file of the database whose folder of tables `folder` (without links) is: a file
// beside it named as the folder with ".db" in any letter case, while the folder holds a table
// of a database's. Told by the names alone: nothing of either is opened.
std::string DatabaseOfFolder(const std::string& folder) {
    if (folder.size() < 2 || folder.back() == '/' || !IsFolder(folder)) return {};
    for (const char* extension : {".db", ".DB", ".Db", ".dB"}) {
        const std::string main = folder + extension;
        if (IsPlainFile(main) && HoldsATable(ADBFileSet(main.c_str()))) return main;
    }
    return {};
}

// Whether `path` (without links) is a database's main file: a file named with ".db" in any
// letter case beside a folder of its name that holds a table of a database's.
bool IsDatabaseMain(const std::string& path) {
    if (!EndsWithNoCase(path, ".db") || path.size() <= 3 || path[path.size() - 4] == '/') return false;
    return IsPlainFile(path) && IsFolder(path.substr(0, path.size() - 3)) && HoldsATable(ADBFileSet(path.c_str()));
}

bool SameFile(const std::string& a, const std::string& b) {
    uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
    return FileIdentity(a, &deviceA, &inodeA) && FileIdentity(b, &deviceB, &inodeB) && deviceA == deviceB &&
           inodeA == inodeB;
}

// Bounds of the search for a second name of a database's file: entries read in one folder
// where databases are looked for, and entries of a folder of tables looked through.
constexpr size_t kMaxFolderEntries = 20000;
constexpr size_t kMaxTableFolderEntries = 20000;
constexpr int kMaxTableFolderDepth = 16;

// The databases in `folder`: its files named with ".db" in any letter case that are databases.
void AddDatabasesIn(const std::string& folder, std::vector<std::string>& databases) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    size_t read = 0;
    while (const dirent* e = ::readdir(d)) {
        if (++read > kMaxFolderEntries) break;
        const std::string_view name = e->d_name;
        if (!EndsWithNoCase(name, ".db")) continue;
        const std::string main = Joined(folder, name);
        if (IsDatabaseMain(main)) databases.push_back(main);
    }
    ::closedir(d);
}

// Whether the file `device`/`inode` is in `folder` or a folder below it (links not followed).
bool FolderHoldsFile(const std::string& folder, uint64_t device, uint64_t inode, int depth, size_t& budget) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    while (!found && budget > 0) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        --budget;
        const std::string_view name = e->d_name;
        if (name == std::string_view(".") || name == std::string_view("..")) continue;
        const std::string path = Joined(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxTableFolderDepth) found = FolderHoldsFile(path, device, inode, depth + 1, budget);
        } else {
            found = static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode;
        }
    }
    ::closedir(d);
    return found;
}

// The databases the File menu offers again (shell/ARecentFileList.h keeps them).
void AddRecentDatabases(std::vector<std::string>& databases) {
    for (int place = 1; place <= 16; ++place) {
        const std::string key = "File" + std::to_string(place);
        std::unique_ptr<MString> value(theIniFile.GetString("Recent File List", key.c_str(), ""));
        if (!value || value->IsEmpty() || value->GetLength() > 4096) continue;
        const std::string resolved = ResolvedPath(ToSlashes(value->View()));
        if (!resolved.empty() && IsDatabaseMain(resolved)) databases.push_back(resolved);
    }
}

// Whether the file at `resolved` is a table of the engine's (told by its first bytes).
bool IsEngineTable(const std::string& resolved) {
    bool table = false;
    return DbiIsTableFile(resolved.c_str(), &table) == kDbiOk && table;
}

// The database one of whose files the existing file `resolved` (without links) is under a
// second name (a hard link elsewhere): looked for among the databases in the folders above the
// file and those the program used last. Only a file with more than one name is looked for; one
// that is a table of the engine's whose database is found nowhere sets `unnamedTable`: a table
// of a database somewhere else, which is not written over either.
std::string DatabaseOfSecondName(const std::string& resolved, bool* unnamedTable) {
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return {};
    const auto device = static_cast<uint64_t>(st.st_dev);
    const auto inode = static_cast<uint64_t>(st.st_ino);
    std::vector<std::string> databases;
    for (std::string folder(PathDirectory(resolved)); !folder.empty(); folder = std::string(PathDirectory(folder))) {
        AddDatabasesIn(folder, databases);
        if (folder == "/") break;
    }
    AddRecentDatabases(databases);
    std::set<std::string> looked;
    for (const std::string& main : databases) {
        if (!looked.insert(main).second) continue;
        uint64_t mainDevice = 0, mainInode = 0;
        if (FileIdentity(main, &mainDevice, &mainInode) && mainDevice == device && mainInode == inode) return main;
        if (FileIdentity(main + "-journal", &mainDevice, &mainInode) && mainDevice == device && mainInode == inode)
            return main;
        size_t budget = kMaxTableFolderEntries;
        if (FolderHoldsFile(main.substr(0, main.size() - 3), device, inode, 0, budget)) return main;
    }
    if (unnamedTable && IsEngineTable(resolved)) *unnamedTable = true;
    return {};
}

// The database among whose files a file written at `resolved` (an absolute path without links,
// as ResolvedPath gives it) would be: one whose folder of tables it is in at any depth, whose
// main file or its journal it is, or one of whose files it is under a second name. Empty when
// none; a database the same file as `own` is none (the one a database command works on).
// `unnamedTable` (when given) is set for a second name of a table whose database is not found.
std::string DatabaseOfFile(const std::string& resolved, const std::string& own = {}, bool* unnamedTable = nullptr) {
    auto other = [&](const std::string& database) { return !database.empty() && (own.empty() || !SameFile(database, own)); };
    for (std::string folder(PathDirectory(resolved)); folder.size() > 1; folder = std::string(PathDirectory(folder))) {
        if (std::string database = DatabaseOfFolder(folder); other(database)) return database;
    }
    std::string name(PathFileName(resolved));
    constexpr std::string_view kJournal = "-journal";
    if (name.size() > kJournal.size() && name.compare(name.size() - kJournal.size(), kJournal.size(), kJournal) == 0)
        name.resize(name.size() - kJournal.size());
    const std::string main = Joined(std::string(PathDirectory(resolved)), name);
    if (IsDatabaseMain(main) && other(main)) return main;
    if (std::string database = DatabaseOfSecondName(resolved, unnamedTable); other(database)) return database;
    return {};
}

// A name that names a folder rather than a file: it ends with a separator, ".", or "..".
bool NamesAFolder(std::string_view path) {
    if (path.empty()) return false;
    if (path.back() == '/') return true;
    const std::string_view last = PathFileName(path);
    return last == std::string_view(".") || last == std::string_view("..");
}

void SayNamesAFolder(const char* path) {
    MString text;
    text.Format(MString(IDS_NAME_OF_A_FOLDER).GetText(), path);
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
}

// Whether the table file at `path` is a database's own file (its header table: the fields that
// name its signature and its folder of tables), not one of the tables in that folder.
bool IsDatabaseHeaderFile(const std::string& path) {
    bool signature = false, folder = false;
    return DbiTableFileHasField(path.c_str(), "Signature", &signature) == kDbiOk && signature &&
           DbiTableFileHasField(path.c_str(), "SubDirectory", &folder) == kDbiOk && folder;
}

void SayOtherDatabase(const std::string& file, const std::string& database) {
    MString text;
    if (database.empty()) {
        // A second name of a database found nowhere: its own file, or a table of its folder.
        const std::string resolved = ResolvedPath(file);
        const bool header = !resolved.empty() && IsDatabaseHeaderFile(resolved);
        text.Format(MString(header ? IDS_FILE_OF_UNKNOWN_DATABASE : IDS_TABLE_OF_UNKNOWN_DATABASE).GetText(),
                    file.c_str());
    } else {
        text.Format(MString(IDS_FILE_OF_OTHER_DATABASE).GetText(), file.c_str(), database.c_str());
    }
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
}

bool IsOpenDatabase(const std::string& database) {
    for (const std::string& open : OpenDatabasePaths()) {
        if (SameFile(open, database)) return true;
    }
    return false;
}

}  // namespace

std::string FindOtherDatabase(const char* path, std::string* file) {
    if (!path || !*path) return {};
    const ADBFileSet made(path);
    const std::string main = made.GetPath().ToStdString();
    const std::string tables = WithoutTrailingSeparator(made.GetSubDirectory().ToStdString());
    const std::string realMain = ResolvedPath(main);
    if (realMain.empty()) return {};
    auto found = [&](const std::string& database, const std::string& named) {
        if (file) *file = named;
        return database;
    };
    // The database at `path` is no other one (its own folder of tables, the same file under
    // another name).
    if (std::string database = DatabaseOfFile(realMain, realMain); !database.empty()) return found(database, main);
    const std::string realTables = ResolvedPath(tables);
    if (realTables.empty()) return {};
    // The folder of tables itself may be another database's, under another letter case of
    // its main file's name.
    if (std::string database = DatabaseOfFolder(realTables); !database.empty() && !SameFile(database, realMain))
        return found(database, tables);
    for (const MString* table : {&made.GetContactsPath(), &made.GetPhonePath(), &made.GetCategoryLinkPath(),
                                 &made.GetCategoryPath(), &made.GetPhoneTypePath(), &made.GetFieldPath(),
                                 &made.GetFieldTypePath()}) {
        const std::string realTable = ResolvedPath(table->ToStdString());
        if (realTable.empty()) continue;
        // A second name of another database's file, or a database of that name in the folder.
        if (std::string database = DatabaseOfFile(realTable, realMain); !database.empty())
            return found(database, table->ToStdString());
    }
    return {};
}

AHeldFile FindHeldFile(const char* path, std::string* database) {
    if (!path || !*path) return AHeldFile::kNone;
    if (NamesAFolder(path)) return AHeldFile::kFolderName;
    const MFileTarget target = ResolveFileTarget(path);
    if (target.exists || target.placed) {
        for (const std::string& open : OpenDatabasePaths()) {
            if (IsFileOfDatabase(target, open)) return AHeldFile::kDatabase;
        }
        if (IsInSecurityFolder(target)) return AHeldFile::kEngine;
        bool held = false;
        const DbiResult result = DbiHoldsFile(path, &held);
        if (result == kDbiOk) {
            if (held) return AHeldFile::kEngine;
        } else if (!(result == kDbiNotInitialized || (result == kDbiEngineMissing && !EngineLibraryHandle()))) {
            // An engine that is not running holds nothing; one that cannot answer may hold the file.
            return AHeldFile::kEngine;
        }
    }
    // Also where folders are missing: a write there fails, but the name is still another
    // database's.
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty()) return AHeldFile::kNone;
    bool unnamedTable = false;
    const std::string other = DatabaseOfFile(resolved, {}, &unnamedTable);
    if (unnamedTable) {
        if (database) database->clear();
        return AHeldFile::kOtherDatabase;
    }
    if (other.empty()) return AHeldFile::kNone;
    // Deeper in the open database's folder of tables is still the open database's.
    if (IsOpenDatabase(other)) return AHeldFile::kDatabase;
    if (database) *database = other;
    return AHeldFile::kOtherDatabase;
}

bool RefuseHeldFile(const char* path) {
    std::string database;
    const AHeldFile held = FindHeldFile(path, &database);
    switch (held) {
    case AHeldFile::kNone: return false;
    case AHeldFile::kFolderName: SayNamesAFolder(path); return true;
    case AHeldFile::kOtherDatabase: SayOtherDatabase(path, database); return true;
    case AHeldFile::kDatabase:
    case AHeldFile::kEngine: break;
    }
    MString text;
    text.Format(MString(held == AHeldFile::kDatabase ? IDS_FILE_OF_OPEN_DATABASE : IDS_FILE_HELD_BY_ENGINE).GetText(), path);
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool RefuseHeldDatabase(const char* path, bool openOneAllowed) {
    if (!path || !*path) return false;
    // Taken as the database's file set takes it: "\" separates too.
    if (NamesAFolder(ToSlashes(path))) {
        SayNamesAFolder(path);
        return true;
    }
    ADBFileSet files(path);
    for (const MString* file : {&files.GetPath(), &files.GetContactsPath(), &files.GetPhonePath(),
                                &files.GetCategoryLinkPath(), &files.GetCategoryPath(), &files.GetPhoneTypePath(),
                                &files.GetFieldPath(), &files.GetFieldTypePath()}) {
        std::string database;
        const AHeldFile held = FindHeldFile(file->GetText(), &database);
        if (!openOneAllowed && (held == AHeldFile::kDatabase || held == AHeldFile::kEngine))
            return RefuseHeldFile(file->GetText());
        // A second name of a table of a database found nowhere (a named one is told below, with
        // what of the new database would be among its files).
        if (held == AHeldFile::kOtherDatabase && database.empty()) {
            SayOtherDatabase(file->ToStdString(), database);
            return true;
        }
    }
    std::string file;
    const std::string database = FindOtherDatabase(path, &file);
    if (database.empty()) return false;
    SayOtherDatabase(file, database);
    return true;
}

std::string DatabaseOfTableFolder(const char* folder) {
    if (!folder || !*folder) return {};
    const std::string resolved = ResolvedPath(folder);
    if (resolved.empty()) return {};
    for (const std::string& open : OpenDatabasePaths()) {
        const ADBFileSet files(open.c_str());
        const std::string tables = ResolvedPath(WithoutTrailingSeparator(files.GetSubDirectory().ToStdString()));
        if (tables.empty() || tables == "/") continue;
        if (resolved == tables || resolved.rfind(tables + "/", 0) == 0) return files.GetPath().ToStdString();
    }
    for (std::string above = resolved; above.size() > 1; above = std::string(PathDirectory(above))) {
        if (std::string database = DatabaseOfFolder(above); !database.empty()) return database;
    }
    return {};
}
