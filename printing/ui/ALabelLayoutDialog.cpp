/*
 * Runs two dialogs with one set of methods: I() picks a table of control ids, section names and
 * texts by kind, and everything else goes through it. All entry data lives in theIniFile, in a
 * section that Section() works out from the name now in the combo box, so that name must be right
 * before anything is read or written. Opening or choosing an entry goes through LoadEntry, OK
 * rewrites the entry's section, and Erase and Font change the file without waiting for OK.
 */
#include "printing/ui/ALabelLayoutDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "database/ADatabase.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MEdit.h"
#include "phonebook/ADatabaseDoc.h"
#include "platform/Services.h"
#include "printing/APrintLabels.h"
#include "printing/LayoutText.h"
#include "printing/ui/AFontChoice.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

MString ALabelLayoutDialogProduct() { return MString(IDS_PRODUCT_NAME); }

// The same key is used in an entry's own section and in the product's section, where it holds the
// font shared by entries that have none.
constexpr char kFontKey[] = "LastLabelFont";

}  // namespace

// The values are matched to Ids by position alone, so a member added or moved there must be added
// or moved in both tables.
static const ALabelLayoutDialog::Ids kLayoutIds{IDD_LABEL_LAYOUT, IDC_LAYOUT_NAME, IDC_LAYOUT_TEXT, IDC_LAYOUT_FONT,
                                                IDC_LAYOUT_FONT_TEXT, IDC_LAYOUT_LEFT, IDC_LAYOUT_CENTER,
                                                IDC_LAYOUT_RIGHT, IDC_LAYOUT_ERASE, IDC_LAYOUT_OK, IDC_LAYOUT_FIELDS,
                                                IDC_LAYOUT_ADD, "LabelLayouts", "LastLayout", IDS_ASK_REMOVE_ITEM, 2180};
// The two zeros stand where the layout table has its field list and Add button, which belong to
// layouts only.
static const ALabelLayoutDialog::Ids kTextIds{IDD_LABEL_TEXT, IDC_LTEXT_NAME, IDC_LTEXT_TEXT, IDC_LTEXT_FONT,
                                              IDC_LTEXT_FONT_TEXT, IDC_LTEXT_LEFT, IDC_LTEXT_CENTER, IDC_LTEXT_RIGHT,
                                              IDC_LTEXT_DELETE, IDC_LTEXT_OK, 0, 0, "CreateLayouts",
                                              "LastCreateLayout", IDS_ASK_REMOVE_LABEL_TEXT, 3460};

// The base class is built before m_kind is set, so the template and help id are chosen from the
// kind argument and not through I().
ALabelLayoutDialog::ALabelLayoutDialog(QWidget* parent, Kind kind, ADatabaseDoc* document)
    : MDialog(kind == Kind::kLayout ? IDD_LABEL_LAYOUT : IDD_LABEL_TEXT, parent,
              kind == Kind::kLayout ? kLayoutIds.help : kTextIds.help),
      m_kind(kind), m_document(document) {}

const ALabelLayoutDialog::Ids& ALabelLayoutDialog::I() const { return m_kind == Kind::kLayout ? kLayoutIds : kTextIds; }

QString ALabelLayoutDialog::Name() const {
    auto* names = Item<QComboBox>(I().name);
    return names ? names->currentText() : QString();
}

// Follows the combo box as it is edited: after a new name is typed, the next call gives that
// name's section, not the one that was loaded.
MString ALabelLayoutDialog::Section() const {
    const std::string name = Name().toStdString();
    return m_kind == Kind::kLayout ? LabelLayoutSection(name) : LabelTextSection(name);
}

