/*
 * Lets the user match the columns of a source file to database fields while paging through its
 * records, then imports the file. Choosing a path, format or layout reopens the source and shows
 * its first record; each record read refills the column list. The preview, the buttons and the
 * final run share m_mapping, where entry i belongs to column i and holds a field's row plus one,
 * or 0 when none is attached. OK saves the mapping by field name and hands the still open source
 * to the status dialog, which imports in slices on a timer until the job ends or is cancelled.
 */
#include "exchange/ui/AImportDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "database/ADBOrderRecord.h"
#include "database/ADatabase.h"
#include "exchange/AImportExportDll.h"
#include "exchange/AImportRecord.h"
#include "exchange/AImportSetup.h"
#include "exchange/ui/ALayoutCombo.h"
#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MEscapeStops.h"
#include "foundation/ui/MFileDialog.h"
#include "foundation/ui/MListBox.h"
#include "foundation/ui/MWindowUtil.h"
#include "foundation/MStepSlice.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kHelpImport = 2150;
constexpr int kAImportDialogLayoutLimit = 256;

QString QFromStd(const std::string& text) { return QString::fromStdString(text); }
std::string StdFromQ(const QString& text) { return text.toStdString(); }
// Section names, setting keys and the default format's name are resource strings, looked up by id.
std::string Setting(int id) { return MString(id).ToStdString(); }
// The static string is filled on the first call and keeps the returned pointer valid afterwards;
// the c_str() of a local string would dangle.
const char* AImportDialogProductSection() {
    static const std::string section = Setting(IDS_PRODUCT_NAME);
    return section.c_str();
}
std::string ReadSetting(int key, const std::string& fallback) {
    MString* value = theIniFile.GetString(AImportDialogProductSection(), Setting(key).c_str(), fallback.c_str());
    // The text is copied before Release, since the MString may be gone after it. A null result
    // gives the fallback.
    std::string result = value ? value->ToStdString() : fallback;
    if (value) value->Release();
    return result;
}

// Item roles of the source list: a line's column text and its attached field's name.
constexpr int kColumnTextRole = Qt::UserRole;
constexpr int kFieldNameRole = Qt::UserRole + 1;

// A source line as two columns: the column's text from the left, cut at a fixed position
// (17 average characters of the dialog's font), then " | " and the attached field's name
// there, so the bars of all lines stand one under the other whatever the texts' lengths.
class AImportColumnDelegate : public QStyledItemDelegate {
public:
    // `split` is in pixels from the left edge of the item. With a split of 119 and a row 300 wide,
    // the column text may use pixels 1 to 118, and the bar with the field name gets the 181 pixels
    // from 119 on.
    AImportColumnDelegate(int split, QObject* parent) : QStyledItemDelegate(parent), m_split(split) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // With its text emptied the item is drawn by the style as background and selection only;
        // both texts are then painted by hand on top. Left in place, the item's one-line text
        // would show through under them.
        o.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        const bool selected = option.state & QStyle::State_Selected;
        // The pen and clip set below must not reach the next item, which is painted with the same
        // painter.
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect r = option.rect;
        const QRect left(r.left() + 1, r.top(), std::max(0, m_split - 1), r.height());
        // A long column text is cut here, at the split, so it cannot run into the field name. The
        // later setClipRect replaces this clip rather than narrowing it.
        painter->setClipRect(left.intersected(r));
        painter->drawText(left, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(kColumnTextRole).toString());
        painter->setClipRect(r);
        const QRect right(r.left() + m_split, r.top(), std::max(0, r.width() - m_split), r.height());
        painter->drawText(right, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QStringLiteral(" | ") + index.data(kFieldNameRole).toString());
        painter->restore();
    }

private:
    int m_split;
};

}  // namespace

AImportDialog::AImportDialog(QWidget* parent, const AImportRequest& request)
    : MDialog(IDD_IMPORT, parent, kHelpImport), m_request(request), m_source(theImportLibrary) {
    theImportLibrary.SysInit(0);
}

AImportDialog::~AImportDialog() {
    // The source works through theImportLibrary, so it is closed before SysExit ends what SysInit
    // began in the constructor.
    m_source.Close();
    theImportLibrary.SysExit(0);
}

void AImportDialog::Message(int id, const std::string& caption) {
    ShowPrompt(MString(id).View(), MB_OK | MB_ICONEXCLAMATION, caption);
}

std::string AImportDialog::FormatText() const {
    auto* combo = Item<QComboBox>(IDC_IMPORT_FORMAT);
    return combo ? StdFromQ(combo->currentText()) : std::string();
}

