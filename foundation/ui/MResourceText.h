#pragma once
// A string of the program's string table as a Qt text: the one conversion every window uses
// for its captions and messages. An id the table lacks gives an empty text.
#include <QString>

#include "resources/ResourceData.h"

inline QString ResourceText(int id) {
    const char* text = id ? FindResourceString(id) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

#include "foundation/MString.h"

// The program's texts are UTF-8 in MString; Qt's are QString.
inline QString ToQString(const MString& text) { return QString::fromUtf8(text.GetText(), text.GetLength()); }
inline MString ToMString(const QString& text) { return MString(text.toUtf8().constData()); }
