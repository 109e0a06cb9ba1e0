#include "page.h"

#include <QGraphicsGridLayout>
#include <QGraphicsLineItem>
#include <QGraphicsWidget>
#include <QKeyEvent>
#include <QPen>
#include <QPolygonF>
#include <QTextStream>

#include <cstdio>

namespace CVReportView {

namespace {

QString indentText(int indent)
{
    return QString(indent, QLatin1Char(' '));
}

void writeGeometry(QTextStream &out, const QString &indent, const QRectF &rect)
{
    out << indent << "Position: " << rect.x() << ", " << rect.y() << " "
        << "Size: " << rect.width() << "x" << rect.height() << endl;
}

QPolygonF closedPolygon(const QPolygonF &corners)
{
    QPolygonF polygon = corners;
    if (!polygon.isEmpty() && polygon.first() != polygon.last())
        polygon << polygon.first();
    return polygon;
}

// Draws the polygon point to point and keeps the lines for the next clear.
void outline(QGraphicsScene *scene, const QPolygonF &polygon, const QColor &color,
             QList<QGraphicsItem *> *items)
{
    const QPen pen(color, 0);
    for (int i = 0; i + 1 < polygon.size(); ++i)
        items->append(scene->addLine(QLineF(polygon.at(i), polygon.at(i + 1)), pen));
}

} // namespace

void Page::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier)) {
        dumpDebugInfo();
        event->accept();
    }
    QGraphicsScene::keyReleaseEvent(event);
}

void Page::clearDebugItems()
{
    qDeleteAll(debugItems);
    debugItems.clear();
}

void Page::dumpDebugInfo()
{
    clearDebugItems();
    QTextStream standardOutput(stdout, QIODevice::ReadWrite);
    QTextStream &out = debugOutput ? *debugOutput : standardOutput;
    out << "RED   - Graphics items" << endl;
    out << "BLUE  - Layout items" << endl;
    out << "GREEN - Layouts" << endl;
    out << endl;
    out << "=== Item Hierarchy ===" << endl;
    dumpItem(rootWidget, 0, out);
    out << "=== Layout Hierarchy ===" << endl;
    dumpGridLayout(static_cast<QGraphicsGridLayout *>(rootWidget->layout()), 0, out);
}

void Page::dumpItem(QGraphicsItem *item, int indent, QTextStream &out)
{
    const QString in = indentText(indent);
    out << in << "Graphics item: " << static_cast<const void *>(item)
        << " line: " << itemLines.value(item, 0) + 1 << endl;
    const QRectF bounds = item->boundingRect();
    writeGeometry(out, in, bounds);
    outline(this, closedPolygon(item->mapToScene(bounds)), Qt::red, &debugItems);
    const QList<QGraphicsItem *> children = item->childItems();
    for (QGraphicsItem *child : children)
        dumpItem(child, indent + 2, out);
}

void Page::dumpLayoutItem(QGraphicsLayoutItem *item, int indent, QTextStream &out)
{
    const QString in = indentText(indent);
    out << in << "LayoutItem: " << static_cast<const void *>(item) << endl;
    const QRectF geometry = item->geometry();
    writeGeometry(out, in, geometry);
    outline(this, closedPolygon(QPolygonF(geometry.translated(rootWidget->geometry().topLeft()))),
            Qt::blue, &debugItems);
}

void Page::dumpGridLayout(QGraphicsGridLayout *layout, int indent, QTextStream &out)
{
    const QString in = indentText(indent);
    out << in << "GridLayout: " << static_cast<const void *>(layout)
        << " parent item: " << static_cast<const void *>(layout->parentLayoutItem()) << endl;
    const QRectF geometry = layout->geometry();
    writeGeometry(out, in, geometry);
    outline(this, closedPolygon(QPolygonF(geometry.translated(rootWidget->geometry().topLeft()))),
            Qt::green, &debugItems);
    for (int r = 0; r < layout->rowCount(); ++r) {
        for (int c = 0; c < layout->columnCount(); ++c) {
            QGraphicsLayoutItem *cell = layout->itemAt(r, c);
            out << in << "Child Item at row " << r << ", col " << c << ": "
                << static_cast<const void *>(cell) << endl;
            if (!cell)
                continue;
            if (cell->isLayout())
                dumpGridLayout(static_cast<QGraphicsGridLayout *>(cell), indent + 2, out);
            else
                dumpLayoutItem(cell, indent + 2, out);
        }
    }
}

} // namespace CVReportView

