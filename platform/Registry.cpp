/*
 * Maps registry-style keys and values onto sections and lines of one INI file. A key path is first
 * brought to canonical form, which then serves as the section name; value names and data pass
 * through an encode step on the way in and the matching decode step on the way out. A key object
 * holds just its path and an open flag, so each query or change goes to the store again through
 * the private-profile functions. A key needs no section of its own to exist: a section somewhere
 * below it is enough.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <cstring>

#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"

namespace {

constexpr std::string_view kRoots[] = {"HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE",  "HKEY_USERS",
                                       "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kEscapedPrefix = "esc:";

// Masks to the low four bits, so a whole byte can be passed to get its lower digit.
char Hex(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '=' (0x3D) becomes "%3D". The cast to unsigned char keeps bytes from 0x80 up from shifting as
// negative numbers.
void AppendEscaped(std::string& out, char c) {
    out += '%';
    out += Hex(static_cast<unsigned char>(c) >> 4);
    out += Hex(static_cast<unsigned char>(c));
}

// Works in a single pass, so "%2541" gives "%41" and not "A". A '%' without two hex digits after
// it is kept as it stands.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// Value names become INI key names: "@" for the default value; characters the INI format
// gives a meaning to are written as %XX.
std::string EncodeName(std::string_view name) {
    // A value really named "@" is written "%40" below, so it cannot collide with the default
    // value.
    if (name.empty()) return "@";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Blanks at either end are escaped because the INI reader ignores blanks around names: " a
        // b" is stored as "%20a b". '@', ';' and '[' have a special meaning just at the start of a
        // line, so elsewhere they stay readable.
        bool edge = i == 0 || i + 1 == name.size();
        bool escape = c == '%' || c == '=' || c == '\r' || c == '\n' ||
                      (i == 0 && (c == '@' || c == ';' || c == '[')) ||
                      (edge && (c == ' ' || c == '\t'));
        if (escape) AppendEscaped(out, c);
        else out += c;
    }
    return out;
}

// The test for "@" is made on the stored text, before unescaping, so "%40" comes back as the name
// "@" and not as the default value.
std::string DecodeName(std::string_view key) { return key == "@" ? std::string() : Unescape(key); }

// A plain string keeps its '%' unescaped, since DecodeValue unescapes just what follows "esc:".
// Thus "50%" is stored as it is, while "dword:1" becomes "esc:dword:1" and reads back as a string.
std::string EncodeString(std::string_view text) {
    bool escape = text.find_first_of("\r\n") != std::string_view::npos ||
                  StartsWithNoCase(text, kDwordPrefix) || StartsWithNoCase(text, kEscapedPrefix);
    if (!escape) return std::string(text);
    std::string out(kEscapedPrefix);
    for (char c : text) {
        if (c == '%' || c == '\r' || c == '\n') AppendEscaped(out, c);
        else out += c;
    }
    return out;
}

MRegValue DecodeValue(std::string_view stored) {
    MRegValue v;
    if (StartsWithNoCase(stored, kDwordPrefix)) {
        std::string_view digits = stored.substr(kDwordPrefix.size());
        // One to eight digits fit 32 bits. With more digits, or a character that is not hex, the
        // whole stored text is taken as a string instead.
        bool ok = !digits.empty() && digits.size() <= 8;
        uint32_t n = 0;
        for (char c : digits) {
            int h = HexValue(c);
            if (h < 0) ok = false;
            n = n * 16 + static_cast<uint32_t>(h < 0 ? 0 : h);
        }
        if (ok) {
            v.type = MRegType::kDword;
            // Lowest byte first: "dword:0000012c" is 300 and gives the bytes 2C 01 00 00.
            for (int i = 0; i < 4; ++i) v.bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
            return v;
        }
    }
    v.type = MRegType::kString;
    v.bytes = StartsWithNoCase(stored, kEscapedPrefix) ? Unescape(stored.substr(kEscapedPrefix.size()))
                                                       : std::string(stored);
    // The terminating 0 counts in the size, so an empty string has one byte.
    v.bytes += '\0';
    return v;
}

bool SameKeyName(std::string_view a, std::string_view b) { return Utf8CompareNoCase(a, b) == 0; }

// True for sections strictly below the key, not for the key itself. The cut is made by characters,
// not bytes, because two spellings that differ in case can differ in UTF-8 length. For
// "HKEY_USERS\A" the character at offset 12 must be '\', so "HKEY_USERS\A\B" matches and
// "HKEY_USERS\AB" does not.
bool IsUnder(std::string_view section, std::string_view keyPath) {
    size_t n = Utf8CharOffset(section, Utf8Length(keyPath));
    return n < section.size() && section[n] == '\\' && SameKeyName(section.substr(0, n), keyPath);
}

bool KeyExists(const std::string& path) {
    if (path.find('\\') == std::string::npos) return true;  // a root
    for (const auto& s : ReadProfileSections(RegistryFilePath()))
        if (SameKeyName(s, path) || IsUnder(s, path)) return true;
    return false;
}

}  // namespace

std::string RegistryFilePath() { return SettingsFilePath("REGISTRY.INI"); }

bool IsRegistryRootName(std::string_view name) {
    for (auto r : kRoots)
        if (r == name) return true;
    return false;
}

// Empty parts are dropped: "HKEY_USERS\\A\" gives "HKEY_USERS\A". The case of sub keys is kept as
// given, so callers compare paths with SameKeyName.
std::optional<std::string> CanonicalRegistryPath(std::string_view keyPath) {
    size_t sep = keyPath.find('\\');
    std::string_view root = keyPath.substr(0, sep);
    if (!IsRegistryRootName(root)) return std::nullopt;
    std::string out(root);
    if (sep == std::string_view::npos) return out;
    std::string_view rest = keyPath.substr(sep + 1);
    while (!rest.empty()) {
        size_t next = rest.find('\\');
        std::string_view part = rest.substr(0, next);
        if (!part.empty()) {
            // The path becomes a section name, which has to fit on one line.
            if (part.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
            out += '\\';
            out += part;
        }
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    return out;
}

// Existence is looked up once, here; the open flag is not refreshed if the key is deleted later.
MRegistryKey MRegistryKey::Open(std::string_view keyPath) {
    auto path = CanonicalRegistryPath(keyPath);
    if (!path) return {};
    return MRegistryKey(*path, KeyExists(*path));
}

MRegistryKey MRegistryKey::Create(std::string_view keyPath) {
    auto path = CanonicalRegistryPath(keyPath);
    if (!path) return {};
    // A key that exists through its sub keys alone is opened without writing a section for it.
    if (KeyExists(*path)) return MRegistryKey(*path, true);
    if (!EnsureProfileSection(RegistryFilePath(), *path)) return {};
    return MRegistryKey(*path, true);
}

MRegResult MRegistryKey::Query(std::string_view valueName, MRegValue& out) const {
    if (!m_open) return MRegResult::kInvalidKey;
    auto stored = FindProfileString(RegistryFilePath(), m_path, EncodeName(valueName), kProfileNoLimit);
    if (!stored) return MRegResult::kNotFound;
    out = DecodeValue(*stored);
    return MRegResult::kOk;
}

MRegResult MRegistryKey::Query(std::string_view valueName, MRegType* type, void* buffer,
                               uint32_t* size) const {
    MRegValue v;
    MRegResult r = Query(valueName, v);
    if (r != MRegResult::kOk) return r;
    if (type) *type = v.type;
    uint32_t needed = static_cast<uint32_t>(v.bytes.size());
    // The caller's room is read before *size is overwritten with the bytes needed. The string
    // "abc" needs 4, so a buffer of 3 gets kMoreData with *size set to 4 and nothing copied.
    uint32_t room = size ? *size : 0;
    if (size) *size = needed;
    if (!buffer) return MRegResult::kOk;
    if (room < needed) return MRegResult::kMoreData;
    std::memcpy(buffer, v.bytes.data(), needed);
    return MRegResult::kOk;
}

std::optional<std::string> MRegistryKey::QueryString(std::string_view valueName) const {
    MRegValue v;
    if (Query(valueName, v) != MRegResult::kOk) return std::nullopt;
    return std::string(v.bytes.c_str());  // up to the first 0 byte
}

std::optional<uint32_t> MRegistryKey::QueryDword(std::string_view valueName) const {
    MRegValue v;
    if (Query(valueName, v) != MRegResult::kOk || v.type != MRegType::kDword) return std::nullopt;
    uint32_t n = 0;
    // Rebuilds the number from the highest byte down. The type check above guarantees the four
    // bytes.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.bytes[static_cast<size_t>(i)]);
    return n;
}

MRegResult MRegistryKey::SetString(std::string_view valueName, std::string_view text) {
    if (!m_open) return MRegResult::kInvalidKey;
    // Text ends at the first 0 byte; DecodeValue adds the terminator again on reading.
    text = text.substr(0, text.find('\0'));
    return WriteProfileString(RegistryFilePath(), m_path, EncodeName(valueName), EncodeString(text))
               ? MRegResult::kOk
               : MRegResult::kWriteFailed;
}

MRegResult MRegistryKey::SetDword(std::string_view valueName, uint32_t value) {
    if (!m_open) return MRegResult::kInvalidKey;
    // "dword:" plus eight digits plus the terminating 0 take 15 bytes. The text skips
    // EncodeString, which would turn it into an escaped string.
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return WriteProfileString(RegistryFilePath(), m_path, EncodeName(valueName), text)
               ? MRegResult::kOk
               : MRegResult::kWriteFailed;
}

MRegResult MRegistryKey::DeleteValue(std::string_view valueName) {
    if (!m_open) return MRegResult::kInvalidKey;
    std::string file = RegistryFilePath();
    std::string name = EncodeName(valueName);
    // DeleteProfileKey also succeeds when the key was already missing, so kNotFound has to come
    // from this lookup.
    if (!FindProfileString(file, m_path, name)) return MRegResult::kNotFound;
    return DeleteProfileKey(file, m_path, name) ? MRegResult::kOk : MRegResult::kWriteFailed;
}

std::vector<std::string> MRegistryKey::ValueNames() const {
    std::vector<std::string> out;
    if (!m_open) return out;
    for (const auto& key : ReadProfileKeys(RegistryFilePath(), m_path)) out.push_back(DecodeName(key));
    return out;
}

std::vector<std::string> MRegistryKey::SubKeyNames() const {
    std::vector<std::string> out;
    if (!m_open) return out;
    for (const auto& s : ReadProfileSections(RegistryFilePath())) {
        if (!IsUnder(s, m_path)) continue;
        size_t start = Utf8CharOffset(s, Utf8Length(m_path)) + 1;
        // Takes the one part after the key's path: for "HKEY_USERS\A", the section
        // "HKEY_USERS\A\B\C" gives "B". With no further '\' the count is huge and substr stops at
        // the end.
        std::string child = s.substr(start, s.find('\\', start) - start);
        bool seen = false;
        // Several sections can share a child, so it is listed once, in the spelling met first.
        for (const auto& c : out) seen = seen || SameKeyName(c, child);
        if (!seen) out.push_back(child);
    }
    return out;
}

MRegResult DeleteRegistryKey(std::string_view keyPath) {
    auto path = CanonicalRegistryPath(keyPath);
    if (!path || path->find('\\') == std::string::npos) return MRegResult::kInvalidKey;
    MRegistryKey key = MRegistryKey::Open(*path);
    if (!key.IsOpen()) return MRegResult::kNotFound;
    // An open key with no sub keys must have a section of its own, so there is one to delete
    // below. A parent that existed just through its sub keys disappears with the last of them.
    if (!key.SubKeyNames().empty()) return MRegResult::kHasSubKeys;
    return DeleteProfileSection(RegistryFilePath(), *path) ? MRegResult::kOk
                                                           : MRegResult::kWriteFailed;
}
