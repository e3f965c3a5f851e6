// The import run into a real phone database: columns attached to fields, unattached columns
// and the notes, the end of the data, a refused record and a damaged file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "database/ADBOrderRecord.h"
#include "database/ADBTable.h"
#include "database/ADetailTables.h"
#include "exchange/AImportExportDll.h"
#include "exchange/AImportJob.h"
#include "exchange/AImportRecord.h"
#include "exchange/AImportSource.h"
#include "exchange/ImportFieldTable.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/exchange/CellFixtures.h"
#include "tests/database/DbTestSupport.h"
#include "tests/phonebook/LockHolderChild.h"

namespace {

class ImportRunTest : public OpenDbTest {
protected:
    void SetUp() override {
        OpenDbTest::SetUp();
        InstallImportFieldTable();
        ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
        // The field-name list of the Import command: the table's names, then "Phone: "
        // names with their " Ext" forms, then "Field: " names.
        for (const AImportFieldEntry* row = theImportFieldTable; row->id != 0; ++row)
            { const char* n = FindResourceString(row->id); names.AddString(n); }
        for (const char* n : {"Phone: Office", "Phone: Office Ext", "Field: Birthday"}) names.AddString(n);
    }
    uint16_t Code(const char* name) const {
        for (int i = 0; i < names.GetSize(); ++i)
            if (names.GetStringAt(i)->View() == std::string_view(name)) return static_cast<uint16_t>(i);
        ADD_FAILURE() << name;
        return kImportColumnUnattached;
    }
    // A batch's clock that moves only when the test moves it.
    AImportBatch::Clock StoppedClock() {
        return [this] { return now; };
    }
    std::chrono::steady_clock::time_point now {};
    MStringArray names;
};

TEST_F(ImportRunTest, ColumnsGoToTheirFieldsAndUnattachedOnesToTheNotesWhenAsked) {
    const std::vector<uint16_t> codes = {Code("First Middle Last"), Code("Phone: Office"), Code("Phone: Office Ext"),
                                         kImportColumnUnattached, Code("Category"), Code("Field: Birthday")};
    const std::vector<std::string> columns = {" Ann B Lee ", "555-1234", "12", "likes tea", "CLUB,\"A, B\"", "1 May"};
    for (bool toNotes : {true, false}) {
        SCOPED_TRACE(toNotes);
        long id = 0;
        ASSERT_EQ(ImportRecord(&id, codes, columns, names, *db, toNotes), 1);
        ASSERT_GT(id, 0);
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db->ReadRecord(r, static_cast<double>(id)));
        EXPECT_STREQ(r.GetFirstName(), "Ann");
        EXPECT_STREQ(r.GetMiddleName(), "B");
        EXPECT_STREQ(r.GetLastName(), "Lee");
        ASSERT_EQ(r.GetPhoneCount(), 1);
        EXPECT_EQ(r.GetPhoneNumber(0).ToStdString(), "555-1234");
        EXPECT_EQ(r.GetPhoneExtension(0).ToStdString(), "12");
        EXPECT_EQ(r.GetCategoryCount(), 2);
        EXPECT_EQ(r.GetUserFieldText(0).ToStdString(), "1 May");
        EXPECT_STREQ(r.GetFirstNote(), toNotes ? "likes tea\r\n" : "");
    }
    // Blank columns only: nothing is added, and that is no failure.
    long id = 7;
    EXPECT_EQ(ImportRecord(&id, codes, {"  ", ""}, names, *db, true), 1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(db->GetRecordCount(), 2u);
}

// On a secured database a user who may only read telephone numbers and may not see companies
// imports records without either: those columns are left out, the others go in.
TEST_F(ImportRunTest, ARestrictedUserImportsNothingIntoFieldsTheyMayNotChange) {
    dbtest::SecureForCurrentUser(path, {{kRightPhoneNumbers, kFieldReadOnly}, {kRightCompany, kFieldNoAccess}}, rights);
    ASSERT_TRUE(rights.IsFieldReadOnly(kRightPhoneNumbers));
    const std::vector<uint16_t> codes = {Code("First Middle Last"), Code("Phone: Office"), Code("Company")};
    long id = 0;
    ASSERT_EQ(ImportRecord(&id, codes, {"Ann Lee", "555-1234", "Acme"}, names, *db, true), 1);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db->ReadRecord(r, static_cast<double>(id)));
    EXPECT_STREQ(r.GetLastName(), "Lee");
    EXPECT_EQ(r.GetPhoneCount(), 0);
    EXPECT_STREQ(r.GetCompany(), "");
}

