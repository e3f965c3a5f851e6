#include "shell/ui/AProgramEnd.h"

#include <QApplication>
#include <QWidget>

namespace {
bool theLoopsEnded = false;
}  // namespace

void EndProgramEventLoops(QWidget* mainWindow) {
    theLoopsEnded = true;
    // Hidden, not closed: a close may be refused or answered with a question. A dialog with an
    // event loop of its own ends it as it hides. The windows themselves go with the main window
    // (their owner) or the objects that own them, after the loop.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != mainWindow && window->isVisible()) window->hide();
    // Every loop running now, the program's own and the nested ones; one started after this
    // returns at once.
    QCoreApplication::exit(0);
}

bool ProgramEventLoopsEnded() { return theLoopsEnded; }
