#ifndef CVURLRECTGRAPHICSITEM_H
#define CVURLRECTGRAPHICSITEM_H

#include "cvurlitem.h"

#include <QGraphicsRectItem>

// A rectangle (a bar) that carries a URL.
class CVUrlRectGraphicsItem : public CVUrlItem, public QGraphicsRectItem
{
    Q_OBJECT

public:
    explicit CVUrlRectGraphicsItem(const QRectF &rect, QGraphicsItem *parent = nullptr,
                                   QGraphicsScene *scene = nullptr);

protected:
    QGraphicsItem *linkGraphicsItem() override { return this; }
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};

#endif // CVURLRECTGRAPHICSITEM_H
