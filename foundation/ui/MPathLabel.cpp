#include "foundation/ui/MPathLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/PathUtil.h"

namespace {

// The text as the core rule takes it: UTF-8, with the path's place in bytes.
struct Utf8PathText {
    std::string text;
    size_t start = 0, length = 0;
    Utf8PathText(const QString& lead, const QString& path, const QString& words) {
        const QByteArray l = lead.toUtf8(), p = path.toUtf8(), w = words.toUtf8();
        text.reserve(static_cast<size_t>(l.size() + p.size() + w.size()));
        text.append(l.constData(), static_cast<size_t>(l.size()));
        text.append(p.constData(), static_cast<size_t>(p.size()));
        text.append(w.constData(), static_cast<size_t>(w.size()));
        start = static_cast<size_t>(l.size());
        length = static_cast<size_t>(p.size());
    }
};

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The widgets beside the label in its window, which is where the room comes from.
QList<QWidget*> Siblings(const QLabel* label) {
    QList<QWidget*> out;
    if (QWidget* parent = label->parentWidget())
        for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != label && !w->isWindow() && !w->isHidden()) out.push_back(w);
    return out;
}

bool SharesRows(const QWidget* a, const QRect& b) { return a->geometry().top() < b.bottom() && b.top() < a->geometry().bottom(); }

// Keeps a label's whole text, shortens it to the label's width, and gives the label the room
// the rule needs (once, as the text is taken; never less than it had).
class MPathLabel final : public QObject {
public:
    explicit MPathLabel(QLabel* label)
        : QObject(label), m_label(label), m_wordWrap(label->wordWrap()), m_format(label->textFormat()) {
        label->installEventFilter(this);
    }

    void Take(const QString& lead, const QString& path, const QString& words) {
        m_lead = lead;
        m_path = path;
        m_words = words;
        m_label->setWordWrap(false);
        m_label->setTextFormat(Qt::PlainText);
        MakeRoom();
        Show();
    }
    QString Whole() const { return m_lead + m_path + m_words; }
    // Whether the label still shows what this gave it (a plain setText since ends the rule).
    bool Holds() const { return m_label->text() == m_shown; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_label) return false;
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::FontChange:
                if (Holds()) Show();
                else Release();
                break;
            case QEvent::Paint:
            case QEvent::ToolTip:
                if (!Holds()) Release();
                break;
            default:
                break;
        }
        return false;
    }

private:
    int Advance(const QString& text) const { return m_label->fontMetrics().horizontalAdvance(text); }
    // What the label's frame and margins take of its width.
    int Chrome() const { return m_label->width() - m_label->contentsRect().width(); }

    // The width the whole text wants, and the least the rule needs before the name gives way.
    int Wanted() const { return Advance(Whole()) + Chrome() + 1; }
    int Needed() const {
        if (m_path.isEmpty()) return 0;
        const Utf8PathText utf8(m_lead, m_path, m_words);
        return Advance(FromUtf8(ShortestPathText(utf8.text, utf8.start, utf8.length))) + Chrome() + 1;
    }

    // The window's left margin: where the leftmost of the label and its siblings starts.
    int LeftMargin(const QList<QWidget*>& siblings) const {
        int margin = m_label->x();
        for (QWidget* w : siblings) margin = std::min(margin, std::max(0, w->x()));
        return margin;
    }

    // How far right the label may reach without moving anything: the window's margin (as wide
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

    // Only a label that stands in a dialog takes room; elsewhere (a bar's pane) its place is
    // its owner's to give.
    void MakeRoom() {
        QWidget* parent = m_label->parentWidget();
        if (!parent || !parent->isWindow()) return;
        const int wanted = Wanted(), needed = Needed();
        const int reach = RightLimit() - m_label->x();
        int width = std::max(m_label->width(), std::min(wanted, reach));
        if (width < needed) width += GrowWindow(*parent, needed - width);
        if (width != m_label->width()) m_label->resize(width, m_label->height());
    }

    // Widens the window by up to `more` pixels (as far as its screen allows); what stands right
    // of the label moves along. Answers by how much it grew.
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
        // A widget whose edges lie within half a letter of the window's margins spans it (dialog
        // units round to whole pixels either way).
        const int slack = std::max(2, m_label->fontMetrics().averageCharWidth() / 2);
        // What moves: the column that stands right of the label on its rows (else whatever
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
            } else if (r.left() <= margin + slack && r.right() >= oldWidth - margin - 1 - slack) {
                w->resize(r.width() + more, r.height());
            } else if (std::abs((r.left() + r.right() + 1) - oldWidth) <= 2) {
                w->move(r.x() + more / 2, r.y());
            }
        }
        window.setFixedWidth(oldWidth + more);
        // The window grows on both sides, keeping the centre it was given, and stays on its
        // screen.
        int x = window.x() - more / 2;
        if (screen) {
            const QRect area = screen->availableGeometry();
            const int frameWidth = window.frameGeometry().width();
            x = std::max(area.left(), std::min(x, area.right() + 1 - frameWidth));
        }
        window.move(x, window.y());
        return more;
    }

    void Show() {
        m_shown = ElidedPathText(m_label->fontMetrics(), m_lead, m_path, m_words, m_label->contentsRect().width());
        m_label->setText(m_shown);
        m_tip = Whole();
        m_label->setToolTip(m_tip);
    }

    // Someone else's text now: the label is given back as it was.
    void Release() {
        m_label->removeEventFilter(this);
        if (!m_tip.isEmpty() && m_label->toolTip() == m_tip) m_label->setToolTip(QString());
        m_label->setWordWrap(m_wordWrap);
        m_label->setTextFormat(m_format);
        setParent(nullptr);
        deleteLater();
    }

    QLabel* m_label;
    bool m_wordWrap;
    Qt::TextFormat m_format;
    QString m_lead, m_path, m_words;
    QString m_shown, m_tip;
};

