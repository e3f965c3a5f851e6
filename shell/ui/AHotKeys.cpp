#include "shell/ui/AHotKeys.h"

#include "foundation/MHotKey.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

const AHotKeyDef kDialHotKey{IDS_HOTKEY_DIAL_ATOM, IDS_KEY_HK_DIAL, 0x10050044, ID_DIAL_SELECTION, IDS_HOTKEY_WHAT_DIAL};
const AHotKeyDef kActivateHotKey{IDS_HOTKEY_ACTIVATE_ATOM, IDS_KEY_HK_ACTIVATE, 0, ID_ACTIVATE_HOTKEY,
                                 IDS_HOTKEY_WHAT_ACTIVATE};
const AHotKeyDef kPasteHotKey{IDS_PASTE_HOTKEY_NAME, IDS_KEY_HK_PASTE, 0x10050050, 1265, IDS_HOTKEY_WHAT_PASTE};

uint32_t StoredHotKey(const AHotKeyDef& key) {
    return static_cast<uint32_t>(MProfileLong(&theIniFile, IDS_PRODUCT_NAME, key.settingKeyId, key.defaultValue).Get());
}

QString HotKeyProblem(const AHotKeyDef& key) {
    std::string why = TheHotKeyManager().FailureFor(FindResourceString(key.atomNameId));
    if (why.empty() || QString::fromStdString(why) == ResourceText(IDS_HOTKEY_UNAVAILABLE)) return {};
    return ResourceText(IDS_HOTKEY_PROBLEM)
        .arg(ResourceText(key.whatId), QString::fromStdString(HotKeyDisplayName(StoredHotKey(key))), QString::fromStdString(why));
}
