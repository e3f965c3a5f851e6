/*
 * Builds small input files and byte frames in memory or on disk for tests. The dBase writer goes
 * through shapelib, while the worksheet writer appends type, length and data records to one string
 * that the caller must save. The last functions fill a directory with the import/export library
 * and a script in place of its reader, and encode the frames such a script can send.
 */
#include "tests/exchange/CellFixtures.h"

#include <shapefil.h>

#include <cstdint>
#include <cstdlib>

#include "platform/Module.h"
#include "tests/support/TestSupport.h"

namespace cellfixtures {

bool MakeDbf(const std::string& path, const std::vector<std::string>& names, const Rows& rows) {
    DBFHandle dbf = DBFCreateEx(path.c_str(), "LDID/87");
    if (!dbf) return false;
    bool ok = true;
    // After the first failure the && skips the remaining calls, yet the handle is still closed
    // below.
    for (const std::string& name : names) ok = ok && DBFAddField(dbf, name.c_str(), FTString, 40, 0) >= 0;
    // Writing at the index just past the last record appends one, so rows must go in order.
    for (size_t r = 0; r < rows.size() && ok; ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c)
            ok = ok && DBFWriteStringAttribute(dbf, static_cast<int>(r), static_cast<int>(c), rows[r][c].c_str());
    }
    DBFClose(dbf);
    return ok;
}

namespace {

// Low byte first whatever the machine: 0x0406 goes out as 06 04.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Record(std::string& out, unsigned type, const std::string& data) {
    Put16(out, type);
    Put16(out, static_cast<unsigned>(data.size()));
    out += data;
}

}  // namespace

std::string MakeWk1(const Rows& rows) {
    std::string out;
    std::string bof;
    Put16(bof, 0x0406);
    Record(out, 0x0000, bof);
    size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    std::string range;
    Put16(range, 0);
    Put16(range, 0);
    // The range holds last indexes, not counts: three columns give 2. Empty input gives 0 instead
    // of wrapping below zero.
    Put16(range, static_cast<unsigned>(columns ? columns - 1 : 0));
    Put16(range, static_cast<unsigned>(rows.empty() ? 0 : rows.size() - 1));
    Record(out, 0x0006, range);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& text = rows[r][c];
            // An empty cell gets no record, but it still counts towards the range above.
            if (text.empty()) continue;
            std::string cell(1, '\xFF');
            Put16(cell, static_cast<unsigned>(c));
            Put16(cell, static_cast<unsigned>(r));
            char* end = nullptr;
            long n = std::strtol(text.c_str(), &end, 10);
            // The whole text must parse and fit 16 signed bits: "12" becomes an integer, "12a" and
            // "40000" become labels.
            if (*end == '\0' && n >= -32768 && n <= 32767) {
                Put16(cell, static_cast<unsigned>(static_cast<uint16_t>(n)));
                Record(out, 0x000D, cell);
            } else {
                cell += '\'';
                cell += text;
                // The terminating zero belongs to the record and counts in its length.
                cell += '\0';
                Record(out, 0x000F, cell);
            }
        }
    }
    Record(out, 0x0001, "");
    return out;
}

void CopyLibraryInto(const std::filesystem::path& dir) {
    const std::string library = ModuleFileName("VIVODE32.DLL");
    std::filesystem::copy_file(testsupport::BinDir() / library, dir / library,
                               std::filesystem::copy_options::overwrite_existing);
}

void PutStandInReader(const std::filesystem::path& dir, const std::string& body) {
    const std::filesystem::path reader = dir / "orlotvn-cellread";
    // A stand-in that crashes leaves no core file behind.
    testsupport::WriteFile(reader.string(), "#!/bin/sh\nulimit -c 0\necho \"$$ $1\" > '" + (dir / "started").string() +
                                                "'\n" + body + "\n");
    // The script needs the execute bit to be started as a program.
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
}

namespace {

// Takes the bytes in the machine's own order, zero bytes included.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

}  // namespace

std::string SizeFrame(uint32_t rows, uint32_t columns) { return "S" + U32(rows) + U32(columns); }

// The length precedes the text, so the text may hold any byte: "ab" makes a frame of 1 + 12 + 2 =
// 15 bytes.
std::string CellFrame(uint32_t row, uint32_t column, const std::string& text) {
    return "C" + U32(row) + U32(column) + U32(static_cast<uint32_t>(text.size())) + text;
}

}  // namespace cellfixtures
