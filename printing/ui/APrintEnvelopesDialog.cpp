#include "printing/ui/APrintEnvelopesDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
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
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kHelpPrintEnvelopes = 3490;

MString Product() { return MString(IDS_PRODUCT_NAME); }

}  // namespace

// ---- the progress dialog ----

APrintingEnvelopesDialog::APrintingEnvelopesDialog(QWidget* parent, AEnvelopeJob& job, APrintSurface& surface)
    : APrintJobDialog(IDD_PRINTING_ENVELOPES, parent, job, surface), m_envelopeJob(job) {}

bool APrintingEnvelopesDialog::OnInitDialog() {
    APrintJobDialog::OnInitDialog();
    if (auto* what = Item<QLabel>(IDC_PRINTING_ENV_NAME))
        what->setText(QString::fromStdString(m_envelopeJob.Settings().documentName));
    if (auto* device = Item<QLabel>(IDC_PRINTING_ENV_DEVICE)) {
        const QString name = QString::fromStdString(Surface().DeviceName());
        device->setText(device->fontMetrics().elidedText(name, Qt::ElideMiddle, device->width()));
        device->setToolTip(name);
    }
    return true;
}

void APrintingEnvelopesDialog::ShowProgress() {
    if (auto* count = Item<QLabel>(IDC_PRINTING_ENV_COUNT)) count->setText(QString::number(m_envelopeJob.EnvelopesPrinted()));
    if (m_envelopeJob.Settings().expectedCount > 0)
        if (auto* bar = Item<MDil>(IDC_PRINTING_ENV_PERCENT)) bar->SetPercent(static_cast<unsigned>(m_envelopeJob.Percent()), true, true);
}

// ---- Print Envelopes ----

APrintEnvelopesDialog::APrintEnvelopesDialog(QWidget* parent, ADatabaseDoc* document)
    : MDialog(IDD_PRINT_ENVELOPES, parent), m_document(document) {
    UseItemClass<MEditInt>(IDC_PE_COPIES);
}

APrintEnvelopesDialog::~APrintEnvelopesDialog() = default;

bool APrintEnvelopesDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    SetHelp(kHelpPrintEnvelopes, 0, 1);
    m_target.Load(&theEnvelopeIni, Product().GetText());
    ShowPrinter();
    if (auto* all = Item<QRadioButton>(IDC_PE_ALL)) all->setChecked(true);
    const bool anySelected = m_document && m_document->GetListSelCount() > 0;
    EnableItem(IDC_PE_SELECTIONS, anySelected);
    if (anySelected && theEnvelopeIni.GetBool(Product().GetText(), "Selections", false))
        if (auto* sel = Item<QRadioButton>(IDC_PE_SELECTIONS)) sel->setChecked(true);
    if (auto* copies = Item<QLineEdit>(IDC_PE_COPIES)) {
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
        if (m_target.RunSetupDialog(this, &theEnvelopeIni, Product().GetText())) ShowPrinter();
        UpdateButtons();
    });
    UpdateButtons();
    return true;
}

void APrintEnvelopesDialog::ShowPrinter() {
    if (auto* printer = Item<QLabel>(IDC_PE_PRINTER)) {
        const QString full = m_target.DisplayText();
        printer->setText(printer->fontMetrics().elidedText(full, Qt::ElideMiddle, printer->width()));
        printer->setToolTip(full);
    }
    if (auto* o = Item<QLabel>(IDC_PE_ORIENTATION)) o->setText(m_target.OrientationText());
    if (auto* p = Item<QLabel>(IDC_PE_PAPER)) p->setText(m_target.PaperText());
}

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
    s.copies = std::max(1, copies ? GetWindowTextInt(copies->text().toStdString()) : 1);
    if (test) {
        s.expectedCount = 1;
        s.copies = 1;
    } else if (m_document) {
        s.expectedCount = s.selections ? m_document->GetListSelCount() : m_document->GetListItemCount();
    }
    return s;
}

void APrintEnvelopesDialog::RunEnvelopes(Run how) {
    QWidget* ok = GetItem(IDOK);
    if (ok && !ok->isEnabled()) return;
    const bool test = how == Run::kTest;
    const AEnvelopeRunSettings settings = BuildRunSettings(test);
    theEnvelopeIni.WriteBool(Product().GetText(), "Selections", settings.selections);
    const AEnvelopeCallback callback = EnvelopeListCallback(m_document);
    if (how == Run::kPreview) {
        m_previewPages = RunPrintPreview(this, m_target, [&] { return std::make_unique<AEnvelopeJob>(settings, callback); });
        return;
    }
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<AQtPrintSurface> surface = m_target.CreateSurface(printer);
    if (!surface) return;
    AEnvelopeJob job(settings, callback);
    APrintingEnvelopesDialog progress(this, job, *surface);
    const int result = progress.DoModal();
    surface.reset();
    // A test leaves the dialog open; so does a cancelled or failed run.
    if (result == IDOK && !test) EndDialog(IDOK);
}

void APrintEnvelopesDialog::OnOK() { RunEnvelopes(Run::kPrint); }

void APrintEnvelopesDialog::OnCancel() { EndDialog(IDCANCEL); }
