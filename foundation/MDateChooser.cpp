/*
 * Moves the dialogs' value by half days or restarts it from the clock.
 */
#include "foundation/MDateChooser.h"

static CalTime CurrentMinute() {
    CalTime now;
    return CalTime(0, now.GetMinute(), now.GetHour(), now.GetDay(), now.GetMonth(), now.GetYear());
}

bool MDateChooser::SetMorning() {
    if (m_value.GetHour() < 12) return false;
    // Hours 12 to 23 become 0 to 11, so the date stays.
    StepHours(-12);
    return true;
}

bool MDateChooser::SetAfternoon() {
    if (m_value.GetHour() >= 12) return false;
    StepHours(12);
    return true;
}

void MDateChooser::Today() { m_value = CurrentMinute(); }

void MDateChooser::Now() {
    m_value = CurrentMinute();
    StepMinutes(1);
}
