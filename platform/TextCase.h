#pragma once
// Case rules for UTF-8 text. Letters beyond ASCII (Latin, Greek, Cyrillic and the rest that the
// C library's Unicode tables know) fold too; bytes that are not valid UTF-8 pass through
// unchanged and compare as themselves.
#include <string>
#include <string_view>

std::string Utf8ToUpper(std::string_view text);
std::string Utf8ToLower(std::string_view text);

// Compares code point by code point after folding both sides to upper case:
// <0, 0 or >0. Upper case folding is what the indexes use, so "[" sorts after "Z".
int Utf8CompareNoCase(std::string_view a, std::string_view b);

// Number of code points (an invalid byte counts as one).
size_t Utf8Length(std::string_view text);

// The byte length of the longest prefix of `text` holding at most `maxChars` code points;
// never splits a character.
size_t Utf8PrefixBytes(std::string_view text, size_t maxChars);

// Where the character holding byte `pos` begins: `pos` itself when a character begins there (or
// at or past the end). A byte that is not part of valid UTF-8 is a character of its own.
size_t Utf8CharStart(std::string_view text, size_t pos);

// The byte length of the longest prefix of at most `maxBytes` bytes that ends between two
// characters (a limit given in bytes: a buffer's room).
size_t Utf8FitBytes(std::string_view text, size_t maxBytes);

// The first character of `text`, whole (empty for an empty text).
std::string_view Utf8FirstChar(std::string_view text);

// Copies `text` into a field of `room` bytes (room > 0): as many whole characters as fit in
// room - 1 bytes, then zeros to the field's end. Returns the number of bytes copied.
size_t Utf8CopyField(char* dest, size_t room, std::string_view text);

// Decodes one code point at `pos`, advancing `pos`; an invalid byte decodes as itself
// (0x80..0xFF) and advances by one.
char32_t Utf8Decode(std::string_view text, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);
