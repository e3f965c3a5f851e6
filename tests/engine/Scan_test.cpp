// Scans: runs of rows read in a cursor's order for a few fields, the cursor left on the last
// row read so that steps and further scans go on from there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

namespace {

struct Seen {
    Ids ids;
    std::vector<std::string> lasts;
    std::vector<uint32_t> rows;
};

void Visit(void* context, uint32_t row, const DbiScanValue* values) {
    auto* seen = static_cast<Seen*>(context);
    seen->rows.push_back(row);
    seen->ids.push_back(values[0].number);
    seen->lasts.emplace_back(values[1].data, values[1].size);
}

DbiResult Scan(Cur& c, bool forward, uint32_t rows, Seen* seen, uint32_t* read) {
    const uint16_t fields[] = {kId, kLast};
    return DbiScanFields(c.h, forward, 2, fields, rows, Visit, seen, read);
}

void ScanFill(Cur& c) {
    ASSERT_EQ(c.Insert(1, "Zeta", "Anna"), kDbiOk);
    ASSERT_EQ(c.Insert(2, "[bracket", "X"), kDbiOk);
    ASSERT_EQ(c.Insert(3, "adams", "Bob"), kDbiOk);
    ASSERT_EQ(c.Insert(4, "Adams", "al"), kDbiOk);
    ASSERT_EQ(c.Insert(5, "ÉCOLE", "B"), kDbiOk);
    ASSERT_EQ(c.Insert(6, "Müller", "C"), kDbiOk);
    ASSERT_EQ(c.Insert(7, "MÜLLER", "C"), kDbiOk);
}

}  // namespace

TEST_F(EngineTest, ScanReadsRunsInTheCursorsOrderFromWhereItStands) {
    std::string p = People();
    {
        Cur w(db, p);
        ScanFill(w);
    }
    // Name order: 4 3 6 7 1 2 5. Each case places the cursor, scans, and says what was read,
    // where the cursor then stands (0: past the end) and what a step from there gives.
    enum Place { Begin, End, OnId6, BeforeId3 };
    struct Case {
        const char* name;
        Place place;
        bool forward;
        uint32_t rows;
        Ids read;
        double standsOn;
        DbiResult stepResult;  // a step the same way
        double stepId;
    } cases[] = {
        {"first run from the start", Begin, true, 3, {4, 3, 6}, 6, kDbiOk, 7},
        {"on from a row", OnId6, true, 2, {7, 1}, 1, kDbiOk, 2},
        {"to the end and past it", OnId6, true, 9, {7, 1, 2, 5}, 0, kDbiEof, 0},
        {"backward from the end", End, false, 2, {5, 2}, 2, kDbiOk, 1},
        {"backward from a row", OnId6, false, 5, {3, 4}, 0, kDbiBof, 0},
        {"forward from the gap of a seek takes its row", BeforeId3, true, 2, {3, 4}, 4, kDbiOk, 5},
        {"backward from the gap of a seek", BeforeId3, false, 1, {2}, 2, kDbiOk, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The gap case uses the primary (Id) order, the others the name order.
        Cur c(db, p, k.place == BeforeId3 ? nullptr : "IndexName", k.place == BeforeId3 ? 0 : 1);
        ASSERT_EQ(c.open, kDbiOk);
        switch (k.place) {
        case Begin: DbiSetToBegin(c.h); break;
        case End: DbiSetToEnd(c.h); break;
        case OnId6:
            DbiSetToBegin(c.h);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(c.Next(), kDbiOk);
            ASSERT_EQ(c.Id(), 6);
            break;
        case BeforeId3: ASSERT_EQ(c.SeekId(3, kDbiKeyGeq), kDbiOk); break;
        }
        Seen seen;
        uint32_t read = 99;
        ASSERT_EQ(Scan(c, k.forward, k.rows, &seen, &read), kDbiOk);
        EXPECT_EQ(seen.ids, k.read);
        EXPECT_EQ(read, k.read.size());
        for (uint32_t i = 0; i < seen.rows.size(); ++i) EXPECT_EQ(seen.rows[i], i);
        if (k.standsOn != 0) {
            ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
            EXPECT_EQ(c.Id(), k.standsOn);
        }
        DbiResult step = k.forward ? c.Next() : c.Prior();
        EXPECT_EQ(step, k.stepResult);
        if (step == kDbiOk) {
            EXPECT_EQ(c.Id(), k.stepId);
        }
    }
}

TEST_F(EngineTest, ScanGivesStoredBytesAndNothingPastTheEnd) {
    std::string p = People();
    Cur c(db, p, "IndexName", 1);
    ScanFill(c);
    DbiSetToBegin(c.h);
    Seen seen;
    uint32_t read = 0;
    ASSERT_EQ(Scan(c, true, 100, &seen, &read), kDbiOk);
    EXPECT_EQ(read, 7u);
    EXPECT_EQ(seen.lasts, (std::vector<std::string>{"Adams", "adams", "Müller", "MÜLLER", "Zeta", "[bracket", "ÉCOLE"}));
    // Past the end a scan reads nothing, and says so without an error.
    seen = Seen{};
    ASSERT_EQ(Scan(c, true, 5, &seen, &read), kDbiOk);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(seen.ids.empty());
    // A BLOB never written and a number field come as no bytes; a number field's value.
    const uint16_t fields[] = {kCount, kNotes};
    struct Got {
        std::vector<uint32_t> sizes;
        std::vector<double> numbers;
    } got;
    auto visit = [](void* context, uint32_t, const DbiScanValue* v) {
        auto* g = static_cast<Got*>(context);
        g->sizes.push_back(v[0].size + v[1].size);
        g->numbers.push_back(v[0].number);
    };
    DbiSetToBegin(c.h);
    ASSERT_EQ(DbiScanFields(c.h, true, 2, fields, 2, visit, &got, &read), kDbiOk);
    EXPECT_EQ(got.sizes, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(got.numbers, (std::vector<double>{0, 0}));
}

TEST_F(EngineTest, ScanRefusesWhatItCannotRead) {
    std::string p = People();
    Cur c(db, p);
    ScanFill(c);
    DbiSetToBegin(c.h);
    uint32_t read = 7;
    const uint16_t good[] = {kId}, bad[] = {kId, 99}, none[] = {0};
    std::vector<uint16_t> many(kDbiMaxScanFields + 1, kId);
    Seen seen;
    EXPECT_EQ(DbiScanFields(c.h, true, 2, bad, 5, Visit, &seen, &read), kDbiInvalidParam);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(DbiScanFields(c.h, true, 1, none, 5, Visit, &seen, &read), kDbiInvalidParam);
    EXPECT_EQ(DbiScanFields(c.h, true, 0, good, 5, Visit, &seen, &read), kDbiInvalidParam);
    EXPECT_EQ(DbiScanFields(c.h, true, uint16_t(many.size()), many.data(), 5, Visit, &seen, &read),
              kDbiInvalidParam);
    EXPECT_EQ(DbiScanFields(c.h, true, 1, good, 0, Visit, &seen, &read), kDbiInvalidParam);
    EXPECT_EQ(DbiScanFields(c.h, true, 1, good, 5, nullptr, &seen, &read), kDbiInvalidParam);
    EXPECT_EQ(DbiScanFields(nullptr, true, 1, good, 5, Visit, &seen, &read), kDbiInvalidHandle);
    EXPECT_TRUE(seen.ids.empty());
    // Nothing moved: the first step still gives the first row.
    EXPECT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(c.Id(), 1);
}
