// Lookup families (rename, merge, delete with their users, name lists in the user's order),
// category and date selections, duplicate detection and bulk adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "database/ADBOrderRecord.h"
#include "database/ADetailTables.h"
#include "database/ATypeOrder.h"
#include "platform/PrivateProfile.h"
#include "tests/database/DbTestSupport.h"

namespace {

double AddContact(ADatabase& db, const char* last, std::initializer_list<const char*> categories,
                  int32_t nextCall = 0) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName(last);
    r.SetFirstName("Ann");
    r.SetNextCall(nextCall);
    r.GetPhoneList().AddOrReplace(APhoneRecord(2, "FAX", 0, 0, 0, "555-2", ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 0, 0, 0, "555-0", ""));
    for (const char* c : categories) r.AddCategory(c);
    EXPECT_TRUE(db.AddRecord(r));
    return r.GetId();
}

std::vector<std::string> Names(const MArray& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) names.push_back(static_cast<MString*>(list.GetAt(i))->ToStdString());
    return names;
}

}  // namespace

class LookupTest : public OpenDbTest {
protected:
    void SetUp() override {
        OpenDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
    }
};

TEST_F(LookupTest, RenamingACategoryOntoAnotherMergesTheirMembers) {
    double both = AddContact(*db, "Both", {"CLUB", "GOLF"});
    double club = AddContact(*db, "Club", {"CLUB"});
    int16_t clubNo = db->FindCategory("club");
    int16_t golfNo = db->FindCategory("Golf");
    ASSERT_GT(clubNo, 0);
    ASSERT_GT(golfNo, 0);

    // Another letter case only changes the text.
    ASSERT_TRUE(db->RenameCategory("CLUB", "Club"));
    EXPECT_EQ(db->FindCategory("CLUB"), clubNo);
    MString name;
    ASSERT_TRUE(db->GetCategoryName(clubNo, name));
    EXPECT_STREQ(name.GetText(), "Club");

    ASSERT_TRUE(db->RenameCategory("Club", "golf"));
    EXPECT_EQ(db->FindCategory("Club"), 0);
    EXPECT_TRUE(db->IsInCategory(both, golfNo));
    EXPECT_TRUE(db->IsInCategory(club, golfNo));
    EXPECT_FALSE(db->IsInCategory(club, clubNo));
    MRecord r;
    ASSERT_TRUE(db->ReadRecord(r, both));
    EXPECT_EQ(r.GetCategoryCount(), 1);
    EXPECT_FALSE(db->RenameCategory("Nothing", "Else"));

    ADBOrderList list;
    ASSERT_TRUE(db->GetCategoryRecords("GOLF", list));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_GE(list.FindId(both), 0);
    EXPECT_GE(list.FindId(club), 0);
    ADBOrderList none;
    EXPECT_TRUE(db->GetCategoryRecords("Unused", none));
    EXPECT_EQ(none.GetCount(), 0);

    MStringArray sorted;
    AddContact(*db, "Other", {"ALPHA"});
    db->GetCategoryNames(sorted);
    EXPECT_EQ(Names(sorted), (std::vector<std::string>{"ALPHA", "GOLF"}));
}

TEST_F(LookupTest, DeletingATypeTakesItsNumbersAndRenamingKeepsThem) {
    double id = AddContact(*db, "Lee", {});
    ASSERT_TRUE(db->DeletePhoneType(2));
    EXPECT_EQ(db->FindPhoneType("FAX"), -1);
    MRecord r;
    ASSERT_TRUE(db->ReadRecord(r, id));
    ASSERT_EQ(r.GetPhoneCount(), 1);
    EXPECT_EQ(r.GetPhoneList().GetAt(0)->m_type, 0);

    ASSERT_TRUE(db->RenamePhoneType("office", "Work"));
    EXPECT_EQ(db->FindPhoneType("Work"), 0);
    ASSERT_TRUE(db->ReadRecord(r, id));
    EXPECT_STREQ(r.GetPhoneList().GetAt(0)->m_typeName.GetText(), "Work");
    EXPECT_FALSE(db->RenameFieldType("Nope", "X"));
    EXPECT_EQ(db->NextPhoneTypeNumber(), 8);
    EXPECT_EQ(db->NextPhoneTypeNumber(), 9);
    EXPECT_EQ(db->NextCategoryNumber(), 1);
}

