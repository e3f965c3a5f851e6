/*
 * Lets the user choose entries, copies and printer, then builds an AEnvelopeJob from these
 * settings. Print, Test and Preview all pass through RunEnvelopes, which checks the layout, saves
 * the selection choice and runs the job either in the preview or on a print surface behind the
 * progress dialog. The printer is loaded first when the dialog opens, because both the printer
 * lines and the state of the buttons depend on it.
 */
#include "printing/ui/APrintEnvelopesDialog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QRadioButton>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEdit.h"
#include "phonebook/ADatabaseDoc.h"
#include "platform/Services.h"
#include "printing/APrintEnvelopes.h"
#include "printing/APrintLabels.h"
#include "printing/ui/AEnvelopeLayoutDialog.h"
#include "printing/ui/APrintPreview.h"
#include "printing/ui/APrinterLine.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kHelpPrintEnvelopes = 3490;

MString APrintEnvelopesDialogProduct() { return MString(IDS_PRODUCT_NAME); }

}  // namespace

// ---- the progress dialog ----

APrintingEnvelopesDialog::APrintingEnvelopesDialog(QWidget* parent, AEnvelopeJob& job, APrintSurface& surface)
    : APrintJobDialog(IDD_PRINTING_ENVELOPES, parent, job, surface), m_envelopeJob(job) {}

bool APrintingEnvelopesDialog::OnInitDialog() {
    APrintJobDialog::OnInitDialog();
    if (auto* what = Item<QLabel>(IDC_PRINTING_ENV_NAME))
        what->setText(QString::fromStdString(m_envelopeJob.Settings().documentName));
    ShowDeviceLine(Item<QLabel>(IDC_PRINTING_ENV_DEVICE), QString::fromStdString(Surface().DeviceName()));
    return true;
}

// The count is always refreshed, but the bar moves only if the run has an expected number of
// envelopes to measure against.
void APrintingEnvelopesDialog::ShowProgress() {
    if (auto* count = Item<QLabel>(IDC_PRINTING_ENV_COUNT)) count->setText(QString::number(m_envelopeJob.EnvelopesPrinted()));
    if (m_envelopeJob.Settings().expectedCount > 0)
        if (auto* bar = Item<MDil>(IDC_PRINTING_ENV_PERCENT)) bar->SetPercent(static_cast<unsigned>(m_envelopeJob.Percent()), true, true);
}

// ---- Print Envelopes ----

