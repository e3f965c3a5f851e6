#include "foundation/ui/MEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QDialog>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <climits>

#include "foundation/MEditText.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MIntlWatcher.h"
#include "platform/Services.h"

namespace {

const char* const kStyleProperty = "orlotvnControlStyle";

void Beep() { MessageBeep(0); }

std::string ToStd(const QString& s) { return s.toStdString(); }

// Keeps an integer edit's whole text acceptable whatever changes it: a change it refuses is
// not made (the text, selection and caret stay as they were).
class IntValidator final : public QValidator {
public:
    explicit IntValidator(const MEditInt* edit) : QValidator(const_cast<MEditInt*>(edit)), m_edit(edit) {}
    State validate(QString& input, int&) const override {
        return m_edit->IsTextAcceptable(input) ? Acceptable : Invalid;
    }

private:
    const MEditInt* m_edit;
};

// Where the character after the one beginning at `at` begins (a pair of surrogates is one
// character).
int CharacterAfter(const QString& text, int at) {
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ++at;
    return at + 1;
}

// The characters (code points) of text[from, to).
int CharactersIn(const QString& text, int from, int to) {
    int n = 0;
    for (int i = from; i < to; i = CharacterAfter(text, i)) ++n;
    return n;
}

// Letters as a reader sees them (a letter with its combining marks, a flag, emoji joined into
// one, a Hangul syllable of jamo): the edit's caret moves over them whole, and a cut keeps or
// drops each of them whole.
class Letters {
public:
    explicit Letters(const QString& text) : m_finder(QTextBoundaryFinder::Grapheme, text) {}
    // Where the letter before `at` begins (0 at the start).
    int Before(int at) {
        m_finder.setPosition(at);
        const int p = m_finder.toPreviousBoundary();
        return p < 0 ? 0 : p;
    }
    // `at` where a letter begins or the text ends, else the end of the letter holding it.
    int EdgeAtOrAfter(int at) {
        m_finder.setPosition(at);
        if (m_finder.isAtBoundary()) return at;
        const int p = m_finder.toNextBoundary();
        return p < 0 ? at : p;
    }
    // `at` where a letter begins or the text ends, else the start of the letter holding it.
    int EdgeAtOrBefore(int at) {
        m_finder.setPosition(at);
        if (m_finder.isAtBoundary()) return at;
        const int p = m_finder.toPreviousBoundary();
        return p < 0 ? 0 : p;
    }

private:
    QTextBoundaryFinder m_finder;
};

class CharacterLimitValidator final : public QValidator {
public:
    CharacterLimitValidator(QLineEdit* edit, int limit) : QValidator(edit), limit(limit), m_edit(edit) {
        // A key that would go past the limit is refused before the edit takes it; a combo box
        // hands its keys to its line itself, past the line's filters.
        edit->installEventFilter(this);
        if (auto* combo = qobject_cast<QComboBox*>(edit->parentWidget())) combo->installEventFilter(this);
    }
    State validate(QString& input, int& pos) const override {
        int excess = limit > 0 ? CharacterCount(input) - limit : 0;
        if (excess <= 0) return Acceptable;
        // What came last stands before the caret; what is still too much goes from the end.
        // Both go a whole letter at a time: a paste never ends inside a letter.
        {
            Letters letters(input);
            const int end = letters.EdgeAtOrAfter(std::clamp(pos, 0, static_cast<int>(input.size())));
            int start = end;
            while (excess > 0 && start > 0) {
                const int before = letters.Before(start);
                excess -= CharactersIn(input, before, start);
                start = before;
            }
            input.remove(start, end - start);
            pos = start;
        }
        if (excess > 0) {
            Letters letters(input);
            int cut = static_cast<int>(input.size());
            while (excess > 0 && cut > 0) {
                const int before = letters.Before(cut);
                excess -= CharactersIn(input, before, cut);
                cut = before;
            }
            input.truncate(cut);
            pos = std::min(pos, cut);
        }
        return Acceptable;
    }
    int limit;

protected:
    // A key typed into a full edit (nothing selected for it to replace) beeps and is dropped,
    // as every refused key is: a mark typed on the last letter is refused, and the letter the
    // person typed before it stays as it was.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || limit <= 0 || !m_edit || m_edit->isReadOnly()) return false;
        if (watched != m_edit && watched != m_edit->parentWidget()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!MEdit::TypesCharacter(key) || m_edit->hasSelectedText()) return false;
        if (CharacterCount(m_edit->text()) + CharacterCount(key->text()) <= limit) return false;
        Beep();
        return true;
    }

private:
    QPointer<QLineEdit> m_edit;
};

}  // namespace

