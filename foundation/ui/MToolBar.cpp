/*
 * Draws a bar of buttons and joins it to the state machine in m_buttons, which holds the button
 * records. Mouse events go into m_buttons as plain coordinates, and it calls back through the sink
 * methods to repaint, show a hint, or send a command to a target or to the owner. Button states
 * come from UpdateCommandUI, which asks the command receivers, and paintEvent then draws whatever
 * the records say. The hint window runs on two timers: one delays its appearance, the other takes
 * it down again.
 */
#include "foundation/ui/MToolBar.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MWindowUtil.h"
#include "resources/ResourceData.h"

namespace {

// Both base units are at least 1, so the button sizes computed from them cannot collapse to zero.
// An average character 8 wide and a font 16 high give m_buttons 8 * 13 / 4 = 26, 16 * 14 / 8 = 28
// and 8.
int DialogBaseX() { return std::max(1, QFontMetrics(QApplication::font()).averageCharWidth()); }
int DialogBaseY() { return std::max(1, QFontMetrics(QApplication::font()).height()); }

// The text of the first item with that command id among the actions and their menus.
QString MenuItemText(const QList<QAction*>& actions, int commandId) {
    // The search goes depth first: an entry is compared before its own submenu is entered, and an
    // empty text from a submenu lets the search go on with the next entry.
    for (QAction* action : actions) {
        if (!action->isSeparator() && GetActionId(action) == commandId) return action->text();
        if (QMenu* menu = action->menu()) {
            QString text = MenuItemText(menu->actions(), commandId);
            if (!text.isEmpty()) return text;
        }
    }
    return QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tool hints

MToolHintWnd::MToolHintWnd(QWidget* owner)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_owner(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The place timer fires once, 100 ms after a hint is asked for; the watch timer keeps firing
    // every 100 ms while the hint is up.
    m_placeTimer.setSingleShot(true);
    m_placeTimer.setInterval(100);
    m_watchTimer.setInterval(100);
    connect(&m_placeTimer, &QTimer::timeout, this, [this] { Place(); });
    connect(&m_watchTimer, &QTimer::timeout, this, [this] { Watch(); });
}

bool MToolHintWnd::Create(MToolBar* toolbar) {
    m_toolbar = toolbar;
    // Place measures the text with this font and paintEvent draws with it; if the two differed,
    // the text would no longer fit its window.
    m_font = QApplication::font();
    m_font.setPointSize(8);
    return toolbar != nullptr;
}

QString MToolHintWnd::HintText(const QString& menuText) {
    QString text = menuText;
    // Dots, shortcut and mnemonic marks go: "&Open...\tCtrl+O" becomes "Open", and "&Save\tCtrl+S"
    // becomes "Save".
    int cut = text.indexOf(QStringLiteral("..."));
    if (cut >= 0) text.truncate(cut);
    cut = text.indexOf('\t');
    if (cut >= 0) text.truncate(cut);
    text.remove('&');
    return text;
}

QRect MToolHintWnd::Placement(const QPoint& cursor, const QSize& textSize, const QRect& screen) {
    // The text gets 2 pixels of room on each side. At cursor 1900,1070 on a 1920 x 1080 screen, a
    // text of 60 x 14 makes a window of 64 x 18. It would start at 1898,1090 and run over both
    // edges, so x becomes 1920 - 64 = 1856 and y flips above the cursor to 1070 - 18 - 20 = 1032.
    // The + 1 is needed because QRect's right() and bottom() name the last pixel inside.
    const int width = textSize.width() + 4, height = textSize.height() + 4;
    int x = cursor.x() - 2, y = cursor.y() + 20;
    if (x + width > screen.right() + 1) x = screen.right() + 1 - width;
    if (y + height > screen.bottom() + 1) y = cursor.y() - height - 20;
    return QRect(x, y, width, height);
}

bool MToolHintWnd::CursorOverToolBar() const {
    if (!m_toolbar || !m_toolbar->isVisible()) return false;
    return m_toolbar->rect().contains(m_toolbar->mapFromGlobal(QCursor::pos()));
}

QString MToolHintWnd::LookUpText(int commandId) const {
    QString text;
    // An owner that receives commands is asked first for a string id, of which the low 16 bits
    // count. An id of 0 or an empty string leads on to the menu item's text.
    if (auto* receiver = dynamic_cast<MCommandReceiver*>(m_owner.data())) {
        int id = receiver->GetMenuStringId(commandId) & 0xFFFF;
        if (id) text = QString::fromUtf8(FindResourceString(id));
    }
    if (text.isEmpty() && m_toolbar) {
        // The menu item of that command in the menu bar of the toolbar's top-level window, in
        // whichever of its menus (or their submenus) it stands.
        QWidget* top = m_toolbar->window();
        auto* frame = qobject_cast<QMainWindow*>(top);
        QMenuBar* bar = frame ? frame->menuBar() : top->findChild<QMenuBar*>();
        if (bar) text = MenuItemText(bar->actions(), commandId);
    }
    // The limit of 256 characters applies to the raw text, before HintText shortens it.
    return HintText(LeftCharacters(text, 256));
}

void MToolHintWnd::Show(int commandId) {
    // Asking again for the same command leaves the timers alone, so repeated calls neither
    // postpone the hint nor restart its display time.
    if (commandId == m_command) return;
    m_command = commandId;
    m_placeTimer.stop();
    m_watchTimer.stop();
    // Forgetting the command here matters: a later call with the same id would otherwise be taken
    // for a repeat and show nothing.
    if (!CursorOverToolBar()) m_command = 0;
    QString text = m_command ? LookUpText(m_command) : QString();
    // A hint that is already up stays in its place until Place moves it for the new text.
    if (!text.isEmpty()) {
        m_text = text;
        m_placeTimer.start();
        return;
    }
    hide();
    m_text.clear();
}

void MToolHintWnd::Place() {
    m_placeTimer.stop();
    m_watchTimer.stop();
    // The mouse may have left the bar during the delay, so its position is checked again before
    // anything is shown.
    if (m_text.isEmpty() || !CursorOverToolBar()) {
        Show(0);
        return;
    }
    const QPoint cursor = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(cursor);
    // With no screen under the cursor, a very large area stands in, so that ordinary positions are
    // not shifted.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    setGeometry(Placement(cursor, QFontMetrics(m_font).size(Qt::TextSingleLine, m_text), area));
    show();
    update();
    m_shownSince.start();
    m_watchTimer.start();
}

void MToolHintWnd::Watch() {
    // The division drops the fraction: 5999 ms counts as 5 and keeps the hint, 6000 ms counts as 6
    // and ends it. Polling the cursor also notices a mouse that left without the bar getting an
    // event.
    if (!CursorOverToolBar() || m_shownSince.elapsed() / 1000 > 5) Show(0);
}

void MToolHintWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setPen(Qt::black);
    // An outline drawn by drawRect reaches one pixel beyond its rectangle at the right and bottom,
    // hence the smaller one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(m_font);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// ---------------------------------------------------------------------------------------------
// The bar

MToolBar::MToolBar(QWidget* owner, QWidget* parent)
    : QWidget(parent), m_buttons(DialogBaseX() * 13 / 4, DialogBaseY() * 14 / 8, DialogBaseX()), m_owner(owner) {
    m_buttons.SetSink(this);
    // Without tracking, Qt sends moves only while a button is held, and m_buttons would not learn
    // which button the mouse is over.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(theSmallBoldFont.GetFont());
}

// The hint window is made without a Qt parent, so nothing else in Qt's ownership tree deletes it.
MToolBar::~MToolBar() { delete m_hint; }

void* MToolBar::TargetKey(QWidget* target) {
    // m_buttons stores targets as bare pointers. Each one is entered in m_targets once, so that
    // IsTargetWindow can later recognise it; a null target stays null and is not entered.
    if (!target) return nullptr;
    for (const auto& t : m_targets)
        if (t == target) return target;
    m_targets.emplace_back(target);
    return target;
}

bool MToolBar::AddIconButton(int iconId, int commandId, QWidget* target, uint32_t message, uint32_t wParam,
                             uint32_t lParam, uint32_t style) {
    return m_buttons.AddIconButton(iconId, static_cast<uint32_t>(commandId), TargetKey(target), message, wParam,
                                   lParam, style);
}

bool MToolBar::AddTextButton(const QString& text, int commandId, QWidget* target, uint32_t message,
                             uint32_t wParam, uint32_t lParam, uint32_t style) {
    // The text is stored as UTF-8, and paintEvent decodes it the same way.
    return m_buttons.AddTextButton(text.toUtf8().constData(), static_cast<uint32_t>(commandId), TargetKey(target),
                                   message, wParam, lParam, style);
}

bool MToolBar::AddCharButton(char character, int commandId, QWidget* target, uint32_t message, uint32_t wParam,
                             uint32_t lParam, uint32_t style) {
    return m_buttons.AddCharButton(character, static_cast<uint32_t>(commandId), TargetKey(target), message, wParam,
                                   lParam, style);
}

void MToolBar::SetTargetWindow(QWidget* target) { m_buttons.SetTargetWindow(TargetKey(target)); }

void MToolBar::EnableToolHints(bool on) {
    // The hint window is made when hints are first turned on and is kept when they are turned off;
    // ShowHint then checks m_hintsOn.
    if (on && !m_hint) {
        m_hint = new MToolHintWnd(m_owner);
        m_hint->Create(this);
    }
    m_hintsOn = on;
}

QIcon MToolBar::IconFor(int iconId) const {
    // Made once per id: a paint draws every button.
    auto known = m_icons.find(iconId);
    if (known != m_icons.end()) return known->second;
    QIcon icon;
    if (m_iconProvider) {
        icon = m_iconProvider(iconId);
    } else {
        const QString path = QStringLiteral(":/icons/%1.png").arg(iconId);
        if (QFile::exists(path)) icon = QIcon(path);
    }
    // An empty icon is remembered too, so a missing picture is looked for only once.
    m_icons.emplace(iconId, icon);
    return icon;
}

// ---- what the state machine asks ------------------------------------------------------------

void MToolBar::InvalidateButton(int index, bool now) {
    const MTBButtonRecord* b = m_buttons.GetButton(index);
    if (!b) return;
    const QRect r(b->rect.left, b->rect.top, b->rect.Width(), b->rect.Height());
    // An immediate repaint shows the change before the caller goes on; otherwise Qt merges it with
    // other pending updates.
    if (now) PaintNow(this, r);
    else update(r);
}

void MToolBar::CaptureMouse(bool) {}  // a pressed button keeps the mouse until released

void MToolBar::PostSelect(uint16_t commandId, int code) {
    if (!m_owner) return;
    // The notice is queued so that its handlers run after the current event has been dealt with;
    // Qt drops it if the bar is destroyed first.
    QMetaObject::invokeMethod(this, [this, commandId, code] { emit selectNotice(commandId, code); },
                              Qt::QueuedConnection);
}

void MToolBar::ShowHint(uint16_t commandId) {
    if (m_hintsOn && m_hint) m_hint->Show(commandId);
}

bool MToolBar::IsTargetWindow(void* target) {
    // Only addresses are compared here, so the pointer asked about is never dereferenced.
    for (const auto& t : m_targets)
        if (t && static_cast<void*>(t.data()) == target) return true;
    return false;
}

void MToolBar::SendToTarget(void* target, uint32_t message, uint32_t wParam, uint32_t lParam) {
    // The cast is valid only for a pointer that came from TargetKey, which hands out the QWidget
    // address itself.
    DeliverWindowMessage(static_cast<QWidget*>(target), message, wParam, lParam);
}

void MToolBar::PostCommandToOwner(uint16_t commandId) {
    // The command goes out in two ways: as a signal, and as kWmCommand to an owner that is an
    // MCommandReceiver. Such an owner would handle a command twice if it also acted on
    // commandPosted.
    QMetaObject::invokeMethod(this, [this, commandId] { emit commandPosted(commandId); }, Qt::QueuedConnection);
    if (auto* receiver = dynamic_cast<MCommandReceiver*>(m_owner.data())) {
        // receiver is a plain pointer into the owner, so the queued call tests the guarded pointer
        // before using it.
        QPointer<QWidget> owner = m_owner;
        QMetaObject::invokeMethod(
            m_owner, [owner, receiver, commandId] { if (owner) receiver->OnWindowMessage(kWmCommand, commandId, 0); },
            Qt::QueuedConnection);
    }
}

// ---- events ---------------------------------------------------------------------------------

void MToolBar::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_buttons.LButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton) m_buttons.RButtonDown(p.x(), p.y());
}

