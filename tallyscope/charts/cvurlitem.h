#ifndef CVURLITEM_H
#define CVURLITEM_H

#include <QObject>
#include <QPoint>
#include <QString>

class QGraphicsItem;
class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneMouseEvent;

// The link behaviour of the clickable chart items: a URL, the pointing-hand cursor while one is
// set, and clicks turned into signals. Without a URL the item is inert and its events pass on to
// what lies below.
class CVUrlItem : public QObject
{
    Q_OBJECT

public:
    QString url() const { return linkUrl; }
    void setUrl(const QString &url);

signals:
    void contextMenuRequest(const QString &url, const QPoint &screenPos);
    void linkActivated();
    void linkActivated(const QString &url);
    void openLinkInNewTab(const QString &url);

protected:
    CVUrlItem();

    // The graphics item that this object is (the derived object itself).
    virtual QGraphicsItem *linkGraphicsItem() = 0;

    void handleContextMenuEvent(QGraphicsSceneContextMenuEvent *event);
    void handleMousePressEvent(QGraphicsSceneMouseEvent *event);
    void handleMouseReleaseEvent(QGraphicsSceneMouseEvent *event);

private:
    QString linkUrl;
};

#endif // CVURLITEM_H
