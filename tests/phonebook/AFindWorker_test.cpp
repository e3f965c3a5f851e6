// The find worker and the DDE server's view of the List window, on a real phone database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "database/ADBOrderRecord.h"
#include "database/AFindSpec.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/AFindWorker.h"
#include "printing/LayoutText.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

// A find through the whole database into a new list, as the Find dialog asks for it.
AFindSpec NewListFind(const char* text, int32_t code, uint16_t flags = 0) {
    AFindSpec spec;
    spec.SetFindText(text);
    spec.m_fieldCode = code;
    spec.m_flags |= flags | AFindSpec::kEntireDatabase | AFindSpec::kNewList;
    spec.m_resumeListPos = -1;
    return spec;
}

class FindWorkerTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        OpenWith(StandardContacts());
    }

    // Runs the worker to its end; the names of the results in result order.
    std::vector<std::string> Find(const char* text, int32_t code, uint16_t flags, int* steps = nullptr) {
        AFindSpec spec;
        spec.SetFindText(text);
        spec.m_fieldCode = code;
        spec.m_flags |= flags;
        spec.m_resumeListPos = -1;
        ADBOrderList results;
        AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
        int n = 0;
        if (worker.Start()) {
            ++n;
            while (worker.Step()) ++n;
        }
        if (steps) *steps = n;
        EXPECT_EQ(worker.GetPercent(), 100);
        std::vector<std::string> names;
        for (int i = 0; i < results.GetCount(); ++i) names.push_back(NameOf(results.GetAt(i)->m_id));
        return names;
    }

    int RowOf(const std::string& name) {
        std::vector<std::string> rows = Rows();
        return static_cast<int>(std::find(rows.begin(), rows.end(), name) - rows.begin());
    }
};

using Names = std::vector<std::string>;
constexpr int32_t kLastName = 7, kFirstName = 5, kCategory = 15;

TEST_F(FindWorkerTest, ScansTheDatabaseByFieldAndOptions) {
    struct Case {
        const char* text;
        int32_t code;
        uint16_t flags;
        Names found;
    } cases[] = {
        {"m", kLastName, 0, {"Adams", "Miller", "Morris", "Zimmer"}},
        {"m", kLastName, AFindSpec::kBeginsWith, {"Miller", "Morris"}},
        {"M", kLastName, AFindSpec::kMatchCase, {"Miller", "Morris"}},
        {"m", kLastName, AFindSpec::kMatchCase, {"Adams", "Zimmer"}},
        {"b", kCategory, AFindSpec::kWholeWord, {"Adams", "Clark"}},
        {"zz", kLastName, 0, {}},
        // Everything but the records whose last name holds an "m".
        {"!m", kLastName, 0, {"Acme", "Baker", "Clark", "Young"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.text, c.code, c.flags | AFindSpec::kEntireDatabase | AFindSpec::kNewList), c.found)
            << c.text << " in field " << c.code;
    }
    // A list search without a new list shows the matches as the selection.
    view->GetListBox().SetSel(RowOf("Young"), true);
    EXPECT_EQ(Find("o", kFirstName, AFindSpec::kCurrentList), (Names{"Baker", "Morris", "Zimmer"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{RowOf("Baker"), RowOf("Morris"), RowOf("Zimmer")}));
}

TEST_F(FindWorkerTest, SelectionsAndPriorSelectionsBoundTheScan) {
    ADatabaseListBox& list = view->GetListBox();
    for (const char* name : {"Adams", "Baker", "Miller"}) list.SetSel(RowOf(name), true);
    // Only the three selected rows are visited; the one without a match loses its selection.
    int steps = 0;
    EXPECT_EQ(Find("a", kLastName, AFindSpec::kSelections, &steps), (Names{"Adams", "Baker"}));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{RowOf("Adams"), RowOf("Baker")}));

    // Keep prior selections with a new list: the prior selections join the matches once.
    list.SetSel(-1, false);
    list.SetSel(RowOf("Young"), true);
    list.SetSel(RowOf("Clark"), true);
    Names found = Find("c", kLastName, AFindSpec::kCurrentList | AFindSpec::kKeepSelections | AFindSpec::kNewList);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Names{"Clark", "Young"}));
}

