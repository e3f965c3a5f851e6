/*
 * Turns C text into new MString elements of an array and moves such lists to and from profile
 * sections. The splitters cut the text into fields or lines and pass each piece to
 * AppendNewString, so its length check and its handling of the new string's reference cover them
 * too. They add behind the elements already present and work on an unsorted picture of the array:
 * SplitQuoted even takes back the last element to continue it. Running out of memory ends in
 * ThrowMemoryException.
 */
#include "foundation/MStringArray.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "foundation/MProfile.h"
#include "platform/TextCase.h"

MStringArray::~MStringArray() = default;

int MStringArray::AddString(const MString& text) {
    MString* s = new (std::nothrow) MString(text);
    if (!s) ThrowMemoryException();
    // The handle takes over the creator's reference and drops it on return, or when Add throws, so
    // the array's own reference is the one left.
    MStringHandle hold(s);
    return Add(s);
}

// ---------------------------------------------------------------------------------------------
// Text members of MArray: they treat the elements as MStrings.

void MArray::AppendNewString(const char* bytes, size_t length) {
    // Checked before anything is allocated, so an oversized piece leaves the array as it was.
    if (length > static_cast<size_t>(MString::kMaxLength)) ThrowMemoryException();
    MString* s = new (std::nothrow) MString();
    if (!s) ThrowMemoryException();
    MStringHandle hold(s);
    if (length) *s = std::string_view(bytes, length);
    Add(s);
}

// With unique set, the decision is left to AddUnique. Otherwise the first element that matches
// without regard to case is returned, and the text is added only when none does: "ABC" finds an
// existing "abc" and yields its index. Null counts as empty text.
int MArray::FindOrAddString(const char* text, bool unique) {
    if (!text) text = "";
    if (unique) {
        MString* s = new (std::nothrow) MString();
        if (!s) ThrowMemoryException();
        MStringHandle hold(s);
        *s = text;
        return AddUnique(s);
    }
    std::string_view wanted(text);
    for (int i = 0; i < m_size; ++i) {
        // The cast yields null for null elements and for objects that are not MStrings, so a mixed
        // array can be searched.
        const MString* s = dynamic_cast<const MString*>(m_items[i]);
        if (s && Utf8CompareNoCase(s->View(), wanted) == 0) return i;
    }
    MString* s = new (std::nothrow) MString();
    if (!s) ThrowMemoryException();
    MStringHandle hold(s);
    *s = text;
    return Add(s);
}

// Empty fields between separators are kept, but one at the end is not: "a,,b," adds "a", "" and
// "b". The result is the size of the whole array, not the number of fields added.
int MArray::SplitString(const char* text, char separator) {
    if (!text) return m_size;
    const char* fieldStart = text;
    const char* p = text;
    for (; *p; ++p) {
        if (*p == separator) {
            AppendNewString(fieldStart, static_cast<size_t>(p - fieldStart));
            fieldStart = p + 1;
        }
    }
    if (p > fieldStart) AppendNewString(fieldStart, static_cast<size_t>(p - fieldStart));
    return m_size;
}

int MArray::SplitLines(const char* text, int maximum) {
    if (!text) return m_size;
    const char* lineStart = text;
    const char* p = text;
    while (*p) {
        if (*p != '\r' && *p != '\n') {
            ++p;
            continue;
        }
        // With maximum 2 and an empty array, "a\nb\nc" gives "a" and then "b\nc", line break
        // included. Elements already present count towards the maximum, and 0 means no limit.
        if (maximum != 0 && m_size + 1 == maximum) break;  // the rest is the last element
        AppendNewString(lineStart, static_cast<size_t>(p - lineStart));
        // CR LF is one line break; without this step it would add an empty line between the two
        // characters.
        if (p[0] == '\r' && p[1] == '\n') ++p;
        lineStart = ++p;
    }
    size_t rest = std::strlen(lineStart);
    if (rest) AppendNewString(lineStart, rest);
    return m_size;
}

