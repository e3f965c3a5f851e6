/*
 * Lets the user pick fields, a layout, a format and a file, then writes the records out a slice at
 * a time. OnOK checks the input, stores the layout, settles what happens to an existing file and
 * builds an AExportJob. The status dialog owns that job and steps it from a timer until it ends or
 * is cancelled. Results travel back through DoModal: IDOK from the status dialog closes the export
 * dialog as well, while another answer leaves it open with its choices. The export library is
 * started in the constructor and released in the destructor, which spans both the format list and
 * the run.
 */
#include "exchange/ui/AExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "database/AHeldFiles.h"
#include "exchange/AExportFormat.h"
#include "exchange/AImportExportDll.h"
#include "exchange/AImportSetup.h"
#include "exchange/ui/ALayoutCombo.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MEscapeStops.h"
#include "foundation/ui/MPathLabel.h"
#include "foundation/ui/MFileDialog.h"
#include "foundation/ui/MWindowUtil.h"
#include "phonebook/ADatabaseDoc.h"
#include "foundation/MStepSlice.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kHelpExport = 2100;
constexpr int kPathLimit = 260;
constexpr int kLayoutLimit = 256;
// The third answer of AFileExistsDialog::Ask, next to IDOK for replace and IDCANCEL, so it must
// stay different from both.
constexpr int kAppend = 3301;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }
std::string Text(int id) { return MString(id).ToStdString(); }
const char* ProductSection() {
    // Static, because Text returns a temporary whose c_str() would dangle once this function
    // returned. The name is read on the first call and kept for the rest of the run.
    static const std::string section = Text(IDS_PRODUCT_NAME);
    return section.c_str();
}

void Exclaim(int id, const std::string& caption = {}) {
    ShowPrompt(MString(id).View(), MB_OK | MB_ICONEXCLAMATION, caption);
}

}  // namespace

// Appends to `names` without clearing it: first the fixed fields, up to the table row whose type
// is 0, then the document's own types. Each telephone type adds two names, the number and its
// extension, and each field type adds one, so two telephone types and three field types add seven.
// Without a document just the fixed fields are added.
void BuildExchangeFieldNames(ADatabaseDoc* document, MStringArray& names) {
    for (const AExportFieldEntry* row = theExportFieldTable; row->type != 0; ++row)
        names.AddString(MString(row->id));
    if (!document) return;
    MStringArray phoneTypes, fieldTypes;
    document->GetPhoneTypeNames(&phoneTypes);
    document->GetFieldTypeNames(&fieldTypes);
    const MString phone(IDS_PREFIX_PHONE), ext(IDS_SUFFIX_EXT), field(IDS_PREFIX_FIELD);
    for (int i = 0; i < phoneTypes.GetSize(); ++i) {
        MString name = phone + *phoneTypes.GetStringAt(i);
        names.AddString(name);
        names.AddString(name + ext);
    }
    for (int i = 0; i < fieldTypes.GetSize(); ++i) names.AddString(field + *fieldTypes.GetStringAt(i));
}

// ---- the dialog ------------------------------------------------------------------------------

AExportDialog::AExportDialog(QWidget* parent, const MStringArray& names, ADatabaseDoc* document, ADatabase* database)
    : MDialog(IDD_EXPORT, parent, kHelpExport), m_names(names), m_document(document), m_database(database) {
    // Paired with SysExit in the destructor. It comes before OnInitDialog, which asks the library
    // whether it is loaded in order to fill the format list.
    theExportLibrary.SysInit(0);
}

AExportDialog::~AExportDialog() { theExportLibrary.SysExit(0); }

