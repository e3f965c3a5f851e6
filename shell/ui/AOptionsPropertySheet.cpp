/*
 * Builds the options sheet, in which telephone types, fields, categories and three word lists each
 * have a page if the user's rights grant it. On the type and category pages an edit runs through
 * the same steps: check the database, the rights and the selection, ask for the text, look the
 * name up, change the database, and only then change the list on screen. These edits are stored at
 * once and do not wait for the sheet's OK. The order of the types and the word lists are
 * different: they live in the ini file and are written only by ExchangeData(true).
 */
#include "shell/ui/AOptionsPropertySheet.h"

#include <QAbstractButton>
#include <QListWidgetItem>
#include <QTabWidget>

#include "database/ADatabase.h"
#include "database/ATypeOrder.h"
#include "database/AUserRights.h"
#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MListBox.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AWordList.h"
#include "shell/ui/AListPrinting.h"
#include "shell/ui/ATextEntryDialog.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr std::uint32_t kHelpWordList = 3340;
constexpr std::uint32_t kHelpCategories = 3300;
// One less than the name fields of the lookup tables (30 and 25 characters).
constexpr int kTypeNameLimit = 29;
constexpr int kCategoryNameLimit = 24;

// The features that open the sheet's pages.
constexpr int kFeatureCategories = 25;
constexpr int kFeaturePhoneTypes = 26;
constexpr int kFeatureSalutations = 27;
constexpr int kFeatureTitles = 28;
constexpr int kFeatureCompanies = 29;
constexpr int kFeatureFieldTypes = 30;


std::string Std(const QString& text) { return text.toUtf8().toStdString(); }

// The caption carries the name that the message is about.
void Message(int textId, const QString& caption, unsigned style = MB_OK) {
    ShowPrompt(FindResourceString(textId), style, Std(caption));
}

// Null rights mean no restrictions: every feature is granted and nothing is read-only.
bool Granted(const AUserRights* rights, int feature) { return !rights || rights->IsFeatureEnabled(feature); }
bool ReadOnly(const AUserRights* rights) { return rights && rights->IsReadOnly(); }

// Runs the text entry dialog; the entered text, or nothing on Cancel.
bool AskText(QWidget* parent, int captionId, const QString& label, const QString& text, int limit, bool upperCase,
             bool readOnly, QString& answer) {
    ATextEntryDialog dialog(ResourceText(captionId), label, text, parent);
    dialog.SetLimit(limit);
    dialog.SetUpperCase(upperCase);
    dialog.SetReadOnly(readOnly);
    // The answer is written only on OK, so after a Cancel the caller's variable is unchanged. The
    // delete commands pass readOnly to show the name as a question that cannot be edited.
    if (dialog.DoModal() != IDOK) return false;
    answer = dialog.GetText();
    return true;
}