void MToolBar::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Qt sends the second of two quick presses as a double click in place of a press. Unless it is
    // passed on here, rapid clicking on a button loses every second click.
    if (event->button() == Qt::LeftButton && m_doubleClickAsClick) m_buttons.LButtonDown(p.x(), p.y());
}

void MToolBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_buttons.MouseMove(p.x(), p.y());
}

void MToolBar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_buttons.LButtonUp(p.x(), p.y());
    else if (event->button() == Qt::RightButton) m_buttons.RButtonUp(p.x(), p.y());
}

// While a button is held, Qt keeps sending the mouse's moves and its release to the bar, so the
// pressed state is left to those events.
void MToolBar::leaveEvent(QEvent*) {
    // The mouse left the bar without a move over it: report no button.
    if (!(QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))) m_buttons.MouseMove(-1, -1);
}

// UpdateCommandUI does nothing while the bar is hidden, so the states are brought up to date when
// it appears.
void MToolBar::showEvent(QShowEvent*) { UpdateCommandUI(true); }

void MToolBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

namespace {

// Passed to a command's receiver, this object turns the answers into changes of the bar's button
// with that id.
class ToolBarCmdUI : public MCmdUI {
public:
    ToolBarCmdUI(MToolBar& bar, int id) : m_bar(bar), m_id(id) {}
    void Enable(bool on) override {
        // Any call counts, even one that disables: it means the receiver has decided, and the
        // default must not override it.
        m_enableChanged = true;
        m_bar.EnableButton(m_id, on);
    }
    // Only the value 1 counts as checked; 0 and 2 both leave the button unchecked.
    void SetCheck(int check) override { m_bar.CheckButton(m_id, check == 1); }
    bool EnableChanged() const { return m_enableChanged; }

private:
    MToolBar& m_bar;
    int m_id;
    bool m_enableChanged = false;
};

}  // namespace

