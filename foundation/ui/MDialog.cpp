#include "foundation/ui/MDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/ui/HelpService.h"

MDialog::MDialog(int templateId, QWidget* parent, std::uint32_t helpContext, std::uint32_t helpCommand)
    : QDialog(parent), m_template(MDialogTemplate::FromResource(templateId)) {
    m_helpId = static_cast<std::uint32_t>(templateId) & 0xFFFF;
    m_helpContext = helpContext;
    m_helpCommand = helpCommand;
    if (helpContext & 0xFFFF) m_helpId = helpContext & 0xFFFF;
}

MDialog::MDialog(QWidget* parent) : QDialog(parent) {}

MDialog::~MDialog() = default;

bool MDialog::TransferData(bool) { return true; }
bool MDialog::DoDataExchange(bool) { return true; }

bool MDialog::OnInitDialog() {
    TransferData(false);
    DoDataExchange(false);
    if (isWindow()) CenterWindowOverParent(this, true);
    return true;
}

void MDialog::OnOK() {
    if (!DoDataExchange(true)) return;
    if (!TransferData(true)) return;
    EndDialog(IDOK);
}

void MDialog::OnCancel() { EndDialog(IDCANCEL); }

void MDialog::EndDialog(int result) { QDialog::done(result); }

void MDialog::OnHelp() {
    if (m_helpContext)
        WinHelp(m_helpContext, m_helpCommand);
    else
        WinHelp(m_helpId + kDialogHelpBase, HELP_CONTEXT);
}

int MDialog::DoModal() {
    setResult(IDCANCEL);
    // The program is ending under the command that asks: the dialog is cancelled unseen.
    if (ProgramEndRequested()) return IDCANCEL;
    MLongCommand running;
    const int result = exec();
    // The owner is active again once its dialog has ended, as on Windows. A window manager that
    // sees two dialogs go at once (a progress window and the dialog that ran it) may otherwise
    // leave no window active, and the keys typed next reach nothing. A program the user went to
    // meanwhile keeps the keyboard.
    QWidget* owner = parentWidget() ? parentWidget()->window() : GetAppMainWindow();
    if (owner && owner != this && owner->isVisible() && !owner->isMinimized() &&
        QGuiApplication::applicationState() == Qt::ApplicationActive)
        owner->activateWindow();
    return result;
}

bool MDialog::Create() {
    if (!m_template) return false;
    EnsureInitialised();
    return true;
}

bool MDialog::CreateControls() {
    if (!m_template) return false;
    BuildControls();
    return true;
}

void MDialog::BuildControls() {
    if (m_built) return;
    m_built = true;
    if (!m_template) return;
    if (!m_template->className.empty() || !(m_template->style & WS_CHILD)) {
        // A top-level dialog: no help button in the title bar, the layout's frame.
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    }
    BuildDialogControls(this, *m_template, &m_factories);
    for (QObject* o : children()) {
        auto* button = qobject_cast<QAbstractButton*>(o);
        if (!button) continue;
        const int id = GetControlId(button);
        if (id == IDOK)
            connect(button, &QAbstractButton::clicked, this, [this] { OnOK(); });
        else if (id == IDCANCEL)
            connect(button, &QAbstractButton::clicked, this, [this] { OnCancel(); });
        else if (id == ID_HELP)
            connect(button, &QAbstractButton::clicked, this, [this] { OnHelp(); });
    }
    // Every control, also those inside another (the edit field of a combo box).
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    // The Help button keeps the layout's state until SetHelp is called on the open dialog.
}

void MDialog::EnsureInitialised() {
    if (m_initialised) return;
    m_initialised = true;
    BuildControls();
    OnInitDialog();
}

void MDialog::setVisible(bool visible) {
    // Top-level dialogs initialise before they appear; child dialogs (pages) when they are
    // first shown inside their window (showEvent).
    if (visible && isWindow()) EnsureInitialised();
    QDialog::setVisible(visible);
}

void MDialog::showEvent(QShowEvent* event) {
    if (!isWindow()) EnsureInitialised();
    QDialog::showEvent(event);
}

namespace {

// Alt with a letter is a control's mnemonic, never text: a letter no control of the dialog
// carries only beeps, as in any dialog, instead of being typed where the caret is.
bool TypesWithAlt(QObject* watched, const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    if (key->text().isEmpty() || !key->text().at(0).isPrint()) return false;
    if (auto* combo = qobject_cast<QComboBox*>(watched)) return combo->isEditable();
    return qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched) ||
           qobject_cast<QTextEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched);
}

}  // namespace

