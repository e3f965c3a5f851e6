// Record id sets kept as runs: ids added in any order, one by one or many at once, merge with
// the runs beside them, a repeated id counts once, and a list of ids converts whole.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "phonebook/ARecordIdRanges.h"

namespace {

using Runs = std::vector<std::pair<int64_t, int64_t>>;

Runs RunsOf(const ARecordIdRanges& ids) {
    Runs runs;
    for (const ARecordIdRanges::ARun& run : ids.GetRuns()) runs.emplace_back(run.first, run.last);
    return runs;
}

TEST(RecordIdRangesTest, IdsMergeIntoRunsInAnyOrder) {
    struct Case {
        const char* what;
        std::vector<double> added;
        Runs runs;
        size_t count;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, 0},
        {"ascending", {5, 6, 7, 8}, {{5, 8}}, 4},
        {"descending", {8, 7, 6, 5}, {{5, 8}}, 4},
        {"apart", {9, 3, 6}, {{3, 3}, {6, 6}, {9, 9}}, 3},
        {"a gap closed", {1, 2, 4, 5, 3}, {{1, 5}}, 5},
        {"repeats", {4, 4, 5, 4, 5}, {{4, 5}}, 2},
        {"joins the run below only", {1, 2, 5, 3}, {{1, 3}, {5, 5}}, 4},
        {"joins the run above only", {1, 5, 6, 4}, {{1, 1}, {4, 6}}, 4},
        {"a replaced id before the added ones", {100, 101, 102, 7, 103}, {{7, 7}, {100, 103}}, 5},
        {"past 2^32", {4294967296.0, 4294967297.0, 4294967295.0}, {{4294967295LL, 4294967297LL}}, 3},
    };
    for (const Case& c : cases) {
        for (bool atOnce : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (atOnce ? ", at once" : ", one by one"));
            ARecordIdRanges ids;
            if (atOnce) {
                ids.Add(c.added);
            } else {
                for (double id : c.added) ids.Add(id);
            }
            EXPECT_EQ(RunsOf(ids), c.runs);
            EXPECT_EQ(ids.GetCount(), c.count);
            EXPECT_EQ(ids.IsEmpty(), c.count == 0);
            EXPECT_EQ(ids.GetFirst(), c.runs.empty() ? 0.0 : static_cast<double>(c.runs.front().first));
            for (double id : c.added) EXPECT_TRUE(ids.Contains(id)) << id;
        }
    }
}

// Ids added at once to a set that holds runs already: each joins, closes or extends the runs
// it touches, or stands alone; ids inside a run change nothing.
TEST(RecordIdRangesTest, IdsAddedAtOnceMergeWithTheRunsThere) {
    ARecordIdRanges ids;
    for (double id : {1.0, 2.0, 3.0, 10.0, 11.0, 12.0, 30.0}) ids.Add(id);
    ids.Add(std::vector<double>{20, 4, 9, 2, 7, 11, 29, 31, 8, 0});
    EXPECT_EQ(RunsOf(ids), (Runs{{0, 4}, {7, 12}, {20, 20}, {29, 31}}));
    EXPECT_EQ(ids.GetCount(), 15u);
    ids.Add(std::vector<double>{});
    EXPECT_EQ(ids.GetCount(), 15u);
}

TEST(RecordIdRangesTest, ContainsOnlyTheIdsOfItsRuns) {
    ARecordIdRanges ids;
    for (double id : {2.0, 3.0, 4.0, 10.0}) ids.Add(id);
    for (double id : {1.0, 5.0, 9.0, 11.0, 0.0}) EXPECT_FALSE(ids.Contains(id)) << id;
    for (double id : {2.0, 3.0, 4.0, 10.0}) EXPECT_TRUE(ids.Contains(id)) << id;
}

TEST(RecordIdRangesTest, AListOfIdsConvertsWhole) {
    ADBKeyList list(true);
    for (double id : {12.0, 3.0, 11.0, 4.0, 13.0}) list.Add(ADBKeyRecord(id));
    ARecordIdRanges ids(list);
    EXPECT_EQ(RunsOf(ids), (Runs{{3, 4}, {11, 13}}));
    EXPECT_EQ(ids.GetCount(), 5u);
}

// A restore of many records holds a few runs, not an entry per record.
TEST(RecordIdRangesTest, ManyConsecutiveIdsStayOneRun) {
    ARecordIdRanges ids;
    ids.Add(7.0);
    for (int64_t id = 1000; id < 101000; ++id) ids.Add(static_cast<double>(id));
    EXPECT_EQ(RunsOf(ids), (Runs{{7, 7}, {1000, 100999}}));
    EXPECT_EQ(ids.GetCount(), 100001u);
}

}  // namespace
