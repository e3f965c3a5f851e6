#pragma once
// The library's two modal dialogs for choosing a date (layout 21001, "Select Date") and a date
// and time (layout 21002, "Select Date and Time"): a month sheet paged by month and year,
// Today / Now, and a Clear button with which the user removes the date (the caller then
// stores none). The dialog keeps its own value; the date and time dialog also follows the
// arrow keys of its clock, so OK stores the time the clock shows.
#include <QString>

#include "foundation/MDateChooser.h"
#include "foundation/ui/MDialog.h"

class MCalendar;
class MClock;

class MDateDialog : public MDialog {
    Q_OBJECT
public:
    MDateDialog(QWidget* parent, const CalTime& initial, const QString& caption = {});
    bool OnInitDialog() override;
    const CalTime& GetDate() const { return m_value.Value(); }
    bool IsCleared() const { return m_cleared; }

private:
    void OnCommand(int id, int code);
    void ShowValue();
    MDateChooser m_value;
    bool m_cleared = false;
    QString m_caption;
};

class MDateTimeDialog : public MDialog {
    Q_OBJECT
public:
    MDateTimeDialog(QWidget* parent, const CalTime& initial, const QString& caption = {});
    bool OnInitDialog() override;
    void OnOK() override;
    const CalTime& GetDateTime() const { return m_value.Value(); }
    bool IsCleared() const { return m_cleared; }
    bool Is24Hour() const { return m_hour24; }

private:
    void OnCommand(int id, int code);
    void ReadHourSetting();
    void ShowTime();
    void ShowDate();
    MDateChooser m_value;
    bool m_hour24 = false;
    bool m_cleared = false;
    QString m_caption;
    QMetaObject::Connection m_followIntl;
};