void MToolBar::UpdateCommandUI(bool disableIfNoHandler) {
    if (!m_cmdUiUpdates || !isVisible()) return;
    // Buttons without a known target ask the parent's top-level window, or the parent itself when
    // that window is no MCommandReceiver. A bar without a parent has no fallback.
    QWidget* fallback = parentWidget() ? parentWidget()->window() : nullptr;
    if (parentWidget() && !dynamic_cast<MCommandReceiver*>(fallback)) fallback = parentWidget();
    for (int i = 0; i < m_buttons.GetCount(); ++i) {
        const MTBButtonRecord* b = m_buttons.GetButton(i);
        // Records that are no buttons, and buttons with command 0, have nothing to ask about.
        if (!b->IsButton() || b->Command16() == 0) continue;
        QWidget* target = IsTargetWindow(b->target) ? static_cast<QWidget*>(b->target) : fallback;
        ToolBarCmdUI ui(*this, b->Command16());
        auto* receiver = dynamic_cast<MCommandReceiver*>(target);
        bool handled = receiver && receiver->OnUpdateCommandUI(b->Command16(), ui);
        // A button is greyed only when the caller wants it, no receiver handled the command, and
        // Enable was not called on the way.
        if (!handled && disableIfNoHandler && !ui.EnableChanged()) ui.Enable(false);
    }
}