TEST_F(LookupTest, TypeNamesFollowTheStoredOrderFirst) {
    theDatabaseSection = path.c_str();
    theIniFile.WriteString(path.c_str(), "PhoneOrder", "Mobile,Home,Boat,Home,");
    ADatabase::ResetPhoneOrder();
    MStringArray names;
    db->GetPhoneTypeNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Mobile", "Home", "Office", "FAX", "PC", "Pager", "Other"}));
    // The order is read once until it is reset.
    theIniFile.WriteString(path.c_str(), "PhoneOrder", "Other,");
    db->GetPhoneTypeNames(names);
    EXPECT_EQ(names.GetSize(), 7);
    EXPECT_STREQ(static_cast<MString*>(names.GetAt(0))->GetText(), "Mobile");
    ADatabase::ResetPhoneOrder();
    db->GetPhoneTypeNames(names);
    EXPECT_STREQ(static_cast<MString*>(names.GetAt(0))->GetText(), "Other");
    db->GetFieldTypeNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Birthday", "CompuServe", "Internet"}));
    // A type whose name holds a comma takes its place, and so do the names after it.
    ASSERT_GT(db->AddFieldType("Web, work"), 0);
    theIniFile.WriteString(path.c_str(), "FieldOrder", "Internet,,\"Web, work\",Birthday,");
    ADatabase::ResetFieldOrder();
    db->GetFieldTypeNames(names);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Internet", "Web, work", "Birthday", "CompuServe"}));
    // Type names come from the table files: one with a line break keeps its place too, and
    // the settings file gets no line of it beyond the order's own.
    ASSERT_GT(db->AddFieldType("Night\nline"), 0);
    const std::vector<std::string> order{"Internet", "Night\nline", "Web, work", "Birthday", "CompuServe"};
    theIniFile.WriteString(path.c_str(), "FieldOrder", JoinTypeOrder(order).c_str());
    ADatabase::ResetFieldOrder();
    db->GetFieldTypeNames(names);
    EXPECT_EQ(Names(names), order);
    EXPECT_EQ(ReadProfileKeys(theIniFile.GetPath().View(), path), (std::vector<std::string>{"PhoneOrder", "FieldOrder"}));
    theIniFile.DeleteSection(path.c_str());
}

