/*
 * Drives a toolbar model with bare mouse coordinates and checks the button states and the calls it
 * makes on its sink. The fixture connects the bar to a sink that logs each notice as text, so no
 * real window is needed. A press captures the mouse and posts a select notice; a release over the
 * pressed button then changes a radio or toggle state and fires. Firing ends either as a message
 * sent to a live target window or as a command posted to the owner. The last test checks copying
 * and comparing of a single button record.
 */
#include "foundation/MTBButtonRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the bar asks of its window, as text lines.
class RecordingSink : public MToolBarSink {
public:
    std::vector<std::string> posts;   // "select <id> <code>" and "command <id>"
    std::vector<std::string> sends;   // "<message> <wParam> <lParam>"
    std::vector<int> hints;
    bool captured = false;
    // The one pointer that IsTargetWindow accepts. Setting it back to null makes a target the bar
    // still remembers look closed.
    void* liveTarget = nullptr;

    // Repaint requests are dropped here; the tests read the pressed and checked state from the
    // buttons themselves.
    void InvalidateButton(int, bool) override {}
    void CaptureMouse(bool capture) override { captured = capture; }
    void PostSelect(uint16_t id, int code) override {
        posts.push_back("select " + std::to_string(id) + " " + std::to_string(code));
    }
    void ShowHint(uint16_t id) override { hints.push_back(id); }
    bool IsTargetWindow(void* target) override { return target == liveTarget; }
    void SendToTarget(void*, uint32_t m, uint32_t w, uint32_t l) override {
        sends.push_back(std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
    }
    void PostCommandToOwner(uint16_t id) override { posts.push_back("command " + std::to_string(id)); }
    // Select notices and commands share one list in the order they came, so this keeps only the
    // commands, the sign that a click really fired.
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const auto& p : posts)
            if (p.rfind("command", 0) == 0) out.push_back(p);
        return out;
    }
};

// Buttons 20 x 16 pixels, separators 6, margin 2: the first button spans x 0..19.
class ToolBarTest : public testing::Test {
protected:
    // Runs once both members are constructed, so the bar receives a finished sink.
    ToolBarTest() : bar(20, 16, 6, 2) { bar.SetSink(&sink); }
    void Click(int x, int y) {
        bar.LButtonDown(x, y);
        bar.LButtonUp(x, y);
    }
    // Takes the middle of the button to stay clear of the border column two neighbours share: for
    // buttons at 0 to 20 and 19 to 39 it gives 10 and 29.
    int Cx(int index) const {
        const MTBRect& r = bar.GetButton(index)->rect;
        return (r.left + r.right) / 2;
    }
    MToolBarButtons bar;
    RecordingSink sink;
};

TEST_F(ToolBarTest, LayoutSharesBorderColumnsAndSeparatorsTakeTheirOwnWidth) {
    bar.AddIconButton(100, 1, nullptr, 0, 0, 0, 0);
    bar.AddIconButton(101, 2, nullptr, 0, 0, 0, 0);
    bar.AddSeparator();
    bar.AddTextButton("A", 3, nullptr, 0, 0, 0, 0);
    bar.NewRow();
    bar.AddIconButton(-1, 0, nullptr, 0, 0, 0, 0);  // icon id -1: a separator
    bar.AddCharButton('B', 4, nullptr, 0, 0, 0, 0);

    // Right and bottom edges are exclusive. The second button starts at 19, one column inside the
    // first, while the button after the separator starts at 44, exactly where the separator ends.
    EXPECT_EQ(bar.GetButton(0)->rect, (MTBRect{0, 2, 20, 18}));
    EXPECT_EQ(bar.GetButton(1)->rect, (MTBRect{19, 2, 39, 18}));
    EXPECT_EQ(bar.GetButton(2)->rect, (MTBRect{38, 2, 44, 18}));
    EXPECT_EQ(bar.GetButton(3)->rect, (MTBRect{44, 2, 64, 18}));
    EXPECT_EQ(bar.GetButton(4)->kind, kTBKindSeparator);
    EXPECT_EQ(bar.GetButton(4)->rect, (MTBRect{0, 19, 6, 35}));
    EXPECT_STREQ(bar.GetButton(5)->text.GetText(), "B");

    // The shared column belongs to the left button; separators are never found.
    int index = -1;
    ASSERT_TRUE(bar.FindButtonAt(19, 5, &index, nullptr));
    EXPECT_EQ(index, 0);
    // 40 lies inside the separator, which covers 38 to 43.
    EXPECT_FALSE(bar.FindButtonAt(40, 5, &index, nullptr));
}

