// dBase tables, read with shapelib: one row per record that is not marked deleted, one
// column per field, every value as text with its padding removed. The code page comes from
// the table's language driver byte (DbfCodePages.h; a byte not known there reads as
// Windows-1252) or its .cpg file; without either, UTF-8 when the bytes are, else
// Windows-1252. A byte the code page does not define becomes "?".
#include <iconv.h>
#include <shapefil.h>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/DbfCodePages.h"
#include "platform/CodePage.h"

namespace cellfile {
namespace {

std::string_view Trim(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

// Texts of one code page to UTF-8 through iconv.
class ADbfIconv {
public:
    explicit ADbfIconv(const char* codePage) : m_cd(iconv_open("UTF-8", codePage)) {}
    ~ADbfIconv() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    ADbfIconv(const ADbfIconv&) = delete;
    ADbfIconv& operator=(const ADbfIconv&) = delete;
    bool Usable() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    std::string Decode(std::string_view bytes) {
        std::string out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* to = buffer;
            size_t toLeft = sizeof buffer;
            size_t r = iconv(m_cd, &in, &inLeft, &to, &toLeft);
            out.append(buffer, static_cast<size_t>(to - buffer));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                // A byte the code page does not define, or a character cut off at the end.
                out += '?';
                ++in;
                --inLeft;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t m_cd;
};

class ADbfReader : public ACellReader {
public:
    ~ADbfReader() override {
        if (m_dbf) DBFClose(m_dbf);
    }

    bool Open(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        m_dbf = DBFOpen(path.c_str(), "rb");
        if (!m_dbf) return false;
        int fields = DBFGetFieldCount(m_dbf);
        int records = DBFGetRecordCount(m_dbf);
        if (fields <= 0 || fields > kMaxColumns || records < 0) return false;
        // The header's record count is believed only as far as the file holds the records.
        long recordLength = m_dbf->nRecordLength;
        long headerLength = m_dbf->nHeaderLength;
        if (recordLength <= 0 || headerLength <= 0) return false;
        long room = static_cast<long>(st.st_size) - headerLength;
        long present = room > 0 ? room / recordLength : 0;
        if (present < records) records = static_cast<int>(present);
        if (records > kMaxRows) records = kMaxRows;
        m_columns = fields;
        const char* named = DBFGetCodePage(m_dbf);
        if (const char* iconvName = IconvCodePageOf(named)) {
            m_iconv = std::make_unique<ADbfIconv>(iconvName);
            if (!m_iconv->Usable()) m_iconv.reset();
        }
        m_codePage = m_iconv ? std::nullopt : CodePageOf(named);
        m_live.reserve(static_cast<size_t>(records));
        for (int r = 0; r < records; ++r) {
            if (!DBFIsRecordDeleted(m_dbf, r)) m_live.push_back(r);
        }
        return true;
    }

    int32_t RowCount() const override { return static_cast<int32_t>(m_live.size()); }
    int32_t ColumnCount() const override { return m_columns; }

    bool ReadRow(int32_t row, std::vector<std::string>& cells) override {
        cells.clear();
        if (!m_dbf || row < 0 || static_cast<size_t>(row) >= m_live.size()) return false;
        int record = m_live[static_cast<size_t>(row)];
        cells.resize(static_cast<size_t>(m_columns));
        for (int c = 0; c < m_columns; ++c) {
            if (DBFIsAttributeNULL(m_dbf, record, c)) continue;
            const char* value = DBFReadStringAttribute(m_dbf, record, c);
            if (!value) return false;
            std::string_view v = Trim(value);
            cells[static_cast<size_t>(c)] = m_iconv ? m_iconv->Decode(v) : m_codePage ? CodePageToUtf8(v, *m_codePage) : TextCell(v);
        }
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        return true;
    }

private:
    // The language driver byte a table names ("LDID/<n>" from shapelib); -1 when none.
    static int DriverOf(const char* name) {
        if (!name) return -1;
        std::string_view n(name);
        if (!n.starts_with("LDID/")) return -1;
        n.remove_prefix(5);
        int driver = -1;
        auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), driver);
        return ec == std::errc() && end == n.data() + n.size() && driver > 0 && driver < 256 ? driver : -1;
    }
    // The code pages read through iconv: a known language driver of a code page other than
    // those of CodePage.h.
    static const char* IconvCodePageOf(const char* name) {
        int driver = DriverOf(name);
        const char* codePage = driver > 0 ? DbfDriverCodePage(static_cast<uint8_t>(driver)) : nullptr;
        if (!codePage) return nullptr;
        std::string_view cp(codePage);
        return cp == "CP437" || cp == "CP850" || cp == "CP1252" ? nullptr : codePage;
    }
    // The code pages of CodePage.h a table names; an unknown language driver reads as
    // Windows-1252; a table that names none is guessed.
    static std::optional<MCodePage> CodePageOf(const char* name) {
        if (!name) return std::nullopt;
        std::string_view n(name);
        if (int driver = DriverOf(name); driver > 0) {
            const char* codePage = DbfDriverCodePage(static_cast<uint8_t>(driver));
            std::string_view cp = codePage ? codePage : "CP1252";
            if (cp == "CP437") return MCodePage::kOem437;
            if (cp == "CP850") return MCodePage::kOem850;
            return MCodePage::kWindows1252;
        }
        if (n == "1252" || n == "CP1252") return MCodePage::kWindows1252;
        return std::nullopt;
    }

    DBFHandle m_dbf = nullptr;
    int32_t m_columns = 0;
    std::vector<int> m_live;
    std::optional<MCodePage> m_codePage;
    std::unique_ptr<ADbfIconv> m_iconv;
};

}  // namespace

AProbe ProbeDbf(std::string_view head, std::string_view extension) {
    if (head.size() < 32) return AProbe::kNo;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(head[i]); };
    // Version byte of dBase II to IV and their memo forms, a plausible date, and a header
    // length that is a whole number of 32-byte field descriptors and its end mark.
    static constexpr unsigned char kVersions[] = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x43, 0x63, 0x83, 0x8B, 0xCB, 0xF5};
    bool version = std::memchr(kVersions, byte(0), sizeof kVersions) != nullptr;
    unsigned header = byte(8) | (byte(9) << 8);
    bool shape = header >= 65 && (header - 1) % 32 == 0 && byte(2) >= 1 && byte(2) <= 12 && byte(3) >= 1 && byte(3) <= 31;
    if (version && shape) return extension == ".dbf" ? AProbe::kYes : AProbe::kMaybe;
    return AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeDbfReader() { return std::make_unique<ADbfReader>(); }

}  // namespace cellfile
