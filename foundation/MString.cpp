/*
 * Implements a UTF-8 string that owns an exactly sized heap block, or points to one shared empty
 * text while its capacity is 0. Copying assignments go through AssignBytes and in-place appends
 * through AppendBytes; both keep the length, capacity and terminator in step. Joining and
 * ReplaceAt build a new string with GetBuffer, direct writes and ReleaseBuffer, in that order.
 * Mid, Left, Right and Truncate move their byte edges to character borders, while SearchIn
 * compares decoded characters and reports byte positions.
 */
#include "foundation/MString.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <iterator>
#include <vector>

#include "platform/TextCase.h"
#include "resources/ResourceData.h"

namespace {

MObject* CreateString() { return new MString(); }

// Guards the narrowing from size_t to int: a longer text would otherwise turn into a wrong or
// negative length before the buffer code sees it.
int CheckedLength(size_t n) {
    if (n > static_cast<size_t>(MString::kMaxLength)) ThrowMemoryException();
    return static_cast<int>(n);
}

int TextLength(const char* text) { return text ? CheckedLength(std::strlen(text)) : 0; }

// Letters and digits by Unicode, through the C.UTF-8 tables without touching the process locale.
bool IsAlphaNumeric(char32_t cp) {
    // Setting bit 0x20 maps A-Z onto a-z, so one range test covers both cases: 'A' (0x41) becomes
    // 0x61. The neighbours '@' and '[' become 0x60 and 0x7B and stay outside the range.
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    // Created once, on the first non-ASCII character, and kept for the whole run. Two spellings of
    // the locale name are tried; when neither exists, loc is null and non-ASCII characters count
    // as neither letters nor digits. The limit of 0x10FFFF below also keeps raw-byte values away
    // from iswalnum_l.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc && cp <= 0x10FFFF && iswalnum_l(static_cast<wint_t>(cp), loc);
}

// Marks a byte that is not valid UTF-8, so it matches only the same raw byte.
constexpr char32_t kRawByte = 0x110000;

// The character at `pos` as a comparable value (upper-cased unless `keepCase`), advancing pos.
char32_t NextCharacter(std::string_view text, size_t& pos, bool fold) {
    size_t start = pos;
    char32_t cp = Utf8Decode(text, pos);
    // A valid character from 0x80 up takes at least two bytes in UTF-8, so an advance of one byte
    // with such a value means a stray byte. Adding kRawByte moves it past the Unicode range: 0xE9
    // becomes 0x1100E9 and cannot match a real é.
    if (pos - start == 1 && cp >= 0x80) return kRawByte + cp;
    if (!fold) return cp;
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    // The capital may have another byte count than the source character. It is decoded with its
    // own index p, so pos still advances by the source's bytes. Just the first character of the
    // upper-cased text is compared.
    std::string upper = Utf8ToUpper(text.substr(start, pos - start));
    size_t p = 0;
    return Utf8Decode(upper, p);
}

// The character that ends just before byte `pos` (not a letter when there is none).
char32_t CharacterBefore(std::string_view text, size_t pos) {
    // UTF-8 has no backward decoding, so this steps back over continuation bytes (10xxxxxx), at
    // most four bytes in all, and decodes forward from there. If that decoding does not end
    // exactly at pos, the bytes form no whole character and the last one is taken as a raw byte.
    size_t back = pos;
    for (int k = 0; k < 4 && back > 0; ++k) {
        --back;
        if ((static_cast<unsigned char>(text[back]) & 0xC0) != 0x80) break;
    }
    size_t p = back;
    char32_t cp = NextCharacter(text, p, false);
    if (p == pos) return cp;
    return kRawByte + static_cast<unsigned char>(text[pos - 1]);
}

}  // namespace

// The address serves as the mark for "owns nothing": the code compares m_text with it before
// freeing, and before writing a terminator where the string may be empty.
char MString::s_emptyText[1] = {'\0'};

M_IMPLEMENT_RUNTIME_CLASS(MString, MObject, 0, CreateString)

constinit const MString theEmptyString;

// ---------------------------------------------------------------------------------------------
// Buffer management

void MString::FreeBuffer() noexcept {
    // The shared text is static storage and must never reach free. Resetting all three fields
    // leaves a valid empty string, so callers that need the old length save it first.
    if (m_text != s_emptyText) std::free(m_text);
    m_text = s_emptyText;
    m_length = 0;
    m_capacity = 0;
}

