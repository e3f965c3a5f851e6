/*
 * Collects the choices for a label run, checks them and gives them to a label job, drawn either in
 * the preview or under a progress dialog. OnOK and the Test Page and Preview buttons meet in
 * RunLabels, which reads the controls once and builds the checks, the settings and the job from
 * that copy. Address and text mode share the sheet, start position and printer, while
 * m_addressMode decides which count and layout controls are shown and read. The printer and the
 * sheet list come from theLabelIni; layouts, texts and the remembered names come from theIniFile.
 */
#include "printing/ui/APrintLabelsDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>

#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEdit.h"
#include "phonebook/ADatabaseDoc.h"
#include "platform/Services.h"
#include "printing/ALabelJob.h"
#include "printing/ui/ALabelDialog.h"
#include "printing/ui/ALabelLayoutDialog.h"
#include "printing/ui/APrintPreview.h"
#include "printing/ui/APrinterLine.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr uint32_t kHelpAddressLabels = 2170;
constexpr uint32_t kHelpTextLabels = 3450;

// A missing control reads as empty text, because qobject_cast of a null pointer gives null.
// ReadInput relies on this and does not test each control itself.
std::string APrintLabelsDialogText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
    return {};
}
MString APrintLabelsDialogProduct() { return MString(IDS_PRODUCT_NAME); }

// Selects the remembered name when the list holds it, else the first entry.
void SelectRemembered(QComboBox* box, const char* key) {
    if (!box) return;
    MStringHandle name(theIniFile.GetString(APrintLabelsDialogProduct().GetText(), key, ""));
    int at = name ? box->findText(QString::fromUtf8(name->GetText())) : -1;
    // When the name is not found, an entry that is already current stays; index 0 is taken only
    // when the box has no current entry.
    if (at >= 0)
        box->setCurrentIndex(at);
    else if (box->count() > 0 && box->currentIndex() < 0)
        box->setCurrentIndex(0);
}

}  // namespace

// ---- the progress dialog ----

APrintingLabelsDialog::APrintingLabelsDialog(QWidget* parent, ALabelJob& job, APrintSurface& surface)
    : APrintJobDialog(IDD_PRINTING_LABELS, parent, job, surface), m_labelJob(job) {}

bool APrintingLabelsDialog::OnInitDialog() {
    // The base starts the timer here, but its first tick waits for the event loop, so the sheet
    // name and device line are filled in before the job starts.
    APrintJobDialog::OnInitDialog();
    if (auto* what = Item<QLabel>(IDC_PRINTING_WHAT)) what->setText(QString::fromStdString(m_labelJob.Settings().sheetName));
    ShowDeviceLine(Item<QLabel>(IDC_PRINTING_DEVICE), QString::fromStdString(Surface().DeviceName()));
    return true;
}

void APrintingLabelsDialog::ShowProgress() {
    if (auto* page = Item<QLabel>(IDC_PRINTING_PAGE)) page->setText(QString::number(m_labelJob.PageCount()));
    if (auto* label = Item<QLabel>(IDC_PRINTING_LABEL)) label->setText(QString::number(m_labelJob.LabelsPrinted()));
    // The bar moves only for a run with a limit above 0; other runs show just the page and label
    // numbers.
    if (m_labelJob.Settings().requestLimit > 0)
        if (auto* bar = Item<MDil>(IDC_PRINTING_PERCENT)) bar->SetPercent(static_cast<unsigned>(m_labelJob.Percent()), true, true);
}

// ---- Print Labels ----

APrintLabelsDialog::APrintLabelsDialog(QWidget* parent, ADatabaseDoc* document)
    : MDialog(IDD_PRINT_LABELS, parent), m_document(document), m_addressMode(document != nullptr) {
    for (int id : {IDC_PL_COUNT, IDC_PL_TEXT_COUNT, IDC_PL_COPIES, IDC_PL_START_ROW, IDC_PL_START_COLUMN})
        UseItemClass<MEditInt>(id);
}

APrintLabelsDialog::~APrintLabelsDialog() = default;