namespace {

// The dialog's picture of an envelope, drawn to fit `size` (device-independent pixels): a
// letter envelope seen from the front with its flap's edges, a stamp and three address lines.
QPixmap EnvelopePicture(QSize size, qreal scale) {
    // The pixmap is made in device pixels and then told its ratio, so the drawing below works in
    // the control's own units: 100 by 60 at scale 2 gives 200 by 120 pixels, still drawn as 100 by
    // 60.
    QPixmap picture(size * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // An envelope is about 1.6 times as wide as it is high; centred in the control.
    qreal width = size.width() - 2.0;
    qreal height = width / 1.6;
    // Fits by width first and by height if that is too tall. For 100 by 60 the width 98 gives a
    // height of 61.25, more than 58, so the height becomes 58 and the width 92.8.
    if (height > size.height() - 2.0) {
        height = size.height() - 2.0;
        width = height * 1.6;
    }
    const QRectF body((size.width() - width) / 2.0, (size.height() - height) / 2.0, width, height);
    // Pen width grows with the picture but never drops below one unit.
    const qreal line = std::max<qreal>(1.0, width / 48.0);
    p.setPen(QPen(QColor(90, 80, 60), line));
    p.setBrush(QColor(250, 244, 222));
    p.drawRoundedRect(body, line, line);
    // The flap's edges, from the upper corners down to the middle.
    const QPointF tip(body.center().x(), body.top() + height * 0.55);
    p.setPen(QPen(QColor(150, 135, 105), line));
    p.drawLine(body.topLeft() + QPointF(line, line), tip);
    p.drawLine(body.topRight() + QPointF(-line, line), tip);
    // The stamp in the upper right corner.
    const QRectF stamp(body.right() - width * 0.22, body.top() + height * 0.1, width * 0.15, height * 0.24);
    p.setPen(QPen(QColor(160, 30, 30), line));
    p.setBrush(QColor(220, 70, 60));
    p.drawRect(stamp);
    // The address.
    p.setPen(QPen(QColor(60, 60, 90), line));
    // The lines lie at 62, 73 and 84 percent of the height, and the last one is shorter, like the
    // end of an address.
    for (int i = 0; i < 3; ++i) {
        const qreal y = body.top() + height * (0.62 + 0.11 * i);
        p.drawLine(QPointF(body.left() + width * 0.36, y), QPointF(body.left() + width * (i == 2 ? 0.66 : 0.8), y));
    }
    return picture;
}

}  // namespace

APrintEnvelopesDialog::APrintEnvelopesDialog(QWidget* parent, ADatabaseDoc* document)
    : MDialog(IDD_PRINT_ENVELOPES, parent), m_document(document) {
    UseItemClass<MEditInt>(IDC_PE_COPIES);
}

APrintEnvelopesDialog::~APrintEnvelopesDialog() = default;

bool APrintEnvelopesDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    SetHelp(kHelpPrintEnvelopes, 0, 1);
    if (auto* picture = Item<QLabel>(IDC_PE_PICTURE)) {
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(EnvelopePicture(picture->size(), devicePixelRatioF()));
    }
    // Must come before ShowPrinter and UpdateButtons, which both read the target.
    m_target.Load(&theEnvelopeIni, APrintEnvelopesDialogProduct().GetText());
    ShowPrinter();
    if (auto* all = Item<QRadioButton>(IDC_PE_ALL)) all->setChecked(true);
    // Selections can be chosen only while the List has a selection. The stored choice is looked at
    // only then; otherwise All stays checked.
    const bool anySelected = m_document && m_document->GetListSelCount() > 0;
    EnableItem(IDC_PE_SELECTIONS, anySelected);
    if (anySelected && theEnvelopeIni.GetBool(APrintEnvelopesDialogProduct().GetText(), "Selections", false))
        if (auto* sel = Item<QRadioButton>(IDC_PE_SELECTIONS)) sel->setChecked(true);
    if (auto* copies = Item<QLineEdit>(IDC_PE_COPIES)) {
        // Set before the signal is connected, so UpdateButtons first runs at the end, when the
        // whole dialog is ready.
        copies->setText(QStringLiteral("1"));
        connect(copies, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    }
    auto click = [this](int id, auto fn) {
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, fn);
    };
    click(IDC_PE_TEST, [this] { RunEnvelopes(Run::kTest); });
    click(IDC_PE_PREVIEW, [this] { RunEnvelopes(Run::kPreview); });
    click(IDC_PE_FROM, [this] {
        AEnvelopeLayoutDialog dialog(this, AEnvelopeSide::kFrom, m_document);
        dialog.DoModal();
    });
    click(IDC_PE_TO, [this] {
        AEnvelopeLayoutDialog dialog(this, AEnvelopeSide::kTo, m_document);
        dialog.DoModal();
    });
    click(IDC_PE_PRINTER_BUTTON, [this] {
        // A cancelled setup leaves the printer lines as they are.
        if (m_target.RunSetupDialog(this, &theEnvelopeIni, APrintEnvelopesDialogProduct().GetText())) ShowPrinter();
        UpdateButtons();
    });
    UpdateButtons();
    return true;
}

void APrintEnvelopesDialog::ShowPrinter() {
    m_target.ShowIn(Item<QLabel>(IDC_PE_PRINTER));
    if (auto* o = Item<QLabel>(IDC_PE_ORIENTATION)) o->setText(m_target.OrientationText());
    if (auto* p = Item<QLabel>(IDC_PE_PAPER)) p->setText(m_target.PaperText());
}

