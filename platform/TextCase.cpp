#include "platform/TextCase.h"

#include <locale.h>
#include <unictype.h>
#include <unigbrk.h>
#include <wctype.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

// A code point as the letter rules see it: a byte that is not valid UTF-8 stands for a
// replacement character (a letter of its own that marks may follow, as any other).
struct CodePoint {
    char32_t cp;
    size_t start;
};

char32_t ForRules(std::string_view text, size_t start, size_t end, char32_t cp) {
    return end - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80 ? 0xFFFD : cp;
}

char32_t RuleCodePointAt(std::string_view text, size_t pos) {
    size_t end = pos;
    const char32_t cp = Utf8Decode(text, end);
    return ForRules(text, pos, end, cp);
}

// The code point that ends at `end` (a character boundary above 0).
CodePoint RuleCodePointBefore(std::string_view text, size_t end) {
    const size_t start = Utf8CharStart(text, end - 1);
    return {RuleCodePointAt(text, start), start};
}

bool IsRegionalIndicator(char32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

// Whether a letter may end between two code points inside the text: `before` (beginning at
// `beforeStart`) and `after`. The rules of two neighbours come from libunistring; the two that
// look further back are ours, as its pairwise test always breaks there: regional indicators
// pair from the start of their run (a flag is two of them), and an emoji with its marks and a
// zero-width joiner joins the emoji after it.
enum class Edge { kBreak, kJoin, kBreakBefore };

Edge EdgeAt(std::string_view text, char32_t before, size_t beforeStart, char32_t after) {
    if (IsRegionalIndicator(before) && IsRegionalIndicator(after)) {
        size_t run = 1;
        for (size_t p = beforeStart; p > 0;) {
            const CodePoint c = RuleCodePointBefore(text, p);
            if (!IsRegionalIndicator(c.cp)) break;
            ++run;
            p = c.start;
        }
        // An odd run ending with `before` leaves it waiting for its pair: the flag they make
        // ends after `after`, and one begins at `before` (an even run stands ahead of it) when
        // another indicator stands before that.
        if (run % 2 == 0) return Edge::kBreak;
        return run > 1 ? Edge::kBreakBefore : Edge::kJoin;
    }
    if (before == 0x200D && uc_is_property_extended_pictographic(after)) {
        for (size_t p = beforeStart; p > 0;) {
            const CodePoint c = RuleCodePointBefore(text, p);
            if (uc_graphemeclusterbreak_property(c.cp) == GBP_EXTEND) {
                p = c.start;
                continue;
            }
            return uc_is_property_extended_pictographic(c.cp) ? Edge::kJoin : Edge::kBreak;
        }
        return Edge::kBreak;
    }
    return uc_is_grapheme_break(before, after) ? Edge::kBreak : Edge::kJoin;
}

}  // namespace

size_t Utf8LetterStart(std::string_view text, size_t pos) {
    if (pos >= text.size()) return pos;
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) pos = Utf8CharStart(text, pos);
    while (pos > 0) {
        const unsigned char after = static_cast<unsigned char>(text[pos]);
        const unsigned char before = static_cast<unsigned char>(text[pos - 1]);
        // Two ASCII characters are two letters, but for a line's CR LF.
        if ((after | before) < 0x80) {
            if (before == '\r' && after == '\n') {
                --pos;
                continue;
            }
            return pos;
        }
        const CodePoint b = RuleCodePointBefore(text, pos);
        const char32_t a = RuleCodePointAt(text, pos);
        // Nothing below U+0300 joins the letter before it, and nothing below U+0600 is
        // prepended to the letter after it: Latin, Greek and Cyrillic letters, ASCII between.
        if (a < 0x300 && b.cp < 0x600) return pos;
        switch (EdgeAt(text, b.cp, b.start, a)) {
            case Edge::kBreak: return pos;
            case Edge::kBreakBefore: return b.start;
            case Edge::kJoin: pos = b.start; break;
        }
    }
    return 0;
}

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
