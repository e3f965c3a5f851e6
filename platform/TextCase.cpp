#include "platform/TextCase.h"

#include <locale.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <wctype.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The C.UTF-8 locale carries the Unicode case tables; it is used through the *_l functions so
// the process's own locale is never changed.
locale_t CaseLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

char32_t FoldUpper(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    locale_t l = CaseLocale();
    return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), l)) : cp;
}

char32_t FoldLower(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    locale_t l = CaseLocale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), l)) : cp;
}

// Marks a byte that was not valid UTF-8 so that it is re-emitted as the same single byte.
constexpr char32_t kRawByteBase = 0x110000;

template <typename Fold>
std::string Map(std::string_view text, Fold fold) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp = Utf8Decode(text, pos);
        if (pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
            out += text[start];  // invalid byte: unchanged
            continue;
        }
        Utf8Append(out, fold(cp));
    }
    return out;
}

}  // namespace

char32_t Utf8Decode(std::string_view s, size_t& pos) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++pos;
        return c;
    }
    if (pos + extra >= s.size()) {
        ++pos;
        return c;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = static_cast<unsigned char>(s[pos + k]);
        if ((n & 0xC0) != 0x80) {
            ++pos;
            return c;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms and surrogates are not valid characters.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return c;
    }
    pos += extra + 1;
    return cp;
}

void Utf8Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf8ToUpper(std::string_view text) { return Map(text, FoldUpper); }
std::string Utf8ToLower(std::string_view text) { return Map(text, FoldLower); }

int Utf8CompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    // Eight ASCII bytes of each at a time: equal bytes fold equal, so only the first byte
    // that differs is folded, and the comparison goes on after it when it differs in case
    // alone. Names in an index are mostly ASCII and often share a long start.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kHighBits = 0x8080808080808080ull;
        while (i + 8 <= a.size() && j + 8 <= b.size()) {
            uint64_t wa, wb;
            std::memcpy(&wa, a.data() + i, 8);
            std::memcpy(&wb, b.data() + j, 8);
            if (((wa | wb) & kHighBits) != 0) break;
            if (wa != wb) {
                const int k = std::countr_zero(wa ^ wb) / 8;
                const unsigned ba = static_cast<unsigned>(wa >> (8 * k)) & 0xFFu;
                const unsigned bb = static_cast<unsigned>(wb >> (8 * k)) & 0xFFu;
                const unsigned ua = (ba >= 'a' && ba <= 'z') ? ba - 32u : ba;
                const unsigned ub = (bb >= 'a' && bb <= 'z') ? bb - 32u : bb;
                if (ua != ub) return ua < ub ? -1 : 1;
                i += static_cast<size_t>(k) + 1;
                j += static_cast<size_t>(k) + 1;
                continue;
            }
            i += 8;
            j += 8;
        }
    }
    while (i < a.size() && j < b.size()) {
        // Two ASCII bytes fold as the decoding below would fold them, without decoding: the
        // indexes compare names this way at every write, and names are mostly ASCII.
        const unsigned char ba = static_cast<unsigned char>(a[i]), bb = static_cast<unsigned char>(b[j]);
        if ((ba | bb) < 0x80) {
            if (ba != bb) {
                const unsigned ua = (ba >= 'a' && ba <= 'z') ? ba - 32u : ba;
                const unsigned ub = (bb >= 'a' && bb <= 'z') ? bb - 32u : bb;
                if (ua != ub) return ua < ub ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        size_t si = i, sj = j;
        char32_t ca = Utf8Decode(a, i);
        char32_t cb = Utf8Decode(b, j);
        // An invalid byte sorts as a raw byte above every character.
        if (i - si == 1 && ca >= 0x80) ca = kRawByteBase + ca;
        else ca = FoldUpper(ca);
        if (j - sj == 1 && cb >= 0x80) cb = kRawByteBase + cb;
        else cb = FoldUpper(cb);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

size_t Utf8Length(std::string_view text) {
    size_t n = 0, pos = 0;
    while (pos < text.size()) {
        Utf8Decode(text, pos);
        ++n;
    }
    return n;
}

namespace {

// ICU's character break iterator: its rules for extended grapheme clusters, with an Indic
// consonant, its virama and the consonant after it kept in one letter. Opening one reads its
// rules, so each thread keeps one and gives it each text anew (a text is read in place, never
// copied). Null when ICU cannot open one (its data missing): cuts then end between code points.
class LetterBreaks {
public:
    LetterBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        m_breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            if (m_breaks) ubrk_close(m_breaks);
            m_breaks = nullptr;
        }
    }
    ~LetterBreaks() {
        if (m_breaks) ubrk_close(m_breaks);
        utext_close(&m_text);
    }
    LetterBreaks(const LetterBreaks&) = delete;
    LetterBreaks& operator=(const LetterBreaks&) = delete;

    // The iterator over `text` (at most INT32_MAX bytes: ICU's positions are 32-bit), or null.
    UBreakIterator* Over(std::string_view text) {
        if (!m_breaks) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&m_text, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_SUCCESS(status)) ubrk_setUText(m_breaks, &m_text, &status);
        return U_SUCCESS(status) ? m_breaks : nullptr;
    }
    // The iterator over a short text in UTF-16, which ICU reads without converting it.
    UBreakIterator* Over(const UChar* text, int32_t length) {
        if (!m_breaks) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(m_breaks, text, length, &status);
        return U_SUCCESS(status) ? m_breaks : nullptr;
    }

private:
    UBreakIterator* m_breaks = nullptr;
    UText m_text = UTEXT_INITIALIZER;
};

LetterBreaks& ThreadLetterBreaks() {
    static thread_local LetterBreaks breaks;
    return breaks;
}

// A character's class in the rules of letters (its Grapheme_Cluster_Break property).
int LetterClass(char32_t cp) { return u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_GRAPHEME_CLUSTER_BREAK); }

