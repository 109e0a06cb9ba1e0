#ifndef CVURLPATHGRAPHICSITEM_H
#define CVURLPATHGRAPHICSITEM_H

#include "cvurlitem.h"

#include <QGraphicsPathItem>

// A path (a pie slice) that carries a URL.
class CVUrlPathGraphicsItem : public CVUrlItem, public QGraphicsPathItem
{
    Q_OBJECT

public:
    explicit CVUrlPathGraphicsItem(const QPainterPath &path, QGraphicsItem *parent = nullptr,
                                   QGraphicsScene *scene = nullptr);

protected:
    QGraphicsItem *linkGraphicsItem() override { return this; }
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};

#endif // CVURLPATHGRAPHICSITEM_H
