#include "foundation/ui/MDialogWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "foundation/ui/MWindowUtil.h"

namespace {

class DialogWindowKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow()) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::WindowActivate) {
            m_lastActive = window;
        } else if (event->type() == QEvent::WindowStateChange && window->windowType() == Qt::Dialog) {
            const Qt::WindowStates now = window->windowState();
            const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            const bool minimised = (now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized);
            // The window manager's own button on the main window takes that window's
            // activation first: a dialog minimised with it stays with it, unless the main
            // window could not be used meanwhile (a modal dialog, or long work that disables it).
            QWidget* main = GetAppMainWindow();
            const bool wanted = minimised && (window->isModal() || m_lastActive == window || (main && !main->isEnabled()));
            const Qt::WindowStates keep =
                (wanted ? Qt::WindowMinimized : Qt::WindowNoState) | Qt::WindowMaximized | Qt::WindowFullScreen;
            if (now & keep) {
                // After the change has been taken in: the state is set back, which shows the
                // dialog again where it was (and, on a window manager that minimised its owner
                // with it, the owner too).
                QPointer<QWidget> guarded(window);
                QTimer::singleShot(0, this, [guarded, keep] {
                    if (!guarded || !guarded->isVisible()) return;
                    guarded->setWindowState(guarded->windowState() & ~keep);
                    guarded->activateWindow();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_lastActive;
};

}  // namespace

void KeepDialogsInView() {
    // One for each application object (tests make several, one after another).
    static QPointer<DialogWindowKeeper> keeper;
    if (keeper || !qApp) return;
    keeper = new DialogWindowKeeper(qApp);
    qApp->installEventFilter(keeper);
}
