#pragma once
// Text inside the program is UTF-8. Files of the older formats are Windows-1252, and the
// "OEM" settings mean code page 437 or 850; these functions convert at that boundary.
//
// Every byte of the three code pages reads as a character: the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the control characters of the same number,
// and those characters write back as the same bytes, so old files go through unchanged.
#include <string>
#include <string_view>

enum class MCodePage { kWindows1252 = 1252, kOem437 = 437, kOem850 = 850 };

// Bytes of the code page -> UTF-8.
std::string CodePageToUtf8(std::string_view bytes, MCodePage codePage);

// UTF-8 -> bytes of the code page. A character the code page lacks (or a byte that is not
// valid UTF-8) becomes '?', and *lossless (when given) is set to false; it is true otherwise.
std::string Utf8ToCodePage(std::string_view utf8, MCodePage codePage, bool* lossless = nullptr);

// True when every character of the text has a byte in the code page (and the text is valid
// UTF-8), so converting loses nothing.
bool FitsCodePage(std::string_view utf8, MCodePage codePage);

// The Windows-1252 forms, for brevity at the many call sites.
inline std::string Cp1252ToUtf8(std::string_view bytes) {
    return CodePageToUtf8(bytes, MCodePage::kWindows1252);
}
inline std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr) {
    return Utf8ToCodePage(utf8, MCodePage::kWindows1252, lossless);
}
inline bool FitsWindows1252(std::string_view utf8) {
    return FitsCodePage(utf8, MCodePage::kWindows1252);
}

// Strict UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Text read from a file of unknown encoding: a UTF-8 signature is dropped and the rest taken
// as UTF-8; without one, valid UTF-8 is taken as it is and anything else as Windows-1252.
std::string DecodeTextBytes(std::string_view bytes);
