// Whole contacts through the record-access object: add, read, update, delete, reopen; ids,
// locks, order and positions; writes that land whole or not at all.
#include <gtest/gtest.h>

#include <map>
#include <sqlite3.h>

#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "tests/database/DbTestSupport.h"

namespace {

void ExpectWholeRecord(MRecord& r, const std::string& last, int n = 0) {
    r.SetIgnoreRights(1);
    EXPECT_STREQ(r.GetFirstName(), "Ann");
    EXPECT_STREQ(r.GetMiddleName(), "B.");
    EXPECT_STREQ(r.GetLastName(), last.c_str());
    EXPECT_STREQ(r.GetSalutation(), "Dr.");
    EXPECT_STREQ(r.GetSuffix(), "Jr.");
    EXPECT_STREQ(r.GetTitle(), "Engineer");
    EXPECT_STREQ(r.GetCompany(), "ACME Corp");
    EXPECT_STREQ(r.GetAddress(0), "Main St. 1");
    EXPECT_STREQ(r.GetCity(0), "Springfield");
    EXPECT_STREQ(r.GetZip(0), "62701");
    EXPECT_STREQ(r.GetAddressDescription(0), "Home");
    EXPECT_STREQ(r.GetAddress(1), "Elm Rd. 2\nFlat 3");
    EXPECT_STREQ(r.GetCity(1), "Shelbyville");
    EXPECT_STREQ(r.GetAddressDescription(1), "Cabin");
    EXPECT_STREQ(r.GetAddress(2), "Lake Path 9");
    EXPECT_STREQ(r.GetCountry(2), "Canada");
    EXPECT_EQ(std::string(r.GetFirstNote()), "First note " + std::to_string(n));
    EXPECT_STREQ(r.GetSecondNote(), "Second note\nwith two lines");
    EXPECT_STREQ(r.GetUserText(), "user text");
    EXPECT_EQ(r.GetCallCount(), 3);
    EXPECT_EQ(r.GetLastCall(), 1700000000);
    EXPECT_EQ(r.GetNextCall(), 1800000000);
    ASSERT_EQ(r.GetPhoneCount(), 3);
    int office = r.GetPhoneList().FindByType(0);
    ASSERT_GE(office, 0);
    EXPECT_STREQ(r.GetPhoneList().GetAt(office)->m_number.GetText(), "555-0100");
    EXPECT_STREQ(r.GetPhoneList().GetAt(office)->m_extension.GetText(), "12");
    EXPECT_STREQ(r.GetPhoneList().GetAt(office)->m_typeName.GetText(), "Office");
    EXPECT_EQ(r.GetPhoneList().GetAt(office)->m_flags, 1);
    ASSERT_EQ(r.GetUserFieldCount(), 2);
    int mail = r.GetFieldList().FindByType(2);
    ASSERT_GE(mail, 0);
    EXPECT_STREQ(r.GetFieldList().GetAt(mail)->m_value.GetText(), "ann@example.org");
    ASSERT_EQ(r.GetCategoryCount(), 2);
    EXPECT_STREQ(r.GetCategory(0), "FRIENDS");
    EXPECT_STREQ(r.GetCategory(1), "WORK");
}

// The system's clock with a time of our choosing, in force while the object lives.
class FixedClock : public MClockService {
public:
    FixedClock() : system(&TheClockService()) { previous = SetClockService(this); }
    ~FixedClock() override { SetClockService(previous); }
    int64_t now = 0;
    int64_t Now() override { return now; }
    MZoneInfo ZoneAt(int64_t t) override { return system->ZoneAt(t); }
    std::tm ToLocal(int64_t t) override { return system->ToLocal(t); }
    int64_t MakeLocal(std::tm& local) override { return system->MakeLocal(local); }
    uint32_t TickCount() override { return system->TickCount(); }
    MClockService* system;
    MClockService* previous;
};

}  // namespace