TEST_F(ImportRunTest, TheRunEndsByTheDataARefusalOrDamageAndSaysWhich) {
    AImportExportDll dll;
    AImportSource source(dll);
    testsupport::TempDir temp("import-run");
    const std::string csv = (temp / "c.csv").string();
    testsupport::WriteFile(csv, "Ann,Lee\nBob,Kay\nCy,Orr\n");
    int code = kImportCsv;
    ASSERT_TRUE(source.Open(csv, code, nullptr));
    const std::vector<uint16_t> codes = {Code("First"), Code("Last")};
    int calls = 0;
    auto add = [&](const std::vector<uint16_t>& c, const std::vector<std::string>& columns) {
        ++calls;
        long id = 0;
        return ImportRecord(&id, c, columns, names, *db, true);
    };

    AImportJob job(source, codes, add);
    ASSERT_TRUE(job.Start());
    while (job.Step()) {
    }
    EXPECT_EQ(job.End(), AImportJob::AEnd::kEndOfData);
    EXPECT_EQ(job.Done(), 3);
    EXPECT_EQ(job.Percent(), 100);
    EXPECT_EQ(job.EndMessage(), "");
    EXPECT_EQ(db->GetRecordCount(), 3u);

    // The second record refused: the run stops there and names it.
    AImportJob refusing(source, codes, [&](const auto& c, const auto& columns) {
        return columns[0] == "Bob" ? 0 : add(c, columns);
    });
    ASSERT_TRUE(refusing.Start());
    while (refusing.Step()) {
    }
    EXPECT_EQ(refusing.End(), AImportJob::AEnd::kRefused);
    EXPECT_EQ(refusing.Done(), 1);
    EXPECT_NE(refusing.EndMessage().find("Record 2 could not be added"), std::string::npos);
    EXPECT_NE(refusing.EndMessage().find("1 records were imported, 1 failed"), std::string::npos);

    // Cancel between records keeps what was done.
    AImportJob cancelled(source, codes, add);
    ASSERT_TRUE(cancelled.Start());
    ASSERT_TRUE(cancelled.Step());
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.Step());
    EXPECT_EQ(cancelled.End(), AImportJob::AEnd::kCancelled);
    EXPECT_EQ(cancelled.Done(), 1);
    source.Close();

    // An older data file cut in its second record.
    std::string record = std::string(50, 'a') + "!" + std::string(20, 'b') + "?x\xFF";
    std::string bytes = std::string("Telvan\0", 7) + std::string("\x4A\x01\0\0", 4) + std::string(16, '\0') + record + record;
    const std::string tvn = (temp / "o.tvn").string();
    testsupport::WriteFile(tvn, bytes.substr(0, bytes.size() - 5));
    code = kImportTvn;
    ASSERT_TRUE(source.Open(tvn, code, nullptr));
    AImportJob damaged(source, {Code("Last")}, add);
    ASSERT_TRUE(damaged.Start());
    while (damaged.Step()) {
    }
    EXPECT_EQ(damaged.End(), AImportJob::AEnd::kDamaged);
    EXPECT_EQ(damaged.Done(), 1);
    EXPECT_NE(damaged.EndMessage().find("damaged after record 1"), std::string::npos);
}

