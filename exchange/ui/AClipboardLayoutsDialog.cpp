/*
 * Edits, stores and picks named text layouts kept in theIniFile: one section lists the names, and
 * each name has a section of its own for its text. The editing dialog shows one layout at a time;
 * m_editedName says under which name an edit will be stored, m_modified whether there is one, and
 * m_loading masks changes the code makes itself. Choosing another name runs OnLayoutChosen, which
 * saves the edit before LoadLayout replaces the text. The choosing dialog reads the same names and
 * hands back a section name, remembering the last choice under kClipboardLayoutKey where the
 * editor uses kPasteFilterKey.
 */
#include "exchange/ui/AClipboardLayoutsDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include "exchange/AClipboardLayouts.h"
#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MComboBox.h"
#include "database/ADatabase.h"
#include "foundation/ui/MEdit.h"
#include "phonebook/ADatabaseDoc.h"
#include "platform/Services.h"
#include "printing/LayoutText.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MWaitCursor.h"

namespace {

MString Product() { return MString(IDS_PRODUCT_NAME); }


// The first entry that begins with `prefix`, ignoring case, as the combo box's own prefix
// search finds it; -1 for none or an empty prefix.
int FindPrefix(const QComboBox& box, const QString& prefix) {
    // Any text starts with the empty string, so without this test an empty prefix would pick entry
    // 0.
    if (prefix.isEmpty()) return -1;
    // With "Business" and "Home" in the box, "ho" gives 1; when several entries match, the lowest
    // index wins, so the result depends on the sort order.
    for (int i = 0; i < box.count(); ++i)
        if (box.itemText(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
    return -1;
}

// A stored layout as the text box shows it: lines joined by line ends, no end after the last.
QString StoredLayoutText(const QString& name) {
    MString text;
    ReadLayoutText(PasteLayoutSection(name.toUtf8().constData()).GetText(), text, "");
    QString shown = ToQString(text);
    // Just one line end goes, so an empty last line survives: "A\r\n\r\n" is shown as "A\n".
    if (shown.endsWith(QStringLiteral("\r\n"))) shown.chop(2);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

// ---- Hotkey & Clipboard Layouts -------------------------------------------------------------

AHotkeyClipboardLayoutsDialog::AHotkeyClipboardLayoutsDialog(ADatabaseDoc* document, QWidget* parent)
    : MDialog(IDD_HOTKEY_CLIPBOARD_LAYOUTS, parent, 2040), m_document(document) {}

// Reads the edit field, not the selected entry, so the name may be one that the list does not hold
// yet.
QString AHotkeyClipboardLayoutsDialog::NameText() const {
    auto* names = Item<QComboBox>(IDC_PASTE_LAYOUT_NAME);
    return names ? names->currentText() : QString();
}

bool AHotkeyClipboardLayoutsDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    EnableItem(IDC_PASTE_LAYOUT_ADD, false);
    auto* names = Item<MComboBox>(IDC_PASTE_LAYOUT_NAME);
    auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT);
    if (names) {
        names->setEditable(true);
        if (names->lineEdit()) SetCharacterLimit(names->lineEdit(), 256);
    }
    if (auto* fields = Item<QListWidget>(IDC_PASTE_LAYOUT_FIELDS)) {
        MStringArray entries;
        BuildFieldTagEntries(m_document ? m_document->GetListDatabase() : nullptr, entries);
        for (int i = 0; i < entries.GetSize(); ++i)
            if (const MString* e = entries.GetStringAt(i)) fields->addItem(ToQString(*e));
        connect(fields, &QListWidget::currentRowChanged, this,
                [this](int row) { EnableItem(IDC_PASTE_LAYOUT_ADD, row >= 0); });
        connect(fields, &QListWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    }
    // Filled before the handlers below are connected, so that showing the first layout cannot pass
    // for something the user typed.
    FillLayouts();
    if (names) {
        // Only what the user types names the layout being edited; a choice from the list is
        // handled by its own handler, after the edit was stored under its old name.
        if (names->lineEdit()) connect(names->lineEdit(), &QLineEdit::textEdited, this, [this] { OnNameTyped(); });
        connect(names, qOverload<int>(&QComboBox::activated), this, [this](int index) { OnLayoutChosen(index); });
    }
    if (edit) connect(edit, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
    auto click = [this](int id, void (AHotkeyClipboardLayoutsDialog::*fn)()) {
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, [this, fn] { (this->*fn)(); });
    };
    click(IDC_PASTE_LAYOUT_OK, &AHotkeyClipboardLayoutsDialog::OnOK);
    click(IDC_PASTE_LAYOUT_ERASE, &AHotkeyClipboardLayoutsDialog::OnErase);
    click(IDC_PASTE_LAYOUT_ADD, &AHotkeyClipboardLayoutsDialog::OnAdd);
    // FillLayouts does not set m_editedName when it shows the built-in layout. This call takes
    // over whatever name is now in the edit field and sets the Erase button to match.
    OnNameTyped();
    return true;
}

void AHotkeyClipboardLayoutsDialog::FillLayouts() {
    MWaitCursor wait;
    auto* names = Item<MComboBox>(IDC_PASTE_LAYOUT_NAME);
    auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT);
    if (!names) return;
    names->LoadItems(&theIniFile, kPasteFiltersSection);
    // Sorted before any index is worked out, since sorting moves the entries.
    names->model()->sort(0);
    MStringHandle remembered(theIniFile.GetString(Product().GetText(), kPasteFilterKey, ""));
    const QString last = remembered ? ToQString(*remembered) : QString();
    // With no remembered name the first entry is taken; a remembered name that matches nothing
    // gives -1 and an empty edit field.
    const int at = last.isEmpty() ? (names->count() > 0 ? 0 : -1) : FindPrefix(*names, last);
    names->setCurrentIndex(at);
    names->setEditText(at >= 0 ? names->itemText(at) : QString());
    if (names->count() > 0) {
        LoadLayout();
    } else {
        // First use: the built-in layout under the name "Default", stored only by OK.
        names->setEditText(QString::fromUtf8(FindResourceString(IDS_DEFAULT_LAYOUT_NAME)));
        MString layout;
        BuildDefaultClipboardLayout(layout);
        // setPlainText emits textChanged; the flag makes OnTextChanged ignore it, so text put in
        // by the program does not count as an edit.
        m_loading = true;
        if (edit) edit->setPlainText(ToQString(layout).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        m_loading = false;
        m_modified = false;
    }
}

// Takes the name from the edit field, so the caller must set that first. The text box is
// overwritten without a question: an edit worth keeping has to be saved before this is called.
void AHotkeyClipboardLayoutsDialog::LoadLayout() {
    MWaitCursor wait;
    m_editedName = NameText();
    m_loading = true;
    if (auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT)) edit->setPlainText(StoredLayoutText(m_editedName));
    m_loading = false;
    m_modified = false;
}

// The first change after a load marks the layout as edited and notes its name. Later changes
// return early; a name typed after that reaches m_editedName through OnNameTyped.
void AHotkeyClipboardLayoutsDialog::OnTextChanged() {
    if (m_loading || m_modified) return;
    m_editedName = NameText();
    m_modified = true;
}

// Typing a name leaves the text box alone and redirects the edit: with "Home" loaded and changed,
// typing "Work" makes the next save go to "Work", while the stored text of "Home" stays as it was.
void AHotkeyClipboardLayoutsDialog::OnNameTyped() {
    EnableItem(IDC_PASTE_LAYOUT_ERASE, !NameText().isEmpty());
    m_editedName = NameText();
}

void AHotkeyClipboardLayoutsDialog::OnLayoutChosen(int index) {
    auto* names = Item<MComboBox>(IDC_PASTE_LAYOUT_NAME);
    if (!names) return;
    // The name is fetched before anything is stored, because adding and sorting below shift the
    // indexes. With "A" and "C" in the box and index 1 chosen, storing an edit as "B" puts "B" at
    // 1 and "C" at 2.
    const QString chosen = index >= 0 ? names->itemText(index) : QString();
    // The name typed last is the one being edited; the combo box already shows the choice.
    if (m_modified && !m_editedName.isEmpty()) {
        // Switching layouts never loses an edit: it is stored under its name first.
        const QString edited = m_editedName;
        // MatchFixedString ignores case, so an edit named "home" adds no second entry beside
        // "Home".
        if (names->findText(edited, Qt::MatchFixedString) < 0) {
            names->addItem(edited);
            names->model()->sort(0);
        }
        // Save reads the text box, so it has to run before LoadLayout below fills that with the
        // chosen layout.
        Save(edited);
    }
    if (!chosen.isEmpty()) {
        // Looked up again by its exact text, as the index passed in may by now point at another
        // entry.
        names->setCurrentIndex(names->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
        names->setEditText(chosen);
        LoadLayout();
    }
    OnNameTyped();
}

void AHotkeyClipboardLayoutsDialog::OnAdd() {
    auto* fields = Item<QListWidget>(IDC_PASTE_LAYOUT_FIELDS);
    auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT);
    if (!fields || !edit || fields->currentRow() < 0) return;
    const int row = fields->currentRow();
    // The row number is passed along with the text, so the list must keep the order in which
    // BuildFieldTagEntries filled it; sorting the widget would pair rows with the wrong fields.
    MString insert = GetFieldTagInsertText(row, fields->item(row)->text().toUtf8().constData());
    edit->insertPlainText(ToQString(insert).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    edit->ensureCursorVisible();
    edit->setFocus();
    m_modified = true;
}

// Writes the list of names, then the remembered name, then the text. With an empty name just the
// list is written, as there is no section to hold a text.
void AHotkeyClipboardLayoutsDialog::Save(const QString& name) {
    if (auto* names = Item<MComboBox>(IDC_PASTE_LAYOUT_NAME)) names->SaveItems(&theIniFile, kPasteFiltersSection);
    if (!name.isEmpty()) {
        const QByteArray utf8 = name.toUtf8();
        theIniFile.WriteString(Product().GetText(), kPasteFilterKey, utf8.constData());
        auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT);
        QString text = edit ? edit->toPlainText() : QString();
        text.remove(QLatin1Char('\r'));
        // Every line the text box shows is stored, the empty one after a final line end too:
        // the line splitter drops that one, so it is given a line end of its own. Without it
        // the layout would lose its last line break each time it is saved and read back.
        if (text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
        // A text box holding "A\n" shows two lines, is passed on as "A\n\n" and comes back from
        // StoredLayoutText as "A\n".
        WriteLayoutText(theIniFile, PasteLayoutSection(utf8.constData()).GetText(), text.toUtf8().constData());
    }
    m_modified = false;
}

void AHotkeyClipboardLayoutsDialog::OnOK() {
    auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT);
    // An empty text needs no name, so the dialog can be closed with both empty; a text without a
    // name keeps it open, with the focus on the name.
    const bool emptyText = !edit || edit->toPlainText().isEmpty();
    if (!emptyText && NameText().isEmpty()) {
        ShowPrompt(FindResourceString(IDS_ENTER_DESCRIPTION), MB_OK | MB_ICONEXCLAMATION);
        if (auto* names = GetItem(IDC_PASTE_LAYOUT_NAME)) names->setFocus();
        return;
    }
    Save(NameText());
    EndDialog(IDOK);
}

void AHotkeyClipboardLayoutsDialog::OnErase() {
    auto* names = Item<MComboBox>(IDC_PASTE_LAYOUT_NAME);
    const QString name = NameText();
    if (!names || name.isEmpty()) return;
    if (ShowPrompt(FindResourceString(IDS_ASK_REMOVE_ITEM), MB_OKCANCEL | MB_ICONQUESTION, name.toStdString()) != IDOK)
        return;
    const int at = FindPrefix(*names, name);
    if (at >= 0) names->removeItem(at);
    theIniFile.DeleteSection(PasteLayoutSection(name.toUtf8().constData()).GetText());
    // Cleared before OnLayoutChosen(0) below, which would otherwise see a pending edit and store
    // the erased layout's text again.
    m_modified = false;
    names->setCurrentIndex(names->count() > 0 ? 0 : -1);
    names->setEditText(names->count() > 0 ? names->itemText(0) : QString());
    names->SaveItems(&theIniFile, kPasteFiltersSection);
    // The name remembered for next time becomes the first one left, or the empty string when none
    // is.
    theIniFile.WriteString(Product().GetText(), kPasteFilterKey, NameText().toUtf8().constData());
    if (names->count() > 0) {
        OnLayoutChosen(0);
    } else {
        // Clearing the box also emits textChanged, and an emptied box must not count as an edit.
        m_loading = true;
        if (auto* edit = Item<QPlainTextEdit>(IDC_PASTE_LAYOUT_TEXT)) edit->clear();
        m_loading = false;
        OnNameTyped();
    }
}

// ---- Choose a Clipboard Layout --------------------------------------------------------------

AChooseClipboardLayoutDialog::AChooseClipboardLayoutDialog(QWidget* parent)
    : MDialog(IDD_CHOOSE_CLIPBOARD_LAYOUT, parent, 3430) {}

bool AChooseClipboardLayoutDialog::OnInitDialog() {
    MWaitCursor wait;
    MDialog::OnInitDialog();
    auto* list = Item<QListWidget>(IDC_CHOOSE_LAYOUT_LIST);
    MStringArray names;
    names.LoadProfileSection(&theIniFile, kPasteFiltersSection);
    MStringHandle last(theIniFile.GetString(Product().GetText(), kClipboardLayoutKey, ""));
    for (int i = 0; i < names.GetSize(); ++i) {
        const MString* name = names.GetStringAt(i);
        if (!name || !list) continue;
        list->addItem(ToQString(*name));
        if (last && *name == *last) {
            // The row is taken from the widget and not from i, because entries skipped above would
            // make the two differ.
            list->setCurrentRow(list->count() - 1);
            m_section = PasteLayoutSection(name->GetText());
        }
    }
    // ChooseClipboardLayout makes the same test before it creates the dialog, so this branch
    // serves code that runs the dialog directly; m_endedAtOnce lets that code tell the two endings
    // apart.
    if (names.GetSize() <= 1) {
        const MString only = names.GetSize() == 1 && names.GetStringAt(0) ? *names.GetStringAt(0) : MString();
        theIniFile.WriteString(Product().GetText(), kClipboardLayoutKey, only.GetText());
        m_section = PasteLayoutSection(only.GetText());
        m_endedAtOnce = true;
        EndDialog(IDOK);
        return true;
    }
    if (list) {
        // A list can have a current item that is not selected, so OK needs both tests.
        auto update = [this, list] { EnableItem(IDOK, list->currentItem() && list->currentItem()->isSelected()); };
        connect(list, &QListWidget::itemSelectionChanged, this, update);
        // The clicked item is made current first, because OnOK takes its choice from the current
        // item.
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
            list->setCurrentItem(item);
            OnOK();
        });
        update();
    }
    return true;
}

