/*
 * Edits the settings of a report and runs it, in the preview or under a progress dialog. The
 * chosen report type and the database name the settings section m_section, and OnReportChange
 * loads the page controls from it. From then on the controls hold the truth for header, margins,
 * units and check boxes, while the font is kept in the section itself. BuildRunSettings joins the
 * two for both Print and Preview, but only OnOK stores the page controls. UpdatePrintButton has to
 * follow every change to the values it tests.
 */
#include "printing/ui/APrintReportDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>

#include "foundation/MIniFile.h"
#include "foundation/ui/MEdit.h"
#include "phonebook/ADatabaseDoc.h"
#include "platform/Services.h"
#include "printing/APrintLabels.h"
#include "printing/AReportJob.h"
#include "printing/ui/AFontChoice.h"
#include "printing/ui/APrintPreview.h"
#include "printing/ui/APrinterLine.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr uint32_t kHelpPrintReport = 3250;

MString Product() { return MString(IDS_PRODUCT_NAME); }
// A missing control gives empty text, which UpdatePrintButton then treats as a value not filled
// in.
std::string Text(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
    return {};
}

// The first item that begins with `prefix` (ignoring case), else `fallback`.
void SelectByPrefix(QComboBox* box, const QString& prefix, int fallback) {
    if (!box) return;
    int at = -1;
    // Every string starts with an empty prefix, so without this test an empty one would pick entry
    // 0 and not the fallback.
    if (!prefix.isEmpty())
        for (int i = 0; i < box->count() && at < 0; ++i)
            if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) at = i;
    box->setCurrentIndex(at >= 0 ? at : fallback);
}

// The order must match the margins array in OnReportChange, which is paired with this one by
// index.
constexpr int kMarginIds[] = {IDC_PR_LEFT, IDC_PR_TOP, IDC_PR_RIGHT, IDC_PR_BOTTOM};

}  // namespace

// ---- the progress dialog ----

APrintingReportDialog::APrintingReportDialog(QWidget* parent, AReportJob& job, APrintSurface& surface)
    : APrintJobDialog(IDD_PRINTING_REPORT, parent, job, surface), m_reportJob(job) {}

bool APrintingReportDialog::OnInitDialog() {
    APrintJobDialog::OnInitDialog();
    if (auto* what = Item<QLabel>(IDC_PRINTING_REPORT_TITLE))
        what->setText(QString::fromStdString(m_reportJob.Settings().title));
    ShowDeviceLine(Item<QLabel>(IDC_PRINTING_REPORT_DEVICE), QString::fromStdString(Surface().DeviceName()));
    return true;
}

void APrintingReportDialog::ShowProgress() {
    const int page = m_reportJob.PageCount();
    // Many steps can fall on one page, so the label is written only when the number changes. The
    // field starts at -1, which lets page 0 through the first time.
    if (page == m_shownPage) return;
    m_shownPage = page;
    if (auto* label = Item<QLabel>(IDC_PRINTING_REPORT_PAGE)) label->setText(QString::number(page));
}

int RunReportWithProgress(QWidget* parent, const APrintTarget& target, const AReportRunSettings& settings,
                          const AReportCallback& callback) {
    // Outlives the surface, which draws on it when the target is a real printer; for a PDF target
    // it stays null.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<AQtPrintSurface> surface = target.CreateSurface(printer);
    // Reported like a cancel, so OnOK keeps the report dialog open.
    if (!surface) return IDCANCEL;
    AReportJob job(settings, callback);
    APrintingReportDialog progress(parent, job, *surface);
    const int result = progress.DoModal();
    // The surface goes before the message, which checks that the printed file exists.
    surface.reset();
    target.SayWhereTheFileWent(result);
    return result;
}

// ---- Print Report ----

APrintReportDialog::APrintReportDialog(QWidget* parent, ADatabaseDoc* document)
    : MDialog(IDD_PRINT_REPORT, parent), m_document(document) {
    UseItemClass<MEditInt>(IDC_PR_COPIES);
}

APrintReportDialog::~APrintReportDialog() = default;

