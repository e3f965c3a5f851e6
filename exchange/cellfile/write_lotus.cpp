// The Lotus family of worksheets: a stream of records, each a little-endian type, length and
// data, from a beginning-of-file record to an end-of-file record.
//
// - Lotus 1-2-3 1.x (.wks), 2.x (.wk1) and Symphony (.wr1): BOF names the kind, RANGE the used
//   area, then the calculation settings every worksheet carries; a text cell is a LABEL record
//   (a format byte, column and row, the label prefix "'" and the text with a closing zero; at
//   most 240 characters, those programs' limit).
// - Quattro Pro (.wq1): the same records under its own BOF, but a label's text follows the
//   prefix as a length byte and that many characters.
// - Lotus 1-2-3 3.x (.wk3) and 4.x/5.x (.wk4): a longer BOF (the version and the last sheet),
//   the sheet's name, and a text cell is a LABEL record of row, sheet, column, prefix and text.
//
// Texts go out in the code page each kind is read in (code page 850 for 1.x, 437 for 2.x,
// Symphony and Quattro Pro); a character the code page lacks becomes "?". Labels of 3.x and
// later are LMBCS: bytes below 0x80 are ASCII and the others belong to the default group that
// the BOF names (byte 16 of its data); the sheets are written in group 1, code page 850, the
// group of the Western European programs, which the BOF names so that readers take the labels
// in it. A line break inside a text becomes a blank. Rows are written as they arrive, so
// memory stays flat in the number of rows. An area beyond what the kind holds is refused when
// it is announced, never cut.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "exchange/cellfile/CellFormat.h"
#include "exchange/cellfile/CellWriteShared.h"
#include "platform/CodePage.h"
#include "platform/TextCase.h"

namespace cellfile {
namespace {

constexpr int32_t kLotusColumns = 256;
// Where a 3.x or later BOF names its labels' LMBCS group, and group 1 (code page 850).
constexpr size_t kLmbcsGroupAt = 16;
constexpr char kLmbcsGroup850 = 1;

std::string WriteLotusLe16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string WriteLotusRecord(uint16_t type, const std::string& data) { return WriteLotusLe16(type) + WriteLotusLe16(static_cast<uint32_t>(data.size())) + data; }

enum class ALotusKind { kClassic, kQuattro, kSheets };

struct ALotusLayout {
    ALotusKind kind;
    uint16_t version;     // the BOF's version word
    int32_t rows;         // the rows a sheet holds
    size_t maxLabel;      // the longest text of a label, in bytes
    MCodePage codePage;
};

class ALotusWriter : public ACellWriter {
public:
    explicit ALotusWriter(const ALotusLayout& layout) : m_layout(layout) {}
    bool Create(const std::string& path) override { return m_out.Open(path); }
    bool SetSize(int32_t rows, int32_t columns) override {
        if (rows < 0 || columns < 0 || rows > m_layout.rows || columns > kLotusColumns) return false;
        m_rows = rows;
        m_columns = columns;
        return true;
    }
    bool SetColumn(int32_t, int, const std::string&) override { return true; }
    bool WriteRow(int32_t row, const std::vector<std::string>& cells) override {
        if (!Header() || row < 0 || row >= m_layout.rows) return false;
        std::string out;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].empty()) continue;
            if (c >= static_cast<size_t>(kLotusColumns)) return false;
            out += Label(row, static_cast<int32_t>(c), cells[c]);
        }
        return m_out.Write(out);
    }
    bool Finish() override {
        if (!Header()) return false;
        // A sheet reader takes a file for one of these only when at least three records follow
        // its BOF; a sheet of fewer cells gets empty labels (an empty cell as every reader
        // shows it) in its first row.
        std::string pad;
        for (int32_t c = 0; m_layout.kind == ALotusKind::kSheets && m_cells < 2 && c < kLotusColumns; ++c) {
            if (c == m_firstCellColumn && m_firstCellRow == 0) continue;
            pad += Label(0, c, std::string());
        }
        return m_out.Write(pad + WriteLotusRecord(0x0001, "")) && m_out.Close();
    }

