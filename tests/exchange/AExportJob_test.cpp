// The export run into files of the program's own formats, byte for byte: delimited text with
// its quoting and line-break options, the merge file, the OEM code page; the old file kept
// whole until the new one is complete, appends cut back when a run stops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "database/MRecord.h"
#include "exchange/AExportJob.h"
#include "exchange/AImportExportDll.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using namespace std::string_literals;

// The members are bare pointers, so copying a Contact copies no text. The texts must outlive the
// reader made from them, which string literals do.
struct Contact {
    const char* first;
    const char* company;
    const char* note;
};

// Two contacts whose values hold what the formats must take care of.
const std::vector<Contact> kContacts = {
    {"Ann", "Lee, Smith & Co", "a\r\nb"},
    {"Bo \"B\"", "Tab\there", ""},
};

// The reader keeps its own copy of the list, so the caller's vector may go away before the run
// ends. Positions count from 1: with two contacts, 1 and 2 give indexes 0 and 1, while 0 or 3
// answers 0, meaning no record.
AExportReader ReaderOf(const std::vector<Contact>& contacts) {
    return [contacts](int position, MRecord& r) {
        if (position < 1 || position > static_cast<int>(contacts.size())) return 0;
        const Contact& c = contacts[static_cast<size_t>(position) - 1];
        r.SetIgnoreRights(1);
        r.SetFirstName(c.first);
        r.SetCompany(c.company);
        r.SetFirstNote(c.note);
        return 1;
    };
}

const std::vector<std::string> kColumns = {"First", "Company", "First Note"};

// Runs a whole export; the end and the job's message.
AExportJob::AEnd RunExport(const std::string& path, int format, uint16_t options, AExportSettings settings = {},
                           bool append = false, const std::vector<Contact>& contacts = kContacts,
                           std::vector<std::string> columns = kColumns) {
    // The number of contacts is the job's record count, so an empty list makes a run with no
    // positions to read.
    AExportJob job(theExportLibrary, path, format, options, append, std::move(columns), settings,
                   static_cast<int>(contacts.size()), ReaderOf(contacts));
    // A start that fails still has an end to report, so callers compare one value whether the run
    // failed early or went through.
    if (!job.Start()) return job.End();
    while (job.Step()) {}
    return job.End();
}

