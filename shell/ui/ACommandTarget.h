#pragma once
// A window or document that answers commands the main window routes to it. The List window,
// the Record window and the document register themselves with the main window; a command the
// frame's rules hand to the List or Record view goes to that target only, every other command
// is offered to the document first and then to the frame itself.
#include "shell/ACommandState.h"

class ACommandTarget {
public:
    virtual ~ACommandTarget() = default;
    // Sets the command's enabled and checked state; false when the command is not this
    // target's, so the next one is asked.
    virtual bool UpdateCommand(int commandId, ACommandUpdate& update) = 0;
    // Runs the command; false when it is not this target's.
    virtual bool OnCommand(int commandId) = 0;
    // Asked before the main window closes (the Record window's "Save changes?"); false keeps
    // the program open.
    virtual bool QueryClose() { return true; }
    // The program ends unattended (a signal) instead: nothing may be asked. Unsaved work that
    // can be saved is saved, the rest is dropped and named on standard error.
    virtual void SaveForProgramEnd() {}
    // Whether QueryClose would have something to ask about (the desktop's logout asks the
    // session manager for leave to talk only then).
    virtual bool HasUnsavedWork() const { return false; }
    // The bar settings changed (the Toolbars dialog); a window with bars of its own follows.
    virtual void OnBarSettingsChanged() {}
    // The paste hot key was changed (the Preferences sheet); the List window registers it again.
    virtual void RegisterPasteHotkey() {}
};