private:
    bool Header() {
        if (m_header) return true;
        m_header = true;
        if (m_layout.kind == ALotusKind::kSheets) {
            // BOF: version, four words of file settings, the last sheet (0: one sheet), seven
            // bytes of flags, among them (byte 16) the labels' LMBCS group.
            std::string bof = WriteLotusLe16(m_layout.version) + std::string(24, '\0');
            bof[kLmbcsGroupAt] = kLmbcsGroup850;
            // The sheet's name "A", as the program names a first sheet.
            std::string name = WriteLotusLe16(14000) + std::string(2, '\0') + "A" + std::string(1, '\0');
            return m_out.Write(WriteLotusRecord(0x0000, bof) + WriteLotusRecord(0x0023, name));
        }
        const uint32_t lastRow = static_cast<uint32_t>(std::max<int32_t>(m_rows - 1, 0));
        const uint32_t lastColumn = static_cast<uint32_t>(std::max<int32_t>(m_columns - 1, 0));
        // Automatic recalculation in natural order, no split window.
        return m_out.Write(WriteLotusRecord(0x0000, WriteLotusLe16(m_layout.version)) +
                           WriteLotusRecord(0x0006, WriteLotusLe16(0) + WriteLotusLe16(0) + WriteLotusLe16(lastColumn) + WriteLotusLe16(lastRow)) +
                           WriteLotusRecord(0x0002, std::string(1, '\xFF')) + WriteLotusRecord(0x0003, std::string(1, '\0')) +
                           WriteLotusRecord(0x0004, std::string(1, '\0')) + WriteLotusRecord(0x0005, std::string(1, '\0')));
    }
    std::string Label(int32_t row, int32_t column, const std::string& cell) {
        // One byte a character in the code page: cut in whole letters before converting.
        const std::string line = OneLine(cell);
        std::string text = Utf8ToCodePage(std::string_view(line).substr(0, Utf8PrefixBytes(line, m_layout.maxLabel)),
                                          m_layout.codePage);
        // A zero would end the label early.
        std::replace(text.begin(), text.end(), '\0', ' ');
        if (m_cells++ == 0) {
            m_firstCellRow = row;
            m_firstCellColumn = column;
        }
        const uint32_t r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(column);
        switch (m_layout.kind) {
        case ALotusKind::kClassic:
            return WriteLotusRecord(0x000F, std::string(1, '\xFF') + WriteLotusLe16(c) + WriteLotusLe16(r) + "'" + text + std::string(1, '\0'));
        case ALotusKind::kQuattro:
            return WriteLotusRecord(0x000F, std::string(1, '\xFF') + WriteLotusLe16(c) + WriteLotusLe16(r) + "'" +
                                      std::string(1, static_cast<char>(text.size())) + text);
        case ALotusKind::kSheets:
            return WriteLotusRecord(0x0016, WriteLotusLe16(r) + std::string(1, '\0') + std::string(1, static_cast<char>(c)) + "'" + text +
                                      std::string(1, '\0'));
        }
        return {};
    }

    ALotusLayout m_layout;
    ATextOut m_out;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    bool m_header = false;
    int64_t m_cells = 0;
    int32_t m_firstCellRow = -1;
    int32_t m_firstCellColumn = -1;
};

}  // namespace

std::unique_ptr<ACellWriter> MakeWksWriter() {
    return std::make_unique<ALotusWriter>(ALotusLayout{ALotusKind::kClassic, 0x0404, 2048, 240, MCodePage::kOem850});
}
std::unique_ptr<ACellWriter> MakeWk1Writer() {
    return std::make_unique<ALotusWriter>(ALotusLayout{ALotusKind::kClassic, 0x0406, 8192, 240, MCodePage::kOem437});
}
// Symphony 1.1 and later share the 2.x BOF (.wrk files of Symphony 1.0 have their own).
std::unique_ptr<ACellWriter> MakeWr1Writer() {
    return std::make_unique<ALotusWriter>(ALotusLayout{ALotusKind::kClassic, 0x0406, 8192, 240, MCodePage::kOem437});
}
std::unique_ptr<ACellWriter> MakeWkqWriter() {
    return std::make_unique<ALotusWriter>(ALotusLayout{ALotusKind::kQuattro, 0x5120, 8192, 254, MCodePage::kOem437});
}
std::unique_ptr<ACellWriter> MakeWk3Writer() {
    return std::make_unique<ALotusWriter>(ALotusLayout{ALotusKind::kSheets, 0x1000, 8192, 512, MCodePage::kOem850});
}
std::unique_ptr<ACellWriter> MakeWk4Writer() {
    return std::make_unique<ALotusWriter>(ALotusLayout{ALotusKind::kSheets, 0x1002, 8192, 512, MCodePage::kOem850});
}

}  // namespace cellfile
