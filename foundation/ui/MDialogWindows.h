#pragma once
// The program's dialogs as the window manager treats them. A dialog has no minimise or
// maximise of its own: its window carries no such buttons in its hints, but a window manager
// may offer them anyway (openbox does), and there minimising a dialog minimises the whole
// program with it, which leaves nothing on a desktop without a task bar. So a dialog that is
// minimised while it is the program's active window comes back at once, and with it the windows
// it belongs to; a dialog maximised takes its own size again. A dialog that goes down with
// the main window minimised from that window's own button stays with it.
class QObject;

// Installs the watch on the application's windows (once; later calls do nothing).
void KeepDialogsInView();
