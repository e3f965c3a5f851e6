/*
 * Helpers over Qt widgets that place and centre windows, repaint them, find menu items by command
 * id, measure fonts and show paths as window text. They keep little state: the registered main
 * window, one shared bold font made on demand, and the command id stored on each action as a
 * dynamic property. The menu searches depend on that property, so an action counts for them only
 * after SetActionId has tagged it. Placement works out coordinates first and moves the window only
 * when a usable position results, so a refused place leaves the window untouched.
 */
#include "foundation/ui/MWindowUtil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "foundation/MProfile.h"
#include "foundation/MWindowGeometry.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MPathLabel.h"
#include "platform/Services.h"
#include "platform/ui/QtServices.h"

const QString theDefaultFaceName = QStringLiteral("MS Sans Serif");
MSharedFont theSmallBoldFont;

namespace {
// The guarded pointer turns null when the window is destroyed, so GetAppMainWindow answers nullptr
// then, as it does before anything is registered.
QPointer<QWidget> theMainWindow;
const char* const kActionIdProperty = "orlotvnCommandId";
}  // namespace

void SetAppMainWindow(QWidget* window) { theMainWindow = window; }
QWidget* GetAppMainWindow() { return theMainWindow.data(); }

QSize GetRectSize(const QRect& rect) { return rect.size(); }

// The corner goes through global coordinates, so the child need not be a descendant of the parent.
// A null on either side gives an empty rectangle.
QRect GetChildRect(const QWidget* parent, const QWidget* child) {
    if (!parent || !child) return {};
    QPoint topLeft = child->mapTo(child->window(), QPoint(0, 0));
    QPoint global = child->window()->mapToGlobal(topLeft);
    return QRect(parent->mapFromGlobal(global), child->size());
}

void MoveWindowTo(QWidget* window, int x, int y) {
    if (window) window->move(x, y);
}

void ResizeWindowTo(QWidget* window, int width, int height) {
    if (window) window->resize(width, height);
}

// Unlike QWidget::window(), this does not stop at a dialog: it goes on to the dialog's own parent,
// and so usually ends at the main frame.
QWidget* GetTopLevelWindow(QWidget* window) {
    while (window && window->parentWidget()) window = window->parentWidget();
    return window;
}

bool IsClientAreaVisible(const QWidget* window) { return window && !window->visibleRegion().isEmpty(); }

bool MoveToStoredPlace(QWidget* window, MIniFile* file, const char* section) {
    if (!window) return false;
    MScreenMetrics screen;
    if (const QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        screen.width = s->geometry().width();
        screen.height = s->geometry().height();
    }
    const MProfileWindowPos place(file, section);
    const int left = place.GetLeft(screen);
    const int top = place.GetTop(screen);
    // Both coordinates must pass before the move, so a window is never shifted along one axis
    // only.
    if (left == MProfileWindowPos::kNotSet || top == MProfileWindowPos::kNotSet || left < 0 || top < 0) return false;
    window->move(left, top);
    return true;
}

namespace {
// False for null too, which is why both PaintNow overloads test the widget again before they fall
// back to update().
bool MayPaintNow(const QWidget* widget) {
    return widget && widget->isVisible() && !MScriptCommand::Running() && !WindowIsPainting();
}
}  // namespace

void PaintNow(QWidget* widget) {
    if (MayPaintNow(widget)) {
        widget->repaint();
    } else if (widget) {
        widget->update();
    }
}

void PaintNow(QWidget* widget, const QRect& area) {
    if (MayPaintNow(widget)) {
        widget->repaint(area);
    } else if (widget) {
        widget->update(area);
    }
}