// Trailing spaces are dropped, so "Clients " and "Clients" name the same layout, and a name of
// spaces alone counts as empty in OnOK. Leading spaces stay.
std::string AImportDialog::LayoutText() const {
    auto* combo = Item<QComboBox>(IDC_IMPORT_LAYOUT);
    std::string text = combo ? StdFromQ(combo->currentText()) : std::string();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool AImportDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* notes = Item<QCheckBox>(IDC_IMPORT_NOTES)) notes->setChecked(true);
    auto* layouts = Item<MComboBox>(IDC_IMPORT_LAYOUT);
    if (layouts) {
        layouts->setEditable(true);
        if (layouts->lineEdit()) SetCharacterLimit(layouts->lineEdit(), kAImportDialogLayoutLimit);
        layouts->LoadItems(&theIniFile, Setting(IDS_KEY_IMPORT_LAYOUTS).c_str());
        // The dialog starts with no layout chosen, although the list is filled. The `activated`
        // signal connected below comes only from a choice by the user, so these two calls do not
        // run ChooseLayout.
        layouts->setCurrentIndex(-1);
        layouts->setEditText(QString());
        connect(layouts, qOverload<int>(&QComboBox::activated), this, [this] { ChooseLayout(); });
    }
    for (int id : {IDC_IMPORT_ATTACH, IDC_IMPORT_DETACH, IDC_IMPORT_FIRST, IDC_IMPORT_NEXT, IDC_IMPORT_ERASE})
        EnableItem(id, false);

    if (auto* formats = Item<QComboBox>(IDC_IMPORT_FORMAT)) {
        for (const std::string& name : ImportFormatNames(theImportLibrary.IsLoaded())) formats->addItem(QFromStd(name));
        std::string last = ReadSetting(IDS_KEY_LAST_IMPORT_FORMAT, "");
        int chosen = -1;
        // The saved name need only be the start of an entry, in any letter case, and the first
        // such entry wins. A saved name that fits none leaves the combo without a choice (-1); the
        // CSV entry is looked for only when nothing was saved.
        if (!last.empty()) {
            for (int i = 0; i < formats->count() && chosen < 0; ++i)
                if (formats->itemText(i).startsWith(QFromStd(last), Qt::CaseInsensitive)) chosen = i;
        } else {
            chosen = formats->findText(QFromStd(Setting(IDS_IMPORT_FMT_CSV)));
        }
        // Set before the signal is connected, so the initial choice does not open the source; the
        // OpenSource call at the end of this method does that once.
        formats->setCurrentIndex(chosen);
        connect(formats, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OpenSource(); });
    }
    if (auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS)) {
        // Fields are added in the order of the request's names, so row f of this list is name f
        // and is stored in m_mapping as f + 1. Sorting or filtering the list would break that
        // link.
        for (int i = 0; m_request.names && i < m_request.names->GetSize(); ++i)
            fields->addItem(QFromStd(m_request.names->GetStringAt(i)->ToStdString()));
        connect(fields, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(fields, &QListWidget::itemDoubleClicked, this, [this] { Attach(); });
    }
    if (auto* columns = Item<QListWidget>(IDC_IMPORT_COLUMNS)) {
        // The view does not own its delegate; making the list its parent is what gets it deleted.
        columns->setItemDelegate(new AImportColumnDelegate(17 * GetDialogCharWidth(this), columns));
        connect(columns, &QListWidget::currentRowChanged, this, [this](int row) {
            // The attached field of the column is shown selected.
            auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS);
            // The row is -1 while the list is being cleared, and m_mapping may be shorter than the
            // list, hence both tests. A column without a field leaves the field selection alone,
            // so the user can go on to attach the field already selected.
            if (fields && row >= 0 && static_cast<size_t>(row) < m_mapping.size() && m_mapping[static_cast<size_t>(row)])
                fields->setCurrentRow(static_cast<int>(m_mapping[static_cast<size_t>(row)]) - 1);
            UpdateButtons();
        });
        // A double click toggles: an attached column is detached, a free one takes the field
        // selected in the other list. Attach does nothing if no field is selected there.
        connect(columns, &QListWidget::itemDoubleClicked, this, [this, columns] {
            int row = columns->currentRow();
            bool attached = row >= 0 && static_cast<size_t>(row) < m_mapping.size() && m_mapping[static_cast<size_t>(row)];
            attached ? Detach() : Attach();
        });
    }
    auto click = [this](int id, void (AImportDialog::*handler)()) {
        if (auto* b = Item<QPushButton>(id)) connect(b, &QPushButton::clicked, this, handler);
    };
    click(IDC_IMPORT_SOURCE, &AImportDialog::ChooseSource);
    click(IDC_IMPORT_ATTACH, &AImportDialog::Attach);
    click(IDC_IMPORT_DETACH, &AImportDialog::Detach);
    click(IDC_IMPORT_FIRST, &AImportDialog::ShowFirst);
    click(IDC_IMPORT_NEXT, &AImportDialog::ShowNext);
    click(IDC_IMPORT_ERASE, &AImportDialog::EraseLayout);
    OpenSource();
    return true;
}

