// Data Interchange Format: the header names the table's rows ("TUPLES") and columns
// ("VECTORS") as announced before the first row; then each row is BOT and one text value a
// column (type 1, the text in double quotes), and EOD ends the data. A text's string runs to
// the end of its line, so a quote inside it is written as it is. DIF does not say its
// character set and the spreadsheet programs read it as the ANSI code page, so texts are
// Windows-1252 (a character it lacks becomes "?").
#include <memory>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/CellWriteShared.h"
#include "platform/CodePage.h"

namespace cellfile {
namespace {

class ADifWriter : public ACellWriter {
public:
    bool Create(const std::string& path) override { return m_out.Open(path); }
    bool SetSize(int32_t rows, int32_t columns) override {
        m_rows = rows;
        m_columns = columns;
        return true;
    }
    bool SetColumn(int32_t, int, const std::string&) override { return true; }
    bool WriteRow(int32_t row, const std::vector<std::string>& cells) override {
        if (!Header()) return false;
        // Rows that never arrived are empty rows.
        while (m_written < row)
            if (!Row({})) return false;
        return Row(cells);
    }
    bool Finish() override {
        if (!Header()) return false;
        while (m_written < m_rows)
            if (!Row({})) return false;
        return m_out.Write("-1,0\r\nEOD\r\n") && m_out.Close();
    }

private:
    bool Header() {
        if (m_header) return true;
        m_header = true;
        return m_out.Write("TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," + std::to_string(m_columns) + "\r\n\"\"\r\nTUPLES\r\n0," +
                           std::to_string(m_rows) + "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n");
    }
    bool Row(const std::vector<std::string>& cells) {
        std::string text = "-1,0\r\nBOT\r\n";
        for (int32_t c = 0; c < m_columns; ++c) {
            text += "1,0\r\n\"";
            if (static_cast<size_t>(c) < cells.size()) text += Utf8ToCp1252(OneLine(cells[static_cast<size_t>(c)]));
            text += "\"\r\n";
        }
        ++m_written;
        return m_out.Write(text);
    }

    ATextOut m_out;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    int32_t m_written = 0;
    bool m_header = false;
};

}  // namespace

std::unique_ptr<ACellWriter> MakeDifWriter() { return std::make_unique<ADifWriter>(); }

}  // namespace cellfile