TEST_F(DbTest, EveryWriteStampsTheRecordWithTheTimeOfTheWrite) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    FixedClock clock;
    // A summer and a winter time, so that a zone's daylight saving cannot hide a slip.
    for (int64_t at : {int64_t{1720000123}, int64_t{1734000077}}) {
        clock.now = at;
        MRecord r;
        dbtest::FillRecord(r, "Stamp");
        r.SetRecordDate(5);
        ASSERT_TRUE(db.AddRecord(r));
        MRecord back;
        ASSERT_TRUE(db.ReadRecord(back, r.GetId()));
        EXPECT_EQ(back.GetRecordDate(), at);
        clock.now = at + 3600;
        ASSERT_TRUE(db.UpdateRecord(back));
        ASSERT_TRUE(db.ReadRecord(back, r.GetId()));
        EXPECT_EQ(back.GetRecordDate(), at + 3600);
    }
}

TEST_F(DbTest, WholeRecordSurvivesAddReadUpdateReopenAndDelete) {
    std::string path = Create();
    double id = 0;
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Lee");
        ASSERT_TRUE(db.AddRecord(r));
        id = r.GetId();
        EXPECT_EQ(id, 1.0);
        MRecord back;
        ASSERT_TRUE(db.ReadRecord(back, id));
        ExpectWholeRecord(back, "Lee");

        // Update: another number replaces one, a field goes, a category is added.
        back.SetLastName("Leeds");
        back.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, "555-0999", ""));
        back.AddCategory("golf");
        ASSERT_TRUE(db.UpdateRecord(back));
        EXPECT_FALSE(db.IsLocked());
        db.Close();
    }
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(db.GetRecordCount(), 1u);
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, id));
        EXPECT_EQ(r.GetId(), id);
        EXPECT_STREQ(r.GetLastName(), "Leeds");
        EXPECT_STREQ(r.GetPhoneList().GetAt(r.GetPhoneList().FindByType(1))->m_number.GetText(), "555-0999");
        ASSERT_EQ(r.GetCategoryCount(), 3);
        EXPECT_GE(r.FindCategory("GOLF"), 0);
        EXPECT_STREQ(r.GetAddress(1), "Elm Rd. 2\nFlat 3");
        EXPECT_STREQ(r.GetSecondNote(), "Second note\nwith two lines");

        ASSERT_TRUE(db.DeleteRecord(id));
        EXPECT_EQ(db.GetRecordCount(), 0u);
        EXPECT_FALSE(db.ReadRecord(r, id));
        APhoneTable phones(StandardDatabase(), files);
        ASSERT_TRUE(phones.Open());
        EXPECT_EQ(phones.GetRecordCount(), 0u);
        AFieldTable fields(StandardDatabase(), files);
        ASSERT_TRUE(fields.Open());
        EXPECT_EQ(fields.GetRecordCount(), 0u);
        ACategoryLinkTable links(StandardDatabase(), files);
        ASSERT_TRUE(links.Open());
        EXPECT_EQ(links.GetRecordCount(), 0u);
    }
}

TEST_F(DbTest, CompanyAndNameColumnsStandInForEachOther) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    struct Case {
        const char *first, *last, *company;
        uint16_t flagsIn;
        const char *lastColumn, *companyColumn;
        int16_t flagsColumn;
    };
    const Case cases[] = {
        {"", "", "ACME", 0, "ACME", "ACME", 1},
        {"Ann", "Lee", "", 0, "Lee", "Lee", 4},
        {"Ann", "Lee", "Corp", 10, "Lee", "Corp", 8},
        {"", "", "A company name of forty characters long!", 0, "A company name of forty chara",
         "A company name of forty characters long!", 1},
    };
    for (const Case& c : cases) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetFirstName(c.first);
        r.SetLastName(c.last);
        r.SetCompany(c.company);
        r.SetFlags(c.flagsIn);
        ASSERT_TRUE(db.AddRecord(r));
        EXPECT_EQ(r.GetFlags(), static_cast<uint16_t>(c.flagsColumn));
        ASSERT_TRUE(db.GoToId(r.GetId()));
        ARecordTable row(StandardDatabase(), files);
        ASSERT_TRUE(row.Open(-1));
        ASSERT_TRUE(row.FindById(r.GetId()));
        MRecord scratch;
        ASSERT_TRUE(row.TransferRecord(scratch, true, true));
        EXPECT_STREQ(row.m_lastName.GetText(), c.lastColumn) << c.company;
        EXPECT_STREQ(row.m_company.GetText(), c.companyColumn);
        EXPECT_EQ(row.m_flags, c.flagsColumn);
        EXPECT_NE(row.m_recordDate, 0.0);
        MRecord back;
        ASSERT_TRUE(db.ReadRecord(back, r.GetId()));
        back.SetIgnoreRights(1);
        EXPECT_STREQ(back.GetLastName(), c.last);
        EXPECT_STREQ(back.GetCompany(), c.company);
    }
}

