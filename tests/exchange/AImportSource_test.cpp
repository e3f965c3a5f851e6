// The import's own readers on small files made here: delimited text, Cardfile, the older data
// files and the dialler files, and library rows through the real library.
#include "exchange/AImportSource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "exchange/AImportExportDll.h"
#include "platform/CodePage.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using Rows = std::vector<std::vector<std::string>>;

// Every record of a file, by the source's own reading loop (as the run reads it).
Rows ReadAll(AImportSource& source, size_t limit = 100000) {
    Rows rows;
    std::vector<std::string> columns;
    source.Rewind();
    for (long i = 0; rows.size() < limit && source.ReadRecord(i, columns); ++i) rows.push_back(columns);
    return rows;
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A Cardfile of the given signature with cards {index line, text}.
std::string MakeCardfile(const std::string& signature, const std::vector<std::pair<std::string, std::string>>& cards) {
    const bool mgc = signature == "MGC" || signature == "mgc";
    std::string head = signature + (mgc ? Le32(static_cast<uint32_t>(cards.size()))
                                        : Le32(1) + std::string(4, '\0') + Le32(static_cast<uint32_t>(cards.size())));
    size_t dataAt = head.size() + 52 * cards.size();
    std::string index, data;
    for (const auto& [line, text] : cards) {
        std::string entry(52, '\0');
        std::string pos = Le32(static_cast<uint32_t>(dataAt + data.size()));
        entry.replace(6, 4, pos);
        entry.replace(11, std::min<size_t>(line.size(), 40), line.substr(0, 40));
        index += entry;
        data += Le32(0) + Le32(static_cast<uint32_t>(text.size())) + text;
    }
    return head + index + data;
}

class ImportSourceTest : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        WriteFile(path, bytes);
        return path;
    }
    bool OpenAs(const std::string& path, int format) {
        int code = format;
        messageId = 0;
        bool ok = source.Open(path, code, &messageId);
        openedAs = code;
        return ok;
    }
    TempDir dir{"import-source"};
    AImportExportDll dll;
    AImportSource source{dll};
    int messageId = 0;
    int openedAs = 0;
};

