#include "database/ReportBdeError.h"

#include <cstdio>
#include <cstring>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kTroubleShootingHelp = 1020;

std::string Code(unsigned operation, DbiResult result) {
    char code[32];
    std::snprintf(code, sizeof code, "%u-%4X", operation, unsigned(result));
    return code;
}

// A text of the last failure whole; from an engine without DbiGetErrorText, as much as its
// fixed room holds (marked where it was cut).
std::string EngineErrorText(int16_t which) {
    uint32_t length = 0;
    if (DbiGetErrorText(which, nullptr, 0, &length) == kDbiOk) {
        std::string text(size_t(length) + 1, '\0');
        if (DbiGetErrorText(which, text.data(), uint32_t(text.size()), &length) == kDbiOk) {
            text.resize(std::strlen(text.c_str()));
            return text;
        }
    }
    char text[kDbiMaxMsg] = {};
    if (which == 0) {
        DbiErrorInfo info;
        if (DbiGetErrorInfo(false, &info) != kDbiOk) return {};
        return info.codeText;
    }
    if (DbiGetErrorContext(which, text) != kDbiOk) return {};
    return text;
}

}  // namespace

std::string EngineErrorDetail() { return EngineErrorText(0); }

std::string EngineErrorContext(int16_t context) { return context == 0 ? std::string() : EngineErrorText(context); }

std::string BdeErrorText(unsigned operation, DbiResult result) {
    std::string text = Code(operation, result) + ": ";
    switch (result) {
    case 0x2206: return text + MString(IDS_BDE_RECORD_NOT_FOUND).GetText();
    case 0x2A05:
    case 0x2F02: return text + MString(IDS_BDE_INDEX_OUT_OF_DATE).GetText();
    case 0x2C08: return text + MString(IDS_BDE_LOCAL_NET_PATH).GetText();
    default: break;
    }
    DbiErrorInfo info;
    bool haveInfo = DbiGetErrorInfo(true, &info) == kDbiOk;
    char message[kDbiMaxMsg] = {};
    DbiGetErrorString(result, message);
    if (message[0] == 0) return text + MString(IDS_BDE_NOT_INSTALLED).GetText();
    text += message;
    if (haveInfo && info.errorCode == result) {
        // The detail whole: it may name a file deep in folders.
        const std::string detail = EngineErrorDetail();
        if (!detail.empty()) text += "\n" + detail;
        for (const char* line : {info.context[0], info.context[1], info.context[2], info.context[3]}) {
            if (line[0]) text += std::string("\n") + line;
        }
    }
    static const struct {
        int16_t context;
        const char* label;
    } kContexts[] = {{kEcToken, "token: "},     {kEcTableName, "table: "},  {kEcFieldName, "field: "},
                     {kEcImageRow, "imagerow: "}, {kEcUserName, "user: "},   {kEcFileName, "file: "},
                     {kEcIndexName, "index: "},  {kEcDirName, "dir: "},      {kEcKeyName, "key: "},
                     {kEcAlias, "alias: "},      {kEcDriveName, "drive: "},  {kEcNativeCode, "code: "},
                     {kEcNativeMsg, "msg: "},    {kEcLineNumber, "line: "},  {kEcCapability, "cap: "}};
    // Each whole: a table, a file or a folder is named by its whole path.
    for (const auto& c : kContexts) {
        const std::string value = EngineErrorContext(c.context);
        if (!value.empty()) text += std::string("\n") + c.label + value;
    }
    return text;
}

namespace {

thread_local int g_quiet = 0;

DbiResult Show(unsigned operation, DbiResult result, const std::string& text) {
    MString section(IDS_APP_TITLE);
    theIniFile.WriteString(section.GetText(), "BDEError", Code(operation, result).c_str());
    ShowReport(text, section.View(), kTroubleShootingHelp);
    return result;
}

}  // namespace

AQuietReports::AQuietReports() { ++g_quiet; }
AQuietReports::~AQuietReports() { --g_quiet; }
bool AQuietReports::Active() { return g_quiet > 0; }

DbiResult ReportBdeError(unsigned operation, DbiResult result) {
    if (result == kDbiOk || AQuietReports::Active()) return result;
    return Show(operation, result, BdeErrorText(operation, result));
}

DbiResult ReportDamagedTable(unsigned operation, const std::string& table, const std::string& field) {
    if (AQuietReports::Active()) return kDbiStorageError;
    // The engine found nothing wrong with the file itself, so its error state holds nothing
    // of this: the text names the table and field here.
    char message[kDbiMaxMsg] = {};
    DbiGetErrorString(kDbiStorageError, message);
    std::string text = Code(operation, kDbiStorageError) + ": " + message + "\nfield: " + field + "\ntable: " + table;
    return Show(operation, kDbiStorageError, text);
}