bool APrintReportDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    SetHelp(kHelpPrintReport, 0, 1);
    if (auto* all = Item<QRadioButton>(IDC_PR_ALL)) all->setChecked(true);
    // The remembered choice of selected entries is taken up only while the list has a selection;
    // otherwise All stays checked and the other button is disabled.
    const bool anySelected = m_document && m_document->GetListSelCount() > 0;
    EnableItem(IDC_PR_SELECTIONS, anySelected);
    if (anySelected && theIniFile.GetBool(Product().GetText(), "Selections", false))
        if (auto* sel = Item<QRadioButton>(IDC_PR_SELECTIONS)) sel->setChecked(true);
    if (auto* copies = Item<QLineEdit>(IDC_PR_COPIES)) copies->setText(QStringLiteral("1"));

    // The printer: the desktop's default unless one was chosen before the dialog opened (a
    // choice made here is kept for this dialog only).
    if (m_target.Spec().IsEmpty()) m_target.Load(nullptr, nullptr);
    ShowPrinter();

    if (auto* types = Item<QComboBox>(IDC_PR_TYPE)) {
        for (int32_t type : kReportTypesInListOrder) types->addItem(ResourceText(type));
        // With nothing remembered, the name of the all-information report is looked for, and entry
        // 0 is used if no entry matches.
        MStringHandle last(theIniFile.GetString(Product().GetText(), "LastReport", FindResourceString(IDS_REPORT_ALL_INFORMATION)));
        SelectByPrefix(types, last ? QString::fromUtf8(last->GetText()) : QString(), 0);
        connect(types, &QComboBox::currentIndexChanged, this, [this] { OnReportChange(); });
    }
    // The change handler was connected after the selection was made, so this call is what loads
    // the first report's settings. It also sets m_section, which the font code needs.
    OnReportChange();

    if (auto* units = Item<QComboBox>(IDC_PR_UNITS))
        connect(units, &QComboBox::currentIndexChanged, this, [this] { UpdatePrintButton(); });
    for (int id : {IDC_PR_COPIES, IDC_PR_LEFT, IDC_PR_TOP, IDC_PR_RIGHT, IDC_PR_BOTTOM})
        if (auto* e = Item<QLineEdit>(id)) connect(e, &QLineEdit::textChanged, this, [this] { UpdatePrintButton(); });
    if (auto* b = Item<QAbstractButton>(IDC_PR_FONT_BUTTON)) connect(b, &QAbstractButton::clicked, this, [this] { OnFont(); });
    if (auto* b = Item<QAbstractButton>(IDC_PR_PREVIEW)) connect(b, &QAbstractButton::clicked, this, [this] { RunPreview(); });
    if (auto* b = Item<QAbstractButton>(IDC_PR_PRINTER_BUTTON))
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (m_target.RunSetupDialog(this, nullptr, nullptr)) ShowPrinter();
            UpdatePrintButton();
        });
    UpdatePrintButton();
    return true;
}

std::string APrintReportDialog::ReportName() const { return Text(GetItem(IDC_PR_TYPE)); }

// Replaces the page controls with the stored values of the newly chosen report. Header, margins
// and the other page values typed for the previous one are not stored here, as that happens only
// in OnOK.
void APrintReportDialog::OnReportChange() {
    m_section = ReportSection(theDatabaseSection, ReportName());
    const AReportPageSettings page = AReportPageSettings::Load(m_section);
    if (auto* units = Item<QComboBox>(IDC_PR_UNITS)) {
        // Clearing and refilling the box would report index changes on the way, with no unit
        // selected for a moment. The button is updated once at the end instead.
        QSignalBlocker quiet(units);
        units->clear();
        units->addItems({ResourceText(IDS_UNITS_INCHES), ResourceText(IDS_UNITS_CENTIMETERS)});
        // An empty or unknown unit falls back to entry 0, inches.
        SelectByPrefix(units, QString::fromStdString(page.units), 0);
    }
    if (auto* c = Item<QCheckBox>(IDC_PR_PAGE_NUMBERS)) c->setChecked(page.pageNumbers);
    if (auto* c = Item<QCheckBox>(IDC_PR_SEPARATOR)) c->setChecked(page.separator);
    if (auto* e = Item<QLineEdit>(IDC_PR_HEADER)) e->setText(QString::fromStdString(page.header));
    const std::string* margins[] = {&page.leftMargin, &page.topMargin, &page.rightMargin, &page.bottomMargin};
    for (int i = 0; i < 4; ++i)
        if (auto* e = Item<QLineEdit>(kMarginIds[i])) e->setText(QString::fromStdString(*margins[i]));
    ShowFont();
    UpdatePrintButton();
}

void APrintReportDialog::ShowFont() {
    MProfileFont setting(&theIniFile, m_section.GetText(), "Font");
    if (auto* label = Item<QLabel>(IDC_PR_FONT)) label->setText(FontDescription(setting));
}

void APrintReportDialog::ShowPrinter() {
    m_target.ShowIn(Item<QLabel>(IDC_PR_PRINTER));
    if (auto* o = Item<QLabel>(IDC_PR_ORIENTATION)) o->setText(m_target.OrientationText());
    if (auto* p = Item<QLabel>(IDC_PR_PAPER)) p->setText(m_target.PaperText());
}