bool IsHangul(int kind) {
    return kind == U_GCB_L || kind == U_GCB_V || kind == U_GCB_T || kind == U_GCB_LV || kind == U_GCB_LVT;
}

// ICU counts positions in 32 bits: a longer text is seen through a window of that size around
// the position asked about, reaching far further back than any letter does.
constexpr size_t kWindow = static_cast<size_t>(INT32_MAX);
constexpr size_t kWindowBefore = kWindow / 2;

// Whether no rule could join `after` to `before`, as the classes of the two alone tell: a cheap
// answer for most pairs, never "parted" where ICU might join them. A line's controls part
// letters but CR LF; a mark, a joiner or a spacing mark joins what stands before it, a
// prepended mark what follows it; Hangul jamo and syllables join each other, and so do two
// regional indicators; a joiner may join an emoji (or, after a virama, an Indic consonant), and
// a virama an Indic consonant. Everything else stands apart.
bool Parted(char32_t before, char32_t after) {
    if (before == '\r' && after == '\n') return false;
    // Nothing below U+0300 joins the letter before it, and nothing below U+0600 is prepended to
    // the letter after it: Latin letters and ASCII between need no lookup.
    if (after < 0x300 && before < 0x600) return true;
    const int b = LetterClass(before), a = LetterClass(after);
    if (b == U_GCB_CONTROL || b == U_GCB_CR || b == U_GCB_LF) return true;
    if (a == U_GCB_CONTROL || a == U_GCB_CR || a == U_GCB_LF) return true;
    if (a == U_GCB_EXTEND || a == U_GCB_ZWJ || a == U_GCB_SPACING_MARK) return false;
    if (b == U_GCB_PREPEND || b == U_GCB_ZWJ) return false;
    if (IsHangul(b) && IsHangul(a)) return false;
    if (b == U_GCB_REGIONAL_INDICATOR && a == U_GCB_REGIONAL_INDICATOR) return false;
    // The scripts whose consonants join across a virama, Devanagari to Malayalam.
    if (b == U_GCB_EXTEND && after >= 0x900 && after < 0xD80) return false;
    return true;
}

// The character that begins at `pos` and whether it is whole (valid UTF-8), advancing `pos`.
bool DecodeWhole(std::string_view text, size_t& pos, char32_t& cp) {
    const size_t start = pos;
    cp = Utf8Decode(text, pos);
    return pos - start > 1 || cp < 0x80;
}

