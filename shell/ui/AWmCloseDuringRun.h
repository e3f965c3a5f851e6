#pragma once
// The window manager's Close button on the main window while a long command runs under a modal
// dialog (Replace All, Assign Categories, a find). Qt hands a window that a modal dialog blocks
// no close event at all, so the request would be lost, while File Exit and SIGTERM stop the run
// as cancelled and then end the program. This filter sees the window manager's delete message
// for the main window and asks the main window to close as File Exit does (`close`, called from
// the event loop); its close puts the end off until the run has stopped.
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
