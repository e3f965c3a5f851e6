#pragma once
// The one model of a dialog layout: the dialog's frame (style, position and size in dialog
// units, caption, font) and its controls, each with a numeric id, a window-class name ("button",
// "edit", "static", "listbox", "combobox" or a class the library registers, such as
// "DUVERAZ32"), style bits, a text and a rectangle in dialog units. Layouts come from the
// compiled resource scripts or are built in code; the user interface turns them into widgets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resources/WindowStyles.h"

struct MDialogItemTemplate {
    int id = 0;
    std::string className;
    std::uint32_t style = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
};

class MDialogTemplate {
public:
    std::uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string menuName;
    std::string className;
    std::string caption;
    int pointSize = 0;  // used only with DS_SETFONT
    std::string faceName;
    std::vector<MDialogItemTemplate> items;

    // The layout compiled from the resource scripts under that id or name.
    static std::optional<MDialogTemplate> FromResource(long id);
    static std::optional<MDialogTemplate> FromResource(const char* name);

    // The first control with that id, or nullptr.
    const MDialogItemTemplate* FindItem(int id) const;

    bool HasFont() const { return (style & DS_SETFONT) != 0 && pointSize > 0; }
};
