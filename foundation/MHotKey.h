#pragma once
// System-wide hot keys: a key combination that works whichever program has the focus and
// makes the program send a chosen message to one of its own windows. Every registration goes
// through the one registry, theHotKeyManager: one registration per name, each with an id of
// its own, each press turned into its owner's message.
//
// The grabbing of keys belongs to a backend (MHotKeyBackend): the X11 one in the user
// interface, a fake one in tests. Without a backend, or where the backend cannot work (no X11
// session), registration fails and says why.
//
// The packed hot-key value (the form of the stored settings "HKDial", "HKActivate",
// "HKPaste"): bits 0-15 virtual-key code, bit 16 Control, bit 17 Shift, bit 18 Alt; the other
// bits are not read here (bit 28 is set in stored values).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Modifier flags of a registration.
inline constexpr uint32_t MOD_ALT = 1;
inline constexpr uint32_t MOD_CONTROL = 2;
inline constexpr uint32_t MOD_SHIFT = 4;

// Bits of the packed value.
inline constexpr uint32_t kHotKeyControl = 0x00010000;
inline constexpr uint32_t kHotKeyShift = 0x00020000;
inline constexpr uint32_t kHotKeyAlt = 0x00040000;
inline constexpr uint32_t kHotKeyExtra = 0x10000000;

struct MHotKeyCombo {
    uint32_t modifiers = 0;   // MOD_ALT | MOD_CONTROL | MOD_SHIFT
    uint32_t virtualKey = 0;
    bool operator==(const MHotKeyCombo&) const = default;
};
MHotKeyCombo UnpackHotKey(uint32_t packed);
// How a person reads the packed value: "Ctrl+Alt+D", "Shift+F5"; empty for no key.
std::string HotKeyDisplayName(uint32_t packed);

// The X11 key symbol of a virtual-key code: letters, digits and the keys of the key-name
// table (F1-F24, arrows, Enter, ...); 0 for any other code.
uint32_t VirtualKeyToKeysym(uint32_t virtualKey);

// Where the message of a registration goes. Deliver returns false when the target window no
// longer exists; the registration is then dropped.
using MHotKeyDeliver = std::function<bool(uint32_t message, uint32_t wParam, uint32_t lParam)>;

// Grabs and releases key combinations for the registry.
class MHotKeyBackend {
public:
    virtual ~MHotKeyBackend() = default;
    // Makes the backend ready (the hidden window of the registry); false with a reason when
    // global hot keys cannot work here.
    virtual bool Open(std::string& why) = 0;
    virtual void Close() = 0;
    // Grabs the combination under the id; false with a reason when it cannot be had (another
    // program holds it, the key has no place on this keyboard).
    virtual bool Grab(uint16_t id, const MHotKeyCombo& combo, std::string& why) = 0;
    virtual void Ungrab(uint16_t id, const MHotKeyCombo& combo) = 0;
};

// One registration.
class MHotKey {
public:
    MHotKey(const void* target, MHotKeyDeliver deliver, uint32_t message, uint32_t wParam, uint32_t lParam,
            uint32_t packedHotKey, std::string atomName);

    const void* Target() const { return m_target; }
    const MHotKeyCombo& Combo() const { return m_combo; }
    uint16_t Atom() const { return m_atom; }
    const std::string& AtomName() const { return m_atomName; }
    uint32_t Message() const { return m_message; }

private:
    friend class MHotKeyManager;
    const void* m_target;
    MHotKeyDeliver m_deliver;
    uint32_t m_message;
    uint32_t m_wParam;
    uint32_t m_lParam;
    MHotKeyCombo m_combo;
    uint16_t m_atom = 0;  // 0 until registered; also the id of the grab
    std::string m_atomName;
};

class MHotKeyManager {
public:
    MHotKeyManager() = default;
    ~MHotKeyManager();
    MHotKeyManager(const MHotKeyManager&) = delete;
    MHotKeyManager& operator=(const MHotKeyManager&) = delete;

