#include "database/ui/ASecurityGrids.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <set>

#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "foundation/ui/MDialog.h"
#include "foundation/ui/MDialogBuilder.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MWaitCursor.h"

namespace {

QString ASecurityGridsStr(int id) {
    const char* text = FindResourceString(id);
    return text ? QString::fromUtf8(text) : QString();
}

QString ASecurityGridsText(const MString& text) { return QString::fromUtf8(text.GetText(), text.GetLength()); }

// Shows the wait cursor while the grid reads its table.
}  // namespace

// ---- model ------------------------------------------------------------------------------------

AGridModel::AGridModel(const QStringList& headers, QObject* parent) : QAbstractTableModel(parent), m_headers(headers) {}

int AGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_headers.size(); }

QVariant AGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return Cell(index.row(), index.column());
}

QVariant AGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section >= 0 && section < m_headers.size() ? m_headers[section] : QVariant();
    return section + 1;
}

// Cells can be selected, never edited.
Qt::ItemFlags AGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void AGridModel::SetRows(std::vector<QStringList> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QString AGridModel::Cell(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
    const QStringList& cells = m_rows[static_cast<size_t>(row)];
    return column >= 0 && column < cells.size() ? cells[column] : QString();
}

// ---- grid -------------------------------------------------------------------------------------

AGridControl::AGridControl(const QStringList& headers, const MDialogItemTemplate& item, QWidget* parent)
    : QTableView(parent), m_model(new AGridModel(headers, this)) {
    (void)item;
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { NotifyParent(this, kNotifySelection); });
}

void AGridControl::Clear() { SetRows({}); }

int AGridControl::GetRowCount() const { return m_model->rowCount(); }

int AGridControl::GetSelectedRowCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

bool AGridControl::IsRowSelected(int row) const { return row >= 1 && selectionModel()->isRowSelected(row - 1, QModelIndex()); }

int AGridControl::GetSelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() + 1 : -1;
}

long AGridControl::GetCellValue(int row, int column) const {
    bool ok = false;
    long value = m_model->Cell(row - 1, column - 1).toLong(&ok);
    return ok ? value : 0;
}

long AGridControl::GetSelectedValue(int column) const {
    int row = GetSelectedRow();
    return row > 0 ? GetCellValue(row, column) : 0;
}

std::vector<int32_t> AGridControl::GetSelectedValues(int column) const {
    std::vector<int32_t> values;
    for (int row = 1; row <= GetRowCount(); ++row)
        if (IsRowSelected(row)) values.push_back(static_cast<int32_t>(GetCellValue(row, column)));
    return values;
}

void AGridControl::SetRows(std::vector<QStringList> rows) {
    m_model->SetRows(std::move(rows));
    ApplyShares();
}

void AGridControl::SetColumnShares(const std::vector<std::pair<int, double>>& shares) {
    m_shares = shares;
    ApplyShares();
}

void AGridControl::ApplyShares() {
    // The viewport's width already leaves out a vertical scroll bar when the rows need one.
    const int width = viewport()->width();
    for (const auto& [column, share] : m_shares)
        horizontalHeader()->resizeSection(column - 1, static_cast<int>(width * share));
}

void AGridControl::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    ApplyShares();
}

void AGridControl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    NotifyParent(this, kNotifyDoubleClick);
}

// ---- the file's assignments -------------------------------------------------------------------

APrmsnGridControl::APrmsnGridControl(const MDialogItemTemplate& item, QWidget* parent)
    : AGridControl({QStringLiteral("Id"), QStringLiteral("User/Group"), QStringLiteral("Rights")}, item, parent) {
    setColumnHidden(0, true);
    SetColumnShares({{2, 2.0 / 3.0}, {3, 1.0 / 3.0}});
}

void APrmsnGridControl::Fill(int32_t fileId) {
    MWaitCursor wait;
    Clear();
    std::vector<QStringList> rows;
    ARightsTable table;
    if (table.Open() && table.SetRangeByFile(fileId)) {
        while (table.Next()) {
            if (table.m_fileId != fileId) continue;
            int level = table.m_accessRights;
            int text = level == kAccessNone         ? IDS_ACCESS_LEVEL_NONE
                       : level == kAccessReadOnly   ? IDS_ACCESS_READ_ONLY
                       : level == kAccessAdministrator ? IDS_ACCESS_ADMIN
                                                    : IDS_ACCESS_MODIFY;
            rows.push_back({QString::number(static_cast<uint32_t>(table.m_userOrGroup)),
                            ASecurityGridsText(GetUserGroupName(table.m_userOrGroup)), ASecurityGridsStr(text)});
        }
    }
    SetRows(std::move(rows));
}

// ---- users and groups -------------------------------------------------------------------------

AUGGridControl::AUGGridControl(const MDialogItemTemplate& item, QWidget* parent)
    : AGridControl({QStringLiteral("Id"), QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Description")},
                   item, parent) {
    setColumnHidden(0, true);
    setColumnHidden(1, true);
    SetColumnShares({{3, 1.0 / 3.0}, {4, 2.0 / 3.0}});
    Fill();
}

void AUGGridControl::Fill() {
    MWaitCursor wait;
    Clear();
    std::vector<QStringList> rows;
    AUserGroupTable users;
    // In the order of name and description.
    if (users.Open(2) && users.SetToBegin()) {
        while (users.Next()) {
            rows.push_back({QString::number(static_cast<uint32_t>(users.m_id)), QString::number(users.m_type),
                            ASecurityGridsText(users.m_name), ASecurityGridsText(users.m_description)});
        }
    }
    SetRows(std::move(rows));
}