// Goes by the selection and not by the current row, which can exist with nothing selected. The
// answer is -1 for no list or no selection, so callers need only test the row.
int SelectedRow(const MListBox* list) {
    if (!list) return -1;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Rows out of range are ignored. Other selected rows are not cleared here; callers that need this
// call clearSelection() first.
void SelectRow(MListBox* list, int row) {
    if (!list || row < 0 || row >= list->count()) return;
    list->setCurrentRow(row);
    list->item(row)->setSelected(true);
}

// An id for which the page has no button is passed over. The page is the connection's context, so
// the slot is not called once the page is gone.
void ConnectButton(MDialog* page, int id, const std::function<void()>& slot) {
    if (auto* button = page->Item<QAbstractButton>(id)) QObject::connect(button, &QAbstractButton::clicked, page, slot);
}

// Filled by position, so the entries must keep the order in which ATypeListPage::Ids declares its
// fields. The page picks this table or the next one when it is made and takes its controls, texts,
// help number and ini key from it, which lets one class serve both kinds.
const ATypeListPage::Ids kPhoneTypeIds = {
    IDD_PHONE_TYPES_PAGE, IDC_PHONE_TYPE_LIST, IDC_PHONE_TYPE_ADD, IDC_PHONE_TYPE_CHANGE, IDC_PHONE_TYPE_DELETE,
    IDC_PHONE_TYPE_UP, IDC_PHONE_TYPE_DOWN, IDC_PHONE_TYPE_PRINT, 3370, IDS_KEY_PHONE_ORDER,
    IDS_ADD_PHONE_TYPE, IDS_ENTER_NEW_PHONE_TYPE, IDS_PHONE_TYPE_EXISTS_ADD,
    IDS_CHANGE_PHONE_TYPE, IDS_REPLACE_PHONE_TYPE, IDS_PHONE_TYPE_UNCHANGED, IDS_PHONE_TYPE_EXISTS_CHANGE,
    IDS_DELETE_PHONE_TYPE, IDS_ASK_DELETE_PHONE_TYPE, IDS_CAUTION_DELETE_PHONE_TYPE, IDS_PRINT_PHONE_TYPES};

const ATypeListPage::Ids kFieldTypeIds = {
    IDD_FIELDS_PAGE, IDC_FIELD_TYPE_LIST, IDC_FIELD_TYPE_ADD, IDC_FIELD_TYPE_CHANGE, IDC_FIELD_TYPE_DELETE,
    IDC_FIELD_TYPE_UP, IDC_FIELD_TYPE_DOWN, IDC_FIELD_TYPE_PRINT, 3520, IDS_KEY_FIELD_ORDER,
    IDS_ADD_FIELD_TYPE, IDS_ENTER_NEW_FIELD_TYPE, IDS_FIELD_TYPE_EXISTS_ADD,
    IDS_CHANGE_FIELD_TYPE, IDS_REPLACE_FIELD_TYPE, IDS_FIELD_TYPE_UNCHANGED, IDS_FIELD_TYPE_EXISTS_CHANGE,
    IDS_DELETE_FIELD_TYPE, IDS_ASK_DELETE_FIELD_TYPE, IDS_CAUTION_DELETE_FIELD_TYPE, IDS_PRINT_FIELD_TYPES};

// The list's items in their order.
std::vector<std::string> Items(const MListBox* list) {
    std::vector<std::string> items;
    for (int i = 0; list && i < list->count(); ++i) items.push_back(Std(list->item(i)->text()));
    return items;
}

// The Print buttons print through the report run when the program has installed it.
bool CanPrint() { return GetListPrinting() != nullptr; }

// Does nothing when no printing has been installed.
void PrintList(QWidget* page, int titleId, const std::vector<std::string>& lines) {
    if (AListPrinting* printing = GetListPrinting()) printing->PrintLines(page, FindResourceString(titleId), lines);
}

std::vector<std::string> Texts(const MStringArray& array) {
    std::vector<std::string> texts;
    // An index without a string is skipped, so the result can be shorter than the array.
    for (int i = 0; i < array.GetSize(); ++i)
        if (const MString* s = array.GetStringAt(i)) texts.push_back(s->ToStdString());
    return texts;
}

}  // namespace

// ---- Telephone Types and Fields ---------------------------------------------------------------

ATypeListPage::ATypeListPage(Kind kind)
    : MPropertyPage(kind == Kind::PhoneTypes ? IDD_PHONE_TYPES_PAGE : IDD_FIELDS_PAGE, 0), m_kind(kind),
      m_ids(kind == Kind::PhoneTypes ? kPhoneTypeIds : kFieldTypeIds) {}

// Null when the page has no such control, so the callers test it or the row derived from it.
MListBox* ATypeListPage::List() const { return Item<MListBox>(m_ids.list); }

bool ATypeListPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    MListBox* list = List();
    if (list && m_database) {
        MStringArray names;
        if (m_kind == Kind::PhoneTypes) m_database->GetPhoneTypeNames(names);
        else m_database->GetFieldTypeNames(names);
        list->AddItemTexts(Texts(names));
    }
    if (list) {
        // Connected after the list has been filled, so that filling it does not run UpdateButtons;
        // the call further down sets the first state.
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnChange(); });
    }
    ConnectButton(this, m_ids.add, [this] { OnAdd(); });
    ConnectButton(this, m_ids.change, [this] { OnChange(); });
    ConnectButton(this, m_ids.remove, [this] { OnDelete(); });
    ConnectButton(this, m_ids.up, [this] { OnMove(-1); });
    ConnectButton(this, m_ids.down, [this] { OnMove(1); });
    ConnectButton(this, m_ids.print, [this] { OnPrint(); });
    UpdateButtons();
    SetHelpContext(m_ids.help, 1);
    return true;
}

