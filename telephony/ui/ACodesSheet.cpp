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

namespace {

QString Q(const MString& text) { return QString::fromUtf8(text.GetText()); }

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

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

// ---- ACodesPage ------------------------------------------------------------------------------

ACodesPage::ACodesPage(Kind kind)
    : MPropertyPage(IDD_CODES_PAGE, kind == Kind::Area ? IDS_CODES_AREA : IDS_CODES_COUNTRY), m_kind(kind) {
    UseItemClass<ATabbedListBox>(IDC_CODES_LIST);
}

ACodesPage::~ACodesPage() = default;

ATabbedListBox* ACodesPage::List() const { return Item<ATabbedListBox>(IDC_CODES_LIST); }

QString ACodesPage::Line(int index) const {
    const AIniRecord* record = m_table->GetAt(index);
    return record ? Q(record->m_code) + QLatin1Char('\t') + Q(record->m_text) : QString();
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
    if (ATabbedListBox* list = List()) {
        list->SetTabStop(MDialogUnits::ForWidget(this).baseX * 30 / 4);
        connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    }
    auto button = [this](int id, void (ACodesPage::*handler)()) {
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, handler);
    };
    button(IDC_CODES_ADD, &ACodesPage::OnAdd);
    button(IDC_CODES_EDIT, &ACodesPage::OnEdit);
    button(IDC_CODES_DELETE, &ACodesPage::OnDelete);
    Fill();
    return true;
}

void ACodesPage::Fill() {
    ATabbedListBox* list = List();
    if (!list) return;
    list->clear();
    for (int i = 0; i < m_table->GetCount(); ++i) list->addItem(Line(i));
    UpdateButtons();
}

void ACodesPage::UpdateButtons() {
    ATabbedListBox* list = List();
    const bool selected = list && list->currentRow() >= 0 && list->currentItem() && list->currentItem()->isSelected();
    EnableItem(IDC_CODES_EDIT, selected);
    EnableItem(IDC_CODES_DELETE, selected);
}

void ACodesPage::OnSort() {
    WaitCursor wait;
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
    const int index = m_table->Add(AIniRecord(dialog.code.toUtf8().constData(), dialog.text.toUtf8().constData()));
    if (index < 0) return;
    WaitCursor wait;
    List()->insertItem(index, Line(index));
    List()->setCurrentRow(index);
    UpdateButtons();
    m_table->Save();
}

void ACodesPage::OnEdit() {
    ATabbedListBox* list = List();
    const int row = list ? list->currentRow() : -1;
    if (row < 0) return;
    ACodeEntryDialog dialog(this, IDD_CODES_EDIT, IDC_CODES_EDIT_CODE, IDC_CODES_EDIT_TEXT,
                            [](ACodeEntryDialog& d) { return !d.EditText(IDC_CODES_EDIT_TEXT).isEmpty(); });
    SplitLine(list->item(row)->text(), dialog.code, dialog.text);
    if (dialog.DoModal() != IDOK) return;
    const AIniRecord replacement(dialog.code.toUtf8().constData(), dialog.text.toUtf8().constData());
    // The entry goes only once its replacement can be stored: a refused text keeps the old one.
    MObjectHandle keep(m_table->GetAt(row)->Copy());
    WaitCursor wait;
    m_table->RemoveAt(row);
    delete list->takeItem(row);
    int index = m_table->Add(replacement);
    if (index < 0) index = m_table->Add(*static_cast<AIniRecord*>(keep.Get()));
    if (index >= 0) {
        list->insertItem(index, Line(index));
        list->setCurrentRow(index);
    }
    m_table->Save();
    UpdateButtons();
}

void ACodesPage::OnDelete() {
    ATabbedListBox* list = List();
    const int row = list ? list->currentRow() : -1;
    if (row < 0) return;
    if (ShowPrompt(MString(IDS_CODES_ASK_DELETE).View(), MB_YESNO) != IDYES) return;
    WaitCursor wait;
    m_table->RemoveAt(row);
    m_table->Save();
    delete list->takeItem(row);
    list->setCurrentRow(-1);
    UpdateButtons();
}

// ---- ADialingCodesPage -----------------------------------------------------------------------

