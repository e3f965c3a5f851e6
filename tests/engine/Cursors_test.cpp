// Cursors over one process's tables: order, navigation, seeks, ranges, sequence numbers and
// the place a cursor keeps while rows change around it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "tests/engine/EngineFixture.h"

using namespace enginetest;
using Ids = std::vector<double>;

namespace {

// Rows whose name order differs from their Id order, with case and bracket traps.
void Fill(Cur& c) {
    ASSERT_EQ(c.Insert(1, "Zeta", "Anna"), kDbiOk);
    ASSERT_EQ(c.Insert(2, "[bracket", "X"), kDbiOk);
    ASSERT_EQ(c.Insert(3, "adams", "Bob"), kDbiOk);
    ASSERT_EQ(c.Insert(4, "Adams", "al"), kDbiOk);
    ASSERT_EQ(c.Insert(5, "ÉCOLE", "B"), kDbiOk);
    ASSERT_EQ(c.Insert(6, "Müller", "C"), kDbiOk);
    ASSERT_EQ(c.Insert(7, "MÜLLER", "C"), kDbiOk);  // equal key to 6 but for the Id
}

int CompareBytes(void*, int la, const void* a, int lb, const void* b) {
    int n = std::memcmp(a, b, size_t(std::min(la, lb)));
    return n ? n : la - lb;
}

}  // namespace