bool MDialog::eventFilter(QObject* watched, QEvent* event) {
    if (TypesWithAlt(watched, event)) {
        MessageBeep(0);
        return true;
    }
    if (event->type() == QEvent::FocusIn && !isWindow()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->parentWidget() == this && GetControlId(w) != 0) m_focusControlId = GetControlId(w);
    }
    return QDialog::eventFilter(watched, event);
}

void MDialog::focusInEvent(QFocusEvent* event) {
    if (m_focusControlId != 0) {
        if (QWidget* w = GetItem(m_focusControlId); w && w->isEnabled() && w->isVisible()) {
            w->setFocus(event->reason());
            return;
        }
    }
    QDialog::focusInEvent(event);
}

void MDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OnHelp();
        return;
    }
    // A dialog inside another window (a page of a sheet) leaves Enter and Esc to that window:
    // ending the page would only hide it there. A push button with the focus took Enter before.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!isWindow() && (enter || event->matches(QKeySequence::Cancel))) {
        event->ignore();
        return;
    }
    // Enter is OK also in a dialog without a default button (a lone edit field).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isWindow()) {
        bool hasDefault = false;
        for (auto* b : findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && (b->isDefault() || (b->autoDefault() && b->hasFocus())))
                hasDefault = true;
        if (!hasDefault) {
            OnOK();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void MDialog::EnableItem(int id, bool enable) {
    if (QWidget* w = GetItem(id)) w->setEnabled(enable);
}

void MDialog::FocusWithTextSelected(int id) {
    QWidget* control = GetItem(id);
    QLineEdit* edit = qobject_cast<QLineEdit*>(control);
    if (auto* combo = qobject_cast<QComboBox*>(control)) edit = combo->lineEdit();
    if (!edit || !edit->isEnabled()) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void MDialog::SetItemFactory(int id, MControlFactory factory) { m_factories[id] = std::move(factory); }

void MDialog::SetHelp(std::uint32_t helpContext, std::uint32_t, std::uint32_t helpCommand) {
    m_helpContext = helpContext;
    m_helpCommand = helpCommand;
    if (helpContext & 0xFFFF) m_helpId = helpContext & 0xFFFF;
    UpdateHelpButton();
}

void MDialog::UpdateHelpButton() {
    if (!m_built) return;
    EnableItem(ID_HELP, m_helpContext != 0 || m_helpCommand != 0);
}

int MDialog::CreateTemplate(std::uint32_t style, int x, int y, int cx, int cy, const char* className,
                            const char* caption, int pointSize, const char* faceName, const char* menuName) {
    MDialogTemplate t;
    t.style = style;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    t.className = className ? className : "";
    t.caption = caption ? caption : "";
    t.menuName = menuName ? menuName : "";
    if (style & DS_SETFONT) {
        t.pointSize = pointSize;
        t.faceName = faceName ? faceName : "";
    }
    m_template = std::move(t);
    return 1;
}

int MDialog::AddTemplateItem(const char* text, int id, const char* className, std::uint32_t style, int x, int y,
                             int cx, int cy) {
    if (!m_template || m_built) return 0;
    m_template->items.push_back(MDialogItemTemplate{id, className ? className : "", style, text ? text : "", x, y, cx, cy});
    return 1;
}

int MDialog::RunTemplate(bool modal, QWidget* parent) {
    if (!m_template) return modal ? 0 : 0;
    if (parent != parentWidget()) setParent(parent, windowFlags());
    if (modal) return DoModal();
    EnsureInitialised();
    if (m_template->style & WS_VISIBLE) show();
    return 1;
}

void MDialog::SetBackgroundColor(const QColor& color) {
    QPalette p = palette();
    if (color.isValid()) {
        p.setColor(QPalette::Window, color);
        setAutoFillBackground(true);
    } else {
        p = QApplication::palette(this);
    }
    setPalette(p);
}

QWidget* NotifyParentOrTarget(QWidget* control, QWidget* target, int code) {
    if (!control) return nullptr;
    QWidget* to = target ? target : control->parentWidget();
    if (!to) return nullptr;
    if (auto* dialog = qobject_cast<MDialog*>(to)) emit dialog->command(GetControlId(control) & 0xFFFF, code);
    return to;
}

QWidget* NotifyParent(QWidget* control, int code) { return NotifyParentOrTarget(control, nullptr, code); }
