// Whole records through backup files and the record clipboard on a real phone database:
// backups of all or the selected records read back into a fresh database, files of each
// version and a refused newer one, the three restore modes with a record another program
// holds and with contacts of one name at several companies, which stored contact answers which
// record of a file, the work of a restore among thousands of namesakes, damaged files and
// blocks, restore groups alone and beside another program (replaced records in them, counted by
// their commits, and the question about a held record asked outside them), a restore that runs
// out of room (adding, or replacing too), and the copy limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <numeric>
#include <set>
#include <thread>
#include <tuple>

#include "database/ABackupArchive.h"
#include "database/ARecordArchive.h"
#include "platform/TextCase.h"
#include "tests/database/DamagedBackupSupport.h"
#include "tests/database/DbTestSupport.h"
#include "tests/engine/RowCountWatch.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/phonebook/LockHolderChild.h"

namespace {

class TransferHost : public RecordingListHost {
public:
    int ChooseRestoreMode() override {
        ++modeAsked;
        return mode;
    }
    bool SetRecordClipboard(const std::string& block) override {
        clipboard = block;
        return true;
    }
    bool GetRecordClipboard(std::string& block) override {
        block = clipboard;
        return !clipboard.empty();
    }
    int mode = 0;
    int modeAsked = 0;
    std::string clipboard;
};

// One record in the archive layout of `version`, as older programs wrote it.
std::string HandRecord(int version, const char* last, const char* first = "Ann", const char* company = "Acme",
                       int32_t date = 0, const char* middle = "", const std::vector<std::string>& categories = {"Golf"}) {
    ARecordArchive a;
    a.WriteDouble(77.0);
    a.WriteString(first);
    a.WriteString(middle);
    a.WriteString(last);
    a.WriteString("Dr.");
    if (version > 100) a.WriteString("Jr.");
    if (version > 101) a.WriteString("someone");
    a.WriteString("Restored");  // title
    a.WriteString(company);
    for (int i = 0; i < 5; ++i) a.WriteString("");   // addresses, descriptions
    a.WriteString("Springfield");
    for (int i = 0; i < 11; ++i) a.WriteString("");  // cities, states, zips, countries
    a.WriteInt32(date);     // record date
    a.WriteInt32(0);        // last call
    a.WriteUInt16(0);       // call length
    a.WriteUInt16(2);       // call count
    a.WriteInt32(0);        // next call
    a.WriteUInt16(5);       // flags
    a.WriteString("note");
    a.WriteString("");
    a.WriteUInt16(static_cast<uint16_t>(categories.size()));
    for (const std::string& category : categories) a.WriteString(category);
    a.WriteUInt16(1);
    a.WriteString("Office");
    a.WriteString("555-0100");
    a.WriteString("12");
    a.WriteUInt16(1);
    a.WriteUInt16(0);
    a.WriteUInt16(0);
    a.WriteUInt16(1);
    a.WriteString("Birthday");
    a.WriteString("1 May");
    a.WriteUInt16(0);
    if (version >= 102) {
        a.WriteUInt16(0);
        a.WriteUInt16(0);
    }
    return a.TakeBytes();
}

std::string Version(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

class RecordTransferTest : public ListTest {
protected:
    static std::vector<TestContact> Contacts() {
        return {
            {"Alabama", "Ann", "Acme", {"A"}, 0},
            {"Baker", "Bob", "", {}, 0},
            {"Clark", "Cid", "Acme", {"B"}, 0},
        };
    }
    void SetUp() override {
        ListTest::SetUp();
        OpenWith(Contacts());
        view->SetHost(&transfer);
    }
    void TearDown() override {
        holder.Release();
        second.reset();
        ListTest::TearDown();
    }
    // A second, empty database in its own document and List view (in place of the one before).
    ADatabaseView& Fresh(const std::string& name = "Second.db") {
        second.reset();
        secondDoc.reset();
        secondPath = Create(name);
        secondDoc = std::make_unique<ADatabaseDoc>();
        second = std::make_unique<ADatabaseView>();
        second->SetHost(&secondHost);
        second->OnInitialUpdate(secondDoc.get());
        EXPECT_TRUE(secondDoc->OpenDatabase(secondPath.c_str(), nullptr, false));
        return *second;
    }
    std::vector<std::string> Names(ADatabase& db) {
        std::vector<std::string> names;
        for (uint32_t p = 1; p <= db.GetRecordCount(); ++p) {
            MRecord r;
            r.SetIgnoreRights(1);
            EXPECT_TRUE(db.GoToPosition(p) && db.ReadRecord(r, db.GetCurrentId()));
            names.push_back(std::string(r.GetLastName()) + "/" + r.GetTitle());
        }
        return names;
    }
    void RestoreOutOfRoom(ADatabaseView& into, uint32_t stored, bool replacing = false);
    std::string Write(const std::string& bytes) {
        std::string p = (dir / "hand.tvb").string();
        testsupport::WriteFile(p, bytes);
        return p;
    }
    void Hold(const std::string& name) { holder.Start("record", path, (dir / "net").string(), ids[name]); }

    TransferHost transfer, secondHost;
    std::string secondPath;
    std::unique_ptr<ADatabaseDoc> secondDoc;
    std::unique_ptr<ADatabaseView> second;
    LockHolder holder{dir / "signals"};
    MScriptedPrompt prompt;
};

TEST_F(RecordTransferTest, ABackupOfAllOrTheSelectedRecordsRestoresIntoAnEmptyDatabase) {
    const std::string all = (dir / "all.tvb").string();
    testsupport::WriteFile(all, "an older backup");
    EXPECT_EQ(view->WriteBackupFile(all.c_str(), false), 3);
    EXPECT_EQ(testsupport::ReadFile(all).substr(0, 2), Version(102));
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(0, true);
    view->GetListBox().SetSel(2, true);
    const std::string some = (dir / "some.tvb").string();
    EXPECT_EQ(view->WriteBackupFile(some.c_str(), true), 2);

    ADatabaseView& fresh = Fresh();
    EXPECT_TRUE(fresh.ReadBackupFile(all.c_str()));
    EXPECT_EQ(secondHost.modeAsked, 0);  // an empty database is not asked
    EXPECT_EQ(Names(*fresh.GetListDatabase()), (std::vector<std::string>{"Alabama/", "Baker/", "Clark/"}));
    // The restored records are selected in the refilled list.
    EXPECT_EQ(fresh.GetListBox().GetSelectedCount(), 3);
    MRecord r;
    r.SetIgnoreRights(1);
    ADatabase& db = *fresh.GetListDatabase();
    ASSERT_TRUE(db.GoToPosition(1) && db.ReadRecord(r, db.GetCurrentId()));
    EXPECT_STREQ(r.GetCompany(), "Acme");
    ASSERT_EQ(r.GetCategoryCount(), 1);
    EXPECT_STREQ(r.GetCategory(0), "A");

    // The selected records only; and restoring twice adds them again (mode add all).
    secondHost.mode = 1;
    EXPECT_TRUE(fresh.ReadBackupFile(some.c_str()));
    EXPECT_EQ(secondHost.modeAsked, 1);
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Alabama/", "Alabama/", "Baker/", "Clark/", "Clark/"}));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordTransferTest, RestoredRecordsKeepTheirDatesSoAReplaceOfTheSameBackupChangesNothing) {
    const std::string all = (dir / "dated.tvb").string();
    ASSERT_EQ(view->WriteBackupFile(all.c_str(), false), 3);
    std::vector<int32_t> dates;
    ADatabase& source = *view->GetListDatabase();
    for (uint32_t p = 1; p <= source.GetRecordCount(); ++p) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(source.GoToPosition(p) && source.ReadRecord(r, source.GetCurrentId()));
        ASSERT_NE(r.GetRecordDate(), 0);
        dates.push_back(r.GetRecordDate());
    }
    // A day later, into an empty database, then the same backup with "Replace matching".
    MScriptedClock clock(static_cast<int64_t>(dates[0]) + 86400);
    ADatabaseView& fresh = Fresh();
    ADatabase& db = *fresh.GetListDatabase();
    auto restoredDates = [&] {
        std::vector<int32_t> found;
        for (uint32_t p = 1; p <= db.GetRecordCount(); ++p) {
            MRecord r;
            r.SetIgnoreRights(1);
            EXPECT_TRUE(db.GoToPosition(p) && db.ReadRecord(r, db.GetCurrentId()));
            found.push_back(r.GetRecordDate());
        }
        return found;
    };
    EXPECT_TRUE(fresh.ReadBackupFile(all.c_str()));
    EXPECT_EQ(restoredDates(), dates);
    clock.AdvanceSeconds(3600);
    secondHost.mode = 2;
    fresh.GetListBox().SetSel(-1, false);
    EXPECT_TRUE(fresh.ReadBackupFile(all.c_str()));
    EXPECT_EQ(restoredDates(), dates);
    EXPECT_EQ(fresh.GetListBox().GetSelectedCount(), 0);  // nothing was replaced
    // A record edited after the backup is newer than the backup's: a replace puts the backup's
    // back, with the backup's date.
    MRecord edited;
    edited.SetIgnoreRights(1);
    ASSERT_TRUE(db.GoToPosition(2) && db.ReadRecord(edited, db.GetCurrentId()));
    edited.SetTitle("Edited");
    ASSERT_TRUE(db.SeekId(edited.GetId()) && db.LockCurrent());
    ASSERT_TRUE(db.UpdateRecord(edited));
    EXPECT_NE(restoredDates()[1], dates[1]);
    EXPECT_TRUE(fresh.ReadBackupFile(all.c_str()));
    EXPECT_EQ(restoredDates(), dates);
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Alabama/", "Baker/", "Clark/"}));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordTransferTest, FilesOfEachVersionRestoreAndANewerOneIsRefused) {
    ADatabaseView& fresh = Fresh();
    secondHost.mode = 1;
    for (int version : {100, 101, 102}) {
        SCOPED_TRACE(version);
        EXPECT_TRUE(fresh.ReadBackupFile(Write(Version(version) + HandRecord(version, "Zed")).c_str()));
        ADatabase& db = *fresh.GetListDatabase();
        ASSERT_TRUE(db.GoToPosition(db.GetRecordCount()));
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, db.GetCurrentId()));
        EXPECT_STREQ(r.GetLastName(), "Zed");
        EXPECT_STREQ(r.GetSuffix(), version > 100 ? "Jr." : "");
        EXPECT_STREQ(r.GetCity(0), "Springfield");
        EXPECT_EQ(r.GetCallCount(), 2);
        EXPECT_EQ(r.GetPhoneNumber(0).ToStdString(), "555-0100");
        EXPECT_EQ(r.GetUserFieldText(0).ToStdString(), "1 May");
        EXPECT_NE(r.GetId(), 77.0);
    }
    EXPECT_TRUE(prompt.Texts().empty());
    prompt.QueueAnswer(IDOK);
    EXPECT_FALSE(fresh.ReadBackupFile(Write(Version(103) + HandRecord(102, "New")).c_str()));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The file was created by a newer version of Telvan, and cannot be read by this version.");
    EXPECT_EQ(fresh.GetListDatabase()->GetRecordCount(), 3u);
    // An empty file holds nothing and is said to be nothing.
    EXPECT_TRUE(fresh.ReadBackupFile(Write("").c_str()));
    EXPECT_EQ(prompt.Texts().size(), 1u);
    // What is not a file is said to be unreadable at once: a fifo that nothing writes (an
    // opening that waits would never end), a link to /dev/zero, a folder.
    const std::string fifo = (dir / "pipe.tvb").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir / "zero.tvb").string();
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero, dir.str()}) {
        prompt.QueueAnswer(IDOK);
        EXPECT_FALSE(fresh.ReadBackupFile(path.c_str())) << path;
        EXPECT_EQ(prompt.Texts().back(), "An error occurred while reading the file!") << path;
    }
    EXPECT_EQ(prompt.Texts().size(), 4u);
    EXPECT_EQ(fresh.GetListDatabase()->GetRecordCount(), 3u);
}

