#pragma once
// Small controls around the toolbar and the main window: the push button that repeats its
// click while held (MRepeatButton), the owner-drawn icon button (MIconButton) and the 3-D bar
// dragged to share space between two panes (MDivider).
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "foundation/MDialogTemplate.h"

// Clicks at once when pressed with the mouse, again after 500 ms and then every 50 ms while
// held; held with Space it clicks after 500 ms and then every 50 ms. Releasing sends no click.
class MRepeatButton : public QPushButton {
    Q_OBJECT
public:
    explicit MRepeatButton(QWidget* parent = nullptr);
    MRepeatButton(const MDialogItemTemplate& item, QWidget* parent);
    static constexpr int kFirstDelayMs = 500;
    static constexpr int kRepeatMs = 50;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void StartHold(bool clickNow);
    void EndHold();
    QTimer m_timer;
};

// A push button that shows an icon on a raised face (sunken while pressed, flat and dimmed
// when disabled).
class MIconButton : public QPushButton {
    Q_OBJECT
public:
    explicit MIconButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    // Takes the place of the dialog's control `id` (same id, place, tab order and state);
    // false when there is no such control.
    bool ReplaceDialogControl(int id, QWidget* dialog, const QFont* font = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Style bits of the divider.
inline constexpr int kDividerHorizontal = 0x0002;  // panes above and below
inline constexpr int kDividerInvert = 0x0004;      // drag feedback by inverting

// The bar between two panes: a white line, a button-face line and a shadow-coloured body.
// Dragged with the mouse, it shows an outline of where it would go; the panes move when the
// button is released, and then the notify window hears of it.
class MDivider : public QWidget {
    Q_OBJECT
public:
    explicit MDivider(QWidget* parent = nullptr);
    ~MDivider() override;
    bool Create(int style, const QRect& rect, QWidget* parent, int id, QWidget* notify = nullptr);
    void SetPanes(QWidget* first, QWidget* second) {
        m_first = first;
        m_second = second;
    }
    // Another orientation (kDividerHorizontal) or feedback; the bar is painted again.
    void SetStyle(int style);
    bool IsHorizontal() const { return m_style & kDividerHorizontal; }
    bool IsDragging() const { return m_dragging; }
    // The outline drawn while the bar is dragged (null before the first drag).
    QWidget* Feedback() const { return m_feedback; }
    QPoint LastPosition() const { return m_last; }
    // Where the bar would go for a pointer at `offset` along the drag (bar coordinates): the
    // bar's rectangle moved by it, kept inside the parent, from the first pane's near edge to
    // the second pane's far edge.
    QRect DragRect(int offset) const;

signals:
    // A drag ended and the panes were resized (the notify window's or parent's command).
    void dragged(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Finish(const QRect& target);
    int m_style = 0;
    bool m_dragging = false;
    int m_pressOffset = 0;
    QRect m_dragRect;
    QPoint m_last;
    QPointer<QWidget> m_notify;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    // A sibling of the bar, above the panes; it goes with the bar.
    QPointer<QWidget> m_feedback;
};