TEST_F(DbTest, ItemsAndCategoriesResolveTheirLookupRows) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName("Lee");
    r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Pager", 0, 0, 0, "555-1", ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Boat", 0, 0, 0, "555-2", ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Car", 0, 0, 0, "", ""));  // nothing to store
    r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Shoe size", 0, "44"));
    r.AddCategory("golf");
    r.AddCategory("Golf");  // the record keeps one of them
    ASSERT_TRUE(db.AddRecord(r));
    EXPECT_EQ(db.FindPhoneType("Pager"), 4);
    EXPECT_EQ(db.FindPhoneType("Boat"), 8);
    EXPECT_EQ(db.FindPhoneType("Car"), -1);
    EXPECT_EQ(db.FindFieldType("Shoe size"), 4);
    EXPECT_EQ(db.FindCategory("GOLF"), 1);
    MString name;
    ASSERT_TRUE(db.GetCategoryName(1, name));
    EXPECT_STREQ(name.GetText(), "GOLF");

    MRecord back;
    ASSERT_TRUE(db.ReadRecord(back, r.GetId()));
    EXPECT_EQ(back.GetPhoneCount(), 2);
    EXPECT_EQ(back.GetUserFieldCount(), 1);
    EXPECT_EQ(back.GetCategoryCount(), 1);

    // An existing category in another letter case is reused, never added twice.
    MRecord second;
    second.SetIgnoreRights(1);
    second.SetLastName("Moe");
    second.AddCategory("GoLf");
    ASSERT_TRUE(db.AddRecord(second));
    EXPECT_EQ(db.GetCategoryCount(), 2u);
}

TEST_F(DbTest, LongTextsAreCutOnCharacterBoundariesAndStoredWhole) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    std::string number(60, '7'), extension(30, '8'), value;
    for (int i = 0; i < 64; ++i) value += "\xC3\xA9";  // 64 two-byte characters
    value += std::string(64, 'v');                      // 128 characters in all
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName("Lee");
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 0, 0, 0, (number + "99").c_str(), extension.c_str()));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, (value + "xyz").c_str()));
    // A type name longer than its column is cut once and found again the next time.
    std::string longType(40, 'T');
    r.GetFieldList().AddOrReplace(AFieldRecord(-1, longType.c_str(), 0, "x"));
    ASSERT_TRUE(db.AddRecord(r));
    MRecord again;
    again.SetIgnoreRights(1);
    again.SetLastName("Moe");
    again.GetFieldList().AddOrReplace(AFieldRecord(-1, longType.c_str(), 0, "y"));
    ASSERT_TRUE(db.AddRecord(again));
    EXPECT_EQ(db.GetFieldTypeCount(), 5u);

    MRecord back;
    ASSERT_TRUE(db.ReadRecord(back, r.GetId()));
    APhoneRecord* phone = back.GetPhoneList().GetAt(0);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->m_number.ToStdString(), number);
    EXPECT_EQ(phone->m_extension.ToStdString(), extension);
    int birthday = back.GetFieldList().FindByType(0);
    ASSERT_GE(birthday, 0);
    EXPECT_EQ(back.GetFieldList().GetAt(birthday)->m_value.ToStdString(), value);
}

TEST_F(DbTest, RecordIdsNeverRepeatWhateverTheCounterSays) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.NewRecordId(), 1.0);
    EXPECT_EQ(db.NewRecordId(), 2.0);
    for (double id : {5.0, 9.0}) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName("Keep");
        r.SetId(id);
        ASSERT_TRUE(db.AddRecord(r, true));
    }
    // The counter (2) lags behind the stored contacts (9).
    ADatabase other(files);
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.NewRecordId(), 10.0);
    EXPECT_EQ(other.NewRecordId(), 11.0);
    other.Close();

    // A header that lost its row starts again after the highest stored id.
    {
        ADBHeaderTable header(StandardDatabase(), path.c_str());
        ASSERT_TRUE(header.Open());
        ASSERT_TRUE(header.First());
        ASSERT_TRUE(header.Delete());
    }
    EXPECT_EQ(db.NewRecordId(), 10.0);
    EXPECT_EQ(db.NewRecordId(), 11.0);

    // A counter out of the usable range (where one more is the same number) follows the
    // highest stored id (9) again, so adding goes on.
    for (double damaged : {1e308, 9007199254740992.0, -5.0}) {
        SCOPED_TRACE(damaged);
        {
            ADBHeaderTable header(StandardDatabase(), path.c_str());
            ASSERT_TRUE(header.Open());
            ASSERT_TRUE(header.First());
            ASSERT_TRUE(header.LockRow());
            header.m_id = damaged;
            ASSERT_TRUE(header.Post());
        }
        EXPECT_EQ(db.NewRecordId(), 10.0);
    }
}