void ATypeListPage::UpdateButtons() {
    MListBox* list = List();
    const int selected = SelectedRow(list);
    const int count = list ? list->count() : 0;
    // Without a database nothing can be stored, so the editing buttons are disabled just as they
    // are for a read-only user.
    const bool writable = !ReadOnly(m_rights) && m_database;
    EnableItem(m_ids.add, writable);
    EnableItem(m_ids.change, writable && selected >= 0);
    EnableItem(m_ids.remove, writable && selected >= 0);
    // The order is a setting, so read-only users may change it.
    EnableItem(m_ids.up, selected > 0);
    // With 4 rows, row 0 cannot go up and row 3 cannot go down, since 3 < 4 - 1 is false.
    EnableItem(m_ids.down, selected >= 0 && selected < count - 1);
    EnableItem(m_ids.print, count > 0 && CanPrint());
}

// A negative answer means not found, and 0 counts as a found type. The database must be set; each
// caller has tested it before.
int16_t ATypeListPage::Find(const std::string& name) {
    return m_kind == Kind::PhoneTypes ? m_database->FindPhoneType(name.c_str()) : m_database->FindFieldType(name.c_str());
}

void ATypeListPage::OnAdd() {
    if (!m_database || ReadOnly(m_rights)) return;
    QString name;
    if (!AskText(this, m_ids.addCaption, ResourceText(m_ids.addLabel), QString(), kTypeNameLimit, false, false, name)) return;
    const std::string text = Std(name);
    // The check comes before the add, so a name that is already there leaves both the database and
    // the list as they were.
    if (Find(text) >= 0) {
        Message(m_ids.existsOnAdd, name);
        return;
    }
    const int16_t number = m_kind == Kind::PhoneTypes ? m_database->AddPhoneType(text.c_str())
                                                      : m_database->AddFieldType(text.c_str());
    // A failed add answers -1 (and has been reported); the list shows only what was stored.
    if (number >= 0) {
        if (MListBox* list = List()) {
            list->addItem(name);
            SelectRow(list, list->count() - 1);
        }
    }
    UpdateButtons();
}

void ATypeListPage::OnChange() {
    MListBox* list = List();
    const int row = SelectedRow(list);
    // A double click reaches this even while the Change button is disabled, so the button's
    // conditions are tested again.
    if (!m_database || ReadOnly(m_rights) || row < 0) return;
    const QString old = list->item(row)->text();
    QString name;
    if (!AskText(this, m_ids.changeCaption, ResourceText(m_ids.changeLabel) + old, old, kTypeNameLimit, false, false, name))
        return;
    const std::string oldText = Std(old), newText = Std(name);
    // Three cases: the same text is turned away as unchanged; "Fax" to "FAX" skips the lookup
    // below; "Fax" to "Home" is refused if Home is already there.
    if (newText == oldText) {
        Message(m_ids.unchanged, name);
        return;
    }
    // A change of letter case alone renames the type itself.
    if (name.compare(old, Qt::CaseInsensitive) != 0 && Find(newText) >= 0) {
        Message(m_ids.existsOnChange, name);
        return;
    }
    const bool renamed = m_kind == Kind::PhoneTypes ? m_database->RenamePhoneType(oldText.c_str(), newText.c_str())
                                                    : m_database->RenameFieldType(oldText.c_str(), newText.c_str());
    if (!renamed) return;
    // Only after the database has taken the new name is the item replaced, in the same row, so the
    // type keeps its place in the order. takeItem() gives up ownership, hence the delete.
    delete list->takeItem(row);
    list->insertItem(row, name);
    SelectRow(list, row);
    UpdateButtons();
}

