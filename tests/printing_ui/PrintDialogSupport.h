#pragma once
// The desktop's print dialog pressed as a person presses it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QWidget>

#include "tests/support/UiTestSupport.h"

// Clicks the visible button of `role` (OK: AcceptRole, Cancel: RejectRole) of a print dialog.
inline void PressPrintDialogButton(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role && button->isVisible()) {
                uitest::Click(button);
                return;
            }
    ADD_FAILURE() << "no button of role " << role;
}
