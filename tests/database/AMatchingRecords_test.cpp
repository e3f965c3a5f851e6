// The stored contacts a run looks through for matches, beside the run's own writes: contacts
// another writer adds, changes or deletes meanwhile, and what a run took in a group of writes
// that did not land.
#include <gtest/gtest.h>

#include "database/AMatchingRecords.h"
#include "tests/database/DbTestSupport.h"

namespace {

constexpr int32_t kDay0 = 1600000000;

// John Smith at `company`, stored on `day`.
void FillSmith(MRecord& r, int day, const char* company) {
    r.SetIgnoreRights(1);
    r.SetLastName("Smith");
    r.SetFirstName("John");
    r.SetCompany(company);
    r.SetRecordDate(kDay0 + day * 86400);
    r.SetKeepRecordDate(true);
}

double AddSmith(ADatabase& db, int day, const char* company = "Acme") {
    MRecord r;
    FillSmith(r, day, company);
    EXPECT_TRUE(db.AddRecord(r));
    return r.GetId();
}

class MatchingRecordsTest : public OpenDbTest {
protected:
    void SetUp() override {
        OpenDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
        // Another writer on the same database: the Record window, a script, another program.
        other = std::make_unique<ADatabase>(*files);
        ASSERT_TRUE(other->Open());
    }
    void TearDown() override {
        other.reset();
        OpenDbTest::TearDown();
    }
    // The match of John Smith at `company` stored on `day`, and whether it has that date.
    std::pair<double, int> Find(AMatchingRecords& matches, int day, const char* company = "Acme") {
        MRecord r;
        FillSmith(r, day, company);
        int same = -1;
        const double id = matches.Find(r, &same);
        return {id, same};
    }
    std::unique_ptr<ADatabase> other;
};

TEST_F(MatchingRecordsTest, WritesOfAnybodyElseAreSeenAtTheNextLookAndTheRunsOwnAreNotFound) {
    const double first = AddSmith(*db, 1);
    AMatchingRecords matches(*db);
    EXPECT_EQ(Find(matches, 9), std::make_pair(first, 0));

    // Another writer adds one of another date and renames the first.
    const double second = AddSmith(*other, 5);
    MRecord renamed;
    renamed.SetIgnoreRights(1);
    ASSERT_TRUE(other->ReadRecord(renamed, first) && other->SeekId(first) && other->LockCurrent());
    renamed.SetLastName("Jones");
    ASSERT_TRUE(other->UpdateRecord(renamed));
    EXPECT_EQ(Find(matches, 5), std::make_pair(second, 1));
    EXPECT_EQ(Find(matches, 9), std::make_pair(second, 0));

    // Before the run's own write another writer adds one more: it is not taken for the run's.
    const double third = AddSmith(*other, 8);
    matches.WillWrite();
    const double own = AddSmith(*db, 7);
    matches.Take(own);
    matches.Wrote();
    EXPECT_EQ(Find(matches, 8), std::make_pair(third, 1));
    // The run's own record is not found, even under its own date.
    EXPECT_EQ(Find(matches, 7), std::make_pair(second, 0));

    // A contact deleted in the moment of the run's write is not given either.
    matches.WillWrite();
    ASSERT_TRUE(other->DeleteRecord(second));
    ASSERT_TRUE(other->DeleteRecord(third));
    const double next = AddSmith(*db, 3, "Other company");
    matches.Take(next);
    matches.Wrote();
    EXPECT_EQ(Find(matches, 5), std::make_pair(0.0, 0));
}

TEST_F(MatchingRecordsTest, WhatARunTookInWritesThatDidNotLandIsGivenBack) {
    const double stored = AddSmith(*db, 1);
    AMatchingRecords matches(*db);
    const size_t mark = matches.Mark();
    ASSERT_TRUE(db->BeginBulk());
    EXPECT_EQ(Find(matches, 1), std::make_pair(stored, 1));
    matches.Take(stored);
    matches.WillWrite();
    const double added = AddSmith(*db, 2, "Acme Inc");
    matches.Take(added);
    matches.Wrote();
    EXPECT_EQ(Find(matches, 1), std::make_pair(0.0, 0));
    ASSERT_TRUE(db->EndBulk(false));
    matches.DropSince(mark);
    // The contact taken is there to be found again; the one added is gone, and one another
    // writer stores now (perhaps under the same id) is found.
    EXPECT_EQ(Find(matches, 1), std::make_pair(stored, 1));
    EXPECT_EQ(Find(matches, 2, "Acme Inc"), std::make_pair(0.0, 0));
    const double again = AddSmith(*other, 2, "Acme Inc");
    EXPECT_EQ(Find(matches, 2, "acme inc"), std::make_pair(again, 1));
}

}  // namespace
