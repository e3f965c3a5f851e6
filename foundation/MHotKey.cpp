/*
 * Registers hot keys with a backend, delivers their presses, and converts packed key values for
 * display and for the hot-key controls. AddHotKey opens the backend when needed, takes an atom
 * from NewAtom and grabs the combination; OnHotKey later finds the entry by that atom and calls
 * its deliver function. m_entries and m_atoms must change together, so RemoveAt updates both. The
 * conversions share one key table, whose index is also the offset of the key's name string.
 */
#include "foundation/MHotKey.h"

#include <cctype>
#include <cstring>

#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

// The low 16 bits are the key and the flags lie above them. kHotKeyExtra is not carried over, so
// it plays no part in grabbing or matching.
MHotKeyCombo UnpackHotKey(uint32_t packed) {
    MHotKeyCombo combo;
    combo.virtualKey = packed & 0xFFFF;
    if (packed & kHotKeyControl) combo.modifiers |= MOD_CONTROL;
    if (packed & kHotKeyShift) combo.modifiers |= MOD_SHIFT;
    if (packed & kHotKeyAlt) combo.modifiers |= MOD_ALT;
    return combo;
}

uint32_t VirtualKeyToKeysym(uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';  // the key's unshifted symbol
    if (vk >= '0' && vk <= '9') return vk;
    // Both ranges run without gaps: F12 is 0x7B, 11 past F1, and gives 0xFFC9.
    if (vk >= 0x70 && vk <= 0x87) return 0xFFBE + (vk - 0x70);  // F1..F24
    switch (vk) {
        case 0x08: return 0xFF08;  // Backspace
        case 0x09: return 0xFF09;  // Tab
        case 0x0D: return 0xFF0D;  // Enter
        case 0x14: return 0xFFE5;  // Caps Lock
        case 0x20: return 0x0020;  // Space
        case 0x21: return 0xFF55;  // Page Up
        case 0x22: return 0xFF56;  // Page Down
        case 0x23: return 0xFF57;  // End
        case 0x24: return 0xFF50;  // Home
        case 0x25: return 0xFF51;  // Left
        case 0x26: return 0xFF52;  // Up
        case 0x27: return 0xFF53;  // Right
        case 0x28: return 0xFF54;  // Down
        case 0x2D: return 0xFF63;  // Insert
        case 0x90: return 0xFF7F;  // Num Lock
        default: return 0;
    }
}

std::string HotKeyDisplayName(uint32_t packed) {
    uint32_t key = packed & 0xFFFF;
    if (key == 0) return {};
    std::string name;
    if (packed & kHotKeyControl) name += "Ctrl+";
    if (packed & kHotKeyAlt) name += "Alt+";
    if (packed & kHotKeyShift) name += "Shift+";
    // Letters and digits are not in the table, so they come back as -1 and are shown as their own
    // character. A key with neither name nor character appears by number, 0xBA as "#186".
    int index = FindKeyNameIndex(key);
    const char* keyName = index > 0 ? FindResourceString(kKeyNameFirstId + index) : nullptr;
    if (keyName) name += keyName;
    else if (key < 0x80 && std::isalnum(static_cast<int>(key))) name += static_cast<char>(key);
    else name += "#" + std::to_string(key);
    return name;
}

// ---------------------------------------------------------------------------------------------

MHotKey::MHotKey(const void* target, MHotKeyDeliver deliver, uint32_t message, uint32_t wParam, uint32_t lParam,
                 uint32_t packedHotKey, std::string atomName)
    : m_target(target), m_deliver(std::move(deliver)), m_message(message), m_wParam(wParam), m_lParam(lParam),
      m_combo(UnpackHotKey(packedHotKey)), m_atomName(std::move(atomName)) {}

MHotKeyManager::~MHotKeyManager() {
    while (!m_entries.empty()) RemoveAt(m_entries.size() - 1);
    // The loop above ungrabs the keys while the backend is still open. The backend is closed but
    // not deleted here, so it must outlive the manager or be replaced through SetBackend first.
    if (m_open && m_backend) m_backend->Close();
}

void MHotKeyManager::SetBackend(MHotKeyBackend* backend) {
    if (m_open && m_backend) m_backend->Close();
    m_open = false;
    m_backend = backend;
}

static std::string Text(long id) {
    const char* text = FindResourceString(id);
    return text ? text : "";
}

