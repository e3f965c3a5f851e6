// The main toolbar's places: the picture each appearance shows, and the buttons that a
// messaging library adds before Help.
#include <gtest/gtest.h>

#include <vector>

#include "shell/AMainToolbarTable.h"

namespace {

std::vector<int> Commands(const std::vector<AToolbarPlace>& places) {
    std::vector<int> commands;
    for (const AToolbarPlace& place : places) commands.push_back(place.command);
    return commands;
}

TEST(MainToolbarTable, AppearancesPicturesAndTheMessagingButtons) {
    // Small colour is the default; large monochrome shows New as picture 313.
    struct Case {
        bool color, large;
        int column, newPicture;
    } cases[] = {{true, false, 0, 379}, {false, false, 1, 357}, {true, true, 2, 335}, {false, true, 3, 313}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(MainToolbarColumn(c.color, c.large), c.column);
        EXPECT_EQ(MainToolbarPlaces(false)[1].pictures[c.column], c.newPicture);
        int command = 0, column = -1;
        ASSERT_TRUE(FindMainToolbarPicture(c.newPicture, command, column));
        EXPECT_EQ(command, 1221);
        EXPECT_EQ(column, c.column);
    }
    int command = 0, column = 0;
    EXPECT_FALSE(FindMainToolbarPicture(-1, command, column)) << "a separator names no picture";
    EXPECT_FALSE(FindMainToolbarPicture(213, command, column)) << "a Record window picture";

    // Without messaging the bar ends with the Dial Pad, a separator and Help; with it the two
    // telephone-message buttons and a separator stand before Help.
    const std::vector<int> plain = Commands(MainToolbarPlaces(false));
    ASSERT_EQ(plain.size(), 26u);
    EXPECT_EQ(std::vector<int>(plain.end() - 3, plain.end()), (std::vector<int>{1205, 0, 1287}));
    const std::vector<int> messaging = Commands(MainToolbarPlaces(true));
    ASSERT_EQ(messaging.size(), 29u);
    EXPECT_EQ(std::vector<int>(messaging.end() - 6, messaging.end()), (std::vector<int>{1205, 0, 1277, 1278, 0, 1287}));
    for (const AToolbarPlace& place : MainToolbarPlaces(true)) {
        if (place.command == 0) {
            EXPECT_EQ(place.pictures[0], -1);
        }
    }
}

}  // namespace