int CharacterCount(const QString& text) {
    int n = 0;
    for (int i = 0; i < text.size(); i = CharacterAfter(text, i)) ++n;
    return n;
}

QString LeftCharacters(const QString& text, int characters) {
    int end = 0;
    for (int n = 0; n < characters && end < text.size(); ++n) end = CharacterAfter(text, end);
    if (end < text.size()) end = Letters(text).EdgeAtOrBefore(end);
    return text.left(end);
}

void SetCharacterLimit(QLineEdit* edit, int characters) {
    if (!edit) return;
    characters = std::max(characters, 0);
    const QValidator* own = edit->validator();
    if (own && !dynamic_cast<const CharacterLimitValidator*>(own)) {
        const int units = characters > 0 ? std::min(characters, 32767) : 32767;
        if (edit->maxLength() != units) edit->setMaxLength(units);
        return;
    }
    auto* limit = const_cast<CharacterLimitValidator*>(dynamic_cast<const CharacterLimitValidator*>(own));
    if (limit && limit->limit == characters) return;
    if (!limit) {
        limit = new CharacterLimitValidator(edit, characters);
        edit->setValidator(limit);
    }
    limit->limit = characters;
    // The edit's own length in UTF-16 units would cut a paste before the limit sees it, in the
    // middle of a letter: the limit alone cuts.
    edit->setMaxLength(32767);
    QString text = edit->text();
    int pos = static_cast<int>(text.size());
    if (limit->validate(text, pos) == QValidator::Acceptable && text != edit->text()) edit->setText(text);
}

int GetCharacterLimit(const QLineEdit* edit) {
    const auto* limit = edit ? dynamic_cast<const CharacterLimitValidator*>(edit->validator()) : nullptr;
    return limit ? limit->limit : 0;
}

void SetControlStyle(QWidget* control, std::uint32_t style) {
    if (control) control->setProperty(kStyleProperty, static_cast<qulonglong>(style));
}

std::uint32_t GetControlStyle(const QWidget* control) {
    return control ? static_cast<std::uint32_t>(control->property(kStyleProperty).toULongLong()) : 0;
}

// ---- MEdit -----------------------------------------------------------------------------------
MEdit::MEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!m_upperCase) return;
        QString upper = t.toUpper();
        if (upper == t) return;
        int pos = cursorPosition();
        setText(upper);
        setCursorPosition(pos);
    });
}

MEdit::MEdit(const MDialogItemTemplate& item, QWidget* parent) : MEdit(parent) {
    SetControlStyle(this, item.style);
    setText(QString::fromStdString(item.text));
    setReadOnly(item.style & ES_READONLY);
    if (item.style & ES_PASSWORD) setEchoMode(QLineEdit::Password);
    if (item.style & ES_CENTER)
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (item.style & ES_RIGHT)
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_upperCase = item.style & ES_UPPERCASE;
    if (!(item.style & WS_BORDER)) setFrame(false);
}

void MEdit::GetLines(std::vector<std::string>& lines, bool unique) const {
    for (auto& l : SplitEditLines(ToStd(text()), unique)) {
        if (!unique || std::find(lines.begin(), lines.end(), l) == lines.end()) lines.push_back(l);
    }
}

void MEdit::SetLines(const std::vector<std::string>& lines) {
    std::vector<std::string> shown = SplitEditLines(JoinEditLines(lines), false);
    setText(shown.empty() ? QString() : QString::fromStdString(shown.front()));
}

void MEdit::GetLines(MArray& lines, bool unique) const {
    AddStrings(lines, SplitEditLines(ToStd(text()), unique), unique);
}

void MEdit::SetLines(const MArray& lines) { SetLines(StringsOf(lines)); }

void MEdit::PostCaretToEnd() {
    QTimer::singleShot(0, this, [this] { end(false); });
}