bool MArray::SplitQuotedFields(const char* text, char separator, bool continuing) {
    try {
        return SplitQuoted(text, separator, continuing);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
}

// Returns true when the text ends inside an open quoted field; the caller then passes continuing
// for the next line. The count in quotes carries the state: odd means inside the quotes, even
// means the latest quote may have closed them. For "a,b",c the comma after a is met at count 1 and
// stays data, the second quote makes 2 and ends the field, and the result is a,b and c.
bool MArray::SplitQuoted(const char* text, char separator, bool continuing) {
    std::string field;
    bool inQuotes = continuing;
    int quotes = 0;
    if (continuing) {
        quotes = 1;
        if (m_size > 0) {
            // A quoted field that spans lines goes on from the previous line's last element.
            if (const MString* last = dynamic_cast<const MString*>(m_items[m_size - 1]))
                field.assign(last->View());
            RemoveAt(m_size - 1);
        }
    }
    if (!text) text = "";

    auto clean = [&] {
        // An open field is stored raw, with its opening quote, because the next call reads it back
        // and cleans it once it is complete.
        if (inQuotes || field.empty()) return;
        if (field.size() >= 2 && field.compare(field.size() - 2, 2, "\r\n") == 0)
            field.resize(field.size() - 2);
        if (!field.empty() && field.front() == '"') {
            field.erase(0, 1);
            if (!field.empty() && field.back() == '"') field.pop_back();
        }
        // Any run of quote characters becomes one.
        size_t pos = 0;
        while ((pos = field.find("\"\"", pos)) != std::string::npos) field.erase(pos, 1);
    };
    auto endField = [&] {
        inQuotes = false;
        clean();
        AppendNewString(field.data(), field.size());
        field.clear();
        quotes = 0;
    };

    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '"') {
            // A quote in the middle of an unquoted field is ordinary text, as in 5" pipe.
            if (!inQuotes && !field.empty()) {
                field += c;
                continue;
            }
            ++quotes;
            if (!inQuotes) {
                inQuotes = true;
                field += c;
                continue;
            }
            if (quotes % 2 == 1) {
                field += c;
                continue;
            }
            char next = i + 1 < n ? text[i + 1] : '\0';
            if (next == separator || next == '\0' || next == '\r' || next == '\n') {
                endField();  // the closing quote is not kept
                // The separator belongs to the field just ended; left in place, it would end a
                // second, empty one.
                if (next == separator && next != '\0') ++i;
                continue;
            }
            field += c;  // the first half of a doubled quote
            continue;
        }
        if (inQuotes && quotes % 2 == 1) {
            field += c;  // separators inside quotes are data
            continue;
        }
        if (c == separator) {
            endField();
            continue;
        }
        field += c;
    }
    if (!field.empty()) {
        if (quotes % 2 == 0) inQuotes = false;
        clean();
        // Tested again because clean can empty the field: after a closing quote, a final CR LF is
        // collected as a field of its own and stripped here.
        if (!field.empty()) AppendNewString(field.data(), field.size());
    }
    return inQuotes;
}

int MArray::ReplaceInString(int index, const char* oldText, const char* newText, int position) {
    MString* s = dynamic_cast<MString*>(GetAt(index));
    return s ? s->ReplaceAt(oldText, newText, position) : 0;
}

int MArray::LoadProfileSection(MIniFile* file, const char* section) {
    // Emptied first, so when no list comes back the array ends up empty and the result is 0.
    SetSize(0);
    MStringArrayHandle values(MProfileList(file, section).Get());
    if (values) Append(*values);
    return m_size;
}

int MArray::LoadProfileSection(MIniFile* file, int sectionId) {
    SetSize(0);
    MStringArrayHandle values(MProfileList(file, sectionId).Get());
    if (values) Append(*values);
    return m_size;
}

bool MArray::SaveProfileSection(MIniFile* file, const char* section) const {
    return MProfileList(file, section).Set(this);
}