void MString::Allocate(int n) {
    if (n < 0 || n > kMaxLength) ThrowMemoryException();
    if (n == 0) {
        FreeBuffer();
        return;
    }
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!buffer) ThrowMemoryException();
    FreeBuffer();
    m_text = buffer;
    m_text[0] = '\0';
    m_capacity = n;
}

void MString::AssignBytes(const char* bytes, int n) {
    if (n < 0 || n > kMaxLength) ThrowMemoryException();
    if (n == 0) {
        // Keep an owned buffer for reuse, as a later assignment may fit it. The shared empty
        // text is never written: strings on other threads read it at the same time.
        m_length = 0;
        if (m_text != s_emptyText) m_text[0] = '\0';
        return;
    }
    // The new block is filled before the old one is freed, because `bytes` may point into this
    // string's own text. The same order leaves the string unchanged when malloc fails. A block
    // that is large enough is reused and not shrunk.
    if (m_capacity < n) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (!buffer) ThrowMemoryException();
        std::memcpy(buffer, bytes, n);
        FreeBuffer();
        m_text = buffer;
        m_capacity = n;
    } else {
        // memmove, since the source may overlap the buffer, as when a string is assigned a later
        // part of its own text.
        std::memmove(m_text, bytes, n);
    }
    m_length = n;
    m_text[n] = '\0';
}

void MString::AppendBytes(const char* bytes, int n) {
    if (n <= 0) return;
    // Written as a subtraction so that the sum cannot overflow an int. With a length of
    // 0x7FFFFFFC, one more byte gives exactly kMaxLength and passes; two more throw.
    if (m_length >= 0x7FFFFFFE - n) ThrowMemoryException();
    int total = m_length + n;
    // Growth is exact, with no spare room, so a loop of small appends copies the text again for
    // each one past the capacity. Calling GetBuffer with the expected size first avoids this.
    if (m_capacity < total) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(total) + 1));
        if (!buffer) ThrowMemoryException();
        std::memcpy(buffer, m_text, m_length);
        std::memcpy(buffer + m_length, bytes, n);  // `bytes` may lie in the old buffer
        if (m_text != s_emptyText) std::free(m_text);
        m_text = buffer;
        m_capacity = total;
    } else {
        std::memmove(m_text + m_length, bytes, n);
    }
    m_length = total;
    m_text[total] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Construction and assignment

MString::MString(const MString& other) : MString() { AssignBytes(other.m_text, other.m_length); }

// Takes over the block and leaves the source as a valid empty string, so its destructor does not
// free the buffer a second time.
MString::MString(MString&& other) noexcept
    : MObject(), m_text(other.m_text), m_length(other.m_length), m_capacity(other.m_capacity) {
    other.m_text = s_emptyText;
    other.m_length = 0;
    other.m_capacity = 0;
}

// Delegating to MString() first gives the fields valid values, which AssignBytes needs when it
// reads m_capacity and may free the old buffer.
MString::MString(const char* text) : MString() { AssignBytes(text, TextLength(text)); }

// Copies by count, without looking for a terminator, so the text may contain 0 bytes. A null text
// or a length of 0 or less gives the empty string.
MString::MString(const char* text, int length) : MString() {
    if (text && length > 0) AssignBytes(text, length);
}

MString::MString(std::string_view text) : MString() {
    AssignBytes(text.data(), CheckedLength(text.size()));
}

MString::MString(int id) : MString() { LoadString(id); }

MString::MString(unsigned id) : MString() { LoadString(static_cast<int>(id)); }

MString::~MString() { FreeBuffer(); }

MString& MString::operator=(const MString& other) {
    if (this != &other) AssignBytes(other.m_text, other.m_length);
    return *this;
}

MString& MString::operator=(MString&& other) noexcept {
    // Without this test a move onto itself would free the buffer and then leave the string empty.
    if (this != &other) {
        FreeBuffer();
        m_text = other.m_text;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_text = s_emptyText;
        other.m_length = 0;
        other.m_capacity = 0;
    }
    return *this;
}

MString& MString::operator=(const char* text) {
    AssignBytes(text, TextLength(text));
    return *this;
}