// Asks twice: first with the name in a read-only entry dialog, then with a caution. A Cancel in
// either leaves everything as it was.
void ATypeListPage::OnDelete() {
    MListBox* list = List();
    const int row = SelectedRow(list);
    if (!m_database || ReadOnly(m_rights) || row < 0) return;
    const QString name = list->item(row)->text();
    QString answer;
    if (!AskText(this, m_ids.deleteCaption, ResourceText(m_ids.deleteLabel), name, kTypeNameLimit, false, true, answer)) return;
    if (ShowPrompt(FindResourceString(m_ids.caution), MB_OKCANCEL, Std(name)) != IDOK) return;
    // The list holds only texts, so the number needed for the delete is looked up by name. If it
    // is not found, or the delete fails, the item stays in the list.
    const int16_t number = Find(Std(name));
    if (number < 0) return;
    const bool deleted = m_kind == Kind::PhoneTypes ? m_database->DeletePhoneType(number)
                                                    : m_database->DeleteFieldType(number);
    if (!deleted) return;
    delete list->takeItem(row);
    list->setFocus();
    UpdateButtons();
}

// The step is -1 for up and 1 for down. Only the list on screen changes; the new order is stored
// by ExchangeData.
void ATypeListPage::OnMove(int step) {
    MListBox* list = List();
    const int row = SelectedRow(list);
    const int target = row + step;
    if (row < 0 || target < 0 || !list || target >= list->count()) return;
    // The same item goes back in, so it is not deleted. Moving row 1 of 3 down takes it out,
    // leaving 2 items, and inserts it at index 2, which is then the end.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    // Cleared first, so that the moved row alone is selected and a further press of the button
    // moves the same type again.
    list->clearSelection();
    SelectRow(list, target);
    UpdateButtons();
}

void ATypeListPage::OnPrint() {
    MListBox* list = List();
    if (!list || list->count() == 0) return;
    PrintList(this, m_ids.printTitle, Items(list));
}

bool ATypeListPage::ExchangeData(bool save) {
    // There is nothing to load here, because OnInitDialog fills the list.
    if (!save) return true;
    MListBox* list = List();
    // Without a list nothing is written, so the stored order is not replaced by an empty one.
    if (!list) return true;
    std::vector<std::string> names;
    for (int i = 0; i < list->count(); ++i) names.push_back(Std(list->item(i)->text()));
    const std::string order = JoinTypeOrder(names);
    theIniFile.WriteString(theDatabaseSection.GetText(), FindResourceString(m_ids.orderKey), order.c_str());
    // The reset follows the write, so that an order read after it is the one just written.
    if (m_kind == Kind::PhoneTypes) ADatabase::ResetPhoneOrder();
    else ADatabase::ResetFieldOrder();
    return true;
}

// ---- Categories -------------------------------------------------------------------------------

ACategoriesPage::ACategoriesPage() : MPropertyPage(IDD_CATEGORIES_PAGE, 0) {}

MListBox* ACategoriesPage::List() const { return Item<MListBox>(IDC_CATEGORY_LIST); }

bool ACategoriesPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    MListBox* list = List();
    if (list && m_database) {
        MStringArray names;
        m_database->GetCategoryNames(names);
        list->AddItemTexts(Texts(names));
    }
    if (list) {
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnChange(); });
    }
    ConnectButton(this, IDC_CATEGORY_ADD, [this] { OnAdd(); });
    ConnectButton(this, IDC_CATEGORY_CHANGE, [this] { OnChange(); });
    ConnectButton(this, IDC_CATEGORY_DELETE, [this] { OnDelete(); });
    ConnectButton(this, IDC_CATEGORY_PRINT, [this] { OnPrint(); });
    UpdateButtons();
    SetHelpContext(kHelpCategories, 1);
    return true;
}

// Unlike the types, categories have no order that the user can change, so there are no buttons for
// moving them.
void ACategoriesPage::UpdateButtons() {
    const bool writable = !ReadOnly(m_rights) && m_database;
    const bool selected = SelectedRow(List()) >= 0;
    EnableItem(IDC_CATEGORY_ADD, writable);
    EnableItem(IDC_CATEGORY_CHANGE, writable && selected);
    EnableItem(IDC_CATEGORY_DELETE, writable && selected);
    MListBox* list = List();
    EnableItem(IDC_CATEGORY_PRINT, list && list->count() > 0 && CanPrint());
}

namespace {
// The match is exact, including letter case. Null when the list is missing or has no such text.
QListWidgetItem* ItemWithText(MListBox* list, const QString& text) {
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->text() == text) return list->item(i);
    return nullptr;
}
}  // namespace

