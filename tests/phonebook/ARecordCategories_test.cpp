// The Record window's Categories button: the picker gets the database's names and the record's
// lines, and what it chooses becomes the record's categories when the record is saved.
#include <gtest/gtest.h>

#include "tests/phonebook/RecordViewTestSupport.h"

namespace {

class PickingHost : public rvtest::TestHost {
public:
    bool CanChooseCategories() override { return true; }
    bool ChooseCategories(const std::vector<std::string>& all, std::vector<std::string>& chosen) override {
        offeredAll = all;
        offeredChosen = chosen;
        if (!answer) return false;
        chosen = *answer;
        return true;
    }
    std::vector<std::string> offeredAll, offeredChosen;
    std::optional<std::vector<std::string>> answer;
};

TEST_F(RecordViewTest, CategoriesButtonChoosesTheRecordsCategories) {
    PickingHost picking;
    view.SetHost(&picking);
    view.BindDocument(doc.get());
    // The lines' blanks go before the picker sees them.
    view.OnControlText(IDC_REC_CATEGORIES, "  WORK \r\n\r\nGONE\r\n");
    // Cancel changes nothing.
    view.OnButton(IDC_REC_CATEGORIES_BUTTON);
    EXPECT_EQ(picking.offeredAll, (std::vector<std::string>{"WORK"}));
    EXPECT_EQ(picking.offeredChosen, (std::vector<std::string>{"WORK", "GONE"}));
    picking.answer = std::vector<std::string>{"GOLF", "WORK"};
    view.OnButton(IDC_REC_CATEGORIES_BUTTON);
    EXPECT_EQ(std::string(view.GetPage().GetText(IDC_REC_CATEGORIES).GetText()), "GOLF\r\nWORK\r\n");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(view.GetRecord().GetId());
    ASSERT_EQ(stored->GetCategoryCount(), 2);
    EXPECT_STREQ(stored->GetCategory(0), "GOLF");
    EXPECT_STREQ(stored->GetCategory(1), "WORK");
    view.SetHost(&host);
}

// Without a picker (no window) the button stays off.
TEST_F(RecordViewTest, CategoriesButtonIsOffWithoutAPicker) {
    view.BindDocument(doc.get());
    const ARecordControl* button = view.GetPage().Find(IDC_REC_CATEGORIES_BUTTON);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->enabled);
}

}  // namespace
