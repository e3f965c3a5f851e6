// Lotus 1-2-3 worksheets (.wks, .wk1, .wk3, .wk4), Symphony worksheets and Quattro Pro
// notebooks (.wq1, .wq2, .wb1, ...), read with libwps (LotusSheet.h). libwps speaks
// librevenge's spreadsheet interface; librevenge's own comma separated generator on that
// interface turns the first sheet into text, which is then split into cells. Dates come out as month/day/year, which is what the import's date fields
// read.
#include <libwps/libwps.h>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#include <librevenge/librevenge.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/cellfile/cellread/LotusSheet.h"
#include "platform/WholeFile.h"

namespace cellfile {
namespace {

// The generator heads the sheet with a line of column names of its own ("Col1,Col2,...",
// unquoted, while it quotes every cell of the sheet): that line is not part of the file.
std::string_view WithoutColumnNames(std::string_view csv) {
    size_t end = csv.find('\n');
    std::string_view line = csv.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int n = 1;
    size_t pos = 0;
    while (pos <= line.size()) {
        size_t comma = line.find(',', pos);
        std::string_view field = line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        if (field != "Col" + std::to_string(n)) return csv;
        ++n;
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return end == std::string_view::npos ? std::string_view() : csv.substr(end + 1);
}

// The comma separated generator writes out every row and cell a file claims, repeats
// included, and pads every row to the rightmost column any row reaches: a small damaged file
// can claim millions, or a single cell far to the right can widen thousands of rows. This one
// counts what arrives and the area the padding makes, and stops the conversion once either
// passes what a sheet may hold.
class ABoundedGenerator : public librevenge::RVNGCSVSpreadsheetGenerator {
public:
    struct TooLarge {};
    explicit ABoundedGenerator(librevenge::RVNGStringVector& sheets) : RVNGCSVSpreadsheetGenerator(sheets, false) {}

    void openSheetRow(const librevenge::RVNGPropertyList& propList) override {
        m_rows += Repeat(propList, "table:number-rows-repeated");
        if (m_rows > kMaxRows || m_rows * m_width > kMaxCells) throw TooLarge();
        RVNGCSVSpreadsheetGenerator::openSheetRow(propList);
    }
    void openSheetCell(const librevenge::RVNGPropertyList& propList) override {
        const int64_t repeat = Repeat(propList, "table:number-columns-repeated");
        m_cells += repeat;
        const librevenge::RVNGProperty* column = propList["librevenge:column"];
        const librevenge::RVNGProperty* row = propList["librevenge:row"];
        if (m_cells > kMaxCells || (column && (column->getInt() < 0 || column->getInt() >= kMaxColumns)) ||
            (row && (row->getInt() < 0 || row->getInt() >= kMaxRows))) {
            throw TooLarge();
        }
        if (column) m_width = std::max<int64_t>(m_width, column->getInt() + repeat);
        if (row) m_rows = std::max<int64_t>(m_rows, row->getInt() + 1);
        if (m_rows * m_width > kMaxCells) throw TooLarge();
        RVNGCSVSpreadsheetGenerator::openSheetCell(propList);
    }
    // Only the first sheet is read: the conversion ends once it is complete.
    // libwps may catch what is thrown through it: the flag tells a complete first sheet from
    // a failed conversion.
    struct FirstSheetDone {};
    void closeSheet() override {
        RVNGCSVSpreadsheetGenerator::closeSheet();
        m_firstSheetDone = true;
        throw FirstSheetDone();
    }
    bool FirstSheetComplete() const { return m_firstSheetDone; }

private:
    static constexpr int64_t kMaxCells = 4000000;
    static int64_t Repeat(const librevenge::RVNGPropertyList& propList, const char* name) {
        const librevenge::RVNGProperty* p = propList[name];
        int n = p ? p->getInt() : 1;
        return n < 1 ? 1 : n;
    }
    int64_t m_rows = 0;
    int64_t m_width = 1;  // the columns every row is padded to
    int64_t m_cells = 0;
    bool m_firstSheetDone = false;
};

// The encoding of a Lotus 3.x or later sheet's labels as its BOF names it: LMBCS group 1 is
// code page 850. "" (the library's own choice) for any other file.
const char* LotusLabelEncoding(const std::string& path) {
    unsigned char head[4 + 26] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "";
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!read) return "";
    const unsigned type = head[0] | (head[1] << 8), length = head[2] | (head[3] << 8);
    const unsigned version = head[4] | (head[5] << 8);
    if (type != 0 || length != 26 || version < 0x1000 || version > 0x1005) return "";
    return head[4 + 16] == 1 ? "CP850" : "";
}

}  // namespace

bool ReadLotusSheet(const std::string& path, ACellGrid& grid, std::string (*cellText)(std::string_view)) {
    {
        // A worksheet is read whole: a regular file within the bound of files read whole.
        MReadFile file;
        if (file.Open(path) != MReadResult::kRead || static_cast<unsigned long long>(file.Status().st_size) > kWholeFileLimit)
            return false;
    }
    librevenge::RVNGFileStream input(path.c_str());
    libwps::WPSKind kind = libwps::WPS_TEXT;
    libwps::WPSCreator creator = libwps::WPS_MSWORKS;
    bool needEncoding = false;
    if (libwps::WPSDocument::isFileFormatSupported(&input, kind, creator, needEncoding) !=
            libwps::WPS_CONFIDENCE_EXCELLENT ||
        kind != libwps::WPS_SPREADSHEET) {
        return false;
    }
    librevenge::RVNGStringVector sheets;
    ABoundedGenerator generator(sheets);
    generator.setSeparators(',', '"', '.');
    generator.setDTFormats("%m/%d/%Y", "%H:%M:%S");
    bool parsed = false;
    try {
        parsed = libwps::WPSDocument::parse(&input, &generator, "", LotusLabelEncoding(path)) == libwps::WPS_OK;
    } catch (const ABoundedGenerator::FirstSheetDone&) {
    } catch (...) {
        return false;
    }
    if (!(parsed || generator.FirstSheetComplete()) || sheets.empty()) return false;
    const librevenge::RVNGString& first = sheets[0];
    return ParseCsvInto(WithoutColumnNames(std::string_view(first.cstr(), first.size())), ',', grid, cellText);
}

}  // namespace cellfile