bool APrintLabelsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto* mode = Item<QComboBox>(IDC_PL_MODE);
    if (mode) {
        mode->addItem(ResourceText(IDS_PRINT_TEXT_LABELS));
        if (m_document) mode->insertItem(0, ResourceText(IDS_PRINT_ADDRESS_LABELS));
        // The box made the text entry current when it was added, and inserting the address entry
        // in front moved that to index 1. Going back to 0 picks address mode with a document and
        // text mode without one, which matches m_addressMode from the constructor. The handler is
        // connected afterwards, so it does not run for this.
        mode->setCurrentIndex(0);
        connect(mode, &QComboBox::currentIndexChanged, this, [this, mode] {
            // Told by the entry's text, because index 0 means address labels or text labels
            // depending on whether there is a document.
            m_addressMode = mode->currentText() == ResourceText(IDS_PRINT_ADDRESS_LABELS);
            SetHelp(m_addressMode ? kHelpAddressLabels : kHelpTextLabels, 0, 1);
            ShowModeControls();
        });
    }
    SetHelp(m_document ? kHelpAddressLabels : kHelpTextLabels, 0, 1);
    if (auto* all = Item<QRadioButton>(IDC_PL_ALL)) all->setChecked(true);
    // The remembered choice of selected entries counts only if the list has a selection now.
    // Otherwise the button is disabled and All, checked just above, stays.
    const bool anySelected = m_document && m_document->GetListSelCount() > 0;
    EnableItem(IDC_PL_SELECTIONS, anySelected);
    if (anySelected && theLabelIni.GetBool(APrintLabelsDialogProduct().GetText(), "Selections", false))
        if (auto* sel = Item<QRadioButton>(IDC_PL_SELECTIONS)) sel->setChecked(true);
    // Counts, copies and the start position begin at 1 each time the dialog opens; they are not
    // remembered.
    for (int id : {IDC_PL_COUNT, IDC_PL_TEXT_COUNT, IDC_PL_COPIES, IDC_PL_START_ROW, IDC_PL_START_COLUMN})
        if (auto* e = Item<QLineEdit>(id)) e->setText(QStringLiteral("1"));
    if (auto* unit = Item<QComboBox>(IDC_PL_COUNT_UNIT)) {
        unit->addItems({ResourceText(IDS_UNIT_COPIES), ResourceText(IDS_UNIT_PER_RECORD)});
        unit->setCurrentIndex(1);
    }
    if (auto* unit = Item<QComboBox>(IDC_PL_TEXT_UNIT)) {
        unit->addItems({ResourceText(IDS_UNIT_LABELS), ResourceText(IDS_UNIT_FULL_PAGES)});
        unit->setCurrentIndex(0);
    }
    for (int id : {IDC_PL_TEST_PAGE, IDC_PL_PREVIEW, IDC_PL_LAYOUT_BUTTON, IDC_PL_TEXT_BUTTON, IDC_PL_LABEL_BUTTON,
                   IDC_PL_PRINTER_BUTTON})
        if (auto* button = Item<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id, 0); });
    ShowModeControls();
    // The target must be loaded before ShowPrinter, which reads the printer, orientation and paper
    // from it.
    m_target.Load(&theLabelIni, APrintLabelsDialogProduct().GetText());
    ShowPrinter();
    FillSheets();
    FillLayouts();
    FillTexts();
    // textActivated comes only from a choice by the user, so filling the list and selecting an
    // entry in code does not overwrite the remembered name. The same holds for the sheet list
    // below.
    if (auto* layout = Item<QComboBox>(IDC_PL_LAYOUT))
        connect(layout, &QComboBox::textActivated, this, [](const QString& name) {
            theIniFile.WriteString(APrintLabelsDialogProduct().GetText(), "LastLayout", name.toUtf8().constData());
        });
    if (auto* sheet = Item<QComboBox>(IDC_PL_LABEL))
        connect(sheet, &QComboBox::textActivated, this, [](const QString& name) {
            theIniFile.WriteString(APrintLabelsDialogProduct().GetText(), "LastLabel", name.toUtf8().constData());
        });
    return true;
}