uint16_t MHotKeyManager::NewAtom() {
    // Ids stay unique among the names held; they come from the range global atoms used.
    for (int tries = 0; tries < 0x4000; ++tries) {
        uint16_t atom = m_nextAtom;
        // 0xC000 to 0xFFFF holds 0x4000 ids, as many as the loop has tries, so one full round is
        // made before giving up with 0.
        m_nextAtom = m_nextAtom == 0xFFFF ? 0xC000 : static_cast<uint16_t>(m_nextAtom + 1);
        bool used = false;
        for (const auto& [name, id] : m_atoms) used = used || id == atom;
        if (!used) return atom;
    }
    return 0;
}

std::string MHotKeyManager::FailureFor(const std::string& atomName) const {
    auto it = m_failures.find(atomName);
    return it == m_failures.end() ? std::string() : it->second;
}

bool MHotKeyManager::IsAvailable(std::string& why) {
    why.clear();
    if (m_open) return true;
    if (!m_backend) {
        why = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    if (!m_backend->Open(why)) {
        if (why.empty()) why = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    // Opening was only a probe; closing again keeps m_open correct and leaves the lasting open to
    // Register.
    m_backend->Close();
    return true;
}

bool MHotKeyManager::AddHotKey(const void* target, MHotKeyDeliver deliver, uint32_t message, uint32_t wParam,
                               uint32_t lParam, uint32_t packedHotKey, const std::string& atomName) {
    bool added = Register(target, std::move(deliver), message, wParam, lParam, packedHotKey, atomName);
    // Success clears an older failure, so FailureFor tells how the latest attempt under that name
    // ended.
    if (added) m_failures.erase(atomName);
    else if (!atomName.empty()) m_failures[atomName] = m_lastError;
    return added;
}

bool MHotKeyManager::Register(const void* target, MHotKeyDeliver deliver, uint32_t message, uint32_t wParam,
                              uint32_t lParam, uint32_t packedHotKey, const std::string& atomName) {
    m_lastError.clear();
    if (!m_backend) {
        m_lastError = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    if (!m_open) {
        std::string why;
        if (!m_backend->Open(why)) {
            m_lastError = why.empty() ? Text(IDS_HOTKEY_UNAVAILABLE) : why;
            return false;
        }
        m_open = true;
    }
    auto key = std::make_unique<MHotKey>(target, std::move(deliver), message, wParam, lParam, packedHotKey, atomName);
    // m_atoms maps each name to one id, so a second key under the same name would overwrite the
    // first one's id.
    if (atomName.empty() || m_atoms.count(atomName)) {
        m_lastError = Text(IDS_HOTKEY_NAME_TAKEN);
        return false;
    }
    uint16_t atom = NewAtom();
    if (atom == 0) {
        m_lastError = Text(IDS_HOTKEY_TAKEN);
        return false;
    }
    std::string why;
    // A zero key never reaches the backend. The grab is the last check, so the entry and its name
    // are recorded only for a key that is really held, and the failure returns have nothing to
    // undo.
    if (key->m_combo.virtualKey == 0 || !m_backend->Grab(atom, key->m_combo, why)) {
        m_lastError = why.empty() ? Text(IDS_HOTKEY_TAKEN) : why;
        return false;
    }
    key->m_atom = atom;
    m_atoms[atomName] = atom;
    m_entries.push_back(std::move(key));
    return true;
}

void MHotKeyManager::Unregister(MHotKey& key) {
    // A zero atom marks a key that is not registered, so a second call does nothing. The ungrab
    // below needs the atom, which is why it is reset last.
    if (key.m_atom == 0) return;
    if (m_open && m_backend) m_backend->Ungrab(key.m_atom, key.m_combo);
    m_atoms.erase(key.m_atomName);
    key.m_atom = 0;
}

void MHotKeyManager::RemoveAt(size_t index) {
    Unregister(*m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void MHotKeyManager::CloseIfEmpty() {
    if (!m_entries.empty() || !m_open) return;
    if (m_backend) m_backend->Close();
    m_open = false;
}

void MHotKeyManager::RemoveHotKey(const void* target, uint32_t packedHotKey) {
    MHotKeyCombo combo = UnpackHotKey(packedHotKey);
    // Searching from the end removes the newest matching key, and just that one.
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i]->m_target == target && m_entries[i]->m_combo == combo) {
            RemoveAt(i);
            break;
        }
    }
    CloseIfEmpty();
}

void MHotKeyManager::RemoveWindowHotKeys(const void* target) {
    // Going backwards, an erase shifts only entries already visited, so none is skipped.
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i]->m_target == target) RemoveAt(i);
    CloseIfEmpty();
}

// Unlike the other removals this leaves the backend open; the destructor or SetBackend closes it.
void MHotKeyManager::OnEndSession() {
    while (!m_entries.empty()) RemoveAt(m_entries.size() - 1);
}

