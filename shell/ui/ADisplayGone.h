#pragma once
// The display going away under the program (its X server ended, the connection to it broke).
// The toolkit cannot go on without it: on the window thread it says "The X11 connection broke"
// and ends the process at once (exit status 1), with no event loop, window or close to come.
// Before that happens the rescue given here runs, once, on the window thread, with every object
// of the program still in place: it saves the Record window's edit as a signal does and stops
// the engine, which closes every table and folder and removes their lock files, so that nothing
// typed is lost and no lock file stays behind. Nothing it does may need the display: nobody is
// asked, no event is let through, and no window paints, changes its cursor or its title (the
// toolkit reaches the display for some of that through the X library, which ends the process
// on the spot when it finds the connection broken). The process then ends with status 1, with
// a line on standard error saying what was kept (and one naming an edit that could not be
// saved, as at a signal).
//
// What cannot be done without the display: the windows do not close, so what their close
// writes is not written (the main window's maximised state, the search dialogs' places); a
// command that was running (a list fill, an import, a print) is cut off where it stands instead
// of ending as cancelled, and only the Record window's edit is saved; a question that was up is
// taken as unanswered (the edit is saved as a signal saves it); a call under way is not hung up
// by command (the port closes with the process, and its lock file, whose owner is then gone, is
// taken over by the next program that opens the port). A display that goes before the main
// window exists (during the start's questions) ends the program as the toolkit does.
#include <functional>

class ADisplayGone {
public:
    explicit ADisplayGone(std::function<void()> rescue);
    // The toolkit's messages go where they went before.
    ~ADisplayGone();
    ADisplayGone(const ADisplayGone&) = delete;
    ADisplayGone& operator=(const ADisplayGone&) = delete;

    // Whether the program's display connection has broken (false without an X11 display).
    static bool DisplayBroken();
};
