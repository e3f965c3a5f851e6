#pragma once
// The registry store: the few registry values the program keeps (the database engine's
// configuration, mainly) live in the INI file "REGISTRY.INI" in the settings directory, one
// section per key path ("HKEY_LOCAL_MACHINE\SOFTWARE\...") and one line per value. Writes go
// through the private-profile functions, so they are atomic and safe between programs.
//
// Key paths are a root name, then sub keys separated by '\'. Root names are the predefined
// ones, written exactly (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
// HKEY_CURRENT_CONFIG, HKEY_DYN_DATA); sub key and value names match without case. The empty
// value name is the key's default value.
//
// Values are strings or 32-bit numbers. In the file a string stands as it is, a number as
// "dword:" and eight hex digits; a string that could be mistaken for one of the forms or holds
// a line break is stored escaped ("esc:" with %XX for '%', CR and LF). Every value reads back
// exactly as written, whatever its length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MRegType : uint32_t { kNone = 0, kString = 1, kDword = 4 };  // REG_NONE, REG_SZ, REG_DWORD

enum class MRegResult {
    kOk,
    kNotFound,     // no such key or value
    kMoreData,     // the value does not fit the caller's buffer
    kInvalidKey,   // the key object is not open, or the path has no valid root name
    kWriteFailed,  // the store file could not be written
    kHasSubKeys,   // a key to delete still has sub keys
};

// A value as the registry holds it: a string's bytes with their terminating 0, a number's four
// bytes, least significant first.
struct MRegValue {
    MRegType type = MRegType::kNone;
    std::string bytes;
};

// The store file's full path.
std::string RegistryFilePath();

// True for the predefined root names (exact spelling).
bool IsRegistryRootName(std::string_view name);

class MRegistryKey {
public:
    MRegistryKey() = default;

    // Opens an existing key (a root always exists). Not open when the root is unknown or the
    // key does not exist.
    static MRegistryKey Open(std::string_view keyPath);
    // Opens the key, creating it (and so its parents) when missing. Not open when the root is
    // unknown or the store cannot be written.
    static MRegistryKey Create(std::string_view keyPath);

    bool IsOpen() const { return m_open; }
    // The key path as stored: root, '\', the sub keys without empty parts.
    const std::string& Path() const { return m_path; }

    MRegResult Query(std::string_view valueName, MRegValue& out) const;
    // Copies the value's bytes into `buffer` of `*size` bytes, sets *type and *size (bytes
    // of the value). kMoreData, with *size the bytes needed, when they do not fit; a null
    // buffer only asks for the type and size.
    MRegResult Query(std::string_view valueName, MRegType* type, void* buffer,
                     uint32_t* size) const;
    // A string value's text; a number's bytes read as text up to the first 0 byte.
    std::optional<std::string> QueryString(std::string_view valueName) const;
    std::optional<uint32_t> QueryDword(std::string_view valueName) const;

    MRegResult SetString(std::string_view valueName, std::string_view text);
    MRegResult SetDword(std::string_view valueName, uint32_t value);
    MRegResult DeleteValue(std::string_view valueName);

    // Names of the key's values and of its direct sub keys, in store order.
    std::vector<std::string> ValueNames() const;
    std::vector<std::string> SubKeyNames() const;

private:
    MRegistryKey(std::string path, bool open) : m_path(std::move(path)), m_open(open) {}
    std::string m_path;
    bool m_open = false;
};

// Deletes a key with its values. A root cannot be deleted (kInvalidKey), a key that still has
// sub keys is left alone (kHasSubKeys), a missing key answers kNotFound.
MRegResult DeleteRegistryKey(std::string_view keyPath);

// Splits and checks a key path: the canonical path, or nothing when its root is not a
// predefined name.
std::optional<std::string> CanonicalRegistryPath(std::string_view keyPath);
