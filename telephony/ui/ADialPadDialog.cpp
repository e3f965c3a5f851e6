#include "telephony/ui/ADialPadDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <optional>

#include "foundation/MProfile.h"
#include "foundation/MString.h"
#include "foundation/ui/MMainWindowLock.h"
#include "foundation/ui/MToolBar.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/ui/ADialDialog.h"

namespace {

MScreenMetrics Screen(const QWidget* widget) {
    MScreenMetrics screen;
    QScreen* s = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (s) {
        screen.width = s->geometry().width();
        screen.height = s->geometry().height();
    }
    return screen;
}

}  // namespace

ADialPadDialog::ADialPadDialog(QWidget* parent, const MIniFile& ini, std::function<void()> onClose)
    : MDialog(IDD_DIAL_PAD, parent), m_ini(ini), m_onClose(std::move(onClose)) {
    setWindowFlag(Qt::Tool, true);
}

ADialPadDialog::~ADialPadDialog() = default;

bool ADialPadDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    MProfileWindowPos pos(&m_ini, IDS_SECTION_DIALPAD);
    const MScreenMetrics screen = Screen(this);
    const int left = pos.GetLeft(screen);
    const int top = pos.GetTop(screen);
    if (left != MProfileWindowPos::kNotSet && top != MProfileWindowPos::kNotSet && left >= 0 && top >= 0) move(left, top);
    if (auto* edit = Item<QLineEdit>(IDC_DIALPAD_NUMBER)) {
        MStringHandle number(m_ini.GetString(MString(IDS_SECTION_DIALPAD).GetText(), MString(IDS_DIALPAD_NUMBER_KEY).GetText(), ""));
        edit->setText(number ? QString::fromUtf8(number->GetText()) : QString());
        // The number dialled last is there to dial again or to type over: selected, as an
        // edit given the keyboard in a dialog is.
        edit->selectAll();
    }
    // The keypad takes the place of its frame: three keys a row, four rows, each typing its
    // character into the number as the keyboard would.
    if (QWidget* frame = GetItem(IDC_DIALPAD_KEYS)) {
        auto* edit = Item<QLineEdit>(IDC_DIALPAD_NUMBER);
        auto* pad = new MToolBar(this, this);
        pad->setObjectName(QStringLiteral("keypad"));
        pad->setGeometry(frame->geometry());
        // Its keys are always there to press; a quick second press is a press too.
        pad->SetCommandUIUpdates(false);
        pad->SetDoubleClickAsClick(true);
        pad->SetMargin(0);
        pad->SetButtonSize(frame->width() / 3, frame->height() / 4);
        for (int i = 0; i < 12; ++i) {
            if (i > 0 && i % 3 == 0) pad->NewRow();
            const char face = kKeys[i];
            pad->AddCharButton(face, kFirstKeyCommand + i, edit, kWmChar, static_cast<unsigned char>(face), 1);
        }
        pad->show();
    }
    SetHelp(2090, 0, 1);
    return true;
}

void ADialPadDialog::OnOK() {
    auto* edit = Item<QLineEdit>(IDC_DIALPAD_NUMBER);
    const QString number = edit ? edit->text() : QString();
    m_ini.WriteString(MString(IDS_SECTION_DIALPAD).GetText(), MString(IDS_DIALPAD_NUMBER_KEY).GetText(), number.toUtf8().constData());
    if (number.isEmpty()) return;
    QWidget* owner = parentWidget();
    if (QApplication::activeModalWidget() || MMainWindowLock::Holds(owner) > 0) {
        // Another dialog or long work of the program is running: it must be finished first.
        MessageBeep(0);
        return;
    }
    std::optional<MMainWindowLock> hold;
    if (owner) hold.emplace(owner);
    ADialDialog dialog(this, m_ini, number);
    dialog.SetHelp(2080, 0, 1);
    dialog.DoModal();
}

void ADialPadDialog::OnCancel() { close(); }

bool ADialPadDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // The keyboard comes to the number with the pad (its opening, a return to it, the end
        // of the Dial dialog it ran) or from the program: the number is selected, so that a
        // number typed or keyed in next replaces it. A click keeps its own caret; Tab selects
        // by itself. (The dialog watches its controls' events.)
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && (reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason)) edit->selectAll();
    }
    return MDialog::eventFilter(watched, event);
}

void ADialPadDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_onClose) {
        auto onClose = std::move(m_onClose);
        m_onClose = nullptr;
        onClose();
    }
}

void ADialPadDialog::moveEvent(QMoveEvent* event) {
    MDialog::moveEvent(event);
    if (!isVisible()) return;
    MWindowPlacement placement{x(), y(), false, false};
    MProfileWindowPos pos(&m_ini, IDS_SECTION_DIALPAD);
    const MScreenMetrics screen = Screen(this);
    pos.SaveLeft(placement, screen);
    pos.SaveTop(placement, screen);
}