TEST_F(DbTest, SecondObjectCannotLockTheFirstOnesRecord) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase list(files), record(files);
    ASSERT_TRUE(list.Open());
    ASSERT_TRUE(record.Open());
    MRecord r;
    dbtest::FillRecord(r, "Lee");
    ASSERT_TRUE(list.AddRecord(r));
    MScriptedBeep beeps;
    ASSERT_TRUE(record.LockRecord(r.GetId()));
    EXPECT_FALSE(record.LockCurrent());
    EXPECT_EQ(beeps.Beeps().size(), 1u);
    EXPECT_FALSE(list.LockRecord(r.GetId()));
    EXPECT_FALSE(list.DeleteRecord(r.GetId()));
    EXPECT_FALSE(list.LockRecord(0.0));

    // The holder writes while it holds the lock and lets go afterwards.
    MRecord edited;
    ASSERT_TRUE(record.ReadRecord(edited, r.GetId()));
    edited.SetLastName("Leeds");
    ASSERT_TRUE(record.UpdateRecord(edited));
    EXPECT_FALSE(record.IsLocked());
    EXPECT_FALSE(record.Unlock());
    MRecord seen;
    ASSERT_TRUE(list.ReadRecord(seen, r.GetId()));
    EXPECT_STREQ(seen.GetLastName(), "Leeds");
    EXPECT_TRUE(list.LockRecord(r.GetId()));
    EXPECT_TRUE(list.Unlock());

    // The shared lookup tables stay while the other object is open.
    list.Close();
    EXPECT_EQ(record.FindPhoneType("Mobile"), 5);
    MRecord again;
    EXPECT_TRUE(record.ReadRecord(again, r.GetId()));
    EXPECT_EQ(again.GetPhoneCount(), 3);
}

// A record held locked (a script's edit through the List window's record access) keeps the
// object's key cursor on it; the List window goes on finding, reading and showing every other
// record through the same object, also after its order changes, and the held record is still
// read and written.
TEST_F(DbTest, ItsOwnLockLeavesEveryRecordReadable) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase list(files);
    ASSERT_TRUE(list.Open());
    std::vector<double> ids;
    for (const char* last : {"Adams", "Baker", "Clark"}) {
        MRecord r;
        dbtest::FillRecord(r, last);
        ASSERT_TRUE(list.AddRecord(r));
        ids.push_back(r.GetId());
    }
    ASSERT_TRUE(list.LockRecord(ids[1]));
    auto readAll = [&] {
        for (size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(i);
            MRecord main, whole;
            ASSERT_TRUE(list.ReadMainFields(main, ids[i]));
            ASSERT_TRUE(list.ReadRecord(whole, ids[i]));
            ExpectWholeRecord(whole, i == 0 ? "Adams" : i == 1 ? "Baker" : "Clark");
        }
    };
    readAll();
    // The List window goes to other records (its Record window follows the caret, Locate, a
    // find), and another order reopens the object's view of the table, all under the lock.
    EXPECT_TRUE(list.GoToId(ids[2]));
    EXPECT_EQ(list.GetCurrentId(), ids[2]);
    EXPECT_TRUE(list.SeekId(ids[0]));
    EXPECT_FALSE(list.SeekId(ids[2] + 100));
    ASSERT_TRUE(list.SetOrder(kSortCompany, false));
    readAll();
    EXPECT_TRUE(list.IsLocked());
    MRecord edited;
    ASSERT_TRUE(list.ReadRecord(edited, ids[1]));
    edited.SetLastName("Bakers");
    ASSERT_TRUE(list.UpdateRecord(edited));
    MRecord seen;
    ASSERT_TRUE(list.ReadRecord(seen, ids[1]));
    EXPECT_STREQ(seen.GetLastName(), "Bakers");
}

