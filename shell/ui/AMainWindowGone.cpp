#include "shell/ui/AMainWindowGone.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <xcb/xcb.h>

AMainWindowGone::AMainWindowGone(std::function<QWidget*()> mainWindow, std::function<void()> end)
    : m_mainWindow(std::move(mainWindow)), m_end(std::move(end)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

AMainWindowGone::~AMainWindowGone() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool AMainWindowGone::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    // The X window each window has now: none when the toolkit has not made one, or has taken it
    // down itself (its own destruction is told after the window has let go of its id).
    QWidget* main = m_mainWindow ? m_mainWindow() : nullptr;
    if (main && main->internalWinId() != 0 && gone == static_cast<xcb_window_t>(main->internalWinId())) {
        if (m_asked) return false;
        m_asked = true;
        // From the event loop: the end closes windows, which is not done while the toolkit
        // hands on one of its events.
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_end, Qt::QueuedConnection);
        return false;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == main || !window->isVisible() || window->internalWinId() == 0 ||
            gone != static_cast<xcb_window_t>(window->internalWinId()))
            continue;
        QMetaObject::invokeMethod(
            window, [w = QPointer<QWidget>(window)] { if (w && w->isVisible()) w->close(); }, Qt::QueuedConnection);
        break;
    }
    // The toolkit's own handling of the event goes on.
    return false;
}