TEST_F(RecordTransferTest, RestoreModesMeetMatchingRecordsAsChosen) {
    // Alabama matches a stored record (with another record date); Zed matches none.
    const std::string file = Write(Version(102) + HandRecord(102, "Alabama") + HandRecord(102, "Zed"));
    struct Case {
        int mode;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {3, {"Alabama/", "Baker/", "Clark/", "Zed/Restored"}},
        {2, {"Alabama/Restored", "Baker/", "Clark/", "Zed/Restored"}},
        {0, {"Alabama/Restored", "Baker/", "Clark/", "Zed/Restored"}},  // cancelled
        {1, {"Alabama/Restored", "Alabama/Restored", "Baker/", "Clark/", "Zed/Restored", "Zed/Restored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        transfer.mode = c.mode;
        EXPECT_EQ(view->ReadBackupFile(file.c_str()), c.mode != 0);
        EXPECT_EQ(Names(*view->GetListDatabase()), c.names);
    }
    // The replaced record kept its id.
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(view->GetListDatabase()->ReadRecord(r, ids["Alabama"]));
    EXPECT_STREQ(r.GetTitle(), "Restored");
    // A replace that finds the same record with the same date changes nothing.
    transfer.mode = 2;
    const std::string same = (dir / "same.tvb").string();
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(view->FindListIndex(ids["Baker"], 0), true);
    ASSERT_EQ(view->WriteBackupFile(same.c_str(), true), 1);
    view->GetListBox().SetSel(-1, false);
    EXPECT_TRUE(view->ReadBackupFile(same.c_str()));
    EXPECT_EQ(view->GetListDatabase()->GetRecordCount(), 6u);
    EXPECT_EQ(view->GetListBox().GetSelectedCount(), 0);
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordTransferTest, SameNamedContactsAtSeveralCompaniesAreEachReplacedByTheirOwn) {
    // The name index orders equal names by record number, not by company: the first stored
    // "Lee, Ann" works at the company that sorts last.
    ADatabaseView& fresh = Fresh();
    ADatabase& db = *fresh.GetListDatabase();
    std::map<std::string, double> stored;
    for (const auto& [last, first, company] : {std::tuple{"Lee", "Ann", "Zeta Corp"}, std::tuple{"Lee", "Ann", "Acme Inc"},
                                               std::tuple{"LEE", "ann", "Midway Ltd"}}) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(last);
        r.SetFirstName(first);
        r.SetCompany(company);
        ASSERT_TRUE(db.AddRecord(r));
        stored[company] = r.GetId();
    }
    // Each restored record names its company in another letter case.
    const std::string file = Write(Version(102) + HandRecord(102, "lee", "ANN", "acme inc") +
                                   HandRecord(102, "Lee", "Ann", "MIDWAY LTD") + HandRecord(102, "LEE", "Ann", "zeta corp"));
    secondHost.mode = 2;
    EXPECT_TRUE(fresh.ReadBackupFile(file.c_str()));
    EXPECT_EQ(db.GetRecordCount(), 3u);
    for (const auto& [company, id] : stored) {
        SCOPED_TRACE(company);
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.ReadRecord(r, id));
        EXPECT_STREQ(r.GetTitle(), "Restored");
        EXPECT_EQ(Utf8CompareNoCase(r.GetCompany(), company), 0) << r.GetCompany();
    }
    EXPECT_EQ(fresh.GetListBox().GetSelectedCount(), 3);
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordTransferTest, ADatabasesOwnBackupRestoredOverItWithReplaceChangesNothing) {
    // Same names at companies in every order, and two contacts alike in name and company but
    // edited at other times, each with a title of its own.
    ADatabaseView& fresh = Fresh();
    ADatabase& db = *fresh.GetListDatabase();
    MScriptedClock clock(1000000000);
    const char* companies[] = {"Zeta", "Acme", "Midway", "", "acme", "Bolt"};
    for (int i = 0; i < 36; ++i) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(i % 2 ? "Lee" : "LEE");
        r.SetFirstName(i % 3 ? "Ann" : "Bob");
        r.SetCompany(companies[i % 6]);
        r.SetTitle(("T" + std::to_string(i)).c_str());
        ASSERT_TRUE(db.AddRecord(r));
        clock.AdvanceSeconds(60);
    }
    const std::vector<std::string> before = Names(db);
    std::vector<std::string> titles;
    for (uint32_t p = 1; p <= db.GetRecordCount(); ++p) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.GoToPosition(p) && db.ReadRecord(r, db.GetCurrentId()));
        titles.push_back(std::to_string(static_cast<int64_t>(r.GetId())) + ":" + r.GetTitle());
    }
    const std::string all = (dir / "own.tvb").string();
    ASSERT_EQ(fresh.WriteBackupFile(all.c_str(), false), 36);
    secondHost.mode = 2;
    fresh.GetListBox().SetSel(-1, false);
    EXPECT_TRUE(fresh.ReadBackupFile(all.c_str()));
    EXPECT_EQ(db.GetRecordCount(), 36u);
    EXPECT_EQ(Names(db), before);
    for (uint32_t p = 1; p <= db.GetRecordCount(); ++p) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.GoToPosition(p) && db.ReadRecord(r, db.GetCurrentId()));
        EXPECT_EQ(std::to_string(static_cast<int64_t>(r.GetId())) + ":" + r.GetTitle(), titles[p - 1]);
    }
    EXPECT_EQ(fresh.GetListBox().GetSelectedCount(), 0);  // nothing was replaced
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordTransferTest, AStoredContactAnswersOneRecordOfTheFileAtMostAndNoCopyIsWrittenOverAnother) {
    struct Contact {
        const char* last;
        const char* first;
        const char* company;
        int day;  // its record date, in days from one date on
    };
    const Contact smith{"Smith", "John", "Acme", 0};
    auto on = [](Contact c, int day) {
        c.day = day;
        return c;
    };
    struct Case {
        const char* what;
        int mode;
        std::vector<Contact> stored;
        std::vector<Contact> file;
        std::vector<std::string> after;  // the case's contacts in the order of their ids
    };
    const std::vector<Case> cases = {
        {"letters beyond ASCII fold as in the name order",
         2,
         {{"Müller", "Jürgen", "Bäckerei Öz", 1}, {"Иванов", "Пётр", "Завод", 1}},
         {{"MÜLLER", "jürgen", "BÄCKEREI ÖZ", 2}, {"ИВАНОВ", "пётр", "ЗАВОД", 2}},
         {"MÜLLER,jürgen@BÄCKEREI ÖZ#2", "ИВАНОВ,пётр@ЗАВОД#2"}},
        {"a company spelled otherwise is another contact",
         2,
         {{"Smith", "John", "Acme Inc", 1}},
         {{"smith", "JOHN", "Acme Inc.", 2}},
         {"Smith,John@Acme Inc#1", "smith,JOHN@Acme Inc.#2"}},
        {"of several, the one of the record's date is the record, left as it is",
         2,
         {on(smith, 1), on(smith, 2), on(smith, 3)},
         {on(smith, 2)},
         {"Smith,John@Acme#1", "Smith,John@Acme#2", "Smith,John@Acme#3"}},
        {"of several of other dates, the first in name order is replaced",
         2,
         {on(smith, 1), on(smith, 2)},
         {on(smith, 9)},
         {"Smith,John@Acme#9", "Smith,John@Acme#2"}},
        {"a contact that is the file's first copy unchanged is not replaced by its second",
         2,
         {on(smith, 1), on(smith, 9)},
         {on(smith, 1), on(smith, 2)},
         {"Smith,John@Acme#1", "Smith,John@Acme#2"}},
        {"the file's second copy is not written over its first, added", 2, {}, {on(smith, 1), on(smith, 2)},
         {"Smith,John@Acme#1", "Smith,John@Acme#2"}},
        {"the file's second copy is not written over its first, stored over a contact",
         2,
         {on(smith, 0)},
         {on(smith, 1), on(smith, 2)},
         {"Smith,John@Acme#1", "Smith,John@Acme#2"}},
        {"ignore: the file's copies are all added where none is stored", 3, {}, {on(smith, 1), on(smith, 2)},
         {"Smith,John@Acme#1", "Smith,John@Acme#2"}},
        {"ignore: a stored contact keeps out every copy", 3, {on(smith, 0)}, {on(smith, 1), on(smith, 2)},
         {"Smith,John@Acme#0"}},
    };
    // The cases of one mode share a database and a file: each case's contacts have its number
    // as their middle name, which no other case's match.
    const int32_t day0 = 1600000000;
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        ADatabaseView& fresh = Fresh("Mode" + std::to_string(mode) + ".db");
        ADatabase& db = *fresh.GetListDatabase();
        std::string bytes = Version(102);
        for (size_t k = 0; k < cases.size(); ++k) {
            if (cases[k].mode != mode) continue;
            const std::string middle = std::to_string(k);
            for (const Contact& contact : cases[k].stored) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(contact.last);
                r.SetFirstName(contact.first);
                r.SetMiddleName(middle.c_str());
                r.SetCompany(contact.company);
                r.SetRecordDate(day0 + contact.day * 86400);
                r.SetKeepRecordDate(true);
                ASSERT_TRUE(db.AddRecord(r));
            }
            for (const Contact& contact : cases[k].file)
                bytes += HandRecord(102, contact.last, contact.first, contact.company, day0 + contact.day * 86400,
                                    middle.c_str());
        }
        MRecord other;
        other.SetIgnoreRights(1);
        other.SetLastName("Other");
        ASSERT_TRUE(db.AddRecord(other));
        secondHost.mode = mode;
        EXPECT_TRUE(fresh.ReadBackupFile(Write(bytes).c_str()));
        std::map<std::string, std::map<double, std::string>> byCase;
        for (uint32_t p = 1; p <= db.GetRecordCount(); ++p) {
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.GoToPosition(p) && db.ReadRecord(r, db.GetCurrentId()));
            byCase[r.GetMiddleName()][r.GetId()] = std::string(r.GetLastName()) + "," + r.GetFirstName() + "@" +
                                                   r.GetCompany() + "#" +
                                                   std::to_string((r.GetRecordDate() - day0) / 86400);
        }
        for (size_t k = 0; k < cases.size(); ++k) {
            if (cases[k].mode != mode) continue;
            SCOPED_TRACE(cases[k].what);
            std::vector<std::string> after;
            for (const auto& [id, text] : byCase[std::to_string(k)]) after.push_back(text);
            EXPECT_EQ(after, cases[k].after);
        }
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// SQLite's statements are watched from the engine's first connection on.
class RestoreWorkTest : public RecordTransferTest {
protected:
    enginetest::RowCountWatch watch;
};

