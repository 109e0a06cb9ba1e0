#ifndef CVREPORTVIEW_PAGEMODEL_H
#define CVREPORTVIEW_PAGEMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>

namespace CVReportView {

class TemplatePage;

// The pages of a report as the viewer's page list shows them: "Page N" with a thumbnail 100
// pixels wide, all of the first page's shape.
class PageModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PageModel(QObject *parent = nullptr);

    // Makes the thumbnails now; the pages are not kept.
    void setPages(const QList<TemplatePage *> &pages);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QPixmap> thumbnails;
};

} // namespace CVReportView

#endif