bool MHotKeyManager::OnHotKey(uint16_t id, const MHotKeyCombo& combo) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        MHotKey& key = *m_entries[i];
        if (key.m_atom != id || !(key.m_combo == combo)) continue;
        // Copy what the delivery needs: the owner may remove its keys while handling it.
        MHotKeyDeliver deliver = key.m_deliver;
        uint32_t message = key.m_message, wParam = key.m_wParam, lParam = key.m_lParam;
        if (!deliver || !deliver(message, wParam, lParam)) {
            // The delivery may have added or removed entries, so key and i can be stale and the
            // entry is looked up again by its atom. A key without a deliver function, or whose
            // delivery returns false, is dropped.
            for (size_t j = 0; j < m_entries.size(); ++j) {
                if (m_entries[j]->m_atom == id) {
                    RemoveAt(j);
                    break;
                }
            }
        }
        return true;
    }
    return false;
}

MHotKeyManager& TheHotKeyManager() {
    // Built on first use and destroyed at program exit, when its destructor may still call the
    // backend.
    static MHotKeyManager manager;
    return manager;
}

// ---------------------------------------------------------------------------------------------
// The hot-key controls

static constexpr uint32_t kKeyNameKeys[kKeyNameCount] = {
    0x00, 0x08, 0x14, 0x28, 0x23, 0x0D, 0x24, 0x2D, 0x25, 0x90, 0x22, 0x21, 0x27, 0x20, 0x09, 0x26,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,
    0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};

uint32_t KeyNameTableKey(int index) {
    return index >= 0 && index < kKeyNameCount ? kKeyNameKeys[index] : 0;
}

int FindKeyNameIndex(uint32_t virtualKey) {
    // Key 0 finds index 0, the entry for no key, while a key outside the table gives -1;
    // ShowHotkeyValue depends on that difference.
    for (int i = 0; i < kKeyNameCount; ++i)
        if (kKeyNameKeys[i] == virtualKey) return i;
    return -1;
}

int FindKeyNameText(std::string_view name) {
    if (name.empty()) return -1;
    for (int i = 0; i < kKeyNameCount; ++i) {
        const char* shown = FindResourceString(kKeyNameFirstId + i);
        // Equal length lets the loop below index both texts alike and keeps a mere prefix from
        // matching.
        if (!shown || std::strlen(shown) != name.size()) continue;
        bool same = true;
        for (size_t c = 0; c < name.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(shown[c])) == std::tolower(static_cast<unsigned char>(name[c]));
        if (same) return i;
    }
    return -1;
}

bool HotkeyTextNamesKey(std::string_view comboText) {
    // An empty text stands for no key and is accepted, although FindKeyNameText would answer -1.
    if (comboText.empty()) return true;
    if (comboText.size() == 1) return std::isalnum(static_cast<unsigned char>(comboText[0])) != 0;
    return FindKeyNameText(comboText) >= 0;
}

MHotKeyView ShowHotkeyValue(uint32_t packed) {
    MHotKeyView view;
    view.control = (packed & kHotKeyControl) != 0;
    view.shift = (packed & kHotKeyShift) != 0;
    view.alt = (packed & kHotKeyAlt) != 0;
    view.extra = (packed & kHotKeyExtra) != 0;
    uint32_t key = packed & 0xFFFF;
    view.selectedIndex = FindKeyNameIndex(key);
    // 0x41 has no table entry and shows as "A"; an unlisted key from 0x80 up leaves the text empty
    // and the index at -1.
    if (view.selectedIndex < 0 && key > 0 && key < 0x80) view.editText = std::string(1, static_cast<char>(key));
    return view;
}

uint32_t ReadHotkeyValue(std::string_view comboText, int selectedIndex, bool control, bool alt, bool shift,
                         bool extra) {
    uint32_t key = 0;
    if (comboText.size() == 1) {
        // Only letters and digits: the codes of other characters are other keys' codes.
        unsigned char c = static_cast<unsigned char>(comboText[0]);
        // Upper case is the key code itself: "a" and "A" both give 0x41. A single character takes
        // precedence over the selected index, even when it is refused.
        if (std::isalnum(c)) key = static_cast<uint32_t>(std::toupper(c));
    } else if (selectedIndex >= 0 && selectedIndex < kKeyNameCount) {
        key = kKeyNameKeys[selectedIndex];
    }
    // Modifiers without a key are no hot key, so Ctrl alone gives 0.
    if (key == 0) return 0;
    uint32_t value = key;
    if (control) value |= kHotKeyControl;
    if (alt) value |= kHotKeyAlt;
    if (shift) value |= kHotKeyShift;
    if (extra) value |= kHotKeyExtra;
    return value;
}
