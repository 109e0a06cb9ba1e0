#ifndef CVGRAPHICSLINKITEM_H
#define CVGRAPHICSLINKITEM_H

#include "cvurlitem.h"

#include <QBrush>
#include <QGraphicsSimpleTextItem>

// A text that is drawn in the link colour while it carries a URL, and in the brush its creator
// gave it otherwise.
class CVGraphicsLinkItem : public CVUrlItem, public QGraphicsSimpleTextItem
{
    Q_OBJECT

public:
    CVGraphicsLinkItem(const QString &url, const QString &text, QGraphicsItem *parent = nullptr,
                       QGraphicsScene *scene = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

protected:
    QGraphicsItem *linkGraphicsItem() override { return this; }
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QBrush plainBrush;
    bool showingLink = false;
};

#endif // CVGRAPHICSLINKITEM_H
