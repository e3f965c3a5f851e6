// Symbolic Link files: "ID" opens the file, then one "C" record a text cell with its row
// ("Y") and column ("X"), 1-based, and the text in double quotes (";;" for a semicolon; a quote
// inside is written as it is, as the spreadsheet programs read it); "E" ends the file. Empty
// cells are left out. SYLK does not say its character set and is read as the ANSI code page,
// so texts are Windows-1252 (a character it lacks becomes "?").
#include <memory>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/CellWriteShared.h"
#include "platform/CodePage.h"

namespace cellfile {

namespace {

class ASylkWriter : public ACellWriter {
public:
    bool Create(const std::string& path) override { return m_out.Open(path) && m_out.Write("ID;PORLOTVN\r\n"); }
    bool SetSize(int32_t, int32_t) override { return true; }
    bool SetColumn(int32_t, int, const std::string&) override { return true; }
    bool WriteRow(int32_t row, const std::vector<std::string>& cells) override {
        std::string text;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].empty()) continue;
            text += "C;Y" + std::to_string(row + 1) + ";X" + std::to_string(c + 1) + ";K\"";
            for (char ch : Utf8ToCp1252(OneLine(cells[c]))) {
                text += ch;
                if (ch == ';') text += ch;
            }
            text += "\"\r\n";
        }
        return m_out.Write(text);
    }
    bool Finish() override { return m_out.Write("E\r\n") && m_out.Close(); }

private:
    ATextOut m_out;
};

}  // namespace

std::unique_ptr<ACellWriter> MakeSylkWriter() { return std::make_unique<ASylkWriter>(); }

}  // namespace cellfile
