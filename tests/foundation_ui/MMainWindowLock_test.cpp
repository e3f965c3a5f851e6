// Holds of the main window's disabled state: the window comes back with the last hold in
// whatever order they go, and a window that goes while held takes nothing down with it.
#include "foundation/ui/MMainWindowLock.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/ui/MWindowUtil.h"

namespace {

TEST(MMainWindowLock, TheWindowComesBackWithTheLastHoldInAnyOrder) {
    QMainWindow main;
    main.show();
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        std::vector<std::optional<MMainWindowLock>> holds(3);
        for (auto& hold : holds) hold.emplace(&main);
        EXPECT_EQ(MMainWindowLock::Holds(&main), 3);
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_FALSE(main.isEnabled());
            holds[static_cast<size_t>(order[i])].reset();
        }
        EXPECT_TRUE(main.isEnabled());
        EXPECT_EQ(MMainWindowLock::Holds(&main), 0);
    }
    // A hold given back early (or moved away) is given back once.
    MMainWindowLock first(&main), second(&main);
    first.Release();
    first.Release();
    EXPECT_FALSE(main.isEnabled());
    MMainWindowLock moved(std::move(second));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_FALSE(main.isEnabled());
    moved.Release();
    EXPECT_TRUE(main.isEnabled());
}

TEST(MMainWindowLock, AWindowThatGoesWhileHeldLeavesTheOthersHeld) {
    auto other = std::make_unique<QMainWindow>();
    other->show();
    QMainWindow main;
    main.show();
    MMainWindowLock onMain(&main);
    {
        MMainWindowLock onOther(other.get());
        other.reset();
        onOther.Release();
    }
    EXPECT_FALSE(main.isEnabled());
    onMain.Release();
    EXPECT_TRUE(main.isEnabled());
    // No main window at all: nothing is held.
    SetAppMainWindow(nullptr);
    MMainWindowLock none;
    EXPECT_FALSE(none.IsHeld());
}

}  // namespace