TEST(ExportJob, DelimitedAndMergeFilesAreWrittenByteForByte) {
    TempDir dir;
    AExportSettings plain;
    plain.wpOem = false;
    // The prefix is a byte array, so it is taken by length; a zero byte in it would otherwise end
    // the string early.
    const std::string merge = [] {
        std::string head(reinterpret_cast<const char*>(kMergePrefix), 94);
        return head;
    }();
    // The literal is split before "First" because F is a hex digit and would be read as part of
    // the \xDE escape. The s suffix keeps the zero bytes that a plain C string would stop at.
    const std::string names = "\xDE\x62\x04\x00\x04\x00\x62\xDE" "First~Company~First Note~~"
                              "\xDE\x34\x06\x00\x00\x00\x06\x00\x34\xDE\x0C"s;
    // The length is given because the codes hold zero bytes: 9 here, 10 for the record end below.
    // Without it the string would stop after three bytes.
    const std::string fieldEnd("\xDE\x31\x04\x00\x04\x00\x31\xDE\x0C", 9);
    const std::string recordEnd("\xDE\x34\x06\x00\x00\x00\x06\x00\x34\xDE", 10);
    struct Case {
        const char* name;
        int format;
        uint16_t options;
        std::string expected;
    };
    // Bo "B" is quoted with its inner quotes doubled in each format, even the merge file. Without
    // kExportQuotes a separator matters only in its own format: the comma in "Lee, Smith & Co"
    // forces quotes in CSV but not in tab separated text, and the tab in "Tab\there" does the
    // reverse. The empty note is then written as nothing, and with kExportQuotes as a pair of
    // quotes.
    const std::vector<Case> cases = {
        {"csv, names, line breaks removed", kExportCsv, kExportFieldNames | kExportRemoveCrLf,
         "First,Company,First Note\r\n"
         "Ann,\"Lee, Smith & Co\",a b\r\n"
         "\"Bo \"\"B\"\"\",Tab\there,\r\n"},
        {"csv, every value quoted, CR kept alone", kExportCsv, kExportQuotes | kExportCrLfToCr,
         "\"Ann\",\"Lee, Smith & Co\",\"a\rb\"\r\n"
         "\"Bo \"\"B\"\"\",\"Tab\there\",\"\"\r\n"},
        {"tab separated, line breaks kept", kExportTab, kExportFieldNames | kExportQuotes | kExportKeepCrLf,
         "\"First\"\t\"Company\"\t\"First Note\"\r\n"
         "\"Ann\"\t\"Lee, Smith & Co\"\t\"a\r\nb\"\r\n"
         "\"Bo \"\"B\"\"\"\t\"Tab\there\"\t\"\"\r\n"},
        {"tab separated, a tab quotes its value", kExportTab, kExportRemoveCrLf,
         "Ann\tLee, Smith & Co\ta b\r\n"
         "\"Bo \"\"B\"\"\"\t\"Tab\there\"\t\r\n"},
        {"merge file", kExportMerge, kExportRemoveCrLf,
         merge + std::string(names.data(), names.size()) + "Ann" + fieldEnd + "Lee, Smith & Co" + fieldEnd + "a b" +
             recordEnd + "\x0A" + "\"Bo \"\"B\"\"\"" + fieldEnd + "Tab\there" + fieldEnd + recordEnd +
             std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so each run replaces the file of the case before, and the
        // exact comparison would also show leftovers from it.
        const std::string path = (dir / "out").string();
        ASSERT_EQ(RunExport(path, c.format, c.options, plain), AExportJob::AEnd::kFinished);
        EXPECT_EQ(ReadFile(path), c.expected);
    }
}

TEST(ExportJob, TheOemSettingsConvertTheirFormatsOnly) {
    TempDir dir;
    const std::vector<Contact> contacts = {{"Zoë", "Müller", ""}};
    const std::vector<std::string> columns = {"First", "Company"};
    // The two switches are set against each other, so a format that obeyed the wrong one would
    // show: oem rules the CSV file and wpOem the merge file.
    AExportSettings oem;
    oem.oem = true;
    oem.wpOem = false;
    const std::string path = (dir / "out").string();
    ASSERT_EQ(RunExport(path, kExportCsv, kExportFieldNames | kExportRemoveCrLf, oem, false, contacts, columns),
              AExportJob::AEnd::kFinished);
    // Code page 850: ë is 0x89, ü is 0x81.
    EXPECT_EQ(ReadFile(path), "First,Company\r\nZo\x89,M\x81ller\r\n");
    ASSERT_EQ(RunExport(path, kExportMerge, kExportRemoveCrLf, oem, false, contacts, columns), AExportJob::AEnd::kFinished);
    // The names are searched for instead of comparing the whole file, since the merge prefix and
    // codes around them are checked in the test above.
    std::string merge = ReadFile(path);
    EXPECT_NE(merge.find("Zo\xC3\xAB"), std::string::npos);  // WPOEM off: UTF-8 as stored
    AExportSettings wp;
    wp.wpOem = true;
    ASSERT_EQ(RunExport(path, kExportMerge, kExportRemoveCrLf, wp, false, contacts, columns), AExportJob::AEnd::kFinished);
    merge = ReadFile(path);
    EXPECT_NE(merge.find("Zo\x89"), std::string::npos);
    EXPECT_NE(merge.find("M\x81ller"), std::string::npos);
}

TEST(ExportJob, EmptyRunsWriteOnlyTheirHeaderAndSkippedPositionsCountAsStepped) {
    TempDir dir;
    const std::string path = (dir / "out").string();
    AExportSettings plain;
    plain.wpOem = false;
    EXPECT_EQ(RunExport(path, kExportCsv, kExportFieldNames | kExportRemoveCrLf, plain, false, {}),
              AExportJob::AEnd::kFinished);
    EXPECT_EQ(ReadFile(path), "First,Company,First Note\r\n");
    // With neither names nor records the run still finishes, and it replaces the names row left by
    // the run before with an empty file.
    EXPECT_EQ(RunExport(path, kExportCsv, kExportRemoveCrLf, plain, false, {}), AExportJob::AEnd::kFinished);
    EXPECT_EQ(ReadFile(path), "");

    // A position whose record cannot be read is passed over.
    AExportJob job(theExportLibrary, path, kExportCsv, kExportRemoveCrLf, false, {"First"}, plain, 3,
                   [](int position, MRecord& r) {
                       if (position == 2) return 0;
                       r.SetIgnoreRights(1);
                       r.SetFirstName(position == 1 ? "One" : "Three");
                       return 1;
                   });
    ASSERT_TRUE(job.Start());
    while (job.Step()) {}
    EXPECT_EQ(job.End(), AExportJob::AEnd::kFinished);
    // Position 2 is counted as stepped but writes no row. Progress therefore cannot come from the
    // rows written: 2 of 3 would stop short of 100.
    EXPECT_EQ(job.Stepped(), 3);
    EXPECT_EQ(job.RowsWritten(), 2);
    EXPECT_EQ(job.Percent(), 100);
    EXPECT_EQ(ReadFile(path), "One\r\nThree\r\n");
}

TEST(ExportJob, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
    TempDir dir;
    const std::string path = (dir / "out.csv").string();
    WriteFile(path, "old content\r\n");
    // An uncommon mode is set so that the check at the end can tell a kept mode from one a new
    // file would usually get.
    chmod(path.c_str(), 0640);
    AExportSettings plain;
    {
        // The block ends the job's life before the directory is looked at, so whatever its
        // destructor does has been done by then.
        AExportJob job(theExportLibrary, path, kExportCsv, kExportRemoveCrLf, false, kColumns, plain, 2,
                       ReaderOf(kContacts));
        ASSERT_TRUE(job.Start());
        // One step of two leaves the run part way: a row has been handled, yet the path must still
        // read as the old file.
        ASSERT_TRUE(job.Step());
        EXPECT_EQ(ReadFile(path), "old content\r\n");
        job.Cancel();
        EXPECT_EQ(job.End(), AExportJob::AEnd::kCancelled);
    }
    EXPECT_EQ(ReadFile(path), "old content\r\n");
    // Nothing is left beside it.
    int files = 0;
    // The cast to void only quiets the unused variable warning. The count must be 1, the old file
    // itself; a forgotten working file would make it 2.
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);

    ASSERT_EQ(RunExport(path, kExportCsv, kExportRemoveCrLf, plain), AExportJob::AEnd::kFinished);
    EXPECT_EQ(ReadFile(path).substr(0, 4), "Ann,");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
}