TEST_F(EngineTest, SecondaryIndexOrdersCaseInsensitivelyWithBracketAfterZ) {
    std::string p = People();
    Cur w(db, p);
    Fill(w);
    Cur byName(db, p, "IndexName", 1);
    ASSERT_EQ(byName.open, kDbiOk);
    // adams/al < adams/bob; "Müller" and "MÜLLER" equal but for Id; "É" folds above "Z"
    // only by code point, "[" after "Z" because letters fold to upper case.
    EXPECT_EQ(byName.All(), (Ids{4, 3, 6, 7, 1, 2, 5}));

    // Backward from the end gives the reverse, then the start of the table.
    DbiSetToEnd(byName.h);
    Ids back;
    while (byName.Prior() == kDbiOk) back.push_back(byName.Id());
    EXPECT_EQ(back, (Ids{5, 2, 1, 7, 6, 3, 4}));
    EXPECT_EQ(byName.Prior(), kDbiBof);
    EXPECT_EQ(byName.Next(), kDbiOk);
    EXPECT_EQ(byName.Id(), 4);

    // The primary index orders by Id; an empty table answers the end at once.
    Cur byId(db, p);
    EXPECT_EQ(byId.All(), (Ids{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(byId.Next(), kDbiEof);
    EXPECT_EQ(byId.Next(), kDbiEof);
    std::string empty = Path("EMPTY.DB");
    ASSERT_EQ(CreatePeople(db, empty), kDbiOk);
    Cur e(db, empty);
    EXPECT_EQ(e.Next(), kDbiEof);
    EXPECT_EQ(e.Prior(), kDbiBof);
    EXPECT_EQ(e.Count(), 0u);
}

TEST_F(EngineTest, PrimaryIndexIsUniqueAndCaseSensitive) {
    std::string p = Path("CODES.DB");
    auto fields = PeopleFields();
    DbiIndexDesc ix = PrimaryIndex({kLast});
    DbiTableDesc d;
    std::strcpy(d.tableName, p.c_str());
    d.fieldCount = uint16_t(fields.size());
    d.fields = fields.data();
    d.indexCount = 1;
    d.indexes = &ix;
    ASSERT_EQ(DbiCreateTable(db, true, &d), kDbiOk);
    Cur c(db, p);
    EXPECT_EQ(c.Insert(1, "abc"), kDbiOk);
    EXPECT_EQ(c.Insert(2, "ABC"), kDbiOk);
    EXPECT_EQ(c.Insert(3, "abc"), kDbiKeyViolation);
    EXPECT_EQ(c.All(), (Ids{2, 1}));  // binary order: upper case first
    EXPECT_EQ(c.Count(), 2u);
}

TEST_F(EngineTest, KeySeeksFindEqualAndGreaterOrEqual) {
    std::string p = People();
    Cur w(db, p);
    for (double id : {10, 20, 30}) ASSERT_EQ(w.Insert(id, "N"), kDbiOk);
    Cur c(db, p);

    struct Case {
        double key;
        DbiSearchCond cond;
        DbiResult result;
        double next;  // 0: the next read reaches the end
    };
    for (const Case& k : {Case{20, kDbiKeyEq, kDbiOk, 20}, Case{25, kDbiKeyEq, kDbiRecordNotFound, 0},
                          Case{25, kDbiKeyGeq, kDbiOk, 30}, Case{5, kDbiKeyGeq, kDbiOk, 10},
                          Case{31, kDbiKeyGeq, kDbiRecordNotFound, 0}}) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(c.SeekId(k.key, k.cond), k.result);
        if (k.next) {
            ASSERT_EQ(c.Next(), kDbiOk);
            EXPECT_EQ(c.Id(), k.next);
        } else if (k.cond == kDbiKeyGeq) {
            EXPECT_EQ(c.Next(), kDbiEof);
        }
    }
    // After an exact seek the row before is one step back.
    ASSERT_EQ(c.SeekId(20), kDbiOk);
    ASSERT_EQ(c.Prior(), kDbiOk);
    EXPECT_EQ(c.Id(), 10);

    // A text key on the case-insensitive index, partial (first field only).
    Cur n(db, p, "IndexName", 1);
    ASSERT_EQ(w.Insert(40, "Smith"), kDbiOk);
    std::vector<char> key(n.buf.size());
    DbiInitRecord(n.h, key.data());
    DbiPutField(n.h, kLast, key.data(), "SMITH");
    ASSERT_EQ(DbiSetToKey(n.h, kDbiKeyEq, false, 1, 0, key.data()), kDbiOk);
    ASSERT_EQ(n.Next(), kDbiOk);
    EXPECT_EQ(n.Id(), 40);
    DbiPutField(n.h, kLast, key.data(), "O");
    ASSERT_EQ(DbiSetToKey(n.h, kDbiKeyGeq, false, 1, 0, key.data()), kDbiOk);
    ASSERT_EQ(n.Next(), kDbiOk);
    EXPECT_EQ(n.Id(), 40);
}

TEST_F(EngineTest, RangesOnTheFirstKeyFieldLimitWalkAndCount) {
    std::string p = Path("PHONES.DB");
    ASSERT_EQ(CreatePeople(db, p, true, true), kDbiOk);
    Cur c(db, p);
    for (double id : {1, 2, 3})
        for (int16_t t : {0, 1, 4}) ASSERT_EQ(c.Insert(id, "x", "", t), kDbiOk);
    EXPECT_EQ(c.Insert(2, "dup", "", 1), kDbiKeyViolation);

    auto range = [&](double id) {
        std::vector<char> key(c.buf.size());
        DbiInitRecord(c.h, key.data());
        DbiPutField(c.h, kId, key.data(), &id);
        return DbiSetRange(c.h, false, 1, 0, key.data(), true, 1, 0, key.data(), true);
    };
    ASSERT_EQ(range(2), kDbiOk);
    EXPECT_EQ(c.Count(), 3u);
    EXPECT_EQ(c.Rest(), (Ids{2, 2, 2}));
    uint32_t seq = 0;
    DbiSetToBegin(c.h);
    c.Next();
    c.Next();
    ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
    EXPECT_EQ(seq, 2u);  // counted inside the range
    ASSERT_EQ(range(9), kDbiOk);
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.Next(), kDbiEof);
    ASSERT_EQ(DbiResetRange(c.h), kDbiOk);
    EXPECT_EQ(c.Count(), 9u);

    // A range on the secondary index's first field; deleting while walking stays inside.
    Cur t(db, p, "IndexType", 1);
    int16_t four = 4;
    std::vector<char> key(t.buf.size());
    DbiInitRecord(t.h, key.data());
    DbiPutField(t.h, kCount, key.data(), &four);
    ASSERT_EQ(DbiSetRange(t.h, false, 1, 0, key.data(), true, 1, 0, key.data(), true), kDbiOk);
    EXPECT_EQ(t.Count(), 3u);
    int deleted = 0;
    while (t.Next() == kDbiOk) {
        ASSERT_EQ(DbiDeleteRecord(t.h, nullptr), kDbiOk);
        ++deleted;
    }
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(c.Count(), 6u);
}

TEST_F(EngineTest, SequenceNumbersBothWays) {
    std::string p = People();
    Cur w(db, p);
    Fill(w);
    Cur c(db, p, "IndexName", 1);
    Ids order = c.All();
    for (uint32_t n = 1; n <= order.size(); ++n) {
        ASSERT_EQ(DbiSetToSeqNo(c.h, n), kDbiOk);
        ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
        EXPECT_EQ(c.Id(), order[n - 1]);
        uint32_t seq = 0;
        ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
        EXPECT_EQ(seq, n);
    }
    EXPECT_EQ(DbiSetToSeqNo(c.h, uint32_t(order.size() + 1)), kDbiEof);
    EXPECT_EQ(DbiSetToSeqNo(c.h, 0), kDbiInvalidParam);

    // A write moves the numbers of the rows after it.
    ASSERT_EQ(DbiSetToSeqNo(c.h, 3), kDbiOk);
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
    double third = c.Id();
    ASSERT_EQ(w.Insert(100, "AAA"), kDbiOk);
    uint32_t seq = 0;
    ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
    EXPECT_EQ(seq, 4u);
    ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk);
    EXPECT_EQ(c.Id(), third);
    EXPECT_EQ(c.Count(), order.size() + 1);
    DbiSetToBegin(c.h);
    EXPECT_EQ(DbiGetSeqNo(c.h, &seq), kDbiBof);
}