TEST_F(ImportSourceTest, DelimitedTextRecords) {
    const std::string longName(70000, 'x');
    struct Case {
        const char* what;
        int format;
        std::string bytes;
        Rows expected;
    };
    const std::vector<Case> cases = {
        {"quotes, doubled quotes and an empty inner field", kImportCsv,
         "\"a,b\",c,\"d\"\"e\"\r\nx,,y\r\n", {{"a,b", "c", "d\"e"}, {"x", "", "y"}}},
        {"a quoted field holding CR LF and a lone LF is one record", kImportCsv,
         "\"line1\r\nline2\nline3\",z\nnext\n", {{"line1\r\nline2\nline3", "z"}, {"next"}}},
        {"a line longer than the old buffer is one record", kImportCsv, longName + ",tail\n",
         {{longName, "tail"}}},
        {"an empty final field is not a column; the last line needs no end", kImportCsv, "a,b,\nc",
         {{"a", "b"}, {"c"}}},
        {"tab separated", kImportTab, "a\tb c\t\"q\tq\"\n", {{"a", "b c", "q\tq"}}},
        {"UTF-8 with a signature", kImportCsv, "\xEF\xBB\xBFZo\xC3\xAB,M\xC3\xBCller\n",
         {{"Zo\xC3\xAB", "M\xC3\xBCller"}}},
        {"UTF-8 without one", kImportCsv, "Zo\xC3\xAB\n", {{"Zo\xC3\xAB"}}},
        {"Windows-1252 when not UTF-8", kImportCsv, "M\xFCller,\x80\n", {{"M\xC3\xBCller", "\xE2\x82\xAC"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OpenAs(Put("t.txt", c.bytes), c.format));
        EXPECT_EQ(ReadAll(source), c.expected);
        source.Close();
    }
}

TEST_F(ImportSourceTest, OemTextIsReadInItsCodePage) {
    ASSERT_TRUE(OpenAs(Put("oem.csv", "M\x81ller,\x84\n"), kImportCsv));
    source.SetCharset(AImportCharset::kOem);
    EXPECT_EQ(ReadAll(source), (Rows{{"M\xC3\xBCller", "\xC3\xA4"}}));
}

TEST_F(ImportSourceTest, CardfileCards) {
    const std::vector<std::pair<std::string, std::string>> cards = {
        {"Lee Ann 555-1234", "12 Main St\r\nSpringfield"},
        {"Office", ""},
        {"0301-555", "x"},
    };
    const Rows expected = {{"Lee Ann ", "555-1234", "12 Main St", "Springfield"},
                           {"Office", ""},
                           {"", "0301-555", "x"}};
    for (const char* signature : {"MGC", "RRG", "rrg"}) {
        SCOPED_TRACE(signature);
        ASSERT_TRUE(OpenAs(Put("c.crd", MakeCardfile(signature, cards)), kImportCardfile));
        EXPECT_EQ(openedAs, std::string(signature) == "MGC" ? kImportCardfile : kImportCardfile31);
        EXPECT_EQ(ReadAll(source), expected);
        EXPECT_FALSE(source.Damaged());
        source.Close();
    }
    EXPECT_FALSE(OpenAs(Put("no.crd", "XYZ1234567890123"), kImportCardfile));
    EXPECT_EQ(messageId, IDS_CARDFILE_INVALID);
    EXPECT_FALSE(source.IsOpen());
}

TEST_F(ImportSourceTest, ADamagedCardfileGivesTheCardsBeforeTheDamage) {
    std::string good = MakeCardfile("MGC", {{"Ann 1", "a"}, {"Bob 2", "b"}, {"Cy 3", "c"}});
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The second card's data position, then its text length, point past the end; then the
    // header claims more cards than the file holds.
    std::string farData = good;
    farData.replace(7 + 52 + 6, 4, Le32(0x7FFFFFF0));
    std::string longText = good;
    size_t secondData = 7 + 52 * 3 + 4 + 4 + 1;
    longText.replace(secondData + 4, 4, Le32(0xFFFFFFF0));
    std::string manyCards = good;
    manyCards.replace(3, 4, Le32(0xFFFFFFFF));
    for (const Case& c : {Case{"data position", farData}, Case{"text length", longText}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OpenAs(Put("d.crd", c.bytes), kImportCardfile));
        EXPECT_EQ(ReadAll(source), (Rows{{"Ann ", "1", "a"}}));
        EXPECT_TRUE(source.Damaged());
        source.Close();
    }
    ASSERT_TRUE(OpenAs(Put("m.crd", manyCards), kImportCardfile));
    Rows rows = ReadAll(source);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_TRUE(source.Damaged());
}

TEST_F(ImportSourceTest, OlderDataAndDiallerFiles) {
    // A record: a 50-byte field, a separator, a 20-byte field, a separator, then fields
    // separated by 0xFE and the end mark; the fifth field holds the address lines.
    std::string name = "Lee, Ann" + std::string(42, ' ');
    std::string phone = "555-1234" + std::string(12, ' ');
    std::string record = name + "!" + phone + "?" + "ACME\xFE" "Boss\xFE" "12 Main St\r\nSuite 4\xFE" "Note\xFF";
    std::string tvn = std::string("TELVAN\0", 7) + Le32(330) + std::string(16, '\0') + record + record;
    ASSERT_TRUE(OpenAs(Put("old.tvn", tvn), kImportTvn));
    Rows rows = ReadAll(source);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{name, phone, "ACME", "Boss", "", "", "12 Main St", "Suite 4", "Note"}));
    source.Close();

    EXPECT_FALSE(OpenAs(Put("bad.tvn", std::string("Telvan\0", 7) + Le32(331) + std::string(16, '\0')), kImportTvn));
    EXPECT_EQ(messageId, IDS_TVN_INVALID);

    // A record cut off by the end of the file is damage, not a record.
    ASSERT_TRUE(OpenAs(Put("cut.tvn", tvn.substr(0, tvn.size() - 3)), kImportTvn));
    EXPECT_EQ(ReadAll(source).size(), 1u);
    EXPECT_TRUE(source.Damaged());
    source.Close();

    ASSERT_TRUE(OpenAs(Put("r.qkd", std::string("Ann\xFE\xFE" "555\0Bob\xFE" "1\0", 15)), kImportQkd));
    EXPECT_EQ(ReadAll(source), (Rows{{"Ann", "", "555"}, {"Bob", "1"}}));
}

