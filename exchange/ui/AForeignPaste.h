#pragma once
// Pasting into another program on an X11 session: the window that was active when the paste
// hot key was pressed is remembered, the Hotkey Paste dialog puts the chosen addresses on the
// clipboard, and the window is made active again and given the key that pastes there through
// the X test extension, as if the user had pressed it: Ctrl+V, or in a terminal the terminal's
// own key (exchange/APasteKey.h; for Shift+Insert the text goes on the PRIMARY selection as
// well). Where that cannot be done (no X11 session, no test extension, the window is gone or
// does not take the focus, a terminal whose key is not known) the text stays on the clipboard
// and the user is told to paste it by hand.
#include <QMargins>
#include <QRect>
#include <cstdint>

class ADatabaseView;
class AListPane;

// Another program's window: its top-level window and the window inside it that held the
// keyboard focus (the same when the focus was on the top-level window).
struct AForeignWindow {
    uint32_t topLevel = 0;
    uint32_t focus = 0;
    bool IsValid() const { return topLevel != 0; }
};

// The active window: the window manager's _NET_ACTIVE_WINDOW where it keeps one, else the
// window with the input focus. Invalid without an X11 session or without such a window.
AForeignWindow ForegroundWindow();

// Where another program's window lies on the screen, in this program's coordinates: the whole
// of it with the window manager's frame, and what that frame adds around the window itself.
// The frame is empty when the place is not known (no X11 session, the window is gone).
struct AForeignPlace {
    QRect frame;
    QMargins margins;
};
AForeignPlace ForeignWindowPlace(const AForeignWindow& window);

enum class APasteOutcome {
    kPasted,  // the key that pastes was sent
    kFailed,  // no X11 session or test extension, or the window is gone or took no focus
    kNoKey,   // no key is known to paste into the window (a terminal of an unknown kind)
};

// Makes `window` active again and sends it the key that pastes there.
APasteOutcome PasteToForeignWindow(const AForeignWindow& window);

// The paste hot key's work for a List window: the Hotkey Paste dialog over the records,
// centred over the window that was active as over its owner, then the paste into that window.
void RunHotkeyPaste(AListPane& list);

// The scripting command's record picker: the records picked in "Select Record(s)" (centred
// over the active window) merged with `layout` go to the clipboard; true when the user
// confirmed.
bool PickRecords(ADatabaseView& view, const char* layout);

// Installs the paste hot key's work and the scripting picker.
void InstallHotkeyPaste();