TEST_F(ToolBarTest, PressMoveOutAndBackTogglesTheDrawnStateAndReleaseOutsideFiresNothing) {
    bar.AddIconButton(100, 7, nullptr, 0, 0, 0, 0);
    bar.LButtonDown(5, 5);
    EXPECT_TRUE(sink.captured);
    EXPECT_TRUE(bar.GetButton(0)->IsPressed());
    bar.MouseMove(50, 5);
    EXPECT_FALSE(bar.GetButton(0)->IsPressed());
    bar.MouseMove(6, 5);
    EXPECT_TRUE(bar.GetButton(0)->IsPressed());
    bar.MouseMove(60, 5);
    bar.LButtonUp(60, 5);
    EXPECT_FALSE(sink.captured);
    // Comparing the whole state, not just the pressed bit, shows that the cancelled click left
    // nothing else set.
    EXPECT_EQ(bar.GetButton(0)->state, kTBStateEnabled);
    EXPECT_TRUE(sink.Commands().empty());
    // The notice carries the command id and then a code, 7 for a press and 8 for hovering. It is
    // posted on the press, so it exists even though the click never fired.
    EXPECT_EQ(sink.posts.front(), "select 7 7");

    Click(5, 5);
    EXPECT_EQ(sink.Commands(), std::vector<std::string>{"command 7"});
}

TEST_F(ToolBarTest, RadioGroupChecksOneAndFiresOnlyOnChange) {
    bar.AddIconButton(100, 1, nullptr, 0, 0, 0, kTBStyleRadio);
    bar.AddIconButton(101, 2, nullptr, 0, 0, 0, kTBStyleRadio);
    Click(Cx(0), 5);
    Click(Cx(0), 5);  // already checked: no command
    EXPECT_EQ(sink.Commands(), std::vector<std::string>{"command 1"});
    Click(Cx(1), 5);
    EXPECT_FALSE(bar.GetButton(0)->IsChecked());
    EXPECT_TRUE(bar.GetButton(1)->IsChecked());
    EXPECT_EQ(sink.Commands(), (std::vector<std::string>{"command 1", "command 2"}));

    // Takes the first and last command id of the group, then the id to check; the other button is
    // cleared without any click.
    bar.CheckRadioButton(1, 2, 1);
    EXPECT_TRUE(bar.GetButton(0)->IsChecked());
    EXPECT_FALSE(bar.GetButton(1)->IsChecked());
}

TEST_F(ToolBarTest, ToggleFlipsAndRightButtonChecksWithoutFiring) {
    bar.AddIconButton(100, 1, nullptr, 0, 0, 0, kTBStyleToggle | kTBStyleRight);
    bar.AddIconButton(101, 2, nullptr, 0, 0, 0, kTBStyleToggle);
    Click(Cx(0), 5);
    EXPECT_TRUE(bar.GetButton(0)->IsChecked());
    Click(Cx(0), 5);
    EXPECT_FALSE(bar.GetButton(0)->IsChecked());
    EXPECT_EQ(sink.Commands().size(), 2u);

    bar.RButtonDown(Cx(0), 5);
    bar.RButtonUp(Cx(0), 5);
    // The left clicks left the button unchecked, so the right click turns it on, while the command
    // count stays at 2.
    EXPECT_TRUE(bar.GetButton(0)->IsChecked());
    EXPECT_EQ(sink.Commands().size(), 2u);
    // Without the right-button style the right button does nothing.
    bar.RButtonDown(Cx(1), 5);
    EXPECT_FALSE(bar.GetButton(1)->IsPressed());
}

TEST_F(ToolBarTest, DisabledButtonReportsThePressButNeitherPressesNorFires) {
    bar.AddIconButton(100, 9, nullptr, 0, 0, 0, 0);
    bar.EnableButton(9, false);
    Click(5, 5);
    EXPECT_FALSE(bar.GetButton(0)->IsPressed());
    // The full list is compared: the press is reported once and the release adds nothing.
    EXPECT_EQ(sink.posts, std::vector<std::string>{"select 9 7"});
}