// Fills the lists and shows a first entry before the name box's signals are connected, so that
// filling it doesn't set off the handlers. The buttons are then brought up to date once at the
// end.
bool ALabelLayoutDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    const Ids& ids = I();
    EnableItem(ids.add, false);
    auto* names = Item<MComboBox>(ids.name);
    if (names) {
        names->setEditable(true);
        if (m_kind == Kind::kLayout && names->lineEdit()) SetCharacterLimit(names->lineEdit(), 256);
    }
    // Gives the group a choice even when no entry is loaded below; LoadEntry replaces it.
    if (auto* left = Item<QRadioButton>(ids.left)) left->setChecked(true);
    if (auto* fields = Item<QListWidget>(ids.fields)) {
        MStringArray entries;
        BuildFieldTagEntries(m_document ? m_document->GetListDatabase() : nullptr, entries);
        for (int i = 0; i < entries.GetSize(); ++i)
            if (const MString* e = entries.GetStringAt(i)) fields->addItem(QString::fromUtf8(e->GetText()));
        // Qt reports row -1 when no row is current, which turns Add off again.
        connect(fields, &QListWidget::currentRowChanged, this, [this](int row) { EnableItem(I().add, row >= 0); });
        connect(fields, &QListWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    }
    if (names) {
        names->LoadItems(&theIniFile, ids.listSection);
        MStringHandle remembered(theIniFile.GetString(ALabelLayoutDialogProduct().GetText(), ids.rememberKey, ""));
        // A remembered name that is empty or no longer in the list gives -1, and the first entry
        // is taken instead. With an empty list it stays -1, and a layout dialog then starts on the
        // default name and text.
        int at = remembered && !remembered->IsEmpty() ? names->findText(QString::fromUtf8(remembered->GetText())) : -1;
        if (at < 0 && names->count() > 0) at = 0;
        if (at >= 0) {
            names->setCurrentIndex(at);
            // Setting the index from code doesn't emit textActivated, so the entry has to be
            // loaded here by hand.
            LoadEntry(names->itemText(at));
        } else if (m_kind == Kind::kLayout) {
            names->setEditText(QString::fromUtf8(FindResourceString(IDS_DEFAULT_LAYOUT_NAME)));
            MString layout;
            BuildDefaultLabelLayout(layout);
            if (auto* text = Item<QPlainTextEdit>(ids.text)) text->setPlainText(QString::fromUtf8(layout.GetText()));
            ShowFont();
        } else {
            ShowFont();
        }
        // Typing only updates the buttons and leaves the text alone, so a loaded entry can be
        // saved under a new name. Choosing from the list replaces the text.
        connect(names, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
        connect(names, &QComboBox::textActivated, this, [this](const QString& name) { LoadEntry(name); });
    }
    auto click = [this](int id, void (ALabelLayoutDialog::*fn)()) {
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, [this, fn] { (this->*fn)(); });
    };
    click(ids.ok, &ALabelLayoutDialog::OnOK);
    click(ids.erase, &ALabelLayoutDialog::OnErase);
    click(ids.font, &ALabelLayoutDialog::OnFont);
    click(ids.add, &ALabelLayoutDialog::OnAdd);
    UpdateButtons();
    return true;
}

void ALabelLayoutDialog::UpdateButtons() {
    const bool hasName = !Name().trimmed().isEmpty();
    EnableItem(I().erase, hasName);
    EnableItem(I().font, hasName);
}

// Sets the name first because Section() and ShowFont() read it back from the combo box; with the
// old name still there, the wrong entry would be shown.
void ALabelLayoutDialog::LoadEntry(const QString& name) {
    const Ids& ids = I();
    if (auto* names = Item<QComboBox>(ids.name)) names->setEditText(name);
    MString text;
    ReadLayoutText(theIniFile, Section().GetText(), text, "");
    QString shown = QString::fromUtf8(text.GetText());
    // Just one closing line break is dropped, so blank lines at the end of an entry survive:
    // "A\r\n\r\n" is shown as "A" and an empty line.
    if (shown.endsWith(QStringLiteral("\r\n"))) shown.chop(2);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (auto* edit = Item<QPlainTextEdit>(ids.text)) edit->setPlainText(shown);
    MStringHandle justification(theIniFile.GetString(Section().GetText(), "Justification", ""));
    const QString j = justification ? QString::fromUtf8(justification->GetText()).toUpper() : QString();
    // Compared in upper case, and a missing or unknown value falls to left.
    const int radio = j == QStringLiteral("CENTER") ? ids.center : j == QStringLiteral("RIGHT") ? ids.right : ids.left;
    if (auto* r = Item<QRadioButton>(radio)) r->setChecked(true);
    ShowFont();
}

// Looks in the entry's section first, then in the product's, and shows the first font that has a
// face name, for example "Arial,Bold,12". A size of 0 is left out, and with no font in either
// place the system font's text is shown.
void ALabelLayoutDialog::ShowFont() {
    auto* label = Item<QLabel>(I().fontText);
    if (!label) return;
    for (MString section : {Section(), ALabelLayoutDialogProduct()}) {
        // A blank name has no entry to look up, so only the shared font counts.
        if (Name().trimmed().isEmpty() && section == Section()) continue;
        MProfileFont font(&theIniFile, section.GetText(), kFontKey);
        if (font.IsSet() && *font.GetFaceName()) {
            QString text = QString::fromUtf8(font.GetFaceName()) + ',' + QString::fromUtf8(font.GetStyleName().GetText());
            if (font.GetPointSize() != 0) text += ',' + QString::number(font.GetPointSize());
            label->setText(text);
            return;
        }
    }
    label->setText(QString::fromUtf8(FindResourceString(IDS_SYSTEM_FONT)));
}

// The row number tells GetFieldTagInsertText which tag is meant, so the list must keep the order
// in which BuildFieldTagEntries filled it. The tag goes in at the cursor and replaces selected
// text.
void ALabelLayoutDialog::OnAdd() {
    auto* fields = Item<QListWidget>(I().fields);
    auto* edit = Item<QPlainTextEdit>(I().text);
    if (!fields || !edit || fields->currentRow() < 0) return;
    const int row = fields->currentRow();
    MString insert = GetFieldTagInsertText(row, fields->item(row)->text().toUtf8().constData());
    QString text = QString::fromUtf8(insert.GetText());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->insertPlainText(text);
    edit->setFocus();
}