TEST_F(FindWorkerTest, FindNextWalksTheMatchesInListOrder) {
    AFindSpec spec;
    spec.SetFindText("m");
    spec.m_fieldCode = kLastName;
    spec.m_flags |= AFindSpec::kCurrentList | AFindSpec::kFindNext | AFindSpec::kBeginsWith;
    spec.m_resumeListPos = -1;
    Names walked;
    for (int i = 0; i < 3; ++i) {
        ADBOrderList results;
        AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
        if (worker.Start()) {
            while (worker.Step()) {
            }
        }
        if (!worker.FoundNext()) break;
        ASSERT_EQ(results.GetCount(), 1);
        walked.push_back(NameOf(results.GetAt(0)->m_id));
        EXPECT_EQ(spec.m_resumeListPos, RowOf(walked.back()) + 1);
    }
    EXPECT_EQ(walked, (Names{"Miller", "Morris"}));
}

// A whole-database scan walks the view's order a run of records per step; the List window may
// move the same database's cursor between steps, and a record may change meanwhile.
class FindWalkTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        std::vector<TestContact> contacts;
        names.reserve(kCount);
        for (int i = 0; i < kCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%03d%s", i, i % 3 == 0 ? "x" : "");
            names.emplace_back(name);
        }
        for (int i = 0; i < kCount; ++i) {
            contacts.push_back({names[i].c_str(), "F", "", i % 3 == 0 ? std::vector<const char*>{"Xray"}
                                                                       : std::vector<const char*>{"Other"}, 0});
        }
        OpenWith(contacts);
    }
    static constexpr int kCount = 150;
    static constexpr int kRun = 64;  // records per step
    std::vector<std::string> names;
};

