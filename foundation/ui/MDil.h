#pragma once
// The library's indicator ("DUVERAZ32"): a sunken frame that shows either a text or a
// percentage bar with its text (white where the bar covers it). Small rises of the percentage
// are shown at most once a second, so a long loop does not spend its time painting.
#include <QColor>
#include <QTimer>

#include "foundation/ui/MStatic.h"

class MDil : public MStatic {
    Q_OBJECT
public:
    explicit MDil(QWidget* parent = nullptr);
    MDil(const MDialogItemTemplate& item, QWidget* parent);

    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    // An invalid colour stands for the desktop's button text colour.
    void SetTextColor(const QColor& color) { m_textColor = color; }
    void SetBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    void SetBarColor(const QColor& color) { m_barColor = color; }
    void Set3DFrame(bool on) { m_frame3D = on; }
    // Shows `percent` (cut to 100), its text "42%" with setText; with defer a small rise is
    // shown within a second instead of at once.
    void SetPercent(unsigned percent, bool setText, bool defer);
    // SetPercent with the text; with pump the waiting events are let through once.
    void SetPercentPump(unsigned percent, bool pump);
    // done * scale / total percent (0 for a total of 0).
    void SetProgress(std::uint32_t done, std::uint32_t total, bool pump, std::uint32_t scale = 100);
    unsigned Percent() const { return m_percent; }
    bool RepaintPending() const { return m_repaintTimer.isActive(); }
    // Number of times the indicator has painted itself.
    int PaintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RepaintNow();
    QColor m_backgroundColor;
    QColor m_textColor;
    int m_shadowWidth = 1;
    int m_lightWidth = 1;
    int m_hMargin = 3;
    int m_vMargin = 1;
    std::uint16_t m_percent = 0;
    QColor m_barColor = QColor(0, 0, 255);
    QString m_text;
    bool m_frame3D = true;
    QTimer m_repaintTimer;
    int m_paints = 0;
};
