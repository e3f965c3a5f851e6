/*
 * Ties one registry value to an object that caches its text. Construction splits the key path and
 * stores the default, then the derived constructors call Read, which replaces the default when the
 * store has the value. Getters call Read again, but m_held turns that into a no-op once a text was
 * read or written. Numbers take the same path as decimal text.
 */
#include "foundation/MRegistryValue.h"

#include <cstdlib>

#include "platform/Registry.h"

namespace {
std::string FromId(int id) { return id ? MString(id).ToStdString() : std::string(); }
}  // namespace

MRegistryValue::MRegistryValue(const char* keyPath, const char* valueName, const char* defaultText)
    : m_valueName(valueName ? valueName : ""), m_value(defaultText) {
    SplitKeyPath(keyPath ? keyPath : "");
}

MRegistryValue::~MRegistryValue() = default;

// Cuts at the first backslash: HKEY_LOCAL_MACHINE\Software\App gives the root HKEY_LOCAL_MACHINE
// and the sub key Software\App. Without a backslash the whole path is the root.
void MRegistryValue::SplitKeyPath(const std::string& keyPath) {
    m_held = false;
    m_valid = true;
    size_t cut = keyPath.find('\\');
    if (cut == std::string::npos) {
        m_root = keyPath;
        m_subKey.clear();
    } else {
        m_root = keyPath.substr(0, cut);
        m_subKey = keyPath.substr(cut + 1);
    }
    if (!IsRegistryRootName(m_root)) m_valid = false;
}

std::string MRegistryValue::KeyPath() const { return m_subKey.empty() ? m_root : m_root + "\\" + m_subKey; }

void MRegistryValue::SetDefault(const char* text) {
    m_held = false;
    m_value = text;
}

void MRegistryValue::Read() {
    // A failed read leaves m_held false, so the next getter asks the store again and can pick up a
    // value created in the meantime.
    if (!m_valid || m_held) return;
    MRegistryKey key = MRegistryKey::Open(KeyPath());
    if (!key.IsOpen()) return;
    // The whole value, whatever its length; a number's bytes count up to the first 0 byte.
    std::optional<std::string> text = key.QueryString(m_valueName);
    if (!text) return;
    m_value = *text;
    m_held = true;
}

bool MRegistryValue::WriteText(const char* text) {
    if (!m_valid) return false;
    MRegistryKey key = MRegistryKey::Create(KeyPath());
    if (!key.IsOpen()) return false;
    std::string t = text ? text : "";
    if (key.SetString(m_valueName, t) != MRegResult::kOk) return false;
    // The cache changes after the store has accepted the text, so a failed write keeps the
    // previous value and held state.
    m_value = t;
    m_held = true;
    return true;
}

bool MRegistryValue::Delete() {
    if (!m_valid) return false;
    MRegistryKey key = MRegistryKey::Open(KeyPath());
    if (!key.IsOpen()) return false;
    // The cached text and m_held stay as they are; SetDefault is what drops them.
    return key.DeleteValue(m_valueName) == MRegResult::kOk;
}

// ---- strings

MRegistryString::MRegistryString(int keyPathId, int valueNameId, const char* defaultText)
    : MRegistryValue(FromId(keyPathId).c_str(), FromId(valueNameId).c_str(), defaultText) {
    Read();
}

MRegistryString::MRegistryString(int keyPathId, const char* valueName, const char* defaultText)
    : MRegistryValue(FromId(keyPathId).c_str(), valueName, defaultText) {
    Read();
}

MRegistryString::MRegistryString(const char* keyPath, const char* valueName, const char* defaultText)
    : MRegistryValue(keyPath, valueName, defaultText) {
    Read();
}

MRegistryString::~MRegistryString() = default;

const MString& MRegistryString::Get() {
    Read();
    return m_value;
}

bool MRegistryString::Write(const char* text) { return WriteText(text); }

// ---- numbers

MRegistryInt::MRegistryInt(int keyPathId, const char* valueName, int32_t defaultValue)
    : MRegistryValue(FromId(keyPathId).c_str(), valueName, std::to_string(defaultValue).c_str()) {
    Read();
}

MRegistryInt::MRegistryInt(const char* keyPath, const char* valueName, int32_t defaultValue)
    : MRegistryValue(keyPath, valueName, std::to_string(defaultValue).c_str()) {
    Read();
}

MRegistryInt::~MRegistryInt() = default;

int32_t MRegistryInt::GetInt() {
    Read();
    // strtol stops at the first character that is no digit: "12ab" gives 12, and a text without a
    // leading number gives 0.
    return static_cast<int32_t>(std::strtol(m_value.GetText(), nullptr, 10));
}

bool MRegistryInt::SetInt(int32_t value) { return WriteText(std::to_string(value).c_str()); }