// A table large enough that rows are numbered from either end without reading the whole order:
// numbers near the start, near the end and in the middle, walks across the part already read,
// and the numbers moving when another handle writes in between.
TEST_F(EngineTest, SequenceNumbersOfALargeTableFromBothEnds) {
    constexpr int kRows = 700;
    std::string p = People();
    std::vector<std::pair<std::string, double>> byName;
    {
        Cur w(db, p);
        DbiTranHandle t = 0;
        ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
        for (int i = 1; i <= kRows; ++i) {
            std::string name = "N" + std::to_string(10000 + (i * 379) % kRows);  // not the Id order
            byName.emplace_back(name, i);
            ASSERT_EQ(w.Insert(i, name), kDbiOk);
        }
        ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
    }
    std::sort(byName.begin(), byName.end());
    Ids order;
    for (auto& [name, id] : byName) order.push_back(id);

    Cur c(db, p, "IndexName", 1);
    EXPECT_EQ(c.Count(), uint32_t(kRows));
    auto at = [&](uint32_t n) {
        if (DbiSetToSeqNo(c.h, n) != kDbiOk || DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr) != kDbiOk) return -1.0;
        return c.Id();
    };
    auto seq = [&]() {
        uint32_t n = 0;
        return DbiGetSeqNo(c.h, &n) == kDbiOk ? n : 0u;
    };
    // Both ends first, then further in from each end, each place numbered back.
    for (uint32_t n : {1u, 700u, 2u, 699u, 64u, 65u, 637u, 636u, 130u, 500u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(at(n), order[n - 1]);
        EXPECT_EQ(seq(), n);
    }
    EXPECT_EQ(DbiSetToSeqNo(c.h, kRows + 1), kDbiEof);
    // Walks that leave the rows read at either end.
    ASSERT_EQ(at(kRows - 1), order[kRows - 2]);
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(c.Next(), kDbiEof);
    ASSERT_EQ(at(2), order[1]);
    ASSERT_EQ(c.Prior(), kDbiOk);
    EXPECT_EQ(c.Prior(), kDbiBof);
    ASSERT_EQ(at(128), order[127]);
    ASSERT_EQ(c.Next(), kDbiOk);
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(c.Id(), order[129]);
    EXPECT_EQ(seq(), 130u);
    ASSERT_EQ(at(kRows - 127), order[kRows - 128]);
    ASSERT_EQ(c.Prior(), kDbiOk);
    EXPECT_EQ(c.Id(), order[kRows - 129]);

    // Another handle adds a row before all others and removes the last: numbers from the end
    // and the count follow at once.
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    {
        Cur theirs(other, p);
        ASSERT_EQ(at(kRows), order.back());
        ASSERT_EQ(theirs.Insert(5000, "A"), kDbiOk);
        EXPECT_EQ(at(1), 5000);
        EXPECT_EQ(at(kRows + 1), order.back());
        EXPECT_EQ(c.Count(), uint32_t(kRows + 1));
        ASSERT_EQ(theirs.SeekId(order.back()), kDbiOk);
        ASSERT_EQ(theirs.Next(), kDbiOk);
        ASSERT_EQ(DbiDeleteRecord(theirs.h, nullptr), kDbiOk);
        EXPECT_EQ(c.Count(), uint32_t(kRows));
        EXPECT_EQ(at(kRows), order[kRows - 2]);
        EXPECT_EQ(seq(), uint32_t(kRows));
        EXPECT_EQ(DbiSetToSeqNo(c.h, kRows + 1), kDbiEof);
    }
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);
    order.pop_back();

    // Whole walks from either end after a change, reading on past the rows read first.
    Ids expected{5000};
    expected.insert(expected.end(), order.begin(), order.end());
    ASSERT_EQ(at(kRows), order.back());
    Ids back{order.back()};
    while (c.Prior() == kDbiOk) back.push_back(c.Id());
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, expected);
    ASSERT_EQ(c.Insert(6000, "ZZZ"), kDbiOk);
    expected.push_back(6000);
    ASSERT_EQ(at(1), 5000);
    Ids walked{5000};
    for (double id : c.Rest()) walked.push_back(id);
    EXPECT_EQ(walked, expected);
}

