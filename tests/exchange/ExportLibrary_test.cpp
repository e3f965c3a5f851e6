// Exports into the import/export library's formats, each file read back by readers that are
// not ours (gnumeric's ssconvert for every format, python3-xlrd for Excel, libwps's wks2csv
// for Lotus, Symphony and Quattro Pro, python3-dbfread for dBase) and by the library's own
// readers: the same cells, the names row first, quotes and separators kept as the values hold
// them; a cancelled or failed run leaves the old file as it was.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "database/MRecord.h"
#include "exchange/AExportJob.h"
#include "exchange/AImportExportDll.h"
#include "foundation/MString.h"
#include "platform/CodePage.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

// The paths this process syncs, in order (every fsync of the test program passes here).
std::mutex theSyncedLock;
std::vector<std::string> theSyncedPaths;

extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        std::lock_guard<std::mutex> hold(theSyncedLock);
        theSyncedPaths.emplace_back(target, static_cast<size_t>(n));
    }
    return real(fd);
}

namespace {

using Rows = std::vector<std::vector<std::string>>;
using testsupport::TempDir;


// Rows of cells separated by the byte 0x1F, each row ended by 0x1E (the readers' scripts print
// them so: a cell may hold line breaks).
Rows SplitRows(const std::string& text) {
    Rows rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\x1E', pos);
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
        "for r in range(s.nrows): print(chr(31).join(str(s.cell_value(r,c)) for c in range(s.ncols)), end=chr(30))\" '" + path + "'"));
}

Rows ReadDbfread(const std::string& path) {
    return SplitRows(testsupport::CommandOutput(
        "/usr/bin/python3 -c \"import sys,dbfread\n"
        "t=dbfread.DBF(sys.argv[1])\n"
        "print(chr(31).join(t.field_names), end=chr(30))\n"
        "for r in t: print(chr(31).join('' if v is None else str(v) for v in r.values()), end=chr(30))\" '" + path + "'"));
}

