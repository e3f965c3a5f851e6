/*
 * Two modal dialogs let the user step a date, or a date and time, held in an MDateChooser. Button
 * clicks and the calendar's notification arrive as MDialog::command at the dialog's OnCommand,
 * which changes the chooser and then refills the controls from it. The clock takes another path:
 * its timeChanged signal writes straight into the chooser. Clear also ends the dialog with IDOK,
 * so a caller has to check IsCleared before it uses the value.
 */
#include "foundation/ui/MDateDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>

#include "foundation/MIniFile.h"
#include "foundation/ui/MButtons.h"
#include "foundation/ui/MCalendar.h"
#include "foundation/ui/MIntlWatcher.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

// Every push button of the layout reports its click as the dialog's command.
void ConnectButtons(MDialog* dialog, std::initializer_list<int> ids) {
    // An id that the layout lacks, or that is not a button, is skipped. Each lambda keeps its own
    // copy of the id.
    for (int id : ids) {
        if (auto* button = dialog->Item<QAbstractButton>(id))
            QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog, id] { emit dialog->command(id, 0); });
    }
}

void ShowMonth(MDialog* dialog, const MDateChooser& value) {
    // SetDate does not notify the parent, so refilling the calendar from a command handler does
    // not raise another command.
    if (auto* calendar = dialog->Item<MCalendar>(IDC_DATE_CALENDAR)) calendar->SetDate(value.Value());
    if (auto* caption = dialog->Item<QLabel>(IDC_DATE_MONTH))
        caption->setText(QString::fromStdString(value.MonthCaption()));
}

// The common steps of both dialogs; true when the command was one of them.
bool StepDate(MDialog* dialog, MDateChooser& value, int id) {
    switch (id) {
        case IDC_DATE_PREV_YEAR: value.StepYears(-1); return true;
        case IDC_DATE_NEXT_YEAR: value.StepYears(1); return true;
        case IDC_DATE_PREV_MONTH: value.StepMonths(-1); return true;
        case IDC_DATE_NEXT_MONTH: value.StepMonths(1); return true;
        case IDC_DATE_CALENDAR:
            // The command carries only the control's id, so the day is read from the calendar,
            // which has already stored the new selection.
            if (auto* calendar = dialog->Item<MCalendar>(IDC_DATE_CALENDAR)) value.SelectDay(calendar->GetSelectedDay());
            return true;
        default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

MDateDialog::MDateDialog(QWidget* parent, const CalTime& initial, const QString& caption)
    : MDialog(IDD_DATE_DIALOG, parent, 0, 1), m_value(initial), m_caption(caption) {
    // The dialog listens to its own signal, which both ConnectButtons and the calendar's
    // NotifyParent emit.
    connect(this, &MDialog::command, this, &MDateDialog::OnCommand);
}

bool MDateDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // The controls do not exist in the constructor; they are built just before OnInitDialog runs.
    // OK and Cancel are not listed because MDialog connects those itself.
    ConnectButtons(this, {IDC_DATE_PREV_YEAR, IDC_DATE_PREV_MONTH, IDC_DATE_NEXT_MONTH, IDC_DATE_NEXT_YEAR,
                          IDC_DATE_NOW, IDC_DATE_CLEAR});
    ShowValue();
    if (!m_caption.isEmpty()) setWindowTitle(m_caption);
    return true;
}

void MDateDialog::ShowValue() { ShowMonth(this, m_value); }

void MDateDialog::OnCommand(int id, int) {
    if (StepDate(this, m_value, id)) {
        ShowValue();
    } else if (id == IDC_DATE_NOW) {
        m_value.Today();
        ShowValue();
    } else if (id == IDC_DATE_CLEAR) {
        // The flag is what tells a cleared date from a chosen one, as both end with IDOK; m_value
        // keeps its last date. EndDialog is called directly, past the data exchange of OnOK.
        m_cleared = true;
        EndDialog(IDOK);
    }
}

// ---------------------------------------------------------------------------------------------

MDateTimeDialog::MDateTimeDialog(QWidget* parent, const CalTime& initial, const QString& caption)
    : MDialog(IDD_DATETIME_DIALOG, parent, 0, 1), m_value(initial), m_caption(caption) {
    // The class must be set before the controls are built. These buttons repeat while held: one
    // held with the mouse for 720 ms clicks at 0, 500, 550, 600, 650 and 700 ms, which makes six
    // steps.
    for (int id : {IDC_DATE_HOUR_DOWN, IDC_DATE_HOUR_UP, IDC_DATE_MINUTE_DOWN, IDC_DATE_MINUTE_UP})
        UseItemClass<MRepeatButton>(id);
    connect(this, &MDialog::command, this, &MDateTimeDialog::OnCommand);
}

bool MDateTimeDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    ConnectButtons(this, {IDC_DATE_PREV_YEAR, IDC_DATE_PREV_MONTH, IDC_DATE_NEXT_MONTH, IDC_DATE_NEXT_YEAR,
                          IDC_DATE_HOUR_DOWN, IDC_DATE_HOUR_UP, IDC_DATE_MINUTE_DOWN, IDC_DATE_MINUTE_UP, IDC_DATE_AM,
                          IDC_DATE_PM, IDC_DATE_NOW, IDC_DATE_CLEAR});
    // Has to come before ShowTime, which looks at m_hour24 to decide whether to set the AM and PM
    // buttons.
    ReadHourSetting();
    // A change of the 12- or 24-hour setting while the dialog is open shows at once.
    QObject::disconnect(m_followIntl);
    // The previous connection is dropped first, so that running OnInitDialog again leaves one
    // follower and not two.
    m_followIntl = FollowIntlChanges(this, [this] {
        ReadHourSetting();
        ShowTime();
    });
    // The clock's own arrow keys move the value too, so that OK keeps what the clock shows.
    if (auto* clock = Item<MClock>(IDC_DATE_CLOCK)) {
        connect(clock, &MClock::timeChanged, this, [this](const CalTime& time) {
            // ShowTime hands the value back to the clock through SetTime, which emits nothing, so
            // this does not loop.
            m_value.SetValue(time);
            ShowTime();
            ShowDate();
        });
    }
    ShowTime();
    ShowDate();
    if (!m_caption.isEmpty()) setWindowTitle(m_caption);
    return true;
}

