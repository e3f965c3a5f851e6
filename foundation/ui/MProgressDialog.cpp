#include "foundation/ui/MProgressDialog.h"

#include "foundation/MProgressMath.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEscapeStops.h"
#include "foundation/ui/MPathLabel.h"
#include "foundation/ui/MStatic.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"

MProgressDialog::MProgressDialog() : MDialog(nullptr) {}

MProgressDialog::~MProgressDialog() { ReleaseMainWindow(); }

bool MProgressDialog::Create(QWidget* parent) {
    const QByteArray face = theDefaultFaceName.toUtf8();
    if (!CreateTemplate(WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 0, 0, 160, 40, "", "", 8, face.constData(),
                        ""))
        return false;
    const std::uint32_t style = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_CENTER;
    if (!AddTemplateItem("", kLine1, "Static", style, 0, 4, 159, 9)) return false;
    if (!AddTemplateItem("", kLine2, "Static", style, 0, 16, 159, 9)) return false;
    if (!AddTemplateItem("", kBar, "DUVERAZ32", style, 0, 28, 160, 12)) return false;
    QWidget* owner = parent ? parent : GetAppMainWindow();
    // The owner is painted before the progress window covers it.
    if (owner && owner->isVisible()) PaintNow(owner);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    return RunTemplate(false, owner) != 0;
}

bool MProgressDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (QWidget* main = GetAppMainWindow(); main && main != this) {
        // One hold among those of the work behind this window: the main window comes back
        // when the last of them goes, whichever that is.
        m_mainHold.emplace(main);
        // Disabling the owner would disable this window as well.
        setEnabled(true);
    }
    // The lines span the window: a text as wide as they are keeps some air from its edges.
    const int air = fontMetrics().averageCharWidth();
    for (MStatic* line : {Line1(), Line2()})
        if (line) line->setContentsMargins(air, 0, air, 0);
    // Escape stops the work wherever the keyboard was left.
    if (cancelAllowed) StopOnEscapeAnywhere(this);
    return true;
}

MDil* MProgressDialog::GetIndicator() const { return Item<MDil>(kBar); }
MStatic* MProgressDialog::Line1() const { return Item<MStatic>(kLine1); }
MStatic* MProgressDialog::Line2() const { return Item<MStatic>(kLine2); }

void MProgressDialog::SetLine1(const QString& text) {
    if (auto* l = Line1()) l->setText(text);
}

void MProgressDialog::SetLine2(const QString& text) {
    if (auto* l = Line2()) l->setText(text);
}

void MProgressDialog::SetPathLine(int line, const QString& path) {
    ShowPathText(line == 0 ? Line1() : line == 1 ? Line2() : nullptr, QString(), path);
}

void MProgressDialog::SetPercent(unsigned percent, bool pump) {
    if (MDil* bar = GetIndicator()) bar->SetPercent(percent, true, pump);
    // The main window stays disabled for the whole run, 100 % included: it is given back only
    // when the window ends, so no click can reach it while the operation finishes.
    if (pump) PumpPendingMessages();
}

void MProgressDialog::SetProgress(std::uint32_t done, std::uint32_t total, bool pump, std::uint32_t scale) {
    SetPercent(ProgressPercent(done, total, scale), pump);
}

void MProgressDialog::OnCancel() {
    if (!cancelAllowed) return;
    m_cancelled = true;
    EndDialog(IDCANCEL);
}

void MProgressDialog::Destroy() {
    hide();
    ReleaseMainWindow();
}

void MProgressDialog::hideEvent(QHideEvent* event) {
    ReleaseMainWindow();
    MDialog::hideEvent(event);
}

void MProgressDialog::ReleaseMainWindow() { m_mainHold.reset(); }