TEST_F(RestoreWorkTest, ReplaceMatchingWorksAsMuchPerRecordWhateverTheNumberOfNamesakes) {
    // A database's own backup restored over it: every record finds its own contact among every
    // John Smith, each stored at another time: half of them at one company, the others two at
    // each spelling of a company; nothing is written.
    std::map<int, double> stepsPerRecord;
    for (int namesakes : {500, 2000}) {
        SCOPED_TRACE(namesakes);
        ADatabaseView& fresh = Fresh("Namesakes" + std::to_string(namesakes) + ".db");
        ADatabase& db = *fresh.GetListDatabase();
        ASSERT_TRUE(db.BeginBulk());
        for (int i = 0; i < namesakes; ++i) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName("Smith");
            r.SetFirstName("John");
            r.SetCompany(i % 2 ? ((i % 4 == 1 ? "COMPANY " : "Company ") + std::to_string(i % (namesakes / 4))).c_str()
                               : i % 4 ? "Acme" : "ACME");
            r.SetRecordDate(1600000000 + i * 60);
            r.SetKeepRecordDate(true);
            ASSERT_TRUE(db.AddRecord(r));
        }
        ASSERT_TRUE(db.EndBulk(true));
        const std::string backup = (dir / ("namesakes" + std::to_string(namesakes) + ".tvb")).string();
        ASSERT_EQ(fresh.WriteBackupFile(backup.c_str(), false), namesakes);
        secondHost.mode = 2;
        watch.Reset();
        EXPECT_TRUE(fresh.ReadBackupFile(backup.c_str()));
        stepsPerRecord[namesakes] = static_cast<double>(watch.Steps()) / namesakes;
        EXPECT_EQ(db.GetRecordCount(), static_cast<uint32_t>(namesakes));
        EXPECT_EQ(fresh.GetListBox().GetSelectedCount(), 0);  // nothing was replaced
    }
    EXPECT_GT(stepsPerRecord[500], 0.0);
    EXPECT_LT(stepsPerRecord[2000], 1.5 * stepsPerRecord[500])
        << "steps per record: " << stepsPerRecord[500] << " at 500 namesakes, " << stepsPerRecord[2000] << " at 2,000";
    EXPECT_TRUE(prompt.Texts().empty());
}

