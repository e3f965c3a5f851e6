#pragma once
// The program's three global hot keys: which setting holds each, which command it sends and
// under which name it is registered, and how a key that could not be registered is reported.
#include <QString>
#include <cstdint>

struct AHotKeyDef {
    int atomNameId;        // the registration's name (string id)
    int settingKeyId;      // its setting in the product section (string id)
    int32_t defaultValue;  // packed
    int command;           // the command it sends to its window
    int whatId;            // "dial", "paste", "activate"
};
extern const AHotKeyDef kDialHotKey;
extern const AHotKeyDef kActivateHotKey;
extern const AHotKeyDef kPasteHotKey;

// The stored packed value of the key (its default when the setting is absent).
uint32_t StoredHotKey(const AHotKeyDef& key);
// "The dial hot key Ctrl+Alt+D does not work: ..." when the last registration of the key
// failed for a reason of its own (another program holds it, no such key). Empty when it is
// registered, was never asked for, or global hot keys cannot work here at all (the Hot Keys
// page says that once for all three).
QString HotKeyProblem(const AHotKeyDef& key);
