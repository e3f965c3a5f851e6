#pragma once
// Setting objects: each names one value of an INI file (file object, section, key, default),
// reads it from the file at the first Get and serves the held value afterwards, and writes a
// Set to the file at once. Nothing is written when an object ends. Section and key are given
// as texts or as string-table ids.
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

// The common head: file, section, key and the held flag.
class MProfileValue {
public:
    MProfileValue(MIniFile* file, const char* section, const char* key);
    MProfileValue(MIniFile* file, int sectionId, int keyId);
    virtual ~MProfileValue();
    MProfileValue(const MProfileValue&) = delete;
    MProfileValue& operator=(const MProfileValue&) = delete;

    bool IsHeld() const { return m_held; }
    const MString& GetSection() const { return m_section; }
    const MString& GetKey() const { return m_key; }

protected:
    MIniFile* m_file;
    MString m_section;
    MString m_key;
    bool m_held = false;
};

class MProfileString : public MProfileValue {
public:
    MProfileString(MIniFile* file, const char* section, const char* key, const char* defaultText = nullptr);
    MProfileString(MIniFile* file, int sectionId, int keyId, const char* defaultText = nullptr);
    ~MProfileString() override;

    const MString& Get();
    int GetLength() { return Get().GetLength(); }
    bool Set(const char* text);

protected:
    MString m_value;
};

class MProfileBool : public MProfileValue {
public:
    MProfileBool(MIniFile* file, const char* section, const char* key, bool defaultValue = false);
    MProfileBool(MIniFile* file, int sectionId, int keyId, bool defaultValue = false);
    ~MProfileBool() override;

    bool Get();
    bool Set(bool value);
    // A new default: the next Get reads the file again with it. Writes nothing.
    void SetDefault(bool value);

private:
    bool m_value;
};

class MProfileInt : public MProfileValue {
public:
    MProfileInt(MIniFile* file, const char* section, const char* key, int32_t defaultValue = 0);
    MProfileInt(MIniFile* file, int sectionId, int keyId, int32_t defaultValue = 0);
    ~MProfileInt() override;

    int32_t Get();
    bool Set(int32_t value);

private:
    int32_t m_value;
};

class MProfileLong : public MProfileValue {
public:
    MProfileLong(MIniFile* file, const char* section, const char* key, int32_t defaultValue = 0);
    MProfileLong(MIniFile* file, int sectionId, int keyId, int32_t defaultValue = 0);
    ~MProfileLong() override;

    int32_t Get();
    bool Set(int32_t value);

private:
    int32_t m_value;
};

// A whole section as a list: keys "0", "1", ... (after an optional key prefix when written).
class MProfileList {
public:
    MProfileList(MIniFile* file, const char* section, const char* keyPrefix = "");
    MProfileList(MIniFile* file, int sectionId, const char* keyPrefix = "");
    ~MProfileList();
    MProfileList(const MProfileList&) = delete;
    MProfileList& operator=(const MProfileList&) = delete;

    // A new array with the values of all all-digit keys, in file order.
    MStringArray* Get() const;
    // Replaces the section: every non-null element under prefix + its index (null elements
    // leave gaps in the numbering; empty texts are written).
    bool Set(const MArray* array) const;

private:
    MIniFile* m_file;
    MString m_section;
    MString m_prefix;
};

// A font as the font dialog describes it.
struct MLogFont {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};  // UTF-8, terminated
};

// A colour as 0x00BBGGRR.
using MColorRef = uint32_t;

// A font setting: one line "height,width,escapement,orientation,weight,italic,underline,
// strikeout,charset,outprecision,clipprecision,quality,pitchandfamily,"face",colour,style,points".
class MProfileFont : public MProfileString {
public:
    MProfileFont(MIniFile* file, const char* section, const char* key);
    MProfileFont(MIniFile* file, int sectionId, int keyId);
    ~MProfileFont() override;

    const MLogFont& GetLogFont();
    const char* GetFaceName();
    const MString& GetStyleName();
    MColorRef GetColor();
    int32_t GetPointSize();
    // After the read: nonzero (the stored text's length) when a font is stored.
    int IsSet();

    // Change the member only.
    void SetStyleName(const char* style) { m_style = style; }
    void SetColor(MColorRef color) { m_color = color; }
    void SetPointSize(int32_t size) { m_pointSize = size; }