// The whole name order, once read, follows this process's adds, renames and deletes, alone
// and in transactions committed or taken back, past the number of edits after which its
// positions are indexed again; another handle's writes in between are seen too. Every
// position and every row's number is checked against a model after each write.
TEST_F(EngineTest, SequenceNumbersFollowEveryWriteOfThisProcess) {
    std::string p = People();
    std::map<double, std::string> rows;  // id -> last name
    std::mt19937 random(77);
    auto name = [&] {
        char text[8];
        std::snprintf(text, sizeof text, "N%02u", unsigned(random() % 40));
        return std::string(text);
    };
    Cur w(db, p);
    Cur c(db, p, "IndexName", 1);
    double nextId = 1;
    for (; nextId <= 150; ++nextId) {
        rows[nextId] = name();
        ASSERT_EQ(w.Insert(nextId, rows[nextId]), kDbiOk);
    }
    auto modelOrder = [&] {
        std::vector<std::pair<std::string, double>> sorted;
        for (auto& [id, last] : rows) sorted.emplace_back(last, id);
        std::sort(sorted.begin(), sorted.end());
        Ids order;
        for (auto& [last, id] : sorted) order.push_back(id);
        return order;
    };
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        Ids order = modelOrder();
        ASSERT_EQ(c.Count(), uint32_t(order.size()));
        for (uint32_t n = 1; n <= order.size(); ++n) {
            ASSERT_EQ(DbiSetToSeqNo(c.h, n), kDbiOk) << n;
            ASSERT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiOk) << n;
            ASSERT_EQ(c.Id(), order[n - 1]) << n;
            uint32_t seq = 0;
            ASSERT_EQ(DbiGetSeqNo(c.h, &seq), kDbiOk);
            ASSERT_EQ(seq, n);
        }
        EXPECT_EQ(DbiSetToSeqNo(c.h, uint32_t(order.size()) + 1), kDbiEof);
    };
    auto pick = [&] {
        auto it = rows.begin();
        std::advance(it, long(random() % rows.size()));
        return it->first;
    };
    auto write = [&](std::map<double, std::string>& model) {
        switch (random() % 3) {
        case 0: {
            double id = nextId++;
            model[id] = name();
            ASSERT_EQ((random() % 2 ? c : w).Insert(id, model[id]), kDbiOk);
            break;
        }
        case 1: {
            double id = pick();
            model[id] = name();
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiPutField(w.h, kLast, w.b(), model[id].c_str()), kDbiOk);
            ASSERT_EQ(DbiModifyRecord(w.h, w.b(), false), kDbiOk);
            break;
        }
        default: {
            double id = pick();
            model.erase(id);
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiDeleteRecord(w.h, nullptr), kDbiOk);
            break;
        }
        }
    };
    check("first read");
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        write(rows);
        check("alone");
        if (round % 30 == 10) {
            DbiTranHandle t = 0;
            ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
            for (int k = 0; k < 4; ++k) write(rows);
            check("inside a transaction");
            ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
            check("committed");
        } else if (round % 30 == 15) {
            // A long run of writes in one transaction (as an import's): the orders are read
            // again rather than moved on row by row.
            DbiTranHandle t = 0;
            ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
            for (int k = 0; k < 100; ++k) write(rows);
            check("after a long run of writes");
            for (int k = 0; k < 10; ++k) write(rows);
            check("after more writes");
            ASSERT_EQ(DbiEndTran(db, t, kDbiTranCommit), kDbiOk);
            check("a long run committed");
        } else if (round % 30 == 20) {
            std::map<double, std::string> kept = rows;
            DbiTranHandle t = 0;
            ASSERT_EQ(DbiBeginTran(db, &t), kDbiOk);
            for (int k = 0; k < 4; ++k) write(rows);
            ASSERT_EQ(DbiEndTran(db, t, kDbiTranAbort), kDbiOk);
            rows = kept;
            check("taken back");
        } else if (round % 30 == 25) {
            DbiDbHandle other = nullptr;
            ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
            {
                Cur theirs(other, p);
                double id = nextId++;
                rows[id] = name();
                ASSERT_EQ(theirs.Insert(id, rows[id]), kDbiOk);
            }
            ASSERT_EQ(DbiCloseDatabase(&other), kDbiOk);
            check("another handle's add");
        }
    }
}

