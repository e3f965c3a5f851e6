#pragma once
// Small files of the library's binary formats, made by the tests: dBase tables through
// shapelib, Lotus 1-2-3 worksheets by a writer of the published record layout below.
#include <string>
#include <vector>

namespace cellfixtures {

using Rows = std::vector<std::vector<std::string>>;

// A dBase table of character fields named `names`, one record per row (texts as given).
bool MakeDbf(const std::string& path, const std::vector<std::string>& names, const Rows& rows);

// A Lotus 1-2-3 release 2 worksheet (.wk1): a cell whose text parses as a whole number is
// written as an integer cell, others as left-aligned labels.
std::string MakeWk1(const Rows& rows);

}  // namespace cellfixtures
