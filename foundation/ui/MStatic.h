#pragma once
// The library's static text control: a label that, while its owner asks for it, reports a
// quick second click to its parent window as a button press followed by a double click.
#include <QElapsedTimer>
#include <QLabel>

#include "foundation/MDialogTemplate.h"

class MStatic : public QLabel {
    Q_OBJECT
public:
    explicit MStatic(QWidget* parent = nullptr);
    MStatic(const MDialogItemTemplate& item, QWidget* parent);

    void SetForwardClicks(bool on) { m_forwardClicks = on; }
    bool ForwardsClicks() const { return m_forwardClicks; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsSecondClick() const;
    QElapsedTimer m_clickTimer;  // time since the last button release (or construction)
    bool m_forwardClicks = false;
};
