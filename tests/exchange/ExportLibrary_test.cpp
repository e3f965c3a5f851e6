// Exports into the import/export library's formats, each file read back by a reader that is
// not ours where one is here (python3-xlrd for Excel, libwps's wks2csv for Lotus, Symphony and
// Quattro Pro, python3-dbfread for dBase) and by the library's own readers otherwise: the same
// cells, the names row first, quotes and separators kept; a cancelled or failed run leaves the
// old file as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "database/MRecord.h"
#include "exchange/AExportJob.h"
#include "exchange/AImportExportDll.h"
#include "foundation/MString.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using testsupport::TempDir;


// Rows from lines of cells separated by the byte 0x1F (the readers' scripts print them so).
Rows SplitRows(const std::string& text) {
    Rows rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            size_t sep = line.find('\x1F', start);
            row.push_back(line.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
            if (sep == std::string::npos) break;
            start = sep + 1;
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

Rows ReadXlrd(const std::string& path) {
    return SplitRows(testsupport::CommandOutput(
        "/usr/bin/python3 -c \"import sys,xlrd\n"
        "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "for r in range(s.nrows): print(chr(31).join(str(s.cell_value(r,c)) for c in range(s.ncols)))\" '" + path + "'"));
}

Rows ReadDbfread(const std::string& path) {
    return SplitRows(testsupport::CommandOutput(
        "/usr/bin/python3 -c \"import sys,dbfread\n"
        "t=dbfread.DBF(sys.argv[1])\n"
        "print(chr(31).join(t.field_names))\n"
        "for r in t: print(chr(31).join('' if v is None else str(v) for v in r.values()))\" '" + path + "'"));
}

// wks2csv writes a header row of its own ("Col1,...") and every cell in double quotes.
Rows ReadWks2csv(const std::string& path) {
    std::string text = testsupport::CommandOutput("wks2csv '" + path + "' 2>/dev/null");
    Rows rows;
    size_t pos = text.find('\n');
    if (pos == std::string::npos) return rows;
    ++pos;
    while (pos < text.size()) {
        std::vector<std::string> row;
        std::string cell;
        bool quoted = false, any = false;
        for (; pos < text.size(); ++pos) {
            char c = text[pos];
            if (quoted) {
                if (c == '"' && pos + 1 < text.size() && text[pos + 1] == '"') {
                    cell += '"';
                    ++pos;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    cell += c;
                }
            } else if (c == '"') {
                quoted = any = true;
            } else if (c == ',') {
                row.push_back(cell), cell.clear();
            } else if (c == '\n') {
                ++pos;
                break;
            } else if (c != '\r') {
                cell += c, any = true;
            }
        }
        row.push_back(cell);
        while (!row.empty() && row.back().empty()) row.pop_back();
        if (any || !row.empty()) rows.push_back(row);
    }
    return rows;
}

// The library's own readers, as the Import dialog uses them.
Rows ReadOurs(const std::string& path) {
    AImportExportDll dll;
    Rows rows;
    uint32_t handle = 0;
    if (!dll.SysInit(0) || !dll.FileOpenRead(&handle, path.c_str(), 0, 0)) return rows;
    int32_t count = 0;
    int16_t columns = 0, sheets = 0;
    dll.FileGetActiveSize(handle, &count, &columns, &sheets);
    for (int32_t r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (int16_t c = 0; c < columns; ++c) {
            char buffer[32767];
            if (dll.FileSetCursor(handle, r, c, 0) && dll.FileCellGetAsString(handle, buffer, 32766)) row.emplace_back(buffer);
        }
        while (!row.empty() && row.back().empty()) row.pop_back();
        rows.push_back(row);
    }
    dll.FileClose(handle);
    dll.SysExit(0);
    return rows;
}

struct ExportLibraryContact {
    const char* first;
    const char* last;
    const char* company;
};
// A quote and a separator, a letter outside ASCII, a line break, an empty first name.
const std::vector<ExportLibraryContact> kExportLibraryContacts = {{"Ann", "Lee", "M\xc3\xbcller; \"Co\""}, {"", "Kay\r\nJr", ""}};

AExportReader ExportLibraryReaderOf(const std::vector<ExportLibraryContact>& contacts) {
    return [contacts](int position, MRecord& r) {
        const ExportLibraryContact& c = contacts[static_cast<size_t>(position) - 1];
        r.SetIgnoreRights(1);
        r.SetFirstName(c.first);
        r.SetLastName(c.last);
        r.SetCompany(c.company);
        return 1;
    };
}

const std::vector<std::string> kExportLibraryColumns = {"First", "Last", "Company"};

AExportJob::AEnd Export(const std::string& path, int format, const std::vector<ExportLibraryContact>& contacts = kExportLibraryContacts,
                        std::string* message = nullptr) {
    AExportJob job(theExportLibrary, path, format, kExportFieldNames | kExportRemoveCrLf, false, kExportLibraryColumns,
                   AExportSettings{}, static_cast<int>(contacts.size()), ExportLibraryReaderOf(contacts));
    if (!job.Start()) return job.End();
    while (job.Step()) {}
    if (message) *message = job.EndMessage();
    return job.End();
}

int FilesIn(const std::filesystem::path& dir) {
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir)) (void)entry, ++files;
    return files;
}

class ExportLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(theExportLibrary.SysInit(0), 0) << "libvivode32.so beside the tests"; }
    void TearDown() override { theExportLibrary.SysExit(0); }
    TempDir dir{"exportlib"};
};

TEST_F(ExportLibrary, EachOfferedFormatReadsBackWithTheSameCells) {
    // A value holding a quote is quoted with the quote doubled, in every format; a line break
    // becomes a blank.
    const std::string company = "\"M\xc3\xbcller; \"\"Co\"\"\"";
    const Rows expected = {{"First", "Last", "Company"}, {"Ann", "Lee", company}, {"", "Kay Jr"}};
    struct Case {
        int format;
        const char* file;
        Rows (*read)(const std::string&);
        Rows expected;
    };
    const std::vector<Case> cases = {
        {kExportXls2, "t2.xls", ReadXlrd, expected},
        {kExportXls3, "t3.xls", ReadXlrd, expected},
        {kExportXls4, "t4.xls", ReadXlrd, expected},
        {kExportXls5, "t5.xls", ReadXlrd, expected},
        {kExportWks, "t.wks", ReadWks2csv, expected},
        {kExportWk1, "t.wk1", ReadWks2csv, expected},
        {kExportWk3, "t.wk3", ReadWks2csv, expected},
        {kExportWk4, "t.wk4", ReadWks2csv, expected},
        {kExportWk5, "t5.wk4", ReadWks2csv, expected},
        {kExportWr1, "t.wr1", ReadWks2csv, expected},
        {kExportWkq, "t.wq1", ReadWks2csv, expected},
        // dBase: the fields' names come first, then the records, the names row among them.
        {kExportDbf, "t.dbf", ReadDbfread, {expected[0], expected[0], expected[1], expected[2]}},
        {kExportDif, "t.dif", ReadOurs, expected},
        {kExportSylk, "t.slk", ReadOurs, expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        std::string message;
        ASSERT_EQ(Export(path, c.format, kExportLibraryContacts, &message), AExportJob::AEnd::kFinished) << message;
        EXPECT_EQ(c.read(path), c.expected);
        // The import reads it too.
        if (c.read != ReadOurs) {
            EXPECT_EQ(ReadOurs(path), c.format == kExportDbf ? Rows(c.expected.begin() + 1, c.expected.end()) : expected);
        }
    }
    // Nothing but the exported files is left in the folder.
    EXPECT_EQ(FilesIn(dir.path()), static_cast<int>(cases.size()));
    // Every format offered with the library is one of these.
    for (const std::string& name : LibraryExportFormats()) {
        bool tested = false;
        for (const Case& c : cases) tested = tested || name == FindExportFormat(c.format)->library;
        EXPECT_TRUE(tested) << name;
    }
}

TEST_F(ExportLibrary, TextsKeepTheLettersTheFormatsCodePageHolds) {
    // Each kind is read in its own code page: the letters all of them share come back.
    const ExportLibraryContact accents = {"\xc3\xa9l\xc3\xa8ve", "\xc3\x87" "a\xc3\xb1" "o", "Stra\xc3\x9f" "e \xc3\x84\xc3\x96\xc3\x9c"};
    const Rows expected = {{"First", "Last", "Company"}, {accents.first, accents.last, accents.company}};
    for (int format : {kExportXls2, kExportXls5, kExportWks, kExportWk1, kExportWk3, kExportWkq, kExportDbf, kExportDif,
                       kExportSylk}) {
        SCOPED_TRACE(format);
        const std::string path = (dir / ("accents" + std::to_string(format))).string();
        ASSERT_EQ(Export(path, format, {accents}), AExportJob::AEnd::kFinished);
        if (format == kExportDbf) EXPECT_EQ(ReadDbfread(path), (Rows{expected[0], expected[0], expected[1]}));
        else if (format == kExportXls2 || format == kExportXls5) EXPECT_EQ(ReadXlrd(path), expected);
        else if (format == kExportDif || format == kExportSylk) EXPECT_EQ(ReadOurs(path), expected);
        else EXPECT_EQ(ReadWks2csv(path), expected);
    }
    // A dBase table whose texts Windows-1252 cannot hold keeps them as UTF-8.
    const std::string path = (dir / "greek.dbf").string();
    const ExportLibraryContact greek = {"\xce\xb1\xce\xb2", "Lee", ""};
    ASSERT_EQ(Export(path, kExportDbf, {greek}), AExportJob::AEnd::kFinished);
    EXPECT_EQ(ReadOurs(path), (Rows{{"First", "Last", "Company"}, {greek.first, "Lee"}}));
}

TEST_F(ExportLibrary, TinySheetsAreStillTakenForTheirKind) {
    // A reader takes a Lotus-family file for one only when a few records follow its start: a
    // sheet of one cell, or of none, is still read as a sheet.
    for (int format : {kExportWks, kExportWk1, kExportWkq, kExportWk3, kExportWk4}) {
        for (int records : {0, 1}) {
            SCOPED_TRACE(std::to_string(format) + " " + std::to_string(records));
            const std::string path = (dir / ("tiny" + std::to_string(format) + "-" + std::to_string(records))).string();
            AExportJob job(theExportLibrary, path, format, kExportRemoveCrLf, false, {"Last"}, AExportSettings{},
                           records, ExportLibraryReaderOf(kExportLibraryContacts));
            ASSERT_TRUE(job.Start());
            while (job.Step()) {}
            ASSERT_EQ(job.End(), AExportJob::AEnd::kFinished);
            EXPECT_NE(testsupport::CommandOutput("wks2csv '" + path + "' 2>/dev/null"), "") << "wks2csv refused the file";
            EXPECT_EQ(ReadWks2csv(path), records ? Rows{{"Lee"}} : Rows{});
        }
    }
}

TEST_F(ExportLibrary, AnAreaTheFormatCannotHoldIsRefusedAtTheStart) {
    // A Lotus 1-2-3 1.x sheet holds 2,048 rows, an Excel 2.x-5.x sheet 16,384: more records do
    // not fit and nothing is cut.
    for (auto [format, total] : {std::pair{kExportWks, 3000}, std::pair{kExportXls5, 17000}}) {
        SCOPED_TRACE(format);
        const std::string path = (dir / "big").string();
        testsupport::WriteFile(path, "old");
        AExportJob job(theExportLibrary, path, format, kExportRemoveCrLf, false, {"Last"}, AExportSettings{}, total,
                       [](int, MRecord&) { return 0; });
        EXPECT_FALSE(job.Start());
        EXPECT_EQ(job.StartMessages(), (std::vector<int>{IDS_CANNOT_CREATE_FILE}));
        EXPECT_EQ(testsupport::ReadFile(path), "old");
        EXPECT_EQ(FilesIn(dir.path()), 1);
    }
}

TEST_F(ExportLibrary, ACancelledRunLeavesTheOldFileAndNothingBesideIt) {
    for (int format : {kExportDbf, kExportXls5, kExportWk3, kExportDif}) {
        SCOPED_TRACE(format);
        TempDir folder("exportcancel");
        const std::string path = (folder / "out").string();
        testsupport::WriteFile(path, "old");
        AExportJob job(theExportLibrary, path, format, kExportFieldNames | kExportRemoveCrLf, false, kExportLibraryColumns,
                       AExportSettings{}, static_cast<int>(kExportLibraryContacts.size()), ExportLibraryReaderOf(kExportLibraryContacts));
        ASSERT_TRUE(job.Start());
        ASSERT_TRUE(job.Step());
        job.Cancel();
        EXPECT_EQ(job.End(), AExportJob::AEnd::kCancelled);
        EXPECT_EQ(testsupport::ReadFile(path), "old");
        EXPECT_EQ(FilesIn(folder.path()), 1);
    }
}

// A file that cannot grow (the process's file size limit, as a full disk does): the run ends
// with the library's message, never as finished, and the old file stays. Run in a child so
// that the limit binds nothing else.
TEST_F(ExportLibrary, AWriteThatFailsEndsTheRunWithAMessageAndKeepsTheOldFile) {
    const std::vector<ExportLibraryContact> many(3000, ExportLibraryContact{"Ann", "Lee", "Somewhere Street 12, Sometown"});
    for (int format : {kExportDbf, kExportXls5, kExportXls2, kExportWk1, kExportWk4, kExportSylk}) {
        SCOPED_TRACE(format);
        TempDir folder("exportfull");
        const std::string path = (folder / "out").string();
        testsupport::WriteFile(path, "old");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string message;
            AExportJob::AEnd end = Export(path, format, many, &message);
            _exit(end == AExportJob::AEnd::kFailed && message == MString(IDS_EXPORT_LIBRARY_FAILED).ToStdString() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(testsupport::ReadFile(path), "old");
        EXPECT_EQ(FilesIn(folder.path()), 1);
    }
}

}  // namespace
