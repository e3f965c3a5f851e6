/*
 * Turns numbers and strings into a little-endian byte stream and back. Storing appends to m_out;
 * loading takes bytes from m_in through Take, which moves m_pos and throws when too few are left.
 * Values carry no tags, so they must be read in the order and with the types they were written.
 * Only strings describe themselves, by a length that also tells whether Windows-1252 bytes or
 * UTF-16 units follow.
 */
#include "database/ARecordArchive.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/TextCase.h"

namespace {

// Stands where a 16-bit length would, so a real length of this value or more has to take the
// 32-bit form.
constexpr uint16_t kWideMarker = 0xFFFE;

// UTF-8 -> UTF-16 code units. Bytes that are not valid UTF-8 decode as the Latin-1 character
// of the same value, as everywhere else in the program.
std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = Utf8Decode(utf8, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper bits 0x3D give 0xD83D, the lower ten 0x200
            // give 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// UTF-16 code units (little-endian bytes) -> UTF-8; a lone surrogate becomes U+FFFD.
std::string FromUtf16Bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (size_t i = 0; i < n; ++i) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            char32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                Utf8Append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                // The low half is used up with the high one; without this step it would come out
                // again as U+FFFD.
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        Utf8Append(out, u);
    }
    return out;
}

}  // namespace

ARecordArchive::ARecordArchive() : m_storing(true) {}

ARecordArchive::ARecordArchive(std::string_view bytes) : m_storing(false), m_in(bytes) {}

// ---- storing ---------------------------------------------------------------------------------

void ARecordArchive::WriteUInt8(uint8_t v) { m_out += static_cast<char>(v); }

void ARecordArchive::WriteUInt16(uint16_t v) {
    m_out += static_cast<char>(v & 0xFF);
    m_out += static_cast<char>(v >> 8);
}

void ARecordArchive::WriteUInt32(uint32_t v) {
    WriteUInt16(static_cast<uint16_t>(v & 0xFFFF));
    WriteUInt16(static_cast<uint16_t>(v >> 16));
}

void ARecordArchive::WriteDouble(double v) {
    // The bit pattern is copied, not converted, so the value comes back exactly.
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    WriteUInt32(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
    WriteUInt32(static_cast<uint32_t>(bits >> 32));
}

// Lengths up to 254 take one byte, up to 65533 three, and larger ones seven: 255 is stored as FF
// FF 00, and 65534 as FF FF FF FE FF 00 00.
void ARecordArchive::WriteLength(size_t n) {
    if (n < 0xFF) {
        WriteUInt8(static_cast<uint8_t>(n));
    } else if (n < kWideMarker) {
        WriteUInt8(0xFF);
        WriteUInt16(static_cast<uint16_t>(n));
    } else {
        WriteUInt8(0xFF);
        WriteUInt16(0xFFFF);
        WriteUInt32(static_cast<uint32_t>(n));
    }
}

// The length counts stored units, not UTF-8 bytes: "é" becomes 01 E9, while "Ω", which
// Windows-1252 lacks, becomes FF FE FF 01 A9 03.
void ARecordArchive::WriteString(std::string_view utf8) {
    if (FitsWindows1252(utf8)) {
        std::string narrow = Utf8ToCp1252(utf8);
        WriteLength(narrow.size());
        m_out += narrow;
        return;
    }
    std::u16string wide = ToUtf16(utf8);
    WriteUInt8(0xFF);
    WriteUInt16(kWideMarker);
    WriteLength(wide.size());
    for (char16_t u : wide) WriteUInt16(static_cast<uint16_t>(u));
}

// ---- loading ---------------------------------------------------------------------------------

std::string_view ARecordArchive::Take(size_t n) {
    // Checked before m_pos moves, and against what is left, so a huge length from damaged data
    // cannot overflow a sum.
    if (n > GetRemaining()) throw ARecordArchiveError("archive ends inside a record");
    std::string_view part = m_in.substr(m_pos, n);
    m_pos += n;
    return part;
}

uint8_t ARecordArchive::ReadUInt8() { return static_cast<uint8_t>(Take(1)[0]); }

uint16_t ARecordArchive::ReadUInt16() {
    std::string_view b = Take(2);
    return static_cast<uint16_t>(static_cast<unsigned char>(b[0]) |
                                 (static_cast<unsigned char>(b[1]) << 8));
}

uint32_t ARecordArchive::ReadUInt32() {
    // Two statements fix the order of the reads; within one expression the compiler could take the
    // high half first.
    uint32_t lo = ReadUInt16();
    uint32_t hi = ReadUInt16();
    return lo | (hi << 16);
}

double ARecordArchive::ReadDouble() {
    uint64_t lo = ReadUInt32();
    uint64_t hi = ReadUInt32();
    uint64_t bits = lo | (hi << 32);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Undoes WriteLength. After the marker the loop runs once more for the real length, counted in
// UTF-16 units: FF FE FF 01 gives 1 with `wide` set.
size_t ARecordArchive::ReadLength(bool& wide) {
    wide = false;
    for (;;) {
        uint8_t b = ReadUInt8();
        if (b < 0xFF) return b;
        uint16_t w = ReadUInt16();
        if (w == kWideMarker) {
            // The marker comes once, in front of the real length.
            if (wide) throw ARecordArchiveError("damaged string in archive");
            wide = true;
            continue;
        }
        if (w < 0xFFFF) return w;
        uint32_t d = ReadUInt32();
        if (d == 0xFFFFFFFFu) throw ARecordArchiveError("damaged string in archive");
        return d;
    }
}

std::string ARecordArchive::ReadString() {
    bool wide = false;
    size_t n = ReadLength(wide);
    if (wide) {
        // Dividing what is left, rather than doubling n, keeps a damaged length from wrapping
        // around.
        if (n > GetRemaining() / 2) throw ARecordArchiveError("archive ends inside a record");
        const std::string_view units = Take(n * 2);
        // Only a whole zero unit is refused; a single zero byte is normal, as in "A", stored as 41
        // 00.
        for (size_t i = 0; i < units.size(); i += 2)
            if (units[i] == 0 && units[i + 1] == 0) throw ARecordArchiveError("zeros inside a string");
        return FromUtf16Bytes(units);
    }
    const std::string_view narrow = Take(n);
    // Printable ASCII stands for itself in Windows-1252; most texts are nothing else.
    if (std::all_of(narrow.begin(), narrow.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return std::string(narrow);
    // Reached only by text with a byte outside printable ASCII, such as a tab, an accented letter
    // or a zero; an empty string has already returned above.
    if (std::memchr(narrow.data(), 0, narrow.size())) throw ARecordArchiveError("zeros inside a string");
    return Cp1252ToUtf8(narrow);
}
