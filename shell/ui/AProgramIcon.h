#pragma once
// The program's icon (a card of lines beside a key pad), painted at the sizes a desktop asks for.
// Painted here rather than read from the installed SVG: the toolkit reads SVG only through a
// plug-in that many desktops lack, and without it every window shows a generic icon.
#include <QIcon>

QIcon ProgramIcon();
