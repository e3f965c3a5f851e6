#pragma once
// The two read-only grids of security administration: the assignments of one secured file
// (Id hidden, User/Group, Rights) and every user and group (Id and Type hidden, Name,
// Description). Whole rows are selected, several at a time; the dialog hears of a changed
// selection (notification 1) and of a double click (notification 2). Rows and columns count
// from 1, column 1 being the hidden Id.
#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <vector>

#include "foundation/MDialogTemplate.h"

class AGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    AGridModel(const QStringList& headers, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void SetRows(std::vector<QStringList> rows);
    QString Cell(int row, int column) const;  // 0-based

private:
    QStringList m_headers;
    std::vector<QStringList> m_rows;
};

class AGridControl : public QTableView {
    Q_OBJECT
public:
    static constexpr int kNotifySelection = 1;
    static constexpr int kNotifyDoubleClick = 2;

    AGridControl(const QStringList& headers, const MDialogItemTemplate& item, QWidget* parent);
    void Clear();
    int GetRowCount() const;
    int GetSelectedRowCount() const;
    bool IsRowSelected(int row) const;
    // The row when exactly one is selected, else -1.
    int GetSelectedRow() const;
    // The cell's text as a decimal number (0 when it is not one).
    long GetCellValue(int row, int column) const;
    long GetSelectedValue(int column) const;
    // The column's numbers of the selected rows, first row first.
    std::vector<int32_t> GetSelectedValues(int column) const;

protected:
    void SetRows(std::vector<QStringList> rows);
    // Shares the visible width among the shown columns (the parts add up to 1).
    void SetColumnShares(const std::vector<std::pair<int, double>>& shares);
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ApplyShares();
    AGridModel* m_model;
    std::vector<std::pair<int, double>> m_shares;
};

class APrmsnGridControl : public AGridControl {
    Q_OBJECT
public:
    APrmsnGridControl(const MDialogItemTemplate& item, QWidget* parent);
    void Fill(int32_t fileId);
};

class AUGGridControl : public AGridControl {
    Q_OBJECT
public:
    AUGGridControl(const MDialogItemTemplate& item, QWidget* parent);
    void Fill();
};
