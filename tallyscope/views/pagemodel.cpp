/*
 * Renders each page of a finished run once into a white thumbnail 100 pixels wide and serves the
 * thumbnails as list rows, each labelled "Page N" for display with its pixmap as decoration.
 * setPages rebuilds the whole list inside a model reset, so views never see a half-built list, and
 * no page is held once it returns.
 */
#include "pagemodel.h"

#include "templatepage.h"

#include <QPainter>

namespace CVReportView {

PageModel::PageModel(QObject *parent) : QAbstractListModel(parent) {}

void PageModel::setPages(const QList<TemplatePage *> &pages)
{
    beginResetModel();
    thumbnails.clear();
    if (!pages.isEmpty()) {
        const QRectF first = pages.first()->sceneRect();
        // Every thumbnail takes the first page's aspect ratio; for example, a 200 by 300 scene
        // gives 100 * 300 / 200 = 150 pixels, and a scene of zero width gives 0.
        const qreal height = first.width() > 0 ? 100 * first.height() / first.width() : 0;
        const int pixels = int(height);
        for (TemplatePage *page : pages) {
            // qMax keeps the pixmap at least one pixel high when the computed height is 0.
            QPixmap thumbnail(100, qMax(pixels, 1));
            thumbnail.fill(Qt::white);
            // A chart still waiting for its rebuild would leave its place blank.
            page->settle();
            QPainter painter(&thumbnail);
            page->render(&painter, QRectF(0, 0, 100, pixels), QRectF(), Qt::KeepAspectRatio);
            // The frame is drawn after the page so it stays on top of it, with its right and
            // bottom edges on the last pixel row and column.
            painter.drawRect(0, 0, 99, int(height - 1));
            painter.end();
            thumbnails << thumbnail;
        }
    }
    endResetModel();
}

int PageModel::rowCount(const QModelIndex &) const
{
    return thumbnails.size();
}

QVariant PageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= thumbnails.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return tr("Page %1").arg(index.row() + 1);
    if (role == Qt::DecorationRole)
        return thumbnails.at(index.row());
    return QVariant();
}

QVariant PageModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

} // namespace CVReportView