TEST(ExportJob, AppendingAddsTheNamesRowAgainAndAStoppedRunIsCutBack) {
    TempDir dir;
    const std::string path = (dir / "out.csv").string();
    WriteFile(path, "old\r\n");
    AExportSettings plain;
    ASSERT_EQ(RunExport(path, kExportCsv, kExportFieldNames | kExportRemoveCrLf, plain, true),
              AExportJob::AEnd::kFinished);
    const std::string appended = ReadFile(path);
    // The old text is 5 bytes and the names row 26, line end included, which makes 31. The names
    // row is written although the file already has content.
    EXPECT_EQ(appended.substr(0, 31), "old\r\nFirst,Company,First Note\r\n");

    AExportJob job(theExportLibrary, path, kExportCsv, kExportFieldNames | kExportRemoveCrLf, true, kColumns, plain, 2,
                   ReaderOf(kContacts));
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(job.Step());
    // The names row and one record have been handled by now. The job is still alive when the file
    // is read, so the cut back to the former length must happen in Cancel and cannot wait for the
    // destructor.
    job.Cancel();
    EXPECT_EQ(ReadFile(path), appended);
}

TEST(ExportJob, AFileThatCannotBeMadeOrALibraryFormatWithoutTheLibraryFailsTheStart) {
    TempDir dir;
    AExportSettings plain;
    {
        AExportJob job(theExportLibrary, (dir / "no-such-dir" / "out.csv").string(), kExportCsv, kExportRemoveCrLf,
                       false, kColumns, plain, 2, ReaderOf(kContacts));
        EXPECT_FALSE(job.Start());
        // A delimited file that cannot be opened gives two messages in this order; the library
        // format below gives only the second.
        EXPECT_EQ(job.StartMessages(), (std::vector<int>{IDS_CANNOT_OPEN_FILE, IDS_CANNOT_CREATE_FILE}));
        // A step after a failed start answers false, so the usual stepping loop ends at once and
        // the end stays kFailed.
        EXPECT_FALSE(job.Step());
        EXPECT_EQ(job.End(), AExportJob::AEnd::kFailed);
    }
    const std::string path = (dir / "out.xls").string();
    WriteFile(path, "old");
    AImportExportDll none;  // never loaded: every library call fails
    AExportJob job(none, path, kExportXls5, kExportRemoveCrLf, false, kColumns, plain, 2, ReaderOf(kContacts));
    EXPECT_FALSE(job.Start());
    EXPECT_EQ(job.StartMessages(), (std::vector<int>{IDS_CANNOT_CREATE_FILE}));
    // The failed start must neither touch the old file nor leave another beside it, hence the
    // count of 1 below.
    EXPECT_EQ(ReadFile(path), "old");
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);
}