// Workbooks and worksheets are read by the library's reader program. One that hangs is stopped
// and the import says it cannot open the file; one that dies part way is never taken for the
// end of the data: a workbook's rows that came whole are imported and the run says the file is
// damaged after them, a worksheet (sent whole or not at all) cannot be opened.
TEST_F(ImportRunTest, AReaderProgramThatHangsOrDiesIsReportedNotTakenForTheEndOfTheData) {
    using namespace cellfixtures;
    testsupport::TempDir temp("import-run");
    const std::string workbook = (testsupport::FixturesDir() / "cellfile" / "contacts.xls").string();
    const std::string worksheet = (temp / "people.wk1").string();
    testsupport::WriteFile(worksheet, MakeWk1({{"Ann", "Lee"}, {"Bob", "Kay"}}));
    CopyLibraryInto(temp.path());
    const std::string frames = (temp / "frames").string();
    testsupport::WriteFile(frames, SizeFrame(3, 2) + CellFrame(0, 0, "Ann") + CellFrame(0, 1, "Lee") +
                                       CellFrame(1, 0, "Bob") + CellFrame(1, 1, "Kay") + CellFrame(2, 0, "Cy"));
    const char* before = AImportExportDll::theSearchPaths[0];
    const std::string copied = temp.str();
    AImportExportDll::theSearchPaths[0] = copied.c_str();
    AImportExportDll dll;
    const bool loaded = dll.SysInit(0) != 0;
    AImportExportDll::theSearchPaths[0] = before;
    ASSERT_TRUE(loaded);
    AImportSource source(dll);
    setenv("ORLOTVN_XLS_WAIT_SECONDS", "1", 1);
    setenv("ORLOTVN_LOTUS_WAIT_SECONDS", "1", 1);

    PutStandInReader(temp.path(), "cat '" + frames + "'\nkill -SEGV $$");
    int code = kImportLibrary;
    ASSERT_TRUE(source.Open(workbook, code, nullptr));
    long id = 0;
    AImportJob job(source, {Code("First"), Code("Last")}, [&](const auto& c, const auto& columns) {
        return ImportRecord(&id, c, columns, names, *db, true);
    });
    ASSERT_TRUE(job.Start());
    while (job.Step()) {
    }
    EXPECT_EQ(job.End(), AImportJob::AEnd::kDamaged);
    EXPECT_EQ(job.Done(), 2);
    EXPECT_NE(job.EndMessage().find("damaged after record 2"), std::string::npos) << job.EndMessage();
    EXPECT_EQ(db->GetRecordCount(), 2u);
    source.Close();

    for (const char* body : {"exec sleep 600", "cat '%s'\nkill -SEGV $$"}) {
        SCOPED_TRACE(body);
        char script[512];
        std::snprintf(script, sizeof script, body, (frames).c_str());
        PutStandInReader(temp.path(), script);
        int message = 0;
        code = kImportLibrary;
        EXPECT_FALSE(source.Open(worksheet, code, &message));
        EXPECT_EQ(message, IDS_CANNOT_OPEN_FILE);
    }
    unsetenv("ORLOTVN_XLS_WAIT_SECONDS");
    unsetenv("ORLOTVN_LOTUS_WAIT_SECONDS");
    dll.SysExit(0);
}

// Records written in groups: the same records land as one by one; a record the database
// refuses inside a group leaves no part of itself behind and the records before it stay; a
// cancelled run keeps what it read.
TEST_F(ImportRunTest, GroupedWritesKeepEveryRecordBeforeARefusalAndNothingOfIt) {
    AImportExportDll dll;
    AImportSource source(dll);
    testsupport::TempDir temp("import-groups");
    const std::string csv = (temp / "g.csv").string();
    testsupport::WriteFile(csv, "Ann,Lee,FULL\nBob,Kay,FULL\nCy,Orr,NEWNAME\nDi,Fay,FULL\n");
    // The category numbers are used up: a record naming a new category cannot be written,
    // one naming the existing category can.
    {
        ACategoryTable categories(StandardDatabase(), *files);
        ASSERT_TRUE(categories.Open());
        ASSERT_TRUE(categories.WriteRow(32767, "FULL"));
        categories.Close();
    }
    int code = kImportCsv;
    ASSERT_TRUE(source.Open(csv, code, nullptr));
    const std::vector<uint16_t> codes = {Code("First"), Code("Last"), Code("Category")};
    std::vector<long> ids;
    {
        AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
        batch.SetClock(StoppedClock());
        AImportJob job(source, codes, batch);
        ASSERT_TRUE(job.Start());
        while (job.Step()) {
        }
        EXPECT_EQ(job.End(), AImportJob::AEnd::kRefused);
        EXPECT_EQ(job.Done(), 2);
        EXPECT_NE(job.EndMessage().find("Record 3 could not be added"), std::string::npos);
    }
    EXPECT_EQ(db->GetRecordCount(), 2u);
    ASSERT_EQ(ids.size(), 2u);
    for (long id : ids) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db->ReadRecord(r, static_cast<double>(id)));
        EXPECT_EQ(r.GetCategoryCount(), 1);
    }

    // Cancelled after the first record: that record is written when the run stops.
    ids.clear();
    {
        AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
        batch.SetClock(StoppedClock());
        AImportJob job(source, codes, batch);
        ASSERT_TRUE(job.Start());
        ASSERT_TRUE(job.Step());
        job.Cancel();
        EXPECT_FALSE(job.Step());
        EXPECT_EQ(job.End(), AImportJob::AEnd::kCancelled);
        EXPECT_EQ(ids.size(), 1u);
    }
    EXPECT_EQ(db->GetRecordCount(), 3u);
}

