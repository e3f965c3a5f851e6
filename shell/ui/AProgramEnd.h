#pragma once
// The program's one end. Whoever asks for it (File > Exit, the window manager's close of the
// main window, SIGTERM, a script's [EXIT(, a companion program's request) asks the main window
// to close; once that close has been accepted (the Record window's "Save changes?" may still
// keep it open) the end goes on without anybody's leave: every other window of the program
// leaves the screen unasked (the Dial Pad, the search dialogs, a Dial dialog, a message, a
// progress window), none being able to refuse, and every event loop ends, nested ones too, so
// that main() goes on to close the database, stop the engine and return.
//
// The toolkit's own quit is not used for this: it first offers every window a close, gives up
// at the first that refuses (a search dialog answers its close by going away by itself, a Dial
// dialog in a call by hanging up) and again when a window it did not close is still shown (a
// tool window such as the pad), and the process would run on without a main window, holding
// its database.
class QWidget;

// Ends the program's event loops now; one started later (a step of a command that was running)
// returns at once. `mainWindow` (closing) is left to its own close. Harmless when repeated.
void EndProgramEventLoops(QWidget* mainWindow = nullptr);
// Whether EndProgramEventLoops has been called: main() does not start its event loop then,
// and a signal that comes now ends the loops again instead of asking the main window.
bool ProgramEventLoopsEnded();