// A record that a damaged backup made of thousands of categories new to the database: each name
// is looked up and added in work that does not grow with the names the table holds already (a
// look-up that walked the table would cost the square of their number), and the record reads
// back with every one of them.
TEST_F(RestoreWorkTest, ARecordOfThousandsOfNewCategoriesCostsAsMuchPerCategoryAsOneOfHundreds) {
    std::map<int, double> stepsPerCategory;
    for (int count : {500, 4000}) {
        SCOPED_TRACE(count);
        std::vector<std::string> categories;
        for (int i = 0; i < count; ++i) categories.push_back("Damaged " + std::to_string(i));
        const std::string file = Write(Version(102) + HandRecord(102, "Many", "Ann", "Acme", 0, "", categories));
        ADatabaseView& fresh = Fresh("Categories" + std::to_string(count) + ".db");
        watch.Reset();
        EXPECT_TRUE(fresh.ReadBackupFile(file.c_str()));
        stepsPerCategory[count] = static_cast<double>(watch.Steps()) / count;
        ADatabase& db = *fresh.GetListDatabase();
        ASSERT_EQ(db.GetRecordCount(), 1u);
        EXPECT_EQ(db.GetCategoryCount(), static_cast<uint32_t>(count + 1));  // and the counter row
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(db.GoToPosition(1) && db.ReadRecord(r, db.GetCurrentId()));
        ASSERT_EQ(r.GetCategoryCount(), count);
        std::sort(categories.begin(), categories.end());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(std::string(r.GetCategory(i)), Utf8ToUpper(categories[static_cast<size_t>(i)])) << i;
    }
    EXPECT_GT(stepsPerCategory[500], 0.0);
    EXPECT_LT(stepsPerCategory[4000], 1.5 * stepsPerCategory[500])
        << "steps per category: " << stepsPerCategory[500] << " at 500, " << stepsPerCategory[4000] << " at 4,000";
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(RecordTransferTest, ARecordHeldElsewhereIsAskedForAndSkippedOrStops) {
    const std::string file = Write(Version(102) + HandRecord(102, "Baker", "Bob", "") + HandRecord(102, "Zed"));
    Hold("Baker");
    transfer.mode = 2;
    for (int answer : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(answer);
        prompt.QueueAnswer(answer);
        EXPECT_EQ(view->ReadBackupFile(file.c_str()), answer == IDNO);
    }
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_NE(prompt.Texts()[0].find("cannot be modified because it is currently locked by"), std::string::npos);
    // No: Baker stays as stored and Zed is added; Cancel stops before Zed.
    EXPECT_EQ(Names(*view->GetListDatabase()), (std::vector<std::string>{"Alabama/", "Baker/", "Clark/", "Zed/Restored"}));
}

TEST_F(RecordTransferTest, ADamagedBackupRestoresTheWholeRecordsBeforeTheDamageAndSaysSo) {
    const std::string whole = Version(101) + HandRecord(101, "One") + HandRecord(101, "Two");
    ADatabaseView& fresh = Fresh();
    prompt.QueueAnswer(IDOK);
    EXPECT_FALSE(fresh.ReadBackupFile(Write(whole.substr(0, whole.size() - 5)).c_str()));
    EXPECT_EQ(Names(*fresh.GetListDatabase()), (std::vector<std::string>{"One/Restored"}));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("The file is damaged after record 1.", 0), 0u);
}

// The zero bytes a crash during a copy leaves behind a backup's records are its damage, in every
// mode: the restore stops where they begin and says so, and none of them becomes a contact or is
// written over one (a stored contact without a name would match them). Zed's last number ends
// in zero bytes that the zeros continue: they may stand where its last number was, so Zed is
// damaged too and not counted. A record that holds nothing and is not zeros (its id, its date)
// is no contact either: it is left out.
TEST_F(RecordTransferTest, ZerosAfterABackupsRecordsAreItsDamageAndARecordOfNothingIsNoContact) {
    MRecord blank;
    blank.SetId(9.0);
    blank.SetRecordDate(1000000000);
    ARecordArchive nothing;
    blank.Serialize(nothing);
    const std::string file = Write(Version(102) + HandRecord(102, "Yoko") + nothing.GetBytes() +
                                   HandRecord(102, "Zed") + std::string(16644 * 63, '\0'));
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        ADatabaseView& fresh = Fresh("Zeros" + std::to_string(mode) + ".db");
        ADatabase& db = *fresh.GetListDatabase();
        MRecord noted;
        noted.SetIgnoreRights(1);
        noted.SetFirstNote("kept");
        ASSERT_TRUE(db.AddRecord(noted));
        secondHost.mode = mode;
        const int asked = secondHost.modeAsked;
        const size_t before = prompt.Texts().size();
        prompt.QueueAnswer(IDOK);
        EXPECT_FALSE(fresh.ReadBackupFile(file.c_str()));
        EXPECT_EQ(secondHost.modeAsked, asked + 1);
        ASSERT_EQ(prompt.Texts().size(), before + 1);
        EXPECT_EQ(prompt.Texts()[before],
                  "The file is damaged after record 2.  Of the 2 complete records before the damage, 1 were added, 0 "
                  "replaced the records they match and 1 were left as the database holds them; the rest of the file "
                  "could not be read.");
        std::vector<std::string> stored;
        for (uint32_t p = 1; p <= db.GetRecordCount(); ++p) {
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.GoToPosition(p) && db.ReadRecord(r, db.GetCurrentId()));
            stored.push_back(std::string(r.GetLastName()) + "/" + r.GetFirstNote());
        }
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, (std::vector<std::string>{"/kept", "Yoko/note"}));
    }
}