// Rows of comma separated text with double quotes ("" inside quotes is one quote; quoted cells
// may hold line breaks), from `pos` on.
Rows ParseCsvRows(const std::string& text, size_t pos) {
    Rows rows;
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

// wks2csv writes a header row of its own ("Col1,...") and every cell in double quotes. It
// reads a sheet's labels in the code page it is told (its library's choice otherwise).
Rows ReadWks2csv(const std::string& path, const char* encoding) {
    std::string text = testsupport::CommandOutput("wks2csv " + std::string(*encoding ? "-e " : "") + encoding + " '" +
                                                  path + "' 2>/dev/null");
    size_t pos = text.find('\n');
    return pos == std::string::npos ? Rows{} : ParseCsvRows(text, pos + 1);
}
Rows ReadWks2csv(const std::string& path) { return ReadWks2csv(path, ""); }
// A Lotus 3.x or later sheet, whose labels are in the LMBCS group its header names (850).
Rows ReadWks2csvGroup1(const std::string& path) { return ReadWks2csv(path, "CP850"); }

// gnumeric's ssconvert, which takes a file by its content and extension, as comma separated
// UTF-8 text; nothing when it refuses the file or warns that it is damaged.
Rows ReadSsconvert(const std::string& path) {
    const std::string csv = path + ".ssconvert.csv";
    std::string warnings = testsupport::CommandOutput("ssconvert -T Gnumeric_stf:stf_csv '" + path + "' '" + csv +
                                                      "' 2>&1 >/dev/null");
    std::string text = testsupport::ReadFile(csv);
    std::filesystem::remove(csv);
    EXPECT_EQ(warnings.find("corrupted"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("Unhandled"), std::string::npos) << warnings;
    return ParseCsvRows(text, 0);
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
    // A cell holds its value as it is: a quote or a separator in it is no reason for quotes
    // around it. A line break becomes a blank.
    const Rows expected = {{"First", "Last", "Company"}, {"Ann", "Lee", "M\xc3\xbcller; \"Co\""}, {"", "Kay Jr"}};
    struct Case {
        int format;
        const char* file;
        Rows (*read)(const std::string&);
        Rows expected;
    };
    // dBase: the fields' names come first, then the records, the names row among them.
    const Rows dbf = {expected[0], expected[0], expected[1], expected[2]};
    const std::vector<Case> cases = {
        {kExportXls2, "t2.xls", ReadXlrd, expected},
        {kExportXls3, "t3.xls", ReadXlrd, expected},
        {kExportXls4, "t4.xls", ReadXlrd, expected},
        {kExportXls5, "t5.xls", ReadXlrd, expected},
        {kExportWks, "t.wks", ReadWks2csv, expected},
        {kExportWk1, "t.wk1", ReadWks2csv, expected},
        {kExportWk3, "t.wk3", ReadWks2csvGroup1, expected},
        {kExportWk4, "t.wk4", ReadWks2csvGroup1, expected},
        {kExportWk5, "t5.wk4", ReadWks2csvGroup1, expected},
        {kExportWr1, "t.wr1", ReadWks2csv, expected},
        {kExportWkq, "t.wq1", ReadWks2csv, expected},
        {kExportDbf, "t.dbf", ReadDbfread, dbf},
        {kExportDif, "t.dif", ReadSsconvert, expected},
        {kExportSylk, "t.slk", ReadSsconvert, expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        std::string message;
        ASSERT_EQ(Export(path, c.format, kExportLibraryContacts, &message), AExportJob::AEnd::kFinished) << message;
        EXPECT_EQ(c.read(path), c.expected);
        // gnumeric reads it as well (apart from Quattro Pro for DOS and Lotus 1-2-3 release 3,
        // which it does not read).
        if (c.read != ReadSsconvert && c.format != kExportWkq && c.format != kExportWk3) {
            EXPECT_EQ(ReadSsconvert(path), c.expected);
        }
        // The import reads it too.
        EXPECT_EQ(ReadOurs(path), c.format == kExportDbf ? Rows(c.expected.begin() + 1, c.expected.end()) : expected);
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

// What a format can hold of a text: its code page (a missing character as "?"), its longest
// text, and a line break only where its cells are not lines of a text file.
struct AFormatRoom {
    int format;
    const char* file;
    MCodePage codePage;
    size_t longest;  // in bytes of the code page; 0: no limit
    bool keepsLineBreaks;
};
const std::vector<AFormatRoom> kRooms = {
    {kExportXls2, "r2.xls", MCodePage::kWindows1252, 255, true},
    {kExportXls3, "r3.xls", MCodePage::kWindows1252, 255, true},
    {kExportXls4, "r4.xls", MCodePage::kWindows1252, 255, true},
    {kExportXls5, "r5.xls", MCodePage::kWindows1252, 255, true},
    {kExportWks, "r.wks", MCodePage::kOem850, 240, false},
    {kExportWk1, "r.wk1", MCodePage::kOem437, 240, false},
    {kExportWr1, "r.wr1", MCodePage::kOem437, 240, false},
    {kExportWkq, "r.wq1", MCodePage::kOem437, 254, false},
    {kExportWk3, "r.wk3", MCodePage::kOem850, 512, false},
    {kExportWk4, "r.wk4", MCodePage::kOem850, 512, false},
    {kExportWk5, "r5.wk4", MCodePage::kOem850, 512, false},
    {kExportDbf, "r.dbf", MCodePage::kWindows1252, 254, true},
    {kExportDif, "r.dif", MCodePage::kWindows1252, 0, false},
    {kExportSylk, "r.slk", MCodePage::kWindows1252, 0, false},
};

std::string HeldBy(const AFormatRoom& room, const std::string& text) {
    std::string value = text;
    if (!room.keepsLineBreaks) {
        std::string line;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            line += value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
        }
        value = line;
    }
    std::string bytes = Utf8ToCodePage(value, room.codePage);
    if (room.longest && bytes.size() > room.longest) bytes.resize(room.longest);
    return CodePageToUtf8(bytes, room.codePage);
}

TEST_F(ExportLibrary, OtherProgramsReadEveryCellAsTheFormatHoldsIt) {
    // Accents, a name in a script the code pages lack, quotes and commas, a note of two lines
    // (kept as the record holds it) and a text longer than any format's cell.
    const std::string longText(300, 'x');
    const std::vector<std::vector<std::string>> records = {
        {"\xc3\x89lodie", "M\xc3\xbcller-\xc3\x85str\xc3\xb6m", "\"Quoted\" Widgets Co", "12, rue de l'\xc3\x89glise\r\nB\xc3\xa2timent B"},
        {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82", "Smith, Jones & Co", longText},
    };
    const std::vector<std::string> columns = {"First", "Last", "Company", MString(IDS_FIELD_FIRST_NOTE).ToStdString()};
    AExportReader reader = [&records](int position, MRecord& r) {
        const std::vector<std::string>& v = records[static_cast<size_t>(position) - 1];
        r.SetIgnoreRights(1);
        r.SetFirstName(v[0].c_str());
        r.SetLastName(v[1].c_str());
        r.SetCompany(v[2].c_str());
        r.SetFirstNote(v[3].c_str());
        return 1;
    };
    for (const AFormatRoom& room : kRooms) {
        SCOPED_TRACE(room.file);
        const std::string path = (dir / room.file).string();
        AExportJob job(theExportLibrary, path, room.format, kExportFieldNames | kExportKeepCrLf, false, columns,
                       AExportSettings{}, static_cast<int>(records.size()), reader);
        ASSERT_TRUE(job.Start());
        while (job.Step()) {}
        ASSERT_EQ(job.End(), AExportJob::AEnd::kFinished) << job.EndMessage();
        Rows expected = {columns};
        for (const auto& record : records) {
            std::vector<std::string> row;
            for (const std::string& value : record) row.push_back(HeldBy(room, value));
            expected.push_back(row);
        }
        // The Cyrillic and Greek names lose their letters in every code page here, and the
        // run says so.
        EXPECT_EQ(job.LostValues(), 2);
        EXPECT_NE(job.FinishedNote().find('2'), std::string::npos) << job.FinishedNote();
        const bool lotusSheets = room.format == kExportWk3 || room.format == kExportWk4 || room.format == kExportWk5;
        if (room.format == kExportDbf) {
            Rows withNames = expected;
            withNames.insert(withNames.begin(), Rows::value_type{"First", "Last", "Company", "First_Note"});
            EXPECT_EQ(ReadDbfread(path), withNames);
            EXPECT_EQ(ReadSsconvert(path), withNames);
        } else if (room.format != kExportWkq && room.format != kExportWk3) {
            // gnumeric reads Quattro Pro for Windows only, not the DOS kind (.wq1), and Lotus
            // 1-2-3 from release 4 on.
            EXPECT_EQ(ReadSsconvert(path), expected);
        }
        if (room.format >= kExportXls2 && room.format <= kExportXls5) {
            EXPECT_EQ(ReadXlrd(path), expected);
        }
        if (lotusSheets) {
            EXPECT_EQ(ReadWks2csvGroup1(path), expected);
        } else if (room.codePage != MCodePage::kWindows1252) {
            EXPECT_EQ(ReadWks2csv(path), expected);
        }
        // And the import reads every cell back (the names row too).
        if (room.format != kExportDbf) {
            EXPECT_EQ(ReadOurs(path), expected);
        }
    }
}

TEST_F(ExportLibrary, TextsKeepTheLettersTheFormatsCodePageHolds) {
    // Each kind is read in its own code page: the letters all of them share come back.
    const ExportLibraryContact accents = {"\xc3\xa9l\xc3\xa8ve", "\xc3\x87" "a\xc3\xb1" "o", "Stra\xc3\x9f" "e \xc3\x84\xc3\x96\xc3\x9c"};
    const Rows expected = {{"First", "Last", "Company"}, {accents.first, accents.last, accents.company}};
    for (int format : {kExportXls2, kExportXls5, kExportWks, kExportWk1, kExportWk3, kExportWk4, kExportWkq, kExportDbf,
                       kExportDif, kExportSylk}) {
        SCOPED_TRACE(format);
        // The extension a reader takes the format by.
        const char* extension = format == kExportDbf    ? ".dbf"
                                : format == kExportDif  ? ".dif"
                                : format == kExportSylk ? ".slk"
                                : format == kExportWkq  ? ".wq1"
                                : format <= kExportWk5  ? ".wk1"
                                                        : ".xls";
        const std::string path = (dir / ("accents" + std::to_string(format) + extension)).string();
        ASSERT_EQ(Export(path, format, {accents}), AExportJob::AEnd::kFinished);
        if (format == kExportDbf) EXPECT_EQ(ReadDbfread(path), (Rows{expected[0], expected[0], expected[1]}));
        else if (format == kExportXls2 || format == kExportXls5) EXPECT_EQ(ReadXlrd(path), expected);
        else if (format == kExportDif || format == kExportSylk) EXPECT_EQ(ReadOurs(path), expected);
        else if (format == kExportWk3 || format == kExportWk4) EXPECT_EQ(ReadWks2csvGroup1(path), expected);
        else EXPECT_EQ(ReadWks2csv(path), expected);
        // gnumeric and the import read the letters too.
        if (format != kExportWkq && format != kExportWk3) {
            EXPECT_EQ(ReadSsconvert(path), format == kExportDbf ? (Rows{expected[0], expected[0], expected[1]}) : expected);
        }
        EXPECT_EQ(ReadOurs(path), format == kExportDbf ? (Rows{expected[0], expected[1]}) : expected);
    }
}

// Rows of comma or tab separated text in a DOS code page, as Python's own codec and csv
// module read them.
Rows ReadOemText(const std::string& path, const char* encoding, const char* delimiter) {
    return SplitRows(testsupport::CommandOutput(
        std::string("/usr/bin/python3 -c \"import sys,csv\n"
                    "for r in csv.reader(open(sys.argv[1], encoding='") + encoding +
        "', newline=''), delimiter=sys.argv[2]): print(chr(31).join(r), end=chr(30))\" '" + path + "' '" + delimiter +
        "'"));
}

// The names of a Central European list, in every type the Export dialog offers. A letter the
// type's code page lacks goes out as "?", the others stay; every cell that lost a letter is
// counted (the names row would be too) and the run names the types that keep them all.
TEST_F(ExportLibrary, ATypeThatCannotHoldALetterSaysHowManyCellsLostOne) {
    const std::vector<ExportLibraryContact> contacts = {
        {"Anton\xc3\xadn", "Dvo\xc5\x99\xc3\xa1k", "\xc3\x98" "deg\xc3\xa5rd AS"},
        {"Karel", "\xc4\x8c" "apek", "M\xc3\xbcller"},
        {"Lech", "Wa\xc5\x82\xc4\x99sa", ""},
        {"Ann", "Lee", "ACME"},
    };
    // What each code page keeps: Windows-1252 and 850 have "\xc3\x98" (O with a stroke), 437
    // has not; none has the Czech and Polish letters.
    const Rows western = {{"First", "Last", "Company"},
                          {"Anton\xc3\xadn", "Dvo?\xc3\xa1k", "\xc3\x98" "deg\xc3\xa5rd AS"},
                          {"Karel", "?apek", "M\xc3\xbcller"},
                          {"Lech", "Wa??sa"},
                          {"Ann", "Lee", "ACME"}};
    Rows dos437 = western;
    dos437[1][2] = "?deg\xc3\xa5rd AS";
    Rows dbf = western;
    dbf.insert(dbf.begin(), western[0]);
    Rows whole = {{"First", "Last", "Company"}};
    for (const ExportLibraryContact& c : contacts) {
        whole.push_back({c.first, c.last, c.company});
        while (!whole.back().empty() && whole.back().back().empty()) whole.back().pop_back();
    }
    const std::string csv = MString(IDS_IMPORT_FMT_CSV).ToStdString();
    const std::string txt = MString(IDS_IMPORT_FMT_TXT).ToStdString();
    const std::string keeping = "  The types \"" + csv + "\" and \"" + txt + "\" keep every character.";
    struct Case {
        int format;
        const char* file;
        bool oem;
        int lost;
        std::function<Rows(const std::string&)> read;
        Rows expected;
    };
    const std::vector<Case> cases = {
        {kExportXls2, "l2.xls", false, 3, ReadXlrd, western},
        {kExportXls3, "l3.xls", false, 3, ReadXlrd, western},
        {kExportXls4, "l4.xls", false, 3, ReadXlrd, western},
        {kExportXls5, "l5.xls", false, 3, ReadXlrd, western},
        {kExportWks, "l.wks", false, 3, [](const std::string& p) { return ReadWks2csv(p, "CP850"); }, western},
        {kExportWk1, "l.wk1", false, 4, [](const std::string& p) { return ReadWks2csv(p, "CP437"); }, dos437},
        {kExportWr1, "l.wr1", false, 4, [](const std::string& p) { return ReadWks2csv(p, "CP437"); }, dos437},
        {kExportWkq, "l.wq1", false, 4, [](const std::string& p) { return ReadWks2csv(p, "CP437"); }, dos437},
        {kExportWk3, "l.wk3", false, 3, ReadWks2csvGroup1, western},
        {kExportWk4, "l.wk4", false, 3, ReadWks2csvGroup1, western},
        {kExportWk5, "l5.wk4", false, 3, ReadWks2csvGroup1, western},
        {kExportDbf, "l.dbf", false, 3, ReadDbfread, dbf},
        {kExportDif, "l.dif", false, 3, ReadSsconvert, western},
        {kExportSylk, "l.slk", false, 3, ReadSsconvert, western},
        // The merge file is in code page 850 unless "WPOEM" is 0.
        {kExportMerge, "l.mrg", false, 3, nullptr, {}},
        // Delimited text holds every letter, unless "OEM" puts it in code page 850.
        {kExportCsv, "u.csv", false, 0, [](const std::string& p) { return ReadOemText(p, "utf-8", ","); }, whole},
        {kExportTab, "u.txt", false, 0, [](const std::string& p) { return ReadOemText(p, "utf-8", "\t"); }, whole},
        {kExportCsv, "l.csv", true, 3, [](const std::string& p) { return ReadOemText(p, "cp850", ","); }, western},
        {kExportTab, "l.txt", true, 3, [](const std::string& p) { return ReadOemText(p, "cp850", "\t"); }, western},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        AExportSettings settings;
        settings.oem = c.oem;
        AExportJob job(theExportLibrary, path, c.format, kExportFieldNames | kExportRemoveCrLf, false,
                       kExportLibraryColumns, settings, static_cast<int>(contacts.size()),
                       ExportLibraryReaderOf(contacts));
        ASSERT_TRUE(job.Start());
        while (job.Step()) {}
        ASSERT_EQ(job.End(), AExportJob::AEnd::kFinished) << job.EndMessage();
        // The file was written all the same.
        if (c.read) {
            EXPECT_EQ(c.read(path), c.expected);
        }
        EXPECT_EQ(job.LostValues(), c.lost);
        MScriptedPrompt prompt;
        job.TellLostCharacters();
        if (c.lost == 0) {
            EXPECT_TRUE(prompt.Texts().empty());
            continue;
        }
        ASSERT_EQ(prompt.Requests().size(), 1u);
        EXPECT_EQ(prompt.Requests()[0].caption, path);
        EXPECT_EQ(prompt.Requests()[0].style, MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(prompt.Texts()[0], "The export is complete.  " + std::to_string(c.lost) +
                                         " cells held characters that this file type cannot store; each such "
                                         "character was written as \"?\"." +
                                         (c.oem ? keeping.substr(0, keeping.size() - 1) + " when the setting \"OEM\" is 0."
                                                : keeping));
    }
    // The merge file in code page 850, read by Python's codec: the Czech letter went, the
    // Danish ones stayed.
    const std::string merge = testsupport::CommandOutput(
        "/usr/bin/python3 -c \"import sys\nprint(open(sys.argv[1], 'rb').read()[94:].decode('cp850'))\" '" +
        (dir / "l.mrg").string() + "'");
    EXPECT_NE(merge.find("Dvo?\xc3\xa1k"), std::string::npos) << merge;
    EXPECT_NE(merge.find("\xc3\x98" "deg\xc3\xa5rd AS"), std::string::npos) << merge;
}

TEST_F(ExportLibrary, TheDbaseHeaderNamesItsCodePageAndTheDayItWasWritten) {
    const std::string path = (dir / "head.dbf").string();
    // Greek letters Windows-1252 lacks: the table stays Windows-1252 and they become "?".
    ASSERT_EQ(Export(path, kExportDbf, {{"\xce\xb1\xce\xb2", "Lee", ""}}), AExportJob::AEnd::kFinished);
    const std::string head = testsupport::ReadFile(path).substr(0, 32);
    ASSERT_EQ(head.size(), 32u);
    EXPECT_EQ(static_cast<unsigned char>(head[29]), 0x57);  // language driver: Windows-1252
    const std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(head[1])), today.tm_year);
    EXPECT_EQ(static_cast<int>(head[2]), today.tm_mon + 1);
    EXPECT_EQ(static_cast<int>(head[3]), today.tm_mday);
    EXPECT_EQ(testsupport::CommandOutput("/usr/bin/python3 -c \"import sys,dbfread\n"
                                         "t=dbfread.DBF(sys.argv[1])\nprint(t.encoding, t.date)\" '" + path + "'"),
              "cp1252 " + std::to_string(today.tm_year + 1900) + "-" + (today.tm_mon < 9 ? "0" : "") +
                  std::to_string(today.tm_mon + 1) + "-" + (today.tm_mday < 10 ? "0" : "") +
                  std::to_string(today.tm_mday) + "\n");
    EXPECT_EQ(ReadOurs(path), (Rows{{"First", "Last", "Company"}, {"??", "Lee"}}));
}

TEST_F(ExportLibrary, TheNewFileAndItsDirectoryReachTheDiskBeforeTheRunFinishes) {
    // A crash right after an export must find the new file whole under the old name: the file
    // is synced before it replaces the old one, and the directory after.
    for (int format : {kExportDbf, kExportDif, kExportSylk, kExportWk1, kExportWk4, kExportXls2, kExportXls5}) {
        SCOPED_TRACE(format);
        TempDir folder("exportsync");
        const std::string path = (folder / "out").string();
        testsupport::WriteFile(path, "old");
        {
            std::lock_guard<std::mutex> hold(theSyncedLock);
            theSyncedPaths.clear();
        }
        ASSERT_EQ(Export(path, format), AExportJob::AEnd::kFinished);
        std::vector<std::string> synced;
        {
            std::lock_guard<std::mutex> hold(theSyncedLock);
            synced = theSyncedPaths;
        }
        const std::string dirPath = std::filesystem::canonical(folder.path()).string();
        // The file was synced under its temporary name beside the target, then the directory.
        ASSERT_EQ(synced.size(), 2u) << ::testing::PrintToString(synced);
        EXPECT_EQ(synced[0].rfind(dirPath + "/.out.", 0), 0u) << synced[0];
        EXPECT_EQ(synced[1], dirPath);
        EXPECT_NE(testsupport::ReadFile(path), "old");
    }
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
