// The rows of the picture list: one per shown entry, with the texts of its four
// columns, kept in the order the list is sorted in.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "Uimageslist.h"

struct TFileListRow {
    // Borrowed from the catalogue; none for a line kept for a picture whose
    // folder is away (TImagesList::AwayLines), a row shown greyed.
    TImageListItem *item;
    std::string caption, type, dimension, sizeKb;
    // The entry's key for the sort column, for lvViewCompare.
    TSortKey key;
    // The entry's Type and Dimension keys as numbers and its size in bytes,
    // copied beside the texts so a click sorts without visiting the entries.
    uint64_t typeKey = 0, dimensionKey = 0;
    int32_t fileSize = 0;
    // The kept line a row without an entry stands for, as the list file has it.
    std::string keptLine{};
    bool Unreachable() const { return item == nullptr; }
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
        // With nothing kept (no selection, no current row) the rows only show
        // other texts: the view repaints what it shows and lays nothing out anew.
        if (persistentIndexList().isEmpty()) {
            FOrder = sorter(FRows);
            if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, columnCount() - 1));
            return;
        }
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<uint32_t> rows;  // each one's place in FRows, which stays
        rows.reserve(size_t(before.size()));
        for (const QModelIndex &index : before) rows.push_back(FOrder[size_t(index.row())]);
        FOrder = sorter(FRows);
        UpdatePersistent(before, rows);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    int Count() const { return int(FOrder.size()); }
    // The row shown at position row.
    const TFileListRow &Row(int row) const { return FRows[FOrder[size_t(row)]]; }

private:
    // Moves the indexes kept across a reorder to where their rows went.
    void UpdatePersistent(const QModelIndexList &before, const std::vector<uint32_t> &rows);

    std::vector<TFileListRow> FRows;  // in the order they were made
    std::vector<uint32_t> FOrder;     // positions of FRows on screen
};
