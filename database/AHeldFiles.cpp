#include "database/AHeldFiles.h"

#include <sys/stat.h>

#include <set>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ASecurityTables.h"
#include "database/EngineLoader.h"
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

// Where a file or folder made under `path` would be, links followed: an absolute path without
// links, or empty when nothing can be made there.
std::string ResolvedPath(const std::string& path) {
    const MFileTarget target = ResolveFileTarget(WithoutTrailingSeparator(path));
    if (!target.placed) return {};
    return target.folder == "/" ? "/" + target.name : target.folder + "/" + target.name;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The main file of the database whose folder of tables `folder` (without links) is: a file
// beside it named as the folder with ".db" in any letter case, while the folder holds a table
// of a database's. Told by the names alone: nothing of either is opened.
std::string DatabaseOfFolder(const std::string& folder) {
    if (folder.size() < 2 || folder.back() == '/' || !IsFolder(folder)) return {};
    for (const char* extension : {".db", ".DB", ".Db", ".dB"}) {
        const std::string main = folder + extension;
        if (!IsPlainFile(main)) continue;
        const ADBFileSet files(main.c_str());
        for (const MString* table : {&files.GetContactsPath(), &files.GetPhonePath(), &files.GetCategoryLinkPath(),
                                     &files.GetCategoryPath(), &files.GetPhoneTypePath(), &files.GetFieldPath(),
                                     &files.GetFieldTypePath()}) {
            if (IsPlainFile(table->ToStdString())) return main;
        }
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    uint64_t deviceA = 0, inodeA = 0, deviceB = 0, inodeB = 0;
    return FileIdentity(a, &deviceA, &inodeA) && FileIdentity(b, &deviceB, &inodeB) && deviceA == deviceB &&
           inodeA == inodeB;
}

}  // namespace

std::string FindOtherDatabase(const char* path, std::string* file) {
    if (!path || !*path) return {};
    const ADBFileSet made(path);
    const std::string main = made.GetPath().ToStdString();
    const std::string tables = WithoutTrailingSeparator(made.GetSubDirectory().ToStdString());
    const std::string realMain = ResolvedPath(main);
    if (realMain.empty()) return {};
    const std::string realTables = ResolvedPath(tables);
    auto found = [&](const std::string& database, const std::string& named) {
        if (file) *file = named;
        return database;
    };
    // The folders the main file and the folder of tables are in, up to the root, and the folder
    // of tables itself: none may be another database's folder of tables.
    std::set<std::string> looked;
    auto search = [&](std::string folder) -> std::string {
        for (; folder.size() > 1; folder = std::string(PathDirectory(folder))) {
            if (!looked.insert(folder).second) continue;
            const std::string database = DatabaseOfFolder(folder);
            // The database at `path` is no other one (its own folder of tables, the same file
            // under another name).
            if (database.empty() || SameFile(database, realMain)) continue;
            return database;
        }
        return {};
    };
    if (std::string database = search(std::string(PathDirectory(realMain))); !database.empty())
        return found(database, main);
    if (!realTables.empty()) {
        if (std::string database = search(realTables); !database.empty()) return found(database, tables);
    }
    return {};
}

bool RefuseOtherDatabase(const char* path) {
    std::string file;
    const std::string database = FindOtherDatabase(path, &file);
    if (database.empty()) return false;
    MString text;
    text.Format(MString(IDS_FILE_OF_OTHER_DATABASE).GetText(), file.c_str(), database.c_str());
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

AHeldFile FindHeldFile(const char* path) {
    if (!path || !*path) return AHeldFile::kNone;
    const MFileTarget target = ResolveFileTarget(path);
    // Nothing can be written where the name leads nowhere.
    if (!target.exists && !target.placed) return AHeldFile::kNone;
    for (const std::string& database : OpenDatabasePaths()) {
        if (IsFileOfDatabase(target, database)) return AHeldFile::kDatabase;
    }
    if (IsInSecurityFolder(target)) return AHeldFile::kEngine;
    bool held = false;
    const DbiResult result = DbiHoldsFile(path, &held);
    if (result == kDbiOk) return held ? AHeldFile::kEngine : AHeldFile::kNone;
    // An engine that is not running holds nothing; one that cannot answer may hold the file.
    if (result == kDbiNotInitialized || (result == kDbiEngineMissing && !EngineLibraryHandle())) return AHeldFile::kNone;
    return AHeldFile::kEngine;
}

bool RefuseHeldFile(const char* path) {
    const AHeldFile held = FindHeldFile(path);
    if (held == AHeldFile::kNone) return false;
    MString text;
    text.Format(MString(held == AHeldFile::kDatabase ? IDS_FILE_OF_OPEN_DATABASE : IDS_FILE_HELD_BY_ENGINE).GetText(), path);
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool RefuseHeldDatabase(const char* path) {
    if (!path || !*path) return false;
    ADBFileSet files(path);
    for (const MString* file : {&files.GetPath(), &files.GetContactsPath(), &files.GetPhonePath(),
                                &files.GetCategoryLinkPath(), &files.GetCategoryPath(), &files.GetPhoneTypePath(),
                                &files.GetFieldPath(), &files.GetFieldTypePath()}) {
        if (RefuseHeldFile(file->GetText())) return true;
    }
    return false;
}