// A group taken back by a refusal is written again from the copies it kept: every record gets
// its own columns under its own column codes (a run may hand another list midway), blank
// columns and a blank record included.
TEST_F(ImportRunTest, RecordsWrittenAgainAfterARefusalKeepTheirOwnColumnsAndCodes) {
    {
        ACategoryTable categories(StandardDatabase(), *files);
        ASSERT_TRUE(categories.Open());
        ASSERT_TRUE(categories.WriteRow(32767, "FULL"));
        categories.Close();
    }
    const std::vector<uint16_t> firstLast = {Code("First"), Code("Last"), Code("Category")};
    const std::vector<uint16_t> lastFirst = {Code("Last"), Code("First"), Code("Category")};
    struct Row {
        const std::vector<uint16_t>* codes;
        std::vector<std::string> columns;
        const char* first;  // as read back; nullptr: nothing written
        const char* last;
    };
    const Row rows[] = {
        {&firstLast, {"Ann", "Lee", "FULL"}, "Ann", "Lee"},
        {&lastFirst, {"Kay", "Bob", ""}, "Bob", "Kay"},
        {&firstLast, {"", "", ""}, nullptr, nullptr},
        {&firstLast, {"", "Orr"}, "", "Orr"},
        {&lastFirst, {"Fay", "Di", "FULL"}, "Di", "Fay"},
    };
    std::vector<long> ids;
    AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
    batch.SetClock(StoppedClock());
    for (const Row& r : rows) ASSERT_EQ(batch.Add(*r.codes, r.columns), 1);
    EXPECT_TRUE(ids.empty()) << "written before the group ends";
    // A new category cannot be numbered: the group goes back and is written again singly.
    EXPECT_EQ(batch.Add(firstLast, {"Cy", "Orr", "NEWNAME"}), 0);
    EXPECT_EQ(batch.LastLost(), 1);
    ASSERT_EQ(ids.size(), 4u);
    size_t next = 0;
    for (const Row& r : rows) {
        if (!r.first) continue;
        SCOPED_TRACE(r.last);
        MRecord read;
        read.SetIgnoreRights(1);
        ASSERT_TRUE(db->ReadRecord(read, static_cast<double>(ids[next++])));
        EXPECT_STREQ(read.GetFirstName(), r.first);
        EXPECT_STREQ(read.GetLastName(), r.last);
        EXPECT_EQ(read.GetCategoryCount(), r.columns.size() > 2 && !r.columns[2].empty() ? 1 : 0);
    }
    EXPECT_EQ(db->GetRecordCount(), 4u);
    EXPECT_EQ(batch.Finish(), 0);
}

// Where no scratch file can be made for a group's copies, each record is written on its own
// at once: a refusal then takes back nothing written before it, and the run goes on.
TEST_F(ImportRunTest, WithoutAScratchFileForCopiesEveryRecordIsWrittenOnItsOwn) {
    {
        ACategoryTable categories(StandardDatabase(), *files);
        ASSERT_TRUE(categories.Open());
        ASSERT_TRUE(categories.WriteRow(32767, "FULL"));
        categories.Close();
    }
    testsupport::TempDir temp("import-noscratch");
    struct TempDirSetting {
        std::string was;
        bool set;
        explicit TempDirSetting(const std::string& dir) {
            const char* old = std::getenv("TMPDIR");
            set = old != nullptr;
            was = old ? old : "";
            setenv("TMPDIR", dir.c_str(), 1);
        }
        ~TempDirSetting() {
            if (set) {
                setenv("TMPDIR", was.c_str(), 1);
            } else {
                unsetenv("TMPDIR");
            }
        }
    } missing((temp / "missing").string());
    const std::vector<uint16_t> codes = {Code("First"), Code("Last"), Code("Category")};
    std::vector<long> ids;
    AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
    batch.SetClock(StoppedClock());
    ASSERT_EQ(batch.Add(codes, {"Ann", "Lee", "FULL"}), 1);
    EXPECT_EQ(ids.size(), 1u) << "a record without a copy waits for no group";
    EXPECT_EQ(batch.Add(codes, {"Cy", "Orr", "NEWNAME"}), 0);
    EXPECT_EQ(batch.LastLost(), 1);
    ASSERT_EQ(batch.Add(codes, {"Di", "Fay", ""}), 1);
    EXPECT_EQ(batch.Finish(), 0);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(db->GetRecordCount(), 2u);
    MRecord read;
    read.SetIgnoreRights(1);
    ASSERT_TRUE(db->ReadRecord(read, static_cast<double>(ids[0])));
    EXPECT_STREQ(read.GetLastName(), "Lee");
}

