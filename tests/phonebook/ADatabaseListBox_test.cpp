// The rows of the List window without a window: tagged rows, caption groups, selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "phonebook/ADatabaseListBox.h"
#include "platform/ScriptedServices.h"

namespace {

// Tests the rows of ADatabaseListBox with no window and no database attached: rows come from
// hand-made order lists or bare position ranges, and their kind, id, selection, caret and top row
// are read back. AddId and Captions build the input. The selection tests run each change on the
// list and on a plain model of flags, then compare the two. The last test needs no model: it holds
// two equally built lists against each other, one losing its rows singly and one in a single call.
void AddId(ADBOrderList& list, int group, double id) { list.Add(ADBOrderRecord(group, 0, id)); }

void Captions(MStringArray& out, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        auto* s = new MString(n);
        out.Add(s);
        // The reference from new is given up once the array has the string, so from here on the
        // array alone keeps it alive.
        s->Release();
    }
}

// A record's group number is the index of the caption it stands under. Groups 1 and 3 have records
// here, so c0, c2 and c4 stand with nothing below them, and five captions with three records make
// eight rows.
TEST(ListBoxRowsTest, EveryCaptionShowsAlsoOfEmptyGroups) {
    ADatabaseListBox list;
    ADBOrderList records;
    AddId(records, 1, 10);
    AddId(records, 1, 11);
    AddId(records, 3, 30);
    MStringArray captions;
    Captions(captions, {"c0", "c1", "c2", "c3", "c4"});
    ASSERT_TRUE(list.FillFromOrderList(&captions, records));
    std::vector<std::string> shown;
    for (int i = 0; i < list.GetRowCount(); ++i) {
        shown.push_back(list.IsCaption(i) ? list.GetCaptionText(i).ToStdString()
                                          : std::to_string(static_cast<int>(list.GetItemRecordId(i))));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"c0", "c1", "10", "11", "c2", "c3", "30", "c4"}));
    // The flag asks for records only: 8 rows with captions counted, 3 without.
    EXPECT_EQ(list.GetItemCount(false), 8);
    EXPECT_EQ(list.GetItemCount(true), 3);
    // With captions the indent is 8; the plain position list further down expects 2.
    EXPECT_EQ(list.GetTextIndent(), 8);
}

TEST(ListBoxRowsTest, IdsNeverPassForCaptionsOrPlaceholders) {
    // Ids that a 32-bit row value would have confused with a caption (-1 .. -999 after the
    // cast) or with the placeholder value 0x7FFFFFFF, and one beyond 32 bits.
    ADatabaseListBox list;
    ADBOrderList records;
    // Cut to 32 signed bits, 4294967295 would read as -1 and 4294966297 as -999, both in the
    // caption range. 2147483647 is 0x7FFFFFFF itself, and 8589934592 is two to the 33rd, whose low
    // 32 bits are all zero. Each must come back as the exact double.
    const double ids[] = {4294967295.0, 2147483647.0, 4294966297.0, 8589934592.0};
    for (double id : ids) AddId(records, 0, id);
    ASSERT_TRUE(list.FillFromOrderList(nullptr, records));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(list.IsCaption(i));
        EXPECT_EQ(list.GetItemRecordId(i, true), ids[i]);
    }
    // A caption wanted answers its negative value, else 0.
    list.AddGroup("Group", records);
    // AddGroup appends below the four rows already there, so its caption is row 4. As the first
    // caption of the list it has the value -1, and row 99 lies past the end and answers 0 like a
    // row without a record.
    EXPECT_TRUE(list.IsCaption(4));
    EXPECT_EQ(list.GetItemRecordId(4, true), -1.0);
    EXPECT_EQ(list.GetItemRecordId(4, false), 0.0);
    EXPECT_EQ(list.GetItemRecordId(99, true), 0.0);
}

TEST(ListBoxRowsTest, UnresolvedRowsWithoutADatabaseHoldNoRecord) {
    ADatabaseListBox list;
    // The arguments are the base position and the number of rows. Such rows hold no id of their
    // own until they are resolved.
    ASSERT_TRUE(list.FillPositions(5, 3));
    EXPECT_EQ(list.GetRowCount(), 3);
    EXPECT_EQ(list.GetPositionBase(), 5);
    EXPECT_EQ(list.GetTextIndent(), 2);
    for (int i = 0; i < 3; ++i) {
        // The kind is read before the id is asked for, so it is the state the fill left.
        EXPECT_EQ(list.GetRow(i)->kind, AListRow::kUnresolved);
        EXPECT_EQ(list.GetItemRecordId(i, true), 0.0);
    }
    MString t1, t2, t3;
    list.GetRowTexts(0, t1, t2, t3);
    EXPECT_TRUE(t1.IsEmpty());
}

