/*
 * Lets the user choose what the List window shows: the list type, its sort and order, the
 * categories or call dates, and three columns. OnInitDialog fills the controls from the stored
 * settings, replacing values that no longer apply, and ShowControlsForListType then shows only the
 * options of the checked type. The buttons themselves hold the choice until OnOK gathers them into
 * an AListViewChoice and stores it; only the two dates live in members, where an empty one means
 * today. The dialog's result is the list type, or 0 when cancelled.
 */
#include "phonebook/ui/AChooseListViewDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "foundation/ui/MDateDialog.h"
#include "foundation/ui/MIntlWatcher.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListColumns.h"
#include "phonebook/AListViewChoice.h"
#include "phonebook/APhonebookSettings.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr std::uint32_t kHelpChooseListView = 3270;
constexpr std::uint32_t kHelpDate = 3480;


// The list type buttons by type 1-7.
const int kTypeButtons[] = {IDC_CLV_ROLODEX,  IDC_CLV_ALL,        IDC_CLV_CATEGORIES, IDC_CLV_CALLS,
                            IDC_CLV_CURRENT,  IDC_CLV_SELECTIONS, IDC_CLV_QUEUE};
// Sort buttons and the index each stands for.
struct SortButton {
    int index;
    // The same index has two buttons, one for the Categories type and one for the other sorted
    // types, so that each keeps its own sort. The rows are not in the order of the indexes: a
    // button is found by comparing index, not by position.
    int all;
    int category;
};
const SortButton kSortButtons[] = {
    {0, IDC_CLV_SORT_NAME, IDC_CLV_CATSORT_NAME},       {3, IDC_CLV_SORT_COMPANY, IDC_CLV_CATSORT_COMPANY},
    {4, IDC_CLV_SORT_TITLE, IDC_CLV_CATSORT_TITLE},     {2, IDC_CLV_SORT_COUNTRY, IDC_CLV_CATSORT_COUNTRY},
    {1, IDC_CLV_SORT_ZIP, IDC_CLV_CATSORT_ZIP},         {6, IDC_CLV_SORT_NEXT, IDC_CLV_CATSORT_NEXT},
    {5, IDC_CLV_SORT_LAST, IDC_CLV_CATSORT_LAST},       {7, IDC_CLV_SORT_MODIFIED, IDC_CLV_CATSORT_MODIFIED},
};
// Entry c of this array and of kColumnKeys belong to the same column and must stay in step.
const int kColumnCombos[] = {IDC_CLV_COLUMN1, IDC_CLV_COLUMN2, IDC_CLV_COLUMN3};
const char* const kColumnKeys[] = {"ListColumn1", "ListColumn2", "ListColumn3"};

// The right-hand area, hidden before the checked type's controls are shown.
const int kRightArea[] = {
    IDC_CLV_PLACEHOLDER, IDC_CLV_SORT_GROUP, IDC_CLV_ORDER_GROUP, IDC_CLV_ASCENDING, IDC_CLV_DESCENDING,
    IDC_CLV_CAT_GROUP, IDC_CLV_CAT_LIST, IDC_CLV_CAT_ALL, IDC_CLV_CAT_NONE, IDC_CLV_RESULT_LABEL, IDC_CLV_RESULT,
    IDC_CLV_CATSORT_GROUP, IDC_CLV_DATE_GROUP, IDC_CLV_FROM, IDC_CLV_FROM_TEXT, IDC_CLV_THRU, IDC_CLV_THRU_TEXT,
    IDC_CLV_CALLORDER_GROUP, IDC_CLV_CALL_ASCENDING, IDC_CLV_CALL_DESCENDING};

}  // namespace

AChooseListViewDialog::AChooseListViewDialog(QWidget* parent, ADatabaseDoc& document, const MStringArray& all,
                                             MStringArray& chosen)
    : MDialog(IDD_CHOOSE_LIST_VIEW, parent, kHelpChooseListView), m_document(document), m_all(all), m_chosen(chosen) {}

