// The rows of the picture list: one per shown entry, with the texts of its four
// columns, kept in the order the list is sorted in.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "Uimageslist.h"

struct TFileListRow {
    TImageListItem *item;  // borrowed from the catalogue
    std::string caption, type, dimension, sizeKb;
    // The entry's key for the sort column, for lvViewCompare.
    TSortKey key;
};

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row (the view's selection goes with them); order gives
    // the rows' positions: order[i] is the row shown i-th.
    void SetRows(std::vector<TFileListRow> rows, std::vector<uint32_t> order);
    // Shows the rows in the order sorter(rows) gives; selected rows stay selected.
    template <class Sorter>
    void Reorder(Sorter sorter) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<TImageListItem *> items;
        items.reserve(size_t(before.size()));
        for (const QModelIndex &index : before) items.push_back(Row(index.row()).item);
        FOrder = sorter(FRows);
        UpdatePersistent(before, items);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    int Count() const { return int(FOrder.size()); }
    // The row shown at position row.
    const TFileListRow &Row(int row) const { return FRows[FOrder[size_t(row)]]; }

private:
    void UpdatePersistent(const QModelIndexList &before, const std::vector<TImageListItem *> &items);

    std::vector<TFileListRow> FRows;  // in the order they were made
    std::vector<uint32_t> FOrder;     // positions of FRows on screen
};
