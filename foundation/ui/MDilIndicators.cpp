#include "foundation/ui/MDilIndicators.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyleHints>

#include "foundation/MDilText.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MSystemGlue.h"

MDilClockBase::MDilClockBase(QWidget* parent) : MDil(parent) {
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (isVisible()) Refresh();
    });
    m_ticker.start();
    m_clickTimer.start();
    // A change of the international settings shows at once, not with the next minute or day;
    // a hidden indicator takes it when it is shown.
    FollowIntlChanges(this, [this] { OnIntlChanged(); });
}

bool MDilClockBase::Fits(const std::string& text) const {
    const QFont f = parentWidget() ? parentWidget()->font() : font();
    // The text rectangle of the indicator's frame: 11 pixels narrower than the control.
    const int room = width() - 11;
    return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text)) < room;
}

void MDilClockBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const bool second = m_clickTimer.elapsed() < QApplication::styleHints()->mouseDoubleClickInterval();
        m_clickTimer.restart();
        if (second) OnDoubleClick();
    }
    MDil::mouseReleaseEvent(event);
}

void MDilClockBase::showEvent(QShowEvent* event) {
    MDil::showEvent(event);
    Update();
}

void MDilClockBase::resizeEvent(QResizeEvent* event) {
    MDil::resizeEvent(event);
    // An indicator laid out after it was first shown (a window that starts minimised places
    // its panes only when it is restored) would otherwise keep the short form it chose at no
    // width until the day or the minute changes. Hidden, it chooses when it is shown again.
    if (event->size().width() != event->oldSize().width() && isVisible()) Update();
}

// ---------------------------------------------------------------------------------------------

MDilTime::MDilTime(QWidget* parent) : MDilClockBase(parent) {}

void MDilTime::Update() {
    CalTime now;
    m_minute = now.GetMinute();
    m_hour = now.GetHour();
    SetText(QString::fromStdString(DilTimeText(now, [this](const std::string& t) { return Fits(t); })));
}

void MDilTime::Refresh() {
    CalTime now;
    if (now.GetMinute() != m_minute || now.GetHour() != m_hour) Update();
}

void MDilTime::OnDoubleClick() { LaunchDateApp(); }

MDilDate::MDilDate(QWidget* parent) : MDilClockBase(parent) {}

void MDilDate::Update() {
    CalTime today;
    m_day = today.GetDay();
    m_month = today.GetMonth();
    m_year = today.GetYear();
    SetText(QString::fromStdString(DilDateText(today, [this](const std::string& t) { return Fits(t); })));
}

void MDilDate::Refresh() {
    CalTime today;
    if (today.GetDay() != m_day || today.GetMonth() != m_month || today.GetYear() != m_year) Update();
}

void MDilDate::OnDoubleClick() { LaunchDateApp(); }

MDilTimer::MDilTimer(QWidget* parent) : MDilClockBase(parent) {
    SetTextColor(QColor(0, 0, 0xFF));
    Start();
}

void MDilTimer::Start() {
    m_count.Reset();
    Update();
    m_ticker.start();
}

void MDilTimer::Stop() {
    m_count.Pause();
    m_ticker.stop();
}

void MDilTimer::Resume() {
    m_count.Resume();
    Update();
    m_ticker.start();
}

void MDilTimer::Update() {
    SetText(QString::fromStdString(DilTimerText(ElapsedSeconds(), [this](const std::string& t) { return Fits(t); })));
}
