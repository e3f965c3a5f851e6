#pragma once
// The main toolbar's places, free of any window: per place four picture ids, one for each
// appearance the Toolbars dialog offers (small colour, small monochrome, large colour, large
// monochrome), and the command; picture -1 with command 0 is a separator.
#include <vector>

struct AToolbarPlace {
    int pictures[4];
    int command;
};

// The appearance column: 0 small colour, 1 small monochrome, 2 large colour, 3 large monochrome.
int MainToolbarColumn(bool color, bool large);

// The bar's places in order: the fixed table, then (with a messaging library) the two
// telephone-message buttons and a separator, then Help.
std::vector<AToolbarPlace> MainToolbarPlaces(bool messaging);

// The command whose picture has that id and the picture's appearance column; false for an id
// of no place.
bool FindMainToolbarPicture(int pictureId, int& command, int& column);