TEST_F(EngineTest, SetToCursorMovesAcrossIndexes) {
    std::string p = People();
    Cur w(db, p);
    Fill(w);
    Cur byId(db, p);
    Cur byName(db, p, "IndexName", 1);
    ASSERT_EQ(byId.SeekId(6), kDbiOk);
    ASSERT_EQ(byId.Next(), kDbiOk);
    ASSERT_EQ(DbiSetToCursor(byName.h, byId.h), kDbiOk);
    ASSERT_EQ(DbiGetRecord(byName.h, kDbiNoLock, byName.b(), nullptr), kDbiOk);
    EXPECT_EQ(byName.Id(), 6);
    EXPECT_EQ(byName.Rest(), (Ids{7, 1, 2, 5}));  // name order goes on from there
}

TEST_F(EngineTest, DeleteLeavesTheCursorInTheGap) {
    std::string p = People();
    Cur c(db, p);
    for (double id : {1, 2, 3}) ASSERT_EQ(c.Insert(id, "N"), kDbiOk);
    ASSERT_EQ(c.SeekId(2), kDbiOk);
    ASSERT_EQ(c.Next(), kDbiOk);
    ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
    EXPECT_EQ(DbiGetRecord(c.h, kDbiNoLock, c.b(), nullptr), kDbiNoCurrentRecord);
    ASSERT_EQ(c.Next(), kDbiOk);
    EXPECT_EQ(c.Id(), 3);
    ASSERT_EQ(c.SeekId(3), kDbiOk);
    ASSERT_EQ(c.Next(), kDbiOk);
    ASSERT_EQ(DbiDeleteRecord(c.h, nullptr), kDbiOk);
    ASSERT_EQ(c.Prior(), kDbiOk);
    EXPECT_EQ(c.Id(), 1);
    EXPECT_EQ(c.Count(), 1u);
}

// A row a seek or a step has read is taken again by the next step and by another cursor's
// move to it only while nobody wrote in between: another handle's change, rename or delete
// between the two is seen.
TEST_F(EngineTest, RowsReadBySeeksAndStepsAreReusedOnlyWhileNothingChanged) {
    std::string p = People();
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    {
        Cur byId(db, p), byName(db, p, "IndexName", 1), theirs(other, p);
        for (auto [id, name] : {std::pair{1.0, "B"}, {2.0, "D"}, {3.0, "F"}}) ASSERT_EQ(theirs.Insert(id, name), kDbiOk);
        auto rename = [&](double id, const char* name) {
            ASSERT_EQ(theirs.SeekId(id), kDbiOk);
            ASSERT_EQ(theirs.Next(), kDbiOk);
            ASSERT_EQ(DbiPutField(theirs.h, kLast, theirs.b(), name), kDbiOk);
            ASSERT_EQ(DbiModifyRecord(theirs.h, theirs.b(), false), kDbiOk);
        };
        // Nothing changed: the seek's row, then the other cursor on it, going on in its order.
        ASSERT_EQ(byId.SeekId(2), kDbiOk);
        ASSERT_EQ(byId.Next(), kDbiOk);
        EXPECT_EQ(byId.Text(kLast), "D");
        ASSERT_EQ(DbiSetToCursor(byName.h, byId.h), kDbiOk);
        ASSERT_EQ(DbiGetRecord(byName.h, kDbiNoLock, byName.b(), nullptr), kDbiOk);
        EXPECT_EQ(byName.Text(kLast), "D");
        EXPECT_EQ(byName.Rest(), (Ids{3}));
        // Changed between the seek and the step, and between the step and the other cursor's move.
        ASSERT_EQ(byId.SeekId(1), kDbiOk);
        rename(1, "Z");
        ASSERT_EQ(byId.Next(), kDbiOk);
        EXPECT_EQ(byId.Text(kLast), "Z");
        rename(1, "Y");
        ASSERT_EQ(DbiSetToCursor(byName.h, byId.h), kDbiOk);
        ASSERT_EQ(DbiGetRecord(byName.h, kDbiNoLock, byName.b(), nullptr), kDbiOk);
        EXPECT_EQ(byName.Text(kLast), "Y");
        EXPECT_EQ(byName.Rest(), Ids{});
        // Deleted between the seek and the step: the step finds the row after it.
        ASSERT_EQ(byId.SeekId(2), kDbiOk);
        ASSERT_EQ(theirs.SeekId(2), kDbiOk);
        ASSERT_EQ(theirs.Next(), kDbiOk);
        ASSERT_EQ(DbiDeleteRecord(theirs.h, nullptr), kDbiOk);
        ASSERT_EQ(byId.Next(), kDbiOk);
        EXPECT_EQ(byId.Id(), 3);
    }
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);
}

