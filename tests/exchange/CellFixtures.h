#pragma once
// Small files of the library's binary formats, made by the tests: dBase tables through
// shapelib, Lotus 1-2-3 worksheets by a writer of the published record layout below.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cellfixtures {

using Rows = std::vector<std::vector<std::string>>;

// A dBase table of character fields named `names`, one record per row (texts as given).
bool MakeDbf(const std::string& path, const std::vector<std::string>& names, const Rows& rows);

// A Lotus 1-2-3 release 2 worksheet (.wk1): a cell whose text parses as a whole number is
// written as an integer cell, others as left-aligned labels.
std::string MakeWk1(const Rows& rows);

// The import/export library reads Excel workbooks and the Lotus family through its reader
// program, which it starts from its own directory. These put a copy of the library of this
// build into `dir` (its path is then `dir` for AImportExportDll::theSearchPaths) beside a
// stand-in for the program: a shell script that writes "<its pid> <format>" into
// `dir`/started, then runs `body`.
void CopyLibraryInto(const std::filesystem::path& dir);
void PutStandInReader(const std::filesystem::path& dir, const std::string& body);

// Frames as the reader program sends them: the area, one cell, the end.
std::string SizeFrame(uint32_t rows, uint32_t columns);
std::string CellFrame(uint32_t row, uint32_t column, const std::string& text);
inline const std::string kEndFrame = "E";

}  // namespace cellfixtures
