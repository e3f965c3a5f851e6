/*
 * Turns typed reads and writes of INI entries into calls of the profile functions. The number and
 * yes/no writers format a text and go through WriteString, which passes null keys and null texts
 * on to the deleting methods; a successful change then reaches Changed(). Single-value reads that
 * lack a section, a key or a path give the default without touching the file. The rest defines the
 * global files, marks them uncounted at program start and gives the first four their paths in
 * LocateIniFiles().
 */
#include "foundation/MIniFile.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/CalTime.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {

std::string_view View(const char* text) { return text ? std::string_view(text) : std::string_view(); }

int32_t TextToLong(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i++] - '0');
        // The cap is one above INT32_MAX so that a negative text can reach INT32_MIN:
        // "-3000000000" gives -2147483648, while "3000000000" is lowered to 2147483647 below.
        // Capping after each digit keeps v * 10 within 64 bits.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;  // saturate, no overflow
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

MIniFile::~MIniFile() = default;
MWinIniFile::~MWinIniFile() = default;
MSystemIniFile::~MSystemIniFile() = default;
MOrloIniFile::~MOrloIniFile() = default;

std::string MIniFile::GetFullPath() const {
    if (m_path.IsEmpty()) return std::string();
    return ResolveProfilePath(m_path.View());
}

MString* MIniFile::GetString(const char* section, const char* key, const char* defaultText) const {
    if (!Usable(section) || key == nullptr) {
        // This path never reaches ReadProfileString, so the limit passed to it below has to be
        // applied to the default here.
        std::string_view d = View(defaultText);
        return new MString(d.substr(0, Utf8PrefixBytes(d, kProfileReadLimit)));
    }
    return new MString(ReadProfileString(m_path.View(), section, key, View(defaultText), kProfileReadLimit));
}

int32_t MIniFile::GetLong(const char* section, const char* key, int32_t defaultValue) const {
    if (!Usable(section) || key == nullptr) return defaultValue;
    // The default goes in as decimal text and comes back through TextToLong unchanged, INT32_MIN
    // included. A stored text without digits gives 0, not the default.
    std::string text = ReadProfileString(m_path.View(), section, key, std::to_string(defaultValue));
    return TextToLong(text);
}

int32_t MIniFile::GetInt(const char* section, const char* key, int32_t defaultValue) const {
    if (!Usable(section) || key == nullptr) return defaultValue;
    return ReadProfileInt(m_path.View(), section, key, defaultValue);
}

bool MIniFile::GetBool(const char* section, const char* key, bool defaultValue) const {
    std::string text = defaultValue ? "1" : "0";
    if (Usable(section) && key != nullptr) text = ReadProfileString(m_path.View(), section, key, text);
    std::string upper = Utf8ToUpper(text);
    if (upper.empty()) return false;
    char c = upper[0];
    // Only O needs a second letter, to tell "on" from "off": "yes", "true" and "10" give TRUE,
    // "off" and a lone "o" FALSE.
    return c == 'Y' || c == '1' || c == 'T' || upper.compare(0, 2, "ON") == 0;
}

bool MIniFile::WriteString(const char* section, const char* key, const char* text) const {
    if (!Usable(section)) return false;
    // The key is tested before the text, so two nulls delete the whole section. WriteInt,
    // WriteLong and WriteBool come through here too: a null key deletes the section there as well,
    // whereas DeleteKey refuses it.
    if (key == nullptr) return DeleteSection(section);
    if (text == nullptr) return DeleteKey(section, key);
    bool ok = WriteProfileString(m_path.View(), section, key, text);
    Changed(ok, section);
    return ok;
}

// The object's class decides, not its path: a plain MIniFile set to "WIN.INI" does not trigger the
// update.
void MIniFile::Changed(bool ok, const char* section) const {
    // Settings that the date and time formats follow take effect at once for this program's
    // next format; the windows that show them hear of the change from the file's watcher.
    if (ok && dynamic_cast<const MWinIniFile*>(this) != nullptr) CalTimeIniChanged(section);
}

bool MIniFile::WriteInt(const char* section, const char* key, int value) const {
    return WriteString(section, key, std::to_string(value).c_str());
}

bool MIniFile::WriteLong(const char* section, const char* key, int32_t value) const {
    return WriteString(section, key, std::to_string(value).c_str());
}

bool MIniFile::WriteBool(const char* section, const char* key, bool value) const {
    return WriteString(section, key, value ? "Yes" : "No");
}