// The rule a label follows, whether or not it still holds.
MPathLabel* Attached(const QLabel* label) {
    if (label)
        for (QObject* child : label->children())
            if (auto* rule = dynamic_cast<MPathLabel*>(child)) return rule;
    return nullptr;
}

MPathLabel* Rule(const QLabel* label) {
    MPathLabel* rule = Attached(label);
    return rule && rule->Holds() ? rule : nullptr;
}

// Keeps a window's whole title and shortens it to the window's width.
class MPathTitle final : public QObject {
public:
    explicit MPathTitle(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    void Take(const QString& lead, const QString& path, const QString& words) {
        m_lead = lead;
        m_path = path;
        m_words = words;
        Show();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            if (m_window->windowTitle() == m_shown) Show();
            else Release();
        }
        return false;
    }

private:
    void Show() {
        m_shown = ElidedPathTitle(m_window, m_lead, m_path, m_words);
        m_window->setWindowTitle(m_shown);
    }
    void Release() {
        m_window->removeEventFilter(this);
        setParent(nullptr);
        deleteLater();
    }

    QWidget* m_window;
    QString m_lead, m_path, m_words, m_shown;
};

}  // namespace

QString ElidedPathText(const QFontMetrics& metrics, const QString& lead, const QString& path, const QString& words,
                       int width) {
    const Utf8PathText utf8(lead, path, words);
    const std::string shown = ElidePathText(utf8.text, utf8.start, utf8.length, width, [&](std::string_view text) {
        return metrics.horizontalAdvance(FromUtf8(text));
    });
    return FromUtf8(shown);
}

void ShowPathText(QLabel* label, const QString& lead, const QString& path, const QString& words) {
    if (!label) return;
    MPathLabel* rule = Attached(label);
    if (!rule) rule = new MPathLabel(label);
    rule->Take(lead, path, words);
}

QString ElidedPathTitle(const QWidget* window, const QString& lead, const QString& path, const QString& words) {
    QFont font = window->font();
    font.setBold(true);
    // The window's icon and three buttons, each about as wide as the bar is high.
    const int buttons = 4 * std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
                                     QFontMetrics(font).height() + 4);
    return ElidedPathText(QFontMetrics(font), lead, path, words, window->width() - buttons);
}

void ShowPathTitle(QWidget* window, const QString& lead, const QString& path, const QString& words) {
    if (!window) return;
    MPathTitle* title = nullptr;
    for (QObject* child : window->children())
        if (auto* found = dynamic_cast<MPathTitle*>(child)) title = found;
    if (!title) title = new MPathTitle(window);
    title->Take(lead, path, words);
}

QString PathLabelText(const QLabel* label) {
    if (!label) return QString();
    if (const MPathLabel* rule = Rule(label)) return rule->Whole();
    return label->text();
}