TEST_F(FindWalkTest, ScanSurvivesCursorMovesAndChangesBetweenSteps) {
    // The last name is read from the record's row, the categories alone from their table.
    struct Case {
        const char* name;
        int32_t code;
        int moveTo;  // position the cursor is moved to between steps; 0: left alone
        bool changeRecord;
    } cases[] = {{"undisturbed", kLastName, 0, false},     {"moved to the start", kLastName, 1, false},
                 {"moved ahead", kLastName, 120, false},   {"record changed", kLastName, 0, true},
                 {"categories, moved", kCategory, 1, false}, {"categories, moved ahead", kCategory, 120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AFindSpec spec = NewListFind("x", c.code);
        ADBOrderList results;
        ADatabase& db = *view->GetListDatabase();
        AFindWorker worker(db, view->GetListBox(), spec, results);
        worker.SetRunLength(kRun);
        ASSERT_TRUE(worker.Start());
        int steps = 0;
        while (worker.Step()) {
            ++steps;
            if (c.moveTo) {
                ASSERT_TRUE(db.GoToPosition(static_cast<uint32_t>(c.moveTo)));
            }
            if (c.changeRecord) {
                // The record the scan comes to next keeps its name and gains a first name.
                MRecord r;
                ASSERT_TRUE(db.ReadRecord(r, ids[names[std::min(kCount - 1, kRun * steps + 1)]]));
                r.SetIgnoreRights(1);
                r.SetFirstName("Changed");
                ASSERT_TRUE(db.UpdateRecord(r));
            }
        }
        EXPECT_GE(steps, 1);  // more records than one step takes
        EXPECT_EQ(worker.GetPercent(), 100);
        // Records found after a write (which may have moved them) go to their places as the
        // dialog puts them.
        const bool sorted = worker.ResultsNeedSorting();
        EXPECT_EQ(sorted, c.changeRecord);
        if (sorted) view->SortResultList(results, false);
        std::vector<std::string> expected;
        for (int i = 0; i < kCount; i += 3) expected.push_back(names[i]);
        ASSERT_EQ(results.GetCount(), static_cast<int>(expected.size()));
        for (int i = 0; i < results.GetCount(); ++i) {
            EXPECT_EQ(NameOf(results.GetAt(i)->m_id), expected[i]);
            // Each match carries its position in the view's order (from 0; once sorted, the
            // view's own position, from 1).
            EXPECT_EQ(results.GetAt(i)->m_key2, 3 * i + (sorted ? 1 : 0));
        }
    }
}

// A whole-database find of a few stored fields first looks for the text in those fields'
// stored values and reads only the records that may hold it: it must find exactly what
// reading every record finds, whatever the options, the field, the order and the run length.
class FindScanTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        OpenWith({
            {"Adams", "Ann", "", {}, 0},
            {"\xC5\xBFmith", "Sam", "", {}, 0},  // a long s: its capital is a plain S
            {"Baker", "Bob", "Smith & Co", {}, 0},
            {"", "", "Smithers Inc", {}, 0},  // the last name's field holds the company
            {"Clark", "Cid", "", {}, 0},
            {"Miller", "Max", "", {}, 0},
            {"Morris", "Mo", "", {}, 0},
            {"Smithson", "Al", "", {}, 0},
            {"Young", "Yul", "", {}, 0},
        });
        ChangeContact("Baker", [](MRecord& r) { r.SetSecondNote("quartz deposit"); });
        ChangeContact("Clark", [](MRecord& r) { r.SetFirstNote("Quartzite and smith"); });
        ChangeContact("Miller", [](MRecord& r) { r.SetCity(1, "Smithville"); });
        ChangeContact("Morris", [](MRecord& r) { r.SetSuffix("SMITH"); });
        ChangeContact("Young", [](MRecord& r) { r.SetAddress(0, "1 Smith St"); });
        // Telephone numbers, user fields and categories, which only a find in the whole record
        // looks at (a type's name only chooses the number or field, it is not looked in).
        ChangeContact("Adams", [](MRecord& r) {
            r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 0, 0, 0, "555-0100", "x77"));
            r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Birthday", 0, "\xC3\x89mile's day"));  // Émile
            r.AddCategory("Friends");
        });
        ChangeContact("Clark", [](MRecord& r) {
            r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Mobile", 0, 0, 0, "556-0199", ""));
            r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Internet", 0, "cid@smith.example"));
            r.AddCategory("Work");
        });
        ChangeContact("Smithson", [](MRecord& r) {
            r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Office", 0, 0, 0, "557 12", "34"));
            r.AddCategory("\xC3\xA9migr\xC3\xA9s");  // émigrés
            r.AddCategory("Work");
        });
    }

    // The matches by reading and searching every record in the view's order.
    std::vector<std::pair<int, double>> EveryRecord(const AFindSpec& spec) {
        ADatabase& db = *view->GetListDatabase();
        std::vector<std::pair<int, double>> out;
        MRecord r;
        r.LoadTypeNames(db);
        for (uint32_t pos = 1; pos <= db.GetRecordCount(); ++pos) {
            EXPECT_TRUE(db.GoToPosition(pos));
            const double id = db.GetCurrentId();
            EXPECT_TRUE(db.ReadRecord(r, id));
            if (r.FindText(&db, spec, (spec.m_flags & AFindSpec::kNegate) != 0, 0, nullptr, nullptr, nullptr, nullptr)) {
                out.emplace_back(static_cast<int>(pos) - 1, id);
            }
        }
        return out;
    }

    std::vector<std::pair<int, double>> Worker(AFindSpec spec, int run) {
        ADBOrderList results;
        AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
        worker.SetRunLength(run);
        if (worker.Start()) {
            while (worker.Step()) {
            }
        }
        EXPECT_EQ(worker.GetPercent(), 100);
        std::vector<std::pair<int, double>> out;
        for (int i = 0; i < results.GetCount(); ++i) out.emplace_back(results.GetAt(i)->m_key2, results.GetAt(i)->m_id);
        return out;
    }
};

