#pragma once
// The font dialog of the report, envelope layout, label layout and label text dialogs: the
// desktop's font dialog (with its underline and strikeout effects) with a colour list added
// under it, and the conversions between a stored font setting and a Qt font.
#include <QFont>
#include <QString>
#include <cstdint>

#include "foundation/MProfile.h"

class QWidget;

// Runs the font dialog on `font` and `color` (0x00BBGGRR); false on Cancel. The colour list's
// object name is "fontColor" (tests pick a colour through it).
bool RunFontAndColorDialog(QWidget* parent, QFont& font, uint32_t& color);

// The Qt font of a stored setting (the default printing font when none is stored), with the
// stored style name.
QFont FontOfSetting(MProfileFont& setting);
// The stored form of a Qt font.
MLogFont LogFontOf(const QFont& font);
// "face,style[,size]" of a stored setting, or "System Font" when none is stored.
QString FontDescription(MProfileFont& setting);
