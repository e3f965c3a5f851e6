/*
 * Looks up a dialog layout by number and by name and checks that its frame size, font, style and
 * controls arrive intact, and that an unknown lookup gives an empty optional.
 */
#include <gtest/gtest.h>

#include "foundation/MDialogTemplate.h"
#include "resources/resource_ids.h"

TEST(MDialogTemplate, ResourceLayoutsKeepFrameFontAndControls) {
    auto t = MDialogTemplate::FromResource(IDD_MESSAGE_DIALOG);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->cx, 195);
    EXPECT_EQ(t->cy, 106);
    EXPECT_TRUE(t->HasFont());
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_EQ(t->faceName, "MS Sans Serif");
    EXPECT_TRUE(t->style & WS_POPUP);
    ASSERT_EQ(t->items.size(), 4u);
    const MDialogItemTemplate* text = t->FindItem(IDC_MESSAGE_TEXT);
    // A miss must end the test here, because the lines below read through the pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->className, "edit");
    EXPECT_EQ(text->x, 30);
    EXPECT_EQ(text->cy, 71);
    // Controls are children and visible unless the layout says otherwise.
    EXPECT_EQ(text->style & (WS_CHILD | WS_VISIBLE | ES_MULTILINE), WS_CHILD | WS_VISIBLE | ES_MULTILINE);
    ASSERT_NE(t->FindItem(ID_HELP), nullptr);
    EXPECT_EQ(t->FindItem(ID_HELP)->text, "&Help");
    // An unknown control id gives a null pointer.
    EXPECT_EQ(t->FindItem(12345), nullptr);
    EXPECT_FALSE(MDialogTemplate::FromResource(-7).has_value());
    EXPECT_TRUE(MDialogTemplate::FromResource("IDD_MESSAGE_DIALOG").has_value());
    EXPECT_FALSE(MDialogTemplate::FromResource("NO_SUCH_LAYOUT").has_value());
}