bool AChooseListViewDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    // The columns: the List window's fields, then each telephone type and user-field type.
    MStringArray phones, fields;
    m_document.GetPhoneTypeNames(&phones);
    m_document.GetFieldTypeNames(&fields);
    for (int c = 0; c < 3; ++c) {
        auto* combo = Item<QComboBox>(kColumnCombos[c]);
        if (!combo) continue;
        // The table ends with an entry whose name is null.
        for (const AListColumnChoice* choice = theListColumnTable; choice->name; ++choice)
            combo->addItem(QString::fromUtf8(choice->name));
        // The prefix keeps a telephone type apart from a user-field type of the same name. It is
        // also part of the text that OnOK passes on as the column, so "Home" is passed on as
        // "Phone: Home".
        for (int i = 0; i < phones.GetSize(); ++i)
            if (const MString* name = phones.GetStringAt(i)) combo->addItem("Phone: " + ToQString(*name));
        for (int i = 0; i < fields.GetSize(); ++i)
            if (const MString* name = fields.GetStringAt(i)) combo->addItem("Field: " + ToQString(*name));
        int at = combo->findText(ToQString(GetDatabaseString(kColumnKeys[c], "Sort Field")),
                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A stored column that is no longer offered, such as a deleted telephone type, leaves the
        // combo where it stands.
        if (at >= 0) combo->setCurrentIndex(at);
    }
    // The list type; a list or a selection that is gone gives All Records.
    int type = GetDatabaseInt(kListViewType, kListAll);
    if (type == kListResorted && m_document.GetListItemCount() <= 0) type = kListAll;
    if (type == kListSelections && m_document.GetListSelCount() <= 0) type = kListAll;
    // The type indexes kTypeButtons below, so a stored number outside the known types must not get
    // through. Type 2, for example, takes kTypeButtons[1], the All button.
    if (type < kListRolodex || type > kListQueue) type = kListAll;
    if (auto* radio = Item<QRadioButton>(kTypeButtons[type - 1])) radio->setChecked(true);
    // The check above has already moved a stored selections type to All Records when nothing is
    // selected, so the button disabled here is not the checked one.
    EnableItem(IDC_CLV_SELECTIONS, m_document.GetListSelCount() > 0);
    for (int id : kTypeButtons) {
        // Qt emits clicked for the user's action but not for setChecked, so checking a button from
        // code does not run this handler.
        if (auto* radio = Item<QRadioButton>(id))
            connect(radio, &QRadioButton::clicked, this, [this] { ShowControlsForListType(true); });
    }
    // Sort and order.
    int index = GetDatabaseInt(kListViewIndex, 0);
    int categoryIndex = GetDatabaseInt(kCategoryIndex, 0);
    // A stored index that matches no button leaves the name sort checked.
    int sortId = IDC_CLV_SORT_NAME, catSortId = IDC_CLV_CATSORT_NAME;
    for (const SortButton& b : kSortButtons) {
        if (b.index == index) sortId = b.all;
        if (b.index == categoryIndex) catSortId = b.category;
    }
    if (auto* radio = Item<QRadioButton>(sortId)) radio->setChecked(true);
    if (auto* radio = Item<QRadioButton>(catSortId)) radio->setChecked(true);
    // One stored direction sets both pairs of order buttons; OnOK reads the pairs separately, as
    // callsAscending and ascending.
    bool ascending = GetDatabaseBool(kListViewAscending, true);
    if (auto* radio = Item<QRadioButton>(ascending ? IDC_CLV_ASCENDING : IDC_CLV_DESCENDING)) radio->setChecked(true);
    if (auto* radio = Item<QRadioButton>(ascending ? IDC_CLV_CALL_ASCENDING : IDC_CLV_CALL_DESCENDING))
        radio->setChecked(true);
    // Categories.
    if (auto* result = Item<QComboBox>(IDC_CLV_RESULT)) {
        result->addItems({"Normal", "Summary", "Union"});
        int at = result->findText(ToQString(GetDatabaseString(kListViewResult, "Normal")), Qt::MatchExactly);
        result->setCurrentIndex(at >= 0 ? at : 0);
    }
    if (auto* list = Item<QListWidget>(IDC_CLV_CAT_LIST)) {
        for (int i = 0; i < m_all.GetSize(); ++i)
            if (const MString* name = m_all.GetStringAt(i)) list->addItem(ToQString(*name));
        // Names in m_chosen that the list no longer has find no item and are passed over. The
        // selection is made before the signal is connected, so OK is not updated for each item;
        // the call at the end of this method does it once.
        for (int i = 0; i < m_chosen.GetSize(); ++i) {
            const MString* name = m_chosen.GetStringAt(i);
            if (!name) continue;
            for (QListWidgetItem* item : list->findItems(ToQString(*name), Qt::MatchExactly | Qt::MatchCaseSensitive))
                item->setSelected(true);
        }
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
    }
    if (auto* all = Item<QPushButton>(IDC_CLV_CAT_ALL)) {
        connect(all, &QPushButton::clicked, this, [this] {
            if (auto* list = Item<QListWidget>(IDC_CLV_CAT_LIST)) list->selectAll();
            UpdateOk();
        });
    }
    if (auto* none = Item<QPushButton>(IDC_CLV_CAT_NONE)) {
        connect(none, &QPushButton::clicked, this, [this] {
            if (auto* list = Item<QListWidget>(IDC_CLV_CAT_LIST)) list->clearSelection();
            UpdateOk();
        });
    }
    // The call range starts at today.
    m_from.reset();
    m_thru.reset();
    ShowDate(true);
    ShowDate(false);
    // The dates of the range are written in the formats of the settings in force.
    FollowIntlChanges(this, [this] {
        ShowDate(true);
        ShowDate(false);
    });
    if (auto* from = Item<QPushButton>(IDC_CLV_FROM)) connect(from, &QPushButton::clicked, this, [this] { ChooseDate(true); });
    if (auto* thru = Item<QPushButton>(IDC_CLV_THRU)) connect(thru, &QPushButton::clicked, this, [this] { ChooseDate(false); });
    // This comes last because it reads the checked type and the selected categories set above.
    ShowControlsForListType(false);
    return true;
}