bool MEdit::TypesCharacter(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    QString t = event->text();
    if (t.isEmpty()) return false;
    // A character beyond the 16-bit range (an emoji, a flag's half) is typed as two units.
    const char32_t first = t.size() > 1 && t.at(0).isHighSurrogate() && t.at(1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(t.at(0), t.at(1))
                               : t.at(0).unicode();
    return QChar::isPrint(first);
}

void MEdit::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly() && (TypesCharacter(event) || event->key() == Qt::Key_Backspace)) {
        Beep();
        return;
    }
    if (m_upperCase && TypesCharacter(event) && event->text() != event->text().toUpper()) {
        QKeyEvent upper(event->type(), event->key(), event->modifiers(), event->text().toUpper(),
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QLineEdit::keyPressEvent(&upper);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {

// The bit of a palette's resolve mask that says its Base colour of `group` (Active or
// Inactive) is set on the widget itself rather than taken from around it.
QPalette::ResolveMask BaseBit(QPalette::ColorGroup group) {
    auto bit = [](QPalette::ColorGroup of) {
        QPalette probe;
        probe.setResolveMask(0);
        probe.setColor(of, QPalette::Base, Qt::black);
        return probe.resolveMask();
    };
    static const QPalette::ResolveMask active = bit(QPalette::Active), inactive = bit(QPalette::Inactive);
    return group == QPalette::Active ? active : inactive;
}

// The look of a read-only edit: the face of the window around it behind its text, where an
// edit that takes typing has its white. The face is the one around the edit now, so the look is
// set again whenever that changes: the program's colours (another colour scheme of the
// desktop), its parent's, or its parent. A colour copied once would stay behind: the fields
// would keep the former face, or the former white, on a page that shows the new one.
class ReadOnlyLook final : public QObject {
public:
    explicit ReadOnlyLook(QWidget* edit) : QObject(edit), m_edit(edit) { edit->installEventFilter(this); }

    // The edit's look, made when it first becomes read only (null before).
    static ReadOnlyLook* Of(QWidget* edit, bool make) {
        for (QObject* child : edit->children()) {
            if (auto* look = dynamic_cast<ReadOnlyLook*>(child)) return look;
        }
        return make ? new ReadOnlyLook(edit) : nullptr;
    }

    void Show(bool readOnly) {
        m_readOnly = readOnly;
        Apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            Apply();
        return false;
    }

private:
    void Apply() {
        // The palette set here comes back as a change of it.
        if (m_applying) return;
        QPalette palette = m_edit->palette();
        const QWidget* parent = m_edit->parentWidget();
        const QPalette around = parent ? parent->palette() : QApplication::palette(m_edit);
        bool changed = false;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QPalette::ResolveMask bit = BaseBit(group);
            if (m_readOnly) {
                const QColor face = around.color(group, QPalette::Window);
                // A colour that is only the same now, taken from around, would not stay so.
                if ((palette.resolveMask() & bit) && palette.color(group, QPalette::Base) == face) continue;
                palette.setColor(group, QPalette::Base, face);
                changed = true;
            } else if (palette.resolveMask() & bit) {
                // Taking typing again, it takes its white from around it again, as any edit.
                palette.setResolveMask(palette.resolveMask() & ~bit);
                changed = true;
            }
        }
        // Set only on a change: a palette set again repaints the edit, and the windows that
        // keep their edits in step make them read only again on every change of the text.
        if (!changed) return;
        m_applying = true;
        m_edit->setPalette(palette);
        m_applying = false;
    }

    QWidget* m_edit;
    bool m_readOnly = false;
    bool m_applying = false;
};

void ShowReadOnly(QWidget* edit, bool readOnly) {
    if (ReadOnlyLook* look = ReadOnlyLook::Of(edit, readOnly)) look->Show(readOnly);
}

}  // namespace

void SetEditReadOnly(QLineEdit* edit, bool readOnly) {
    if (!edit) return;
    edit->setReadOnly(readOnly);
    ShowReadOnly(edit, readOnly);
}

void SetEditReadOnly(QPlainTextEdit* edit, bool readOnly) {
    if (!edit) return;
    edit->setReadOnly(readOnly);
    ShowReadOnly(edit, readOnly);
}

// ---- MEditInt --------------------------------------------------------------------------------
namespace {

// The locale's separators as WIN.INI [intl] keeps them.
QString IntlSetting(const char* key, const char* fallback) {
    MStringHandle s(theWinIni.GetString("intl", key, fallback));
    return s.Get() ? QString::fromUtf8(s->GetText()) : QString::fromUtf8(fallback);
}

}  // namespace

MEditInt::MEditInt(QWidget* parent) : MEdit(parent), m_minimum(INT_MIN), m_maximum(INT_MAX) {
    FollowSeparators();
    setValidator(new IntValidator(this));
}

MEditInt::MEditInt(const MDialogItemTemplate& item, QWidget* parent)
    : MEdit(item, parent), m_minimum(INT_MIN), m_maximum(INT_MAX) {
    FollowSeparators();
    setValidator(new IntValidator(this));
    ApplyCreationText(item.text);
}

void MEditInt::FollowSeparators() {
    auto read = [this] { SetSeparators(IntlSetting("sDecimal", "."), IntlSetting("sThousand", ",")); };
    read();
    // The box takes the separators of the settings in force, also when they change while it is open.
    FollowIntlChanges(this, read);
}

void MEditInt::ApplyCreationText(const std::string& text) {
    if (text.empty()) {
        SetRange(m_minimum, m_maximum);
        return;
    }
    MEditIntCreation c = ParseEditIntCreationText(text);
    if (c.hasRange) {
        m_minimum = c.minimum;
        m_maximum = c.maximum;
    }
    QValidator* v = const_cast<QValidator*>(validator());
    setValidator(nullptr);  // the creation text is shown as given
    setMaxLength(32767);
    setText(QString::fromStdString(c.visibleText));
    setValidator(v);
    SetRange(m_minimum, m_maximum);
}

void MEditInt::SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    setMaxLength(EditIntTextLimit(minimum, maximum));
}

