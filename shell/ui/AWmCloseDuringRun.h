#pragma once
// The window manager's Close button on the main window while a modal window is up over it: a
// long command's dialog (Replace All, Assign Categories, a find), a message (an engine error, a
// script's message that waits for nobody), the close's own question. Qt hands a window that a
// modal window blocks no close event at all, so the request would be lost, while SIGTERM ends
// the program and a script's exit closes it. This filter sees the window manager's delete
// message for the main window and asks the main window to close as File Exit does (`close`,
// which only asks: the close comes from the event loop); that close puts the end off until a
// running command has stopped, and a request during the close's question is served once it is
// answered.
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <cstdint>
#include <functional>

class QWidget;

class AWmCloseDuringRun : public QAbstractNativeEventFilter {
public:
    AWmCloseDuringRun(QWidget* mainWindow, std::function<void()> close);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The atoms of the delete message on the program's display; false when there is none.
    bool KnowAtoms();

    QPointer<QWidget> m_mainWindow;
    std::function<void()> m_close;
    bool m_atomsAsked = false;
    uint32_t m_protocols = 0;
    uint32_t m_deleteWindow = 0;
};