// Turns the position of the checked button back into its type: kTypeButtons[2] gives 3. With no
// button checked the answer is All Records.
int AChooseListViewDialog::CheckedType() const {
    for (int t = 0; t < 7; ++t) {
        auto* radio = Item<QRadioButton>(kTypeButtons[t]);
        if (radio && radio->isChecked()) return t + 1;
    }
    return kListAll;
}

// Reads the Categories buttons or the general ones, as categories says; 0, the name sort, when
// none is checked.
int AChooseListViewDialog::CheckedSort(bool categories) const {
    for (const SortButton& b : kSortButtons) {
        auto* radio = Item<QRadioButton>(categories ? b.category : b.all);
        if (radio && radio->isChecked()) return b.index;
    }
    return 0;
}

// Hides the options of all types first and then shows those of the checked one, so nothing has to
// be known about the type shown before. With redraw, painting is held back until the end, so the
// user sees one change instead of many.
void AChooseListViewDialog::ShowControlsForListType(bool redraw) {
    if (redraw) setUpdatesEnabled(false);
    auto show = [this](int id, bool on) {
        if (QWidget* w = GetItem(id)) w->setVisible(on);
    };
    show(IDC_CLV_QUEUE, false);
    for (int id : kRightArea) show(id, false);
    for (const SortButton& b : kSortButtons) {
        show(b.all, false);
        show(b.category, false);
    }
    int type = CheckedType();
    switch (type) {
    case kListRolodex: {
        show(IDC_CLV_SORT_GROUP, true);
        show(IDC_CLV_SORT_NAME, true);
        show(IDC_CLV_SORT_COMPANY, true);
        auto* company = Item<QRadioButton>(IDC_CLV_SORT_COMPANY);
        // Only name and company are offered here. Another sort, say the zip button with index 1,
        // would stay checked while hidden and CheckedSort would still return it, so the name
        // button takes over.
        if (!(company && company->isChecked()))
            if (auto* name = Item<QRadioButton>(IDC_CLV_SORT_NAME)) name->setChecked(true);
        show(IDC_CLV_ORDER_GROUP, true);
        show(IDC_CLV_ASCENDING, true);
        show(IDC_CLV_DESCENDING, true);
        break;
    }
    case kListAll:
    case kListResorted:
    case kListSelections:
        show(IDC_CLV_SORT_GROUP, true);
        for (const SortButton& b : kSortButtons) show(b.all, true);
        show(IDC_CLV_ORDER_GROUP, true);
        show(IDC_CLV_ASCENDING, true);
        show(IDC_CLV_DESCENDING, true);
        break;
    case kListCategories: {
        for (int id : {IDC_CLV_CAT_GROUP, IDC_CLV_CAT_LIST, IDC_CLV_CAT_ALL, IDC_CLV_CAT_NONE, IDC_CLV_RESULT_LABEL,
                       IDC_CLV_RESULT, IDC_CLV_CATSORT_GROUP})
            show(id, true);
        for (const SortButton& b : kSortButtons) show(b.category, true);
        auto* list = Item<QListWidget>(IDC_CLV_CAT_LIST);
        // With an empty category list there is nothing to select or clear.
        bool entries = list && list->count() > 0;
        EnableItem(IDC_CLV_CAT_ALL, entries);
        EnableItem(IDC_CLV_CAT_NONE, entries);
        break;
    }
    case kListCalls:
        for (int id : {IDC_CLV_DATE_GROUP, IDC_CLV_FROM, IDC_CLV_FROM_TEXT, IDC_CLV_THRU, IDC_CLV_THRU_TEXT,
                       IDC_CLV_CALLORDER_GROUP, IDC_CLV_CALL_ASCENDING, IDC_CLV_CALL_DESCENDING})
            show(id, true);
        break;
    // The queue has no options, so the right-hand area stays empty.
    default: break;
    }
    UpdateOk();
    // Updates must be turned on again whenever they were turned off above, or the dialog would
    // stop painting; an early return added before this point would break that.
    if (redraw) {
        setUpdatesEnabled(true);
        update();
    }
}

