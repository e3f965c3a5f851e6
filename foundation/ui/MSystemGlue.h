#pragma once
// The program's glue to the desktop around it: starting the date application, and copying
// the selection of whatever program is in front.
#include "foundation/MIniFile.h"

// Starts the date application (foundation/MDateApp.h) without a shell; false when the setting
// is empty or the program cannot be started.
bool LaunchDateApp();

// Puts the text the user selected in the program in front on the clipboard: the X11 primary
// selection (what is selected anywhere on the desktop) when there is one, else the clipboard
// keeps what it holds. True when the clipboard then holds text. Other programs' menus are
// never worked; the file, section and key of the old menu-item fallback are not read.
bool CopyFromForegroundWindow(MIniFile* file = nullptr, int sectionId = 0, int keyId = 0);