    // The backend used from the next opening on (not owned; nullptr for none). The registry
    // must be empty.
    void SetBackend(MHotKeyBackend* backend);
    MHotKeyBackend* Backend() const { return m_backend; }

    // Registers the hot key. False, with LastError() telling why, when the name is already
    // registered, the combination is refused or global hot keys cannot work here; nothing is
    // then kept.
    bool AddHotKey(const void* target, MHotKeyDeliver deliver, uint32_t message, uint32_t wParam, uint32_t lParam,
                   uint32_t packedHotKey, const std::string& atomName);
    // Removes the newest registration of that target and combination.
    void RemoveHotKey(const void* target, uint32_t packedHotKey);
    // Removes every registration of that target.
    void RemoveWindowHotKeys(const void* target);
    // The session ends: every registration goes; the backend stays open.
    void OnEndSession();

    // A press reported by the backend: the first registration with that id, modifiers and
    // key gets its message. True when the press was one of ours.
    bool OnHotKey(uint16_t id, const MHotKeyCombo& combo);

    const std::string& LastError() const { return m_lastError; }
    // Why the last registration under that name failed; empty once one succeeds, after
    // ClearFailure, or when none failed.
    std::string FailureFor(const std::string& atomName) const;
    void ClearFailure(const std::string& atomName) { m_failures.erase(atomName); }
    // Whether global hot keys can work here at all; false with the reason when not. Asks the
    // backend without keeping anything open.
    bool IsAvailable(std::string& why);
    bool IsOpen() const { return m_open; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const MHotKey* GetAt(int index) const { return m_entries.at(static_cast<size_t>(index)).get(); }
    // Whether a registration holds the name.
    bool IsNameRegistered(const std::string& atomName) const { return m_atoms.count(atomName) != 0; }

private:
    bool Register(const void* target, MHotKeyDeliver deliver, uint32_t message, uint32_t wParam, uint32_t lParam,
                  uint32_t packedHotKey, const std::string& atomName);
    void Unregister(MHotKey& key);
    void RemoveAt(size_t index);
    void CloseIfEmpty();
    uint16_t NewAtom();

    MHotKeyBackend* m_backend = nullptr;
    bool m_open = false;
    std::vector<std::unique_ptr<MHotKey>> m_entries;
    std::map<std::string, uint16_t> m_atoms;  // the names held, with their ids
    std::map<std::string, std::string> m_failures;  // names whose last registration failed
    uint16_t m_nextAtom = 0xC000;
    std::string m_lastError;
};

MHotKeyManager& TheHotKeyManager();

// ---- the hot-key controls of the preferences ----------------------------------------------

// The key-name table: the virtual keys named by the strings 20951 ("None") to 20990 ("F24").
inline constexpr int kKeyNameFirstId = 20951;
inline constexpr int kKeyNameCount = 40;
uint32_t KeyNameTableKey(int index);
// The table index of a virtual key, or -1.
int FindKeyNameIndex(uint32_t virtualKey);
// The table index of a key name ("F5", "page down": any case), or -1.
int FindKeyNameText(std::string_view name);
// Whether the text of a key-name box names a key the controls can read: an empty text (no
// hot key), one letter or digit, or a name of the table ("None" included). Another character,
// two letters or a name cut short name none: such a text is refused, never read as "no key".
bool HotkeyTextNamesKey(std::string_view comboText);

// What the controls show for a packed value.
struct MHotKeyView {
    bool control = false, alt = false, shift = false, extra = false;
    int selectedIndex = -1;  // an item of the key-name table, or -1
    std::string editText;    // the key's character when the table does not name it
};
MHotKeyView ShowHotkeyValue(uint32_t packed);

// The packed value the controls give: a text of exactly one letter or digit is that key
// (upper-cased); other single characters name no key. Otherwise the selected item of the
// table (none for -1). With a key, the checked modifiers are added; without one the value is 0.
uint32_t ReadHotkeyValue(std::string_view comboText, int selectedIndex, bool control, bool alt, bool shift,
                         bool extra);