// Controls used by both modes, such as the sheet and start position, are left alone. Hidden
// controls keep their contents, so switching modes and back loses nothing that was typed.
void APrintLabelsDialog::ShowModeControls() {
    for (int id : {IDC_PL_ALL, IDC_PL_SELECTIONS, IDC_PL_COUNT, IDC_PL_COUNT_UNIT, IDC_PL_LAYOUT_BUTTON, IDC_PL_LAYOUT})
        if (QWidget* w = GetItem(id)) w->setVisible(m_addressMode);
    for (int id : {IDC_PL_TEXT_COUNT, IDC_PL_TEXT_UNIT, IDC_PL_COPIES_LABEL, IDC_PL_COPIES, IDC_PL_TEXT_BUTTON, IDC_PL_TEXT})
        if (QWidget* w = GetItem(id)) w->setVisible(!m_addressMode);
}

void APrintLabelsDialog::FillSheets() {
    if (auto* box = Item<MComboBox>(IDC_PL_LABEL)) {
        box->LoadItems(&theLabelIni, kLabelListSection);
        SelectRemembered(box, "LastLabel");
    }
}

void APrintLabelsDialog::FillLayouts() {
    if (auto* box = Item<MComboBox>(IDC_PL_LAYOUT)) {
        box->LoadItems(&theIniFile, "LabelLayouts");
        SelectRemembered(box, "LastLayout");
    }
}

void APrintLabelsDialog::FillTexts() {
    if (auto* box = Item<MComboBox>(IDC_PL_TEXT)) {
        box->LoadItems(&theIniFile, "CreateLayouts");
        SelectRemembered(box, "LastCreateLayout");
    }
}

void APrintLabelsDialog::ShowPrinter() {
    m_target.ShowIn(Item<QLabel>(IDC_PL_PRINTER));
    if (auto* o = Item<QLabel>(IDC_PL_ORIENTATION)) o->setText(m_target.OrientationText());
    if (auto* p = Item<QLabel>(IDC_PL_PAPER)) p->setText(m_target.PaperText());
}

void APrintLabelsDialog::OnCommand(int id, int code) {
    (void)code;
    switch (id) {
        case IDC_PL_TEST_PAGE: RunLabels(Run::kTest); break;
        case IDC_PL_PREVIEW: RunLabels(Run::kPreview); break;
        case IDC_PL_LAYOUT_BUTTON: {
            ALabelLayoutDialog dialog(this, ALabelLayoutDialog::Kind::kLayout, m_document);
            if (dialog.DoModal() == IDOK) FillLayouts();
            break;
        }
        case IDC_PL_TEXT_BUTTON: {
            ALabelLayoutDialog dialog(this, ALabelLayoutDialog::Kind::kText, nullptr);
            if (dialog.DoModal() == IDOK) FillTexts();
            break;
        }
        case IDC_PL_LABEL_BUTTON: {
            // The dialog is given the same key that FillSheets reads to select an entry. The list
            // is reloaded however the dialog ends, while layouts and texts are reloaded only after
            // OK.
            ALabelDialog dialog(this, "LastLabel");
            dialog.DoModal();
            FillSheets();
            break;
        }
        case IDC_PL_PRINTER_BUTTON:
            if (m_target.RunSetupDialog(this, &theLabelIni, APrintLabelsDialogProduct().GetText())) ShowPrinter();
            break;
        default: break;
    }
}

// Numbers are passed on as typed, for the checks in RunLabels to judge. Count and layout come from
// the controls of the current mode, so the code after this reads one field for either mode.
APrintLabelsInput APrintLabelsDialog::ReadInput() const {
    APrintLabelsInput in;
    in.addressMode = m_addressMode;
    auto* sel = Item<QRadioButton>(IDC_PL_SELECTIONS);
    in.selections = sel && sel->isChecked();
    in.count = APrintLabelsDialogText(GetItem(m_addressMode ? IDC_PL_COUNT : IDC_PL_TEXT_COUNT));
    // Units are recognised by comparing with the same resource strings that filled the boxes, so
    // both places must use the same ids.
    in.perRecord = APrintLabelsDialogText(GetItem(IDC_PL_COUNT_UNIT)) == FindResourceString(IDS_UNIT_PER_RECORD);
    in.fullPages = APrintLabelsDialogText(GetItem(IDC_PL_TEXT_UNIT)) == FindResourceString(IDS_UNIT_FULL_PAGES);
    in.copies = APrintLabelsDialogText(GetItem(IDC_PL_COPIES));
    in.layout = APrintLabelsDialogText(GetItem(m_addressMode ? IDC_PL_LAYOUT : IDC_PL_TEXT));
    in.startRow = APrintLabelsDialogText(GetItem(IDC_PL_START_ROW));
    in.startColumn = APrintLabelsDialogText(GetItem(IDC_PL_START_COLUMN));
    in.sheet = APrintLabelsDialogText(GetItem(IDC_PL_LABEL));
    in.printer = m_target.Spec().ToStdString();
    return in;
}

