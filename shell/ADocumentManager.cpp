#include "shell/ADocumentManager.h"

#include <filesystem>

#include "foundation/MIniFile.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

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
    // A database made anew under a deleted one's name starts from the defaults: its report
    // choices, its own section and its chosen categories go with the old one.
    for (int report : {IDS_REPORT_ALL_INFORMATION, IDS_REPORT_ALL_INFORMATION_LABELS, IDS_REPORT_ADDRESS_BOOK,
                       IDS_REPORT_PHONE_BOOK}) {
        if (const char* name = FindResourceString(report)) theIniFile.DeleteSection((section + "-" + name).c_str());
    }
    theIniFile.DeleteSection(section.c_str());
    theIniFile.DeleteSection((section + "-Categories").c_str());
}
