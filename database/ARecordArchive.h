#pragma once
// The byte stream that contact records are archived to and loaded from: backup files and the
// record clipboard block. Little-endian integers and the archive's counted strings.
//
// Strings. Texts are UTF-8 inside the program; the archive keeps the byte form that older
// readers know:
//   narrow form   length, then that many Windows-1252 bytes
//   wide form     0xFF, uint16 0xFFFE, then a length in the same counted form giving the number
//                 of UTF-16 code units, then the units, little-endian
// where a length is uint8 n (0..254), or 0xFF + uint16 n (255..65,533), or 0xFF + uint16 0xFFFF
// + uint32 n (65,534 and more). The writer uses the narrow form whenever every character of
// the text has a Windows-1252 byte, and the wide form otherwise, so no character is lost and
// older readers still read every Western text. Example: "€" is narrow 01 80; "Ω" is wide
// FF FE FF 01 A9 03.
//
// Loading treats the bytes as untrusted: every length is checked against the bytes that remain
// before anything is taken from the stream, and a short or damaged stream throws
// ARecordArchiveError (the stream position is then undefined). A zero byte inside a narrow
// string, or a zero unit inside a wide one, is damage: no stored text holds one, and zeros are
// what a copy cut short leaves.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class ARecordArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ARecordArchive {
public:
    // A storing archive that collects bytes.
    ARecordArchive();
    // A loading archive over `bytes`, which must outlive it.
    explicit ARecordArchive(std::string_view bytes);
    explicit ARecordArchive(std::string&&) = delete;  // the bytes would die first

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }

    // ---- storing ----
    void WriteUInt8(uint8_t v);
    void WriteUInt16(uint16_t v);
    void WriteInt16(int16_t v) { WriteUInt16(static_cast<uint16_t>(v)); }
    void WriteUInt32(uint32_t v);
    void WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }
    void WriteDouble(double v);
    void WriteString(std::string_view utf8);
    const std::string& GetBytes() const { return m_out; }
    std::string TakeBytes() { return std::move(m_out); }

    // ---- loading ----
    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    uint32_t ReadUInt32();
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    double ReadDouble();
    std::string ReadString();  // UTF-8
    size_t GetRemaining() const { return m_in.size() - m_pos; }
    size_t GetPosition() const { return m_pos; }
    // Reads on from `pos` (at most the size of the bytes).
    void Seek(size_t pos) { m_pos = pos < m_in.size() ? pos : m_in.size(); }
    bool IsAtEnd() const { return m_pos >= m_in.size(); }

private:
    void WriteLength(size_t n);
    size_t ReadLength(bool& wide);
    std::string_view Take(size_t n);

    bool m_storing;
    std::string m_out;
    std::string_view m_in;
    size_t m_pos = 0;
};