// Print, Test and Preview share one condition: a copies text that isn't empty or zero, and a
// target with a printer. RunEnvelopes relies on the state set here.
void APrintEnvelopesDialog::UpdateButtons() {
    auto* copies = Item<QLineEdit>(IDC_PE_COPIES);
    const QString text = copies ? copies->text() : QString();
    const bool ok = !text.isEmpty() && GetWindowTextInt(text.toStdString()) != 0 && !m_target.Spec().IsEmpty();
    for (int id : {IDOK, IDC_PE_TEST, IDC_PE_PREVIEW}) EnableItem(id, ok);
}

AEnvelopeRunSettings APrintEnvelopesDialog::BuildRunSettings(bool test) const {
    AEnvelopeRunSettings s;
    s.documentName = "Envelopes";
    s.test = test;
    auto* sel = Item<QRadioButton>(IDC_PE_SELECTIONS);
    s.selections = sel && sel->isChecked();
    auto* copies = Item<QLineEdit>(IDC_PE_COPIES);
    // A number below 1 counts as 1, so the job is never asked for fewer than one copy.
    s.copies = std::max(1, copies ? GetWindowTextInt(copies->text().toStdString()) : 1);
    // A test is one envelope whatever the copies field says, so both values are overridden.
    if (test) {
        s.expectedCount = 1;
        s.copies = 1;
    } else if (m_document) {
        // Counts List entries, with copies passed separately: 3 selected entries in 2 copies give
        // an expected count of 3 and copies of 2.
        s.expectedCount = s.selections ? m_document->GetListSelCount() : m_document->GetListItemCount();
    }
    return s;
}

// Common path of the three buttons. Settings are taken from the controls once, before the job
// starts, and the job works from that copy.
void APrintEnvelopesDialog::RunEnvelopes(Run how) {
    QWidget* ok = GetItem(IDOK);
    // OnOK can also be reached without a click on the button, so its disabled state is checked
    // again here.
    if (ok && !ok->isEnabled()) return;
    const bool test = how == Run::kTest;
    // Said as Print Labels says it, before any file or printer is touched.
    if (const int refusal = CheckEnvelopeRun()) {
        ShowPrompt(FindResourceString(refusal), MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* to = GetItem(IDC_PE_TO)) to->setFocus();
        return;
    }
    const AEnvelopeRunSettings settings = BuildRunSettings(test);
    // Saved before the run, so a test, a preview or a cancelled print also keeps the choice for
    // the next opening.
    theEnvelopeIni.WriteBool(APrintEnvelopesDialogProduct().GetText(), "Selections", settings.selections);
    const AEnvelopeCallback callback = EnvelopeListCallback(m_document);
    if (how == Run::kPreview) {
        // The preview gets a function that makes a fresh job whenever it is called. The page count
        // is kept for LastPreviewPages, and the dialog stays open.
        m_previewPages = RunPrintPreview(this, m_target, [&] { return std::make_unique<AEnvelopeJob>(settings, callback); });
        return;
    }
    // Declared before the surface so that it is destroyed after it on every way out.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<AQtPrintSurface> surface = m_target.CreateSurface(printer);
    // Without a surface there is nothing to print on; the dialog stays open.
    if (!surface) return;
    AEnvelopeJob job(settings, callback);
    APrintingEnvelopesDialog progress(this, job, *surface);
    const int result = progress.DoModal();
    // Released here, while the printer still exists, so the surface is finished with before the
    // user is told where the file went.
    surface.reset();
    m_target.SayWhereTheFileWent(result);
    // A test leaves the dialog open; so does a cancelled or failed run. The printer line then
    // names the file the next run prints into.
    if (result == IDOK && !test) EndDialog(IDOK);
    else ShowPrinter();
}

// Doesn't close the dialog itself: RunEnvelopes does that, and only after a completed print.
void APrintEnvelopesDialog::OnOK() { RunEnvelopes(Run::kPrint); }

void APrintEnvelopesDialog::OnCancel() { EndDialog(IDCANCEL); }
