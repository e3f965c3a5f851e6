#pragma once
// Turns a dialog layout (MDialogTemplate) into Qt widgets. Every control keeps its numeric id
// (SetControlId / GetControlId / FindControl), and window-class names map to widget factories
// so that the library's own controls ("DUVERAZ32", "ORLOCHECKLIST32", ...) and those of later
// parts of the program register themselves by name.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "foundation/MDialogTemplate.h"

// Control ids.
void SetControlId(QWidget* control, int id);
int GetControlId(const QWidget* control);  // 0 when the widget has none
// The first direct child of `parent` with that id, or nullptr.
QWidget* FindControl(const QWidget* parent, int id);
template <typename T>
T* FindControlAs(const QWidget* parent, int id) {
    return qobject_cast<T*>(FindControl(parent, id));
}

// Makes the widget of one control; `parent` is the dialog.
using MControlFactory = std::function<QWidget*(const MDialogItemTemplate& item, QWidget* parent)>;

// The window classes by name (compared without case).
class MWindowClassRegistry {
public:
    // Registers a class; false for an empty name or factory, or a name already registered.
    static bool Register(const QString& className, MControlFactory factory);
    static bool Unregister(const QString& className);
    static bool IsRegistered(const QString& className);
    // The widget for an item of that class, or nullptr when the class is unknown.
    static QWidget* Create(const MDialogItemTemplate& item, QWidget* parent);
};

// Pixel sizes of dialog units for a font: average character width and height of the font.
struct MDialogUnits {
    int baseX = 6;
    int baseY = 13;
    static MDialogUnits ForFont(const QFont& font);
    static MDialogUnits ForWidget(const QWidget* widget) { return ForFont(widget->font()); }
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int cx, int cy) const;
};

// The font a layout asks for. "MS Sans Serif" and the other faces of the original layouts
// become the desktop's own dialog face at the layout's point size.
QFont DialogFontFor(const MDialogTemplate& layout);
QFont DialogFont(const QString& face, int pointSize);

// Builds the controls of `layout` into `dialog`: font, caption, client size and every control
// at its place, in creation (and tab) order. `overrides` replaces the factory of single ids.
// Returns the number of controls made; controls of unknown classes are left out.
int BuildDialogControls(QWidget* dialog, const MDialogTemplate& layout,
                        const std::map<int, MControlFactory>* overrides = nullptr);

// Gives a freshly made control what every control takes from its item: id, geometry in dialog
// units of its parent's font, disabled and hidden states.
void PlaceControl(QWidget* control, const MDialogItemTemplate& item);

// Puts `replacement` where `old` is: same id, geometry, enabled and visible state and place in
// the tab order; `old` is deleted. Nothing happens (false) when either is null or `old` has no
// parent.
bool ReplaceControl(QWidget* old, QWidget* replacement);
