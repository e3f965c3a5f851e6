// Updates that rewrite only the tables whose rows change: what they store must be what a
// rewrite of every table stores, and the files of the tables left alone must not be written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "tests/database/DbTestSupport.h"

namespace {

// The rows of a table file as text, in a stable order, without the row ids (a rewrite numbers
// its rows anew) and without the columns named in `skip`.
std::vector<std::string> Rows(const MString& file, const std::vector<std::string>& skip = {}) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.GetText(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file.GetText();
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM data", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            std::string name = sqlite3_column_name(st, c);
            if (name == "rid" || std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, c));
            row += name + "=" + std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(st, c))) + "|";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The file change counter SQLite moves on with every commit that writes the file.
uint32_t ChangeCounter(const MString& file) {
    unsigned char b[4] = {};
    std::ifstream in(file.GetText(), std::ios::binary);
    in.seekg(24);
    in.read(reinterpret_cast<char*>(b), 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

enum : unsigned { kPhones = 1, kFields = 2, kLinks = 4 };

struct Edit {
    const char* what;
    std::function<void(MRecord&)> apply;
    unsigned writes;  // the detail tables whose rows change
};

APhoneRecord* Phone(MRecord& r, int type) { return r.GetPhoneList().GetAt(r.GetPhoneList().FindByType(type)); }

const std::string kLong(200, '7');  // longer than a number's column

const std::vector<Edit> kEdits = {
    {"the names", [](MRecord& r) { r.SetFirstName("Bea"); }, 0},
    {"nothing", [](MRecord&) {}, 0},
    {"the notes and an address", [](MRecord& r) { r.SetSecondNote("Other"); r.SetCity(1, "Ogden"); }, 0},
    {"a number", [](MRecord& r) { Phone(r, 1)->m_number = "555-0999"; }, kPhones},
    {"an extension", [](MRecord& r) { Phone(r, 0)->m_extension = "13"; }, kPhones},
    {"the primary number", [](MRecord& r) { r.SetPrimaryPhone(r.GetPhoneList().FindByType(5)); }, kPhones},
    {"a number of a new type",
     [](MRecord& r) { r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Pager", 0, 0, 0, "555-0200", "")); },
     kPhones},
    {"a number too long for its column", [](MRecord& r) { Phone(r, 1)->m_number = kLong.c_str(); }, kPhones},
    {"the same too long number again", [](MRecord& r) { Phone(r, 1)->m_number = kLong.c_str(); }, 0},
    {"a number emptied", [](MRecord& r) { Phone(r, 5)->m_number = ""; }, kPhones},
    {"a field value", [](MRecord& r) { r.GetFieldList().GetAt(0)->m_value = "2 May"; }, kFields},
    {"a field emptied", [](MRecord& r) { r.GetFieldList().GetAt(1)->m_value = ""; }, kFields},
    {"a category added", [](MRecord& r) { r.AddCategory("golf"); }, kLinks},
    {"the same categories named anew",
     [](MRecord& r) {
         r.RemoveAllCategories();
         for (const char* c : {"work", "Golf", "FRIENDS"}) r.AddCategory(c);
     },
     0},
    {"every table",
     [](MRecord& r) {
         r.SetLastName("Lyon");
         r.GetPhoneList().RemoveAll();
         r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 1, 0, 0, "555-0300", ""));
         r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Spouse", 0, "Kim"));
         r.RemoveAllCategories();
     },
     kPhones | kFields | kLinks},
    {"everything removed but the contact",
     [](MRecord& r) { r.GetFieldList().RemoveAll(); r.GetPhoneList().RemoveAll(); }, kPhones | kFields},
};

}  // namespace