TEST_F(LookupTest, NextCallRangeAndDuplicateDetection) {
    AddContact(*db, "Early", {}, 100);
    AddContact(*db, "Middle", {}, 200);
    AddContact(*db, "Late", {}, 300);
    ASSERT_TRUE(db->SetOrder(kSortNextCall, true));
    uint32_t count = 0;
    EXPECT_EQ(db->GetNextCallRange(150, 350, &count), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(db->GetNextCallRange(150, 250, &count), 2u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(db->GetNextCallRange(400, 500, &count), 0u);

    MRecord probe;
    probe.SetIgnoreRights(1);
    probe.SetLastName("middle");
    probe.SetFirstName("ANN");
    int sameDate = -1;
    double found = db->FindMatchingRecord(probe, &sameDate);
    EXPECT_EQ(found, 2.0);
    EXPECT_EQ(sameDate, 0);
    probe.SetLastName("Nobody");
    EXPECT_EQ(db->FindMatchingRecord(probe, &sameDate), 0.0);

    MRecord stored;
    ASSERT_TRUE(db->ReadRecord(stored, 2.0));
    EXPECT_FALSE(db->HasRecordChanged(stored));
    stored.SetRecordDate(stored.GetRecordDate() - 10);
    EXPECT_TRUE(db->HasRecordChanged(stored));
    stored.SetId(99.0);
    EXPECT_TRUE(db->HasRecordChanged(stored));
}

TEST_F(LookupTest, BulkAddsLandTogetherOrNotAtAll) {
    ASSERT_TRUE(db->BeginBulk());
    for (int i = 0; i < 20; ++i) AddContact(*db, ("Bulk" + std::to_string(i)).c_str(), {"IMPORT"});
    ASSERT_TRUE(db->EndBulk(false));
    EXPECT_EQ(db->GetRecordCount(), 0u);
    EXPECT_EQ(db->FindCategory("IMPORT"), 0);
    ASSERT_TRUE(db->BeginBulk());
    for (int i = 0; i < 20; ++i) AddContact(*db, ("Bulk" + std::to_string(i)).c_str(), {"IMPORT"});
    ASSERT_TRUE(db->EndBulk(true));
    EXPECT_EQ(db->GetRecordCount(), 20u);
    EXPECT_EQ(db->NewRecordId(), 21.0) << "the ids given out in bulk reach the header";
    ADBOrderList list;
    ASSERT_TRUE(db->GetCategoryRecords("IMPORT", list));
    EXPECT_EQ(list.GetCount(), 20);
}

// In bulk mode the number of a name is kept as the name was given: the same name in another
// case finds the same row, and an abandoned group takes its new names and what was kept of
// them back, so the next group numbers them anew.
TEST_F(LookupTest, NamesKeptInBulkGoWithAnAbandonedGroup) {
    auto add = [&](const char* type) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName("Bulk");
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, type, 0, 0, 0, "555-9", ""));
        EXPECT_TRUE(db->AddRecord(r));
        return static_cast<int16_t>(r.GetPhoneList().GetAt(0)->m_type);
    };
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        ASSERT_TRUE(db->BeginBulk());
        int16_t telex = add("Telex");
        EXPECT_GT(telex, 6);
        EXPECT_EQ(add("Telex"), telex);
        EXPECT_EQ(add("TELEX"), telex);
        EXPECT_EQ(add("Office"), 0);
        ASSERT_TRUE(db->EndBulk(commit));
        EXPECT_EQ(db->FindPhoneType("telex"), commit ? telex : -1);
    }
    ASSERT_TRUE(db->BeginBulk());
    EXPECT_EQ(add("Telex"), db->FindPhoneType("Telex")) << "a name kept by a committed group is still its row's";
    ASSERT_TRUE(db->EndBulk(true));
    EXPECT_EQ(db->GetRecordCount(), 5u);
}

TEST_F(LookupTest, KeptNamesFollowWritesOfThisProcessAndAbandonedAdds) {
    // Lookup files last written long ago, so that what is read of them may be kept.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const MString& file : {files->GetPhoneTypePath(), files->GetCategoryPath(), files->GetFieldTypePath()}) {
        std::filesystem::last_write_time(file.GetText(), old);
    }
    MStringArray types;
    auto has = [&](const char* name) {
        db->GetPhoneTypeNames(types);
        std::vector<std::string> names = Names(types);
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    ASSERT_TRUE(has("Home"));

    // Another record-access object on the same database renames.
    {
        ADatabase other(*files);
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.RenamePhoneType("Home", "House"));
    }
    EXPECT_TRUE(has("House"));
    EXPECT_FALSE(has("Home"));

    // Names added by adds that are then abandoned are gone with them.
    ASSERT_TRUE(db->BeginBulk());
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName("Bulk");
    r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Telex", 0, 0, 0, "555-9", ""));
    r.AddCategory("IMPORT");
    ASSERT_TRUE(db->AddRecord(r));
    EXPECT_TRUE(has("Telex"));
    EXPECT_NE(db->FindCategory("IMPORT"), 0);
    ASSERT_TRUE(db->EndBulk(false));
    EXPECT_FALSE(has("Telex"));
    EXPECT_EQ(db->FindCategory("IMPORT"), 0);
    EXPECT_EQ(db->FindPhoneType("Telex"), -1);
}


