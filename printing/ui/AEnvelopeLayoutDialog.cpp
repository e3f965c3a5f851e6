/*
 * Runs one dialog class for both address sides of an envelope, with the side choosing the control
 * ids, the ini sections and the remembered layout name. OnInitDialog fills the lists, loads the
 * remembered layout and then connects the name box and the size edits to the button states.
 * LoadLayout copies a stored layout into the controls, ReadInput gathers them again, and OnOK
 * checks that input before saving it. The font is not part of that input: m_fontValue holds its
 * stored form and m_fontText the shown one, and the two have to change together.
 */
#include "printing/ui/AEnvelopeLayoutDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "database/ADatabase.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MComboBox.h"
#include "phonebook/ADatabaseDoc.h"
#include "platform/Services.h"
#include "printing/LayoutText.h"
#include "printing/ui/AFontChoice.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

// The two tables below fill these members by position, so a new id has to go in at the same place
// in all three. `fields` and `add` are 0 on the side that has no field list.
struct AEnvelopeLayoutDialog::Ids {
    int dialog, help, name, erase, font, fontText, justification, text, units, left, top, width, height, ok, fields, add;
};

namespace {

constexpr AEnvelopeLayoutDialog::Ids kFromIds = {IDD_FROM_ADDRESS_LAYOUT, 3500, IDC_FROM_NAME, IDC_FROM_ERASE,
    IDC_FROM_FONT, IDC_FROM_FONT_TEXT, IDC_FROM_JUSTIFICATION, IDC_FROM_TEXT, IDC_FROM_UNITS, IDC_FROM_LEFT,
    IDC_FROM_TOP, IDC_FROM_WIDTH, IDC_FROM_HEIGHT, IDC_FROM_OK, 0, 0};
constexpr AEnvelopeLayoutDialog::Ids kToIds = {IDD_TO_ADDRESS_LAYOUT, 3510, IDC_TO_NAME, IDC_TO_ERASE, IDC_TO_FONT,
    IDC_TO_FONT_TEXT, IDC_TO_JUSTIFICATION, IDC_TO_TEXT, IDC_TO_UNITS, IDC_TO_LEFT, IDC_TO_TOP, IDC_TO_WIDTH,
    IDC_TO_HEIGHT, IDC_TO_OK, IDC_TO_FIELDS, IDC_TO_ADD};

MString Product() { return MString(IDS_PRODUCT_NAME); }

// The first item that begins with `prefix` (ignoring case), else the first item.
void SelectByPrefix(QComboBox* box, const QString& prefix) {
    if (!box) return;
    // An empty prefix begins every text and so also gives the first item. In the justification
    // list "c" picks CENTER. A box without items is set to -1, no selection.
    int at = 0;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            at = i;
            break;
        }
    box->setCurrentIndex(box->count() > 0 ? at : -1);
}

// Reads a control by its actual type. A null pointer fails each cast, so a missing control reads
// as an empty text.
std::string Text(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
    return {};
}

}  // namespace

// The side is tested directly because the base class is built before m_side is set, so I() cannot
// supply its arguments.
AEnvelopeLayoutDialog::AEnvelopeLayoutDialog(QWidget* parent, AEnvelopeSide side, ADatabaseDoc* document)
    : MDialog(side == AEnvelopeSide::kFrom ? kFromIds.dialog : kToIds.dialog, parent,
              side == AEnvelopeSide::kFrom ? kFromIds.help : kToIds.help),
      m_side(side), m_document(document) {}

const AEnvelopeLayoutDialog::Ids& AEnvelopeLayoutDialog::I() const {
    return m_side == AEnvelopeSide::kFrom ? kFromIds : kToIds;
}

QString AEnvelopeLayoutDialog::Name() const {
    auto* names = Item<QComboBox>(I().name);
    return names ? names->currentText() : QString();
}