TEST_F(DbTest, AnUpdateStoresWhatARewriteOfEveryTableStoresAndWritesOnlyTheFilesItChanges) {
    // One database saved by UpdateRecord, one where every save deletes the record and adds it
    // again under its id, which writes all of its rows anew; a second contact stays as it is.
    // Each save is a minute after the one before, so that it has a new time of the change to
    // keep.
    MScriptedClock clock(1700000000);
    ADBFileSet filesA(Create("A.db").c_str()), filesB(Create("B.db").c_str());
    ADatabase a(filesA), b(filesB);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    for (ADatabase* db : {&a, &b}) {
        for (const char* last : {"Lee", "Other"}) {
            MRecord r;
            dbtest::FillRecord(r, last);
            ASSERT_TRUE(db->AddRecord(r));
        }
    }
    const std::vector<std::string> skipDate = {"f17"};  // the time of the change
    for (const Edit& edit : kEdits) {
        SCOPED_TRACE(edit.what);
        clock.AdvanceSeconds(60);
        std::map<std::string, uint32_t> before;
        auto files = [&] {
            return std::map<std::string, MString>{{"contacts", filesA.GetContactsPath()},
                                                  {"phones", filesA.GetPhonePath()},
                                                  {"fields", filesA.GetFieldPath()},
                                                  {"links", filesA.GetCategoryLinkPath()}};
        };
        for (const auto& [name, file] : files()) before[name] = ChangeCounter(file);

        MRecord r;
        ASSERT_TRUE(a.ReadRecord(r, 1.0));
        r.SetIgnoreRights(1);
        edit.apply(r);
        ASSERT_TRUE(a.UpdateRecord(r));
        ASSERT_TRUE(b.ReadRecord(r, 1.0));
        r.SetIgnoreRights(1);
        edit.apply(r);
        ASSERT_TRUE(b.DeleteRecord(1.0));
        ASSERT_TRUE(b.AddRecord(r, true));

        EXPECT_EQ(Rows(filesA.GetContactsPath(), skipDate), Rows(filesB.GetContactsPath(), skipDate));
        for (const auto& [pathA, pathB] : {std::pair{filesA.GetPhonePath(), filesB.GetPhonePath()},
                                           {filesA.GetFieldPath(), filesB.GetFieldPath()},
                                           {filesA.GetCategoryLinkPath(), filesB.GetCategoryLinkPath()},
                                           {filesA.GetPhoneTypePath(), filesB.GetPhoneTypePath()},
                                           {filesA.GetFieldTypePath(), filesB.GetFieldTypePath()},
                                           {filesA.GetCategoryPath(), filesB.GetCategoryPath()}}) {
            EXPECT_EQ(Rows(pathA), Rows(pathB)) << pathA.GetText();
        }
        std::map<std::string, bool> written;
        for (const auto& [name, file] : files()) written[name] = ChangeCounter(file) != before[name];
        EXPECT_TRUE(written["contacts"]);
        EXPECT_EQ(written["phones"], (edit.writes & kPhones) != 0);
        EXPECT_EQ(written["fields"], (edit.writes & kFields) != 0);
        EXPECT_EQ(written["links"], (edit.writes & kLinks) != 0);
    }
    MRecord other;
    ASSERT_TRUE(a.ReadRecord(other, 2.0));
    EXPECT_STREQ(other.GetLastName(), "Other");
    EXPECT_EQ(other.GetPhoneCount(), 3);
    EXPECT_EQ(other.GetUserFieldCount(), 2);
    EXPECT_EQ(other.GetCategoryCount(), 2);
}

