#include "shell/ADocumentManager.h"

#include <filesystem>

#include "foundation/MIniFile.h"

namespace {
ADocumentManager* theDocumentManager = nullptr;
}

ADocumentManager* GetDocumentManager() { return theDocumentManager; }
void SetDocumentManager(ADocumentManager* manager) { theDocumentManager = manager; }

void ForgetDatabaseSettings(const std::string& path) {
    if (path.empty()) return;
    // The sections are named by the database's full, normalised path.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec || canonical.empty()) canonical = fs::absolute(path, ec).lexically_normal();
    const std::string section = canonical.string();
    theIniFile.DeleteSection(section.c_str());
    theIniFile.DeleteSection((section + "-Categories").c_str());
}
