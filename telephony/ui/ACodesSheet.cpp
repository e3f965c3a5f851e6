#include "telephony/ui/ACodesSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"
#include "foundation/ui/MDialogBuilder.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/ACodeTable.h"
#include "telephony/ADialCodeTable.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MWaitCursor.h"

namespace {


// Splits a list line at its first TAB; a line without one (or with it first) is all code.
void SplitLine(const QString& line, QString& code, QString& text) {
    const int tab = line.indexOf(QLatin1Char('\t'));
    if (tab <= 0) {
        code = line;
        text.clear();
    } else {
        code = line.left(tab);
        text = line.mid(tab + 1);
    }
}

// Add Code and Edit Code, for either kind of code: OK is enabled by `ready` on every change.
class ACodeEntryDialog : public MDialog {
public:
    ACodeEntryDialog(QWidget* parent, int templateId, int codeId, int textId, std::function<bool(ACodeEntryDialog&)> ready)
        : MDialog(templateId, parent), m_codeId(codeId), m_textId(textId), m_ready(std::move(ready)) {}

    QString code;
    QString text;

    QString EditText(int id) const {
        auto* edit = Item<QLineEdit>(id);
        return edit ? edit->text() : QString();
    }

protected:
    bool OnInitDialog() override {
        MDialog::OnInitDialog();
        if (auto* edit = Item<QLineEdit>(m_codeId)) {
            edit->setText(code);
            connect(edit, &QLineEdit::textChanged, this, [this] { Update(); });
        }
        if (auto* label = Item<QLabel>(m_codeId)) label->setText(code);
        if (auto* edit = Item<QLineEdit>(m_textId)) {
            edit->setText(text);
            connect(edit, &QLineEdit::textChanged, this, [this] { Update(); });
        }
        Update();
        return true;
    }
    void OnOK() override {
        if (!m_ready(*this)) return;
        if (Item<QLineEdit>(m_codeId)) code = EditText(m_codeId);
        text = EditText(m_textId);
        EndDialog(IDOK);
    }

private:
    void Update() { EnableItem(IDOK, m_ready(*this)); }
    int m_codeId;
    int m_textId;
    std::function<bool(ACodeEntryDialog&)> m_ready;
};

}  // namespace

// ---- ATabbedListBox --------------------------------------------------------------------------

ATabbedListBox::ATabbedListBox(const MDialogItemTemplate& item, QWidget* parent) : MListBox(item, parent) {
    SetOwnerDraw(true);
}

void ATabbedListBox::DrawItem(const MDrawItem& item) {
    if (!BeginDrawItem(item)) return;
    DrawItemBackground();
    QString code, text;
    SplitLine(this->item(item.itemId) ? this->item(item.itemId)->text() : QString(), code, text);
    // The item is drawn in its own coordinates: its top left corner is (0, 0).
    const int height = item.rect.height();
    const QRect first(0, 0, std::max(0, m_tabStop - 4), height);
    DrawItemText(code, &first);
    const QRect second(m_tabStop, 0, std::max(0, item.rect.width() - m_tabStop), height);
    DrawItemText(text, &second);
    DrawItemFocus();
    EndDrawItem();
}

// ---- ACodeListPage ---------------------------------------------------------------------------

ACodeListPage::ACodeListPage(int templateId, int titleId, Ids ids) : MPropertyPage(templateId, titleId), m_ids(ids) {
    UseItemClass<ATabbedListBox>(ids.list);
}

ACodeListPage::~ACodeListPage() = default;

ATabbedListBox* ACodeListPage::List() const { return Item<ATabbedListBox>(m_ids.list); }

int ACodeListPage::CurrentRow() const {
    ATabbedListBox* list = List();
    return list ? list->currentRow() : -1;
}

void ACodeListPage::Wire() {
    if (ATabbedListBox* list = List()) {
        list->SetTabStop(MDialogUnits::ForWidget(this).baseX * 30 / 4);
        // A click makes the line current before it selects it, the arrow keys the other way
        // round: the buttons follow both the current line and the selection.
        connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    }
    auto button = [this](int id, std::function<void()> handler) {
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, std::move(handler));
    };
    button(m_ids.add, [this] { OnAdd(); });
    button(m_ids.edit, [this] { OnEdit(); });
    button(m_ids.remove, [this] { OnDelete(); });
    Fill();
}

