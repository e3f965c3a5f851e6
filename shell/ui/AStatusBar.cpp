#include "shell/ui/AStatusBar.h"

#include <QLabel>
#include <QPainter>
#include <QTimerEvent>

#include "foundation/CalTime.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MDilIndicators.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MPathLabel.h"
#include "foundation/ui/MWindowUtil.h"
#include "resources/ResourceData.h"

namespace {

QLabel* Pane(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setContentsMargins(3, 0, 3, 0);
    return label;
}

QString StringText(int id) {
    const char* text = id ? FindResourceString(id) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// The clock's width: its 8 base units, or more when the widest time of the day with its AM or PM
// text (as the international settings write them) would not fit there. The clock drops the AM/PM
// text from a time that does not fit, and a 12-hour time without it is ambiguous.
int ClockWidth(const QFont& font, int baseWidth) {
    const QFontMetrics metrics(font);
    const CalTime today;
    int widest = 0;
    for (int hour = 0; hour < 24; ++hour) {
        const CalTime time(0, 58, hour, today.GetDay(), today.GetMonth(), today.GetYear());
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(time.Format("%T %p"))));
    }
    // The indicator keeps 11 pixels of its width for its frame; a little air on both sides.
    return std::max(baseWidth, widest + 11 + 6);
}

}  // namespace

AStatusBar::AStatusBar(QWidget* parent) : QWidget(parent) {
    // The bar's own small font, which its panes take over.
    setFont(DialogFont(theDefaultFaceName, 8));
    // The date and the clock keep themselves up to date in the form of the international
    // settings, shortened to fit their panes; a double click on either starts the date program.
    m_date = new MDilDate(this);
    m_time = new MDilTime(this);
    SetControlStyle(m_date, WS_CHILD | WS_VISIBLE | SS_CENTER);
    SetControlStyle(m_time, WS_CHILD | WS_VISIBLE | SS_CENTER);
    m_message = Pane(this, Qt::AlignLeft);
    m_temporary = Pane(this, Qt::AlignLeft);
    m_temporary->setFrameShape(QFrame::NoFrame);
    m_temporary->hide();
    // The clock's room depends on the AM and PM texts of the settings: a change of them lays
    // the panes out again (the date and the clock take the new formats themselves).
    FollowIntlChanges(this, [this] {
        if (!window()->isMinimized()) LayoutPanes();
    });
}

AStatusBar::~AStatusBar() = default;

AStatusBar* CreateStatusBar(QWidget* parent) { return new AStatusBar(parent); }

QSize AStatusBar::sizeHint() const {
    MDialogUnits units = MDialogUnits::ForWidget(this);
    return {200, units.baseY * 9 / 8 + 1 + 6};
}

void AStatusBar::SetMessage(int stringId) { SetMessage(StringText(stringId)); }

// The line is written by every command and request of a script on the bus, which may come in
// while a window is being painted: it is painted with the next pass of the event loop.
void AStatusBar::SetMessage(const QString& text) {
    m_message->setText(text);
    m_message->update();
}

void AStatusBar::SetPathMessage(const QString& path, const QString& words) {
    ShowPathText(m_message, QString(), path, words);
    m_message->update();
}

QString AStatusBar::Message() const { return PathLabelText(m_message); }
QString AStatusBar::DateText() const { return m_date->Text(); }
QString AStatusBar::TimeText() const { return m_time->Text(); }

void AStatusBar::ShowTemporaryMessage(int stringId) { ShowTemporaryMessage(StringText(stringId)); }

void AStatusBar::ShowTemporaryMessage(const QString& text) {
    if (text.isEmpty()) {
        EndTemporary();
        return;
    }
    m_temporary->show();
    m_date->hide();
    m_time->hide();
    m_message->hide();
    m_temporary->setText(text);
    m_temporaryTimer.start(kTemporaryTimerMs, this);
}

bool AStatusBar::IsTemporaryShown() const { return !m_temporary->isHidden(); }

QString AStatusBar::TemporaryMessage() const { return m_temporary->text(); }

void AStatusBar::EndTemporary() {
    m_temporary->hide();
    m_date->show();
    m_time->show();
    m_message->show();
    m_temporary->setText(QString());
    m_temporaryTimer.stop();
}

void AStatusBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_temporaryTimer.timerId()) EndTemporary();
}

void AStatusBar::resizeEvent(QResizeEvent*) {
    // A minimised window does not lay out its panes; the restore does (below).
    if (window()->isMinimized()) return;
    LayoutPanes();
}

void AStatusBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != this && window() != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

bool AStatusBar::eventFilter(QObject* watched, QEvent* event) {
    // A window that was sized while minimised (a start as an icon) comes back at the size it
    // already had: no resize follows the restore, so the restore itself places the panes.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange && !m_watchedWindow->isMinimized())
        LayoutPanes();
    return QWidget::eventFilter(watched, event);
}

void AStatusBar::LayoutPanes() {
    MDialogUnits units = MDialogUnits::ForWidget(this);
    const int top = 1;
    const int h = height() - top;
    int dateWidth = 21 * units.baseX;
    int timeWidth = ClockWidth(font(), 8 * units.baseX);
    m_date->setGeometry(0, top, dateWidth, h);
    m_time->setGeometry(dateWidth, top, timeWidth, h);
    m_message->setGeometry(dateWidth + timeWidth, top, std::max(0, width() - dateWidth - timeWidth), h);
    m_temporary->setGeometry(0, top, width(), h);
}

void AStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::white);
    p.drawLine(0, 0, width() - 1, 0);
}