TEST_F(DbTest, PositionsFollowOrderAndDirection) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetCurrentId(), 0.0);
    EXPECT_FALSE(db.GoFirst());
    EXPECT_EQ(db.Locate("A"), 0u);
    const char* names[] = {"Adams", "Baker", "Brown", "Clark", "Davis", "Evans", "Ford", "Green", "Hall", "Irwin"};
    for (const char* n : names) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(n);
        r.SetCompany("Co");
        ASSERT_TRUE(db.AddRecord(r));
    }
    ASSERT_TRUE(db.SetOrder(kSortName, false));
    ASSERT_TRUE(db.GoToPosition(1));
    EXPECT_EQ(db.GetPosition(), 1u);
    EXPECT_TRUE(db.IsAtLastRow());
    EXPECT_FALSE(db.IsAtFirstRow());
    EXPECT_FALSE(db.GoToPosition(11));
    EXPECT_EQ(db.Locate("Zz"), 1u);
    ASSERT_TRUE(db.SetOrder(kSortName, true));
    EXPECT_EQ(db.Locate("Zz"), 10u);
    EXPECT_EQ(db.Locate("c"), 4u);

    uint32_t count = 0;
    EXPECT_EQ(db.GetLetterRange("B", nullptr, &count), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(db.GetLetterRange("B", "D", &count), 2u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(db.GetLetterRange("<", nullptr, &count), 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db.GetLetterRange("z", nullptr, &count), 0u);
    ASSERT_TRUE(db.SetOrder(kSortName, false));
    EXPECT_EQ(db.GetLetterRange("B", nullptr, &count), 8u);
    EXPECT_EQ(count, 2u);

    ASSERT_TRUE(db.SetOrder(kSortName, true));
    MRecord baker;
    ASSERT_TRUE(db.ReadRecord(baker, 2.0));
    MString letter;
    ASSERT_TRUE(db.FindNextLetter(baker, letter));
    EXPECT_STREQ(letter.GetText(), "C");
    EXPECT_EQ(db.GetCurrentId(), 4.0);
    MRecord clark;
    ASSERT_TRUE(db.ReadRecord(clark, 4.0));
    ASSERT_TRUE(db.FindPreviousLetter(clark, letter));
    EXPECT_STREQ(letter.GetText(), "B");
    EXPECT_EQ(db.GetCurrentId(), 2.0);
    MRecord adams;
    ASSERT_TRUE(db.ReadRecord(adams, 1.0));
    EXPECT_FALSE(db.FindPreviousLetter(adams, letter));
}

// A record without a sort text (only a first name, in name order) sorts as a blank but has no
// initial letter; the steps to the next and previous letter pass its blank group as before.
TEST_F(DbTest, ARecordWithoutSortTextHasNoInitial) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    auto add = [&](const char* first, const char* last, const char* company) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetFirstName(first);
        r.SetLastName(last);
        r.SetCompany(company);
        EXPECT_TRUE(db.AddRecord(r));
        return r.GetId();
    };
    const double anna = add("Anna", "", "Zenith");
    const double adams = add("", "adams", "");
    MRecord record;
    ASSERT_TRUE(db.ReadRecord(record, anna));
    EXPECT_EQ(db.GetSortInitial(record), "");
    EXPECT_STREQ(db.GetSortText(record).GetText(), " ");
    MRecord empty;
    EXPECT_EQ(db.GetSortInitial(empty), "");
    ASSERT_TRUE(db.SetOrder(kSortCompany, true));
    EXPECT_EQ(db.GetSortInitial(record), "Z");
    ASSERT_TRUE(db.SetOrder(kSortName, true));

    MRecord second;
    ASSERT_TRUE(db.ReadRecord(second, adams));
    EXPECT_EQ(db.GetSortInitial(second), "A");
    MString letter;
    ASSERT_TRUE(db.FindPreviousLetter(second, letter));
    EXPECT_STREQ(letter.GetText(), " ");
    EXPECT_EQ(db.GetCurrentId(), anna);
    ASSERT_TRUE(db.FindNextLetter(record, letter));
    EXPECT_STREQ(letter.GetText(), "A");
}

