#pragma once
// The value of the date and the date-and-time dialogs and the steps their buttons take:
// years and months (the day kept, or cut to the new month's last day), hours and minutes (the
// date follows past midnight), the day picked on the month sheet, AM and PM, today and now.
#include "foundation/CalTime.h"

class MDateChooser {
public:
    explicit MDateChooser(const CalTime& value) : m_value(value) {}

    const CalTime& Value() const { return m_value; }
    void SetValue(const CalTime& value) { m_value = value; }

    void StepYears(int count) { m_value.Add(RelTime(kUnitYears, count)); }
    void StepMonths(int count) { m_value.Add(RelTime(kUnitMonths, count)); }
    void StepHours(int count) { m_value.Add(RelTime(kUnitHours, count)); }
    void StepMinutes(int count) { m_value.Add(RelTime(kUnitMinutes, count)); }
    // The value takes that day of its month.
    void SelectDay(int day) { m_value.Add(RelTime(kUnitDays, day - m_value.GetDay())); }
    // Morning: an afternoon hour moves back 12 hours; a morning hour stays. True on a change.
    bool SetMorning();
    // Afternoon: a morning hour moves on 12 hours. True on a change.
    bool SetAfternoon();
    bool IsAfternoon() const { return m_value.GetHour() >= 12; }
    // The current local date and time with second 0.
    void Today();
    // The next whole minute: the current local time with second 0, plus one minute.
    void Now();

    // The month caption "December, 1998".
    std::string MonthCaption() const { return m_value.Format("%lM, %ly", 39); }

private:
    CalTime m_value;
};