void AChooseClipboardLayoutDialog::OnOK() {
    auto* list = Item<QListWidget>(IDC_CHOOSE_LAYOUT_LIST);
    QListWidgetItem* item = list ? list->currentItem() : nullptr;
    // Repeats the button's test, since a double click comes here without going through the button.
    // With nothing selected the dialog stays open.
    if (!item || !item->isSelected()) return;
    const QByteArray name = item->text().toUtf8();
    theIniFile.WriteString(Product().GetText(), kClipboardLayoutKey, name.constData());
    m_section = PasteLayoutSection(name.constData());
    EndDialog(IDOK);
}

int ChooseClipboardLayout(MString& section, QWidget* parent) {
    // At most one stored layout needs no choice: answered without showing anything.
    MStringArray names;
    names.LoadProfileSection(&theIniFile, kPasteFiltersSection);
    if (names.GetSize() <= 1) {
        // A single layout named "Work" gives the section "Paste Filters-Work"; with none stored
        // the name is empty and the section is the bare prefix. The name is remembered as if the
        // user had picked it.
        const MString only = names.GetSize() == 1 && names.GetStringAt(0) ? *names.GetStringAt(0) : MString();
        theIniFile.WriteString(Product().GetText(), kClipboardLayoutKey, only.GetText());
        section = PasteLayoutSection(only.GetText());
        return 1;
    }
    AChooseClipboardLayoutDialog dialog(parent);
    if (dialog.DoModal() != IDOK) return 0;
    section = dialog.SectionName();
    return 1;
}