// The mapping is loaded anew from the named layout, so attachments made by hand and not yet saved
// are dropped when another file is chosen. The list is rebuilt last because ApplyLayout changes
// only m_mapping and OpenSource has already drawn the old one.
void AImportDialog::SetSourcePath(const std::string& path) {
    m_path = path;
    OpenSource();
    ApplyLayout(LayoutText());
    RebuildSourceList();
}

void AImportDialog::ChooseSource() {
    // Until the user has chosen a folder, the dialog starts where File Open does.
    const std::string folder = ReadSetting(IDS_KEY_FILE_IMPORT_DIR, SettingsDirectory());
    MFileDialog dialog(true, nullptr, "", ImportFormatFilter(FormatText()).c_str(), this);
    dialog.SetInitialDir(QFromStd(folder));
    if (dialog.DoModal() != IDOK) return;
    // The folder is remembered as soon as a file is chosen, even if that file then fails to open.
    theIniFile.WriteString(AImportDialogProductSection(), Setting(IDS_KEY_FILE_IMPORT_DIR).c_str(), StdFromQ(dialog.GetFolderPath()).c_str());
    SetSourcePath(StdFromQ(dialog.GetPathName()));
}

// Drops the preview and starts again from m_path and the chosen format; m_mapping is kept, so
// changing the format does not lose the attachments. Every early return leaves the source closed,
// which is what makes OnOK refuse to import.
void AImportDialog::OpenSource() {
    m_columns.clear();
    m_record = 0;
    m_source.Close();
    if (auto* columns = Item<QListWidget>(IDC_IMPORT_COLUMNS)) columns->clear();
    EnableItem(IDC_IMPORT_FIRST, false);
    EnableItem(IDC_IMPORT_NEXT, false);
    if (m_path.empty()) return;
    // The path keeps its letter case: file names differ by case here.
    if (auto* label = Item<QLabel>(IDC_IMPORT_PATH)) SetCompactPathText(label, QFromStd(m_path));
    m_format = ImportFormatCode(FormatText());
    if (m_format == kImportLibrary) {
        // The file is refused when the temporary folder has less free space than the file's size:
        // 40 MB with 30 MB free is refused, exactly 40 MB free passes. If either figure cannot be
        // had the test is skipped and Open decides.
        auto free = FreeDiskSpace(TempDirectory());
        std::error_code ec;
        // The error_code form does not throw, so a missing file gets past this point and is left
        // to Open to report.
        uintmax_t length = std::filesystem::file_size(m_path, ec);
        if (!ec && length > 0 && free && *free < length) {
            MString text;
            text.Format(MString(IDS_IMPORT_TEMP_SPACE).GetText(), TempDirectory().c_str());
            ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    int messageId = 0;
    if (!m_source.Open(m_path, m_format, &messageId)) {
        // Open may name its own reason; an id still 0 means it gave none, and the general message
        // is used.
        Message(messageId ? messageId : IDS_CANNOT_OPEN_FILE, m_path);
        return;
    }
    if (!m_source.OpenNote().empty()) ShowPrompt(m_source.OpenNote(), MB_OK | MB_ICONINFORMATION, m_path);
    // The character set is chosen after Open but before ShowFirst reads, so that it already
    // applies to the first record shown.
    if (theIniFile.GetBool(AImportDialogProductSection(), Setting(IDS_KEY_OEM).c_str(), false))
        m_source.SetCharset(AImportCharset::kOem);
    ShowFirst();
}

void AImportDialog::ShowFirst() {
    // AfterRead adds one for each record read, so the count must be back at 0 before the first is
    // read again; it then shows 1.
    m_record = 0;
    if (!m_source.IsOpen()) return;
    m_source.Rewind();
    AfterRead(m_source.ReadRecord(0, m_columns));
    // AfterRead enables this button from the second record on but never disables it, so returning
    // to the first record has to.
    EnableItem(IDC_IMPORT_FIRST, false);
}

void AImportDialog::ShowNext() {
    if (!m_source.IsOpen()) return;
    // m_record counts the records shown and is also the zero-based number of the next: after the
    // first record it is 1, and 1 is what is asked for here.
    AfterRead(m_source.ReadRecord(m_record, m_columns));
}

// Common end of ShowFirst and ShowNext. A failed read leaves the number and the list as they were
// and disables Next. Damage is tested apart from `ok`, so it is reported even when the record
// itself could be read.
void AImportDialog::AfterRead(bool ok) {
    if (ok) {
        ++m_record;
        if (auto* label = Item<QLabel>(IDC_IMPORT_RECORD)) label->setText(QString::number(m_record));
        if (m_record >= 2) EnableItem(IDC_IMPORT_FIRST, true);
        RebuildSourceList();
    }
    bool more = ok && !m_source.AtEnd();
    EnableItem(IDC_IMPORT_NEXT, more);
    if (m_source.Damaged()) {
        char text[512];
        std::snprintf(text, sizeof text, MString(IDS_IMPORT_DAMAGED).GetText(), static_cast<long>(m_record));
        // In the preview nothing was imported: only the first sentence applies.
        std::string message(text);
        // Sentences in the resource text are parted by two spaces, and the cut is made at the
        // first such pair. Without one, find gives npos and the whole text stays.
        message = message.substr(0, message.find("  "));
        ShowPrompt(message, MB_OK | MB_ICONEXCLAMATION, m_path);
    }
}

void AImportDialog::RebuildSourceList() {
    auto* list = Item<QListWidget>(IDC_IMPORT_COLUMNS);
    auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS);
    if (!list) return;
    // Read before clear(), which resets the current row; it is selected again once the lines are
    // back.
    int selected = list->currentRow();
    list->clear();
    // Whichever is longer sets the number of lines. A record of 3 columns under a layout of 5
    // shows 5 lines, the last two without column text, so their attachments can still be seen and
    // detached.
    size_t lines = std::max(m_columns.size(), m_mapping.size());
    for (size_t i = 0; i < lines; ++i) {
        // Line breaks inside a value become spaces to keep it on one line; a CR LF pair gives two.
        QString column = i < m_columns.size() ? QFromStd(m_columns[i]).replace('\r', ' ').replace('\n', ' ') : QString();
        QString field;
        // A number past the end of the field list shows as no field instead of reading a missing
        // item.
        if (i < m_mapping.size() && m_mapping[i] && fields && static_cast<int>(m_mapping[i]) - 1 < fields->count())
            field = fields->item(static_cast<int>(m_mapping[i]) - 1)->text();
        // The item's own text (read by assistive tools) says the same in one line.
        QString text = CharacterCount(column) > 24 ? LeftCharacters(column, 23) + QChar(0x2026) : column;
        // Up to 24 characters stand here whole; a text of 30 becomes its first 23 and an ellipsis.
        // The role below keeps the full text, because the delegate cuts by pixels.
        auto* item = new QListWidgetItem(text + QStringLiteral(" | ") + field);
        item->setData(kColumnTextRole, column);
        item->setData(kFieldNameRole, field);
        list->addItem(item);
    }
    // Selecting the row again also runs the handler set in OnInitDialog, which selects the
    // column's attached field. A row that no longer exists is not restored.
    if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
    UpdateButtons();
}

void AImportDialog::UpdateButtons() {
    auto* list = Item<QListWidget>(IDC_IMPORT_COLUMNS);
    auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS);
    int s = list ? list->currentRow() : -1;
    int f = fields ? fields->currentRow() : -1;
    EnableItem(IDC_IMPORT_ATTACH, s >= 0 && f >= 0);
    EnableItem(IDC_IMPORT_DETACH, s >= 0 && static_cast<size_t>(s) < m_mapping.size() && m_mapping[static_cast<size_t>(s)]);
}

