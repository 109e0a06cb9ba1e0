#ifndef CVREPORTVIEW_FILEMODEL_H
#define CVREPORTVIEW_FILEMODEL_H

#include "filemodelitem.h"

#include <QAbstractListModel>
#include <QList>
#include <QRegExp>

namespace CVReportView {

// The files of one directory of a system's file store in three columns (name, size, date),
// filtered by a regular expression on the name and sortable by any column. Its owner fills
// allItems from a listing and calls applyFilter; sorting and removal touch the shown rows
// only, so the next applyFilter brings back the listing in its own order.
class FileModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FileModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Removes every shown row; false when there is none.
    bool clear();
    // Shown rows: the listing's items whose name holds a match of the filter (all of them
    // when the filter is not a valid expression).
    void applyFilter();
    void setFilter(const QRegExp &filter);
    // Replaces the listing; the caller then applies the filter.
    void setItems(const QList<FileModelItem> &items) { allItems = items; }
    // A copy of the shown row; an empty item for an invalid index or a row past the end.
    FileModelItem item(const QModelIndex &index) const;
    // Removes the first shown row of exactly that name.
    void removeByName(const QString &name);

    QList<FileModelItem> allItems;

private:
    QList<FileModelItem> shownItems;
    QRegExp filter;
};

} // namespace CVReportView

#endif
