#pragma once
// The main toolbar's pictures: the desktop's icon theme by the freedesktop icon names where a
// name fits the command, else (and where the theme has no such icon) pictures of our own,
// drawn at every size the bar asks for, so that Large Buttons get large pictures.
#include <QIcon>

// The freedesktop icon name of a toolbar command; null for a command no name fits.
const char* ToolbarIconName(int commandId);
// Our own picture of the command, drawn for the given pixel size.
QPixmap OwnToolbarPicture(int commandId, int size);
// The theme's icon when it has one, else our own pictures at 16, 24 and 32 pixels.
QIcon ToolbarPicture(int commandId);