// Text without a name is refused and the dialog stays open. With both empty it closes without
// writing an entry, though the list of names is still saved.
void ALabelLayoutDialog::OnOK() {
    const Ids& ids = I();
    auto* edit = Item<QPlainTextEdit>(ids.text);
    auto* names = Item<MComboBox>(ids.name);
    const QString text = edit ? edit->toPlainText() : QString();
    if (!text.isEmpty() && Name().trimmed().isEmpty()) {
        ShowPrompt(FindResourceString(IDS_ENTER_DESCRIPTION), MB_OK | MB_ICONEXCLAMATION);
        if (names) names->setFocus();
        return;
    }
    if (names) names->SaveItems(&theIniFile, ids.listSection);
    MString name(Name().toStdString());
    name.TrimRight(' ');
    if (!name.IsEmpty()) {
        // Read back by OnInitDialog, so the next opening starts on this entry.
        theIniFile.WriteString(ALabelLayoutDialogProduct().GetText(), ids.rememberKey, name.GetText());
        const MString section = Section();
        // Rewriting the lines replaces the section: the font is held and written back.
        MStringHandle heldFont(theIniFile.GetString(section.GetText(), kFontKey, ""));
        QString lines = text;
        lines.replace(QStringLiteral("\r"), QString());
        WriteLayoutText(theIniFile, section.GetText(), lines.toUtf8().constData());
        theIniFile.WriteString(section.GetText(), kFontKey, heldFont ? heldFont->GetText() : "");
        // Written after the lines, since rewriting them replaces the section and would take an
        // earlier justification with it. LEFT stands unless one of the other two buttons is
        // checked.
        const char* justification = "LEFT";
        if (auto* c = Item<QRadioButton>(ids.center); c && c->isChecked()) justification = "CENTER";
        if (auto* r = Item<QRadioButton>(ids.right); r && r->isChecked()) justification = "RIGHT";
        theIniFile.WriteString(section.GetText(), "Justification", justification);
    }
    EndDialog(IDOK);
}

// Deletes the section and the list item, then moves to the first remaining entry. The list and the
// remembered name are saved at once, so closing the dialog with Cancel doesn't bring the entry
// back.
void ALabelLayoutDialog::OnErase() {
    const Ids& ids = I();
    auto* names = Item<MComboBox>(ids.name);
    if (!names || Name().trimmed().isEmpty()) return;
    // Copied because the combo box's text changes once the item is removed.
    const QString name = Name();
    if (ShowPrompt(FindResourceString(ids.eraseQuestion), MB_OKCANCEL | MB_ICONQUESTION, name.toStdString()) != IDOK)
        return;
    // Has to come before the combo box is touched, because Section() would then name another
    // entry.
    theIniFile.DeleteSection(Section().GetText());
    int at = names->findText(name);
    if (at >= 0) names->removeItem(at);
    const QString current = names->count() > 0 ? names->itemText(0) : QString();
    names->setCurrentIndex(names->count() > 0 ? 0 : -1);
    // An empty text here, when the last entry has gone, also clears the remembered name and leads
    // to the branch that empties the text box.
    names->setEditText(current);
    names->SaveItems(&theIniFile, ids.listSection);
    theIniFile.WriteString(ALabelLayoutDialogProduct().GetText(), ids.rememberKey, current.toUtf8().constData());
    if (!current.isEmpty()) {
        LoadEntry(current);
    } else if (auto* edit = Item<QPlainTextEdit>(ids.text)) {
        edit->clear();
        ShowFont();
    }
    UpdateButtons();
}

// Both settings use the same key and differ only in their section. The choice is written to the
// entry's section alone, so the shared font is never changed here.
void ALabelLayoutDialog::OnFont() {
    if (Name().trimmed().isEmpty()) return;
    const MString section = Section();
    MProfileFont setting(&theIniFile, section.GetText(), kFontKey);
    // The dialog opens on the font that prints now, with its style and colour: the entry's own,
    // else the one every label without a font of its own shares, else the printing font in its
    // regular style, black.
    MProfileFont shared(&theIniFile, ALabelLayoutDialogProduct().GetText(), kFontKey);
    auto stored = [](MProfileFont& f) { return f.IsSet() && *f.GetFaceName(); };
    MProfileFont& inUse = stored(setting) ? setting : shared;
    QFont font = FontOfSetting(inUse);
    uint32_t color = stored(inUse) ? inUse.GetColor() : 0;
    if (!RunFontAndColorDialog(this, font, color)) return;
    if (font.family().isEmpty()) {
        // Without a font of its own the entry falls back to the shared one, which ShowFont then
        // shows.
        setting.Clear();
    } else {
        // Kept with the entry at once, colour and effects included; the label run prints in them.
        setting.Set(LogFontOf(font), color, font.styleName().toUtf8().constData(), font.pointSize());
    }
    ShowFont();
}
