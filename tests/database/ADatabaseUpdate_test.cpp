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