void AImportDialog::Attach() {
    auto* list = Item<QListWidget>(IDC_IMPORT_COLUMNS);
    auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS);
    int s = list ? list->currentRow() : -1;
    int f = fields ? fields->currentRow() : -1;
    if (s < 0 || f < 0) return;
    // Columns skipped over get 0, meaning no field. With two entries so far, attaching field row 2
    // to column row 4 grows the mapping to five entries: the old two, 0, 0 and 3.
    if (m_mapping.size() <= static_cast<size_t>(s)) m_mapping.resize(static_cast<size_t>(s) + 1, 0);
    // An earlier field of this column is replaced. Other columns are not looked at, so one field
    // may stand at several of them.
    m_mapping[static_cast<size_t>(s)] = static_cast<unsigned>(f) + 1;
    RebuildSourceList();
}

void AImportDialog::Detach() {
    auto* list = Item<QListWidget>(IDC_IMPORT_COLUMNS);
    int s = list ? list->currentRow() : -1;
    if (s < 0 || static_cast<size_t>(s) >= m_mapping.size()) return;
    // The entry is zeroed, not erased: erasing it would move the fields of all later columns up by
    // one.
    m_mapping[static_cast<size_t>(s)] = 0;
    RebuildSourceList();
}

// Turns the saved field names into row numbers of the present field list. Names must match
// exactly, letter case included, and the first match wins. A name not found leaves 0 in its place,
// so later columns keep theirs: "City", "Gone", "Name" with fields Name, City gives 2, 0, 1. The
// caller must rebuild the list.
void AImportDialog::ApplyLayout(const std::string& name) {
    m_mapping.clear();
    auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS);
    std::vector<std::string> values = LoadImportLayout(name);
    m_mapping.resize(values.size(), 0);
    for (size_t i = 0; fields && i < values.size(); ++i) {
        for (int f = 0; f < fields->count(); ++f) {
            if (StdFromQ(fields->item(f)->text()) == values[i]) {
                m_mapping[i] = static_cast<unsigned>(f) + 1;
                break;
            }
        }
    }
}

