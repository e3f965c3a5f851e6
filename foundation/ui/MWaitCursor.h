#pragma once
// The hourglass over the whole program while a window waits on the database: shown for the
// life of the object, so every return path restores the cursor.
#include <QApplication>

class MWaitCursor {
public:
    MWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~MWaitCursor() { QApplication::restoreOverrideCursor(); }
    MWaitCursor(const MWaitCursor&) = delete;
    MWaitCursor& operator=(const MWaitCursor&) = delete;
};
