#pragma once
// Indicators that keep their own text up to date from a one-second timer: the clock
// (MDilTime, "ORLODILTIME32"), the date (MDilDate, "ORLODILDATE32") and the elapsed-time
// counter (MDilTimer, "ORLODILTIMER32"). Clock and date change their text only when what they
// show changes; nothing is refreshed while hidden. A double click on the clock or the date
// starts the date application; on the counter it restarts the count.
#include <QElapsedTimer>
#include <QTimer>

#include "foundation/MTickTimer.h"
#include "foundation/ui/MDil.h"

class MDilClockBase : public MDil {
    Q_OBJECT
public:
    explicit MDilClockBase(QWidget* parent = nullptr);
    // Recomputes the text now.
    virtual void Update() = 0;
    // The user's international settings changed.
    void OnIntlChanged() {
        if (isVisible()) Update();
    }
    // Whether the text fits the indicator's text rectangle in its parent's font.
    bool Fits(const std::string& text) const;
    QTimer& Ticker() { return m_ticker; }

protected:
    virtual void Refresh() = 0;
    // A second release within the double-click time.
    virtual void OnDoubleClick() = 0;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The form of the text depends on the room: a new width chooses it again.
    void resizeEvent(QResizeEvent* event) override;

    QTimer m_ticker;
    QElapsedTimer m_clickTimer;
};

class MDilTime : public MDilClockBase {
    Q_OBJECT
public:
    explicit MDilTime(QWidget* parent = nullptr);
    MDilTime(const MDialogItemTemplate& item, QWidget* parent) : MDilTime(parent) { Q_UNUSED(item); }
    void Update() override;

protected:
    void Refresh() override;
    void OnDoubleClick() override;

private:
    int m_minute = -1, m_hour = -1;
};

class MDilDate : public MDilClockBase {
    Q_OBJECT
public:
    explicit MDilDate(QWidget* parent = nullptr);
    MDilDate(const MDialogItemTemplate& item, QWidget* parent) : MDilDate(parent) { Q_UNUSED(item); }
    void Update() override;

protected:
    void Refresh() override;
    void OnDoubleClick() override;

private:
    int m_day = -1, m_month = -1, m_year = -1;
};

class MDilTimer : public MDilClockBase {
    Q_OBJECT
public:
    explicit MDilTimer(QWidget* parent = nullptr);
    MDilTimer(const MDialogItemTemplate& item, QWidget* parent) : MDilTimer(parent) { Q_UNUSED(item); }
    // Counts from now (a pause is dropped).
    void Start();
    // Pauses the count; the text keeps the last value.
    void Stop();
    // Continues a paused count; the pause does not count.
    void Resume();
    void Update() override;
    uint32_t ElapsedSeconds() { return static_cast<uint32_t>(m_count.GetElapsedSeconds()); }

protected:
    void Refresh() override { Update(); }
    void OnDoubleClick() override { Start(); }

private:
    MTickTimer m_count;
};
