#pragma once
// Case rules, lengths and cuts for UTF-8 text. Letters beyond ASCII (Latin, Greek, Cyrillic and the rest that the
// C library's Unicode tables know) fold too; bytes that are not valid UTF-8 pass through
// unchanged and compare as themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string Utf8ToUpper(std::string_view text);
std::string Utf8ToLower(std::string_view text);

// Compares code point by code point after folding both sides to upper case:
// <0, 0 or >0. Upper case folding is what the indexes use, so "[" sorts after "Z".
int Utf8CompareNoCase(std::string_view a, std::string_view b);
// A hash of the text as Utf8CompareNoCase sees it: texts it finds equal hash alike.
uint64_t Utf8HashNoCase(std::string_view text);

// Number of code points (an invalid byte counts as one).
size_t Utf8Length(std::string_view text);

// Cuts to a length. A limit counts code points (or bytes, where a buffer's room is the limit),
// but a cut ends between two letters as a reader sees them (extended grapheme clusters, as ICU's
// character break iterator finds them: a letter with its combining marks, an Indic consonant
// with its virama and the consonant after it, a flag's pair of regional indicators, emoji joined
// by ZWJ, a Hangul syllable of jamo): a letter that does not fit whole is left out whole. A cut
// looks at the text around it, so it is made on the whole text, never on a piece already cut.
// Bytes that are not UTF-8 are read as replacement characters, one for each longest piece of a
// character (a lone byte, a sequence cut short).

// The byte length of the longest prefix of `text` holding at most `maxChars` code points and
// at most `maxBytes` bytes that ends between two letters.
size_t Utf8PrefixBytes(std::string_view text, size_t maxChars, size_t maxBytes = SIZE_MAX);

// The byte length of the longest prefix of at most `maxBytes` bytes that ends between two
// letters (a limit given in bytes: a buffer's room).
size_t Utf8FitBytes(std::string_view text, size_t maxBytes);

// Copies `text` into a field of `room` bytes (room > 0): as many whole letters as fit in
// room - 1 bytes, then zeros to the field's end. Returns the number of bytes copied.
size_t Utf8CopyField(char* dest, size_t room, std::string_view text);

// Where the letter holding byte `pos` begins: `pos` itself when one begins there (or at or past
// the end). Looks back only as far as the letter reaches.
size_t Utf8LetterStart(std::string_view text, size_t pos);

// Where each letter of `text` begins, in order, then the text's end: {0} for an empty text.
std::vector<size_t> Utf8LetterBounds(std::string_view text);

// The number of letters of `text` as a reader counts them (what Utf8LetterBounds divides it in).
size_t Utf8LetterCount(std::string_view text);

// Positions for taking a text apart (not cuts to a length): code points, whatever follows.

// Where code point number `chars` (from 0) begins: the byte length of the first `chars` code
// points, or the text's size when it has no more.
size_t Utf8CharOffset(std::string_view text, size_t chars);

// Where the character holding byte `pos` begins: `pos` itself when a character begins there (or
// at or past the end). A byte that is not part of valid UTF-8 is a character of its own.
size_t Utf8CharStart(std::string_view text, size_t pos);

// The first character of `text`, whole (empty for an empty text).
std::string_view Utf8FirstChar(std::string_view text);

// Decodes one code point at `pos`, advancing `pos`; an invalid byte decodes as itself
// (0x80..0xFF) and advances by one.
char32_t Utf8Decode(std::string_view text, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);