void MDateTimeDialog::ReadHourSetting() {
    // A missing entry reads as 0, which means the 12-hour clock.
    m_hour24 = theWinIni.GetInt("Intl", "iTime", 0) != 0;
    // Under the 24-hour setting the hour tells the half of the day: no AM and PM buttons.
    for (int id : {IDC_DATE_AM, IDC_DATE_PM})
        if (QWidget* w = GetItem(id)) w->setVisible(!m_hour24);
}

void MDateTimeDialog::ShowTime() {
    if (auto* clock = Item<MClock>(IDC_DATE_CLOCK)) clock->SetTime(m_value.Value());
    // The AM and PM buttons are hidden now and may go stale; when the setting changes back, the
    // follower calls ShowTime again and sets them.
    if (m_hour24) return;
    // setChecked emits toggled but not clicked, so showing the half of the day does not send an AM
    // or PM command.
    if (auto* am = Item<QRadioButton>(IDC_DATE_AM)) am->setChecked(!m_value.IsAfternoon());
    if (auto* pm = Item<QRadioButton>(IDC_DATE_PM)) pm->setChecked(m_value.IsAfternoon());
}

void MDateTimeDialog::ShowDate() { ShowMonth(this, m_value); }

void MDateTimeDialog::OnCommand(int id, int) {
    if (StepDate(this, m_value, id)) {
        if (id == IDC_DATE_CALENDAR) ShowTime();
        ShowDate();
        return;
    }
    // Stays true for the hour and minute steps and for Now. AM and PM replace it with the
    // chooser's answer, and on false the time and date are not shown again.
    bool both = true;
    switch (id) {
        case IDC_DATE_HOUR_DOWN: m_value.StepHours(-1); break;
        case IDC_DATE_HOUR_UP: m_value.StepHours(1); break;
        case IDC_DATE_MINUTE_DOWN: m_value.StepMinutes(-1); break;
        case IDC_DATE_MINUTE_UP: m_value.StepMinutes(1); break;
        case IDC_DATE_AM: both = m_value.SetMorning(); break;
        case IDC_DATE_PM: both = m_value.SetAfternoon(); break;
        case IDC_DATE_NOW: m_value.Now(); break;
        case IDC_DATE_CLEAR:
            m_cleared = true;
            EndDialog(IDOK);
            return;
        default: return;
    }
    if (both) {
        ShowTime();
        ShowDate();
    }
}

void MDateTimeDialog::OnOK() { MDialog::OnOK(); }