bool MIniFile::DeleteKey(const char* section, const char* key) const {
    if (!Usable(section) || key == nullptr) return false;
    bool ok = DeleteProfileKey(m_path.View(), section, key);
    Changed(ok, section);
    return ok;
}

bool MIniFile::DeleteSection(const char* section) const {
    if (!Usable(section)) return false;
    bool ok = DeleteProfileSection(m_path.View(), section);
    Changed(ok, section);
    return ok;
}

MStringArray* MIniFile::GetKeys(const char* section, bool digitsOnly) const {
    MStringArrayHandle keys(new MStringArray());
    if (Usable(section)) {
        std::vector<std::string> names = ReadProfileKeys(m_path.View(), section);
        keys->SetSize(0, 16);
        for (const std::string& name : names) {
            if (digitsOnly && !AllDigits(name)) continue;
            // The temporary handle drops the creator's reference at the end of the statement, so
            // this relies on Add taking one of its own.
            keys->Add(MStringHandle(new MString(name)).Get());
        }
        keys->SetSize(keys->GetSize(), 0);
        keys->FreeExtra();
    }
    return static_cast<MStringArray*>(keys.Detach());
}

MStringArray* MIniFile::GetValues(const char* section, const MStringArray* keys, bool digitsOnly) const {
    MStringArrayHandle own;
    if (keys == nullptr) {
        own.Attach(GetKeys(section, digitsOnly));
        keys = own.Get();
    } else {
        // The caller's array is only borrowed: this reference balances the release when `own`
        // ends. The array from GetKeys above comes with a reference to take over and needs none
        // added.
        keys->AddRef();
        own.Attach(const_cast<MStringArray*>(keys));
    }
    MStringArrayHandle values(new MStringArray());
    // Sized first so that values stay parallel to keys: with "0", null, "2" the middle element
    // becomes an empty text and "2" keeps index 2.
    values->SetSize(keys->GetSize());
    for (int i = 0; i < keys->GetSize(); ++i) {
        const MString* key = keys->GetStringAt(i);
        std::string text;
        if (key != nullptr && Usable(section))
            text = ReadProfileString(m_path.View(), section, key->View(), std::string_view(), kProfileReadLimit);
        values->SetAt(i, MStringHandle(new MString(text)).Get());
    }
    return static_cast<MStringArray*>(values.Detach());
}

// ---- the global INI files ----

MIniFile theIniFile;
MIniFile theLabelIni;
MIniFile theEnvelopeIni;
MIniFile theCodesIni;
MWinIniFile theWinIni;
MSystemIniFile theSystemIni;
MOrloIniFile theOrloIni;
MString theDatabaseSection(IDS_PRODUCT_NAME);

namespace {

// Globals are never released to zero by a stray handle.
struct MarkGlobalsUncounted {
    // Has to stand after the globals: objects of one source file are initialized in order of
    // definition, and their constructors start the count at 1. At 0 a release leaves them alone
    // instead of deleting a static object. A new global must be added to this list.
    MarkGlobalsUncounted() {
        for (MObject* o : std::initializer_list<MObject*>{&theIniFile, &theLabelIni, &theEnvelopeIni, &theCodesIni,
                                                          &theWinIni, &theSystemIni, &theOrloIni, &theDatabaseSection})
            o->SetRefCount(0);
    }
} markGlobalsUncounted;

}  // namespace

void LocateIniFiles() {
    namespace fs = std::filesystem;
    const std::string settings = SettingsDirectory();
    theIniFile.SetPath(JoinPath(settings, MString(IDS_INI_FILE).View()));
    struct Shipped {
        MIniFile* file;
        int nameId;
    } shipped[] = {{&theLabelIni, IDS_LABEL_INI_FILE}, {&theEnvelopeIni, IDS_ENVELOPE_INI_FILE}, {&theCodesIni, IDS_CODES_INI_FILE}};
    for (const Shipped& s : shipped) {
        MString name(s.nameId);
        std::string target = JoinPath(settings, name.View());
        std::error_code ec;
        // File errors land in `ec` and do not throw. A failed check also counts as "not there",
        // and skip_existing then still protects a file the user has edited.
        if (!fs::exists(target, ec)) {
            std::string source = DataFilePath(name.View());
            if (fs::is_regular_file(source, ec)) fs::copy_file(source, target, fs::copy_options::skip_existing, ec);
        }
        s.file->SetPath(target);
    }
    theDatabaseSection = MString(IDS_PRODUCT_NAME);
}