// A backup with zeros from any offset to its end (a copy cut short by a crash), a block of
// zeros at any offset (pages another program cut off) or eight zeros at any offset (a count of
// telephone numbers and the type name behind it, read as a record that ends early), restored
// in each mode over a database
// that holds older copies of some of its contacts: every record written is byte for byte one
// the backup holds, every record that ends before the zeros is restored, the words count the
// records before the damage, and no stored contact loses a field (it stays as it was or becomes
// the backup's record whole). The restore reads the file through its reader alone, so offsets
// whose reader hands out the same records end the same way: each such end is restored into the
// database once per mode (a restore writes to the disk, a few thousand would take minutes), and
// at every offset the reader's records are checked. Eight zeros over nothing but numbers leave
// a record as long as it was, which no reader can tell (the archive's test has those): such
// offsets are passed over here.
TEST_F(RecordTransferTest, ZerosAtAnyOffsetOfABackupRestoreOnlyWholeRecordsInEveryMode) {
    namespace db = damagedbackup;
    const db::Backup backup = db::MakeBackup(6, db::FillVaried);
    std::vector<std::string> whole;
    for (size_t i = 0; i < backup.Count(); ++i) whole.emplace_back(backup.Record(i).substr(8));
    // Older copies of the contacts 0, 2 and 3 (same names and company, an older date, other
    // texts, numbers and categories), and a contact of its own.
    auto older = [](MRecord& r, int i) {
        db::FillVaried(r, i);
        r.SetIgnoreRights(1);
        r.SetRecordDate(1600000000 + i);
        r.SetFirstNote("older note");
        r.SetSecondNote("older second note");
        r.AddCategory("OLDER");
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Other", 0, 0, 0, "555-0000", ""));
        r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Older", 0, "older value"));
        r.SetKeepRecordDate(true);
    };
    const std::vector<int> stored = {0, 2, 3};
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        ADatabaseView& fresh = Fresh("Zeros" + std::to_string(mode) + ".db");
        ADatabase& base = *fresh.GetListDatabase();
        secondHost.mode = mode;
        // The stored contacts by id: what each holds, and which record of the backup it matches.
        std::map<double, std::string> storedBytes;
        std::map<double, int> matchOf;
        auto add = [&](MRecord& r, int of) {
            ASSERT_TRUE(base.AddRecord(r));
            MRecord back;
            back.SetIgnoreRights(1);
            ASSERT_TRUE(base.ReadRecord(back, r.GetId()));
            storedBytes[r.GetId()] = db::ArchivedWithoutId(back);
            matchOf[r.GetId()] = of;
        };
        for (int i : stored) {
            MRecord r;
            older(r, i);
            add(r, mode == 1 ? -1 : i);
        }
        MRecord own;
        own.SetIgnoreRights(1);
        own.SetLastName("Own");
        own.SetFirstNote("kept");
        add(own, -1);

        std::set<size_t> restoredEnds;
        for (int shape : {0, 1, 2}) {
            for (size_t at = 2; at < backup.bytes.size(); ++at) {
                SCOPED_TRACE(std::string(shape == 0 ? "zeros from " : shape == 1 ? "512 zeros at " : "8 zeros at ") +
                             std::to_string(at));
                const std::string damaged = shape == 0 ? db::ZerosFrom(backup.bytes, at)
                                                       : db::ZeroBlock(backup.bytes, at, shape == 1 ? 512 : 8);
                // What the reader hands out: the first records of the backup, whole, and at
                // least those that end before the zeros.
                size_t taken = 0;
                ABackupArchiveReader reader(damaged);
                MRecord r;
                AArchiveStatus status;
                bool unseen = false;
                while ((status = reader.Next(r)) == AArchiveStatus::Ok) {
                    ASSERT_LT(taken, whole.size());
                    const std::string bytes = db::ArchivedWithoutId(r);
                    // Eight zeros that left every item of the record as long as it was: its
                    // bytes alone read in step to its end as what was handed out.
                    if (shape == 2 && bytes != whole[taken]) {
                        const std::string alone = backup.bytes.substr(0, 2) +
                                                  damaged.substr(backup.begins[taken], backup.Record(taken).size());
                        ABackupArchiveReader inStep(alone);
                        MRecord same;
                        if (inStep.Next(same) == AArchiveStatus::Ok && db::ArchivedWithoutId(same) == bytes &&
                            inStep.Next(same) == AArchiveStatus::End) {
                            unseen = true;
                            break;
                        }
                    }
                    ASSERT_EQ(bytes, whole[taken]) << "record " << taken;
                    ++taken;
                }
                if (unseen) continue;
                ASSERT_GE(taken, db::KnownWhole(backup, damaged, at));
                ASSERT_EQ(status, taken == whole.size() ? AArchiveStatus::End : AArchiveStatus::Damaged);
                if (!restoredEnds.insert(taken).second) continue;

                const size_t before = prompt.Requests().size();
                EXPECT_EQ(fresh.ReadBackupFile(Write(damaged).c_str()), taken == whole.size());
                if (taken < whole.size()) {
                    ASSERT_EQ(prompt.Requests().size(), before + 1);
                    const std::string& said = prompt.Requests().back().text;
                    EXPECT_EQ(said.rfind("The file is damaged after record " + std::to_string(taken) + ".  Of the " +
                                             std::to_string(taken) + " complete records",
                                         0),
                              0u)
                        << said;
                } else {
                    ASSERT_EQ(prompt.Requests().size(), before);
                }
                // Every contact now stored: a stored one as it was or replaced by its record
                // whole, an added one a whole record of those taken, each added once.
                std::vector<int> added(backup.Count(), 0);
                std::vector<double> addedIds;
                for (uint32_t p = 1; p <= base.GetRecordCount(); ++p) {
                    ASSERT_TRUE(base.GoToPosition(p));
                    const double id = base.GetCurrentId();
                    MRecord now;
                    now.SetIgnoreRights(1);
                    ASSERT_TRUE(base.ReadRecord(now, id));
                    const std::string bytes = db::ArchivedWithoutId(now);
                    auto storedOne = storedBytes.find(id);
                    if (storedOne != storedBytes.end()) {
                        const int of = matchOf[id];
                        const bool replaced = mode == 2 && of >= 0 && static_cast<size_t>(of) < taken;
                        ASSERT_EQ(bytes, replaced ? whole[static_cast<size_t>(of)] : storedOne->second) << id;
                        continue;
                    }
                    const auto found = std::find(whole.begin(), whole.end(), bytes);
                    ASSERT_NE(found, whole.end()) << "a record the backup does not hold: " << now.GetLastName();
                    ++added[static_cast<size_t>(found - whole.begin())];
                    addedIds.push_back(id);
                }
                for (size_t i = 0; i < backup.Count(); ++i) {
                    const bool matched = mode != 1 && std::find(stored.begin(), stored.end(), static_cast<int>(i)) != stored.end();
                    ASSERT_EQ(added[i], i < taken && !matched ? 1 : 0) << "record " << i;
                }
                // Back to the stored contacts alone.
                for (double id : addedIds) ASSERT_TRUE(base.DeleteRecord(id));
                for (auto& [id, of] : matchOf) {
                    if (mode != 2 || of < 0 || static_cast<size_t>(of) >= taken) continue;
                    MRecord again;
                    older(again, of);
                    again.SetId(id);
                    ASSERT_TRUE(base.UpdateRecord(again));
                }
            }
        }
        EXPECT_EQ(restoredEnds.size(), whole.size() + 1) << "a restore ended after each record and at the end";
    }
}

