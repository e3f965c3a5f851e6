#include "database/AHeldFiles.h"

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

}  // namespace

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