// Whether two letters meet at byte `pos` (0 < pos < size) by the classes of the characters
// around it alone (Parted); never inside a character, nor beside bytes that are not UTF-8.
bool PartedByClasses(std::string_view text, size_t pos) {
    const unsigned char after = static_cast<unsigned char>(text[pos]);
    const unsigned char before = static_cast<unsigned char>(text[pos - 1]);
    // Two ASCII characters are two letters, but for a line's CR LF.
    if ((after | before) < 0x80) return !(before == '\r' && after == '\n');
    if ((after & 0xC0) == 0x80) return false;
    size_t next = pos, end = Utf8CharStart(text, pos - 1);
    char32_t a, b;
    if (!DecodeWhole(text, next, a) || !DecodeWhole(text, end, b) || end != pos) return false;
    return Parted(b, a);
}

// How many characters on either side of a cut are looked at for where the classes alone part
// two letters; a letter reaching further is left to ICU over a wide window.
constexpr int kLookAround = 8;

// Where the letter holding the character at `pos` begins, by ICU's breaks over the few
// characters between the nearest places on either side where the classes alone part two
// letters, given to it as a text of its own in UTF-16: nothing beyond such a place bears on
// the letters inside. SIZE_MAX when there is no such place near, or a byte there is not UTF-8.
size_t LetterStartNear(std::string_view text, size_t pos) {
    size_t from = pos;
    char32_t first;
    if (size_t next = pos; !DecodeWhole(text, next, first)) return SIZE_MAX;
    bool bounded = false;
    for (int k = 0; k < kLookAround && !bounded; ++k) {
        if (from == 0) {
            bounded = true;
            break;
        }
        const size_t start = Utf8CharStart(text, from - 1);
        size_t end = start;
        char32_t before;
        if (!DecodeWhole(text, end, before) || end != from) return SIZE_MAX;
        if (from < pos && Parted(before, first)) bounded = true;
        else {
            from = start;
            first = before;
        }
    }
    if (!bounded) return SIZE_MAX;
    size_t to = pos;
    char32_t last;
    if (!DecodeWhole(text, to, last)) return SIZE_MAX;
    bounded = to == text.size();
    for (int k = 0; k < kLookAround && !bounded; ++k) {
        size_t end = to;
        char32_t after;
        if (!DecodeWhole(text, end, after)) return SIZE_MAX;
        if (Parted(last, after)) bounded = true;
        else {
            to = end;
            last = after;
            bounded = to == text.size();
        }
    }
    if (!bounded) return SIZE_MAX;
    // At most 2 * kLookAround + 1 characters, each one or two UTF-16 units.
    UChar units[4 * kLookAround + 4];
    uint32_t starts[4 * kLookAround + 4];  // the byte offset of the character at each unit
    int32_t n = 0, at = -1;
    for (size_t p = from; p < to;) {
        if (p == pos) at = n;
        const auto offset = static_cast<uint32_t>(p - from);
        const char32_t cp = Utf8Decode(text, p);
        if (cp >= 0x10000) {
            starts[n] = offset;
            units[n++] = static_cast<UChar>(0xD7C0 + (cp >> 10));
            starts[n] = offset;
            units[n++] = static_cast<UChar>(0xDC00 | (cp & 0x3FF));
        } else {
            starts[n] = offset;
            units[n++] = static_cast<UChar>(cp);
        }
    }
    UBreakIterator* breaks = ThreadLetterBreaks().Over(units, n);
    if (!breaks || at < 0) return SIZE_MAX;
    // Off a boundary ICU stands at the next one; the one before that begins the letter.
    if (ubrk_isBoundary(breaks, at)) return pos;
    const int32_t start = ubrk_previous(breaks);
    return start == UBRK_DONE ? from : from + starts[start];
}

}  // namespace

size_t Utf8LetterStart(std::string_view text, size_t pos) {
    if (pos >= text.size()) return pos;
    if (pos == 0 || PartedByClasses(text, pos)) return pos;
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
        // Inside a character: its letter is the one that holds its start.
        const size_t start = Utf8CharStart(text, pos);
        if (start < pos) return Utf8LetterStart(text, start);
    } else if (const size_t near = LetterStartNear(text, pos); near != SIZE_MAX) {
        return near;
    }
    // ICU reads the text around `pos`, as far as any letter reaches (ICU counts positions in 32
    // bits: a longer text is seen through a window of that size).
    const size_t from = pos > kWindowBefore ? pos - kWindowBefore : 0;
    const std::string_view window = text.substr(from, kWindow);
    UBreakIterator* breaks = ThreadLetterBreaks().Over(window);
    if (!breaks) return Utf8CharStart(text, pos);
    const auto at = static_cast<int32_t>(pos - from);
    if (ubrk_isBoundary(breaks, at)) return pos;
    const int32_t start = ubrk_previous(breaks);
    return start == UBRK_DONE ? from : from + static_cast<size_t>(start);
}

