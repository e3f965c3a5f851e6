// Excel workbooks (BIFF inside an OLE2 compound file), read with libfreexl: the first
// worksheet, every cell as text. freexl hands texts over as UTF-8 whatever code page the
// workbook names, and dates as "YYYY-MM-DD".
#include <freexl.h>

#include <cstdio>
#include <string>

#include "exchange/cellfile/CellFormat.h"

namespace cellfile {
namespace {

class AXlsReader : public ACellReader {
public:
    ~AXlsReader() override {
        if (m_handle) freexl_close(m_handle);
    }

    bool Open(const std::string& path) override {
        if (freexl_open(path.c_str(), &m_handle) != FREEXL_OK) {
            if (m_handle) freexl_close(m_handle);
            m_handle = nullptr;
            return false;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
            return false;
        }
        if (rows > static_cast<unsigned int>(kMaxRows) || columns > kMaxColumns) return false;
        m_rows = static_cast<int32_t>(rows);
        m_columns = columns;
        return true;
    }

    int32_t RowCount() const override { return m_rows; }
    int32_t ColumnCount() const override { return m_columns; }

    bool ReadRow(int32_t row, std::vector<std::string>& cells) override {
        cells.clear();
        if (!m_handle || row < 0 || row >= m_rows) return false;
        cells.resize(static_cast<size_t>(m_columns));
        for (int32_t c = 0; c < m_columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(m_handle, static_cast<unsigned int>(row), static_cast<unsigned short>(c),
                                      &value) != FREEXL_OK) {
                return false;
            }
            cells[static_cast<size_t>(c)] = Text(value);
        }
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        return true;
    }

private:
    static std::string Text(const FreeXL_CellValue& value) {
        char number[64];
        switch (value.type) {
        case FREEXL_CELL_INT:
            std::snprintf(number, sizeof number, "%d", value.value.int_value);
            return number;
        case FREEXL_CELL_DOUBLE:
            std::snprintf(number, sizeof number, "%.15g", value.value.double_value);
            return number;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? TextCell(value.value.text_value) : std::string();
        default: return {};
        }
    }

    const void* m_handle = nullptr;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
};

}  // namespace

AProbe ProbeXls(std::string_view head, std::string_view extension) {
    static constexpr char kOle2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head.starts_with(std::string_view(kOle2, 8))) return AProbe::kMaybe;
    return extension == ".xls" ? AProbe::kMaybe : AProbe::kNo;
}

std::unique_ptr<ACellReader> MakeXlsReader() { return std::make_unique<AXlsReader>(); }

}  // namespace cellfile
