#ifndef CHARTTEST_H
#define CHARTTEST_H

// Helpers the chart tests share: running the queued rebuilds, finding child items, checking
// that geometry holds no NaN or infinity, painting a scene, and clicking through a scene.

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <cmath>

namespace ChartTest {

// Runs every queued call, rebuilds included.
inline void runQueued()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

inline QList<QGraphicsItem *> descendants(const QGraphicsItem *item)
{
    QList<QGraphicsItem *> all;
    for (QGraphicsItem *child : item->childItems()) {
        all.append(child);
        all += descendants(child);
    }
    return all;
}

template <class T>
QList<T *> descendantsOfType(const QGraphicsItem *item)
{
    QList<T *> found;
    for (QGraphicsItem *child : descendants(item)) {
        if (T *typed = qgraphicsitem_cast<T *>(child))
            found.append(typed);
    }
    return found;
}

// The texts of all simple text items and text items below item.
inline QStringList texts(const QGraphicsItem *item)
{
    QStringList all;
    for (QGraphicsItem *child : descendants(item)) {
        if (auto *simple = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(child))
            all.append(simple->text());
        else if (auto *rich = qgraphicsitem_cast<QGraphicsTextItem *>(child))
            all.append(rich->toPlainText());
    }
    return all;
}

inline QGraphicsSimpleTextItem *textItem(const QGraphicsItem *item, const QString &text)
{
    for (QGraphicsSimpleTextItem *simple : descendantsOfType<QGraphicsSimpleTextItem>(item)) {
        if (simple->text() == text)
            return simple;
    }
    return nullptr;
}

inline bool finite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

inline bool finite(const QTransform &t)
{
    const qreal values[] = { t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(),
                             t.m31(), t.m32(), t.m33() };
    for (qreal v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// Empty when every item below root has finite geometry, else a description of the first that
// has not.
inline QString badGeometry(const QGraphicsItem *root)
{
    for (QGraphicsItem *item : descendants(root)) {
        const bool ok = std::isfinite(item->pos().x()) && std::isfinite(item->pos().y())
            && finite(item->boundingRect()) && finite(item->transform())
            && finite(item->sceneTransform()) && std::isfinite(item->rotation());
        if (!ok) {
            return QStringLiteral("item of type %1 at (%2, %3), bounds %4 x %5")
                .arg(item->type()).arg(item->pos().x()).arg(item->pos().y())
                .arg(item->boundingRect().width()).arg(item->boundingRect().height());
        }
    }
    return QString();
}

inline QImage paintScene(QGraphicsScene &scene, const QSize &size = QSize())
{
    const QSize imageSize = size.isValid() ? size : scene.sceneRect().size().toSize();
    QImage image(imageSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter);
    return image;
}

inline int countPixels(const QImage &image, const QColor &color)
{
    int count = 0;
    const QRgb wanted = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) == (wanted & 0xffffff))
                ++count;
        }
    }
    return count;
}

inline int countNonWhite(const QImage &image)
{
    return image.width() * image.height() - countPixels(image, Qt::white);
}

// Sends a press and a release through the scene, as a view would; the release may happen
// elsewhere (a drag).
inline void click(QGraphicsScene &scene, const QPointF &pressAt, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QPointF &releaseAt = QPointF(-1, -1))
{
    const QPointF releasePos = releaseAt == QPointF(-1, -1) ? pressAt : releaseAt;
    auto send = [&](QEvent::Type type, const QPointF &at, Qt::MouseButtons held) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setScreenPos(at.toPoint());
        event.setButtonDownScenePos(button, pressAt);
        event.setButtonDownScreenPos(button, pressAt.toPoint());
        event.setButton(button);
        event.setButtons(held);
        event.setModifiers(modifiers);
        QCoreApplication::sendEvent(&scene, &event);
    };
    send(QEvent::GraphicsSceneMousePress, pressAt, button);
    send(QEvent::GraphicsSceneMouseRelease, releasePos, Qt::NoButton);
}

} // namespace ChartTest

#endif // CHARTTEST_H
