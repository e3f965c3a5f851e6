/*
 * Constant tables of toolbar places feed two lookups: one lays the bar out in order, the other
 * searches that same layout backwards from a picture id to its command. Both rest on one
 * convention, that the four pictures of a place stand in the column order MainToolbarColumn
 * computes. Callers get a fresh vector each time, so changing it leaves the tables as they are.
 */
#include "shell/AMainToolbarTable.h"

namespace {

constexpr AToolbarPlace kSeparator{{-1, -1, -1, -1}, 0};

constexpr AToolbarPlace kTable[] = {
    kSeparator,
    {{379, 357, 335, 313}, 1221},  // New
    {{380, 358, 336, 314}, 1209},  // Open
    kSeparator,
    {{381, 359, 337, 315}, 1224},  // Print (report)
    kSeparator,
    {{375, 353, 331, 309}, 1211},  // Cut
    {{374, 352, 330, 308}, 1212},  // Copy
    {{376, 354, 332, 310}, 1214},  // Paste
    kSeparator,
    {{378, 428, 334, 312}, 1210},  // Undo
    kSeparator,
    {{392, 393, 394, 395}, 1225},  // Print Labels
    {{385, 363, 341, 319}, 1237},  // Print Envelopes
    {{415, 409, 403, 397}, 1213},  // Copy Address(es)
    kSeparator,
    {{423, 422, 421, 420}, 1250},  // List View
    {{417, 411, 405, 399}, 1234},  // Pending Calls
    {{414, 408, 402, 396}, 1206},  // Find
    kSeparator,
    {{366, 344, 322, 300}, 1229},  // New Record
    {{368, 346, 324, 302}, 1232},  // Delete record
    kSeparator,
    {{369, 347, 325, 303}, 1205},  // Dial Pad
    kSeparator,
};

constexpr AToolbarPlace kMessaging[] = {
    {{419, 413, 407, 401}, 1277},  // create a telephone message
    {{418, 412, 406, 400}, 1278},  // read telephone messages
    kSeparator,
};

constexpr AToolbarPlace kHelp{{387, 365, 343, 321}, 1287};

}  // namespace

// Size picks the pair and colour the place within it: large monochrome gives 2 + 1 = 3.
int MainToolbarColumn(bool color, bool large) { return (large ? 2 : 0) + (color ? 0 : 1); }

std::vector<AToolbarPlace> MainToolbarPlaces(bool messaging) {
    std::vector<AToolbarPlace> places(std::begin(kTable), std::end(kTable));
    // The fixed table and the messaging group both end in a separator, so Help is set off by
    // exactly one either way.
    if (messaging) places.insert(places.end(), std::begin(kMessaging), std::end(kMessaging));
    places.push_back(kHelp);
    return places;
}

bool FindMainToolbarPicture(int pictureId, int& command, int& column) {
    // Separators hold -1 as their pictures; without this test a search for -1 would succeed with
    // command 0.
    if (pictureId <= 0) return false;
    // The messaging buttons are searched even when a bar is shown without them: 407 gives command
    // 1277 and column 2.
    for (const AToolbarPlace& place : MainToolbarPlaces(true)) {
        for (int c = 0; c < 4; ++c) {
            if (place.pictures[c] == pictureId) {
                command = place.command;
                column = c;
                return true;
            }
        }
    }
    return false;
}