// A backup named by something that is no file (a fifo nobody writes, a folder, a link to a
// device) is refused at once with the read error: the restore neither waits for a writer nor
// reads without end.
TEST_F(RecordTransferTest, ABackupThatIsNoFileIsRefusedAtOnce) {
    const std::string fifo = (dir / "pipe.tvb").string(), folder = (dir / "folder.tvb").string(),
                      device = (dir / "zero.tvb").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("/dev/zero", device);
    for (const std::string& name : {fifo, folder, device}) {
        SCOPED_TRACE(name);
        // A restore that waits for a writer gets one after a while, and the test goes on.
        std::promise<void> returned;
        std::thread writer([&fifo, ended = returned.get_future()] {
            if (ended.wait_for(std::chrono::seconds(3)) != std::future_status::timeout) return;
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        prompt.QueueAnswer(IDOK);
        EXPECT_FALSE(view->ReadBackupFile(name.c_str()));
        const auto waited = std::chrono::steady_clock::now() - start;
        returned.set_value();
        writer.join();
        EXPECT_LT(waited, std::chrono::seconds(2)) << "the restore waited for a writer";
        ASSERT_FALSE(prompt.Texts().empty());
        EXPECT_EQ(prompt.Texts().back(), "An error occurred while reading the file!");
    }
    EXPECT_EQ(view->GetListDatabase()->GetRecordCount(), 3u);
}

// The words after the damage count what each mode really did with the whole records: those a
// mode leaves as the database holds them are not said to be restored.
TEST_F(RecordTransferTest, ADamagedBackupSaysWhatEachModeAddedReplacedAndLeft) {
    const std::string broken = HandRecord(102, "Broken");
    // Zed carries a record date, which the copy the first run adds keeps: the replacing run
    // finds it unchanged.
    const std::string file = Write(Version(102) + HandRecord(102, "Baker", "Bob", "") +
                                   HandRecord(102, "Zed", "Ann", "Acme", 1000000000) + broken.substr(0, broken.size() - 5));
    const struct {
        int mode;
        long added, replaced, left;
        std::vector<std::string> names;
    } cases[] = {
        // Baker matches a stored contact and stays; Zed is new.
        {3, 1, 0, 1, {"Alabama/", "Baker/", "Clark/", "Zed/Restored"}},
        // Baker's stored copy differs and is replaced; Zed is stored as the file has it now.
        {2, 0, 1, 1, {"Alabama/", "Baker/Restored", "Clark/", "Zed/Restored"}},
        {1, 2, 0, 0, {"Alabama/", "Baker/Restored", "Baker/Restored", "Clark/", "Zed/Restored", "Zed/Restored"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        transfer.mode = c.mode;
        const size_t before = prompt.Texts().size();
        prompt.QueueAnswer(IDOK);
        EXPECT_FALSE(view->ReadBackupFile(file.c_str()));
        EXPECT_EQ(Names(*view->GetListDatabase()), c.names);
        char expected[512];
        std::snprintf(expected, sizeof expected,
                      "The file is damaged after record 2.  Of the 2 complete records before the damage, %ld were "
                      "added, %ld replaced the records they match and %ld were left as the database holds them; the "
                      "rest of the file could not be read.",
                      c.added, c.replaced, c.left);
        ASSERT_EQ(prompt.Texts().size(), before + 1);
        EXPECT_EQ(prompt.Texts()[before], expected);
    }
}

TEST_F(RecordTransferTest, ALargeRestoreLandsInGroupsAroundAReplacedRecordUpToTheDamage) {
    // More records than one group holds on each side of a record that replaces a stored one,
    // then a damaged record.
    std::string file = Version(102);
    std::vector<std::string> names;
    for (int i = 0; i < 1200; ++i) names.push_back("Many" + std::to_string(10000 + i));
    for (int i = 0; i < 600; ++i) file += HandRecord(102, names[static_cast<size_t>(i)].c_str());
    file += HandRecord(102, "Baker", "Bob", "");
    for (int i = 600; i < 1200; ++i) file += HandRecord(102, names[static_cast<size_t>(i)].c_str());
    const std::string last = HandRecord(102, "Broken");
    file += last.substr(0, last.size() - 5);
    transfer.mode = 2;
    view->SetRestoreGroupRecords(500);
    prompt.QueueAnswer(IDOK);
    EXPECT_FALSE(view->ReadBackupFile(Write(file).c_str()));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("The file is damaged after record 1201.", 0), 0u);
    ADatabase& db = *view->GetListDatabase();
    EXPECT_EQ(db.GetRecordCount(), 1203u);
    // Every restored record is selected, the replaced one among them, with its id kept, and
    // no other; the caret is on the lowest restored id's row (the replaced record's).
    EXPECT_EQ(view->GetListBox().GetSelectedCount(), 1201);
    for (int row = 0; row < view->GetListBox().GetRowCount(); ++row) {
        const double id = view->GetListBox().GetItemRecordId(row);
        EXPECT_EQ(view->GetListBox().GetSel(row), id != ids["Alabama"] && id != ids["Clark"]) << row;
    }
    EXPECT_EQ(view->GetListBox().GetItemRecordId(view->GetListBox().GetCaretIndex()), ids["Baker"]);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db.ReadRecord(r, ids["Baker"]));
    EXPECT_STREQ(r.GetTitle(), "Restored");
    const std::vector<std::string> stored = Names(db);
    for (const std::string& name : {names.front(), names[599], names[600], names.back()})
        EXPECT_EQ(std::count(stored.begin(), stored.end(), name + "/Restored"), 1) << name;
}

// The sizes of the restore groups that land while one lives.
class GroupSizes {
public:
    GroupSizes() {
        theSizes.clear();
        ADatabaseView::theRestoreGroupHook = [](size_t records) { theSizes.push_back(records); };
    }
    ~GroupSizes() { ADatabaseView::theRestoreGroupHook = nullptr; }
    const std::vector<size_t>& Sizes() const { return theSizes; }

private:
    static inline std::vector<size_t> theSizes;
};

std::string ManyName(long i) { return "Many" + std::to_string(10000 + i); }

std::string ManyRecords(int count) {
    std::string file = Version(102);
    for (int i = 0; i < count; ++i) file += HandRecord(102, ManyName(i).c_str());
    return file;
}

// Stores the contacts of the records of ManyRecords(count) that `stored` picks as a user has
// changed them since the file was made (another date, the title "Stored"): their ids by number.
std::map<int, double> StoreChangedMany(ADatabase& db, int count, bool (*stored)(int)) {
    std::map<int, double> ids;
    EXPECT_TRUE(db.BeginBulk());
    for (int i = 0; i < count; ++i) {
        if (!stored(i)) continue;
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(ManyName(i).c_str());
        r.SetFirstName("Ann");
        r.SetCompany("Acme");
        r.SetTitle("Stored");
        r.SetRecordDate(86400);
        r.SetKeepRecordDate(true);
        EXPECT_TRUE(db.AddRecord(r));
        ids[i] = r.GetId();
    }
    EXPECT_TRUE(db.EndBulk(true));
    return ids;
}

TEST_F(RecordTransferTest, ALongRestoreLandsInOneGroupAloneAndInBoundedGroupsBesideAnotherProgram) {
    const std::string file = Write(ManyRecords(1200));
    transfer.mode = 1;
    view->SetRestoreGroupRecords(500);
    for (bool another : {false, true}) {
        SCOPED_TRACE(another);
        // Another program working on the database, holding one of its records.
        if (another) Hold("Baker");
        GroupSizes groups;
        EXPECT_TRUE(view->ReadBackupFile(file.c_str()));
        holder.Release();
        if (!another) {
            // Nobody could be kept waiting: one commit for the whole run.
            EXPECT_EQ(groups.Sizes(), std::vector<size_t>{1200});
        } else {
            // Nobody waits longer than a group: each within the bound (or a second), all landed.
            ASSERT_GE(groups.Sizes().size(), 3u);
            for (size_t n : groups.Sizes()) EXPECT_LE(n, 500u);
            EXPECT_EQ(std::accumulate(groups.Sizes().begin(), groups.Sizes().end(), size_t{0}), 1200u);
        }
        EXPECT_EQ(view->GetListBox().GetSelectedCount(), 1200);
    }
    EXPECT_EQ(view->GetListDatabase()->GetRecordCount(), 3u + 2400u);
    EXPECT_TRUE(prompt.Texts().empty());
}

// Another program shortens the backup while it is restored (a copy cut short, a file written
// anew in place): what lay past the new end reads as the damage it now is, and the restore
// stops there with its words. The pages gone from the file ended the program before.
TEST_F(RecordTransferTest, ABackupShortenedWhileItIsRestoredEndsAsDamage) {
    static std::string theFile;
    static bool theShortened;
    theFile = Write(ManyRecords(3000));
    ASSERT_GT(std::filesystem::file_size(theFile), 16u * 4096) << "the file spans many pages";
    theShortened = false;
    // Another program at work makes the run land in groups; as the first lands, half the file
    // goes, far past the reader's place.
    Hold("Baker");
    view->SetRestoreGroupRecords(100);
    ADatabaseView::theRestoreGroupHook = [](size_t) {
        if (theShortened) return;
        theShortened = true;
        // At a page's end, so that the next byte the reader takes lies on a page the file no
        // longer has.
        const off_t half = static_cast<off_t>(std::filesystem::file_size(theFile) / 2);
        ASSERT_EQ(::truncate(theFile.c_str(), half - half % ::sysconf(_SC_PAGESIZE)), 0);
    };
    transfer.mode = 1;
    prompt.QueueAnswer(IDOK);
    const bool whole = view->ReadBackupFile(theFile.c_str());
    ADatabaseView::theRestoreGroupHook = nullptr;
    holder.Release();
    ASSERT_TRUE(theShortened);
    EXPECT_FALSE(whole);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("The file is damaged after record ", 0), 0u) << prompt.Texts()[0];
    // The records before the new end are there, none of the zeros past it.
    const uint32_t added = view->GetListDatabase()->GetRecordCount() - 3u;
    EXPECT_GE(added, 100u);
    EXPECT_LT(added, 1600u);
    EXPECT_EQ(view->GetListBox().GetSelectedCount(), static_cast<int>(added));
}

// Answers every question with No, and notes whether the database held a transaction open
// while the user was asked.
class NoToEveryQuestion final : public MPromptService {
public:
    explicit NoToEveryQuestion(ADatabase& db) : m_db(db), m_previous(SetPromptService(this)) {}
    ~NoToEveryQuestion() override { SetPromptService(m_previous); }
    int Prompt(const MPromptRequest& request) override {
        texts.push_back(request.text);
        if (m_db.InBulk()) ++askedInTransaction;
        return IDNO;
    }
    std::vector<std::string> texts;
    int askedInTransaction = 0;

private:
    ADatabase& m_db;
    MPromptService* m_previous;
};

// A restore with Replace all matching records of a file whose records are stored in part, each
// under another date, the others new: its writes land in groups, one commit each, the replaced
// records in the same groups as the added ones. Alone, a group goes on until it holds a thousand
// replaced records (it keeps their locks until it lands). Beside another program, in groups of
// the bound; the other program holds one of the stored records, and the group in flight lands
// before the user is asked about it, so that nobody waits on the answer.
TEST_F(RestoreWorkTest, AReplacingRestoreWritesInGroupsAndAsksAboutAHeldRecordOutsideThem) {
    constexpr int kRecords = 2500;
    const std::string file = Write(ManyRecords(kRecords));
    constexpr int kHeld = 151;
    for (bool another : {false, true}) {
        SCOPED_TRACE(another ? "beside another program" : "alone");
        ADatabaseView& fresh = Fresh(another ? "Beside.db" : "Alone.db");
        ADatabase& db = *fresh.GetListDatabase();
        // Two of every three records of the file are stored, changed since.
        const std::map<int, double> storedIds = StoreChangedMany(db, kRecords, [](int i) { return i % 3 != 2; });
        ASSERT_EQ(storedIds.count(kHeld), 1u);
        if (another) holder.Start("record", secondPath, (dir / "net").string(), storedIds.at(kHeld));
        fresh.SetRestoreGroupRecords(50);
        secondHost.mode = 2;
        NoToEveryQuestion answers(db);
        GroupSizes groups;
        watch.Reset();
        EXPECT_TRUE(fresh.ReadBackupFile(file.c_str()));
        const int commits = watch.Commits();
        holder.Release();

        const size_t written = another ? kRecords - 1 : kRecords;
        EXPECT_EQ(std::accumulate(groups.Sizes().begin(), groups.Sizes().end(), size_t{0}), written);
        if (!another) {
            // The first 1,499 records hold 1,000 to replace.
            EXPECT_EQ(groups.Sizes(), (std::vector<size_t>{1499, 1001}));
            EXPECT_TRUE(answers.texts.empty());
        } else {
            for (size_t n : groups.Sizes()) EXPECT_LE(n, 50u);
            ASSERT_EQ(answers.texts.size(), 1u);
            EXPECT_NE(answers.texts[0].find(ManyName(kHeld)), std::string::npos) << answers.texts[0];
            EXPECT_EQ(answers.askedInTransaction, 0);
        }
        // A commit a group; besides, at most the one of the list's refill, which may number the
        // rows of the order anew (the position marks it keeps in the table file).
        EXPECT_GE(commits, static_cast<int>(groups.Sizes().size()));
        EXPECT_LE(commits, static_cast<int>(groups.Sizes().size()) + 1);
        // Every stored record is replaced in place but the one held; the new ones are added.
        std::vector<std::string> expected;
        for (int i = 0; i < kRecords; ++i)
            expected.push_back(ManyName(i) + (another && i == kHeld ? "/Stored" : "/Restored"));
        EXPECT_EQ(Names(db), expected);
        for (const auto& [i, id] : storedIds) {
            MRecord r;
            r.SetIgnoreRights(1);
            ASSERT_TRUE(db.ReadRecord(r, id)) << i;
            EXPECT_STREQ(r.GetTitle(), another && i == kHeld ? "Stored" : "Restored") << i;
        }
        EXPECT_EQ(fresh.GetListBox().GetSelectedCount(), static_cast<int>(written));
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// A restore into `into`, which holds `stored` records, runs out of room part way. `replacing`:
// every second record of the file is stored too, under another date, and the restore replaces
// matching records, so that the groups that do not land hold replaced records, each group's
// first among them: read again, each still finds its stored contact (none is added twice).
void RecordTransferTest::RestoreOutOfRoom(ADatabaseView& into, uint32_t stored, bool replacing) {
    constexpr int kRecords = 1200;
    const std::string file = Write(ManyRecords(kRecords));
    ADatabase& db = *into.GetListDatabase();
    if (replacing) StoreChangedMany(db, kRecords, [](int i) { return i % 2 == 0; });
    transfer.mode = replacing ? 2 : 1;
    secondHost.mode = transfer.mode;
    // The disk fills up: no file may grow past a little more than the largest file there is.
    uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.str()))
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = before;
    full.rlim_cur = static_cast<rlim_t>(largest + 96 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    into.SetRestoreGroupRecords(100);
    for (int i = 0; i < 20; ++i) prompt.QueueAnswer(IDOK);
    GroupSizes groups;
    const bool read = into.ReadBackupFile(file.c_str());
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(read);
    // The last word says which record stopped the run and how many before it are restored;
    // exactly those are in the database, each whole.
    ASSERT_FALSE(prompt.Texts().empty());
    long stoppedAt = 0, readBefore = -1, addedCount = -1, replacedCount = -1, leftCount = -1;
    ASSERT_EQ(std::sscanf(prompt.Texts().back().c_str(),
                          "The restore stopped: record %ld could not be stored.  Of the %ld records before it, %ld "
                          "were added, %ld replaced the records they match and %ld were left",
                          &stoppedAt, &readBefore, &addedCount, &replacedCount, &leftCount),
              5)
        << prompt.Texts().back();
    EXPECT_EQ(readBefore, stoppedAt - 1);
    // Every record of this file is new or changed: each one before the stop is restored.
    EXPECT_EQ(leftCount, 0);
    const long restoredBefore = addedCount + replacedCount;
    EXPECT_EQ(restoredBefore, readBefore);
    if (!replacing) {
        EXPECT_EQ(replacedCount, 0);
    }
    // The run that could not land whole went on in groups of the usual bound, then singly.
    for (size_t n : groups.Sizes()) EXPECT_LE(n, 100u);
    EXPECT_LE(std::accumulate(groups.Sizes().begin(), groups.Sizes().end(), size_t{0}), static_cast<size_t>(restoredBefore));
    EXPECT_GT(restoredBefore, 0);
    EXPECT_LT(restoredBefore, kRecords);
    // In name order the records stored before come first, then the file's: each restored one
    // once, and of the others those stored before, as they were.
    std::vector<std::string> expected;
    for (long i = 0; i < kRecords; ++i) {
        if (i < restoredBefore) expected.push_back(ManyName(i) + "/Restored");
        else if (replacing && i % 2 == 0) expected.push_back(ManyName(i) + "/Stored");
    }
    ASSERT_EQ(db.GetRecordCount(), stored + expected.size());
    const std::vector<std::string> names = Names(db);
    EXPECT_EQ(std::vector<std::string>(names.begin() + stored, names.end()), expected);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db.GoToPosition(stored + static_cast<uint32_t>(restoredBefore)) && db.ReadRecord(r, db.GetCurrentId()));
    EXPECT_EQ(std::string(r.GetLastName()), ManyName(restoredBefore - 1));
    EXPECT_EQ(r.GetPhoneNumber(0).ToStdString(), "555-0100");
    EXPECT_EQ(r.GetUserFieldText(0).ToStdString(), "1 May");
    // Nothing of the records that did not land stayed behind in the other tables: a record
    // added now gets a number of its own and reads back as it was written.
    MRecord added;
    added.SetIgnoreRights(1);
    added.SetLastName("Afterwards");
    ASSERT_TRUE(db.AddRecord(added));
    MRecord back;
    back.SetIgnoreRights(1);
    ASSERT_TRUE(db.ReadRecord(back, added.GetId()));
    EXPECT_STREQ(back.GetLastName(), "Afterwards");
    EXPECT_EQ(back.GetPhoneCount(), 0);
    EXPECT_EQ(back.GetCategoryCount(), 0);
    EXPECT_EQ(db.GetRecordCount(), stored + expected.size() + 1);
}

TEST_F(RecordTransferTest, ARestoreThatRunsOutOfRoomSaysWhichRecordStoppedItAndKeepsTheWholeOnesBefore) {
    RestoreOutOfRoom(*view, 3);
}

// With two databases open the program uses more table files than one engine connection takes;
// the groups of the restore stay whole all the same.
TEST_F(RecordTransferTest, ARestoreIntoASecondDatabaseThatRunsOutOfRoomKeepsWholeRecordsOnly) {
    RestoreOutOfRoom(Fresh(), 0);
}

TEST_F(RecordTransferTest, AReplacingRestoreThatRunsOutOfRoomReplacesEachStoredRecordOnceUpToWhereItStopped) {
    RestoreOutOfRoom(Fresh(), 0, true);
}

// On a secured database a user who may only read titles and may not see first notes restores
// and pastes records without giving them either: a replaced record keeps its stored title and
// note, a new one (restored or pasted) has none.
TEST_F(RecordTransferTest, ARestrictedUsersRestoreAndPasteKeepTheFieldsTheyMayNotChange) {
    ChangeContact("Alabama", [](MRecord& r) {
        r.SetTitle("Stored");
        r.SetFirstNote("kept");
    });
    dbtest::SecureForCurrentUser(path, {{kRightTitle, kFieldReadOnly}, {kRightFirstNote, kFieldNoAccess}}, rights);
    ASSERT_TRUE(rights.IsFieldReadOnly(kRightTitle));
    auto stored = [&](double id) {
        MRecord r;
        r.SetIgnoreRights(1);
        EXPECT_TRUE(view->GetListDatabase()->ReadRecord(r, id));
        return std::string(r.GetLastName()) + "/" + r.GetTitle() + "/" + r.GetFirstNote() + "/" + r.GetSuffix();
    };
    // Replace Alabama, add Zed.
    transfer.mode = 2;
    const std::string file = Write(Version(102) + HandRecord(102, "Alabama") + HandRecord(102, "Zed"));
    EXPECT_TRUE(view->ReadBackupFile(file.c_str()));
    ADatabase& db = *view->GetListDatabase();
    ASSERT_EQ(db.GetRecordCount(), 4u);
    EXPECT_EQ(stored(ids["Alabama"]), "Alabama/Stored/kept/Jr.");
    const double zed = db.HighestStoredId();
    EXPECT_EQ(stored(zed), "Zed///Jr.");

    // A clipboard block made elsewhere with a title and a note pastes as a record without them.
    MRecord source;
    source.SetIgnoreRights(1);
    source.SetId(31.0);
    source.SetLastName("Pasted");
    source.SetTitle("Boss");
    source.SetFirstNote("secret");
    ARecordClipboardWriter writer;
    ASSERT_TRUE(writer.Add(source));
    EXPECT_EQ(view->PasteRecordClipboardData(writer.GetBytes()), 1);
    EXPECT_EQ(stored(db.HighestStoredId()), "Pasted///");
}

TEST_F(RecordTransferTest, CopiedRecordsPasteAsNewRecordsAndTheLimitIsSaid) {
    view->GetListBox().SetSel(-1, false);
    view->GetListBox().SetSel(0, true);
    view->GetListBox().SetSel(1, true);
    view->OnListCopyRecords();
    ASSERT_FALSE(transfer.clipboard.empty());
    EXPECT_EQ(transfer.clipboard[0], 2);
    view->OnListPasteRecords();
    ADatabase& db = *view->GetListDatabase();
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Alabama/", "Alabama/", "Baker/", "Baker/", "Clark/"}));
    EXPECT_EQ(view->GetListBox().GetSelectedCount(), 2);
    EXPECT_EQ(view->FindListIndex(ids["Alabama"], 0) >= 0, true);
    EXPECT_TRUE(prompt.Texts().empty());

    // A damaged block pastes the whole records before the damage and says so.
    std::string block = transfer.clipboard;
    transfer.clipboard = block.substr(0, block.size() - 3);
    prompt.QueueAnswer(IDOK);
    view->OnListPasteRecords();
    EXPECT_EQ(db.GetRecordCount(), 6u);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("The records on the clipboard are damaged after record 1.", 0), 0u);

    // More than 100 selected rows: nothing is copied, and that is said.
    for (int i = 0; i < 96; ++i) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(("Many" + std::to_string(i)).c_str());
        ASSERT_TRUE(db.AddRecord(r));
    }
    view->Refill(false, false);
    view->GetListBox().SetSel(-1, true);
    ASSERT_EQ(view->GetListBox().GetSelectedCount(), 102);
    transfer.clipboard.clear();
    prompt.QueueAnswer(IDOK);
    view->OnListCopyRecords();
    EXPECT_TRUE(transfer.clipboard.empty());
    EXPECT_EQ(prompt.Texts().back().rfind("Too many records are selected!", 0), 0u);
    // One fewer than that and all 100 go.
    view->GetListBox().SetSel(0, false);
    view->GetListBox().SetSel(1, false);
    view->OnListCopyRecords();
    ASSERT_FALSE(transfer.clipboard.empty());
    EXPECT_EQ(static_cast<unsigned char>(transfer.clipboard[0]), 100u);
}

}  // namespace