std::string AExportDialog::LayoutText() const {
    auto* combo = Item<QComboBox>(IDC_EXPORT_LAYOUT);
    // Spaces at the end are cut, so "Friends  " and "Friends" name the same layout, and a name
    // made of spaces alone counts as empty. Leading spaces stay.
    std::string text = combo ? S(combo->currentText()) : std::string();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string AExportDialog::FormatText() const {
    auto* combo = Item<QComboBox>(IDC_EXPORT_FORMAT);
    return combo ? S(combo->currentText()) : std::string();
}

bool AExportDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* file = Item<QLineEdit>(IDC_EXPORT_FILE)) {
        SetCharacterLimit(file, kPathLimit);
        connect(file, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    }
    if (auto* all = Item<QRadioButton>(IDC_EXPORT_ALL)) all->setChecked(true);
    // Exporting the selection can be chosen only when the list has one; "all" is the initial
    // choice in either case.
    EnableItem(IDC_EXPORT_SELECTIONS, m_document && m_document->GetListSelCount() > 0);
    if (auto* remove = Item<QRadioButton>(IDC_EXPORT_REMOVE_CRLF)) remove->setChecked(true);
    if (auto* names = Item<QCheckBox>(IDC_EXPORT_NAMES))
        names->setChecked(theIniFile.GetBool(ProductSection(), Text(IDS_KEY_EXPORT_FIELD_NAMES).c_str(), false));
    if (auto* quotes = Item<QCheckBox>(IDC_EXPORT_QUOTES))
        quotes->setChecked(theIniFile.GetBool(ProductSection(), Text(IDS_KEY_EXPORT_USE_QUOTES).c_str(), false));

    auto* columns = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    if (auto* layouts = Item<MComboBox>(IDC_EXPORT_LAYOUT)) {
        layouts->setEditable(true);
        if (layouts->lineEdit()) {
            SetCharacterLimit(layouts->lineEdit(), kLayoutLimit);
            connect(layouts->lineEdit(), &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
        }
        layouts->LoadItems(&theIniFile, Text(IDS_KEY_IMPORT_LAYOUTS).c_str());
        // No stored layout is preselected: the user either picks one, which fills the columns, or
        // types a new name and builds the columns by hand.
        layouts->setCurrentIndex(-1);
        if (layouts->count() == 0) {
            // First use: an export of every field is ready at once.
            layouts->setEditText(Q(Text(IDS_EXPORT_ALL_FIELDS)));
            for (int i = 0; columns && i < m_names.GetSize(); ++i) columns->addItem(Q(m_names.GetStringAt(i)->ToStdString()));
        } else {
            layouts->setEditText(QString());
        }
        connect(layouts, qOverload<int>(&QComboBox::activated), this, [this] { ChooseLayout(); });
    }
    if (auto* formats = Item<QComboBox>(IDC_EXPORT_FORMAT)) {
        for (const std::string& name : ExportFormatNames(theExportLibrary.IsLoaded(), LibraryExportFormats()))
            formats->addItem(Q(name));
        // CSV is found by its text, as the entries before it can vary with the formats the library
        // offers.
        formats->setCurrentIndex(formats->findText(Q(Text(IDS_IMPORT_FMT_CSV))));
    }
    if (auto* fields = Item<QListWidget>(IDC_EXPORT_FIELDS)) {
        for (int i = 0; i < m_names.GetSize(); ++i) fields->addItem(Q(m_names.GetStringAt(i)->ToStdString()));
        connect(fields, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(fields, &QListWidget::itemDoubleClicked, this, [this] { Add(); });
    }
    if (columns) {
        connect(columns, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(columns, &QListWidget::itemDoubleClicked, this, [this] { Remove(); });
    }
    auto click = [this](int id, auto handler) {
        if (auto* b = Item<QPushButton>(id)) connect(b, &QPushButton::clicked, this, handler);
    };
    click(IDC_EXPORT_ADD, [this] { Add(); });
    click(IDC_EXPORT_REMOVE, [this] { Remove(); });
    click(IDC_EXPORT_UP, [this] { Move(-1); });
    click(IDC_EXPORT_DOWN, [this] { Move(1); });
    click(IDC_EXPORT_FILE_BUTTON, [this] { ChooseFile(); });
    click(IDC_EXPORT_ERASE, [this] { EraseLayout(); });
    UpdateButtons();
    return true;
}

// Works everything out afresh from the widgets, so it can be called after any change and in any
// order. With three columns, row 0 allows only Down, row 1 both directions and row 2 only Up; with
// no row chosen, Remove, Up and Down are all off.
void AExportDialog::UpdateButtons() {
    auto* columns = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    auto* fields = Item<QListWidget>(IDC_EXPORT_FIELDS);
    int c = columns ? columns->currentRow() : -1;
    int n = columns ? columns->count() : 0;
    EnableItem(IDC_EXPORT_ERASE, !LayoutText().empty());
    EnableItem(IDC_EXPORT_ADD, fields && fields->currentRow() >= 0);
    EnableItem(IDC_EXPORT_REMOVE, c >= 0);
    EnableItem(IDC_EXPORT_UP, c > 0);
    EnableItem(IDC_EXPORT_DOWN, c >= 0 && c < n - 1);
}

void AExportDialog::Add() {
    auto* columns = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    auto* fields = Item<QListWidget>(IDC_EXPORT_FIELDS);
    if (!columns || !fields || !fields->currentItem()) return;
    // The field stays in the left list, so the same field can be added as a column more than once.
    columns->addItem(fields->currentItem()->text());
    columns->setCurrentRow(columns->count() - 1);
    UpdateButtons();
}

void AExportDialog::Remove() {
    auto* columns = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    int row = columns ? columns->currentRow() : -1;
    if (row < 0) return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete columns->takeItem(row);
    // The column that moved up into the gap becomes current, so repeated clicks remove one after
    // another. Removing the last of three, row 2, leaves two columns and no current row.
    columns->setCurrentRow(row < columns->count() ? row : -1);
    UpdateButtons();
}

void AExportDialog::Move(int by) {
    auto* columns = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    int row = columns ? columns->currentRow() : -1;
    int to = row + by;
    // The test for row < 0 comes first and also covers a missing list, for which row is -1; only
    // after it may `columns` be used.
    if (row < 0 || to < 0 || to >= columns->count()) return;
    // Taking the item out closes the gap before it goes back in, so `to` is its final position.
    // Moving B down in A, B, C takes row 1, leaves A, C and inserts at 2, giving A, C, B.
    QListWidgetItem* item = columns->takeItem(row);
    columns->insertItem(to, item);
    columns->setCurrentRow(to);
    UpdateButtons();
}

void AExportDialog::ChooseFile() {
    // Until the user has chosen a folder, the dialog starts where File Open does: the settings
    // directory, which the user can write (the program's own folder, once installed, is not).
    const std::string folder = [] {
        MString* value = theIniFile.GetString(ProductSection(), Text(IDS_KEY_FILE_EXPORT_DIR).c_str(),
                                              SettingsDirectory().c_str());
        std::string text = value ? value->ToStdString() : SettingsDirectory();
        // The string returned by GetString is held for the caller and has to be released once its
        // text has been copied.
        if (value) value->Release();
        return text;
    }();
    MFileDialog dialog(false, nullptr, "", ExportFormatFilter(FormatText()).c_str(), this);
    dialog.SetTitle(Q(Text(IDS_EXPORT_AS)));
    dialog.SetInitialDir(Q(folder));
    // Cancelling changes neither the remembered folder nor the file name already in the box.
    if (dialog.DoModal() != IDOK) return;
    theIniFile.WriteString(ProductSection(), Text(IDS_KEY_FILE_EXPORT_DIR).c_str(), S(dialog.GetFolderPath()).c_str());
    if (auto* file = Item<QLineEdit>(IDC_EXPORT_FILE)) file->setText(dialog.GetPathName());
    UpdateButtons();
}

void AExportDialog::LoadLayout(const std::string& name) {
    auto* columns = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    if (!columns) return;
    // Painting is held back while the list is emptied and refilled, so that the user sees just the
    // finished list. The two calls must stay paired, or the list would stop painting.
    columns->setUpdatesEnabled(false);
    columns->clear();
    for (const std::string& column : LoadImportLayout(name)) columns->addItem(Q(column));
    columns->setUpdatesEnabled(true);
}

void AExportDialog::ChooseLayout() {
    LoadLayout(LayoutText());
    UpdateButtons();
}

void AExportDialog::EraseLayout() {
    // When nothing was erased the columns stay as they are. Otherwise they are loaded again for
    // whatever name the combo box is left with.
    if (!EraseLayoutInCombo(Item<MComboBox>(IDC_EXPORT_LAYOUT), LayoutText())) return;
    ChooseLayout();
}

// The checks run from file to layout to columns, and each failure puts the focus on the control
// concerned and leaves the dialog open. Nothing is stored until all of them have passed.
void AExportDialog::OnOK() {
    auto* file = Item<QLineEdit>(IDC_EXPORT_FILE);
    const std::string path = file ? S(file->text()) : std::string();
    if (path.empty()) {
        Exclaim(IDS_EXPORT_NO_FILE);
        if (file) file->setFocus();
        return;
    }
    // The export goes in place of the file it names (or at its end): never one the program holds.
    if (RefuseHeldFile(path.c_str())) {
        if (file) file->setFocus();
        return;
    }
    const std::string layout = LayoutText();
    if (layout.empty()) {
        Exclaim(IDS_IMPORT_NO_LAYOUT);
        if (auto* c = GetItem(IDC_EXPORT_LAYOUT)) c->setFocus();
        return;
    }
    // Empty columns at the end are dropped but those in between are kept, as they hold a position:
    // "Name", "", "City", "" becomes "Name", "", "City".
    auto* list = Item<QListWidget>(IDC_EXPORT_COLUMNS);
    while (list && list->count() > 0 && list->item(list->count() - 1)->text().isEmpty()) delete list->takeItem(list->count() - 1);
    if (!list || list->count() == 0) {
        Exclaim(IDS_EXPORT_NO_FIELDS);
        if (list) list->setFocus();
        return;
    }
    std::vector<std::string> columns;
    for (int i = 0; i < list->count(); ++i) columns.push_back(S(list->item(i)->text()));
    // Stored before the format and the existing file are dealt with, so the layout is kept even if
    // the user then declines to replace the file.
    if (auto* combo = Item<MComboBox>(IDC_EXPORT_LAYOUT)) combo->SaveItems(&theIniFile, Text(IDS_KEY_IMPORT_LAYOUTS).c_str());
    SaveImportLayout(layout, columns);

    const int format = ExportFormatCode(FormatText());
    if (format < 0) return;
    int answer = AFileExistsDialog(this, path, ExportCanAppend(format)).Ask();
    if (answer != IDOK && answer != kAppend) return;

    auto* selections = Item<QRadioButton>(IDC_EXPORT_SELECTIONS);
    auto* names = Item<QCheckBox>(IDC_EXPORT_NAMES);
    auto* quotes = Item<QCheckBox>(IDC_EXPORT_QUOTES);
    const bool selectionsOnly = selections && selections->isChecked();
    const bool withNames = names && names->isChecked();
    const bool withQuotes = quotes && quotes->isChecked();
    theIniFile.WriteBool(ProductSection(), Text(IDS_KEY_EXPORT_FIELD_NAMES).c_str(), withNames);
    theIniFile.WriteBool(ProductSection(), Text(IDS_KEY_EXPORT_USE_QUOTES).c_str(), withQuotes);
    // The first two bits are independent of each other, while exactly one of the three line-end
    // choices is added below. Remove is the fallback when neither of the other two buttons is
    // checked.
    uint16_t options = (withNames ? kExportFieldNames : 0) | (withQuotes ? kExportQuotes : 0);
    auto checked = [this](int id) {
        auto* r = Item<QRadioButton>(id);
        return r && r->isChecked();
    };
    options |= checked(IDC_EXPORT_KEEP_CRLF) ? kExportKeepCrLf
               : checked(IDC_EXPORT_CRLF_TO_CR) ? kExportCrLfToCr
                                                : kExportRemoveCrLf;

    int total = 0;
    // The reader is made before the job because the same call is given `total`, which the job then
    // receives for its progress.
    AExportReader reader = MakeListExportReader(m_document, m_database, selectionsOnly, total);
    // The columns and the reader are moved into the job and must not be used here afterwards.
    auto job = std::make_unique<AExportJob>(theExportLibrary, path, format, options, answer == kAppend,
                                            std::move(columns), AExportSettings::Read(), total, std::move(reader));
    // From here the status dialog owns the job, so the job lives exactly as long as that window
    // object.
    AExportStatusDialog status(this, std::move(job), path);
    if (status.DoModal() == IDOK) EndDialog(IDOK);
}

// ---- the file exists -------------------------------------------------------------------------

AFileExistsDialog::AFileExistsDialog(QWidget* parent, const std::string& path, bool appendAllowed)
    : MDialog(IDD_FILE_EXISTS, parent), m_path(path), m_appendAllowed(appendAllowed) {}

// Answers IDOK for replace, kAppend for append and IDCANCEL for neither. A file that does not
// exist gives IDOK without a question. When the format cannot be appended to, a plain OK/Cancel
// prompt takes the place of the dialog with its Append button.
int AFileExistsDialog::Ask() {
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) return IDOK;
    if (!m_appendAllowed) {
        return ShowPrompt(MString(IDS_ASK_REPLACE_FILE).View(), MB_OKCANCEL | MB_ICONEXCLAMATION, m_path) == IDOK
                   ? IDOK
                   : IDCANCEL;
    }
    return DoModal();
}

bool AFileExistsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // The name as given: file names differ by case here.
    ShowPathTitle(this, QString(), Q(m_path));
    EnableItem(IDC_FILE_EXISTS_APPEND, m_appendAllowed);
    if (auto* replace = Item<QPushButton>(IDC_FILE_EXISTS_REPLACE))
        connect(replace, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    if (auto* append = Item<QPushButton>(IDC_FILE_EXISTS_APPEND))
        connect(append, &QPushButton::clicked, this, [this] { EndDialog(kAppend); });
    return true;
}

// ---- the run ---------------------------------------------------------------------------------

AExportStatusDialog::AExportStatusDialog(QWidget* parent, std::unique_ptr<AExportJob> job, const std::string& path)
    : MDialog(IDD_EXPORT_STATUS, parent), m_job(std::move(job)), m_path(path) {
    // An interval of 0 fires whenever the event loop has no other events waiting, so the window
    // can still paint and take a click on Cancel between two slices.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { RunStep(); });
}

bool AExportStatusDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* label = Item<QLabel>(IDC_EXPORT_STATUS_PATH)) SetCompactPathText(label, Q(m_path));
    StopOnEscapeAnywhere(this);
    // The timer is started only after Start has succeeded, so RunStep never steps a job that did
    // not begin.
    if (!m_job->Start()) {
        for (int id : m_job->StartMessages()) Exclaim(id, m_path);
        // Ending is left to the event loop, so it happens after this method has returned and not
        // in the middle of setting up the window.
        QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
        return true;
    }
    if (auto* count = Item<QLabel>(IDC_EXPORT_STATUS_COUNT)) count->setText(QString::number(m_job->RowsWritten()));
    m_timer.start();
    return true;
}

