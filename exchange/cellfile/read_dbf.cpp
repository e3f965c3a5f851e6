// dBase tables, read with shapelib: one row per record that is not marked deleted, one
// column per field, every value as text with its padding removed. The code page comes from
// the table's language driver byte (or its .cpg file); without one, UTF-8 when the bytes are,
// else Windows-1252.
#include <shapefil.h>

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>

#include "exchange/cellfile/CellFormat.h"
#include "platform/CodePage.h"

namespace cellfile {
namespace {

std::string_view Trim(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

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
        m_codePage = CodePageOf(DBFGetCodePage(m_dbf));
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
            cells[static_cast<size_t>(c)] = m_codePage ? CodePageToUtf8(v, *m_codePage) : TextCell(v);
        }
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        return true;
    }

private:
    // The code pages a table may name that we convert from; others are guessed.
    static std::optional<MCodePage> CodePageOf(const char* name) {
        if (!name) return std::nullopt;
        std::string_view n(name);
        if (n == "LDID/1") return MCodePage::kOem437;
        if (n == "LDID/2") return MCodePage::kOem850;
        if (n == "LDID/3" || n == "LDID/87" || n == "1252" || n == "CP1252") return MCodePage::kWindows1252;
        return std::nullopt;
    }

    DBFHandle m_dbf = nullptr;
    int32_t m_columns = 0;
    std::vector<int> m_live;
    std::optional<MCodePage> m_codePage;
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
