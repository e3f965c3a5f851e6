// Scans: runs of rows read in a cursor's order for a few fields, the cursor left on the last
// row read so that steps and further scans go on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// After a scan the caller goes to the rows that may match by their place in it, one read each
// (or none, for rows read ahead in a batch): the cursor then stands on that row in the order,
// with its whole record, so that a step or the next scan goes on from there.
TEST_F(EngineTest, ScanRowsAreGoneBackToByTheirPlaceInTheScan) {
    std::string p = People();
    {
        Cur w(db, p);
        ScanFill(w);
    }
    // Name order: 4 3 6 7 1 2 5.
    struct Case {
        const char* name;
        bool forward;
        uint32_t rows;     // the run's length
        bool readAhead;    // the rows gone to are read in one batch first
        std::vector<uint32_t> visits;  // rows of the run gone to, in turn
    } cases[] = {
        {"forward, one by one", true, 5, false, {2, 0, 4, 4}},
        {"forward, read ahead", true, 5, true, {1, 3, 4}},
        {"backward, one by one", false, 4, false, {3, 1}},
        {"backward, read ahead", false, 7, true, {0, 6, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cur c(db, p, "IndexName", 1);
        ASSERT_EQ(k.forward ? DbiSetToBegin(c.h) : DbiSetToEnd(c.h), kDbiOk);
        Seen seen;
        uint32_t read = 0;
        ASSERT_EQ(Scan(c, k.forward, k.rows, &seen, &read), kDbiOk);
        ASSERT_EQ(read, k.rows);
        if (k.readAhead) {
            ASSERT_EQ(DbiReadScanRows(c.h, k.visits.data(), uint32_t(k.visits.size())), kDbiOk);
        }
        for (uint32_t row : k.visits) {
            std::fill(c.buf.begin(), c.buf.end(), 0);
            ASSERT_EQ(DbiSetToScanRow(c.h, row, c.b()), kDbiOk);
            EXPECT_EQ(c.Id(), seen.ids[row]);
            EXPECT_EQ(c.Text(kLast), seen.lasts[row]);
            // The current row, and its neighbour the scan's way.
            ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
            EXPECT_EQ(c.Id(), seen.ids[row]);
            if (row + 1 < read) {
                ASSERT_EQ(k.forward ? c.Next() : c.Prior(), kDbiOk);
                EXPECT_EQ(c.Id(), seen.ids[row + 1]);
            }
        }
        // A batch read after the cursor went to the rows of the one before takes their room:
        // each row still comes whole and as stored.
        for (uint32_t row : {read - 1, 0u, read / 2}) {
            ASSERT_EQ(DbiReadScanRows(c.h, &row, 1), kDbiOk);
            ASSERT_EQ(DbiSetToScanRow(c.h, row, c.b()), kDbiOk);
            EXPECT_EQ(c.Id(), seen.ids[row]);
            EXPECT_EQ(c.Text(kLast), seen.lasts[row]);
        }
        // Back on the run's last row, a scan goes on after it; the rows read whole before stay
        // with the scan they came from.
        ASSERT_EQ(DbiSetToScanRow(c.h, read - 1, nullptr), kDbiOk);
        Seen rest;
        ASSERT_EQ(Scan(c, k.forward, 9, &rest, &read), kDbiOk);
        Ids all = seen.ids;
        all.insert(all.end(), rest.ids.begin(), rest.ids.end());
        EXPECT_EQ(all, k.forward ? (Ids{4, 3, 6, 7, 1, 2, 5}) : (Ids{5, 2, 1, 7, 6, 3, 4}));
        if (!rest.ids.empty()) {
            ASSERT_EQ(DbiSetToScanRow(c.h, 0, c.b()), kDbiOk);
            EXPECT_EQ(c.Id(), rest.ids[0]);
        }
    }
}

// Rows written since the scan may stand elsewhere in the order, or be gone: the rows of a scan
// are not gone back to then, nor after the cursor took another order or scanned anew.
TEST_F(EngineTest, ScanRowsAreNotGoneBackToAfterTheTableChanged) {
    std::string p = People();
    {
        Cur w(db, p);
        ScanFill(w);
    }
    struct Case {
        const char* name;
        std::function<void(Cur& c)> meanwhile;
    } cases[] = {
        {"another cursor added a row", [&](Cur&) {
             Cur other(db, p);
             ASSERT_EQ(other.Insert(8, "Aaron"), kDbiOk);
         }},
        {"the cursor changed its row", [&](Cur& c) {
             ASSERT_EQ(DbiGetRecord(c.h, kDbiWriteLock, c.b(), nullptr), kDbiOk);
             ASSERT_EQ(DbiPutField(c.h, kFirst, c.b(), "Changed"), kDbiOk);
             ASSERT_EQ(DbiModifyRecord(c.h, c.b(), true), kDbiOk);
         }},
        {"another order", [&](Cur& c) { ASSERT_EQ(DbiSwitchToIndex(&c.h, nullptr, nullptr, 0, true), kDbiOk); }},
        {"a scan past the end", [&](Cur& c) {
             Seen none;
             uint32_t got = 9;
             ASSERT_EQ(DbiSetToEnd(c.h), kDbiOk);
             ASSERT_EQ(Scan(c, true, 3, &none, &got), kDbiOk);
             ASSERT_EQ(got, 0u);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cur c(db, p, "IndexName", 1);
        Seen seen;
        uint32_t read = 0;
        ASSERT_EQ(DbiSetToBegin(c.h), kDbiOk);
        ASSERT_EQ(Scan(c, true, 4, &seen, &read), kDbiOk);
        const uint32_t rows[] = {0, 2};
        k.meanwhile(c);
        EXPECT_EQ(DbiReadScanRows(c.h, rows, 2), kDbiNoCurrentRecord);
        EXPECT_EQ(DbiSetToScanRow(c.h, 0, c.b()), kDbiNoCurrentRecord);
        EXPECT_EQ(DbiSetToScanRow(c.h, 2, nullptr), kDbiNoCurrentRecord);
    }
    // Rows the scan did not read.
    Cur c(db, p, "IndexName", 1);
    Seen seen;
    uint32_t read = 0;
    ASSERT_EQ(DbiSetToBegin(c.h), kDbiOk);
    ASSERT_EQ(Scan(c, true, 3, &seen, &read), kDbiOk);
    const uint32_t beyond[] = {1, 3};
    EXPECT_EQ(DbiReadScanRows(c.h, beyond, 2), kDbiInvalidParam);
    EXPECT_EQ(DbiReadScanRows(c.h, nullptr, 1), kDbiInvalidParam);
    EXPECT_EQ(DbiReadScanRows(c.h, nullptr, 0), kDbiOk);
    EXPECT_EQ(DbiSetToScanRow(c.h, 3, c.b()), kDbiNoCurrentRecord);
    EXPECT_EQ(DbiSetToScanRow(nullptr, 0, c.b()), kDbiInvalidHandle);
    // Nothing of that moved the cursor off the scan's last row.
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(c.Id(), 7);
}