// Walks by sequence number, up and down, read rows ahead in batches; seeks by a whole unique
// key take those rows. A change of another handle or of this one in the middle of a walk is
// seen at once, by the walk and by the seek.
TEST_F(EngineTest, WalksByNumberAndSeeksSeeEveryChangeOfRowsReadAhead) {
    constexpr int kRows = 80;
    std::string p = People();
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    {
        Cur byName(db, p, "IndexName", 1), byId(db, p), theirs(other, p);
        auto nameOf = [](int id) {
            char text[8];
            std::snprintf(text, sizeof text, "N%03d", (id * 37) % kRows);
            return std::string(text);
        };
        std::vector<std::pair<std::string, double>> sorted;
        for (int id = 1; id <= kRows; ++id) {
            ASSERT_EQ(theirs.Insert(id, nameOf(id)), kDbiOk);
            sorted.emplace_back(nameOf(id), id);
        }
        std::sort(sorted.begin(), sorted.end());
        auto modify = [](Cur& w, double id, const char* first) {
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiPutField(w.h, kFirst, w.b(), first), kDbiOk);
            ASSERT_EQ(DbiModifyRecord(w.h, w.b(), false), kDbiOk);
        };
        auto at = [&](uint32_t n) {
            EXPECT_EQ(DbiSetToSeqNo(byName.h, n), kDbiOk);
            EXPECT_EQ(DbiGetRecord(byName.h, kDbiNoLock, byName.b(), nullptr), kDbiOk);
            return byName.Id();
        };
        auto seekFirst = [&](double id) {
            if (byId.SeekId(id) != kDbiOk || byId.Next() != kDbiOk) return std::string("(none)");
            EXPECT_EQ(byId.Id(), id);
            return byId.Text(kFirst);
        };
        for (bool down : {false, true}) {
            SCOPED_TRACE(down ? "down" : "up");
            std::string mark = down ? "theirs-down" : "theirs-up";
            for (int step = 0; step < kRows; ++step) {
                uint32_t n = down ? uint32_t(kRows - step) : uint32_t(step + 1);
                double id = sorted[n - 1].second;
                ASSERT_EQ(at(n), id);
                if (step == 10) {
                    // Rows ahead of the walk change under it: another handle's and this one's.
                    double theirsAhead = sorted[down ? n - 3 : n + 1].second;
                    double mineAhead = sorted[down ? n - 6 : n + 4].second;
                    modify(theirs, theirsAhead, mark.c_str());
                    modify(byId, mineAhead, "mine");
                    EXPECT_EQ(seekFirst(theirsAhead), mark);
                    EXPECT_EQ(seekFirst(mineAhead), "mine");
                    ASSERT_EQ(at(n), id);
                }
                if (step > 10 && step < 16) {
                    double atId = sorted[n - 1].second;
                    std::string first = byName.Text(kFirst);
                    EXPECT_EQ(first, step == 12 ? mark : step == 15 ? "mine" : std::string()) << atId;
                    EXPECT_EQ(seekFirst(atId), first);
                }
            }
        }
        EXPECT_EQ(seekFirst(kRows + 1), "(none)");
    }
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);
}