void AChooseListViewDialog::UpdateOk() {
    bool ok = true;
    if (CheckedType() == kListCategories) {
        auto* list = Item<QListWidget>(IDC_CLV_CAT_LIST);
        // A Categories list needs at least one category selected; the other types can be accepted
        // as they stand.
        ok = list && !list->selectedItems().isEmpty();
    }
    EnableItem(IDOK, ok);
}

void AChooseListViewDialog::ShowDate(bool from) {
    auto* text = Item<QLabel>(from ? IDC_CLV_FROM_TEXT : IDC_CLV_THRU_TEXT);
    if (!text) return;
    const std::optional<CalTime>& date = from ? m_from : m_thru;
    if (!date) {
        text->setText(ToQString(MString(IDS_TODAY)));
        return;
    }
    // The long date where it fits; a long weekday and month would be cut at the label's end,
    // so the short date stands in then, with the long one as the label's tip.
    const QString longDate = QString::fromStdString(date->Format("%lD"));
    // The width is measured in the label's own font: a long date of 150 pixels in a label of 120
    // is shown short, with the long form as its tip.
    const bool fits = text->fontMetrics().horizontalAdvance(longDate) <= text->width();
    text->setText(fits ? longDate : QString::fromStdString(date->Format("%D")));
    text->setToolTip(fits ? QString() : longDate);
}

void AChooseListViewDialog::ChooseDate(bool from) {
    // A reference to the member, so the assignments below change the range itself; leaving the
    // date dialog without OK changes nothing.
    std::optional<CalTime>& date = from ? m_from : m_thru;
    MDateDialog dialog(this, date ? *date : TodaysDate());
    dialog.SetHelp(kHelpDate, 0, 1);
    if (dialog.DoModal() != IDOK) return;
    if (dialog.IsCleared()) {
        // A cleared date means today, whatever day the list is made on.
        date.reset();
    } else {
        const CalTime& chosen = dialog.GetDate();
        // Only the day is kept: a date chosen with the time 14:30 is stored as midnight of that
        // day.
        CalTime day(0, 0, 0, chosen.GetDay(), chosen.GetMonth(), chosen.GetYear());
        // Today's date is kept as "Today", so a stored range does not go stale.
        if (CompareDays(day, TodaysDate()) == 0)
            date.reset();
        else
            date = day;
    }
    ShowDate(from);
}

void AChooseListViewDialog::OnOK() {
    if (auto* ok = Item<QPushButton>(IDOK); ok && !ok->isEnabled()) return;
    AListViewChoice choice;
    for (int c = 0; c < 3; ++c)
        if (auto* combo = Item<QComboBox>(kColumnCombos[c])) choice.columns[static_cast<size_t>(c)] = ToMString(combo->currentText());
    choice.type = CheckedType();
    // Both sorts are passed on whatever the type, so the sort of the type not chosen is not lost.
    choice.sortIndex = CheckedSort(false);
    auto* descending = Item<QRadioButton>(IDC_CLV_DESCENDING);
    // A missing button counts as ascending, here and for the calls below.
    choice.ascending = !(descending && descending->isChecked());
    choice.categoryIndex = CheckedSort(true);
    if (auto* result = Item<QComboBox>(IDC_CLV_RESULT)) choice.result = ToMString(result->currentText());
    auto* callsDescending = Item<QRadioButton>(IDC_CLV_CALL_DESCENDING);
    choice.callsAscending = !(callsDescending && callsDescending->isChecked());
    choice.from = m_from;
    choice.thru = m_thru;
    // For any other type m_chosen keeps the names it came with. For Categories it is emptied and
    // refilled in the order of the list, not in the order of selection.
    if (choice.type == kListCategories) {
        m_chosen.SetSize(0);
        if (auto* list = Item<QListWidget>(IDC_CLV_CAT_LIST)) {
            for (int i = 0; i < list->count(); ++i) {
                if (!list->item(i)->isSelected()) continue;
                auto* name = new MString(ToMString(list->item(i)->text()));
                m_chosen.Add(name);
                // Gives up the reference that came with new, once the name is in m_chosen.
                name->Release();
            }
        }
    }
    // A choice that is refused leaves the dialog open with the focus on the From button, so that
    // the range can be corrected.
    if (!StoreListViewChoice(choice)) {
        ShowPrompt(MString(IDS_FROM_AFTER_THRU).GetText(), MB_OK | MB_ICONEXCLAMATION);
        if (QWidget* from = GetItem(IDC_CLV_FROM)) from->setFocus(Qt::OtherFocusReason);
        return;
    }
    EndDialog(choice.type);
}

// Types start at 1, so 0 cannot be taken for a chosen list.
void AChooseListViewDialog::OnCancel() { EndDialog(0); }