// Called only with a nonzero messageId, since zero means the check passed. A focusId of zero
// leaves the focus where it is; otherwise the focus moves after the prompt is closed.
void APrintLabelsDialog::Refuse(const ACheckResult& check) {
    ShowPrompt(FindResourceString(check.messageId), MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* w = check.focusId ? GetItem(check.focusId) : nullptr) w->setFocus();
}

void APrintLabelsDialog::RunLabels(Run how) {
    const APrintLabelsInput in = ReadInput();
    // Nothing is written to the settings until this check has passed.
    if (ACheckResult check = CheckPrintLabelsInput(in); check.messageId) {
        Refuse(check);
        return;
    }
    const bool test = how == Run::kTest;
    theLabelIni.WriteBool(APrintLabelsDialogProduct().GetText(), "Selections", in.selections);
    // Names the settings section of the chosen layout or text; the font, colour and justification
    // are read from there, and for text labels the text itself.
    MString section;
    if (in.addressMode) {
        theIniFile.WriteString(APrintLabelsDialogProduct().GetText(), "LastLayout", in.layout.c_str());
        theIniFile.WriteString(APrintLabelsDialogProduct().GetText(), "LastLabel", in.sheet.c_str());
        section = LabelLayoutSection(in.layout);
    } else {
        theIniFile.WriteString(APrintLabelsDialogProduct().GetText(), "LastCreateLayout", in.layout.c_str());
        section = LabelTextSection(in.layout);
    }
    // This check comes after the choices are written, so a refused start position still leaves the
    // layout or text name remembered.
    if (ACheckResult check = CheckStartPosition(in); check.messageId) {
        Refuse(check);
        return;
    }
    // Stays -1 for text labels, which have no list behind them. With 40 entries in the list and 3
    // selected, an address run passes 3 for the selection and 40 for all.
    int listCount = -1;
    if (in.addressMode && m_document) listCount = in.selections ? m_document->GetListSelCount() : m_document->GetListItemCount();
    ALabelRunSettings settings = BuildLabelRunSettings(in, test, listCount);
    ReadLabelFont(section, settings.font, settings.textColor);
    settings.justification = ReadLabelJustification(section);
    ALabelTextCallback callback = in.addressMode ? AddressLabelCallback(m_document, in.selections)
                                                 : TextLabelCallback(ReadLabelText(section));

    if (how == Run::kPreview) {
        // The job factory may capture by reference because the preview is modal: settings and
        // callback outlive each drawing. A new job is made from them every time.
        m_previewPages = RunPrintPreview(this, m_target, [&] { return std::make_unique<ALabelJob>(settings, callback); });
        return;
    }
    // Declared before the surface so that it is destroyed after it: for a real printer the surface
    // draws on this object. For a PDF target it stays null, as the surface is made from the path.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<AQtPrintSurface> surface = m_target.CreateSurface(printer);
    // Without a surface nothing has run, and the dialog stays open for another choice.
    if (!surface) return;
    ALabelJob job(settings, callback);
    APrintingLabelsDialog progress(this, job, *surface);
    const int result = progress.DoModal();
    // The surface is released before the message, which looks for the printed file on disk.
    surface.reset();
    m_target.SayWhereTheFileWent(result);
    // Left open (a test, a cancel, a failure): the printer line names the next run's file.
    if (result == IDOK && !test) EndDialog(IDOK);
    else ShowPrinter();
}

void APrintLabelsDialog::OnOK() { RunLabels(Run::kPrint); }

void APrintLabelsDialog::OnCancel() { EndDialog(IDCANCEL); }