// Adding categories to a record held locked writes its new links and its record date and
// nothing else: what it stores is what a whole update with the same names stores, the
// telephone and user-field files are not written, the contact and links files only when a link
// is new, and the contact keeps every other column and its BLOBs.
TEST_F(DbTest, AddingCategoriesStoresWhatAnUpdateStoresAndWritesOnlyTheLinksAndTheDate) {
    MScriptedClock clock(1700000000);
    ADBFileSet filesA(Create("A.db").c_str()), filesB(Create("B.db").c_str());
    ADatabase a(filesA), b(filesB);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    for (ADatabase* db : {&a, &b}) {
        for (const char* last : {"Lee", "Other"}) {
            MRecord r;
            dbtest::FillRecord(r, last);  // in FRIENDS and WORK
            ASSERT_TRUE(db->AddRecord(r));
        }
    }
    struct Case {
        const char* what;
        std::vector<const char*> names;
        bool newLinks;
        bool newCategory;
        int count;  // the record's categories afterwards
    } cases[] = {
        {"a category new to the database", {"golf"}, true, true, 3},
        {"one the record has, named in other case, and one it lacks", {"work", "Friends", "Tennis"}, true, true, 4},
        {"a name past the limit, cut", {"A very long category name here"}, true, true, 5},
        {"only names the record has", {"friends", "GOLF"}, false, false, 5},
        {"another new category", {"Other"}, true, true, 6},
        {"that one again under its stored name", {"OTHER"}, false, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.AdvanceSeconds(60);
        std::map<std::string, uint32_t> before;
        const std::map<std::string, MString> files = {{"contacts", filesA.GetContactsPath()},
                                                      {"phones", filesA.GetPhonePath()},
                                                      {"fields", filesA.GetFieldPath()},
                                                      {"links", filesA.GetCategoryLinkPath()},
                                                      {"categories", filesA.GetCategoryPath()}};
        for (const auto& [name, file] : files) before[name] = ChangeCounter(file);

        ASSERT_TRUE(a.LockRecord(1.0));
        const std::vector<MString> adding(c.names.begin(), c.names.end());
        EXPECT_EQ(a.AddRecordCategories(1.0, adding), c.newLinks ? 1 : 0);
        EXPECT_FALSE(a.IsLocked());

        // The whole update, when there is something to change.
        MRecord w;
        ASSERT_TRUE(b.ReadRecord(w, 1.0));
        w.SetIgnoreRights(1);
        const int had = w.GetCategoryCount();
        for (const char* name : c.names) w.AddCategory(name);
        if (w.GetCategoryCount() != had) {
            ASSERT_TRUE(b.UpdateRecord(w));
        }

        for (const auto& [pathA, pathB] : {std::pair{filesA.GetContactsPath(), filesB.GetContactsPath()},
                                           {filesA.GetPhonePath(), filesB.GetPhonePath()},
                                           {filesA.GetFieldPath(), filesB.GetFieldPath()},
                                           {filesA.GetCategoryLinkPath(), filesB.GetCategoryLinkPath()},
                                           {filesA.GetCategoryPath(), filesB.GetCategoryPath()}}) {
            EXPECT_EQ(Rows(pathA), Rows(pathB)) << pathA.GetText();
        }
        std::map<std::string, bool> written;
        for (const auto& [name, file] : files) written[name] = ChangeCounter(file) != before[name];
        EXPECT_EQ(written["contacts"], c.newLinks);
        EXPECT_FALSE(written["phones"]);
        EXPECT_FALSE(written["fields"]);
        EXPECT_EQ(written["links"], c.newLinks);
        EXPECT_EQ(written["categories"], c.newCategory);

        // A later read shows the whole record with the names and the time of the last change.
        MRecord back, expected;
        ASSERT_TRUE(a.ReadRecord(back, 1.0));
        ASSERT_TRUE(b.ReadRecord(expected, 1.0));
        if (c.newLinks) {
            EXPECT_EQ(back.GetRecordDate(), int32_t(clock.Now()));
        }
        EXPECT_EQ(back.GetRecordDate(), expected.GetRecordDate());
        EXPECT_STREQ(back.GetFirstNote(), "First note 0");
        EXPECT_STREQ(back.GetAddress(1), "Elm Rd. 2\nFlat 3");
        EXPECT_EQ(back.GetPhoneCount(), 3);
        EXPECT_EQ(back.GetUserFieldCount(), 2);
        auto names = [](MRecord& m) {
            std::vector<std::string> out;
            for (int i = 0; i < m.GetCategoryCount(); ++i) out.push_back(m.GetCategory(i));
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(names(back), names(expected));
        EXPECT_EQ(back.GetCategoryCount(), c.count);
    }
    // The record the write is for must be the one this object holds: without the lock, or
    // with another record's, nothing is written.
    const uint32_t contacts = ChangeCounter(filesA.GetContactsPath());
    const uint32_t links = ChangeCounter(filesA.GetCategoryLinkPath());
    const std::vector<MString> chess = {MString("Chess")};
    EXPECT_EQ(a.AddRecordCategories(2.0, chess), -1);
    ASSERT_TRUE(a.LockRecord(1.0));
    EXPECT_EQ(a.AddRecordCategories(2.0, chess), -1);
    EXPECT_TRUE(a.IsLocked());
    a.Unlock();
    EXPECT_EQ(ChangeCounter(filesA.GetContactsPath()), contacts);
    EXPECT_EQ(ChangeCounter(filesA.GetCategoryLinkPath()), links);
    MRecord other;
    ASSERT_TRUE(a.ReadRecord(other, 2.0));
    EXPECT_LT(other.FindCategory("Chess"), 0);
}

// A save changes the contact row in place: the record moves in every order its changed columns
// sort by, the view's cursor stands on it afterwards, and a record locked long before its save,
// while other records were saved, is stored whole as given.
TEST_F(DbTest, AnUpdateInPlaceMovesTheRecordInItsOrdersAndLeavesTheViewOnIt) {
    MScriptedClock clock(1700000000);
    ADBFileSet files(Create("A.db").c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    std::map<std::string, double> ids;
    for (const char* last : {"Adams", "Baker", "Clark"}) {
        MRecord r;
        dbtest::FillRecord(r, last);
        r.SetCompany((std::string(last) + " Co").c_str());
        ASSERT_TRUE(db.AddRecord(r));
        ids[last] = r.GetId();
    }
    auto order = [&](int sort) {
        std::vector<double> out;
        EXPECT_TRUE(db.SetOrder(sort, true));
        for (bool at = db.GoFirst(); at; at = db.MoveNext()) out.push_back(db.GetCurrentId());
        return out;
    };

    ASSERT_TRUE(db.SetOrder(kSortName, true));
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, ids["Adams"]));
    r.SetIgnoreRights(1);
    r.SetLastName("Zeta");
    // The view stood on another record when the save came.
    ASSERT_TRUE(db.GoToPosition(2));
    ASSERT_EQ(db.GetCurrentId(), ids["Baker"]);
    ASSERT_TRUE(db.UpdateRecord(r));
    EXPECT_EQ(db.GetCurrentId(), ids["Adams"]);
    EXPECT_EQ(db.GetPosition(), 3u);
    EXPECT_EQ(order(kSortName), (std::vector<double>{ids["Baker"], ids["Clark"], ids["Adams"]}));
    EXPECT_EQ(order(kSortCompany), (std::vector<double>{ids["Adams"], ids["Baker"], ids["Clark"]}));

    // Locked first, other records saved meanwhile, then saved.
    ASSERT_TRUE(db.LockRecord(ids["Baker"]));
    clock.AdvanceSeconds(60);
    ADatabase other(files);
    ASSERT_TRUE(other.Open());
    MRecord c;
    ASSERT_TRUE(other.ReadRecord(c, ids["Clark"]));
    c.SetIgnoreRights(1);
    c.SetCompany("Aardvark Co");
    ASSERT_TRUE(other.UpdateRecord(c));
    MRecord b;
    ASSERT_TRUE(db.ReadRecord(b, ids["Baker"]));
    b.SetIgnoreRights(1);
    b.SetCompany("Able Co");
    b.SetFirstNote("changed");
    b.SetAddress(2, "");
    ASSERT_TRUE(db.UpdateRecord(b));
    EXPECT_FALSE(db.IsLocked());

    MRecord back;
    ASSERT_TRUE(other.ReadRecord(back, ids["Baker"]));
    EXPECT_STREQ(back.GetLastName(), "Baker");
    EXPECT_STREQ(back.GetCompany(), "Able Co");
    EXPECT_STREQ(back.GetFirstNote(), "changed");
    EXPECT_STREQ(back.GetSecondNote(), "Second note\nwith two lines");
    EXPECT_STREQ(back.GetAddress(1), "Elm Rd. 2\nFlat 3");
    EXPECT_STREQ(back.GetAddress(2), "");
    EXPECT_EQ(back.GetPhoneCount(), 3);
    EXPECT_EQ(back.GetRecordDate(), int32_t(clock.Now()));
    EXPECT_EQ(order(kSortCompany), (std::vector<double>{ids["Clark"], ids["Baker"], ids["Adams"]}));
    EXPECT_EQ(order(kSortRecordDate), (std::vector<double>{ids["Adams"], ids["Baker"], ids["Clark"]}));
}
