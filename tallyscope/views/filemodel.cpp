/*
 * Serves shownItems, a filtered copy of allItems, as three columns: name, size and date.
 * applyFilter rebuilds shownItems from allItems with a model reset. sort, removeRows and
 * removeByName change only shownItems, so rows they drop or reorder come back in listing order on
 * the next applyFilter.
 */
#include "filemodel.h"

#include "cachedicon.h"
#include "cvformatvalue.h"

#include <QStringList>

#include <algorithm>

namespace CVReportView {

FileModel::FileModel(QObject *parent) : QAbstractListModel(parent) {}

int FileModel::rowCount(const QModelIndex &parent) const
{
    // A row has no rows below it: a tree view would otherwise show each file as a parent.
    return parent.isValid() ? 0 : shownItems.size();
}

// Three columns, matching the header sections and the comparator arrays in sort.
int FileModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant FileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shownItems.size())
        return QVariant();
    const FileModelItem &file = shownItems.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return file.name;
        case 1:
            // The size is shown with unit "B" and the flags shown.
            return cvFormatValue(file.size, QStringLiteral("B"), file.size, 2,
                                 BinaryPrefixes | NoPrefixBelowUnit);
        case 2:
            return file.dateTime;
        default:
            return QVariant();
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return cachedIcon(QStringLiteral("document_plain.png"));
    return QVariant();
}

QVariant FileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Filename");
    case 1:
        return tr("Size");
    case 2:
        return tr("Date");
    default:
        return QVariant();
    }
}

QStringList FileModel::mimeTypes() const
{
    return { QStringLiteral("text/uri-list") };
}

Qt::ItemFlags FileModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
}

bool FileModel::removeRows(int row, int count, const QModelIndex &)
{
    // Rejects an empty count, a negative row, and a range past the end; 6 rows allow row 2 with
    // count 4 but not count 5.
    if (count <= 0 || row < 0 || rowCount() < row + count)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // Each removal shifts later rows up, so removing at the same index count times takes rows row
    // to row+count-1.
    for (int i = 0; i < count; ++i)
        shownItems.removeAt(row);
    endRemoveRows();
    return true;
}

void FileModel::sort(int column, Qt::SortOrder order)
{
    using Compare = bool (*)(const FileModelItem &, const FileModelItem &);
    // Indexed by column: 0 name, 1 size, 2 date.
    static const Compare ascending[] = { FileModelItem::lessThanName,
                                         FileModelItem::lessThanSize,
                                         FileModelItem::lessThanDateTime };
    static const Compare descending[] = { FileModelItem::greaterThanName,
                                          FileModelItem::greaterThanSize,
                                          FileModelItem::greaterThanDateTime };
    emit layoutAboutToBeChanged();
    // Any other column still sends both layout signals but leaves the order unchanged.
    if (column >= 0 && column < 3) {
        // Stable: rows that compare equal keep their order, in both directions.
        std::stable_sort(shownItems.begin(), shownItems.end(),
                         order == Qt::AscendingOrder ? ascending[column] : descending[column]);
    }
    emit layoutChanged();
}

bool FileModel::clear()
{
    // On an empty model removeRows gets count 0 and returns false.
    return removeRows(0, rowCount());
}

void FileModel::applyFilter()
{
    beginResetModel();
    if (filter.isValid()) {
        shownItems.clear();
        for (const FileModelItem &file : qAsConst(allItems)) {
            // indexOf accepts a match anywhere in the name, so a filter "rdx" also shows
            // "a.rdx.bak".
            if (file.name.indexOf(filter) != -1)
                shownItems << file;
        }
    } else {
        // An expression that is not valid shows the whole listing.
        shownItems = allItems;
    }
    endResetModel();
}

void FileModel::setFilter(const QRegExp &expression)
{
    filter = expression;
    applyFilter();
}

FileModelItem FileModel::item(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= shownItems.size())
        return FileModelItem();
    return shownItems.at(index.row());
}

void FileModel::removeByName(const QString &name)
{
    for (int row = 0; row < shownItems.size(); ++row) {
        if (shownItems.at(row).name == name) {
            // Returns right after the first match, so later rows of the same name stay.
            removeRows(row, 1);
            return;
        }
    }
}

} // namespace CVReportView
