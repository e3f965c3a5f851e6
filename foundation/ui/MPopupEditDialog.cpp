#include "foundation/ui/MPopupEditDialog.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"

namespace {
constexpr int kEditId = 1001;
}

// While the editor is up: keys meant for any other widget of the windows it covers go into its
// field, in the order they come; clicks and shortcuts there are dropped, as they would be under
// a modal dialog.
//
// The editor does not let the toolkit block the program's other windows: a blocked window's
// keys are thrown away, and the keys typed right after the one that opened the editor come to
// the window that had the keyboard until the window manager has moved it to the editor.
//
// The editor covers the windows that were up when it opened. A window that comes up while it is
// up (the Dial dialog or the question a script's command opens meanwhile) lies above it and
// keeps its own keys, clicks and shortcuts: the editor's loop waits below that window's.
class MPopupEditDialog::InputCatcher : public QObject {
public:
    InputCatcher(MPopupEditDialog& popup, QWidget* field) : m_popup(popup), m_field(field) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != &m_popup && window->isVisible()) m_covered.emplace_back(window);
        qApp->installEventFilter(this);
    }
    ~InputCatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!Elsewhere(watched) || !m_field) return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                           key->nativeModifiers(), key->text(), key->isAutoRepeat(), static_cast<quint16>(key->count()));
            QApplication::sendEvent(m_field, &copy);
            return true;
        }
        case QEvent::ShortcutOverride:
            // Taken by the widget, so no shortcut of the window under the editor runs.
            if (!Elsewhere(watched)) return false;
            event->accept();
            return true;
        case QEvent::Shortcut:
            return !IsInside(watched) && !OwnedByNewer(watched);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return Elsewhere(watched);
        case QEvent::WindowActivate:
            // A window it covers comes to the front (a click on it, or the window manager's
            // choice once a window above the editor has gone): the editor comes back in front
            // of it, as a dialog does over its owner.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && Elsewhere(watched)) {
                QTimer::singleShot(0, &m_popup, [popup = &m_popup] {
                    if (!popup->isVisible()) return;
                    popup->raise();
                    popup->activateWindow();
                });
            }
            return false;
        default: return false;
        }
    }

private:
    bool IsInside(QObject* object) const {
        auto* widget = qobject_cast<QWidget*>(object);
        return widget && (widget == &m_popup || m_popup.isAncestorOf(widget));
    }
    // A window that came up after the editor (with the menus and lists that open from it).
    bool IsNewer(QWidget* widget) const {
        QWidget* window = widget ? widget->window() : nullptr;
        // A menu or a drop-down list belongs to the window it opens from.
        while (window && window->windowType() == Qt::Popup && window->parentWidget())
            window = window->parentWidget()->window();
        if (!window || window == &m_popup) return false;
        return std::none_of(m_covered.begin(), m_covered.end(),
                            [window](const QPointer<QWidget>& covered) { return covered == window; });
    }
    // A widget of the program other than the editor and the windows above it (windows pass
    // their events on to those).
    bool Elsewhere(QObject* object) const {
        return object->isWidgetType() && !IsInside(object) && !IsNewer(static_cast<QWidget*>(object));
    }
    // A shortcut goes to its widget, to a shortcut object of a widget, or to an action of the
    // widgets it is on: one of a window above the editor is that window's own.
    bool OwnedByNewer(QObject* object) const {
        if (object->isWidgetType()) return IsNewer(static_cast<QWidget*>(object));
        if (auto* shortcut = qobject_cast<QShortcut*>(object)) return IsNewer(qobject_cast<QWidget*>(shortcut->parent()));
        if (auto* action = qobject_cast<QAction*>(object)) {
            const QObjectList owners = action->associatedObjects();
            return std::any_of(owners.begin(), owners.end(), [this](QObject* owner) {
                return owner->isWidgetType() && IsNewer(static_cast<QWidget*>(owner));
            });
        }
        return false;
    }

    MPopupEditDialog& m_popup;
    QPointer<QWidget> m_field;
    std::vector<QPointer<QWidget>> m_covered;
};

MPopupEditDialog::MPopupEditDialog(QWidget* windowToCover, const QString& initialText)
    : MDialog(windowToCover), m_covered(windowToCover), m_text(initialText) {}

int MPopupEditDialog::Run() {
    if (!CreateTemplate(WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 10, 10, 76, 14, "", "", 8,
                        theDefaultFaceName.toUtf8().constData(), ""))
        return 0;
    if (!AddTemplateItem("", kEditId, "Edit", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 1, 1, 74, 12))
        return 0;
    // A window of its own without a caption, modal to no other window (see InputCatcher).
    setParent(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setResult(IDCANCEL);
    // The program is ending under the command that asks: the editor is cancelled unseen.
    if (ProgramEndRequested() || !Create()) return IDCANCEL;
    MLongCommand running;
    int result;
    {
        InputCatcher catcher(*this, GetItem(kEditId));
        result = exec();
    }
    // The covered window's own window has the keyboard again, as under any dialog.
    QWidget* owner = m_covered ? m_covered->window() : nullptr;
    if (owner && owner->isVisible() && !owner->isMinimized() && QGuiApplication::applicationState() == Qt::ApplicationActive)
        owner->activateWindow();
    return result;
}

bool MPopupEditDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto* edit = Item<MEdit>(kEditId);
    if (edit) {
        edit->setReadOnly(m_readOnly);
        edit->SetUpperCase(m_upperCase);
        if (m_textLimit > 0) SetCharacterLimit(edit, m_textLimit);
        edit->setText(m_text);
        edit->end(false);
    }
    const MDialogUnits u = MDialogUnits::ForWidget(this);
    if (m_covered) {
        const QPoint corner = m_covered->mapToGlobal(QPoint(0, 0));
        move(corner.x() + 10 * u.baseX / 4, corner.y() + 10 * u.baseY / 8);
    } else {
        move(u.X(10), u.Y(10));
    }
    if (edit) edit->setFocus();
    return false;
}

void MPopupEditDialog::focusInEvent(QFocusEvent* event) {
    if (auto* edit = Item<MEdit>(kEditId)) {
        edit->setFocus();
        edit->end(false);
        return;
    }
    MDialog::focusInEvent(event);
}

void MPopupEditDialog::setVisible(bool visible) {
    MDialog::setVisible(visible);
    // The dialog selects the text of the field it focuses; here typing goes on after it.
    if (auto* edit = visible ? Item<MEdit>(kEditId) : nullptr) {
        edit->setFocus();
        edit->deselect();
        edit->end(false);
    }
}

void MPopupEditDialog::paintEvent(QPaintEvent*) {
    // The dialog's frame: a raised button face around the field.
    QPainter p(this);
    DrawRaisedButtonFace(p, rect(), 2, 2);
}

void MPopupEditDialog::OnOK() {
    if (auto* edit = Item<MEdit>(kEditId)) m_text = edit->text();
    EndDialog(IDOK);
}
