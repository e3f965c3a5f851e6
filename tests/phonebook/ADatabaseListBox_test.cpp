// The rows of the List window without a window: tagged rows, caption groups, selection.
#include <gtest/gtest.h>

#include "database/ADBOrderRecord.h"
#include "phonebook/ADatabaseListBox.h"
#include "platform/ScriptedServices.h"

namespace {

void AddId(ADBOrderList& list, int group, double id) { list.Add(ADBOrderRecord(group, 0, id)); }

void Captions(MStringArray& out, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        auto* s = new MString(n);
        out.Add(s);
        s->Release();
    }
}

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
    EXPECT_EQ(list.GetItemCount(false), 8);
    EXPECT_EQ(list.GetItemCount(true), 3);
    EXPECT_EQ(list.GetTextIndent(), 8);
}

TEST(ListBoxRowsTest, IdsNeverPassForCaptionsOrPlaceholders) {
    // Ids that a 32-bit row value would have confused with a caption (-1 .. -999 after the
    // cast) or with the placeholder value 0x7FFFFFFF, and one beyond 32 bits.
    ADatabaseListBox list;
    ADBOrderList records;
    const double ids[] = {4294967295.0, 2147483647.0, 4294966297.0, 8589934592.0};
    for (double id : ids) AddId(records, 0, id);
    ASSERT_TRUE(list.FillFromOrderList(nullptr, records));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(list.IsCaption(i));
        EXPECT_EQ(list.GetItemRecordId(i, true), ids[i]);
    }
    // A caption wanted answers its negative value, else 0.
    list.AddGroup("Group", records);
    EXPECT_TRUE(list.IsCaption(4));
    EXPECT_EQ(list.GetItemRecordId(4, true), -1.0);
    EXPECT_EQ(list.GetItemRecordId(4, false), 0.0);
    EXPECT_EQ(list.GetItemRecordId(99, true), 0.0);
}

TEST(ListBoxRowsTest, UnresolvedRowsWithoutADatabaseHoldNoRecord) {
    ADatabaseListBox list;
    ASSERT_TRUE(list.FillPositions(5, 3));
    EXPECT_EQ(list.GetRowCount(), 3);
    EXPECT_EQ(list.GetPositionBase(), 5);
    EXPECT_EQ(list.GetTextIndent(), 2);
    for (int i = 0; i < 3; ++i) {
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
    list.SetSel(-1, true);
    EXPECT_EQ(list.GetSelectedCount(), 2);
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
    EXPECT_EQ(list.GetCaretIndex(), 3);
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_EQ(list.GetCaptionText(1).ToStdString(), "B");
    list.DeleteRow(3);
    EXPECT_EQ(list.GetCaretIndex(), 2);
}

}  // namespace
