#include "printing/ui/APrinterLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr QChar kEllipsis(0x2026);

// The path's folder (up to its last separator, excluded) and its file's name (from that
// separator on).
void SplitPath(const QString& path, QString& folder, QString& name) {
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    folder = cut > 0 ? path.left(cut) : QString();
    name = cut >= 0 ? path.mid(cut) : path;
}

// The widgets beside the line in its window, which is where the room comes from.
QList<QWidget*> Siblings(const QLabel* label) {
    QList<QWidget*> out;
    if (QWidget* parent = label->parentWidget())
        for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != label && !w->isWindow() && !w->isHidden()) out.push_back(w);
    return out;
}

bool SharesRows(const QWidget* a, const QRect& b) { return a->geometry().top() < b.bottom() && b.top() < a->geometry().bottom(); }

// Keeps a line's full text, shortens it to the line's width, and gives the line the room it
// needs (once, as the text is taken; never less than it had).
class APrinterLine final : public QObject {
public:
    explicit APrinterLine(QLabel* label) : QObject(label), m_label(label) { label->installEventFilter(this); }

    void Take(const QString& lead, const QString& path) {
        m_lead = lead;
        m_path = path;
        m_label->setWordWrap(false);
        m_label->setToolTip(lead + path);
        MakeRoom();
        Show();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::Resize) Show();
        return QObject::eventFilter(watched, event);
    }

private:
    int Advance(const QString& text) const { return m_label->fontMetrics().horizontalAdvance(text); }
    // What the label's frame and margins take of its width.
    int Chrome() const { return m_label->width() - m_label->contentsRect().width(); }

    // The width the whole text wants, and the least the rule needs: the lead, an ellipsis for
    // the folder and the file's name.
    int Wanted() const { return Advance(m_lead + m_path) + Chrome() + 1; }
    int Needed() const {
        if (m_path.isEmpty()) return 0;
        QString folder, name;
        SplitPath(m_path, folder, name);
        return Advance(m_lead) + (folder.isEmpty() ? 0 : Advance(kEllipsis)) + Advance(name) + Chrome() + 1;
    }

    // The window's left margin: where the leftmost of the line and its siblings starts.
    int LeftMargin(const QList<QWidget*>& siblings) const {
        int margin = m_label->x();
        for (QWidget* w : siblings) margin = std::min(margin, std::max(0, w->x()));
        return margin;
    }

    // How far right the line may reach without moving anything: the window's margin (as wide
    // as the one on its left), or the first widget right of it on its rows.
    int RightLimit() const {
        QWidget* parent = m_label->parentWidget();
        const QList<QWidget*> siblings = Siblings(m_label);
        const int margin = LeftMargin(siblings);
        int limit = parent->width() - margin;
        const int gap = m_label->fontMetrics().averageCharWidth();
        for (QWidget* w : siblings)
            if (w->x() >= m_label->geometry().right() && SharesRows(w, m_label->geometry()))
                limit = std::min(limit, w->x() - gap);
        return std::max(limit, m_label->geometry().right() + 1);
    }

    void MakeRoom() {
        QWidget* parent = m_label->parentWidget();
        if (!parent) return;
        const int wanted = Wanted(), needed = Needed();
        const int reach = RightLimit() - m_label->x();
        int width = std::max(m_label->width(), std::min(wanted, reach));
        if (width < needed && parent->isWindow()) width += GrowWindow(*parent, needed - width);
        if (width != m_label->width()) m_label->resize(width, m_label->height());
    }

    // Widens the window by up to `more` pixels (as far as its screen allows); what stands right
    // of the line moves along. Answers by how much it grew.
    int GrowWindow(QWidget& window, int more) {
        const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        const int most = screen ? screen->availableGeometry().width() - (window.frameGeometry().width() - window.width())
                                : window.width() + more;
        const int oldWidth = window.width();
        more = std::min(more, std::max(0, most - oldWidth));
        if (more <= 0) return 0;
        const QRect line = m_label->geometry();
        const QList<QWidget*> siblings = Siblings(m_label);
        const int margin = LeftMargin(siblings);
        // What moves: the column that stands right of the line on its rows (else whatever
        // stands right of it), and everything right of that column's edge.
        int split = INT_MAX, rightOf = INT_MAX;
        for (QWidget* w : siblings) {
            if (w->x() <= line.right()) continue;
            rightOf = std::min(rightOf, w->x());
            if (SharesRows(w, line)) split = std::min(split, w->x());
        }
        if (split == INT_MAX) split = rightOf;
        for (QWidget* w : siblings) {
            const QRect r = w->geometry();
            if (r.left() >= split) {
                w->move(r.x() + more, r.y());
            } else if (r.left() <= margin + 1 && r.right() >= oldWidth - margin - 2) {
                w->resize(r.width() + more, r.height());
            } else if (std::abs((r.left() + r.right() + 1) - oldWidth) <= 2) {
                w->move(r.x() + more / 2, r.y());
            }
        }
        window.setFixedWidth(oldWidth + more);
        // A window on the screen stays on it.
        if (screen && window.isVisible()) {
            const QRect area = screen->availableGeometry();
            const QRect frame = window.frameGeometry();
            if (frame.right() > area.right()) window.move(std::max(area.left(), window.x() - (frame.right() - area.right())), window.y());
        }
        return more;
    }

    void Show() {
        const int width = m_label->contentsRect().width();
        m_label->setText(Elide(width));
    }

    QString Elide(int width) const {
        const QString full = m_lead + m_path;
        if (Advance(full) <= width) return full;
        const QFontMetrics metrics = m_label->fontMetrics();
        if (m_path.isEmpty()) return metrics.elidedText(full, Qt::ElideRight, width);
        QString folder, name;
        SplitPath(m_path, folder, name);
        const int room = width - Advance(m_lead) - Advance(name);
        if (!folder.isEmpty() && room >= Advance(kEllipsis))
            return m_lead + metrics.elidedText(folder, Qt::ElideMiddle, room) + name;
        // Wider than the screen: the name keeps its start and its end.
        const int left = width - Advance(m_lead);
        if (left >= Advance(kEllipsis)) return m_lead + metrics.elidedText(name, Qt::ElideMiddle, left);
        return metrics.elidedText(full, Qt::ElideMiddle, width);
    }

    QLabel* m_label;
    QString m_lead, m_path;
};

}  // namespace

void ShowPrinterLine(QLabel* label, const QString& lead, const QString& path) {
    if (!label) return;
    auto* line = label->findChild<APrinterLine*>(QString(), Qt::FindDirectChildrenOnly);
    if (!line) line = new APrinterLine(label);
    line->Take(lead, path);
}

void ShowDeviceLine(QLabel* label, const QString& device) {
    if (device.contains('/') || device.contains('\\')) ShowPrinterLine(label, QString(), device);
    else ShowPrinterLine(label, device, QString());
}