TEST(ListBoxRowsTest, SelectedCountDropsCaptionSelections) {
    ADatabaseListBox list;
    ADBOrderList records;
    AddId(records, 0, 1);
    AddId(records, 0, 2);
    list.AddGroup("A", records);
    // Row -1 addresses every row, the caption included, yet only the two records may count.
    list.SetSel(-1, true);
    EXPECT_EQ(list.GetSelectedCount(), 2);
    // This look comes after the count on purpose: counting is what drops a selected caption, so
    // the order of these checks matters.
    EXPECT_FALSE(list.GetSel(0));
    EXPECT_EQ(list.GetSelectedRow(0), 1);
    list.SetSel(1, false);
    EXPECT_EQ(list.GetSelectedCount(), 1);
}

TEST(ListBoxRowsTest, DeletingRowsKeepsCaptionsCaretAndTopInPlace) {
    ADatabaseListBox list;
    ADBOrderList a, b;
    AddId(a, 0, 1);
    AddId(b, 0, 2);
    AddId(b, 0, 3);
    list.AddGroup("A", a);
    list.AddGroup("B", b);  // rows: [A] 1 [B] 2 3
    list.SetCaretIndex(4);
    list.SetTopIndex(3);
    list.DeleteRow(1);
    EXPECT_EQ(list.GetItemCount(true), 2);
    EXPECT_TRUE(list.IsCaption(1));
    // Row 1 lay above both caret and top row, so each moves up by one, 4 to 3 and 3 to 2, and
    // stays on the record it was on.
    EXPECT_EQ(list.GetCaretIndex(), 3);
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_EQ(list.GetCaptionText(1).ToStdString(), "B");
    list.DeleteRow(3);
    // Here the caret's own row goes, and it was the last one. The caret steps back to the new last
    // row, 2.
    EXPECT_EQ(list.GetCaretIndex(), 2);
}

// The selection as a plain list of flags beside the list's own, through a run of selects,
// toggles, select-all, clear-all and deletes at and around the 64-row word edges of the
// selection bitmap: every row's state, the count and the n-th selected row must agree.
struct ListSelectionModel {
    // Both vectors run parallel, one entry per row of the list, so a row deleted from the list
    // must be erased from both.
    std::vector<bool> selected;
    std::vector<bool> caption;
    int Count() const {
        int n = 0;
        for (size_t i = 0; i < selected.size(); ++i) n += selected[i] && !caption[i];
        return n;
    }
};

// Changes the model as well as reading it, which is why it takes it by plain reference. The ASSERT
// macros need a function returning void, and a failure leaves only this function. The step text
// tells which change broke the agreement.
void ExpectSameSelection(ADatabaseListBox& list, ListSelectionModel& model, const std::string& step) {
    ASSERT_EQ(list.GetRowCount(), static_cast<int>(model.selected.size())) << step;
    // Counting drops caption selections in both.
    for (size_t i = 0; i < model.caption.size(); ++i)
        if (model.caption[i]) model.selected[i] = false;
    // Must come before the rows are compared: the count clears selected captions in the list, as
    // the loop above did in the model.
    ASSERT_EQ(list.GetSelectedCount(), model.Count()) << step;
    int nth = 0;
    for (int i = 0; i < list.GetRowCount(); ++i) {
        ASSERT_EQ(list.GetSel(i), static_cast<bool>(model.selected[static_cast<size_t>(i)])) << step << " row " << i;
        ASSERT_EQ(list.IsCaption(i), static_cast<bool>(model.caption[static_cast<size_t>(i)])) << step << " row " << i;
        if (model.selected[static_cast<size_t>(i)]) {
            ASSERT_EQ(list.GetSelectedRow(nth++), i) << step;
        }
    }
    // One past the last selected row there is no further one, and the answer is -1.
    ASSERT_EQ(list.GetSelectedRow(nth), -1) << step;
}