// Steps read the rows after the one they step to in batches. A walk either way sees each
// change made ahead of it by another handle or by this one (a changed row, a new row, a row
// gone), turns round where it stands, and ends exactly at the end of a range whatever the
// batch that reached it.
TEST_F(EngineTest, WalksSeeEveryChangeAheadOfThemAndEndWhereTheRangeEnds) {
    std::string p = People();
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    {
        Cur c(db, p, "IndexName", 1), mine(db, p), theirs(other, p);
        for (int id = 1; id <= 60; ++id) ASSERT_EQ(theirs.Insert(id, "N" + std::to_string(100 + id)), kDbiOk);
        auto rename = [](Cur& w, double id, const char* first) {
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiPutField(w.h, kFirst, w.b(), first), kDbiOk);
            ASSERT_EQ(DbiModifyRecord(w.h, w.b(), false), kDbiOk);
        };
        auto remove = [](Cur& w, double id) {
            ASSERT_EQ(w.SeekId(id), kDbiOk);
            ASSERT_EQ(w.Next(), kDbiOk);
            ASSERT_EQ(DbiDeleteRecord(w.h, nullptr), kDbiOk);
        };
        // Up: 1..20 read, then changes just ahead.
        DbiSetToBegin(c.h);
        for (int id = 1; id <= 20; ++id) {
            ASSERT_EQ(c.Next(), kDbiOk);
            ASSERT_EQ(c.Id(), id);
        }
        rename(theirs, 21, "theirs");
        ASSERT_EQ(theirs.Insert(100, "N121a"), kDbiOk);  // between 21 and 22
        remove(mine, 23);
        rename(mine, 24, "mine");
        Ids seen;
        std::vector<std::string> firsts;
        for (int k = 0; k < 4 && c.Next() == kDbiOk; ++k) {
            seen.push_back(c.Id());
            firsts.push_back(c.Text(kFirst));
        }
        EXPECT_EQ(seen, (Ids{21, 100, 22, 24}));
        EXPECT_EQ(firsts, (std::vector<std::string>{"theirs", "", "", "mine"}));
        // Turning round where it stands, then down with changes behind.
        ASSERT_EQ(c.Prior(), kDbiOk);
        EXPECT_EQ(c.Id(), 22);
        ASSERT_EQ(c.Prior(), kDbiOk);
        EXPECT_EQ(c.Id(), 100);
        remove(theirs, 21);
        rename(theirs, 20, "down");
        ASSERT_EQ(c.Prior(), kDbiOk);
        EXPECT_EQ(c.Id(), 20);
        EXPECT_EQ(c.Text(kFirst), "down");
        Ids rest;
        while (c.Prior() == kDbiOk) rest.push_back(c.Id());
        EXPECT_EQ(rest.size(), 19u);
        EXPECT_EQ(rest.back(), 1);
        // Ranges holding fewer, as many as and more rows than a first batch, walked to the end
        // and back.
        for (int last : {102, 103, 104, 105, 109}) {
            SCOPED_TRACE(last);
            std::vector<char> low(c.buf.size()), high(c.buf.size());
            DbiInitRecord(c.h, low.data());
            DbiInitRecord(c.h, high.data());
            DbiPutField(c.h, kLast, low.data(), "N101");
            DbiPutField(c.h, kLast, high.data(), ("N" + std::to_string(last)).c_str());
            ASSERT_EQ(DbiSetRange(c.h, false, 1, 0, low.data(), true, 1, 0, high.data(), true), kDbiOk);
            Ids ids = c.Rest(), expected;
            for (int id = 1; id <= last - 100; ++id) expected.push_back(id);
            EXPECT_EQ(ids, expected);
            EXPECT_EQ(c.Next(), kDbiEof);
            ASSERT_EQ(c.Prior(), kDbiOk);
            EXPECT_EQ(c.Id(), last - 100);
        }
    }
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);
}