    // Sets every member and builds the value text; Assign writes nothing, Set writes it.
    void Assign(const MLogFont& font, MColorRef color, const char* style, int32_t pointSize);
    bool Set(const MLogFont& font, MColorRef color, const char* style, int32_t pointSize);
    // Writes the held text, or an empty value when nothing is held.
    bool Save();
    // Writes an empty value and forgets what was held.
    bool Clear();
    // Moves to another section; with `reset` the members are cleared and the next read goes to
    // the file.
    void SetSection(const char* section, bool reset);
    void Reset();

    // The value text of a font (exposed for the callers that show or compare it).
    static std::string BuildText(const MLogFont& font, MColorRef color, const char* style, int32_t pointSize);

private:
    void Read();
    MString m_style;
    int32_t m_pointSize = 0;
    MColorRef m_color = 0;
    MLogFont m_font;
};

// The printer settings image: the public part of the platform's DEVMODE (148 bytes).
struct MDevMode {
    char dmDeviceName[32];
    uint16_t dmSpecVersion;
    uint16_t dmDriverVersion;
    uint16_t dmSize;
    uint16_t dmDriverExtra;
    uint32_t dmFields;
    int16_t dmOrientation;
    int16_t dmPaperSize;
    int16_t dmPaperLength;
    int16_t dmPaperWidth;
    int16_t dmScale;
    int16_t dmCopies;
    int16_t dmDefaultSource;
    int16_t dmPrintQuality;
    int16_t dmColor;
    int16_t dmDuplex;
    int16_t dmYResolution;
    int16_t dmTTOption;
    int16_t dmCollate;
    char dmFormName[32];
    uint16_t dmLogPixels;
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFlags;
    uint32_t dmDisplayFrequency;
    uint32_t dmICMMethod;
    uint32_t dmICMIntent;
    uint32_t dmMediaType;
    uint32_t dmDitherType;
    uint32_t dmReserved1;
    uint32_t dmReserved2;
};
static_assert(sizeof(MDevMode) == 148, "the printer settings image is 148 bytes");

// Printer settings: one line of the image's members ("device",spec,driver,extra,fields,
// orientation, ..., ttoption,size). The driver's private data is not kept.
class MProfileDevMode {
public:
    static constexpr int kImageSize = 148;

    MProfileDevMode(MIniFile* file, const char* section, const char* key);
    MProfileDevMode(MIniFile* file, int sectionId, int keyId);
    ~MProfileDevMode();
    MProfileDevMode(const MProfileDevMode&) = delete;
    MProfileDevMode& operator=(const MProfileDevMode&) = delete;

    // The stored settings as a new block of dmSize + dmDriverExtra zero-filled bytes starting
    // with the image (a dmSize of 0 counts as 148); empty when nothing is stored or that size
    // is below 148.
    std::vector<unsigned char> GetDevModeHandle();
    // Builds the text from the settings (empty for null), holds it and writes it.
    bool Assign(const MDevMode* devMode);
    // The same from a block; a null block, or one too small to hold the image, writes an empty
    // value.
    bool SetFromHandle(const std::vector<unsigned char>* block);
    bool Clear();

    const MDevMode& GetImage() const { return m_image; }
    static std::string BuildText(const MDevMode& devMode);

private:
    void Read();
    MDevMode m_image;
    MIniFile* m_file;
    MString m_section;
    MString m_key;
    bool m_held = false;
    MString m_value;
};

// What a window position setting needs to know of the screen and the window.
struct MScreenMetrics {
    int width = 0;
    int height = 0;
    int verticalScrollBarWidth = 0;
    int captionHeight = 0;
};
struct MWindowPlacement {
    int left = 0;
    int top = 0;
    bool minimized = false;
    bool maximized = false;
};

// A window's position: the keys "Left" and "Top" of a section; INT_MIN = not set or off the
// screen.
class MProfileWindowPos {
public:
    static constexpr int kNotSet = INT_MIN;

    MProfileWindowPos(MIniFile* file, const char* section);
    MProfileWindowPos(MIniFile* file, int sectionId);
    ~MProfileWindowPos();
    MProfileWindowPos(const MProfileWindowPos&) = delete;
    MProfileWindowPos& operator=(const MProfileWindowPos&) = delete;

    // The stored value when it lies on the screen (left from minus a scroll bar's width, top
    // from minus a caption's height), else kNotSet.
    int GetLeft(const MScreenMetrics& screen) const;
    int GetTop(const MScreenMetrics& screen) const;
    // Nothing for a minimised or maximised window; an edge at or past the screen's far side is
    // written as kNotSet.
    bool SaveLeft(const MWindowPlacement& window, const MScreenMetrics& screen) const;
    bool SaveTop(const MWindowPlacement& window, const MScreenMetrics& screen) const;

private:
    MIniFile* m_file;
    MString m_section;
};