std::vector<size_t> Utf8LetterBounds(std::string_view text) {
    std::vector<size_t> bounds;
    bounds.push_back(0);
    // Piece by piece within ICU's positions: each piece after the first begins where a letter
    // of the one before it began, and the rules read from a letter's start as from the text's.
    for (size_t from = 0; from < text.size();) {
        const std::string_view piece = text.substr(from, kWindow);
        const bool last = from + piece.size() == text.size();
        UBreakIterator* breaks = ThreadLetterBreaks().Over(piece);
        if (!breaks) {
            for (size_t pos = from; pos < text.size();) {
                Utf8Decode(text, pos);
                bounds.push_back(pos);
            }
            break;
        }
        size_t reached = from;
        for (int32_t b = ubrk_next(breaks); b != UBRK_DONE; b = ubrk_next(breaks)) {
            const size_t at = from + static_cast<size_t>(b);
            // The piece's end is no letter's end unless it is the text's.
            if (!last && at == from + piece.size()) break;
            bounds.push_back(at);
            reached = at;
        }
        if (last) break;
        // A letter longer than a piece (a mark repeated past 2 GB) is taken a piece at a time.
        if (reached == from) {
            reached = from + Utf8CharStart(piece, piece.size() - 1);
            if (reached == from) reached = from + piece.size();
            bounds.push_back(reached);
        }
        from = reached;
    }
    return bounds;
}

size_t Utf8LetterCount(std::string_view text) { return Utf8LetterBounds(text).size() - 1; }

size_t Utf8PrefixBytes(std::string_view text, size_t maxChars, size_t maxBytes) {
    // Every character takes a byte at least: a text of no more bytes than that fits whole.
    if (text.size() <= maxChars && text.size() <= maxBytes) return text.size();
    const size_t end = std::min(text.size(), maxBytes);
    size_t n = 0, pos = 0;
    while (pos < end && n < maxChars) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
        } else {
            size_t next = pos;
            Utf8Decode(text, next);
            if (next > maxBytes) break;
            pos = next;
        }
        ++n;
    }
    return Utf8LetterStart(text, pos);
}

size_t Utf8CharOffset(std::string_view text, size_t chars) {
    if (text.size() <= chars) return text.size();
    size_t n = 0, pos = 0;
    while (pos < text.size() && n < chars) {
        Utf8Decode(text, pos);
        ++n;
    }
    return pos;
}

size_t Utf8CharStart(std::string_view text, size_t pos) {
    if (pos >= text.size()) return pos;
    // Back over at most three continuation bytes to the byte that may lead them; the character
    // holds `pos` when the sequence decoded from there reaches past it.
    size_t lead = pos;
    while (lead > 0 && pos - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (lead == pos) return pos;
    size_t end = lead;
    Utf8Decode(text, end);
    return end > pos ? lead : pos;
}

size_t Utf8FitBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    return Utf8LetterStart(text, maxBytes);
}

std::string_view Utf8FirstChar(std::string_view text) {
    if (text.empty()) return text;
    size_t end = 0;
    Utf8Decode(text, end);
    return text.substr(0, end);
}

size_t Utf8CopyField(char* dest, size_t room, std::string_view text) {
    if (room == 0) return 0;
    const size_t n = Utf8FitBytes(text, room - 1);
    std::memcpy(dest, text.data(), n);
    std::memset(dest + n, 0, room - n);
    return n;
}

uint64_t Utf8HashNoCase(std::string_view text) {
    // FNV-1a over the folded code points (a byte that is not valid UTF-8 as itself, set apart
    // from every character), as the comparison folds them.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xFFu;
            h *= 0x100000001b3ull;
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            mix((b >= 'a' && b <= 'z') ? b - 32u : b);
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t cp = Utf8Decode(text, i);
        mix(i - start == 1 && cp >= 0x80 ? static_cast<uint32_t>(kRawByteBase + cp) : static_cast<uint32_t>(FoldUpper(cp)));
    }
    return h;
}
