/*
 * Serves the picture list to Qt's views from two vectors: the rows as they were made and the order
 * they are shown in. Sorting replaces only the order, so a screen position passes through it to
 * reach its row, and the indexes Qt holds are then moved to match.
 */
#include "Ufilelistmodel.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

namespace {
const char *const kCaptions[] = {"Name", "Type", "Dimension", "Size, kb"};
}

// A table's cells have no children, so a valid parent gets no rows.
int TFileListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Count();
}

int TFileListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

QVariant TFileListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const TFileListRow &row = Row(index.row());
    if (row.Unreachable()) {
        // Shown as a disabled row would be, yet selectable: the user may remove it.
        if (role == Qt::ForegroundRole) return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        // The kept line starts with the path: "/a/b.jpg\tn/a\t0" shows "/a/b.jpg".
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Not reachable: ") +
                   QFile::decodeName(QByteArray::fromStdString(row.keptLine.substr(0, row.keptLine.find('\t'))));
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0: return QFile::decodeName(QByteArray::fromStdString(row.caption));
        case 1: return QFile::decodeName(QByteArray::fromStdString(row.type));
        case 2: return QString::fromLatin1(row.dimension.c_str());
        case 3: return QString::fromLatin1(row.sizeKb.c_str());
        default: return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4) return {};
    return QString::fromLatin1(kCaptions[section]);
}

void TFileListModel::SetRows(std::vector<TFileListRow> rows, std::vector<uint32_t> order) {
    beginResetModel();
    FRows = std::move(rows);
    FOrder = std::move(order);
    endResetModel();
}

// Reorder calls this once FOrder is new, with rows[i] the FRows place noted for before[i] under
// the old order.
void TFileListModel::UpdatePersistent(const QModelIndexList &before, const std::vector<uint32_t> &rows) {
    if (before.isEmpty()) return;
    // The inverse of FOrder, which must hold each place once: order {2, 0, 1} gives {1, 2, 0}, so
    // an index on FRows place 2 moves to screen row 0.
    std::vector<uint32_t> shownAt(FOrder.size());
    for (size_t i = 0; i < FOrder.size(); ++i) shownAt[FOrder[i]] = uint32_t(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(int(shownAt[rows[size_t(i)]]), before[i].column()));
    changePersistentIndexList(before, after);
}