bool AEnvelopeLayoutDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    const Ids& ids = I();
    // The unit and justification lists have to be filled before LoadLayout runs, as SelectByPrefix
    // can only choose among items already there.
    if (auto* units = Item<QComboBox>(ids.units)) units->addItems({ResourceText(IDS_UNITS_INCHES), ResourceText(IDS_UNITS_CENTIMETERS)});
    if (auto* j = Item<QComboBox>(ids.justification))
        j->addItems({QStringLiteral("LEFT"), QStringLiteral("CENTER"), QStringLiteral("RIGHT")});
    // The rows keep the order of `entries`; OnAdd relies on it when it passes a row number to
    // GetFieldTagInsertText, so the list must not be sorted.
    if (auto* fields = ids.fields ? Item<QListWidget>(ids.fields) : nullptr) {
        MStringArray entries;
        BuildFieldTagEntries(m_document ? m_document->GetListDatabase() : nullptr, entries);
        for (int i = 0; i < entries.GetSize(); ++i)
            if (const MString* e = entries.GetStringAt(i)) fields->addItem(QString::fromUtf8(e->GetText()));
        EnableItem(ids.add, false);
        connect(fields, &QListWidget::currentRowChanged, this, [this](int row) { EnableItem(I().add, row >= 0); });
        connect(fields, &QListWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    }
    auto* names = Item<MComboBox>(ids.name);
    if (names) {
        names->setEditable(true);
        names->LoadItems(&theEnvelopeIni, EnvelopeListSection(m_side));
        MStringHandle last(theEnvelopeIni.GetString(Product().GetText(), EnvelopeLastKey(m_side), ""));
        const QString remembered = last ? QString::fromUtf8(last->GetText()) : QString();
        // The remembered name is matched as a prefix, ignoring case, and the first hit wins. If it
        // matches nothing, `at` stays -1 and the name is left blank; the first layout is taken
        // only when no name was remembered.
        int at = -1;
        if (!remembered.isEmpty()) {
            for (int i = 0; i < names->count() && at < 0; ++i)
                if (names->itemText(i).startsWith(remembered, Qt::CaseInsensitive)) at = i;
        } else if (names->count() > 0) {
            at = 0;
        }
        names->setCurrentIndex(at);
        if (at < 0) names->setEditText(QString());
        if (names->count() > 0) LoadLayout(names->currentText());
        else ShowFont();
        // Typing a name only refreshes the buttons, while choosing an item loads it. The sizes on
        // screen therefore stay as they are when a new name is typed, and can be saved under it.
        connect(names, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
        connect(names, &QComboBox::textActivated, this, [this](const QString& name) { LoadLayout(name); });
    }
    if (m_fontText.isEmpty()) ShowFont();
    for (int id : {ids.left, ids.top, ids.width, ids.height})
        if (auto* e = Item<QLineEdit>(id)) connect(e, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // Id 0 and controls that are not found are skipped, which lets the From side go through the
    // same calls without an Add button. `fn` is copied into the inner lambda because the click
    // comes after this function has returned.
    auto click = [this](int id, void (AEnvelopeLayoutDialog::*fn)()) {
        if (auto* b = id ? Item<QAbstractButton>(id) : nullptr) connect(b, &QAbstractButton::clicked, this, [this, fn] { (this->*fn)(); });
    };
    click(ids.ok, &AEnvelopeLayoutDialog::OnOK);
    click(ids.erase, &AEnvelopeLayoutDialog::OnErase);
    click(ids.font, &AEnvelopeLayoutDialog::OnFont);
    click(ids.add, &AEnvelopeLayoutDialog::OnAdd);
    UpdateButtons();
    return true;
}

// Also runs with an empty name, after the last layout is erased: no font section is read then, and
// ShowFont falls back to the system font.
void AEnvelopeLayoutDialog::LoadLayout(const QString& name) {
    const Ids& ids = I();
    if (auto* names = Item<QComboBox>(ids.name)) names->setEditText(name);
    const AEnvelopeLayoutInput in = LoadEnvelopeLayout(m_side, name.toStdString());
    if (auto* text = Item<QPlainTextEdit>(ids.text)) text->setPlainText(QString::fromStdString(in.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    SelectByPrefix(Item<QComboBox>(ids.units), QString::fromStdString(in.units));
    SelectByPrefix(Item<QComboBox>(ids.justification), QString::fromStdString(in.justification));
    // Both arrays run left, top, width, height; reordering only one would put sizes into the wrong
    // edits.
    const std::string* measures[] = {&in.left, &in.top, &in.width, &in.height};
    const int edits[] = {ids.left, ids.top, ids.width, ids.height};
    for (int i = 0; i < 4; ++i)
        if (auto* e = Item<QLineEdit>(edits[i])) e->setText(QString::fromStdString(*measures[i]));
    m_fontValue.clear();
    m_fontText.clear();
    if (!name.isEmpty()) {
        const MString section = EnvelopeLayoutSection(m_side, name.toStdString());
        // The raw value is kept so that OK can write back a font nobody changed; the label gets a
        // description made from the parsed setting.
        MStringHandle value(theEnvelopeIni.GetString(section.GetText(), "Font", ""));
        m_fontValue = value ? value->ToStdString() : std::string();
        MProfileFont setting(&theEnvelopeIni, section.GetText(), "Font");
        m_fontText = FontDescription(setting);
    }
    ShowFont();
    UpdateButtons();
}

void AEnvelopeLayoutDialog::ShowFont() {
    if (m_fontText.isEmpty()) m_fontText = ResourceText(IDS_SYSTEM_FONT);
    if (auto* label = Item<QLabel>(I().fontText)) label->setText(m_fontText);
}

// Tests only that something was entered; judging the values is left to CheckEnvelopeLayout in
// OnOK. A size edit that is not found reads as empty and so keeps OK disabled.
void AEnvelopeLayoutDialog::UpdateButtons() {
    const Ids& ids = I();
    bool ok = !Name().isEmpty();
    for (int id : {ids.top, ids.left, ids.height, ids.width}) ok = ok && !Text(GetItem(id)).empty();
    EnableItem(ids.ok, ok);
    EnableItem(ids.erase, !Name().isEmpty());
}

AEnvelopeLayoutInput AEnvelopeLayoutDialog::ReadInput() const {
    const Ids& ids = I();
    AEnvelopeLayoutInput in;
    in.name = Name().toStdString();
    in.text = Text(GetItem(ids.text));
    in.units = Text(GetItem(ids.units));
    in.left = Text(GetItem(ids.left));
    in.top = Text(GetItem(ids.top));
    in.width = Text(GetItem(ids.width));
    in.height = Text(GetItem(ids.height));
    in.justification = Text(GetItem(ids.justification));
    return in;
}

void AEnvelopeLayoutDialog::OnOK() {
    const Ids& ids = I();
    // A disabled button sends no click, so this stops an OnOK that arrives another way while the
    // name or a size is still empty.
    if (QWidget* ok = GetItem(ids.ok); ok && !ok->isEnabled()) return;
    const AEnvelopeLayoutInput in = ReadInput();
    if (AEnvelopeRefusal refusal = CheckEnvelopeLayout(m_side, in); refusal.messageId) {
        // Nothing is written, not even the name list: a refused layout does not appear there.
        ShowPrompt(FindResourceString(refusal.messageId), MB_OK | MB_ICONEXCLAMATION);
        const int focus = refusal.field == AEnvelopeRefusal::kWidth    ? ids.width
                          : refusal.field == AEnvelopeRefusal::kHeight ? ids.height
                          : refusal.field == AEnvelopeRefusal::kText   ? ids.text
                                                                       : ids.name;
        if (QWidget* w = GetItem(focus)) w->setFocus();
        return;
    }
    if (auto* names = Item<MComboBox>(ids.name)) names->SaveItems(&theEnvelopeIni, EnvelopeListSection(m_side));
    // The font value goes along separately because ReadInput does not carry it. A failed write
    // leaves the dialog open with the input still in the controls.
    if (!SaveEnvelopeLayout(m_side, in, m_fontValue)) {
        ShowPrompt(FindResourceString(IDS_ENVELOPE_WRITE_ERROR), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(IDOK);
}

void AEnvelopeLayoutDialog::OnErase() {
    const Ids& ids = I();
    auto* names = Item<MComboBox>(ids.name);
    // Copied before the list changes, because Name() reads the live text of the box, which the
    // removal below can replace.
    const QString name = Name();
    if (!names || name.isEmpty()) return;
    if (ShowPrompt(FindResourceString(IDS_ASK_REMOVE_ITEM), MB_OKCANCEL | MB_ICONQUESTION, name.toStdString()) != IDOK)
        return;
    const int at = names->findText(name);
    if (at >= 0) names->removeItem(at);
    // Erasing takes effect at once, however the dialog is closed later. With "Home" and "Work"
    // listed, erasing "Home" leaves "Work" selected, remembered and loaded; erasing the last one
    // stores an empty remembered name.
    theEnvelopeIni.DeleteSection(EnvelopeLayoutSection(m_side, name.toStdString()).GetText());
    names->setCurrentIndex(names->count() > 0 ? 0 : -1);
    const QString current = names->count() > 0 ? names->itemText(0) : QString();
    names->setEditText(current);
    names->SaveItems(&theEnvelopeIni, EnvelopeListSection(m_side));
    theEnvelopeIni.WriteString(Product().GetText(), EnvelopeLastKey(m_side), current.toUtf8().constData());
    LoadLayout(current);
}

void AEnvelopeLayoutDialog::OnFont() {
    QFont font = AQtPrintSurface::DefaultFont();
    uint32_t color = 0;
    if (!m_fontValue.empty() && !Name().isEmpty()) {
        MProfileFont setting(&theEnvelopeIni, EnvelopeLayoutSection(m_side, Name().toStdString()).GetText(), "Font");
        if (setting.IsSet()) {
            font = FontOfSetting(setting);
            color = setting.GetColor();
        }
    }
    // Cancel returns before either font member is touched.
    if (!RunFontAndColorDialog(this, font, color)) return;
    if (font.family().isEmpty()) {
        m_fontValue.clear();
        m_fontText.clear();
    } else {
        // Kept by OK with the rest of the layout; Cancel forgets it.
        const QByteArray style = font.styleName().toUtf8();
        m_fontValue = MProfileFont::BuildText(LogFontOf(font), color, style.constData(), font.pointSize());
        m_fontText = font.family() + ',' + font.styleName() + ',' + QString::number(font.pointSize());
    }
    ShowFont();
}

void AEnvelopeLayoutDialog::OnAdd() {
    auto* fields = Item<QListWidget>(I().fields);
    auto* edit = Item<QPlainTextEdit>(I().text);
    // Without a current row, item() would give null and the text could not be read from it.
    if (!fields || !edit || fields->currentRow() < 0) return;
    const int row = fields->currentRow();
    QString text = QString::fromUtf8(GetFieldTagInsertText(row, fields->item(row)->text().toUtf8().constData()).GetText());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Goes in at the cursor and replaces a selection, if there is one.
    edit->insertPlainText(text);
    edit->setFocus();
    edit->ensureCursorVisible();
}