void MEditInt::SetSeparators(const QString& decimalSeparator, const QString& thousandsSeparator) {
    m_decimal = decimalSeparator.toStdU32String();
    m_thousands = thousandsSeparator.toStdU32String();
}

bool MEditInt::IsTextAcceptable(const QString& text) const {
    for (char32_t ch : text.toStdU32String())
        if (!EditIntAcceptsKey(ch, m_signAllowed, m_decimal, m_thousands)) return false;
    return EditIntTextInRange(ToStd(text), m_minimum, m_maximum);
}

void MEditInt::keyPressEvent(QKeyEvent* event) {
    bool typing = TypesCharacter(event);
    if (isReadOnly() && (typing || event->key() == Qt::Key_Backspace)) {
        Beep();
        return;
    }
    if (typing) {
        std::u32string chars = event->text().toStdU32String();
        for (char32_t ch : chars) {
            if (!EditIntAcceptsKey(ch, m_signAllowed, m_decimal, m_thousands)) {
                Beep();
                return;
            }
        }
    }
    QString before = text();
    bool paste = event->matches(QKeySequence::Paste);
    MEdit::keyPressEvent(event);
    // The validator refused the change: the text stands as it was.
    if ((typing || paste) && text() == before) Beep();
}

// ---- MEditMLE --------------------------------------------------------------------------------
MEditMLE::MEditMLE(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

MEditMLE::MEditMLE(const MDialogItemTemplate& item, QWidget* parent) : MEditMLE(parent) {
    SetControlStyle(this, item.style);
    setPlainText(QString::fromStdString(item.text));
    setReadOnly(item.style & ES_READONLY);
    setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (item.style & (WS_HSCROLL | ES_AUTOHSCROLL)) setLineWrapMode(QPlainTextEdit::NoWrap);
    if (!(item.style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
}

void MEditMLE::GetLines(std::vector<std::string>& lines, bool unique) const {
    for (auto& l : SplitEditLines(ToStd(toPlainText()), unique)) {
        if (!unique || std::find(lines.begin(), lines.end(), l) == lines.end()) lines.push_back(l);
    }
}

void MEditMLE::SetLines(const std::vector<std::string>& lines) {
    setPlainText(QString::fromStdString(JoinEditLines(lines)));
}

void MEditMLE::GetLines(MArray& lines, bool unique) const {
    AddStrings(lines, SplitEditLines(ToStd(toPlainText()), unique), unique);
}

void MEditMLE::SetLines(const MArray& lines) { SetLines(StringsOf(lines)); }

int MEditMLE::UnselectedLineLength() const {
    QTextCursor c = textCursor();
    QTextBlock first = document()->findBlock(c.selectionStart());
    QTextBlock last = document()->findBlock(c.selectionEnd());
    return CharacterCount(first.text().left(c.selectionStart() - first.position())) +
           CharacterCount(last.text().mid(c.selectionEnd() - last.position()));
}

void MEditMLE::keyPressEvent(QKeyEvent* event) {
    // Tab moves to the next control; Control+Tab types a tab, as in the desktop's other
    // multi-line boxes inside dialogs.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        if (isReadOnly()) {
            Beep();
        } else {
            insertPlainText(QStringLiteral("\t"));
        }
        return;
    }
    bool typing = MEdit::TypesCharacter(event);
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !WantsReturn()) {
        // A box that does not keep Enter for its lines leaves it to the dialog, whose default
        // button it presses; Control+Enter still starts a line where one may be typed.
        if (event->modifiers() & Qt::ControlModifier) {
            if (isReadOnly()) Beep();
            else insertPlainText(QStringLiteral("\n"));
            return;
        }
        event->ignore();
        return;
    }
    if (isReadOnly() && (typing || enter || event->key() == Qt::Key_Backspace)) {
        Beep();
        return;
    }
    if (typing && m_maxLineLength > 0 && UnselectedLineLength() >= m_maxLineLength) {
        // Refused whole: a mark typed on the line's last letter leaves that letter as it was.
        Beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool MEditMLE::WantsReturn() const {
    // An edit made from no template is a plain text box, and one outside a dialog has no
    // default button to hand Enter to: there Enter starts a line.
    const QVariant style = property(kStyleProperty);
    return !style.isValid() || (GetControlStyle(this) & ES_WANTRETURN) != 0 || !qobject_cast<const QDialog*>(window());
}

bool MEditMLE::event(QEvent* event) {
    // Before the base class places its scroll bars for the new size.
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange: FitVerticalBar(); break;
        default: break;
    }
    return QPlainTextEdit::event(event);
}

void MEditMLE::FitVerticalBar() {
    // A policy set on the edit since it was last fitted is the one wanted from now on.
    if (verticalScrollBarPolicy() != m_verticalBarGiven) m_verticalBar = verticalScrollBarPolicy();
    // The text wraps at the width left beside the bar. Where the bar leaves none, the text is
    // laid out unwrapped and needs no bar; without the bar it wraps a letter a line and needs
    // one: shown as needed, the bar would come and go for ever and the program stop answering.
    // So the bar needs room for a letter beside it, a measure the bar itself does not change.
    Qt::ScrollBarPolicy policy = m_verticalBar;
    if (policy == Qt::ScrollBarAsNeeded) {
        QStyleOption option;
        option.initFrom(this);
        int bar = verticalScrollBar()->sizeHint().width();
        if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, &option, this))
            bar += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, &option, this);
        const QMargins margins = viewportMargins();
        const int text = contentsRect().width() - margins.left() - margins.right() - bar;
        const qreal letter = fontMetrics().averageCharWidth() + 2 * document()->documentMargin();
        if (text < letter) policy = Qt::ScrollBarAlwaysOff;
    }
    m_verticalBarGiven = policy;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

// ---- MEditMLEGlobal --------------------------------------------------------------------------
bool MEditMLEGlobal::ReplaceDialogControl(int id, QWidget* dialog, const QFont* font) {
    if (id == 0 || !dialog) return false;
    QWidget* old = FindControl(dialog, id);
    if (!old) return false;
    MDialogItemTemplate item;
    item.id = id;
    item.className = "ORLOEDITMLEGLBL32";
    item.style = GetControlStyle(old) | ES_MULTILINE;
    // Made first and swapped in only when it exists: a failure leaves the dialog as it was.
    QWidget* made = MWindowClassRegistry::Create(item, dialog);
    if (!made) return false;
    if (!ReplaceControl(old, made)) {
        delete made;
        return false;
    }
    if (font) made->setFont(*font);
    return true;
}