// Types and categories new to the database come by the hundred in one record (as a damaged
// backup may carry them): each gets a row of its own, numbered on above the others, and is found
// again whatever the case of its letters, by the record read back, by the next record's write
// and by another record-access object of the database. A group that is abandoned takes them all
// back.
TEST_F(LookupTest, HundredsOfNewNamesInOneRecordEachTakeOneRow) {
    constexpr int kNames = 300;
    auto many = [](MRecord& r) {
        r.SetIgnoreRights(1);
        r.SetLastName("Many");
        for (int i = 0; i < kNames; ++i) {
            const std::string n = std::to_string(i);
            r.GetPhoneList().AddOrReplace(APhoneRecord(-1, ("Line " + n).c_str(), 0, 0, 0, ("555-" + n).c_str(), ""));
            r.GetFieldList().AddOrReplace(AFieldRecord(-1, ("Field " + n).c_str(), 0, ("value " + n).c_str()));
            r.AddCategory(("Team " + n).c_str());
        }
    };
    const uint32_t categoriesBefore = db->GetCategoryCount(), typesBefore = db->GetPhoneTypeCount();
    ASSERT_TRUE(db->BeginBulk());
    {
        MRecord r;
        many(r);
        ASSERT_TRUE(db->AddRecord(r));
        EXPECT_NE(db->FindCategory("TEAM 7"), 0);
    }
    ASSERT_TRUE(db->EndBulk(false));
    EXPECT_EQ(db->FindCategory("Team 7"), 0);
    EXPECT_EQ(db->FindPhoneType("Line 7"), -1);
    EXPECT_EQ(db->GetCategoryCount(), categoriesBefore);

    MRecord r;
    many(r);
    ASSERT_TRUE(db->AddRecord(r));
    EXPECT_EQ(db->GetCategoryCount(), categoriesBefore + kNames);
    EXPECT_EQ(db->GetPhoneTypeCount(), typesBefore + kNames);
    MRecord back;
    back.SetIgnoreRights(1);
    ASSERT_TRUE(db->ReadRecord(back, r.GetId()));
    ASSERT_EQ(back.GetCategoryCount(), kNames);
    ASSERT_EQ(back.GetPhoneCount(), kNames);
    ASSERT_EQ(back.GetUserFieldCount(), kNames);
    std::set<int16_t> numbers;
    for (int i = 0; i < kNames; ++i) {
        const std::string n = std::to_string(i);
        const int16_t team = db->FindCategory(("team " + n).c_str());
        EXPECT_GT(team, 0) << n;
        numbers.insert(team);
        EXPECT_GE(back.FindCategory(("TEAM " + n).c_str()), 0) << n;
        const APhoneRecord* line = back.GetPhoneList().GetAt(back.GetPhoneList().FindByName(("Line " + n).c_str()));
        ASSERT_NE(line, nullptr) << n;
        EXPECT_EQ(line->m_type, db->FindPhoneType(("LINE " + n).c_str()));
        EXPECT_STREQ(line->m_number.GetText(), ("555-" + n).c_str());
        EXPECT_STREQ(back.GetFieldList().GetAt(back.GetFieldList().FindByName(("Field " + n).c_str()))->m_value.GetText(),
                     ("value " + n).c_str());
    }
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kNames));
    MString name;
    ASSERT_TRUE(db->GetCategoryName(*numbers.rbegin(), name));
    EXPECT_EQ(name.ToStdString().rfind("TEAM ", 0), 0u);

    // Names known now, in another case: no new rows.
    MRecord again;
    again.SetIgnoreRights(1);
    again.SetLastName("Again");
    again.AddCategory("team 12");
    again.AddCategory("Team 299");
    again.GetPhoneList().AddOrReplace(APhoneRecord(-1, "LINE 5", 0, 0, 0, "555-9", ""));
    ASSERT_TRUE(db->AddRecord(again));
    EXPECT_EQ(db->GetCategoryCount(), categoriesBefore + kNames);
    EXPECT_EQ(db->GetPhoneTypeCount(), typesBefore + kNames);

    ADatabase other(*files);
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.FindCategory("Team 150"), db->FindCategory("TEAM 150"));
    EXPECT_EQ(other.FindFieldType("field 150"), db->FindFieldType("Field 150"));
}