// Initials and letter pages of names beyond ASCII go by whole characters: Cyrillic letters
// that share their first byte (С and Т) are two letters, none is stored or sought as half of
// one, and every letter after "Z" belongs to the last page (from "[" on).
TEST_F(DbTest, LettersBeyondAsciiAreWholeCharacters) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    std::map<std::string, double> ids;
    for (const char* last : {"Adams", "Zimmer", "Северная", "Сокол", "Тихонов", "中村", "😀Smile"}) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(last);
        ASSERT_TRUE(db.AddRecord(r)) << last;
        ids[last] = r.GetId();
    }
    ASSERT_TRUE(db.SetOrder(kSortName, true));
    const struct {
        const char* last;
        const char* initial;
        const char* next;      // FindNextLetter, "" when there is none
        const char* previous;  // FindPreviousLetter, "" when there is none
    } cases[] = {
        {"Zimmer", "Z", "С", "A"},
        {"Северная", "С", "Т", "Z"},
        {"Сокол", "С", "Т", "Z"},
        {"Тихонов", "Т", "中", "С"},
        {"中村", "中", "😀", "Т"},
        {"😀Smile", "😀", "", "中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        MRecord record;
        ASSERT_TRUE(db.ReadRecord(record, ids.at(c.last)));
        EXPECT_EQ(db.GetSortInitial(record), c.initial);
        MString letter;
        EXPECT_EQ(db.FindNextLetter(record, letter), *c.next != 0);
        if (*c.next) {
            EXPECT_EQ(letter, c.next);
        }
        letter = "";
        EXPECT_EQ(db.FindPreviousLetter(record, letter), *c.previous != 0);
        if (*c.previous) {
            EXPECT_EQ(letter, c.previous);
        }
    }
    // The page of any letter after "Z" is the last page: the five records from "[" on.
    for (const char* letter : {"С", "Сокол", "Т", "中", "😀", "\xD0", ">"}) {
        SCOPED_TRACE(letter);
        uint32_t count = 0;
        EXPECT_EQ(db.GetLetterRange(letter, nullptr, &count), 3u);
        EXPECT_EQ(count, 5u);
    }
}

// A bulk read keeps other programs' commits out only while it runs (nested runs end with the
// outermost), reads whole records under its hold, and a write of this process in the middle
// of it lands at once on its own.
TEST_F(DbTest, BulkReadsHoldTheFilesOnlyWhileTheyRunAndOwnWritesLandAtOnce) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    MRecord a, b;
    dbtest::FillRecord(a, "Abel", 1);
    dbtest::FillRecord(b, "Baker", 2);
    ASSERT_TRUE(db.AddRecord(a));
    ASSERT_TRUE(db.AddRecord(b));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(files.GetContactsPath().GetText(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(raw, 0);
    // Whether another program could commit now: the lock a commit needs, at once.
    auto othersCommit = [&] {
        int rc = sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc == SQLITE_OK;
    };
    auto storedRows = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM data", -1, &st, nullptr);
        int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    {
        ABulkReads outer;
        EXPECT_TRUE(othersCommit());  // nothing read yet
        MRecord seen;
        ASSERT_TRUE(db.ReadRecord(seen, a.GetId()));
        ExpectWholeRecord(seen, "Abel", 1);
        EXPECT_FALSE(othersCommit());
        {
            ABulkReads inner;
            ASSERT_TRUE(db.ReadRecord(seen, b.GetId()));
            ExpectWholeRecord(seen, "Baker", 2);
        }
        EXPECT_FALSE(othersCommit());

        MRecord c;
        dbtest::FillRecord(c, "Cole", 3);
        ASSERT_TRUE(db.AddRecord(c));
        EXPECT_EQ(storedRows(), 3);
        EXPECT_TRUE(othersCommit());
        ASSERT_TRUE(db.ReadRecord(seen, c.GetId()));
        ExpectWholeRecord(seen, "Cole", 3);
        EXPECT_FALSE(db.ReadRecord(seen, 999999.0));  // a missing record is still missing
        ASSERT_TRUE(db.ReadRecord(seen, b.GetId()));
        EXPECT_FALSE(othersCommit());
    }
    EXPECT_TRUE(othersCommit());
    sqlite3_close(raw);
}