void MToolBar::paintEvent(QPaintEvent*) {
    if (!isVisible()) return;
    MOffscreenPaint off(this);
    QPainter& p = off.painter();
    const QRect client = rect();
    p.fillRect(client, GetSysColorCached(COLOR_BTNFACE));
    p.setPen(palette().color(QPalette::WindowText));
    // The line along the bottom edge is drawn only for a bar with a margin.
    if (m_buttons.Margin() != 0) p.drawLine(client.left(), client.bottom(), client.right(), client.bottom());

    const bool barEnabled = isEnabled();
    auto rectOf = [](const MTBButtonRecord* b) { return QRect(b->rect.left, b->rect.top, b->rect.Width(), b->rect.Height()); };
    if (m_drawFrames) {
        p.setPen(Qt::black);
        // Frames are drawn in a first pass, for buttons that are themselves enabled. A disabled
        // bar therefore keeps these frames; only the pass over the contents looks at barEnabled.
        for (int i = 0; i < m_buttons.GetCount(); ++i) {
            const MTBButtonRecord* b = m_buttons.GetButton(i);
            if (!b->IsButton() || !b->IsEnabled()) continue;
            if (b->IsDown())
                DrawSunkenButtonFace(p, rectOf(b), GetSysColorCached((b->style & kTBStyleRadio) ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            else
                DrawRaisedButtonFace(p, rectOf(b), 2, 3);
        }
    }
    p.setFont(font());
    for (int i = 0; i < m_buttons.GetCount(); ++i) {
        const MTBButtonRecord* b = m_buttons.GetButton(i);
        if (!b->IsButton()) continue;
        const QRect r = rectOf(b);
        // The contents of a pressed button move one pixel right and down along with its sunken
        // look.
        const int shift = b->IsDown() ? 1 : 0;
        const bool enabled = barEnabled && b->IsEnabled();
        if (b->kind == kTBKindIcon) {
            const QIcon icon = IconFor(static_cast<int>(b->iconId));
            // The picture is square and leaves 2 pixels free on each side: a 32 pixel icon in a 26
            // x 28 button is drawn at min(32, 22, 24) = 22. A button of 4 pixels or less gets no
            // picture.
            const int side = std::min({m_iconSize, r.width() - 4, r.height() - 4});
            if (!icon.isNull() && side > 0) {
                QRect target(0, 0, side, side);
                target.moveCenter(r.center() + QPoint(shift, shift));
                // A disabled command's picture is greyed, as the desktop greys it elsewhere.
                icon.paint(&p, target, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
            }
            if (!enabled) DimButtonArea(p, QRect(r.left() + 2, r.top() + 2, r.width() - 5, r.height() - 5));
        } else {
            // Disabled wins over pressed. The highlight text colour belongs to a pressed radio
            // button, whose face is filled with the highlight colour when frames are drawn.
            QColor color = !enabled                                       ? GetSysColorCached(COLOR_BTNSHADOW)
                           : (b->IsDown() && (b->style & kTBStyleRadio)) ? GetSysColorCached(COLOR_HIGHLIGHTTEXT)
                                                                          : GetSysColorCached(COLOR_BTNTEXT);
            p.setPen(color);
            p.drawText(r.translated(shift, shift), Qt::AlignCenter | Qt::TextSingleLine,
                       QString::fromUtf8(b->text.GetText()));
        }
    }
}
