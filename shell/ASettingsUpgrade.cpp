/*
 * Moves modem keys between two INI sections, turns an index word into a sort number and builds the
 * record clipboard type. The functions share no state and need no order of calls; key and format
 * names come from string resources, the index words from a table here.
 */
#include "shell/ASettingsUpgrade.h"

#include <array>
#include <string>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

constexpr std::array<int, 18> kModemKeys = {
    IDS_MODEM_KEY_PORT,         IDS_MODEM_KEY_BAUD,          IDS_MODEM_KEY_TYPE,
    IDS_MODEM_KEY_USER_INIT,    IDS_MODEM_KEY_PREFIX,        IDS_MODEM_KEY_SUFFIX,
    IDS_MODEM_KEY_DIAL_TIMEOUT, IDS_MODEM_KEY_SPEAKER,       IDS_MODEM_KEY_VOLUME,
    IDS_MODEM_KEY_REDIAL,       IDS_MODEM_KEY_REDIAL_PAUSE,  IDS_MODEM_KEY_REDIAL_MAXIMUM,
    IDS_MODEM_KEY_LONG_DISTANCE, IDS_MODEM_KEY_INTERNATIONAL, IDS_MODEM_KEY_AREA_CODE,
    IDS_MODEM_KEY_DIAL_ALPHA,   IDS_MODEM_KEY_TVN_INIT,      IDS_MODEM_KEY_BUILD_DCB,
};

struct IndexName {
    const char* name;
    int index;
};
constexpr std::array<IndexName, 8> kIndexNames = {{
    {"LASTNAME", 0}, {"COMPANY", 3}, {"TITLE", 4}, {"COUNTRY", 2},
    {"ZIP", 1}, {"NEXTCALL", 6}, {"LASTCALL", 5}, {"MODIFIED", 7},
}};

}  // namespace

void UpgradeModemSettings(MIniFile& ini) {
    const char* product = FindResourceString(IDS_PRODUCT_NAME);
    const char* modem = FindResourceString(IDS_SECTION_MODEM_SETTINGS);
    // Port is itself among the keys deleted below, so after a move this reads the default 0 and
    // later calls leave the modem section alone.
    if (ini.GetInt(product, FindResourceString(IDS_MODEM_KEY_PORT), 0) < 1) return;
    for (int id : kModemKeys) {
        const char* key = FindResourceString(id);
        MStringHandle value(ini.GetString(product, key, ""));
        ini.WriteString(modem, key, value->GetText());
    }
    for (int id : kModemKeys) ini.DeleteKey(product, FindResourceString(id));
}

int IndexNumberFromName(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    std::string upper = Utf8ToUpper(text.substr(start));
    for (const IndexName& entry : kIndexNames) {
        // Searching from position 0 tests only the start of the text: " zip code" becomes "ZIP
        // CODE" and gives 1. No name in the table begins another, so their order does not matter
        // yet.
        if (upper.rfind(entry.name, 0) == 0) return entry.index;
    }
    return 0;
}

const std::string& GetRecordClipboardFormat() {
    static const std::string format = [] {
        const char* name = FindResourceString(IDS_RECORD_CLIPBOARD_FORMAT);
        std::string type = "application/x-";
        // Only A to Z are changed, whatever the locale; a missing name leaves the bare prefix.
        for (const char* c = name ? name : ""; *c; ++c)
            type += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        return type;
    }();
    return format;
}