void CenterWindowOverParent(QWidget* window, bool overParent) {
    if (!window) return;
    QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen* screen = parent ? parent->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect s = screen->geometry();
    // The frame size counts the title bar and borders; the plain size stands in when the frame has
    // none.
    QSize size = window->frameGeometry().size();
    if (size.isEmpty()) size = window->size();
    MRect parentRect;
    const MRect* over = nullptr;
    if (overParent && parent && parent->isVisible()) {
        QRect r(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        // CenterWindowPosition works from a screen origin of 0,0, so the screen's corner is taken
        // off here and added back at the move. On a screen starting at x 1920, a parent at 2020 is
        // passed as 100, and an answer of 150 moves the window to 2070.
        r.translate(-s.topLeft());
        // Right and bottom lie one past the last pixel: left 100 and width 300 give 400, where
        // QRect::right() would give 399.
        parentRect = MRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        over = &parentRect;
    }
    auto pos = CenterWindowPosition(over, size.width(), size.height(), s.width(), s.height());
    if (pos) window->move(s.left() + pos->x, s.top() + pos->y);
}

void SetActionId(QObject* action, int id) {
    if (action) action->setProperty(kActionIdProperty, id);
}

// 0 means a null action, one without an id, or a stored value that is not a number, so 0 cannot
// serve as a distinct command id.
int GetActionId(const QObject* action) {
    if (!action) return 0;
    QVariant v = action->property(kActionIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

int FindCompanionMenuPosition(const QMenuBar* menu) {
    if (!menu) return -1;
    const auto actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QMenu* popup = actions[i]->menu();
        // Skipping empty popups keeps first() off an empty list. The index still counts every
        // action of the bar, popup or not.
        if (!popup || popup->actions().isEmpty()) continue;
        if (GetActionId(popup->actions().first()) == 20480) return i;
    }
    return -1;
}

// The reference is to the member itself, so it stays valid as long as this MSharedFont lives.
const QFont& MSharedFont::GetFont() {
    if (!m_made) {
        m_font = CreateFont();
        m_made = true;
    }
    return m_font;
}

QFont MSharedFont::CreateFont() {
    QFont f = DialogFont(theDefaultFaceName, 0);
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

int GetWindowLineHeight(const QWidget* window) {
    if (!window) return 0;
    QFontMetrics fm(window->font());
    return fm.height() + fm.leading();
}

int GetFontTextHeight(const QWidget* window, const QFont* font) {
    if (!window || !font) return 0;
    QFontMetrics fm(*font, const_cast<QWidget*>(window));
    return fm.height() - fm.leading();
}

int GetAverageCharWidth(const QWidget* window, const QFont* font) {
    if (!window || !font) return 0;
    QFontMetrics fm(*font, const_cast<QWidget*>(window));
    // The sample has 26 capitals and 10 digits, hence 36. The division drops the fraction: 250
    // pixels give 6.
    return fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890")) / 36;
}

QMenu* FindSubMenuByCommand(const QMenuBar* menu, int commandId) {
    if (!menu) return nullptr;
    const auto top = menu->actions();
    // The test reads i before lowering it, so three menus are visited as 2, 1, 0 and an empty bar
    // not at all.
    for (qsizetype i = top.size(); i-- > 0;) {
        QMenu* popup = top[i]->menu();
        if (!popup) continue;
        for (const QAction* item : popup->actions())
            if (GetActionId(item) == commandId) return popup;
    }
    return nullptr;
}

bool MoveAmongItemsOfLetter(QMenu* menu, const QKeyEvent* key) {
    if (!menu || !key) return false;
    // The keys the menu itself takes as an item's letter: a character, alone or with Alt or Shift.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier && modifiers != Qt::ShiftModifier) return false;
    const QString text = key->text();
    if (text.size() != 1 || !text.at(0).isPrint()) return false;
    const char16_t letter = text.at(0).toUpper().unicode();
    std::vector<QAction*> items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        // The mnemonic of "&File" is Alt+F; the mask strips the Alt bits and leaves the upper-case
        // letter, which is why the typed one was raised to upper case.
        if (!mnemonic.isEmpty() && (mnemonic[0].toCombined() & 0xffff) == letter) items.push_back(action);
    }
    if (items.size() < 2) return false;
    const auto at = std::find(items.begin(), items.end(), menu->activeAction());
    // The search starts after the highlighted item, or at the first when none of these is
    // highlighted. With three items and the second highlighted, from is 2 and the order tried is
    // 2, 0, 1, so the current item comes last.
    const size_t from = at == items.end() ? 0 : static_cast<size_t>(at - items.begin()) + 1;
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* next = items[(from + i) % items.size()];
        if (next->isEnabled()) {
            menu->setActiveAction(next);
            break;
        }
    }
    // The key counts as taken even when every matching item is disabled and the highlight stayed
    // put.
    return true;
}

int GetDialogCharWidth(const QWidget* dialog) { return dialog ? MDialogUnits::ForWidget(dialog).X(4) : 0; }
int GetDialogCharHeight(const QWidget* dialog) { return dialog ? MDialogUnits::ForWidget(dialog).Y(8) : 0; }

void SetCompactPathText(QWidget* window, const QString& path) {
    if (!window) return;
    if (auto* label = qobject_cast<QLabel*>(window)) {
        ShowPathText(label, QString(), path);
        return;
    }
    // Edits and buttons are kept out of this branch even when they are windows themselves, so
    // their path goes into their text and not the title.
    if (window->isWindow() && !qobject_cast<QLineEdit*>(window) && !qobject_cast<QAbstractButton*>(window)) {
        ShowPathTitle(window, QString(), path);
        return;
    }
    // The text is cut once, for the present width: a later resize needs a new call, and an edit
    // read back may give the shortened path, not the full one.
    const QString text =
        ElidedPathText(window->fontMetrics(), QString(), path, QString(), window->contentsRect().width());
    if (auto* edit = qobject_cast<QLineEdit*>(window)) edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(window)) button->setText(text);
    else window->setWindowTitle(text);
}
