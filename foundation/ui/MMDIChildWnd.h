#pragma once
// The base of the main window's document frames (the List and Record windows): a frame that
// deletes itself once it is closed, so frames are made with new and never deleted by their
// makers.
#include <QMdiSubWindow>

class MMDIChildWnd : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit MMDIChildWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};