TEST_F(ToolBarTest, ClickSendsTheButtonMessageToALiveTargetElseCommandsTheOwner) {
    int window = 0;
    // The character K has the code 75, the same number as the command id, so the 75 in the message
    // sent below fits both.
    bar.AddCharButton('K', 75, nullptr, kWmChar, 'K', 1, 0);
    bar.AddIconButton(100, 76, nullptr, 0, 0, 0, 0);
    Click(Cx(0), 5);
    EXPECT_EQ(sink.Commands(), std::vector<std::string>{"command 75"});

    bar.SetTargetWindow(&window);
    sink.liveTarget = &window;
    Click(Cx(0), 5);
    Click(Cx(1), 5);
    // The first button sends its own message, 258. The second was given message 0 and falls back
    // to 273, WM_COMMAND, with its id.
    EXPECT_EQ(sink.sends, (std::vector<std::string>{"258 75 1", "273 76 0"}));

    sink.liveTarget = nullptr;  // the target has gone
    Click(Cx(1), 5);
    EXPECT_EQ(sink.Commands().back(), "command 76");
}

TEST_F(ToolBarTest, HoverIsReportedAtEveryNewPointAndZeroOffTheButtons) {
    bar.AddIconButton(100, 3, nullptr, 0, 0, 0, 0);
    bar.MouseMove(4, 4);
    bar.MouseMove(4, 4);  // same point: ignored
    bar.MouseMove(5, 4);
    bar.MouseMove(90, 4);
    // Both points on the button report id 3, the repeated point adds nothing, and leaving reports
    // id 0.
    EXPECT_EQ(sink.posts, (std::vector<std::string>{"select 3 8", "select 3 8", "select 0 8"}));
    EXPECT_EQ(sink.hints, (std::vector<int>{3, 3, 0}));
}

TEST_F(ToolBarTest, ChangeOperationsFollowTheirRules) {
    bar.AddIconButton(100, 1, nullptr, 0, 0, 0, 0);
    // The low 16 bits of 0x10002 are 2, so the CheckButton call with id 2 below finds this button.
    bar.AddIconButton(101, 0x10002, nullptr, 0, 0, 0, kTBStyleRadio);
    // Check only touches radio-group buttons; ids compare as 16 bits.
    bar.CheckButton(1, true);
    EXPECT_FALSE(bar.GetButton(0)->IsChecked());
    bar.CheckButton(2, true);
    EXPECT_TRUE(bar.GetButton(1)->IsChecked());
    // A new style drops checked and pressed.
    bar.SetButtonStyle(-1, kTBStyleToggle);
    // The button was checked just before, so finding it unchecked now proves that the style change
    // cleared it.
    EXPECT_EQ(bar.GetButton(1)->style, kTBStyleToggle);
    EXPECT_FALSE(bar.GetButton(1)->IsChecked());
    bar.SetButtonIcon(1, 200);
    EXPECT_EQ(bar.GetButton(0)->iconId, 200u);
    // CancelMode releases without firing.
    bar.LButtonDown(5, 5);
    bar.CancelMode();
    EXPECT_FALSE(bar.GetButton(0)->IsPressed());
    EXPECT_TRUE(sink.Commands().empty());
}

TEST(TBButtonRecord, CopiesEveryFieldAndComparesByCommandAs16Bits) {
    MTBButtonRecord a;
    a.kind = kTBKindText;
    a.commandId = 0x10005;
    a.text = "Go";
    a.rect = {1, 2, 3, 4};
    MObjectHandle copy(a.Copy());
    auto* b = static_cast<MTBButtonRecord*>(copy.Get());
    EXPECT_STREQ(b->text.GetText(), "Go");
    EXPECT_EQ(b->rect, a.rect);
    MTBButtonRecord c;
    c.commandId = 5;
    // 0x10005 cut to 16 bits is 5, so the records are equal although c was never given the text or
    // rectangle of a.
    EXPECT_TRUE(a.IsEqual(&c));
    c.commandId = 6;
    // As full numbers 0x10005 would be greater than 6; only the 16-bit comparison puts a first.
    EXPECT_LT(a.Compare(&c), 0);
}

}  // namespace