void AExportStatusDialog::RunStep() {
    // A record at a time per tick would paint the count and the bar for every record, which
    // costs the run ten times its own work.
    bool more = StepForASlice([this] { return m_job->Step(); });
    if (auto* count = Item<QLabel>(IDC_EXPORT_STATUS_COUNT)) count->setText(QString::number(m_job->RowsWritten()));
    // With a total of 0 there is nothing to measure against, so the bar is left alone and only the
    // count moves.
    if (auto* bar = Item<MDil>(IDC_EXPORT_STATUS_PROGRESS); bar && m_job->Total() > 0)
        bar->SetPercent(static_cast<unsigned>(m_job->Percent()), true, more);
    if (more) return;
    // Stopped before any message appears: a prompt runs an event loop of its own, in which a live
    // timer would call RunStep again on a job that has ended.
    m_timer.stop();
    switch (m_job->End()) {
    case AExportJob::AEnd::kFinished:
        MessageBeep(0);
        // The window stays open to show the final count. The Cancel button now reads OK, and this
        // flag makes OnCancel answer IDOK for it.
        m_finished = true;
        if (auto* cancel = Item<QPushButton>(IDCANCEL)) cancel->setText(Q(Text(IDS_OK_BUTTON)));
        // Characters the file's code page lacks went out as "?": the user hears how many
        // cells that touched and which types would have kept them.
        m_job->TellLostCharacters();
        break;
    case AExportJob::AEnd::kFailed:
        // A failed run is said and never shown as finished; the old file is as it was.
        ShowPrompt(m_job->EndMessage() + "\r\n\r\n" + Text(IDS_WRITE_ERROR_KEPT), MB_OK | MB_ICONEXCLAMATION, m_path);
        EndDialog(IDCANCEL);
        break;
    default: EndDialog(IDCANCEL); break;
    }
}

// One button serves two purposes. After a finished run it confirms, and the IDOK closes the export
// dialog too; before that it cancels the job, stops the timer so that no further slice runs, and
// returns the user to the export dialog.
void AExportStatusDialog::OnCancel() {
    if (m_finished) {
        EndDialog(IDOK);
        return;
    }
    m_job->Cancel();
    m_timer.stop();
    EndDialog(IDCANCEL);
}
