#include "shell/ui/AWmCloseDuringRun.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>


AWmCloseDuringRun::AWmCloseDuringRun(QWidget* mainWindow, std::function<void()> close)
    : m_mainWindow(mainWindow), m_close(std::move(close)) {}

bool AWmCloseDuringRun::KnowAtoms() {
    if (m_atomsAsked) return m_protocols != 0 && m_deleteWindow != 0;
    m_atomsAsked = true;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    auto intern = [c](const char* name) -> uint32_t {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (!reply) return 0;
        const uint32_t atom = reply->atom;
        std::free(reply);
        return atom;
    };
    m_protocols = intern("WM_PROTOCOLS");
    m_deleteWindow = intern("WM_DELETE_WINDOW");
    return m_protocols != 0 && m_deleteWindow != 0;
}

bool AWmCloseDuringRun::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message || !m_mainWindow) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    // Only a close the main window would otherwise lose: its own, while a modal window is up
    // over it. Any other close takes Qt's own way.
    if (client->format != 32 || !m_mainWindow->testAttribute(Qt::WA_WState_Created) ||
        client->window != static_cast<xcb_window_t>(m_mainWindow->winId()))
        return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_mainWindow) return false;
    if (!KnowAtoms() || client->type != m_protocols || client->data.data32[0] != m_deleteWindow) return false;
    // Asks only: the close itself comes from the event loop.
    m_close();
    return true;
}
