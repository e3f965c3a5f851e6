/*
 * Reads and writes typed settings through an MIniFile. The text, yes/no and number classes share
 * one scheme: m_value starts as the default, the first Get passes it to the file as the fallback
 * and overwrites it with the answer, and m_held then keeps later calls away from the file. Fonts
 * and printer settings are stored as one comma-separated line, so their Read and BuildText must
 * agree on the field order. Lists and window positions hold no value and go to the file at each
 * call. A null file is accepted throughout: reads then give defaults or empty results, and writes
 * return false.
 */
#include "foundation/MProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"

namespace {

const char* Text(const MString& s) { return s.GetText(); }

// atoi / atol of a field, kept within 32 bits.
int32_t FieldNumber(const MStringArray& fields, int index) {
    // A missing field counts as 0, so a shortened text still parses and leaves its later numbers
    // at 0.
    const MString* s = fields.GetStringAt(index);
    if (s == nullptr) return 0;
    long long v = std::strtoll(s->GetText(), nullptr, 10);
    // Keeps the low 32 bits instead of clamping, so a number written unsigned keeps its bit
    // pattern: 4294967295 becomes -1, which a cast to uint32_t turns back into 0xFFFFFFFF.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

// Copies a text into a fixed field of `room` bytes: at most room - 1 bytes and a terminator,
// or with `fill` up to all room bytes unterminated; a cut never splits a character.
void CopyName(char* target, size_t room, std::string_view text, bool fill) {
    // Zeroing the whole field first supplies the terminator and clears what follows a short text.
    // With fill and a text of room bytes or more there may be no zero left, so readers must bound
    // their access by the field size.
    std::memset(target, 0, room);
    // The loop below steps back while the first byte left out is a UTF-8 continuation byte. With
    // room 4 and no fill, "abé" (4 bytes) starts at n = 3; byte 3 continues the é, so n drops to 2
    // and "ab" is copied.
    size_t n = std::min(text.size(), fill ? room : room - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(target, text.data(), n);
}

}  // namespace

// ---------------------------------------------------------------- common head

MProfileValue::MProfileValue(MIniFile* file, const char* section, const char* key)
    : m_file(file), m_section(section), m_key(key) {}

MProfileValue::MProfileValue(MIniFile* file, int sectionId, int keyId) : m_file(file) {
    // An id of 0 loads nothing and leaves the name empty.
    if (sectionId) m_section.LoadString(sectionId);
    if (keyId) m_key.LoadString(keyId);
}

MProfileValue::~MProfileValue() = default;

// ---------------------------------------------------------------- string

MProfileString::MProfileString(MIniFile* file, const char* section, const char* key, const char* defaultText)
    : MProfileValue(file, section, key), m_value(defaultText) {}
MProfileString::MProfileString(MIniFile* file, int sectionId, int keyId, const char* defaultText)
    : MProfileValue(file, sectionId, keyId), m_value(defaultText) {}
MProfileString::~MProfileString() = default;

const MString& MProfileString::Get() {
    // m_value serves as both default and result, so it may be passed as the fallback only while
    // nothing is held.
    if (!m_held) {
        if (m_file) {
            MStringHandle s(m_file->GetString(Text(m_section), Text(m_key), m_value.GetText()));
            m_value = *s;
        }
        // Set without a file as well; the default then becomes the held value.
        m_held = true;
    }
    return m_value;
}

bool MProfileString::Set(const char* text) {
    // The new text is held before the write, so Get returns it even if the write fails. The result
    // speaks only for the file.
    m_value = text;
    m_held = true;
    return m_file && m_file->WriteString(Text(m_section), Text(m_key), m_value.GetText());
}

// ---------------------------------------------------------------- yes/no

MProfileBool::MProfileBool(MIniFile* file, const char* section, const char* key, bool defaultValue)
    : MProfileValue(file, section, key), m_value(defaultValue) {}
MProfileBool::MProfileBool(MIniFile* file, int sectionId, int keyId, bool defaultValue)
    : MProfileValue(file, sectionId, keyId), m_value(defaultValue) {}
MProfileBool::~MProfileBool() = default;

bool MProfileBool::Get() {
    if (!m_held) {
        if (m_file) m_value = m_file->GetBool(Text(m_section), Text(m_key), m_value);
        m_held = true;
    }
    return m_value;
}

bool MProfileBool::Set(bool value) {
    m_value = value;
    m_held = true;
    return m_file && m_file->WriteBool(Text(m_section), Text(m_key), value);
}

void MProfileBool::SetDefault(bool value) {
    m_value = value;
    // Dropping the flag is essential: with it still set, Get would return the new default as if it
    // had been read from the file.
    m_held = false;
}

// ---------------------------------------------------------------- integers

MProfileInt::MProfileInt(MIniFile* file, const char* section, const char* key, int32_t defaultValue)
    : MProfileValue(file, section, key), m_value(defaultValue) {}
MProfileInt::MProfileInt(MIniFile* file, int sectionId, int keyId, int32_t defaultValue)
    : MProfileValue(file, sectionId, keyId), m_value(defaultValue) {}
MProfileInt::~MProfileInt() = default;

int32_t MProfileInt::Get() {
    if (!m_held) {
        // The current m_value is the fallback, so a key the file lacks is meant to yield the
        // constructor's default.
        if (m_file) m_value = m_file->GetInt(Text(m_section), Text(m_key), m_value);
        m_held = true;
    }
    return m_value;
}

bool MProfileInt::Set(int32_t value) {
    m_value = value;
    m_held = true;
    return m_file && m_file->WriteInt(Text(m_section), Text(m_key), value);
}

// Works like MProfileInt, but goes through the file object's GetLong and WriteLong.
MProfileLong::MProfileLong(MIniFile* file, const char* section, const char* key, int32_t defaultValue)
    : MProfileValue(file, section, key), m_value(defaultValue) {}
MProfileLong::MProfileLong(MIniFile* file, int sectionId, int keyId, int32_t defaultValue)
    : MProfileValue(file, sectionId, keyId), m_value(defaultValue) {}
MProfileLong::~MProfileLong() = default;

int32_t MProfileLong::Get() {
    if (!m_held) {
        if (m_file) m_value = m_file->GetLong(Text(m_section), Text(m_key), m_value);
        m_held = true;
    }
    return m_value;
}

bool MProfileLong::Set(int32_t value) {
    m_value = value;
    m_held = true;
    return m_file && m_file->WriteLong(Text(m_section), Text(m_key), value);
}

// ---------------------------------------------------------------- list

MProfileList::MProfileList(MIniFile* file, const char* section, const char* keyPrefix)
    : m_file(file), m_section(section), m_prefix(keyPrefix) {}
MProfileList::MProfileList(MIniFile* file, int sectionId, const char* keyPrefix) : m_file(file), m_prefix(keyPrefix) {
    if (sectionId) m_section.LoadString(sectionId);
}
MProfileList::~MProfileList() = default;

MStringArray* MProfileList::Get() const {
    // Without a file the caller still gets a new, empty array rather than null.
    if (!m_file) return new MStringArray();
    return m_file->GetValues(Text(m_section), nullptr, true);
}

bool MProfileList::Set(const MArray* array) const {
    if (!m_file) return false;
    // One write replaces the whole section, so a reader never sees half a list.
    std::vector<MProfileEntry> entries;
    // A null array adds no entries and so ends in the same branch as an empty one, which deletes
    // the section.
    if (array) {
        for (int i = 0; i < array->GetSize(); ++i) {
            const MObject* o = array->GetAt(i);
            if (o == nullptr) continue;
            const MString* s = dynamic_cast<const MString*>(o);
            // The number is the element's index, not a running count: "a", null, "b" without a
            // prefix become 0=a and 2=b. A non-null element that is not an MString is written as
            // an empty text, so it keeps its key.
            entries.emplace_back(m_prefix.ToStdString() + std::to_string(i), s ? s->ToStdString() : std::string());
        }
    }
    std::string path = m_file->GetFullPath();
    // Checked before either section call, because both need a path and a section name to know what
    // to replace or delete.
    if (path.empty() || m_section.IsEmpty()) return false;
    if (entries.empty()) return DeleteProfileSection(path, m_section.View());
    return ReplaceProfileSection(path, m_section.View(), entries);
}

// ---------------------------------------------------------------- font

MProfileFont::MProfileFont(MIniFile* file, const char* section, const char* key) : MProfileString(file, section, key) {}
MProfileFont::MProfileFont(MIniFile* file, int sectionId, int keyId) : MProfileString(file, sectionId, keyId) {}
MProfileFont::~MProfileFont() = default;

// Leaves m_held alone, so clearing the members does not by itself cause a new read; SetSection
// drops the flag for that.
void MProfileFont::Reset() {
    m_value = "";
    m_style = "";
    m_pointSize = 0;
    m_color = 0;
    m_font = MLogFont();
}

void MProfileFont::Read() {
    // Must be tested before the call to Get, which sets the flag itself. After Assign the flag is
    // already set, so the members given there are not parsed again from the text.
    if (m_held) return;
    MProfileString::Get();  // holds the text
    // The members are cleared before the empty check, so an empty value gives a zeroed font
    // instead of leftovers from an earlier read.
    m_style = "";
    m_pointSize = 0;
    m_color = 0;
    m_font = MLogFont();
    if (m_value.IsEmpty()) return;
    MStringArray fields;
    fields.SplitQuotedFields(m_value.GetText(), ',', false);
    // These tables fix the field order: 0 to 4 are the 32-bit members and 5 to 12 the byte
    // members, followed by face (13), colour (14), style (15) and point size (16). A change here
    // needs the same change in BuildText.
    int32_t* ints[5] = {&m_font.lfHeight, &m_font.lfWidth, &m_font.lfEscapement, &m_font.lfOrientation, &m_font.lfWeight};
    uint8_t* bytes[8] = {&m_font.lfItalic,        &m_font.lfUnderline,     &m_font.lfStrikeOut, &m_font.lfCharSet,
                         &m_font.lfOutPrecision, &m_font.lfClipPrecision, &m_font.lfQuality,   &m_font.lfPitchAndFamily};
    for (int i = 0; i < 5; ++i) *ints[i] = FieldNumber(fields, i);
    for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<uint8_t>(FieldNumber(fields, 5 + i) & 0xFF);
    // Without fill the name is cut to at most 31 bytes, so lfFaceName stays terminated and
    // GetFaceName can return it as a C string.
    if (const MString* face = fields.GetStringAt(13)) CopyName(m_font.lfFaceName, sizeof m_font.lfFaceName, face->View(), false);
    m_color = static_cast<MColorRef>(FieldNumber(fields, 14));
    if (const MString* style = fields.GetStringAt(15)) m_style = *style;
    m_pointSize = FieldNumber(fields, 16);
}

const MLogFont& MProfileFont::GetLogFont() {
    Read();
    return m_font;
}
const char* MProfileFont::GetFaceName() {
    Read();
    return m_font.lfFaceName;
}
const MString& MProfileFont::GetStyleName() {
    Read();
    return m_style;
}
MColorRef MProfileFont::GetColor() {
    Read();
    return m_color;
}
int32_t MProfileFont::GetPointSize() {
    Read();
    return m_pointSize;
}
int MProfileFont::IsSet() {
    Read();
    return m_value.GetLength();
}

std::string MProfileFont::BuildText(const MLogFont& f, MColorRef color, const char* style, int32_t pointSize) {
    // One byte longer than the field, so the copy ends in a zero even when all 32 bytes of the
    // face name are in use.
    char face[sizeof f.lfFaceName + 1] = {};
    std::memcpy(face, f.lfFaceName, sizeof f.lfFaceName);
    char head[256];
    // For height -12, weight 400, charset 1, the other numbers 0, face Arial, colour 255, style
    // Bold and 9 points, the finished text is -12,0,0,0,400,0,0,0,1,0,0,0,0,"Arial",255,Bold,9.
    std::snprintf(head, sizeof head, "%d,%d,%d,%d,%d,%u,%u,%u,%u,%u,%u,%u,%u,", f.lfHeight, f.lfWidth, f.lfEscapement,
                  f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                  f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily);
    std::string text = head;
    // The quotes keep a comma inside the face name from being taken for a field separator when
    // Read splits the text.
    text += '"';
    text += face;
    text += '"';
    // Written as a signed number; Read casts it back, so 0xFF000000 is stored as -16777216 and
    // returns unchanged.
    text += "," + std::to_string(static_cast<int32_t>(color)) + ",";
    text += style ? style : "";
    text += "," + std::to_string(pointSize);
    return text;
}

void MProfileFont::Assign(const MLogFont& font, MColorRef color, const char* style, int32_t pointSize) {
    m_font = font;
    // Forces a terminator into the copy before BuildText uses it, so the member and the text carry
    // the same face name.
    m_font.lfFaceName[sizeof m_font.lfFaceName - 1] = 0;
    m_color = color;
    m_style = style;
    m_pointSize = pointSize;
    m_value = BuildText(m_font, color, style, pointSize);
    // Marks the members as current; otherwise the next getter would read the file and overwrite
    // them.
    m_held = true;
}

bool MProfileFont::Set(const MLogFont& font, MColorRef color, const char* style, int32_t pointSize) {
    Assign(font, color, style, pointSize);
    return Save();
}

bool MProfileFont::Save() {
    if (!m_file) return false;
    // The held text is the one last read or built by Assign; it is not rebuilt from the members
    // here.
    return m_file->WriteString(Text(m_section), Text(m_key), m_held ? m_value.GetText() : "");
}

bool MProfileFont::Clear() {
    m_held = false;
    if (!m_file) return false;
    return m_file->WriteString(Text(m_section), Text(m_key), "");
}

void MProfileFont::SetSection(const char* section, bool reset) {
    m_section = section;
    if (reset) {
        m_held = false;
        // Also empties m_value, which the next read passes as its fallback. Otherwise a key absent
        // from the new section could bring back the old section's font.
        Reset();
    }
}

// ---------------------------------------------------------------- printer settings

MProfileDevMode::MProfileDevMode(MIniFile* file, const char* section, const char* key)
    : m_image{}, m_file(file), m_section(section), m_key(key) {}
MProfileDevMode::MProfileDevMode(MIniFile* file, int sectionId, int keyId) : m_image{}, m_file(file) {
    if (sectionId) m_section.LoadString(sectionId);
    if (keyId) m_key.LoadString(keyId);
}
MProfileDevMode::~MProfileDevMode() = default;

void MProfileDevMode::Read() {
    if (m_held) return;
    m_image = MDevMode{};
    if (m_file) {
        MStringHandle s(m_file->GetString(Text(m_section), Text(m_key), ""));
        m_value = *s;
    }
    // Returning with m_held still false is how GetDevModeHandle learns that nothing is stored. It
    // also means that the next call asks the file again.
    if (m_value.IsEmpty()) return;
    MStringArray fields;
    fields.SplitQuotedFields(m_value.GetText(), ',', false);
    // With fill the device name may take all 32 bytes and then has no terminator, unlike a font's
    // face name.
    if (const MString* name = fields.GetStringAt(0)) CopyName(m_image.dmDeviceName, sizeof m_image.dmDeviceName, name->View(), true);
    m_image.dmSpecVersion = static_cast<uint16_t>(FieldNumber(fields, 1));
    m_image.dmDriverVersion = static_cast<uint16_t>(FieldNumber(fields, 2));
    m_image.dmDriverExtra = static_cast<uint16_t>(FieldNumber(fields, 3));
    m_image.dmFields = static_cast<uint32_t>(FieldNumber(fields, 4));
    int16_t* shorts[12] = {&m_image.dmOrientation, &m_image.dmPaperSize,    &m_image.dmPaperLength,  &m_image.dmPaperWidth,
                           &m_image.dmScale,       &m_image.dmCopies,       &m_image.dmDefaultSource, &m_image.dmPrintQuality,
                           &m_image.dmColor,       &m_image.dmDuplex,       &m_image.dmYResolution,   &m_image.dmTTOption};
    // Fields 5 to 16 fill the twelve members from dmOrientation to dmTTOption. Members after
    // dmTTOption have no field in the text and keep the zeros set above.
    for (int i = 0; i < 12; ++i) *shorts[i] = static_cast<int16_t>(FieldNumber(fields, 5 + i));
    // dmSize comes last in the text although it precedes dmDriverExtra in the struct, so the field
    // numbers cannot be taken from the member order.
    m_image.dmSize = static_cast<uint16_t>(FieldNumber(fields, 17));
    m_held = true;
}

std::vector<unsigned char> MProfileDevMode::GetDevModeHandle() {
    Read();
    if (!m_held) return {};
    // Stored in the image itself, so the copied block carries the corrected size too.
    if (m_image.dmSize == 0) m_image.dmSize = kImageSize;
    // With dmSize 148 and dmDriverExtra 100 the block has 248 bytes: the image, then 100 zeros in
    // place of the driver's data. The sum is formed in size_t, so two large 16-bit values do not
    // wrap.
    size_t size = size_t(m_image.dmSize) + m_image.dmDriverExtra;
    // A smaller block could not take the 148 bytes copied below.
    if (size < static_cast<size_t>(kImageSize)) return {};
    std::vector<unsigned char> block(size, 0);
    std::memcpy(block.data(), &m_image, kImageSize);
    return block;
}

std::string MProfileDevMode::BuildText(const MDevMode& d) {
    // The extra byte ends the name for snprintf even when dmDeviceName is filled to its last byte.
    char name[sizeof d.dmDeviceName + 1] = {};
    std::memcpy(name, d.dmDeviceName, sizeof d.dmDeviceName);
    char text[512];
    // Eighteen fields in the order Read expects, with the name quoted so that it may contain
    // commas. dmFields goes out as a signed number and Read casts it back to the same bits.
    std::snprintf(text, sizeof text, "\"%s\",%u,%u,%u,%ld,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u", name, d.dmSpecVersion,
                  d.dmDriverVersion, d.dmDriverExtra, static_cast<long>(static_cast<int32_t>(d.dmFields)), d.dmOrientation,
                  d.dmPaperSize, d.dmPaperLength, d.dmPaperWidth, d.dmScale, d.dmCopies, d.dmDefaultSource,
                  d.dmPrintQuality, d.dmColor, d.dmDuplex, d.dmYResolution, d.dmTTOption, d.dmSize);
    return text;
}

bool MProfileDevMode::Assign(const MDevMode* devMode) {
    m_value = devMode ? BuildText(*devMode) : std::string();
    m_held = true;
    return m_file && m_file->WriteString(Text(m_section), Text(m_key), m_value.GetText());
}

bool MProfileDevMode::SetFromHandle(const std::vector<unsigned char>* block) {
    // The size check must come before the copy, which reads a full 148 bytes.
    if (block == nullptr || block->size() < static_cast<size_t>(kImageSize)) return Assign(nullptr);
    MDevMode d;
    // Copied rather than cast, since a byte vector holds no MDevMode object to point at. Driver
    // data behind the image is dropped here.
    std::memcpy(&d, block->data(), kImageSize);
    return Assign(&d);
}

bool MProfileDevMode::Clear() {
    m_held = false;
    return m_file && m_file->WriteString(Text(m_section), Text(m_key), "");
}

// ---------------------------------------------------------------- window position

MProfileWindowPos::MProfileWindowPos(MIniFile* file, const char* section) : m_file(file), m_section(section) {}
MProfileWindowPos::MProfileWindowPos(MIniFile* file, int sectionId) : m_file(file) {
    if (sectionId) m_section.LoadString(sectionId);
}
MProfileWindowPos::~MProfileWindowPos() = default;

int MProfileWindowPos::GetLeft(const MScreenMetrics& screen) const {
    if (!m_file) return kNotSet;
    int v = m_file->GetInt(Text(m_section), "Left", kNotSet);
    // With a scroll bar width of 17 and a screen width of 1920, values from -17 to 1919 are
    // returned as stored.
    if (v == kNotSet || (v >= -screen.verticalScrollBarWidth && v < screen.width)) return v;
    return kNotSet;
}

int MProfileWindowPos::GetTop(const MScreenMetrics& screen) const {
    if (!m_file) return kNotSet;
    int v = m_file->GetInt(Text(m_section), "Top", kNotSet);
    // The upper margin is the caption height: with 23 and a screen height of 1080, values from -23
    // to 1079 pass.
    if (v == kNotSet || (v >= -screen.captionHeight && v < screen.height)) return v;
    return kNotSet;
}

bool MProfileWindowPos::SaveLeft(const MWindowPlacement& window, const MScreenMetrics& screen) const {
    if (!m_file || window.minimized || window.maximized) return false;
    // Only the far side is checked when writing: on a 1920 wide screen a left of 1920 is stored as
    // kNotSet, while -500 is stored as it is and turned into kNotSet by GetLeft.
    return m_file->WriteInt(Text(m_section), "Left", window.left >= screen.width ? kNotSet : window.left);
}

bool MProfileWindowPos::SaveTop(const MWindowPlacement& window, const MScreenMetrics& screen) const {
    // A minimised or maximised window leaves the stored value untouched, so the last normal
    // position survives.
    if (!m_file || window.minimized || window.maximized) return false;
    return m_file->WriteInt(Text(m_section), "Top", window.top >= screen.height ? kNotSet : window.top);
}