MString& MString::operator=(std::string_view text) {
    AssignBytes(text.data(), CheckedLength(text.size()));
    return *this;
}

MString& MString::operator=(char character) {
    AssignBytes(&character, character ? 1 : 0);
    return *this;
}

bool MString::LoadString(int id) {
    const char* text = FindResourceString(id);
    if (!text) return false;
    std::string_view all(text);
    AssignBytes(text, static_cast<int>(Utf8PrefixBytes(all, kMaxLoadChars)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Concatenation

MString& MString::operator+=(const MString& other) {
    AppendBytes(other.m_text, other.m_length);
    return *this;
}

MString& MString::operator+=(const char* text) {
    AppendBytes(text, TextLength(text));
    return *this;
}

MString& MString::operator+=(std::string_view text) {
    AppendBytes(text.data(), CheckedLength(text.size()));
    return *this;
}

MString& MString::operator+=(char character) {
    if (character) AppendBytes(&character, 1);
    return *this;
}

namespace {
// Allocates once for both parts. The tests on na and nb keep memcpy away from a null text, whose
// length is 0. When both are empty, GetBuffer(0) returns the shared text and nothing is written to
// it.
MString Join(const char* a, int na, const char* b, int nb) {
    if (na > MString::kMaxLength - nb) ThrowMemoryException();
    MString result;
    char* buffer = result.GetBuffer(na + nb);
    if (na) std::memcpy(buffer, a, na);
    if (nb) std::memcpy(buffer + na, b, nb);
    result.ReleaseBuffer(na + nb);
    return result;
}
}  // namespace

MString operator+(const MString& a, const MString& b) {
    return Join(a.m_text, a.m_length, b.m_text, b.m_length);
}

MString operator+(const MString& a, const char* b) {
    return Join(a.m_text, a.m_length, b, TextLength(b));
}

MString operator+(const char* a, const MString& b) {
    return Join(a, TextLength(a), b.m_text, b.m_length);
}

MString operator+(const MString& a, char b) { return Join(a.m_text, a.m_length, &b, b ? 1 : 0); }

// ---------------------------------------------------------------------------------------------
// Comparison and the MObject operations

namespace {
// Sorted arrays compare strings with strings millions of times: the exact class is checked
// first, the full cast only for classes derived from MString.
const MString* AsString(const MObject* object) {
    if (!object) return nullptr;
    if (typeid(*object) == typeid(MString)) return static_cast<const MString*>(object);
    return dynamic_cast<const MString*>(object);
}
}  // namespace

int MString::Compare(const MObject* other) const {
    const MString* s = AsString(other);
    if (!s) return -1;
    // Goes to the text overload, so the order depends on the bytes alone and not on the exact
    // class of either object.
    return Compare(s->m_text);
}

int MString::Compare(const char* text) const {
    if (!text) return -1;
    int r = std::strcmp(m_text, text);  // strcmp compares as unsigned char
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool MString::IsEqual(const MObject* other) const {
    // Stricter than Compare: an object with another class key is unequal even when its text is the
    // same. The length test then spares most of the work for texts that differ in size.
    if (!other || other->GetClassKey() != GetClassKey()) return false;
    const MString* s = AsString(other);
    return s && s->m_length == m_length && Compare(s) == 0;
}

MObject* MString::NewInstance() const {
    // The nothrow form returns null on failure, so that running out of memory is reported through
    // ThrowMemoryException, as elsewhere in this class, and not as std::bad_alloc.
    MString* s = new (std::nothrow) MString();
    if (!s) ThrowMemoryException();
    return s;
}

MObject* MString::Copy(int) const {
    MString* s = new (std::nothrow) MString();
    if (!s) ThrowMemoryException();
    // The assignment allocates and can throw; the new object has no other owner yet and would
    // leak.
    try {
        *s = *this;
    } catch (...) {
        delete s;
        throw;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Parts

// A part's edges fall between characters: an edge inside a character leaves that character
// out of the part, so no part begins or ends with a piece of one.
MString MString::Mid(int start) const {
    if (start < 0 || start >= m_length) return MString();
    const size_t from = CharacterEdgeAfter(start);
    return MString(m_text + from, m_length - static_cast<int>(from));
}

MString MString::Mid(int start, int count) const {
    if (start < 0 || count < 0 || start >= m_length) return MString();
    // Compared by subtraction, so a huge count cannot overflow start + count.
    if (count > m_length - start) count = m_length - start;
    const size_t from = CharacterEdgeAfter(start);
    // The start edge moves forward and the end edge moves back, so they can cross. In "aéb" (é is
    // bytes 1 and 2), Mid(2, 0) has from 3 and an end edge of 1; max makes the part empty instead
    // of giving it a negative length.
    const size_t to = std::max(from, Utf8CharStart(View(), static_cast<size_t>(start + count)));
    return MString(m_text + from, static_cast<int>(to - from));
}

MString MString::Left(int n) const {
    if (n < 0) return MString();
    if (n >= m_length) return *this;
    // The edge moves back to the start of the character it cuts: Left(2) of "aéb" gives "a".
    return MString(m_text, static_cast<int>(Utf8CharStart(View(), static_cast<size_t>(n))));
}

MString MString::Right(int n) const {
    if (n < 0) return MString();
    if (n > m_length) n = m_length;
    // The edge moves forward past a cut character: Right(2) of "aéb" starts at byte 2, inside é,
    // so the result is "b".
    const size_t from = CharacterEdgeAfter(m_length - n);
    return MString(m_text + from, m_length - static_cast<int>(from));
}

size_t MString::CharacterEdgeAfter(int pos) const {
    const auto at = static_cast<size_t>(pos);
    const size_t start = Utf8CharStart(View(), at);
    if (start == at) return at;
    size_t end = start;
    Utf8Decode(View(), end);
    return end;
}

// ---------------------------------------------------------------------------------------------
// Searching

int MString::Find(char character, int start) const {
    if (start < 0 || start > m_length) return -1;
    // The terminator's position is returned directly, whatever `start` is, because memchr below
    // covers just the bytes before it.
    if (character == '\0') return m_length;
    const void* hit = std::memchr(m_text + start, character, m_length - start);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - m_text) : -1;
}

int MString::ReverseFind(char character) const {
    if (character == '\0') return m_length;
    const char* hit = std::strrchr(m_text, character);
    return hit ? static_cast<int>(hit - m_text) : -1;
}

int MString::Find(const char* text, int start) const {
    if (!text || m_length == 0 || start < 0 || start > m_length) return -1;
    size_t hit = View().find(text, start);
    return hit == std::string_view::npos ? -1 : static_cast<int>(hit);
}

int MString::Search(const char* text, int start, bool matchCase, bool wholeWord,
                    bool atStartOnly) const {
    return SearchIn(View(), text, start, matchCase, wholeWord, atStartOnly);
}

int MString::SearchIn(std::string_view hay, const char* text, int start, bool matchCase, bool wholeWord,
                      bool atStartOnly) {
    if (hay.size() > static_cast<size_t>(kMaxLength)) return -1;
    if (!text || start > static_cast<int>(hay.size()) || start < 0) return -1;
    // Differs from Find on empty input: an empty looked-for text matches an empty field at 0, but
    // is not found in a text that has content.
    if (hay.empty()) return *text ? -1 : 0;
    if (!*text) return -1;
    // With exact case and no further conditions, equal characters are equal bytes, so a plain byte
    // search is enough.
    if (matchCase && !wholeWord && !atStartOnly) {
        size_t hit = hay.find(text, static_cast<size_t>(start));
        return hit == std::string_view::npos ? -1 : static_cast<int>(hit);
    }

    // Character by character, so that upper-casing a letter whose capital takes another number
    // of bytes never shifts the reported byte positions. The looked-for text is split once; the
    // text is decoded where a match is tried, without building a copy of it (a find runs this
    // on every field of every record).
    const bool fold = !matchCase;
    std::string_view what(text);
    char32_t inPlace[64];
    std::vector<char32_t> onHeap;
    char32_t* want = inPlace;
    size_t m = 0;
    // Each character takes at least one byte, so the byte count is a sufficient size for the
    // decoded characters. Up to 64 bytes fit on the stack and need no allocation.
    if (what.size() > std::size(inPlace)) {
        onHeap.resize(what.size());
        want = onHeap.data();
    }
    for (size_t p = 0; p < what.size();) want[m++] = NextCharacter(what, p, fold);

    // A plain ASCII character (most of what is stored) is its own value, its capital when
    // folded; others go through the full decoding.
    auto next = [&](size_t& p) -> char32_t {
        const auto byte = static_cast<unsigned char>(hay[p]);
        if (byte >= 0x80) return NextCharacter(hay, p, fold);
        ++p;
        return fold && byte >= 'a' && byte <= 'z' ? char32_t(byte - 32) : char32_t(byte);
    };
    // The scan starts at byte 0 and not at `start`, so that each step lands on a character border.
    // A `start` inside a character therefore takes effect at the next one.
    size_t begin = 0;
    while (begin < hay.size()) {
        size_t end = begin;
        const char32_t first = next(end);
        const size_t nextStart = end;
        if (begin >= static_cast<size_t>(start) && first == want[0]) {
            bool match = true;
            for (size_t k = 1; k < m && match; ++k) {
                // Fewer characters left than looked for: no later start can match either.
                if (end >= hay.size()) return -1;
                match = next(end) == want[k];
            }
            if (match) {
                // The neighbours are decoded without folding and tested on both sides. Looking for
                // the word "cat" in "concat cat", the match at 3 follows an 'n' and is refused;
                // the scan goes on at 4 and returns 7.
                if (wholeWord) {
                    bool before = begin > 0 && IsAlphaNumeric(CharacterBefore(hay, begin));
                    size_t p = end;
                    bool after = end < hay.size() && IsAlphaNumeric(NextCharacter(hay, p, false));
                    if (before || after) {
                        if (atStartOnly) return -1;
                        begin = nextStart;
                        continue;
                    }
                }
                // This is the first acceptable match, so if it is not at 0, a search bound to the
                // start has failed.
                return atStartOnly && begin != 0 ? -1 : static_cast<int>(begin);
            }
        }
        begin = nextStart;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Changing the text

int MString::ReplaceAll(const char* oldText, const char* newText, bool rescan) {
    if (!oldText || !*oldText) return 0;
    if (!newText) newText = "";
    std::string_view oldView(oldText), newView(newText);
    // A new text that holds the old one would be found again forever.
    if (rescan && newView.find(oldView) != std::string_view::npos) rescan = false;

    std::string text;
    try {
        // Works on a copy, so oldText and newText may point into this string, and an exception
        // leaves the original text untouched.
        text.assign(m_text, m_length);
        int count = 0;
        size_t pos = 0;
        while (true) {
            size_t hit = text.find(oldView, pos);
            if (hit == std::string::npos) break;
            if (text.size() - oldView.size() + newView.size() > static_cast<size_t>(kMaxLength))
                ThrowMemoryException();
            text.replace(hit, oldView.size(), newView);
            ++count;
            // With rescan the next search begins at the inserted text, otherwise after it.
            // Replacing "--" by "-" in "a-----b" without rescan gives "a---b" and a count of 2;
            // with rescan it gives "a-b" and a count of 4.
            pos = rescan ? hit : hit + newView.size();
            if (pos > text.size()) break;
        }
        if (count) AssignBytes(text.data(), static_cast<int>(text.size()));
        return count;
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation of the working copy into the exception that the rest of the
        // class throws.
        ThrowMemoryException();
    }
}

int MString::Replace(const char* oldText, const char* newText) {
    if (!oldText || !*oldText) return 0;
    int at = Find(oldText, 0);
    if (at < 0) return 0;
    // Find has just matched oldText here, so the unchecked removal in ReplaceAt takes out exactly
    // those bytes.
    return ReplaceAt(oldText, newText, at);
}

int MString::ReplaceAt(const char* oldText, const char* newText, int position) {
    if (position < 0) return 0;
    int newLength = TextLength(newText);
    if (position >= m_length) {
        AppendBytes(newText, newLength);
        return 1;
    }
    int oldLength = TextLength(oldText);
    // The removed range is clipped at the end of the text: at position 4 of "hello", a three-byte
    // old text removes one byte and leaves a tail of 0.
    if (oldLength > m_length - position) oldLength = m_length - position;
    int tail = m_length - position - oldLength;
    if (position + newLength > kMaxLength - tail) ThrowMemoryException();
    // Assembled in a separate string from head, new text and tail, because newText may point into
    // this one. "hello" with "ll" replaced by "LL!" at 2 needs 2 + 3 + 1 bytes and gives "heLL!o".
    MString result;
    char* buffer = result.GetBuffer(position + newLength + tail);
    std::memcpy(buffer, m_text, position);
    if (newLength) std::memcpy(buffer + position, newText, newLength);
    std::memcpy(buffer + position + newLength, m_text + position + oldLength, tail);
    result.ReleaseBuffer(position + newLength + tail);
    *this = std::move(result);
    return 1;
}

const char* MString::Truncate(int n) {
    if (n < 0 || n > m_length) return nullptr;
    n = static_cast<int>(Utf8CharStart(View(), static_cast<size_t>(n)));
    m_length = n;
    if (m_text != s_emptyText) m_text[n] = '\0';
    return m_text;
}

int MString::TrimLeft(char character) {
    if (character == '\0') return 1;
    int skip = 0;
    while (skip < m_length && m_text[skip] == character) ++skip;
    // A skip above 0 proves that the text is not empty and the buffer is owned, so it may be
    // written. Counting first means the rest moves once, however many characters go.
    if (skip) {
        std::memmove(m_text, m_text + skip, m_length - skip);
        m_length -= skip;
        m_text[m_length] = '\0';
    }
    return 1;
}

int MString::TrimRight(char character) {
    if (character == '\0') return -1;
    int n = m_length;
    while (n > 0 && m_text[n - 1] == character) --n;
    // Returning here also keeps an empty string from writing its terminator into the shared text.
    if (n == m_length) return -1;
    m_length = n;
    m_text[n] = '\0';
    return n;
}

// ---------------------------------------------------------------------------------------------
// Direct buffer access

char* MString::GetBuffer(int n) {
    if (n < 0 || n <= m_capacity) return m_text;
    if (n > kMaxLength) ThrowMemoryException();
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!buffer) ThrowMemoryException();
    // Copies the terminator too, so the buffer holds a valid text before the caller writes. The
    // length is saved because FreeBuffer clears it. The returned pointer is good until the string
    // next replaces or frees its buffer.
    std::memcpy(buffer, m_text, m_length + 1);
    int length = m_length;
    FreeBuffer();
    m_text = buffer;
    m_length = length;
    m_capacity = n;
    return m_text;
}

void MString::ReleaseBuffer(int n) {
    // The search for the terminator stops at the capacity. A text that fills it completely still
    // gets its terminator, as blocks are allocated one byte larger.
    if (n == -1) n = static_cast<int>(strnlen(m_text, static_cast<size_t>(m_capacity)));
    if (n < 0 || n > m_capacity) return;
    m_length = n;
    if (m_text != s_emptyText) m_text[n] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Other

int MString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n;
    // FormatV can throw, and va_end has to run on that path as well.
    try {
        n = FormatV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return n;
}

int MString::FormatV(const char* format, va_list args) {
    if (!format) {
        AssignBytes("", 0);
        return 0;
    }
    // Formatted into a buffer of our own first: the arguments may point into this string.
    char small[1025];
    va_list again;
    // The first vsnprintf uses up `args`; a second pass over the same arguments needs its own
    // copy, which each way out must end.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        AssignBytes("", 0);
        return -1;
    }
    // n excludes the terminator, so results of up to 1024 bytes are complete in the stack buffer.
    // From 1025 on the output was cut and is formatted again into a block of the exact size.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        AssignBytes(small, n);
        return n;
    }
    if (n > kMaxLength) {
        va_end(again);
        ThrowMemoryException();
    }
    char* big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!big) {
        va_end(again);
        ThrowMemoryException();
    }
    std::vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    // AssignBytes allocates and may throw, so the temporary block is freed on both paths.
    try {
        AssignBytes(big, n);
    } catch (...) {
        std::free(big);
        throw;
    }
    std::free(big);
    return n;
}

int MString::CountAlphaNumeric() const noexcept {
    int n = 0;
    for (int i = 0; i < m_length; ++i) {
        unsigned char c = static_cast<unsigned char>(m_text[i]);
        // Works on bytes, not characters: the bytes of a non-ASCII letter are 0x80 or more and
        // fall outside both ranges, so "é1" counts 1.
        if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) ++n;
    }
    return n;
}