void ACategoriesPage::OnAdd() {
    if (!m_database || ReadOnly(m_rights)) return;
    QString name;
    if (!AskText(this, IDS_ADD_CATEGORY, ResourceText(IDS_ENTER_NEW_CATEGORY), QString(), kCategoryNameLimit, true, false, name))
        return;
    const std::string text = Std(name);
    // Category numbers count as found only above 0, whereas the type pages accept 0 as well; the
    // two tests must not be exchanged.
    if (m_database->FindCategory(text.c_str()) > 0) {
        Message(IDS_CATEGORY_EXISTS, name);
        return;
    }
    if (m_database->AddCategory(text.c_str()) > 0) {
        if (MListBox* list = List()) {
            list->addItem(name);
            list->clearSelection();
            // The row is found by the text and not taken to be the last one, so this also holds if
            // the list puts its items in an order of its own.
            if (QListWidgetItem* item = ItemWithText(list, name)) SelectRow(list, list->row(item));
        }
    }
    UpdateButtons();
}

void ACategoriesPage::OnChange() {
    MListBox* list = List();
    const int row = SelectedRow(list);
    if (!m_database || ReadOnly(m_rights) || row < 0) return;
    const QString old = list->item(row)->text();
    QString name;
    if (!AskText(this, IDS_CHANGE_CATEGORY, ResourceText(IDS_REPLACE_CATEGORY) + old, old, kCategoryNameLimit, true, false, name))
        return;
    const std::string oldText = Std(old), newText = Std(name);
    if (newText == oldText) {
        Message(IDS_CATEGORY_UNCHANGED, name, MB_OKCANCEL);
        return;
    }
    // A name already in use is not refused as it is for types: after OK the rename goes ahead and
    // joins the two categories. Cancel leaves both.
    if (m_database->FindCategory(newText.c_str()) != 0) {
        if (ShowPrompt(FindResourceString(IDS_ASK_MERGE_CATEGORY), MB_OKCANCEL, newText) != IDOK) return;
    }
    // A failed rename ends here, before the list is touched, so the list still shows the old name.
    if (!m_database->RenameCategory(oldText.c_str(), newText.c_str())) return;
    // The merged name is shown once: the old item and an existing item of the new name go.
    if (QListWidgetItem* existing = ItemWithText(list, name)) delete list->takeItem(list->row(existing));
    // Searched again by text, because removing the existing item may have moved this one: with the
    // existing name in row 1 and the old one in row 3, the old one is now in row 2.
    if (QListWidgetItem* item = ItemWithText(list, old)) delete list->takeItem(list->row(item));
    list->addItem(name);
    list->clearSelection();
    if (QListWidgetItem* item = ItemWithText(list, name)) SelectRow(list, list->row(item));
    // The keyboard goes back to the list (the question box took it; Print would have it).
    list->setFocus();
    UpdateButtons();
}

void ACategoriesPage::OnDelete() {
    MListBox* list = List();
    const int row = SelectedRow(list);
    if (!m_database || ReadOnly(m_rights) || row < 0) return;
    const QString name = list->item(row)->text();
    QString answer;
    if (!AskText(this, IDS_DELETE_CATEGORY, ResourceText(IDS_ASK_DELETE_CATEGORY), name, kCategoryNameLimit, true, true, answer))
        return;
    // Here 0 means that the name was not found. A category that is found but cannot be deleted
    // keeps its item.
    const int16_t number = m_database->FindCategory(Std(name).c_str());
    // The item goes even when the table no longer held the name: it was stale.
    if (number != 0 && !m_database->DeleteCategory(number)) return;
    delete list->takeItem(row);
    list->setFocus();
    UpdateButtons();
}

void ACategoriesPage::OnPrint() {
    MListBox* list = List();
    if (!list || list->count() == 0) return;
    PrintList(this, IDS_PRINT_CATEGORIES, Items(list));
}

// ---- word lists -------------------------------------------------------------------------------

AWordListPage::AWordListPage(int listId) : MPropertyPage(IDD_WORD_LIST_PAGE, listId), m_listId(listId) {}

