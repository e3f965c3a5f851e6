#pragma once
// Steps the Import and Export dialog tests share: rows of their field lists clicked by a person,
// and their status dialog watched to the end of a run (or cancelled at once).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <string>

#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"

namespace exchangetest {

// A mouse click on one row of a list, scrolled into view first.
inline void ClickRow(QListWidget* list, int row) {
    ASSERT_NE(list, nullptr);
    ASSERT_GE(row, 0);
    ASSERT_LT(row, list->count());
    list->scrollToItem(list->item(row));
    QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

inline int RowOf(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return i;
    return -1;
}

// Clicks the status dialog's button once it reads "Ok" (the run has ended), keeping the text of
// its count label `countId` in `count` and a screenshot named `screenshot`; or Cancel at once.
inline void ScriptStatus(QWidget* d, bool cancelAtOnce, std::string* count, int countId, const char* screenshot) {
    auto* button = qobject_cast<QAbstractButton*>(uitest::Control(d, IDCANCEL));
    ASSERT_NE(button, nullptr);
    if (cancelAtOnce) {
        uitest::Click(button);
        return;
    }
    auto* watch = new QTimer(d);
    QObject::connect(watch, &QTimer::timeout, d, [=] {
        if (button->text() != "Ok") return;
        watch->stop();
        *count = qobject_cast<QLabel*>(uitest::Control(d, countId))->text().toStdString();
        uitest::SaveScreenshot(d, screenshot);
        uitest::Click(button);
    });
    watch->start(10);
}

}  // namespace exchangetest