void AImportDialog::ChooseLayout() {
    EnableItem(IDC_IMPORT_ERASE, Item<QComboBox>(IDC_IMPORT_LAYOUT)->currentIndex() >= 0);
    ApplyLayout(LayoutText());
    // Reading the first record again redraws the list only if the read succeeds; the rebuild after
    // it shows the new mapping when no source is open or the read fails.
    OpenSource();
    RebuildSourceList();
}

void AImportDialog::EraseLayout() {
    // On false nothing was erased, and the present mapping stays.
    if (!EraseLayoutInCombo(Item<MComboBox>(IDC_IMPORT_LAYOUT), LayoutText())) return;
    EnableItem(IDC_IMPORT_ERASE, false);
    ApplyLayout("");
    RebuildSourceList();
}

void AImportDialog::OnOK() {
    // Both refusals come before anything is written, so a refused OK changes neither the settings
    // nor the saved layout.
    if (!m_source.IsOpen()) {
        ShowPrompt(MString(IDS_IMPORT_NO_FILE).View(), MB_OK | MB_ICONEXCLAMATION);
        if (auto* b = GetItem(IDC_IMPORT_SOURCE)) b->setFocus();
        return;
    }
    const std::string layout = LayoutText();
    if (layout.empty()) {
        ShowPrompt(MString(IDS_IMPORT_NO_LAYOUT).View(), MB_OK | MB_ICONEXCLAMATION);
        if (auto* c = GetItem(IDC_IMPORT_LAYOUT)) c->setFocus();
        return;
    }
    // The choices and the layout are saved before the run, so they are kept even if the import is
    // cancelled.
    theIniFile.WriteString(AImportDialogProductSection(), Setting(IDS_KEY_LAST_IMPORT_FORMAT).c_str(), FormatText().c_str());
    if (auto* combo = Item<MComboBox>(IDC_IMPORT_LAYOUT)) combo->SaveItems(&theIniFile, Setting(IDS_KEY_IMPORT_LAYOUTS).c_str());
    theIniFile.WriteString(AImportDialogProductSection(), Setting(IDS_KEY_LAST_IMPORT_LAYOUT).c_str(), layout.c_str());
    auto* fields = Item<QListWidget>(IDC_IMPORT_FIELDS);
    std::vector<std::string> attached;
    // One name is saved for each entry, empty for a column without a field, because ApplyLayout
    // matches names to columns by position. A mapping of 2, 0, 1 over fields A, B is saved as "B",
    // "", "A".
    for (unsigned k : m_mapping) {
        bool valid = k > 0 && fields && static_cast<int>(k) - 1 < fields->count();
        attached.push_back(valid ? StdFromQ(fields->item(static_cast<int>(k) - 1)->text()) : std::string());
    }
    SaveImportLayout(layout, attached);

    // An empty map is used when the request brings none.
    static const std::vector<uint16_t> noMap;
    std::vector<uint16_t> codes = BuildImportColumnCodes(m_mapping, m_request.columnMap ? *m_request.columnMap : noMap);
    auto* notes = Item<QCheckBox>(IDC_IMPORT_NOTES);
    // The run reads from this dialog's own source through a reference, so the source stays open
    // until DoModal returns and is closed only then.
    AImportStatusDialog status(this, m_path, std::move(codes), m_source, notes && notes->isChecked(), m_request);
    status.DoModal();
    m_source.Close();
    // Ends with IDOK whatever the status dialog returned, a cancelled run included.
    EndDialog(IDOK);
}