// However long a file's records are, a group keeps copies of no more than about
// kImportGroupBytes of them while another program works on the database: past that it is
// written and the next group starts. Alone, nobody waits for it: it goes on to the run's end.
TEST_F(ImportRunTest, AGroupOfLongRecordsIsWrittenOnceItsCopiesPassTheirBoundWhenAnotherProgramWorks) {
    const std::vector<uint16_t> codes = {Code("Last"), kImportColumnUnattached};
    const std::string filler(kImportGroupBytes / 3 + 1, 'x');  // dropped: attached to nothing
    for (bool another : {true, false}) {
        SCOPED_TRACE(another);
        LockHolder holder(dir / (another ? "signals-bytes" : "signals-bytes-alone"));
        if (another) holder.Start("counter", path, netDir, 0);
        std::vector<long> ids;
        AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
        batch.SetClock(StoppedClock());
        for (const char* last : {"Ames", "Bell"}) ASSERT_EQ(batch.Add(codes, {last, filler}), 1);
        EXPECT_TRUE(ids.empty());
        ASSERT_EQ(batch.Add(codes, {"Cole", filler}), 1);
        if (another) {
            EXPECT_EQ(ids.size(), 3u) << "the group is written at the record that passed the bound";
        } else {
            EXPECT_TRUE(ids.empty()) << "written while nobody waited";
        }
        ASSERT_EQ(batch.Add(codes, {"Dahl", ""}), 1);
        EXPECT_EQ(ids.size(), another ? 3u : 0u);
        EXPECT_EQ(batch.Finish(), 0);
        EXPECT_EQ(ids.size(), 4u);
    }
    EXPECT_EQ(db->GetRecordCount(), 8u);
}

// A group open for kImportGroupTime while another program works on the database is written at
// the next record, which ends it; the record after that opens a new group. Alone, the group goes
// on, and is asked about again after as long.
TEST_F(ImportRunTest, AGroupIsWrittenOnceItHasBeenOpenItsTimeWhenAnotherProgramWorks) {
    using std::chrono::milliseconds;
    const std::vector<uint16_t> codes = {Code("Last")};
    for (bool another : {true, false}) {
        SCOPED_TRACE(another);
        LockHolder holder(dir / (another ? "signals-time" : "signals-time-alone"));
        if (another) holder.Start("counter", path, netDir, 0);
        std::vector<long> ids;
        AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
        batch.SetClock(StoppedClock());
        ASSERT_EQ(batch.Add(codes, {"Ames"}), 1);
        now += kImportGroupTime - milliseconds(1);
        ASSERT_EQ(batch.Add(codes, {"Bell"}), 1);
        EXPECT_TRUE(ids.empty()) << "written before the group's time was up";
        now += milliseconds(1);
        ASSERT_EQ(batch.Add(codes, {"Cole"}), 1);
        EXPECT_EQ(ids.size(), another ? 3u : 0u) << "the group is written at the record that found its time up";
        ASSERT_EQ(batch.Add(codes, {"Dahl"}), 1);
        now += kImportGroupTime - milliseconds(1);
        ASSERT_EQ(batch.Add(codes, {"Eng"}), 1);
        EXPECT_EQ(ids.size(), another ? 3u : 0u) << "the next group's time counts from its own first record";
        EXPECT_EQ(batch.Finish(), 0);
        EXPECT_EQ(ids.size(), 5u);
    }
    EXPECT_EQ(db->GetRecordCount(), 10u);
}

// A refusal after a long group alone writes the records before it again in groups of the
// bounds (each landing whole), not one by one, and keeps them all.
TEST_F(ImportRunTest, ARefusalAfterALongGroupWritesTheRecordsBeforeItAgainInGroups) {
    {
        ACategoryTable categories(StandardDatabase(), *files);
        ASSERT_TRUE(categories.Open());
        ASSERT_TRUE(categories.WriteRow(32767, "FULL"));
        categories.Close();
    }
    const std::vector<uint16_t> codes = {Code("Last"), Code("Category")};
    std::vector<long> ids;
    AImportBatch batch(*db, names, false, [&](long id) { ids.push_back(id); });
    batch.SetClock(StoppedClock());
    const size_t before = kImportGroupRecords + 10;
    for (size_t i = 0; i < before; ++i) ASSERT_EQ(batch.Add(codes, {"L" + std::to_string(i), ""}), 1);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(batch.Add(codes, {"Orr", "NEWNAME"}), 0);
    EXPECT_EQ(batch.LastLost(), 1);
    EXPECT_EQ(ids.size(), before);
    EXPECT_EQ(db->GetRecordCount(), uint32_t(before));
    EXPECT_EQ(batch.Finish(), 0);
}

}  // namespace