TEST_F(ImportSourceTest, LibraryRowsComeThroughTheLibrary) {
    ASSERT_NE(dll.SysInit(0), 0);
    ASSERT_TRUE(OpenAs(Put("t.slk", "ID;P\nC;Y1;X1;K\"Ann\"\nC;X2;K\"a\rb\"\nC;Y2;X2;K\"Bob\"\nE\n"), kImportLibrary));
    EXPECT_EQ(source.LibraryRows(), 2);
    // A line break inside a cell stays one, as CR LF; an empty cell is still a column.
    EXPECT_EQ(ReadAll(source), (Rows{{"Ann", "a\r\nb"}, {"", "Bob"}}));
    source.Close();
    EXPECT_FALSE(OpenAs(Put("t.bin", "nothing a library reads"), kImportLibrary));
    EXPECT_EQ(messageId, IDS_CANNOT_OPEN_FILE);
    dll.SysExit(0);
}

// What is not a file, chosen to import from in any format, is refused at once as a file that
// cannot be opened: a fifo that nothing writes (a look at its head that waits would never end)
// and a link to /dev/zero.
TEST_F(ImportSourceTest, WhatIsNotAFileIsRefusedAtOnceInEveryFormat) {
    ASSERT_NE(dll.SysInit(0), 0);
    const std::string fifo = (dir / "pipe.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir / "zero.crd").string();
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero}) {
        for (int format : {kImportCardfile, kImportCardfile31, kImportCsv, kImportQkd, kImportTvn, kImportTab, kImportLibrary}) {
            EXPECT_FALSE(OpenAs(path, format)) << path << " as " << format;
            EXPECT_EQ(messageId, IDS_CANNOT_OPEN_FILE) << path << " as " << format;
            EXPECT_FALSE(source.IsOpen());
        }
    }
    dll.SysExit(0);
}

TEST_F(ImportSourceTest, LineBreaksInsideLibraryCellsStayAndOnlyATrailingOneGoes) {
    ASSERT_NE(dll.SysInit(0), 0);
    // LF (as the sheet programs write it), CR LF and CR inside; a break at the end.
    ASSERT_TRUE(OpenAs(Put("b.slk", "ID;P\nC;Y1;X1;K\"a\nb\"\nC;X2;K\"c\r\nd\r\n\"\nC;X3;K\"e\rf\n\"\nE\n"), kImportLibrary));
    // (SYLK keeps a raw line break out of its records, so these come through the escape.)
    source.Close();
    ASSERT_TRUE(OpenAs(Put("b.slk", "ID;P\nC;Y1;X1;K\"a\x1B :b\"\nC;X2;K\"c\x1B:d\x1B :\"\nE\n"), kImportLibrary));
    EXPECT_EQ(ReadAll(source), (Rows{{"a\r\nb", "c\r\nd"}}));
    source.Close();
    dll.SysExit(0);
}

// Reads a file that gnumeric's ssconvert made from comma separated text, through the import's
// reader of `format`.
class ImportOfOtherProgramsFiles : public ImportSourceTest {
protected:
    // The file ssconvert writes as `exporter` from `csv`; "" when it could not.
    std::string Convert(const std::string& csv, const std::string& name, const std::string& exporter) {
        const std::string in = Put(name + ".src.csv", csv);
        const std::string out = (dir / name).string();
        testsupport::CommandOutput("ssconvert -T " + exporter + " '" + in + "' '" + out + "' 2>/dev/null");
        return std::filesystem::exists(out) ? out : std::string();
    }
    Rows Import(const std::string& path, int format) {
        if (!OpenAs(path, format)) return {};
        Rows rows = ReadAll(source);
        source.Close();
        return rows;
    }
};

