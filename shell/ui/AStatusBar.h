#pragma once
// The main window's information line: date, time and message panes, and a pane over all three
// that shows a command's hint for 5000 ms.
#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

class QLabel;
class MDilDate;
class MDilTime;

class AStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemporaryTimerMs = 5000;

    explicit AStatusBar(QWidget* parent);
    ~AStatusBar() override;

    // Message pane: a string-table text (0 clears) or a text.
    void SetMessage(int stringId);
    void SetMessage(const QString& text);
    // A file's path followed by `words`, by the rule of every shown path (foundation/ui/
    // MPathLabel.h): shortened to the pane, whole in its tool tip.
    void SetPathMessage(const QString& path, const QString& words);
    // The whole message, however much of it the pane shows.
    QString Message() const;
    // A hint over the whole bar for 5000 ms (a new one restarts the time); 0 or an empty text
    // ends the hint at once.
    void ShowTemporaryMessage(int stringId);
    void ShowTemporaryMessage(const QString& text);
    bool IsTemporaryShown() const;
    QString TemporaryMessage() const;

    QSize sizeHint() const override;
    QString DateText() const;
    QString TimeText() const;

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EndTemporary();
    // Places the date, time, message and temporary panes on the bar's width.
    void LayoutPanes();
    // The window the bar lies in, whose restore lays the panes out.
    QPointer<QWidget> m_watchedWindow;
    MDilDate* m_date;
    MDilTime* m_time;
    QLabel* m_message;
    QLabel* m_temporary;
    QBasicTimer m_temporaryTimer;
};

// Makes the information line along the bottom of `parent`.
AStatusBar* CreateStatusBar(QWidget* parent);
