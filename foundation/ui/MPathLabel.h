#pragma once
// Every label that shows a file's path (a dialog's line, a progress window's line, the
// information line) shows it by one rule (ElidePathText, foundation/PathUtil.h): the text
// before the path and the words after it stay whole, and so does the file's name; the folder
// gives way from its middle. Besides:
// - the label is one line, never wrapped, its text plain (a name with "<" is no markup);
// - the whole text is the label's tool tip (where the label shortens it, that is where it is read);
// - the text is shortened anew whenever the label's width changes;
// - a label in a dialog first takes the room the dialog has to its right; when the lead, "…",
//   the name and the words do not fit even then, the dialog grows (to the screen's width at
//   most), and what stands right of the label moves along (what is centred stays centred,
//   what spans the dialog widens). Only a name wider than the screen loses its own middle;
// - a plain text set on the label later (setText) ends the rule there.
#include <QString>

class QFontMetrics;
class QLabel;
class QWidget;

// lead + path + words shortened by the rule to `width` pixels of `metrics`.
QString ElidedPathText(const QFontMetrics& metrics, const QString& lead, const QString& path, const QString& words,
                       int width);

// Shows lead + path + words in the label by the rule.
void ShowPathText(QLabel* label, const QString& lead, const QString& path, const QString& words = QString());

// The whole text the label stands for: what ShowPathText gave it, else its own text.
QString PathLabelText(const QLabel* label);

// A window title that shows a path (a dialog's caption), by the same rule: shortened anew to
// the window's width, less the room its title bar's buttons take, whenever that changes. The
// window manager draws the title in a font of its own, so the title is measured in a bold
// form of the window's font, the common choice. A later plain setWindowTitle ends the rule.
void ShowPathTitle(QWidget* window, const QString& lead, const QString& path, const QString& words = QString());

// The title that rule gives the window at its width now.
QString ElidedPathTitle(const QWidget* window, const QString& lead, const QString& path,
                        const QString& words = QString());
