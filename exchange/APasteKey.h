#pragma once
// The key that makes another program's window paste, told by the window's class (the X
// property WM_CLASS, which another program sets as it likes: its bytes are checked here).
//
// Most programs paste the clipboard with Ctrl+V. A terminal does not: there Ctrl+V is a
// control character for the program running inside it. xterm and the rxvt family paste the
// PRIMARY selection with Shift+Insert; the desktop terminals paste the clipboard with
// Ctrl+Shift+V. A terminal of a kind not known here gets no key at all.
#include <cstddef>
#include <string>
#include <string_view>

enum class APasteKey {
    kControlV,       // the clipboard, Ctrl+V
    kShiftInsert,    // the PRIMARY selection, Shift+Insert
    kControlShiftV,  // the clipboard, Ctrl+Shift+V
    kNone,           // no key is known to paste there
};

// The two names of a window's class: the program's instance name and its class name.
struct AWindowClass {
    std::string instance;
    std::string name;
};

// The most of WM_CLASS that is read and parsed; a longer value is cut there.
inline constexpr size_t kMaxWindowClassBytes = 256;

// WM_CLASS as the window holds it: the instance name and the class name, each ended by a zero
// byte (the last one may be missing). False when there is no name at all.
bool ParseWindowClass(std::string_view bytes, AWindowClass& windowClass);

// The key that pastes into a window of this class: the terminals known by name get theirs, any
// other class naming a terminal ("term" in either name) none, everything else Ctrl+V.
APasteKey PasteKeyFor(const AWindowClass& windowClass);
