#include "database/ui/ARightsSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cstring>

#include "database/AUserRights.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MListBox.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {


bool Checked(MDialog* page, int id) {
    auto* button = page->Item<QAbstractButton>(id);
    return button && button->isChecked();
}

// The Fields list shows the right in a second column, 75 dialog units from the left.
class TabStopDelegate final : public QStyledItemDelegate {
public:
    TabStopDelegate(int tabStop, QObject* parent) : QStyledItemDelegate(parent), m_tabStop(tabStop) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QStringList parts = text.split(QLatin1Char('\t'));
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QRect rect = opt.rect.adjusted(2, 0, -2, 0);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        if (parts.size() > 1)
            painter->drawText(rect.adjusted(m_tabStop, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, parts.value(1));
        painter->restore();
    }

private:
    int m_tabStop;
};

int RightText(uint8_t right) {
    return right == kFieldNoAccess ? IDS_ACCESS_NONE : right == kFieldReadOnly ? IDS_ACCESS_READ_ONLY : IDS_ACCESS_MODIFY;
}

}  // namespace

// ---- Access -----------------------------------------------------------------------------------

ARightsAccessPage::ARightsAccessPage() : MPropertyPage(IDD_RIGHTS_ACCESS, 0) {}

bool ARightsAccessPage::ExchangeData(bool save) {
    struct Button {
        int id;
        int32_t level;
    };
    static constexpr Button kButtons[] = {{IDC_RIGHTS_ADMIN, kAccessAdministrator},
                                          {IDC_RIGHTS_FULL, kAccessFull},
                                          {IDC_RIGHTS_READ_ONLY, kAccessReadOnly},
                                          {IDC_RIGHTS_NO_ACCESS, kAccessNone}};
    if (!save) {
        // A level the buttons do not name counts as administration.
        int id = IDC_RIGHTS_ADMIN;
        for (const Button& b : kButtons)
            if (b.level == m_level) id = b.id;
        if (auto* button = Item<QAbstractButton>(id)) button->setChecked(true);
        return true;
    }
    for (const Button& b : kButtons)
        if (Checked(this, b.id)) m_level = b.level;
    return true;
}

// ---- Features ---------------------------------------------------------------------------------

ARightsFeaturesPage::ARightsFeaturesPage() : MPropertyPage(IDD_RIGHTS_FEATURES, 0) {
    std::memset(m_features, 1, sizeof m_features);
}

MCheckListBox* ARightsFeaturesPage::List() const { return Item<MCheckListBox>(IDC_RIGHTS_FEATURE_LIST); }

bool ARightsFeaturesPage::OnInitDialog() {
    MCheckListBox::SetCheckBitmap(IDB_RIGHTS_CHECKS);
    if (auto* all = Item<QAbstractButton>(IDC_RIGHTS_ALL))
        connect(all, &QAbstractButton::clicked, this, [this] {
            if (MCheckListBox* list = List()) list->selectAll();
        });
    if (auto* none = Item<QAbstractButton>(IDC_RIGHTS_NONE))
        connect(none, &QAbstractButton::clicked, this, [this] {
            if (MCheckListBox* list = List()) list->clearSelection();
        });
    return MPropertyPage::OnInitDialog();
}

bool ARightsFeaturesPage::ExchangeData(bool save) {
    MCheckListBox* list = List();
    if (!list) return true;
    if (!save) {
        list->clear();
        for (const ARightsRow& row : kFeatureRows) list->addItem(ResourceText(row.textId));
        for (int i = 0; i < list->count(); ++i) list->SetChecked(i, m_features[kFeatureRows[i].number] == 1);
        list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        return true;
    }
    // Features outside the list keep their switches.
    for (int i = 0; i < list->count() && i < static_cast<int>(std::size(kFeatureRows)); ++i)
        m_features[kFeatureRows[i].number] = list->IsChecked(i) ? 1 : 0;
    return true;
}

// ---- Fields -----------------------------------------------------------------------------------

ARightsFieldsPage::ARightsFieldsPage() : MPropertyPage(IDD_RIGHTS_FIELDS, 0) {
    std::memset(m_fields, kFieldModify, sizeof m_fields);
}

MListBox* ARightsFieldsPage::List() const { return Item<MListBox>(IDC_RIGHTS_FIELD_LIST); }

QString ARightsFieldsPage::LineText(int row) const {
    const ARightsRow& field = kFieldRows[row];
    return ResourceText(field.textId) + QLatin1Char('\t') + ResourceText(RightText(m_fields[field.number]));
}

bool ARightsFieldsPage::OnInitDialog() {
    MPropertyPage::OnInitDialog();
    if (MListBox* list = List()) {
        MDialogUnits units = MDialogUnits::ForWidget(this);
        list->setItemDelegate(new TabStopDelegate(75 * units.baseX / 4, list));
        for (int i = 0; i < static_cast<int>(std::size(kFieldRows)); ++i) list->addItem(LineText(i));
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    }
    for (auto [id, right] : {std::pair{IDC_RIGHTS_MODIFY, kFieldModify}, std::pair{IDC_RIGHTS_FIELD_READ_ONLY, kFieldReadOnly},
                             std::pair{IDC_RIGHTS_FIELD_NO_ACCESS, kFieldNoAccess}}) {
        const uint8_t value = right;
        if (auto* button = Item<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this, [this, value] { SetSelectedRights(value); });
    }
    UpdateButtons();
    return true;
}

void ARightsFieldsPage::UpdateButtons() {
    MListBox* list = List();
    const bool any = list && !list->selectedItems().isEmpty();
    for (int id : {IDC_RIGHTS_MODIFY, IDC_RIGHTS_FIELD_READ_ONLY, IDC_RIGHTS_FIELD_NO_ACCESS}) EnableItem(id, any);
}

void ARightsFieldsPage::SetSelectedRights(uint8_t right) {
    MListBox* list = List();
    if (!list) return;
    for (int i = 0; i < list->count() && i < static_cast<int>(std::size(kFieldRows)); ++i) {
        QListWidgetItem* item = list->item(i);
        if (!item->isSelected()) continue;
        m_fields[kFieldRows[i].number] = right;
        item->setText(LineText(i));
    }
    list->viewport()->update();
}

// ---- the sheet --------------------------------------------------------------------------------

ARightsSheet::ARightsSheet(QWidget* parent, const QString& name, int32_t level, const uint8_t* features,
                           const uint8_t* fieldRights)
    : MPropertySheet(ResourceText(IDS_RIGHTS_FOR) + name, parent), m_access(new ARightsAccessPage()),
      m_features(new ARightsFeaturesPage()), m_fields(new ARightsFieldsPage()) {
    m_access->m_level = level;
    if (features) std::memcpy(m_features->m_features, features, sizeof m_features->m_features);
    if (fieldRights) std::memcpy(m_fields->m_fields, fieldRights, sizeof m_fields->m_fields);
    AddPage(m_access);
    AddPage(m_features);
    AddPage(m_fields);
}

int32_t ARightsSheet::GetLevel() const { return m_access->m_level; }

void ARightsSheet::GetFeatures(uint8_t* features) const {
    if (features) std::memcpy(features, m_features->m_features, sizeof m_features->m_features);
}

void ARightsSheet::GetFieldRights(uint8_t* fieldRights) const {
    if (fieldRights) std::memcpy(fieldRights, m_fields->m_fields, sizeof m_fields->m_fields);
}
