#include "exchange/APasteKey.h"

#include <algorithm>

namespace {

struct ATerminal {
    const char* name;  // lower case; an instance or a class name
    APasteKey key;
};

// Where a terminal is started under another name (xterm -class, a desktop's own wrapper), its
// other name usually still says which it is, so both names are looked up.
constexpr ATerminal kTerminals[] = {
    // xterm pastes PRIMARY (or the first cut buffer) on Shift+Insert and has no key for the
    // clipboard; the rxvt family and its kin do the same.
    {"xterm", APasteKey::kShiftInsert},
    {"uxterm", APasteKey::kShiftInsert},
    {"rxvt", APasteKey::kShiftInsert},
    {"urxvt", APasteKey::kShiftInsert},
    {"rxvt-unicode", APasteKey::kShiftInsert},
    {"aterm", APasteKey::kShiftInsert},
    {"eterm", APasteKey::kShiftInsert},
    // The desktop terminals paste the clipboard on Ctrl+Shift+V.
    {"gnome-terminal", APasteKey::kControlShiftV},
    {"gnome-terminal-server", APasteKey::kControlShiftV},
    {"org.gnome.console", APasteKey::kControlShiftV},
    {"kgx", APasteKey::kControlShiftV},
    {"konsole", APasteKey::kControlShiftV},
    {"yakuake", APasteKey::kControlShiftV},
    {"xfce4-terminal", APasteKey::kControlShiftV},
    {"lxterminal", APasteKey::kControlShiftV},
    {"qterminal", APasteKey::kControlShiftV},
    {"mate-terminal", APasteKey::kControlShiftV},
    {"terminator", APasteKey::kControlShiftV},
    {"tilix", APasteKey::kControlShiftV},
    {"guake", APasteKey::kControlShiftV},
    {"tilda", APasteKey::kControlShiftV},
    {"sakura", APasteKey::kControlShiftV},
    {"roxterm", APasteKey::kControlShiftV},
    {"terminology", APasteKey::kControlShiftV},
    {"cool-retro-term", APasteKey::kControlShiftV},
    {"alacritty", APasteKey::kControlShiftV},
    {"kitty", APasteKey::kControlShiftV},
    {"wezterm", APasteKey::kControlShiftV},
    {"org.wezfurlong.wezterm", APasteKey::kControlShiftV},
    {"st", APasteKey::kControlShiftV},
    {"st-256color", APasteKey::kControlShiftV},
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

const ATerminal* FindTerminal(const std::string& lowerName) {
    for (const ATerminal& t : kTerminals)
        if (lowerName == t.name) return &t;
    return nullptr;
}

}  // namespace

bool ParseWindowClass(std::string_view bytes, AWindowClass& windowClass) {
    windowClass = AWindowClass();
    bytes = bytes.substr(0, kMaxWindowClassBytes);
    const size_t end = bytes.find('\0');
    windowClass.instance.assign(bytes.substr(0, end));
    if (end != std::string_view::npos) {
        std::string_view rest = bytes.substr(end + 1);
        windowClass.name.assign(rest.substr(0, rest.find('\0')));
    }
    return !windowClass.instance.empty() || !windowClass.name.empty();
}

APasteKey PasteKeyFor(const AWindowClass& windowClass) {
    const std::string name = Lower(windowClass.name);
    const std::string instance = Lower(windowClass.instance);
    // The class first: it names the kind of program, the instance may be any name its user gave.
    for (const std::string* n : {&name, &instance})
        if (const ATerminal* t = FindTerminal(*n)) return t->key;
    // Some other terminal: Ctrl+V would reach the program inside it as a control character.
    if (name.find("term") != std::string::npos || instance.find("term") != std::string::npos) return APasteKey::kNone;
    return APasteKey::kControlV;
}