void ACodeListPage::Fill() {
    ATabbedListBox* list = List();
    if (!list) return;
    list->clear();
    for (int i = 0; i < Count(); ++i) list->addItem(Line(i));
    UpdateButtons();
}

void ACodeListPage::UpdateButtons() {
    ATabbedListBox* list = List();
    const bool selected = list && list->currentRow() >= 0 && list->currentItem() && list->currentItem()->isSelected();
    EnableItem(m_ids.edit, selected);
    EnableItem(m_ids.remove, selected);
}

void ACodeListPage::ShowAdded(int index) {
    if (index < 0) return;
    MWaitCursor wait;
    List()->insertItem(index, Line(index));
    List()->setCurrentRow(index);
    UpdateButtons();
    SaveTable();
}

void ACodeListPage::ReplaceRow(int row, const std::function<int()>& addNew, const std::function<int()>& restoreOld) {
    ATabbedListBox* list = List();
    MWaitCursor wait;
    RemoveEntry(row);
    delete list->takeItem(row);
    int index = addNew();
    if (index < 0) index = restoreOld();
    if (index >= 0) {
        list->insertItem(index, Line(index));
        list->setCurrentRow(index);
    }
    SaveTable();
    UpdateButtons();
}

void ACodeListPage::OnDelete() {
    const int row = CurrentRow();
    if (row < 0) return;
    if (!ConfirmDelete()) return;
    MWaitCursor wait;
    RemoveEntry(row);
    SaveTable();
    delete List()->takeItem(row);
    List()->setCurrentRow(-1);
    UpdateButtons();
}

// ---- ACodesPage ------------------------------------------------------------------------------

ACodesPage::ACodesPage(Kind kind)
    : ACodeListPage(IDD_CODES_PAGE, kind == Kind::Area ? IDS_CODES_AREA : IDS_CODES_COUNTRY,
                    {IDC_CODES_LIST, IDC_CODES_ADD, IDC_CODES_EDIT, IDC_CODES_DELETE}),
      m_kind(kind) {}

ACodesPage::~ACodesPage() = default;

int ACodesPage::Count() const { return m_table->GetCount(); }

QString ACodesPage::Line(int index) const {
    const AIniRecord* record = m_table->GetAt(index);
    return record ? ToQString(record->m_code) + QLatin1Char('\t') + ToQString(record->m_text) : QString();
}

bool ACodesPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    const MString section(m_kind == Kind::Area ? IDS_CODES_AREA : IDS_CODES_COUNTRY);
    m_table = std::make_unique<ACodeTable>(section.GetText());
    const bool byText = ReadCodesSortByText();
    if (auto* sort = Item<QCheckBox>(IDC_CODES_SORT)) {
        sort->setChecked(byText);
        connect(sort, &QCheckBox::clicked, this, [this] { OnSort(); });
    }
    m_table->SetSortByText(byText);
    Wire();
    return true;
}

void ACodesPage::OnSort() {
    MWaitCursor wait;
    auto* sort = Item<QCheckBox>(IDC_CODES_SORT);
    const bool byText = sort && sort->isChecked();
    WriteCodesSortByText(byText);
    m_table->SetSortByText(byText);
    Fill();
}

void ACodesPage::OnAdd() {
    ACodeEntryDialog dialog(this, IDD_CODES_ADD, IDC_CODES_ADD_CODE, IDC_CODES_ADD_TEXT, [](ACodeEntryDialog& d) {
        return !d.EditText(IDC_CODES_ADD_CODE).isEmpty() && !d.EditText(IDC_CODES_ADD_TEXT).isEmpty();
    });
    if (dialog.DoModal() != IDOK) return;
    ShowAdded(m_table->Add(AIniRecord(dialog.code.toUtf8().constData(), dialog.text.toUtf8().constData())));
}

void ACodesPage::OnEdit() {
    const int row = CurrentRow();
    if (row < 0) return;
    ACodeEntryDialog dialog(this, IDD_CODES_EDIT, IDC_CODES_EDIT_CODE, IDC_CODES_EDIT_TEXT,
                            [](ACodeEntryDialog& d) { return !d.EditText(IDC_CODES_EDIT_TEXT).isEmpty(); });
    SplitLine(List()->item(row)->text(), dialog.code, dialog.text);
    if (dialog.DoModal() != IDOK) return;
    const AIniRecord replacement(dialog.code.toUtf8().constData(), dialog.text.toUtf8().constData());
    MObjectHandle keep(m_table->GetAt(row)->Copy());
    ReplaceRow(
        row, [&] { return m_table->Add(replacement); },
        [&] { return m_table->Add(*static_cast<AIniRecord*>(keep.Get())); });
}