TEST_F(EngineTest, PlaceSurvivesWritesOfAnotherHandle) {
    std::string p = People();
    DbiDbHandle other = nullptr;
    ASSERT_EQ(DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &other), kDbiOk);
    Cur mine(db, p, "IndexName", 1);
    Cur theirs(other, p);
    for (auto [id, name] : {std::pair{1.0, "B"}, {2.0, "D"}, {3.0, "F"}}) ASSERT_EQ(theirs.Insert(id, name), kDbiOk);
    ASSERT_EQ(mine.Next(), kDbiOk);
    ASSERT_EQ(mine.Next(), kDbiOk);
    EXPECT_EQ(mine.Id(), 2);
    // Rows appear before and after, and the next row is removed.
    ASSERT_EQ(theirs.Insert(4, "A"), kDbiOk);
    ASSERT_EQ(theirs.Insert(5, "E"), kDbiOk);
    ASSERT_EQ(theirs.SeekId(3), kDbiOk);
    ASSERT_EQ(theirs.Next(), kDbiOk);
    ASSERT_EQ(DbiDeleteRecord(theirs.h, nullptr), kDbiOk);
    uint32_t seq = 0;
    ASSERT_EQ(DbiGetSeqNo(mine.h, &seq), kDbiOk);
    EXPECT_EQ(seq, 3u);
    EXPECT_EQ(mine.Rest(), (Ids{5}));
    ASSERT_EQ(mine.Prior(), kDbiOk);
    ASSERT_EQ(mine.Prior(), kDbiOk);
    EXPECT_EQ(mine.Id(), 2);
    // Its current row deleted by the other handle: the read says so, the walk goes on.
    ASSERT_EQ(theirs.SeekId(2), kDbiOk);
    ASSERT_EQ(theirs.Next(), kDbiOk);
    ASSERT_EQ(DbiDeleteRecord(theirs.h, nullptr), kDbiOk);
    EXPECT_EQ(DbiGetRecord(mine.h, kDbiNoLock, mine.b(), nullptr), kDbiRecordDeleted);
    ASSERT_EQ(mine.Next(), kDbiOk);
    EXPECT_EQ(mine.Id(), 5);
    EXPECT_EQ(DbiCloseDatabase(&other), kDbiOk);
}

// A file written by another program may hold a text where the engine keeps a number. Walks
// and scans give every row once, in the order the file keeps, both ways and in either index: a
// walk goes on from the key as it is stored, not as the field converts it (a text read as the number 0
// would come before every number and bring the walk round to rows it already gave).
TEST_F(EngineTest, WalksGiveEveryRowOnceWhenAKeyIsStoredAsAnotherKind) {
    std::string p = People();
    {
        Cur w(db, p);
        for (int16_t i = 1; i <= 10; ++i) ASSERT_EQ(w.Insert(i, "Same", "Same", i), kDbiOk);
    }
    std::vector<int16_t> stored;  // each row's Count, in the file's order of Id
    {
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &s), SQLITE_OK);
        sqlite3_create_collation(s, "TVNOCASE", SQLITE_UTF8, nullptr, CompareBytes);
        EXPECT_EQ(sqlite3_exec(s, "UPDATE data SET f1 = 't' || f4 WHERE f4 > 1", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "SELECT f4 FROM data ORDER BY f1, rid", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) stored.push_back(int16_t(sqlite3_column_int(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(s);
    }
    ASSERT_EQ(stored, (std::vector<int16_t>{1, 10, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (auto [index, id] : {std::pair<const char*, uint16_t>{nullptr, 0}, {"IndexName", 1}}) {
        SCOPED_TRACE(index ? index : "primary index");
        Cur c(db, p, index, id);
        auto count = [&] {
            int16_t n = 0;
            DbiGetField(c.h, kCount, c.b(), &n, nullptr);
            return n;
        };
        std::vector<int16_t> forward, backward;
        while (forward.size() < 30 && c.Next() == kDbiOk) forward.push_back(count());
        ASSERT_EQ(DbiSetToEnd(c.h), kDbiOk);
        while (backward.size() < 30 && c.Prior() == kDbiOk) backward.push_back(count());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, stored);
        EXPECT_EQ(backward, stored);
        // Scans of three rows at a time, each going on from where the one before stopped.
        ASSERT_EQ(DbiSetToBegin(c.h), kDbiOk);
        std::vector<int16_t> scanned;
        const uint16_t countField[] = {kCount};
        auto keep = [](void* to, uint32_t, const DbiScanValue* values) {
            static_cast<std::vector<int16_t>*>(to)->push_back(int16_t(values[0].number));
        };
        for (uint32_t got = 3; got == 3 && scanned.size() < 30;) {
            ASSERT_EQ(DbiScanFields(c.h, true, 1, countField, 3, keep, &scanned, &got), kDbiOk);
        }
        EXPECT_EQ(scanned, stored);
    }
}
