#pragma once
// The window of a long command (the progress window, a job's window with its Cancel button)
// hears Escape wherever the keyboard is in the program while it is up. A window manager may
// leave the keyboard with the main window when such a window comes in the middle of a run,
// or give it back there while the run goes on; the main window then drops the key (it is
// disabled, or a modal job window blocks it). Escape pressed in any other window of the
// program is the window's own Escape: its reject(), which is what its Cancel button does. A
// question or another dialog over the window keeps its own Escape, and so does an open menu.
class QDialog;

// From now on, for as long as `window` lives; its reject() runs from the event loop.
void StopOnEscapeAnywhere(QDialog* window);
