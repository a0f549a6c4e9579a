// The rows of the picture list: one per shown entry, with the texts of its four
// columns, kept in the order the list is sorted in.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "Uimageslist.h"

struct TFileListRow {
    TImageListItem *item;  // borrowed from the catalogue
    std::string caption, type, dimension, sizeKb;
    // The entry's key for the column being sorted by, fetched once per sort
    // (an entry's keys never change).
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

    // Replaces every row (the view's selection goes with them).
    void SetRows(std::vector<TFileListRow> rows);
    // Reorders the rows; selected rows stay selected.
    template <class Sorter>
    void Reorder(Sorter sorter) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<TImageListItem *> items;
        items.reserve(size_t(before.size()));
        for (const QModelIndex &index : before) items.push_back(FRows[size_t(index.row())].item);
        sorter(FRows);
        UpdatePersistent(before, items);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    int Count() const { return int(FRows.size()); }
    const TFileListRow &Row(int row) const { return FRows[size_t(row)]; }
    std::vector<TFileListRow> &Rows() { return FRows; }

private:
    void UpdatePersistent(const QModelIndexList &before, const std::vector<TImageListItem *> &items);

    std::vector<TFileListRow> FRows;
};
