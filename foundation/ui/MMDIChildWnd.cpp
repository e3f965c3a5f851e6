/*
 * Asks Qt to delete the frame once its close event is accepted.
 */
#include "foundation/ui/MMDIChildWnd.h"

MMDIChildWnd::MMDIChildWnd(QWidget* parent, Qt::WindowFlags flags) : QMdiSubWindow(parent, flags) {
    setAttribute(Qt::WA_DeleteOnClose);
}