bool ACodesPage::ConfirmDelete() { return ShowPrompt(MString(IDS_CODES_ASK_DELETE).View(), MB_YESNO) == IDYES; }

void ACodesPage::RemoveEntry(int index) { m_table->RemoveAt(index); }

void ACodesPage::SaveTable() { m_table->Save(); }

// ---- ADialingCodesPage -----------------------------------------------------------------------

ADialingCodesPage::ADialingCodesPage(const MIniFile& ini)
    : ACodeListPage(IDD_DIAL_CODES_PAGE, IDS_CODES_DIALING,
                    {IDC_DIALCODES_LIST, IDC_DIALCODES_ADD, IDC_DIALCODES_EDIT, IDC_DIALCODES_DELETE}),
      m_ini(ini) {
    m_ini.SetRefCount(0);
}

ADialingCodesPage::~ADialingCodesPage() = default;

int ADialingCodesPage::Count() const { return m_table->GetCount(); }

QString ADialingCodesPage::Line(int index) const {
    const AIniDialCodeRecord* record = m_table->GetAt(index);
    return record ? ToQString(record->m_code) + QLatin1Char('\t') + ToQString(record->m_value) : QString();
}

bool ADialingCodesPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    m_table = std::make_unique<ADialCodeTable>(m_ini, GetDialCodeSectionName().GetText());
    m_table->Sort();
    Wire();
    return true;
}

void ADialingCodesPage::OnAdd() {
    ACodeEntryDialog dialog(this, IDD_DIALCODE_ADD, IDC_DIALCODE_ADD_CODE, IDC_DIALCODE_ADD_VALUE,
                            [](ACodeEntryDialog& d) { return !d.EditText(IDC_DIALCODE_ADD_CODE).isEmpty(); });
    if (dialog.DoModal() != IDOK) return;
    ShowAdded(m_table->Add(AIniDialCodeRecord(dialog.code.toUpper().toUtf8().constData(),
                                              dialog.text.toUpper().toUtf8().constData())));
}

void ADialingCodesPage::OnEdit() {
    const int row = CurrentRow();
    if (row < 0) return;
    ACodeEntryDialog dialog(this, IDD_DIALCODE_EDIT, IDC_DIALCODE_EDIT_CODE, IDC_DIALCODE_EDIT_VALUE,
                            [](ACodeEntryDialog&) { return true; });
    SplitLine(List()->item(row)->text(), dialog.code, dialog.text);
    if (dialog.DoModal() != IDOK) return;
    const AIniDialCodeRecord replacement(dialog.code.toUtf8().constData(), dialog.text.toUpper().toUtf8().constData());
    MObjectHandle keep(m_table->GetAt(row)->Copy());
    ReplaceRow(
        row, [&] { return m_table->Add(replacement); },
        [&] { return m_table->Add(*static_cast<AIniDialCodeRecord*>(keep.Get())); });
}

bool ADialingCodesPage::ConfirmDelete() {
    return ShowPrompt(MString(IDS_CODES_ASK_DELETE).View(), MB_YESNO, GetDialCodeSectionName().View()) == IDYES;
}

void ADialingCodesPage::RemoveEntry(int index) { m_table->RemoveAt(index); }

void ADialingCodesPage::SaveTable() { m_table->Save(); }

// ---- MCodesPropertySheet ---------------------------------------------------------------------

MCodesPropertySheet::MCodesPropertySheet(const MIniFile& ini, QWidget* parent, int startPage, int areaHelp,
                                         int countryHelp, int dialingHelp, bool area, bool country, bool dialing)
    : MPropertySheet(IDS_APP_TITLE, parent, startPage) {
    auto add = [this](MPropertyPage* page, int help) {
        page->SetHelpContext(static_cast<std::uint32_t>(help), 1);
        AddPage(page);
    };
    if (area) add(new ACodesPage(ACodesPage::Kind::Area), areaHelp);
    if (country) add(new ACodesPage(ACodesPage::Kind::Country), countryHelp);
    if (dialing) add(new ADialingCodesPage(ini), dialingHelp);
}