TEST(ExportJob, ColumnsNameFieldsTelephoneNumbersExtensionsAndUserFields) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetFirstName("Ann");
    r.SetLastName("Lee");
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", "12"));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May"));
    r.AddCategory("FRIENDS");
    r.AddCategory("WORK");
    // A column that matches nothing gives empty text, not an error. The missing middle name leaves
    // a single space in "Ann Lee", and " Ext" after a phone type picks the extension instead of
    // the number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"First Middle Last", "Ann Lee"},
        {"Phone: office", "555-0100"},  // type names match ignoring case
        {"Phone: Office Ext", "12"},
        {"Phone: Home", ""},
        {"Field: Birthday", "1 May"},
        {"Field: Nothing", ""},
        {"Blank", ""},
        {"Ignore", ""},
        {"Category", "FRIENDS,WORK"},
        {"phone: Office", ""},  // the prefix is exact
        {"Something else", ""},
    };
    for (const auto& [column, text] : cases) EXPECT_EQ(AExportJob::ColumnText(column, r), text) << column;
    // The comma that joins the categories is also the CSV separator, so the value must be quoted
    // or it would read back as two columns.
    EXPECT_EQ(PrepareExportValue(AExportJob::ColumnText("Category", r), kExportCsv, kExportRemoveCrLf),
              "\"FRIENDS,WORK\"");
}

TEST(ExportJob, FormatsAreOfferedByTheirTextsAndDbaseNamesCanBeUpperCased) {
    // Passing false leaves just the three formats that are written without the library.
    EXPECT_EQ(ExportFormatNames(false, LibraryExportFormats()),
              (std::vector<std::string>{"CSV-Comma Separated Values", "TXT-Tab Separated Values",
                                        "MRG-WordPerfect Merge File"}));
    EXPECT_EQ(ExportFormatCode("WK*-Lotus 123 5.x"), kExportWk5);
    // The library's own name for a format need not match the code: kExportWk5 goes by "WK4".
    EXPECT_STREQ(FindExportFormat(kExportWk5)->library, "WK4");
    EXPECT_EQ(FindExportFormat(kExportDbf)->width, 254);
    // The filter is made of label and pattern pairs, each part closed by a bar. A text that is no
    // known format still gets the pair for all files.
    EXPECT_EQ(ExportFormatFilter("MRG-WordPerfect Merge File"), "Merge File (*.mrg)|*.mrg|All Files (*.*)|*.*|");
    EXPECT_EQ(ExportFormatFilter("something"), "All Files (*.*)|*.*|");
    // The "Phone: " prefix is dropped before upper-casing and spaces become underscores. "Field: "
    // is kept, colon included, so the next name begins with FIELD:_.
    EXPECT_EQ(UpperDbfColumnName("Phone: Home Ext"), "HOME_EXT");
    EXPECT_EQ(UpperDbfColumnName("Field: Birthday"), "FIELD:_BIRTHDAY");
    EXPECT_EQ(PrepareExportName("A \"B\"", kExportCsv, 0), "\"A \"\"B\"\"\"");
    // Names are quoted more readily than values: a comma puts quotes around a name even in tab
    // separated text, where the value "Lee, Smith & Co" went without.
    EXPECT_EQ(PrepareExportName("City, State", kExportTab, 0), "\"City, State\"");
}

}  // namespace
