#pragma once
// The printer line of the print dialogs and of their progress windows: the printer's name, or
// for a PDF file a lead ("Print to File (PDF): " in the dialogs) and the file's path. One rule
// for all of them:
// - the line is one line, never wrapped, with its whole text in its tool tip;
// - a text too long for it gives up the middle of the file's folder; the lead and the file's
//   name stay whole;
// - the line first takes the room its dialog has to its right; when the lead and the file's
//   name do not fit even then, the dialog grows (to the screen's width at most), and what stands
//   right of the line moves along (what is centred stays centred, what spans the dialog is
//   widened). Only a name wider than the screen loses its own middle;
// - the text is shortened anew whenever the line's width changes.
#include <QString>

class QLabel;

// Shows `lead` followed by `path` (a file's path, empty for a printer: then the lead is the
// printer's name and gives up its end when it is too long).
void ShowPrinterLine(QLabel* label, const QString& lead, const QString& path);

// The line of a progress window: the name of the device a run prints on, a printer's name or
// a file's path (which a printer's name never looks like: it has no '/').
void ShowDeviceLine(QLabel* label, const QString& device);