// ---- the run --------------------------------------------------------------------------------

AImportStatusDialog::AImportStatusDialog(QWidget* parent, const std::string& path, std::vector<uint16_t> codes,
                                         AImportSource& source, bool undefinedToNotes, const AImportRequest& request)
    : MDialog(IDD_IMPORT_STATUS, parent),
      m_path(path),
      m_batch(request.database && request.names
                  ? std::make_unique<AImportBatch>(*request.database, *request.names, undefinedToNotes,
                                                   [ids = request.importedIds](long id) {
                                                       // Once the list holds kImportIdLimit ids, further
                                                       // ones are not collected; without a list this does
                                                       // nothing.
                                                       if (ids && ids->GetCount() < kImportIdLimit)
                                                           ids->Add(ADBKeyRecord(static_cast<double>(id)));
                                                   })
                  : nullptr),
      // Without a database every record is refused.
      m_job(m_batch ? AImportJob(source, std::move(codes), *m_batch)
                    : AImportJob(source, std::move(codes), [](const std::vector<uint16_t>&,
                                                              const std::vector<std::string>&) { return 0; })) {
    // An interval of 0 runs a step each time the event loop has dealt with its waiting events,
    // which lets clicks and painting in between the slices.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { RunStep(); });
}

bool AImportStatusDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* label = Item<QLabel>(IDC_IMPORT_STATUS_PATH)) SetCompactPathText(label, QFromStd(m_path));
    if (auto* count = Item<QLabel>(IDC_IMPORT_STATUS_COUNT)) count->setText(QStringLiteral("1"));
    StopOnEscapeAnywhere(this);
    if (!m_job.Start()) {
        ShowPrompt(MString(IDS_CANNOT_OPEN_FILE).View(), MB_OK | MB_ICONEXCLAMATION, m_path);
        // Closing is put off until the event loop runs, after this method has returned. The timer
        // is not started, so no step runs meanwhile.
        QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
        return true;
    }
    m_timer.start();
    return true;
}

void AImportStatusDialog::RunStep() {
    // Many records per tick: painting the count and the bar after every record would cost the
    // run far more than its own work. Cancel is still heard between slices.
    bool more = StepForASlice([this] { return m_job.Step(); });
    if (auto* count = Item<QLabel>(IDC_IMPORT_STATUS_COUNT)) count->setText(QString::number(m_job.Done()));
    if (auto* bar = Item<MDil>(IDC_IMPORT_STATUS_PROGRESS)) bar->SetPercent(static_cast<unsigned>(m_job.Percent()), true, false);
    if (more) return;
    // Stopped before Finish, whose prompt may keep handling events while it waits; a running timer
    // would then call RunStep again on a job that has ended.
    m_timer.stop();
    if (m_job.End() == AImportJob::AEnd::kCancelled) {
        EndDialog(IDCANCEL);
        return;
    }
    Finish();
}

// The dialog stays open to show the final count. The Cancel button is relabelled OK, and
// m_finished makes OnCancel treat its click as IDOK.
void AImportStatusDialog::Finish() {
    MessageBeep(0);
    m_finished = true;
    if (auto* cancel = Item<QPushButton>(IDCANCEL)) cancel->setText(QString::fromUtf8(MString(IDS_OK_BUTTON).GetText()));
    // A refused record or a damaged file is said, never shown as a plain end.
    std::string message = m_job.EndMessage();
    if (!message.empty()) ShowPrompt(message, MB_OK | MB_ICONEXCLAMATION, m_path);
}

// While the job runs this only asks it to stop and does not close the dialog; RunStep does that
// with IDCANCEL when it finds the job ended as cancelled.
void AImportStatusDialog::OnCancel() {
    if (m_finished) {
        EndDialog(IDOK);
        return;
    }
    // Heard between records: those already imported stay.
    m_job.Cancel();
}