TEST_F(ImportOfOtherProgramsFiles, EveryFieldComesInAsTheProgramWroteIt) {
    ASSERT_NE(dll.SysInit(0), 0);
    // Accents, a Cyrillic name, quotes inside a value, a comma, a two-line address and a date.
    const std::string csv =
        "Name,Company,Address,Born\n"
        "\xc3\x89lodie M\xc3\xbcller,\"The \"\"Best\"\" Widgets\",\"12, rue de l'\xc3\x89glise\nB\xc3\xa2timent B\",2024-03-15\n"
        "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd,\"Smith, Jones & Co\",one line,1999-12-31\n";
    const std::vector<std::string> head = {"Name", "Company", "Address", "Born"};
    const std::string elodie = "\xc3\x89lodie M\xc3\xbcller", ivan = "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd";
    const std::string best = "The \"Best\" Widgets", address = "12, rue de l'\xc3\x89glise\r\nB\xc3\xa2timent B";
    struct Case {
        const char* file;
        const char* exporter;
        int format;
        Rows expected;
    };
    const std::vector<Case> cases = {
        // Excel 97 and Excel 5 workbooks: dates as the Excel import gives them. An Excel 5
        // workbook is one code page (Windows-1252 here), so the Cyrillic name is lost there.
        {"g8.xls", "Gnumeric_Excel:excel_biff8", kImportLibrary,
         {head, {elodie, best, address, "2024-03-15"}, {ivan, "Smith, Jones & Co", "one line", "1999-12-31"}}},
        {"g5.xls", "Gnumeric_Excel:excel_biff7", kImportLibrary,
         {head, {elodie, best, address, "2024-03-15"}, {"????", "Smith, Jones & Co", "one line", "1999-12-31"}}},
        // DIF: a quote inside a value as it is, the line break raw; a date is only its number.
        // Comma and tab separated text as it writes them (a line break inside a value is LF
        // there).
        {"g.dif", "Gnumeric_dif:dif", kImportLibrary,
         {head, {elodie, best, address, "45366"}, {ivan, "Smith, Jones & Co", "one line", "36525"}}},
        {"g.csv", "Gnumeric_stf:stf_csv", kImportCsv,
         {head, {elodie, best, "12, rue de l'\xc3\x89glise\nB\xc3\xa2timent B", "2024/03/15"},
          {ivan, "Smith, Jones & Co", "one line", "1999/12/31"}}},
        {"g.txt", "Gnumeric_stf:stf_assistant -O 'separator=\"\t\" quoting-mode=auto'", kImportTab,
         {head, {elodie, best, "12, rue de l'\xc3\x89glise\nB\xc3\xa2timent B", "2024/03/15"},
          {ivan, "Smith, Jones & Co", "one line", "1999/12/31"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Convert(csv, c.file, c.exporter);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(Import(path, c.format), c.expected);
    }
    // SYLK: gnumeric writes letters outside ASCII as "?" and cannot write a line break; a date
    // is a number in a date format, read as the Excel import reads a date.
    const std::string path = Convert("Name,Company,Born,When\nAnn,\"The \"\"Best\"\" Widgets; Co\",2024-03-15,1900-02-28\n"
                                     "Bob,x,1950-06-30,2001-01-01\n", "g.slk", "Gnumeric_sylk:sylk");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(Import(path, kImportLibrary),
              (Rows{{"Name", "Company", "Born", "When"}, {"Ann", "The \"Best\" Widgets; Co", "2024-03-15", "1900-02-28"},
                    {"Bob", "x", "1950-06-30", "2001-01-01"}}));
    dll.SysExit(0);
}

TEST_F(ImportOfOtherProgramsFiles, SylkDatesFollowTheirFormatsRecords) {
    ASSERT_NE(dll.SysInit(0), 0);
    // Format 1 a date, 2 a time, 3 both; a column's format; a cell's own format before it;
    // a number in the General format stays a number; 60 is the day the programs count as
    // 29 February 1900.
    const std::string sylk =
        "ID;PX\nP;PGeneral\nP;Pdd/mm/yyyy\nP;Ph:mm:ss\nP;Pm/d/yy h:mm\nP;ESans;M200\n"
        "F;P1;FG0G;C2\n"
        "C;Y1;X1;K45366\nC;X2;K45366\n"
        "F;P2;FG0G;Y2;X1\nC;K0.5\nC;X2;K60\n"
        "F;P3;FG0G;Y3;X1\nC;K45366.75\nF;P0;FG0G;X2\nC;K61\nE\n";
    ASSERT_TRUE(OpenAs(Put("dates.slk", sylk), kImportLibrary));
    EXPECT_EQ(ReadAll(source), (Rows{{"45366", "2024-03-15"}, {"12:00:00", "1900-02-29"}, {"2024-03-15 18:00:00", "61"}}));
    source.Close();
    dll.SysExit(0);
}

TEST_F(ImportOfOtherProgramsFiles, DbaseTablesComeInInTheCodePageTheirHeaderNames) {
    ASSERT_NE(dll.SysInit(0), 0);
    // python3-dbf writes each table with the language driver of its code page.
    struct Case {
        const char* codePage;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"cp1251", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2"},
        {"cp866", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"},
        {"cp1250", "\xc5\x81\xc3\xb3" "d\xc5\xba \xc5\xa0t\xc4\x9bp\xc3\xa1nek"},
        {"cp852", "\xc5\x81\xc3\xb3" "d\xc5\xba"},
        {"cp1253", "\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82"},
        {"cp437", "M\xc3\xbcller \xc3\x87" "a\xc3\xb1o"},
        {"cp850", "M\xc3\xbcller \xc3\x98rsted"},
        {"cp1252", "M\xc3\xbcller \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::string path = (dir / (std::string(c.codePage) + ".dbf")).string();
        const std::string out = testsupport::CommandOutput(
            "/usr/bin/python3 -c \"import sys,dbf\n"
            "t=dbf.Table(sys.argv[1],'NAME C(40); CITY C(20)',codepage=sys.argv[2],dbf_type='db3')\n"
            "t.open(dbf.READ_WRITE)\nt.append((sys.argv[3],'x'))\nt.close()\" '" + path + "' " + c.codePage + " '" +
            c.name + "' 2>&1");
        ASSERT_EQ(out, "");
        EXPECT_EQ(Import(path, kImportLibrary), (Rows{{c.name, "x"}}));
        EXPECT_EQ(source.OpenNote(), "");
    }
    // A language driver not known here: Windows-1252, and the import says so.
    const std::string path = (dir / "cp1251.dbf").string();
    std::string bytes = testsupport::ReadFile(path);
    bytes[29] = '\x7F';
    WriteFile(path, bytes);
    ASSERT_TRUE(OpenAs(path, kImportLibrary));
    EXPECT_NE(source.OpenNote().find("127"), std::string::npos) << source.OpenNote();
    EXPECT_EQ(ReadAll(source), (Rows{{Cp1252ToUtf8("\xc8\xe2\xe0\xed \xcf\xe5\xf2\xf0\xee\xe2"), "x"}}));
    source.Close();
    dll.SysExit(0);
}

// Mutated bytes of every reader's inputs: no crash, no sanitizer report, and every read ends.
TEST_F(ImportSourceTest, MutatedInputsEndCleanly) {
    ASSERT_NE(dll.SysInit(0), 0);
    std::string tvnRecord = std::string(50, 'a') + "!" + std::string(20, 'b') + "?c\xFE" "d\xFF";
    struct Seed {
        std::string name;
        int format;
        std::string bytes;
    };
    std::vector<Seed> seeds = {
        {"s.csv", kImportCsv, "\"a,b\",c\r\n\"x\ny\",z\n"},
        {"s.crd", kImportCardfile, MakeCardfile("MGC", {{"Ann 1", "a\r\nb"}, {"Bob", ""}})},
        {"s.crd", kImportCardfile31, MakeCardfile("RRG", {{"Ann 1", "a"}})},
        {"s.tvn", kImportTvn, std::string("Telvan\0", 7) + Le32(330) + std::string(16, '\0') + tvnRecord},
        {"s.qkd", kImportQkd, std::string("a\xFE" "b\0c\0", 6)},
        {"s.slk", kImportLibrary, "ID;P\nC;Y1;X1;K\"A\"\nC;Y2;X3;K5\nE\n"},
        {"s.dif", kImportLibrary, "TABLE\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"x\"\n0,5\nV\n-1,0\nEOD\n"},
        {"s.xls", kImportLibrary, testsupport::ReadFile(testsupport::FixturesDir() / "cellfile" / "contacts.xls")},
    };
    std::mt19937 random(20261214);
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        for (int round = 0; round < 60; ++round) {
            std::string bytes = seed.bytes;
            int edits = 1 + static_cast<int>(random() % 8);
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                size_t at = random() % bytes.size();
                switch (random() % 3) {
                case 0: bytes[at] = static_cast<char>(random() & 0xFF); break;
                case 1: bytes.erase(at, 1 + random() % 4); break;
                default: bytes.insert(at, 1, static_cast<char>(random() & 0xFF)); break;
                }
            }
            if (OpenAs(Put(seed.name, bytes), seed.format)) {
                ReadAll(source, 10000);
                source.Close();
            }
        }
    }
    dll.SysExit(0);
}

}  // namespace
