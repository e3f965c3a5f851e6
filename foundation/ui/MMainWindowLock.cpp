/*
 * Counts holds in a dynamic property of the window, so separate lock objects need no shared
 * variable: the hold that raises the count from 0 disables the window, and the one that brings it
 * back to 0 enables it.
 */
#include "foundation/ui/MMainWindowLock.h"

#include <QVariant>

#include "foundation/ui/MWindowUtil.h"

namespace {

// The count of holds lives on the window itself, so it goes with the window.
constexpr const char* kHoldsProperty = "orlotvnWindowHolds";

void SetHolds(QWidget* window, int holds) {
    window->setProperty(kHoldsProperty, holds > 0 ? QVariant(holds) : QVariant());
}

}  // namespace

MMainWindowLock::MMainWindowLock(QWidget* window) {
    QWidget* held = window ? window : GetAppMainWindow();
    if (!held) return;
    const int holds = Holds(held);
    SetHolds(held, holds + 1);
    m_window = held;
    if (holds == 0) held->setEnabled(false);
}

MMainWindowLock::~MMainWindowLock() { Release(); }

MMainWindowLock::MMainWindowLock(MMainWindowLock&& other) noexcept : m_window(other.m_window) {
    other.m_window = nullptr;
}

MMainWindowLock& MMainWindowLock::operator=(MMainWindowLock&& other) noexcept {
    if (this != &other) {
        // The old hold goes back first: when both locks hold the same window, the count falls from
        // 2 to 1 and the window stays disabled.
        Release();
        m_window = other.m_window;
        other.m_window = nullptr;
    }
    return *this;
}

void MMainWindowLock::Release() {
    QWidget* held = m_window.data();
    m_window = nullptr;
    if (!held) return;  // nothing held, or the window went while held
    const int holds = Holds(held) - 1;
    SetHolds(held, holds);
    if (holds <= 0) held->setEnabled(true);
}

int MMainWindowLock::Holds(const QWidget* window) {
    return window ? window->property(kHoldsProperty).toInt() : 0;
}
