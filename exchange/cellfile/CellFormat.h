#pragma once
// The formats of the import/export library. Each format has one reader file (read_<fmt>.cpp)
// and, where it can be written, one writer file (write_<fmt>.cpp); FormatRegistry.cpp lists
// them. D32Api.cpp turns the cell-and-cursor entries of the library into calls on these.
//
// Everything a reader sees comes from outside and may be damaged or hostile: sizes and
// positions read from a file are checked against the file before they are used, and a reader
// never keeps more than the file can account for.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cellfile {

// The largest area a file may claim: beyond it a file is taken as damaged.
inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxColumns = 16384;

// Reads the first sheet or table of one file as rows of text cells.
class ACellReader {
public:
    virtual ~ACellReader() = default;
    // Opens `path`; false when it is not of this format or cannot be read.
    virtual bool Open(const std::string& path) = 0;
    // The used area, counted from row 0 and column 0.
    virtual int32_t RowCount() const = 0;
    virtual int32_t ColumnCount() const = 0;
    // The cells of row `row`, left to right, as UTF-8; an empty cell is an empty text and the
    // row may be shorter than ColumnCount(). False when the row is outside the area or
    // cannot be read.
    virtual bool ReadRow(int32_t row, std::vector<std::string>& cells) = 0;
};

// Writes one file of one format, row by row. Rows arrive in increasing order; a row that
// never arrives is empty.
class ACellWriter {
public:
    virtual ~ACellWriter() = default;
    // Creates the file; false when it cannot be made.
    virtual bool Create(const std::string& path) = 0;
    // The area announced before the first row; a writer may ignore it.
    virtual bool SetSize(int32_t rows, int32_t columns) = 0;
    // A column's name and width (in characters) before the first row.
    virtual bool SetColumn(int32_t column, int width, const std::string& name) = 0;
    virtual bool WriteRow(int32_t row, const std::vector<std::string>& cells) = 0;
    // Completes the file; false when it could not be completed (the file is then unusable).
    virtual bool Finish() = 0;
};

// What a format can tell from the first bytes of a file.
enum class AProbe { kNo, kMaybe, kYes };

struct ACellFormat {
    // The name a writer is chosen by ("DBF4", "XLS5", ...); readers are chosen by content.
    const char* name;
    // Looks at the first bytes of a file (`head`, at most 512) and its extension (lower case,
    // with the dot); null for a format that is only written.
    AProbe (*probe)(std::string_view head, std::string_view extension);
    std::unique_ptr<ACellReader> (*makeReader)();
    std::unique_ptr<ACellWriter> (*makeWriter)();
};

// The formats in the order they are tried when reading.
const std::vector<ACellFormat>& Formats();
// The reader for a file: the first format whose probe says yes, else the first whose probe
// says maybe and whose reader opens the file. Null when none can read it.
std::unique_ptr<ACellReader> OpenReader(const std::string& path);
// A writer of the named format (exact name, ignoring case); null when none writes it.
std::unique_ptr<ACellWriter> MakeWriter(std::string_view formatName);

// ---- shared by the readers ----

// A sheet kept in memory, for the formats that must be read whole: rows of cells, grown as
// cells arrive. Cells beyond kMaxRows / kMaxColumns are refused.
class ACellGrid {
public:
    bool Set(int32_t row, int32_t column, std::string text);
    int32_t RowCount() const { return m_rowCount; }
    int32_t ColumnCount() const { return m_columns; }
    bool ReadRow(int32_t row, std::vector<std::string>& cells) const;

private:
    // Kept sparse, so that a file naming far-off cells costs only what it holds.
    std::map<int32_t, std::map<int32_t, std::string>> m_rows;
    int32_t m_rowCount = 0;
    int32_t m_columns = 0;
};

// A reader over an ACellGrid that a format fills when it opens the file.
class AGridReader : public ACellReader {
public:
    int32_t RowCount() const override { return m_grid.RowCount(); }
    int32_t ColumnCount() const override { return m_grid.ColumnCount(); }
    bool ReadRow(int32_t row, std::vector<std::string>& cells) override { return m_grid.ReadRow(row, cells); }

protected:
    ACellGrid m_grid;
};

// Text bytes of a file whose encoding is not recorded: UTF-8 when they are (with or without a
// signature), else Windows-1252.
std::string TextCell(std::string_view bytes);

// Splits comma separated text with double quotes ("" inside quotes is one quote; quoted
// fields may hold separators and line ends) into the rows of a grid, each cell's bytes passed
// through `cellText`. False when a cell lies outside the grid's bounds.
bool ParseCsvInto(std::string_view text, char separator, ACellGrid& grid,
                  std::string (*cellText)(std::string_view) = TextCell);

// Format helpers each read_<fmt>.cpp / write_<fmt>.cpp provides to the registry.
AProbe ProbeBiff(std::string_view head, std::string_view extension);
std::unique_ptr<ACellReader> MakeBiffReader();
AProbe ProbeXls(std::string_view head, std::string_view extension);
std::unique_ptr<ACellReader> MakeXlsReader();
AProbe ProbeDbf(std::string_view head, std::string_view extension);
std::unique_ptr<ACellReader> MakeDbfReader();
AProbe ProbeLotus(std::string_view head, std::string_view extension);
std::unique_ptr<ACellReader> MakeLotusReader();
AProbe ProbeDif(std::string_view head, std::string_view extension);
std::unique_ptr<ACellReader> MakeDifReader();
AProbe ProbeSylk(std::string_view head, std::string_view extension);
std::unique_ptr<ACellReader> MakeSylkReader();

// Writer factories each write_<fmt>.cpp provides to the registry.
std::unique_ptr<ACellWriter> MakeDbfWriter();
std::unique_ptr<ACellWriter> MakeDifWriter();
std::unique_ptr<ACellWriter> MakeSylkWriter();
std::unique_ptr<ACellWriter> MakeWksWriter();
std::unique_ptr<ACellWriter> MakeWk1Writer();
std::unique_ptr<ACellWriter> MakeWr1Writer();
std::unique_ptr<ACellWriter> MakeWkqWriter();
std::unique_ptr<ACellWriter> MakeWk3Writer();
std::unique_ptr<ACellWriter> MakeWk4Writer();
std::unique_ptr<ACellWriter> MakeXls2Writer();
std::unique_ptr<ACellWriter> MakeXls3Writer();
std::unique_ptr<ACellWriter> MakeXls4Writer();
std::unique_ptr<ACellWriter> MakeXls5Writer();

}  // namespace cellfile
