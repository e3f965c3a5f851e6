/*
 * Lets the user pick categories and writes the result straight into the caller's vector. The
 * constructor keeps references to both vectors, so they must outlive the dialog. OnInitDialog
 * fills the list and selects the earlier names; OnOK or a double click then replaces the vector's
 * content and ends with IDOK.
 */
#include "shell/ui/ASelectCategoriesDialog.h"

#include "foundation/ui/MListBox.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {
constexpr std::uint32_t kHelpSelectCategories = 3260;
}  // namespace

ASelectCategoriesDialog::ASelectCategoriesDialog(QWidget* parent, const std::vector<std::string>& all,
                                                 std::vector<std::string>& chosen, const QString& caption)
    : MDialog(IDD_SELECT_CATEGORIES, parent, kHelpSelectCategories), m_all(all), m_chosen(chosen),
      m_caption(caption) {}

MListBox* ASelectCategoriesDialog::List() const { return Item<MListBox>(IDC_SELCAT_LIST); }

bool ASelectCategoriesDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    MListBox* list = List();
    if (list) {
        list->AddItemTexts(m_all);
        for (const std::string& name : m_chosen) {
            // Exactly the same text; a name the table no longer holds is added and shown chosen.
            QString text = QString::fromStdString(name);
            QListWidgetItem* found = nullptr;
            // The comparison is case-sensitive, so "Work" does not match "work". A name that
            // m_chosen holds twice finds the item added the first time and is not added again.
            for (int i = 0; i < list->count() && !found; ++i)
                if (list->item(i)->text() == text) found = list->item(i);
            if (!found) {
                list->addItem(text);
                // Sorting may put the new item at any row, so it is looked up by its text.
                auto matches = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
                if (!matches.isEmpty()) found = matches.first();
            }
            if (found) found->setSelected(true);
        }
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnDblClk(); });
    }
    if (!m_caption.isEmpty()) setWindowTitle(m_caption);
    return true;
}

void ASelectCategoriesDialog::OnOK() {
    m_chosen.clear();
    if (MListBox* list = List()) list->GetItemTexts(m_chosen, true);
    EndDialog(IDOK);
}

void ASelectCategoriesDialog::OnDblClk() {
    MListBox* list = List();
    if (!list) return;
    int row = list->GetItemUnderCursor(true);
    // Without a valid row the dialog stays open and m_chosen keeps its names.
    if (row < 0 || row >= list->count()) return;
    m_chosen.clear();
    m_chosen.push_back(list->item(row)->text().toStdString());
    EndDialog(IDOK);
}