// Print and Preview need a copies text, a report type, a unit, a font description and a printer.
// Header and margins are not tested, so they may be empty here.
void APrintReportDialog::UpdatePrintButton() {
    auto* types = Item<QComboBox>(IDC_PR_TYPE);
    auto* units = Item<QComboBox>(IDC_PR_UNITS);
    const bool ok = !Text(GetItem(IDC_PR_COPIES)).empty() && types && types->currentIndex() >= 0 && units &&
                    units->currentIndex() >= 0 && !Text(GetItem(IDC_PR_FONT)).empty() && !m_target.Spec().IsEmpty();
    EnableItem(IDOK, ok);
    EnableItem(IDC_PR_PREVIEW, ok);
}

void APrintReportDialog::OnFont() {
    MProfileFont setting(&theIniFile, m_section.GetText(), "Font");
    QFont font = FontOfSetting(setting);
    // Colour 0 is where the dialog starts when the report has no font setting yet.
    uint32_t color = setting.IsSet() ? setting.GetColor() : 0;
    if (!RunFontAndColorDialog(this, font, color)) return;
    // An empty family stands for no font of its own, so the setting is removed and not stored
    // blank.
    if (font.family().isEmpty()) {
        setting.Clear();
    } else {
        // Kept with the report at once, colour included, so the next opening prints alike.
        setting.Set(LogFontOf(font), color, font.styleName().toUtf8().constData(), font.pointSize());
    }
    ShowFont();
    UpdatePrintButton();
}

// Used both for storing and for running, so OnOK prints with the same page values that it writes
// to the section.
AReportPageSettings APrintReportDialog::ReadPageSettings() const {
    AReportPageSettings page;
    page.header = Text(GetItem(IDC_PR_HEADER));
    page.leftMargin = Text(GetItem(IDC_PR_LEFT));
    page.topMargin = Text(GetItem(IDC_PR_TOP));
    page.rightMargin = Text(GetItem(IDC_PR_RIGHT));
    page.bottomMargin = Text(GetItem(IDC_PR_BOTTOM));
    page.units = Text(GetItem(IDC_PR_UNITS));
    auto* numbers = Item<QCheckBox>(IDC_PR_PAGE_NUMBERS);
    auto* separator = Item<QCheckBox>(IDC_PR_SEPARATOR);
    page.pageNumbers = numbers && numbers->isChecked();
    page.separator = separator && separator->isChecked();
    return page;
}

AReportRunSettings APrintReportDialog::BuildRunSettings() const {
    AReportRunSettings run;
    const std::string name = ReportName();
    run.title = name;
    run.reportType = ReportTypeOfName(name);
    auto* sel = Item<QRadioButton>(IDC_PR_SELECTIONS);
    const bool selections = sel && sel->isChecked();
    // The list callback's run tells the two cases apart by this number: 1 for the selected
    // entries, 0 for all.
    run.value = selections ? 1 : 0;
    auto* onePerPage = Item<QCheckBox>(IDC_PR_ONE_PER_PAGE);
    run.continuous = !(onePerPage && onePerPage->isChecked());
    // At least one copy is printed: 0 becomes 1, while 3 stays 3.
    run.copies = std::max(1, GetWindowTextInt(Text(GetItem(IDC_PR_COPIES))));
    ApplyPageSettings(ReadPageSettings(), run);
    // Read from the section and not from a control, which works because OnFont stores a new font
    // at once.
    ReadReportFont(m_section, run.font, run.textColor);
    // The count follows the same choice as run.value: with 3 of 40 entries selected it is 3 for
    // the selection and 40 for all. Without a document the field keeps its default.
    if (m_document) run.expectedEntries = selections ? m_document->GetListSelCount() : m_document->GetListItemCount();
    return run;
}

// Stores nothing, yet shows edits not saved so far, because the settings are read from the
// controls. The lambda's references stay valid as the preview is modal.
void APrintReportDialog::RunPreview() {
    const AReportRunSettings run = BuildRunSettings();
    const AReportCallback callback = ListReportCallback(m_document);
    m_previewPages = RunPrintPreview(this, m_target, [&] { return std::make_unique<AReportJob>(run, callback); });
}

void APrintReportDialog::OnOK() {
    auto* sel = Item<QRadioButton>(IDC_PR_SELECTIONS);
    // The choices are stored before the run, so they are remembered even if it is cancelled or
    // fails.
    theIniFile.WriteBool(Product().GetText(), "Selections", sel && sel->isChecked());
    ReadPageSettings().Store(m_section);
    theIniFile.WriteString(Product().GetText(), "LastReport", ReportName().c_str());
    const int result = RunReportWithProgress(this, m_target, BuildRunSettings(), ListReportCallback(m_document));
    // After a cancel or a failure the dialog stays for another try, naming the file the next
    // run would print into.
    if (result == IDOK) EndDialog(IDOK);
    else ShowPrinter();
}

void APrintReportDialog::OnCancel() { EndDialog(IDCANCEL); }
