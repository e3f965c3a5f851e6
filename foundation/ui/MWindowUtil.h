#pragma once
#include "foundation/SystemUtil.h"
// Window geometry, centring, waiting with live events, menus and the library's fonts.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class MIniFile;
class QKeyEvent;
class QMenu;
class QMenuBar;

// The face name of the library's own fonts; it stands for the desktop's dialog face.
extern const QString theDefaultFaceName;

// The program's main window (the dialogs that disable it while they run reach it here); the
// main frame sets it when it is made.
void SetAppMainWindow(QWidget* window);
QWidget* GetAppMainWindow();

QSize GetRectSize(const QRect& rect);
// The child's rectangle in its parent's client coordinates.
QRect GetChildRect(const QWidget* parent, const QWidget* child);
void MoveWindowTo(QWidget* window, int x, int y);
void ResizeWindowTo(QWidget* window, int width, int height);
// The last ancestor reached by following parents (the window itself when it has none).
QWidget* GetTopLevelWindow(QWidget* window);
// Whether any part of the window's client area can be seen.
bool IsClientAreaVisible(const QWidget* window);

// Centres a top-level window over its visible parent window's client area (overParent), kept
// inside the screen, or else on the screen. A window larger than the screen stays where it is.
void CenterWindowOverParent(QWidget* window, bool overParent);

// Moves a window to the place stored under "Left" and "Top" of the file's section when both
// are there, not negative and on the window's screen (MProfileWindowPos); answers whether it
// moved. A place off the screen would leave the window where nobody can reach it.
bool MoveToStoredPlace(QWidget* window, MIniFile* file, const char* section);

// PumpPendingMessages: foundation/SystemUtil.h (through the installed idle service).

// WindowIsPainting: platform/ui/QtServices.h.

// Paints the widget at once, for a step of work that does not return to the event loop before
// the person should see it (a progress window, a window uncovered before long work), unless it
// may not: while a window is being painted a paint never begins inside it (the inner one would
// end the outer one's picture under its painter), and a script's command on the bus, which may
// have come in from anywhere, paints nothing itself. The widget is then painted with the next
// pass of the event loop.
void PaintNow(QWidget* widget);
void PaintNow(QWidget* widget, const QRect& area);

// The position of the first top-level menu whose first action has command id 20480 (the
// companion programs' menu); -1 when there is none.
int FindCompanionMenuPosition(const QMenuBar* menu);
// The popup of the menu bar that holds the command: the top-level popups are searched from the
// last to the first, each only through its own items (not its submenus); nullptr for none.
QMenu* FindSubMenuByCommand(const QMenuBar* menu, int commandId);
// A letter that two or more items of the menu carry moves the highlight to the next of them
// that can be chosen after the highlighted one, round to the first, and runs none of them, also
// where some of them are off (the menu alone would take the highlight away on an item that is
// off, and never get past a first one that is). Answers whether the key was such a letter, and
// so taken; a letter of one item is the menu's, which runs that item.
bool MoveAmongItemsOfLetter(QMenu* menu, const QKeyEvent* key);
// Command ids of menu actions.
void SetActionId(QObject* action, int id);
int GetActionId(const QObject* action);

// The pixel width of 4 and the pixel height of 8 dialog units of that dialog window (its own
// font): an average character's width and a line's height. 0 for null.
int GetDialogCharWidth(const QWidget* dialog);
int GetDialogCharHeight(const QWidget* dialog);

// Shows a path as the window's text (a label, an edit, a button, else its title), shortened by
// the rule of every shown path (foundation/ui/MPathLabel.h) when it is wider than the window's
// contents; a label keeps it shortened to its width.
void SetCompactPathText(QWidget* window, const QString& path);

// The library's small bold font, made on first use.
class MSharedFont {
public:
    const QFont& GetFont();
    static QFont CreateFont();

private:
    bool m_made = false;
    QFont m_font;
};
extern MSharedFont theSmallBoldFont;

// Text metrics of a font as the window shows it (the window's own font when none is given).
int GetWindowLineHeight(const QWidget* window);
int GetFontTextHeight(const QWidget* window, const QFont* font);
int GetAverageCharWidth(const QWidget* window, const QFont* font);
