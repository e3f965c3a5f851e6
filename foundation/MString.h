#pragma once
// MString: the class library's string, an MObject owning a NUL-terminated UTF-8 text.
// Lengths, positions and counts are bytes. An empty string uses one shared empty text and no
// heap block; a non-empty text is a buffer owned by this string alone (copies copy the bytes).
// Buffers grow to the exact size needed. Texts past kMaxLength bytes and failed allocations
// throw CMemoryException and leave the string as it was.
#include <cstdarg>
#include <string>
#include <string_view>

#include "foundation/MObject.h"

class MString : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    static constexpr int kMaxLength = 0x7FFFFFFD;
    // Texts loaded from the string table arrive through a 255-character buffer.
    static constexpr int kMaxLoadChars = 254;

    constexpr MString() noexcept : m_text(s_emptyText), m_length(0), m_capacity(0) {}
    MString(const MString& other);
    MString(MString&& other) noexcept;
    MString(const char* text);  // null or "" gives the empty string
    MString(const char* text, int length);
    MString(std::string_view text);
    // From the string table; a missing id gives the empty string.
    explicit MString(int id);
    explicit MString(unsigned id);
    ~MString() override;

    MString& operator=(const MString& other);
    MString& operator=(MString&& other) noexcept;
    MString& operator=(const char* text);  // null = empty
    MString& operator=(std::string_view text);
    MString& operator=(char character);  // character 0 gives the empty string

    // Replaces the text by the string-table text of `id` (at most kMaxLoadChars characters, cut
    // between letters) and returns true; a missing id returns false and changes nothing.
    bool LoadString(int id);

    const char* GetText() const noexcept { return m_text; }
    int GetLength() const noexcept { return m_length; }
    int GetCapacity() const noexcept { return m_capacity; }
    bool IsEmpty() const noexcept { return m_length == 0; }
    std::string_view View() const noexcept { return {m_text, static_cast<size_t>(m_length)}; }
    std::string ToStdString() const { return std::string(m_text, m_length); }
    // The byte at `index`; 0 outside 0..length - 1.
    char GetAt(int index) const noexcept {
        return index >= 0 && index < m_length ? m_text[index] : '\0';
    }
    char operator[](int index) const noexcept { return GetAt(index); }

    // Concatenation; a null text and character 0 add nothing.
    MString& operator+=(const MString& other);
    MString& operator+=(const char* text);
    MString& operator+=(std::string_view text);
    MString& operator+=(char character);
    friend MString operator+(const MString& a, const MString& b);
    friend MString operator+(const MString& a, const char* b);
    friend MString operator+(const char* a, const MString& b);
    friend MString operator+(const MString& a, char b);

    // Byte-wise order of the texts as unsigned bytes: -1, 0 or 1. A null other object or text
    // (or one that is not a string) gives -1.
    int Compare(const MObject* other) const override;
    int Compare(const char* text) const;
    int Compare(const MString& other) const { return Compare(other.GetText()); }
    // Same class key, same length and Compare() == 0: case-sensitive.
    bool IsEqual(const MObject* other) const override;
    MObject* NewInstance() const override;
    // A real copy of the text; the depth is ignored.
    MObject* Copy(int depth = 0) const override;

    // Parts of the text as new strings. Positions and counts are bytes, but a part never holds a
    // piece of a character: an edge that falls inside one leaves that character out.
    MString Mid(int start) const;
    MString Mid(int start, int count) const;
    MString Left(int n) const;
    MString Right(int n) const;

    // Byte positions from 0; -1 means not found. Character 0 is found at the terminator.
    int Find(char character, int start = 0) const;
    int ReverseFind(char character) const;
    // An empty text is found at `start`; an empty string finds nothing.
    int Find(const char* text, int start = 0) const;
    // The search of the find, replace and search commands: without `matchCase` letters match
    // in either case (beyond ASCII too); `wholeWord` accepts a match only between characters
    // that are not letters or digits; `atStartOnly` accepts only a match at index 0.
    int Search(const char* text, int start, bool matchCase, bool wholeWord, bool atStartOnly) const;
    // The same search in any bytes (up to kMaxLength of them).
    static int SearchIn(std::string_view text, const char* what, int start, bool matchCase, bool wholeWord,
                        bool atStartOnly);

    // Replaces every occurrence of `oldText`; returns how many. With `rescan` the inserted
    // text is searched again, so runs collapse ("--" -> "-" turns "a-----b" into "a-b").
    // An empty old text replaces nothing; with rescan and a new text that holds the old one
    // the search moves past each insertion, so the call always ends.
    int ReplaceAll(const char* oldText, const char* newText, bool rescan);
    // Replaces the first occurrence; 1 when there was one, else 0.
    int Replace(const char* oldText, const char* newText);
    // Replaces strlen(oldText) bytes from `position` by `newText` without checking what stands
    // there; a position at or past the end appends. 0 for a negative position, else 1.
    int ReplaceAt(const char* oldText, const char* newText, int position);
    // Cuts the text to n bytes when 0 <= n <= length (fewer when byte n lies inside a character:
    // the text ends before it) and returns the text; else null.
    const char* Truncate(int n);
    // Removes every leading occurrence of `character` (0 removes nothing); returns 1.
    int TrimLeft(char character = ' ');
    // Removes every trailing occurrence; -1 when there was none, else the new length.
    int TrimRight(char character = ' ');

    // Room for at least n bytes, keeping the text; the writable buffer. With n < 0 or enough
    // capacity the buffer is returned as it is (for an empty string and n = 0 that is the
    // shared empty text, which must not be written).
    char* GetBuffer(int n);
    // After direct writes: the length becomes n (-1: up to the first NUL within the capacity)
    // and the terminator is written there. An n past the capacity is ignored.
    void ReleaseBuffer(int n = -1);

    // printf-style formatting into the string; returns the number of bytes written, or -1 on a
    // format error (the string is then empty). Results of any length are kept whole.
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Bytes that are ASCII letters or digits.
    int CountAlphaNumeric() const noexcept;

private:
    static char s_emptyText[1];

    void Allocate(int n);
    void AssignBytes(const char* bytes, int n);
    void AppendBytes(const char* bytes, int n);
    void FreeBuffer() noexcept;
    // `pos` when a character begins there, else where the character holding it ends.
    size_t CharacterEdgeAfter(int pos) const;

    char* m_text;
    int m_length;
    int m_capacity;
};

inline bool operator==(const MString& a, const MString& b) noexcept { return a.View() == b.View(); }
inline bool operator==(const MString& a, const char* b) noexcept {
    return a.View() == std::string_view(b ? b : "");
}
inline bool operator==(const MString& a, std::string_view b) noexcept { return a.View() == b; }

// An empty string for the whole run; its text is the shared empty text.
extern const MString theEmptyString;

class MStringHandle : public MTypedHandle<MString> {
public:
    using MTypedHandle::MTypedHandle;
};