ADialingCodesPage::ADialingCodesPage(const MIniFile& ini) : MPropertyPage(IDD_DIAL_CODES_PAGE, IDS_CODES_DIALING), m_ini(ini) {
    m_ini.SetRefCount(0);
    UseItemClass<ATabbedListBox>(IDC_DIALCODES_LIST);
}

ADialingCodesPage::~ADialingCodesPage() = default;

ATabbedListBox* ADialingCodesPage::List() const { return Item<ATabbedListBox>(IDC_DIALCODES_LIST); }

QString ADialingCodesPage::Line(int index) const {
    const AIniDialCodeRecord* record = m_table->GetAt(index);
    return record ? Q(record->m_code) + QLatin1Char('\t') + Q(record->m_value) : QString();
}

bool ADialingCodesPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    m_table = std::make_unique<ADialCodeTable>(m_ini, GetDialCodeSectionName().GetText());
    m_table->Sort();
    if (ATabbedListBox* list = List()) {
        list->SetTabStop(MDialogUnits::ForWidget(this).baseX * 30 / 4);
        connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    }
    auto button = [this](int id, void (ADialingCodesPage::*handler)()) {
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, handler);
    };
    button(IDC_DIALCODES_ADD, &ADialingCodesPage::OnAdd);
    button(IDC_DIALCODES_EDIT, &ADialingCodesPage::OnEdit);
    button(IDC_DIALCODES_DELETE, &ADialingCodesPage::OnDelete);
    Fill();
    return true;
}

void ADialingCodesPage::Fill() {
    ATabbedListBox* list = List();
    if (!list) return;
    list->clear();
    for (int i = 0; i < m_table->GetCount(); ++i) list->addItem(Line(i));
    UpdateButtons();
}

void ADialingCodesPage::UpdateButtons() {
    ATabbedListBox* list = List();
    const bool selected = list && list->currentRow() >= 0;
    EnableItem(IDC_DIALCODES_EDIT, selected);
    EnableItem(IDC_DIALCODES_DELETE, selected);
}

void ADialingCodesPage::OnAdd() {
    ACodeEntryDialog dialog(this, IDD_DIALCODE_ADD, IDC_DIALCODE_ADD_CODE, IDC_DIALCODE_ADD_VALUE,
                            [](ACodeEntryDialog& d) { return !d.EditText(IDC_DIALCODE_ADD_CODE).isEmpty(); });
    if (dialog.DoModal() != IDOK) return;
    const int index = m_table->Add(AIniDialCodeRecord(dialog.code.toUpper().toUtf8().constData(),
                                                      dialog.text.toUpper().toUtf8().constData()));
    if (index < 0) return;
    WaitCursor wait;
    List()->insertItem(index, Line(index));
    List()->setCurrentRow(index);
    UpdateButtons();
    m_table->Save();
}

void ADialingCodesPage::OnEdit() {
    ATabbedListBox* list = List();
    const int row = list ? list->currentRow() : -1;
    if (row < 0) return;
    ACodeEntryDialog dialog(this, IDD_DIALCODE_EDIT, IDC_DIALCODE_EDIT_CODE, IDC_DIALCODE_EDIT_VALUE,
                            [](ACodeEntryDialog&) { return true; });
    SplitLine(list->item(row)->text(), dialog.code, dialog.text);
    if (dialog.DoModal() != IDOK) return;
    WaitCursor wait;
    const AIniDialCodeRecord replacement(dialog.code.toUtf8().constData(), dialog.text.toUpper().toUtf8().constData());
    m_table->RemoveAt(row);
    delete list->takeItem(row);
    const int index = m_table->Add(replacement);
    if (index >= 0) {
        list->insertItem(index, Line(index));
        list->setCurrentRow(index);
    }
    m_table->Save();
    UpdateButtons();
}

void ADialingCodesPage::OnDelete() {
    ATabbedListBox* list = List();
    const int row = list ? list->currentRow() : -1;
    if (row < 0) return;
    if (ShowPrompt(MString(IDS_CODES_ASK_DELETE).View(), MB_YESNO, GetDialCodeSectionName().View()) != IDYES) return;
    WaitCursor wait;
    m_table->RemoveAt(row);
    m_table->Save();
    delete list->takeItem(row);
    list->setCurrentRow(-1);
    UpdateButtons();
}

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