bool AWordListPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    if (auto* edit = Item<MEditMLE>(IDC_WORD_LIST_EDIT)) {
        // The text behind m_listId names the list in the ini file for reading here and for writing
        // in ExchangeData, and it is also the title of the printout; a change to it would lose
        // sight of the words already stored.
        edit->SetLines(ReadWordList(theIniFile, FindResourceString(m_listId)));
        // The cursor goes behind the last word, so that typing adds to the list.
        edit->moveCursor(QTextCursor::End);
    }
    ConnectButton(this, IDC_WORD_LIST_CLEAR, [this] { OnClear(); });
    ConnectButton(this, IDC_WORD_LIST_PRINT, [this] { OnPrint(); });
    EnableItem(IDC_WORD_LIST_PRINT, CanPrint());
    SetHelpContext(kHelpWordList, 1);
    return true;
}

// Saving and printing both take their words from here, so a printout shows the list in the same
// normalised form in which it is stored.
std::vector<std::string> AWordListPage::Lines() const {
    std::vector<std::string> lines;
    if (auto* edit = Item<MEditMLE>(IDC_WORD_LIST_EDIT)) edit->GetLines(lines, true);
    return NormaliseWordList(lines);
}

bool AWordListPage::ExchangeData(bool save) {
    // The whole list is written from the edit, which is how a cleared list takes effect.
    if (save) WriteWordList(theIniFile, FindResourceString(m_listId), Lines());
    return true;
}

void AWordListPage::OnClear() {
    // The list empties at once; the section keeps its words until the sheet's OK (Cancel
    // keeps them).
    auto* edit = Item<MEditMLE>(IDC_WORD_LIST_EDIT);
    if (!edit) return;
    edit->setPlainText(QString());
    edit->setFocus();
}

// Prints what the edit holds now, including changes that have not been saved yet.
void AWordListPage::OnPrint() { PrintList(this, m_listId, Lines()); }

// ---- the sheet --------------------------------------------------------------------------------

AOptionsPropertySheet::AOptionsPropertySheet(QWidget* parent, ADatabase* database, const AUserRights* rights)
    : MPropertySheet(IDS_APP_TITLE, parent) {
    // Every page's title stays in sight: the sheet grows to its tabs.
    Tabs()->setUsesScrollButtons(false);
    // The pages are added in the order of these blocks. The database and the rights are set before
    // AddPage, because the page's OnInitDialog and UpdateButtons read them.
    if (Granted(rights, kFeaturePhoneTypes)) {
        m_phoneTypes = new APhoneTypesPage();
        m_phoneTypes->SetDatabase(database);
        m_phoneTypes->SetRights(rights);
        AddPage(m_phoneTypes);
    }
    if (Granted(rights, kFeatureFieldTypes)) {
        m_fields = new AFieldsPage();
        m_fields->SetDatabase(database);
        m_fields->SetRights(rights);
        AddPage(m_fields);
    }
    if (Granted(rights, kFeatureCategories)) {
        m_categories = new ACategoriesPage();
        m_categories->SetDatabase(database);
        m_categories->SetRights(rights);
        AddPage(m_categories);
    }
    // The word list pages are given neither database nor rights: they work on the ini file alone,
    // so a read-only user can still edit them.
    if (Granted(rights, kFeatureSalutations)) AddPage(m_salutations = new AWordListPage(IDS_LIST_SALUTATIONS));
    if (Granted(rights, kFeatureTitles)) AddPage(m_titles = new AWordListPage(IDS_LIST_TITLES));
    if (Granted(rights, kFeatureCompanies)) AddPage(m_companies = new AWordListPage(IDS_LIST_COMPANIES));
}

AOptionsPropertySheet::~AOptionsPropertySheet() = default;

// Tells whether the sheet would have a page at all; with null rights it does. The features must
// match those tested in the constructor: one missing here would give false for a user who is
// granted only that page.
bool AOptionsPropertySheet::HasAnyPage(const AUserRights* rights) {
    for (int feature : {kFeatureCategories, kFeaturePhoneTypes, kFeatureSalutations, kFeatureTitles, kFeatureCompanies,
                        kFeatureFieldTypes})
        if (Granted(rights, feature)) return true;
    return false;
}