TEST_F(FindScanTest, FindsWhatReadingEveryRecordFinds) {
    constexpr uint16_t kCase = AFindSpec::kMatchCase, kWord = AFindSpec::kWholeWord, kStart = AFindSpec::kBeginsWith;
    struct Case {
        const char* text;
        int32_t code;
        uint16_t flags;
        size_t atLeast;  // matches there must be, so that the case shows something
    } cases[] = {
        {"smith", 7, 0, 2},      {"SMITH", 7, 0, 2},  // the long s matches an S
        {"Smith", 7, kCase, 1},  {"smith", 7, kWord, 1}, {"smith", 7, kStart, 2},
        {"smith", 8, 0, 2},      {"smith", 4, 0, 4},     {"smith", 3, kWord | kStart, 1},
        {"quartz", 18, 0, 2},    {"quartz", 19, kWord, 0}, {"QUARTZ", 20, 0, 1},
        {"smith", 23, 0, 1},     {"smith", 2, kCase, 0}, {"smith", 10, kWord, 1},
        {"!smith", 7, 0, 5},     // without the text: every record is read
        {"zebra", 7, 0, 0},
        // The whole record: the contact's texts, numbers, extensions, user fields, categories.
        {"smith", 0, 0, 8},      {"SMITH", 0, kCase, 1},   {"smith", 0, kWord, 5},
        {"555", 0, 0, 1},        {"x77", 0, kWord, 1},     {"-01", 0, 0, 2},
        {"\xC3\xA9MILE", 0, 0, 1},                           // ÉMILE: an accented letter's other case
        {"\xC3\x89mile", 0, kCase | kStart, 1},              // Émile
        {"friends", 0, kCase, 1},                            // a category matches in either case
        {"\xC3\x89MIGR", 0, 0, 1}, {"work", 0, kWord, 2},    // ÉMIGR
        {"Mobile", 0, 0, 0},     {"Birthday", 0, 0, 0},    // type names are not looked in
        {"Ann Adams", 0, 0, 0},  {"12 34", 0, 0, 0},       // not across two fields
        {"quartz", 0, kWord, 1}, {"!smith", 0, 0, 1},      {"zebra", 0, 0, 0},
    };
    // A record another user holds locked is read and found as any other.
    ADBFileSet otherFiles(path.c_str());
    ADatabase other(otherFiles);
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.LockRecord(ids["Adams"]));
    for (bool ascending : {true, false}) {
        doc->SetIndexListView(0, ascending);
        for (const Case& c : cases) {
            AFindSpec spec = NewListFind(c.text, c.code, c.flags);
            const auto expected = EveryRecord(spec);
            EXPECT_GE(expected.size(), c.atLeast) << c.text << " in field " << c.code;
            for (int run : {1, 2, 4, 256}) {
                EXPECT_EQ(Worker(spec, run), expected)
                    << c.text << " in field " << c.code << ", run " << run << (ascending ? "" : ", descending");
            }
        }
    }
}

using FindEmptyTest = ListTest;

TEST_F(FindEmptyTest, WholeRecordFindInAnEmptyDatabaseFindsNothing) {
    OpenWith({});
    AFindSpec spec = NewListFind("smith", 0);
    ADBOrderList results;
    AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
    worker.SetRunLength(1);
    if (worker.Start()) {
        while (worker.Step()) {
        }
    }
    EXPECT_EQ(results.GetCount(), 0);
    EXPECT_EQ(worker.GetPercent(), 100);
}

