// The import/export library as the program sees it: the real libvivode32.so of this build,
// loaded through AImportExportDll, reading files of each format made here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>
#include <signal.h>

#include "exchange/AImportExportDll.h"
#include "platform/Module.h"
#include "tests/exchange/CellFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using Rows = std::vector<std::vector<std::string>>;

// Every row of a file as the import reads it: the column count, then each cell through the
// cursor.
Rows ReadAll(AImportExportDll& dll, const std::string& path) {
    Rows rows;
    uint32_t handle = 0;
    if (!dll.FileOpenRead(&handle, path.c_str(), 0, 0)) return rows;
    int32_t count = 0;
    int16_t columns = 0, sheets = 0;
    EXPECT_NE(dll.FileGetActiveSize(handle, &count, &columns, &sheets), 0);
    for (int32_t r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (int16_t c = 0; c < columns; ++c) {
            char buffer[32767];
            if (!dll.FileSetCursor(handle, r, c, 0) || !dll.FileCellGetAsString(handle, buffer, 32766)) {
                ADD_FAILURE() << "cell " << r << "," << c;
                continue;
            }
            row.emplace_back(buffer);
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        rows.push_back(row);
    }
    EXPECT_NE(dll.FileClose(handle), 0);
    return rows;
}

// One BIFF record: type, length, bytes (little-endian).
std::string BiffRecord(uint16_t type, const std::string& data) {
    std::string r;
    for (uint16_t v : {type, static_cast<uint16_t>(data.size())}) {
        r += static_cast<char>(v & 0xFF);
        r += static_cast<char>(v >> 8);
    }
    return r + data;
}

std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string CellFileLe32(uint32_t v) { return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16)); }
std::string F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return CellFileLe32(static_cast<uint32_t>(bits)) + CellFileLe32(static_cast<uint32_t>(bits >> 32));
}
std::string Cell(uint16_t row, uint16_t column, bool biff2) {
    return Le16(row) + Le16(column) + (biff2 ? std::string(3, '\0') : Le16(15));
}

class CellFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(dll.SysInit(0), 0) << "libvivode32.so beside the tests"; }
    void TearDown() override { dll.SysExit(0); }
    AImportExportDll dll;
    TempDir dir{"cellfile"};
};

