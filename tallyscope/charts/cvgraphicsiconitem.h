#ifndef CVGRAPHICSICONITEM_H
#define CVGRAPHICSICONITEM_H

#include <QGraphicsPixmapItem>
#include <QIcon>
#include <QObject>

// A 32 x 32 icon that emits clicked() on a press of the left button alone.
class CVGraphicsIconItem : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    explicit CVGraphicsIconItem(const QIcon &icon, QGraphicsItem *parent = nullptr,
                                QGraphicsScene *scene = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
};

#endif // CVGRAPHICSICONITEM_H