TEST(ListBoxSelectionTest, CountAndRowsFollowSelectsTogglesAndDeletes) {
    struct Case {
        const char* name;
        int rows;
        bool groups;  // caption rows among the records
    };
    // 64 rows fill exactly one word of the bitmap, 300 span several, and 70000 go beyond what 16
    // bits can number.
    const Case cases[] = {{"positions", 300, false}, {"groups", 300, true}, {"one word", 64, false},
                          {"large positions", 70000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADatabaseListBox list;
        ListSelectionModel model;
        if (c.groups) {
            // Groups of 50 records under a caption: the list grows row by row.
            for (int g = 0; list.GetRowCount() < c.rows; ++g) {
                ADBOrderList records;
                for (int i = 0; i < 50; ++i) AddId(records, 0, g * 100 + i + 1);
                // Each group adds 51 rows, so the loop ends after six groups with 306 rows, not
                // 300.
                ASSERT_TRUE(list.AddGroup(("G" + std::to_string(g)).c_str(), records));
                model.caption.push_back(true);
                model.caption.insert(model.caption.end(), 50, false);
            }
        } else {
            ASSERT_TRUE(list.FillPositions(0, c.rows));
            model.caption.assign(static_cast<size_t>(c.rows), false);
        }
        model.selected.assign(model.caption.size(), false);
        ExpectSameSelection(list, model, "filled");

        // The fixed seed gives the same rows on every run, so a failure can be repeated.
        std::mt19937 random(7);
        auto row = [&] { return static_cast<int>(random() % static_cast<unsigned>(list.GetRowCount())); };
        for (int i = 0; i < 200; ++i) {
            const int r = row();
            // The new state is taken from the list itself and the model flips its own flag, so an
            // earlier disagreement is carried on to the next comparison.
            list.SetSel(r, !list.GetSel(r));
            model.selected[static_cast<size_t>(r)] = !model.selected[static_cast<size_t>(r)];
        }
        ExpectSameSelection(list, model, "toggled");
        list.SetSel(5, true);
        list.SetSel(5, true);  // selecting twice counts once
        model.selected[5] = true;
        ExpectSameSelection(list, model, "selected twice");

        // Deletes at the word edges, with the rows around them selected or not.
        for (int r : {130, 128, 127, 64, 63, 0}) {
            // The 64-row list skips the first four numbers and loses only rows 63 and 0.
            if (r >= list.GetRowCount()) continue;
            list.DeleteRow(r);
            model.selected.erase(model.selected.begin() + r);
            model.caption.erase(model.caption.begin() + r);
            ExpectSameSelection(list, model, "deleted " + std::to_string(r));
        }
        list.DeleteRow(list.GetRowCount() - 1);
        model.selected.pop_back();
        model.caption.pop_back();
        ExpectSameSelection(list, model, "deleted last");

        list.SetSel(-1, true);
        model.selected.assign(model.selected.size(), true);
        ExpectSameSelection(list, model, "select all");
        // One selected row leaves a full selection: the count must fall by one and the rows behind
        // it stay selected as they move up.
        list.DeleteRow(3);
        model.selected.erase(model.selected.begin() + 3);
        model.caption.erase(model.caption.begin() + 3);
        ExpectSameSelection(list, model, "select all, deleted");
        // The end is taken from the present row count. In the 64-row case 60 rows are left by now,
        // so only 0, 1 and 59 exist, while 63, 64, -1 and 60 are outside. For SetSel -1 means
        // every row; SelectRows must pass over it.
        const std::vector<int> some = {0, 1, 63, 64, list.GetRowCount() - 1, -1, list.GetRowCount()};
        list.SetSel(-1, false);
        list.SelectRows(some);
        model.selected.assign(model.selected.size(), false);
        for (int r : some)
            if (r >= 0 && r < static_cast<int>(model.selected.size())) model.selected[static_cast<size_t>(r)] = true;
        ExpectSameSelection(list, model, "rows selected");
        list.SetSel(-1, false);
        model.selected.assign(model.selected.size(), false);
        ExpectSameSelection(list, model, "cleared");
        // A refill starts with nothing selected.
        ASSERT_TRUE(list.FillPositions(0, 10));
        EXPECT_EQ(list.GetSelectedCount(), 0);
        list.SetSel(-1, true);
        EXPECT_EQ(list.GetSelectedCount(), 10);
        EXPECT_EQ(list.GetSelectedRow(9), 9);
        EXPECT_EQ(list.GetSelectedRow(10), -1);
    }
}

TEST(ListBoxRowsTest, RowsKeepTheirValuesAsTheTableGrowsAndShrinks) {
    // Enough rows that the table moves to larger blocks several times, then deletes from the
    // front, the middle and the end: every row keeps its id and kind.
    ADatabaseListBox list;
    std::vector<double> ids;
    std::vector<bool> caption;
    for (int g = 0; g < 40; ++g) {
        ADBOrderList records;
        for (int i = 0; i < 1000; ++i) {
            // The half shows that ids are kept as doubles: any passage through an integer would
            // lose it.
            const double id = 1e6 * g + i + 0.5;
            AddId(records, 0, id);
        }
        ASSERT_TRUE(list.AddGroup("G", records));
        // Only holds the caption's place, so that ids and rows keep the same index; the check at
        // the end compares no id for captions.
        ids.push_back(-1.0 - g);
        caption.push_back(true);
        for (int i = 0; i < 1000; ++i) {
            ids.push_back(1e6 * g + i + 0.5);
            caption.push_back(false);
        }
    }
    // The table starts with 40 times 1001, that is 40040 rows. Row 20000 is named twice to take
    // two neighbours, as the next row moves into the gap, and -1 stands for whatever row is last
    // by then. 40035 rows remain.
    for (int r : {0, 20000, 20000, 39999, -1}) {
        if (r < 0) r = static_cast<int>(ids.size()) - 1;  // the last row
        list.DeleteRow(r);
        ids.erase(ids.begin() + r);
        caption.erase(caption.begin() + r);
    }
    ASSERT_EQ(list.GetRowCount(), static_cast<int>(ids.size()));
    for (int i = 0; i < list.GetRowCount(); ++i) {
        const size_t at = static_cast<size_t>(i);
        ASSERT_EQ(list.IsCaption(i), static_cast<bool>(caption[at])) << i;
        if (!caption[at]) {
            ASSERT_EQ(list.GetItemRecordId(i), ids[at]) << i;
        }
    }
}


TEST(ListBoxRowsTest, RowsRemovedTogetherEndAsRemovedOneByOneFromTheLast) {
    // Two lists alike: caption groups, scattered selection, caret and top row; one loses a set of
    // rows one by one from the last (as a deletion run used to), the other all at once.
    struct Case {
        const char* name;
        std::vector<int> rows;
    };
    // Every list has 306 rows with captions at 0, 51, 102, 153, 204 and 255. The second case thus
    // removes the caret row 153 and the top row 102, both captions. In the last case twelve
    // entries come down to nine rows, as 2 stands twice and -1 and 1000 are outside.
    const Case cases[] = {
        {"scattered", {0, 5, 63, 64, 65, 127, 128, 200, 299}},
        {"the caret, the top row and captions", {51, 100, 102, 150, 153, 204}},
        {"a run to the end", {250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266,
                              267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283,
                              284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300,
                              301, 302, 303, 304, 305}},
        {"every second row, unordered, twice and outside", {300, 2, 4, 2, -1, 1000, 6, 8, 10, 12, 14, 16}},
    };
    auto make = [](ADatabaseListBox& list) {
        for (int g = 0; g < 6; ++g) {
            ADBOrderList records;
            for (int i = 0; i < 50; ++i) AddId(records, 0, g * 100 + i + 1);
            ASSERT_TRUE(list.AddGroup(("G" + std::to_string(g)).c_str(), records));
        }
        // The seed is made anew on each call, so both lists get the same selection. Captions may
        // be among the rows drawn.
        std::mt19937 random(11);
        for (int i = 0; i < 120; ++i) list.SetSel(static_cast<int>(random() % 306u), true);
        list.SetCaretIndex(153);
        list.SetTopIndex(102);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADatabaseListBox one, all;
        make(one);
        make(all);
        std::vector<int> desc;
        for (int r : c.rows)
            if (r >= 0 && r < one.GetRowCount()) desc.push_back(r);
        // DeleteRow gets only rows that exist, each once, while DeleteRows below gets the raw
        // numbers and has to sort out order, repeats and outsiders itself.
        std::sort(desc.begin(), desc.end());
        desc.erase(std::unique(desc.begin(), desc.end()), desc.end());
        // From the last row to the first, so that a deletion never shifts a row still to be
        // deleted.
        for (auto it = desc.rbegin(); it != desc.rend(); ++it) one.DeleteRow(*it);
        all.DeleteRows(c.rows);
        ASSERT_EQ(all.GetRowCount(), one.GetRowCount());
        // Asked of both lists before their rows are compared, so that selected captions have been
        // dropped in both.
        EXPECT_EQ(all.GetSelectedCount(), one.GetSelectedCount());
        EXPECT_EQ(all.GetItemCount(true), one.GetItemCount(true));
        EXPECT_EQ(all.GetCaretIndex(), one.GetCaretIndex());
        EXPECT_EQ(all.GetTopIndex(), one.GetTopIndex());
        for (int i = 0; i < one.GetRowCount(); ++i) {
            ASSERT_EQ(all.IsCaption(i), one.IsCaption(i)) << i;
            ASSERT_EQ(all.GetSel(i), one.GetSel(i)) << i;
            ASSERT_EQ(all.GetItemRecordId(i, true), one.GetItemRecordId(i, true)) << i;
            ASSERT_EQ(all.GetCaptionText(i).ToStdString(), one.GetCaptionText(i).ToStdString()) << i;
        }
    }
}

}  // namespace
