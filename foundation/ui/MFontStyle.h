#pragma once
// The style of a font as its face names it, for the desktop's font dialog: a font made from a
// stored setting knows only its weight and slant, and without the face's own style name the
// dialog opens on the face's first style (an oblique one, for some faces).
#include <QFont>
#include <QString>

// `font` with the style name of its face that matches it: `stored` when the face has a style of
// that name, else the style closest in slant, weight and width (regular for a plain font).
QFont FontWithStyleName(QFont font, const QString& stored = QString());