// Records deleted or changed between the steps of a whole-record find (its first step reads
// only some of the telephone, user-field and category rows): a record gone is not found, a
// record found is one that holds the text as it now is, and none is found twice.
TEST_F(FindScanTest, WholeRecordFindGoesOnOverRecordsChangedBetweenSteps) {
    ADatabase& db = *view->GetListDatabase();
    AFindSpec spec = NewListFind("smith", 0);
    const auto before = EveryRecord(spec);
    ADBOrderList results;
    AFindWorker worker(db, view->GetListBox(), spec, results);
    worker.SetRunLength(1);
    ASSERT_TRUE(worker.Start());
    bool changed = false;
    while (worker.Step()) {
        if (changed) continue;
        changed = true;
        ASSERT_TRUE(db.DeleteRecord(ids["Smithson"]));
        // Clark holds the text in a note and a user field: both go.
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, ids["Clark"]));
        r.SetIgnoreRights(1);
        r.SetFirstNote("");
        r.GetFieldList().RemoveAll();
        ASSERT_TRUE(db.UpdateRecord(r));
    }
    EXPECT_TRUE(changed);
    std::vector<double> found;
    for (int i = 0; i < results.GetCount(); ++i) found.push_back(results.GetAt(i)->m_id);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
    std::vector<double> expected;
    for (const auto& [pos, id] : before) {
        if (id != ids["Smithson"] && id != ids["Clark"]) expected.push_back(id);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// A whole-record find reads every telephone number, user field and category link first; a row
// holding the text that a second program adds afterwards, to a contact the find has not reached
// yet, is found all the same.
TEST_F(FindScanTest, WholeRecordFindSeesDetailRowsAddedAfterItReadThem) {
    ADBFileSet otherFiles(path.c_str());
    ADatabase other(otherFiles);
    ASSERT_TRUE(other.Open());
    // Young comes last in name order.
    const double young = ids["Young"];
    auto change = [&](const std::function<void(MRecord&)>& edit) {
        MRecord r;
        r.SetIgnoreRights(1);
        ASSERT_TRUE(other.ReadRecord(r, young));
        r.SetIgnoreRights(1);
        edit(r);
        ASSERT_TRUE(other.UpdateRecord(r));
    };
    struct Case {
        const char* word;
        std::function<void()> before;  // done before the find starts
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"zebraphone", nullptr,
         [&] { change([](MRecord& r) { r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "zebraphone 1", "")); }); }},
        {"zebraext", nullptr,
         [&] { change([](MRecord& r) { r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Mobile", 0, 0, 0, "555-0101", "zebraext")); }); }},
        {"zebrafield", nullptr,
         [&] { change([](MRecord& r) { r.GetFieldList().AddOrReplace(AFieldRecord(-1, "Internet", 0, "zebrafield@example")); }); }},
        // A new category: a new name, and a link to it.
        {"zebracat", nullptr, [&] { change([](MRecord& r) { r.AddCategory("Zebracat keepers"); }); }},
        // A category linked before the find, renamed meanwhile: only the names change.
        {"zebrawork", [&] { change([](MRecord& r) { r.AddCategory("Work"); }); },
         [&] { ASSERT_TRUE(other.RenameCategory("Work", "Zebrawork")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        if (c.before) c.before();
        AFindSpec spec = NewListFind(c.word, 0);
        ADBOrderList results;
        AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
        worker.SetRunLength(1);
        ASSERT_TRUE(worker.Start());
        // The detail rows are read while no record counts as looked at yet.
        bool more = true;
        while (more && worker.GetPercent() == 0) more = worker.Step();
        ASSERT_TRUE(more);
        ASSERT_LT(worker.GetPercent(), 100);
        c.meanwhile();
        while (worker.Step()) {
        }
        std::vector<double> found;
        for (int i = 0; i < results.GetCount(); ++i) found.push_back(results.GetAt(i)->m_id);
        EXPECT_NE(std::find(found.begin(), found.end(), young), found.end());
    }
}

TEST_F(FindScanTest, FindNextStopsAtEachMatchAndGoesOnAfterIt) {
    AFindSpec spec;
    spec.SetFindText("smith");
    spec.m_fieldCode = 4;
    spec.m_flags |= AFindSpec::kEntireDatabase | AFindSpec::kFindNext;
    spec.m_resumeListPos = -1;
    std::vector<std::pair<int, double>> walked;
    for (int i = 0; i < 10; ++i) {
        ADBOrderList results;
        AFindWorker worker(*view->GetListDatabase(), view->GetListBox(), spec, results);
        worker.SetRunLength(3);
        if (worker.Start()) {
            while (worker.Step()) {
            }
        }
        if (!worker.FoundNext()) break;
        ASSERT_EQ(results.GetCount(), 1);
        walked.emplace_back(results.GetAt(0)->m_key2, results.GetAt(0)->m_id);
        EXPECT_EQ(spec.m_resumeListPos, walked.back().first + 1);
    }
    spec.m_flags &= static_cast<uint16_t>(~AFindSpec::kFindNext);
    EXPECT_EQ(walked, EveryRecord(spec));
}

// A match is read whole once, from where the scan of its stored fields saw it: the List's
// cursor ends on the record a Find Next found, at its position, in either order, and the next
// Find Next goes on after it.
TEST_F(FindScanTest, FindNextLeavesTheCursorOnTheRecordItFound) {
    ADatabase& db = *view->GetListDatabase();
    struct Case {
        const char* text;
        int32_t code;
    } cases[] = {{"smith", 4}, {"smith", 7}, {"smith", 23}, {"quartz", 18}};
    for (bool ascending : {true, false}) {
        doc->SetIndexListView(0, ascending);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(c.code) + (ascending ? "" : ", descending"));
            AFindSpec spec;
            spec.SetFindText(c.text);
            spec.m_fieldCode = c.code;
            spec.m_flags |= AFindSpec::kEntireDatabase | AFindSpec::kFindNext;
            spec.m_resumeListPos = -1;
            std::vector<std::pair<int, double>> walked;
            for (int i = 0; i < 10; ++i) {
                ADBOrderList results;
                AFindWorker worker(db, view->GetListBox(), spec, results);
                worker.SetRunLength(4);
                if (worker.Start()) {
                    while (worker.Step()) {
                    }
                }
                if (!worker.FoundNext()) break;
                ASSERT_EQ(results.GetCount(), 1);
                const int where = results.GetAt(0)->m_key2;
                const double id = results.GetAt(0)->m_id;
                walked.emplace_back(where, id);
                EXPECT_EQ(db.GetCurrentId(), id);
                EXPECT_EQ(db.GetPosition(), static_cast<uint32_t>(where + 1));
                // The BLOBs read next are the found record's.
                MRecord r;
                ASSERT_TRUE(db.ReadAddresses(r));
                MRecord whole;
                ASSERT_TRUE(db.ReadRecord(whole, id));
                EXPECT_STREQ(r.GetCity(1), whole.GetCity(1));
            }
            spec.m_flags &= static_cast<uint16_t>(~AFindSpec::kFindNext);
            const auto expected = EveryRecord(spec);
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(walked, expected);
        }
    }
}

// The server's record commands, list commands and find over the real document and List view.
class DdeAdapterTest : public FindWorkerTest {
protected:
    void SetUp() override {
        FindWorkerTest::SetUp();
        InstallImportFieldTable();
        adapter = std::make_unique<ADdeListViewAdapter>(*view);
        frame.list = adapter.get();
        ASSERT_TRUE(server.Initiate("client", "ORLOTVN", "ORLOTVN"));
    }
    void TearDown() override {
        SetDdeLayoutMerge(nullptr);
        frame.list = nullptr;
        adapter.reset();
        FindWorkerTest::TearDown();
    }
    bool Exec(const char* text) { return server.Execute("client", text).positive; }
    std::string Ask(const char* item) {
        ADdeRequestResult r = server.Request("client", item);
        return r.hasData ? r.text.ToStdString() : "<none>";
    }

    std::unique_ptr<ADdeListViewAdapter> adapter;
    ListOnlyDdeFrame frame;
    ADdeServer server{frame};
};

TEST_F(DdeAdapterTest, FindMakesANewListThatTheMovesAndCountsSee) {
    EXPECT_EQ(Ask("[GETCOUNT(ALL)]"), "8");
    ASSERT_TRUE(Exec("[FIND(er,N,N,Last Name,D,N,Y)]"));
    EXPECT_EQ(view->GetListType(), kListResorted);
    EXPECT_EQ(Rows(), (Names{"Baker", "Miller", "Zimmer"}));
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Ask("[GETCOUNT(]"), "3");
    EXPECT_EQ(Ask("[GETCOUNT(ALL)]"), "8");
    EXPECT_TRUE(Exec("[MOVELAST(]"));
    EXPECT_EQ(server.GetPosition(), 3);
    EXPECT_FALSE(Exec("[MOVENEXT(]"));
    // A search that finds nothing still ran to its end; the list stays as it was without "Y".
    EXPECT_TRUE(Exec("[FIND(qq,N,N,Last Name,C)]"));
    EXPECT_EQ(Rows(), (Names{"Baker", "Miller", "Zimmer"}));
    EXPECT_EQ(Ask("[GETCATEGORYCOUNT(]"), "3");
    EXPECT_EQ(Ask("[GETCATEGORYTEXT(2)]"), "C");
    // Layouts are filled by the printing layer once the program installs it.
    EXPECT_EQ(Ask("[FORMATLAYOUT([LAST])]"), "<none>");
    SetDdeLayoutMerge([](ADatabase& db, MRecord& record, const char* layout, int size, MString& out) {
        return MergeLayoutText(&db, out, size, record, layout) == 1;
    });
    EXPECT_EQ(Ask("[FORMATLAYOUT([FIRST] [LAST])]"), "Zoe Zimmer");
    EXPECT_TRUE(Exec("[MOVEFIRST(]"));
    EXPECT_EQ(Ask("[FORMATLAYOUT([FIRST] [LAST])]"), "Bob Baker");
}

// A script formats the record of the entry its moves reached, also on a Rolodex page (where a
// print run of all records would walk the whole database) and never a category's caption row.
TEST_F(DdeAdapterTest, LayoutsFillTheRecordOfTheEntryAtThePosition) {
    SetDdeLayoutMerge([](ADatabase& db, MRecord& record, const char* layout, int size, MString& out) {
        return MergeLayoutText(&db, out, size, record, layout) == 1;
    });
    SetDatabaseInt(kListViewType, kListRolodex);
    SetDatabaseString(kListViewChar, "M");
    doc->ReloadListView(kHintListChanged);
    ASSERT_EQ(Rows(), (Names{"Miller", "Morris"}));
    ASSERT_TRUE(Exec("[MOVE(2)]"));
    EXPECT_EQ(Ask("[FORMATLAYOUT([LAST])]"), "Morris");
    ASSERT_TRUE(Exec("[MOVEPREV(]"));
    EXPECT_EQ(Ask("[FORMATLAYOUT([LAST])]"), "Miller");
    // In a category list a caption row holds no record.
    MStringArray chosen;
    chosen.FindOrAddString("A", false);
    doc->SetCategoryListView(0, chosen);  // [A] Adams Baker; the position stays on entry 1
    EXPECT_EQ(Ask("[FORMATLAYOUT([LAST])]"), "<none>");
    ASSERT_TRUE(Exec("[MOVE(1)]"));
    EXPECT_EQ(Ask("[FORMATLAYOUT([LAST])]"), "Adams");
}

// A layout's result holds 4,095 characters, not bytes: a note of 3,000 Cyrillic letters (6,000
// bytes) reaches the script whole.
TEST_F(DdeAdapterTest, ALayoutsResultIsCountedInCharacters) {
    SetDdeLayoutMerge([](ADatabase& db, MRecord& record, const char* layout, int size, MString& out) {
        return MergeLayoutText(&db, out, size, record, layout) == 1;
    });
    std::string note;
    for (int i = 0; i < 3000; ++i) note += "Ж";
    ChangeContact("Adams", [&](MRecord& r) { r.SetFirstNote(note.c_str()); });
    ASSERT_TRUE(Exec("[MOVE(2)]"));
    ASSERT_EQ(Ask("[FORMATLAYOUT([LAST])]"), "Adams");
    EXPECT_EQ(Ask("[FORMATLAYOUT([FIRST NOTE])]"), note);
}

TEST_F(DdeAdapterTest, PasteLayoutsAreListedReadAndFilled) {
    theIniFile.WriteString("Paste Filters", "0", "Letter");
    theIniFile.WriteString("Paste Filters-Letter", "0", "[FIRST] [LAST]");
    theIniFile.WriteString("Paste Filters-Letter", "1", "\xFE[COMPANY]");
    SetDdeLayoutMerge([](ADatabase& db, MRecord& record, const char* layout, int size, MString& out) {
        return MergeLayoutText(&db, out, size, record, layout) == 1;
    });
    EXPECT_EQ(Ask("[GETFILTERCOUNT("), "1");
    EXPECT_EQ(Ask("[GETFILTER(0)]"), "Letter");
    EXPECT_EQ(Ask("[GETFILTER(1)]"), "<none>");
    EXPECT_EQ(Ask("[GETFILTERLAYOUT(Letter)]"), "[FIRST] [LAST]\r\n\t[COMPANY]");
    ASSERT_TRUE(Exec("[MOVEFIRST(]"));
    ASSERT_TRUE(Exec(("[MOVE(" + std::to_string(RowOf("Baker")) + ")]").c_str()));
    EXPECT_EQ(Ask("[FORMATFILTER(Letter)]"), "Bob Baker\r\n\t");
    // A layout that does not exist has no text and formats nothing.
    EXPECT_EQ(Ask("[GETFILTERLAYOUT(Memo)]"), "<none>");
    EXPECT_EQ(Ask("[FORMATFILTER(Memo)]"), "<none>");
}

TEST_F(DdeAdapterTest, EditUpdateAddAndDeleteGoThroughTheDocument) {
    ADatabase& db = *view->GetListDatabase();
    ASSERT_TRUE(Exec("[MOVEFIRST(]"));
    const int row = RowOf("Adams");
    if (row > 0) {
        ASSERT_TRUE(Exec(("[MOVE(" + std::to_string(row) + ")]").c_str()));
    }
    const double adams = ids["Adams"];
    ASSERT_TRUE(Exec("[EDIT(]"));
    // The lock is this List view's: a second record access is refused.
    {
        ADatabase other(*doc->GetFileSet());
        ASSERT_TRUE(other.Open());
        EXPECT_FALSE(other.LockRecord(adams));
    }
    ASSERT_TRUE(Exec("[SET(City,\"Springfield, IL\")]"));
    ASSERT_TRUE(Exec("[UPDATE(]"));
    MRecord stored;
    ASSERT_TRUE(db.ReadRecord(stored, adams));
    EXPECT_STREQ(stored.GetCity(0), "Springfield, IL");
    EXPECT_FALSE(db.IsLocked());

    ASSERT_TRUE(Exec("[ADDNEW]"));
    ASSERT_TRUE(Exec("[SET(Last,Quinn)]"));
    ASSERT_TRUE(Exec("[UPDATE(]"));
    EXPECT_EQ(Ask("[GETCOUNT(ALL)]"), "9");
    EXPECT_EQ(Ask("[GETCOUNT(]"), "9");  // the List window shows the new record

    ASSERT_TRUE(Exec("[MOVEFIRST(]"));
    ASSERT_TRUE(Exec("[DELETE(]"));
    EXPECT_EQ(Ask("[GETCOUNT(ALL)]"), "8");
}

}  // namespace