TEST_F(CellFile, ReadsTextFormatsOfOurOwn) {
    struct Case {
        const char* name;
        std::string bytes;
        Rows expected;
    };
    const std::vector<Case> cases = {
        {"table.dif",
         "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,3\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
         "-1,0\r\nBOT\r\n1,0\r\n\"Ann \"\"A\"\" Lee\"\r\n0,42\r\nV\r\n1,0\r\n\"M\xfcller\"\r\n"
         "-1,0\r\nBOT\r\n1,0\r\n\"\"\r\n1,0\r\n\"B\"\r\n-1,0\r\nEOD\r\n",
         {{"Ann \"A\" Lee", "42", "M\xc3\xbcller"}, {"", "B"}}},
        // Excel 2.x: a text, a floating and a whole number, a boolean, a formula whose text
        // result follows in its own record.
        {"biff2.xls",
         BiffRecord(0x0009, Le16(2) + Le16(0x10)) + BiffRecord(0x0004, Cell(0, 0, true) + "\x03" "Ann") +
             BiffRecord(0x0003, Cell(0, 1, true) + F64(42.5)) + BiffRecord(0x0002, Cell(0, 2, true) + Le16(7)) +
             BiffRecord(0x0005, Cell(1, 0, true) + std::string("\x01\x00", 2)) +
             BiffRecord(0x0006, Cell(1, 1, true) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(3, '\0')) +
             BiffRecord(0x0007, "\x03" "Lee") + BiffRecord(0x000A, ""),
         {{"Ann", "42.5", "7"}, {"TRUE", "Lee"}}},
        // Excel 4.x: Windows-1252 text, compressed numbers (whole, floating, hundredths), a
        // formula's number and an error.
        {"biff4.xls",
         BiffRecord(0x0409, Le16(0) + Le16(0x10) + Le16(0)) +
             BiffRecord(0x0204, Cell(0, 0, false) + Le16(6) + "M\xfcller") +
             BiffRecord(0x027E, Cell(0, 1, false) + CellFileLe32((12u << 2) | 2)) +
             BiffRecord(0x027E, Cell(0, 2, false) + CellFileLe32(0x3FF80000u)) +
             BiffRecord(0x027E, Cell(0, 3, false) + CellFileLe32((1234u << 2) | 3)) +
             BiffRecord(0x0406, Cell(1, 0, false) + F64(3) + std::string(6, '\0')) +
             BiffRecord(0x0205, Cell(1, 1, false) + std::string("\x07\x01", 2)) + BiffRecord(0x000A, ""),
         {{"M\xc3\xbcller", "12", "1.5", "12.34"}, {"3", "#DIV/0!"}}},
        {"table.slk",
         "ID;PWXL;N;E\r\nB;Y2;X3\r\nC;Y1;X1;K\"Ann;;Lee\"\r\nC;X3;K7.5\r\nF;Y2;X1\r\nC;X2;K\"\xc3\xa9t\xc3\xa9\"\r\nE\r\n",
         {{"Ann;Lee", "", "7.5"}, {"", "\xc3\xa9t\xc3\xa9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir / c.name).string();
        WriteFile(path, c.bytes);
        EXPECT_EQ(ReadAll(dll, path), c.expected);
    }
}

// Workbooks made to make the spreadsheet library read past its buffers: each is derived from
// the tests' own workbook. Run under the address sanitizer, this test would stop at the first
// over-read that reached this process. Whatever such a file yields, opening and walking it
// ends and the valid workbook beside them still reads whole.
TEST_F(CellFile, CraftedWorkbooksDoNotReachThisProcess) {
    const std::string valid = testsupport::ReadFile(testsupport::FixturesDir() / "cellfile" / "contacts.xls");
    ASSERT_GE(valid.size(), 1024u);
    auto u16 = [](const std::string& b, size_t at) {
        return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
    };
    auto put16 = [](std::string& b, size_t at, uint16_t v) { b.replace(at, 2, Le16(v)); };
    // The first directory sector of the compound file: (start + 1) * sector size.
    ASSERT_EQ(u16(valid, 30), 9) << "a workbook of 512-byte sectors";
    const size_t directory = (static_cast<size_t>(u16(valid, 48)) + 1) * 512;
    auto nameLength = [&](int entry) { return directory + static_cast<size_t>(entry) * 128 + 64; };
    ASSERT_LE(nameLength(3) + 2, valid.size());
    // A number-format record (type 0x041E): index, character count, flags, characters.
    const size_t format = valid.find(std::string("\x1E\x04", 2));
    ASSERT_NE(format, std::string::npos);
    ASSERT_LT(u16(valid, format + 2), 64) << "the record found is a number format";

    const Rows contacts = ReadAll(dll, (testsupport::FixturesDir() / "cellfile" / "contacts.xls").string());
    ASSERT_EQ(contacts.size(), 3u);
    enum class Ends { kRefused, kRead, kEitherWay };
    struct Case {
        const char* name;
        std::string bytes;
        Ends ends;
        Rows rows;  // what kRead gives
    };
    std::vector<Case> cases;
    {
        std::string b = valid;
        put16(b, nameLength(0), 0xFFFF);
        cases.push_back({"root entry's name far longer than an entry", b, Ends::kRefused, {}});
    }
    {
        std::string b = valid;
        put16(b, nameLength(3), 65);
        cases.push_back({"last entry of the sector one byte too long", b, Ends::kRefused, {}});
    }
    {
        std::string b = valid;
        put16(b, format + 6, 0xFFFF);
        b[format + 8] = '\x01';  // two-byte characters: twice the bytes again
        // Whether the library refuses it or gives what it read, only a process of its own saw it.
        cases.push_back({"number format claiming more characters than its record", b, Ends::kEitherWay, {}});
    }
    {
        // A bare Excel 4 stream whose text claims more than its record holds, named .xls: only
        // the program's own reader of bare streams looks at it, and keeps what the record holds.
        std::string b = BiffRecord(0x0409, Le16(0) + Le16(0x10) + Le16(0)) +
                        BiffRecord(0x0204, Cell(0, 0, false) + Le16(0xFFFF) + "Ann") + BiffRecord(0x000A, "");
        cases.push_back({"bare stream with a text longer than its record", b, Ends::kRead, {{"Ann"}}});
    }
    {
        std::string b = valid;
        put16(b, nameLength(3), 64);
        cases.push_back({"an entry's name using all of its 64 bytes", b, Ends::kRead, contacts});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "crafted.xls").string();
        WriteFile(path, c.bytes);
        uint32_t handle = 0;
        const bool opened = dll.FileOpenRead(&handle, path.c_str(), 0, 0) != 0;
        if (opened) {
            int32_t rows = 0;
            int16_t columns = 0, sheets = 0;
            char cell[256];
            if (dll.FileGetActiveSize(handle, &rows, &columns, &sheets)) {
                for (int32_t r = 0; r < rows && r < 100; ++r) {
                    for (int16_t col = 0; col < columns; ++col) {
                        if (dll.FileSetCursor(handle, r, col, 0)) dll.FileCellGetAsString(handle, cell, sizeof cell);
                    }
                }
            }
            dll.FileClose(handle);
        }
        if (c.ends == Ends::kRead) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(ReadAll(dll, path), c.rows);
        } else if (c.ends == Ends::kRefused) {
            EXPECT_FALSE(opened);
        }
    }
}

// What an open of a file gives: whether it opened, the area, and the rows that can be read
// up to the first that cannot.
struct Opened {
    bool opened = false;
    int32_t rows = 0;
    Rows readable;
    bool operator==(const Opened&) const = default;
};

Opened OpenAndRead(AImportExportDll& dll, const std::string& path) {
    Opened result;
    uint32_t handle = 0;
    result.opened = dll.FileOpenRead(&handle, path.c_str(), 0, 0) != 0;
    if (!result.opened) return result;
    int16_t columns = 0, sheets = 0;
    EXPECT_NE(dll.FileGetActiveSize(handle, &result.rows, &columns, &sheets), 0);
    for (int32_t r = 0; r < result.rows; ++r) {
        std::vector<std::string> row;
        bool whole = true;
        for (int16_t c = 0; c < columns && whole; ++c) {
            char buffer[256];
            whole = dll.FileSetCursor(handle, r, c, 0) && dll.FileCellGetAsString(handle, buffer, sizeof buffer);
            if (whole) row.emplace_back(buffer);
        }
        if (!whole) break;
        while (!row.empty() && row.back().empty()) row.pop_back();
        result.readable.push_back(row);
    }
    dll.FileClose(handle);
    return result;
}

// Excel workbooks and the Lotus family are read in the reader program, which the library
// starts from its own directory. A copy of the library beside stand-ins for the program that
// hang, crash or talk nonsense: a silent one is stopped after the wait and the open fails
// ("Cannot open file!" in the import); one that dies is never taken for an empty file. A
// workbook keeps the rows that came whole (its library itself may fail at any cell), a
// worksheet is read whole or not at all (its program sends nothing before the whole sheet is
// converted).
TEST_F(CellFile, AReaderProgramThatHangsOrDiesIsStoppedAndReported) {
    namespace fs = std::filesystem;
    using namespace cellfixtures;
    const std::string workbook = (testsupport::FixturesDir() / "cellfile" / "contacts.xls").string();
    const std::string worksheet = (dir / "people.wk1").string();
    WriteFile(worksheet, MakeWk1({{"Ann", "Lee"}, {"Bob"}}));
    const fs::path copy = dir / "library";
    fs::create_directories(copy);
    CopyLibraryInto(copy);
    const fs::path frames = copy / "frames";
    const std::string send = "cat '" + frames.string() + "'\n";
    const std::string crash = "kill -SEGV $$";

    const Opened refused;
    const Opened annAndBob{true, 2, {{"Ann", "Lee"}, {"Bob"}}};
    struct Case {
        const char* name;
        std::string frames;
        std::string body;
        Opened workbook;   // as the Excel reader takes it
        Opened worksheet;  // as the Lotus reader takes it
    };
    const std::string whole = SizeFrame(2, 2) + CellFrame(0, 0, "Ann") + CellFrame(0, 1, "Lee") + CellFrame(1, 0, "Bob");
    const std::vector<Case> cases = {
        {"sends a whole sheet and ends", whole + kEndFrame, send + "exit 0", annAndBob, annAndBob},
        {"silent for ever", "", "exec sleep 600", refused, refused},
        {"crashes before a frame", "", crash, refused, refused},
        {"crashes after a cell of the second row", whole, send + crash, {true, 2, {{"Ann", "Lee"}}}, refused},
        {"crashes after its end", whole + kEndFrame, send + crash, annAndBob, refused},
        {"fails after its end", whole + kEndFrame, send + "exit 1", annAndBob, refused},
        {"says more after its end", whole + kEndFrame + "E", send + "exit 0", annAndBob, refused},
        {"hangs after a cell", whole, send + "exec sleep 600", {true, 2, {{"Ann", "Lee"}}}, refused},
        {"names a cell outside its area", SizeFrame(2, 2) + CellFrame(0, 0, "Ann") + CellFrame(2, 0, "x") + kEndFrame,
         send + "exit 0", {true, 2, {}}, refused},
        {"sends cells out of order", SizeFrame(2, 2) + CellFrame(1, 0, "Bob") + CellFrame(0, 0, "Ann") + kEndFrame,
         send + "exit 0", {true, 2, {{}}}, refused},
        {"claims a longer cell than it sends", SizeFrame(1, 1) + CellFrame(0, 0, std::string(100, 'x')).substr(0, 16),
         send + "exit 0", {true, 1, {}}, refused},
        {"claims more area than a sheet has", SizeFrame(1048577, 1) + kEndFrame, send + "exit 0", refused, refused},
    };
    struct Format {
        const char* name;
        const std::string& path;
        const char* waitVariable;
        Opened Case::*expected;
    };
    const Format formats[] = {{"xls", workbook, "ORLOTVN_XLS_WAIT_SECONDS", &Case::workbook},
                              {"lotus", worksheet, "ORLOTVN_LOTUS_WAIT_SECONDS", &Case::worksheet}};

    const char* before = AImportExportDll::theSearchPaths[0];
    const std::string copied = copy.string();
    AImportExportDll::theSearchPaths[0] = copied.c_str();
    AImportExportDll beside;
    const bool loaded = beside.SysInit(0) != 0;
    AImportExportDll::theSearchPaths[0] = before;
    ASSERT_TRUE(loaded);
    for (const Format& format : formats) {
        setenv(format.waitVariable, "1", 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            WriteFile(frames.string(), c.frames);
            PutStandInReader(copy, c.body);
            fs::remove(copy / "started");
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(OpenAndRead(beside, format.path), c.*format.expected);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "not the stand-in's own end";
            // The stand-in beside the library copy was the one started, with the format's
            // name, and it is gone: stopped, not left running.
            std::string started = testsupport::ReadFile(copy / "started");
            ASSERT_FALSE(started.empty());
            const pid_t pid = static_cast<pid_t>(std::stol(started));
            EXPECT_EQ(started.substr(started.find(' ') + 1), std::string(format.name) + "\n");
            EXPECT_NE(::kill(pid, 0), 0);
        }
        unsetenv(format.waitVariable);
    }
    beside.SysExit(0);

    // The library beside the real program reads the same files.
    EXPECT_EQ(ReadAll(dll, workbook).size(), 3u);
    EXPECT_EQ(ReadAll(dll, worksheet), (Rows{{"Ann", "Lee"}, {"Bob"}}));
}

TEST_F(CellFile, RefusesWhatItCannotRead) {
    std::string path = (dir / "plain.txt").string();
    WriteFile(path, "just some text\n");
    uint32_t handle = 77;
    EXPECT_EQ(dll.FileOpenRead(&handle, path.c_str(), 0, 0), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(dll.FileOpenRead(&handle, (dir / "missing.xls").string().c_str(), 0, 0), 0);
    // A closed handle, and one never given, find nothing.
    std::string dif = (dir / "t.dif").string();
    WriteFile(dif, "TABLE\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"x\"\n-1,0\nEOD\n");
    ASSERT_NE(dll.FileOpenRead(&handle, dif.c_str(), 0, 0), 0);
    EXPECT_NE(dll.FileClose(handle), 0);
    char buffer[16];
    EXPECT_EQ(dll.FileSetCursor(handle, 0, 0, 0), 0);
    EXPECT_EQ(dll.FileCellGetAsString(handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(dll.FileClose(handle), 0);
    EXPECT_EQ(dll.FileClose(12345), 0);
}

TEST_F(CellFile, CellTextIsCutToTheBufferWithoutSplittingACharacter) {
    std::string path = (dir / "long.slk").string();
    WriteFile(path, "ID;P\nC;Y1;X1;K\"ab\xc3\xa9\xc3\xa9\"\nE\n");
    uint32_t handle = 0;
    ASSERT_NE(dll.FileOpenRead(&handle, path.c_str(), 0, 0), 0);
    ASSERT_NE(dll.FileSetCursor(handle, 0, 0, 0), 0);
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 'X');
    ASSERT_NE(dll.FileCellGetAsString(handle, buffer, 4), 0);  // room for 3 bytes: "ab" and the end
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(buffer[4], 'X');
    // Outside the area: no cell.
    EXPECT_EQ(dll.FileSetCursor(handle, 1, 0, 0), 0);
    EXPECT_EQ(dll.FileSetCursor(handle, 0, 1, 0), 0);
    dll.FileClose(handle);
}

TEST(ImportExportDll, MissingLibraryAnswersZeroEverywhere) {
    const char* saved[2] = {AImportExportDll::theSearchPaths[0], AImportExportDll::theSearchPaths[1]};
    AImportExportDll::theSearchPaths[0] = "/nonexistent-orlotvn";
    AImportExportDll::theSearchPaths[1] = "";
    AImportExportDll dll;
    EXPECT_EQ(dll.SysInit(0), 0);
    EXPECT_FALSE(dll.IsLoaded());
    uint32_t handle = 5;
    EXPECT_EQ(dll.FileOpenRead(&handle, "/etc/hostname", 0, 0), 0);
    char buffer[4];
    EXPECT_EQ(dll.FileCellGetAsString(1, buffer, 4), 0);
    EXPECT_EQ(dll.SysExit(0), 0);
    AImportExportDll::theSearchPaths[0] = saved[0];
    AImportExportDll::theSearchPaths[1] = saved[1];
}

}  // namespace

namespace {

using cellfixtures::MakeDbf;
using cellfixtures::MakeWk1;

TEST_F(CellFile, ReadsTheLibraryBackedFormats) {
    // Excel: the workbook made by tests/fixtures/cellfile/make_xls.py; only its first sheet.
    EXPECT_EQ(ReadAll(dll, (testsupport::FixturesDir() / "cellfile" / "contacts.xls").string()),
              (Rows{{"Ann", "Lee", "M\xc3\xbcller GmbH", "42"},
                    {"Bob", "", "O'Brien \"Bros\"", "3.5"},
                    {"Zo\xc3\xab", "", "", "", "1995-03-15"}}));

    // dBase, written by shapelib in Windows-1252; a deleted record is not a row.
    const std::string dbf = (dir / "people.dbf").string();
    ASSERT_TRUE(MakeDbf(dbf, {"FIRST", "LAST", "CITY"},
                        {{"Ann", "Lee", "K\xf6ln"}, {"Gone", "", ""}, {"Bob", "", "Paris"}}));
    {
        DBFHandle h = DBFOpen(dbf.c_str(), "rb+");
        ASSERT_NE(h, nullptr);
        DBFMarkRecordDeleted(h, 1, 1);
        DBFClose(h);
    }
    EXPECT_EQ(ReadAll(dll, dbf), (Rows{{"Ann", "Lee", "K\xc3\xb6ln"}, {"Bob", "", "Paris"}}));

    // Lotus 1-2-3, through libwps.
    const std::string wk1 = (dir / "people.wk1").string();
    WriteFile(wk1, MakeWk1({{"Ann", "Lee", "42"}, {"Bob", "", "7"}}));
    EXPECT_EQ(ReadAll(dll, wk1), (Rows{{"Ann", "Lee", "42"}, {"Bob", "", "7"}}));

    // Quattro Pro for DOS shares the record layout; its beginning-of-file record names it.
    std::string wq1 = MakeWk1({{"", "", "42"}, {"7"}});
    wq1[4] = '\x20';
    wq1[5] = '\x51';
    WriteFile((dir / "people.wq1").string(), wq1);
    EXPECT_EQ(ReadAll(dll, (dir / "people.wq1").string()), (Rows{{"", "", "42"}, {"7"}}));
}

// A worksheet's rows are all as wide as its widest row: one cell in the far corner of a small
// file would make millions of empty cells. A sheet of the largest size a worksheet of this
// kind can really have is still read.
TEST_F(CellFile, AWorksheetWhoseCornerCellSpreadsPastASheetIsRefused) {
    auto sheet = [](size_t rows) {
        Rows cells(rows);
        cells.front() = {"Ann"};
        cells.back().assign(256, "");
        cells.back().back() = "7";
        return MakeWk1(cells);
    };
    const std::string far = (dir / "far.wk1").string();
    WriteFile(far, sheet(32768));
    uint32_t handle = 0;
    EXPECT_EQ(dll.FileOpenRead(&handle, far.c_str(), 0, 0), 0);

    const std::string full = (dir / "full.wk1").string();
    WriteFile(full, sheet(8192));
    ASSERT_NE(dll.FileOpenRead(&handle, full.c_str(), 0, 0), 0);
    int32_t rows = 0;
    int16_t columns = 0, sheets = 0;
    EXPECT_NE(dll.FileGetActiveSize(handle, &rows, &columns, &sheets), 0);
    EXPECT_EQ(rows, 8192);
    EXPECT_EQ(columns, 256);
    EXPECT_NE(dll.FileClose(handle), 0);
}

TEST_F(CellFile, ADbfClaimingMoreRecordsThanItHoldsGivesThoseItHolds) {
    const std::string dbf = (dir / "short.dbf").string();
    ASSERT_TRUE(MakeDbf(dbf, {"NAME"}, {{"Ann"}, {"Bob"}}));
    std::string bytes = testsupport::ReadFile(dbf);
    ASSERT_GT(bytes.size(), 8u);
    bytes[4] = '\xFF';  // record count: 0x7FFF00FF and more
    bytes[5] = '\xFF';
    bytes[6] = '\xFF';
    bytes[7] = '\x7F';
    WriteFile(dbf, bytes);
    EXPECT_EQ(ReadAll(dll, dbf), (Rows{{"Ann"}, {"Bob"}}));
}

}  // namespace
