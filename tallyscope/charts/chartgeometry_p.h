#ifndef CHARTGEOMETRY_P_H
#define CHARTGEOMETRY_P_H

// Drawing helpers that every chart item of this folder shares.

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QString>
#include <QVector>

class CVUrlItem;
class QFontMetrics;
class QObject;
class QGraphicsItem;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QGraphicsTextItem;
class QLineF;
class QPointF;
class QRectF;

namespace CVChart {

// Upper bounds that keep a broken or extreme range from producing unreadable or endless axes.
enum { MaxAxisTicks = 100, MaxTimeTicks = 1000, MaxMinorTicks = 1000 };

// first, first + step, ... up to last. A step that is not a positive finite number gives no
// ticks; a step too small for the range is widened by a whole factor so that at most `limit`
// ticks result.
QVector<double> boundedTicks(double first, double last, double step, int limit = MaxAxisTicks);

// The step widened by a whole factor so that `span` holds at most `limit` steps; 0 when the
// step is not a positive finite number.
double boundedStep(double span, double step, int limit);

// 5, 2.5 or 1 times the largest power of base that keeps the step at or below a; 0 when a is
// not a positive finite number.
double niceStep(double a, double base);

// A pen of width 1 with a square cap and a bevel join, the form of every chart pen.
QPen chartPen(const QColor &color, Qt::PenStyle style = Qt::SolidLine);

// Height of the bounding box of a width x height rectangle turned by angle degrees.
qreal rotatedHeight(qreal width, qreal height, qreal angle);

// Places a text item at anchor, turned by angle degrees and moved back along its baseline by
// its width, so that the text ends at the anchor.
void endTextAt(QGraphicsItem *item, qreal textWidth, const QPointF &anchor, qreal angle);

QGraphicsLineItem *addLine(QGraphicsItem *parent, const QLineF &line, const QPen &pen,
                           qreal z = 0);
QGraphicsRectItem *addBand(QGraphicsItem *parent, const QRectF &rect, const QBrush &brush,
                           qreal z = 1);
QGraphicsSimpleTextItem *addLabel(QGraphicsItem *parent, const QString &text, const QFont &font,
                                  const QBrush &brush, const QPointF &pos, qreal z = 0);

// A centred rich-text caption; the caption is plain text and is escaped.
QGraphicsTextItem *addCaption(QGraphicsItem *parent, const QString &caption, const QFont &font,
                              const QColor &color, qreal textWidth, bool zeroMargin);

// "label (prefix unit)", or the parts that exist.
QString axisCaption(const QString &label, const QString &prefix, const QString &unit);

bool legendFramed(const QPen &border, const QBrush &background);
QGraphicsPathItem *addLegendFrame(QGraphicsItem *parent, const QRectF &rect, const QPen &border,
                                  const QBrush &background);
// The coloured square of a legend entry whose text starts at top; side is half a text height.
QGraphicsRectItem *addLegendSwatch(QGraphicsItem *parent, const QRectF &square,
                                   const QColor &color, int fillAlpha = 255);

enum ElideMode { KeepStart = 1, KeepEnd = 2, KeepBothEnds = 3 };

// The text shortened with "..." so that its width stays below maxWidth; it keeps at least one
// character. A text that fits (width <= maxWidth) comes back unchanged.
QString elide(const QString &text, const QFontMetrics &metrics, int maxWidth, ElideMode mode);

// Passes the link signals of a clickable part on to the chart's signals of the same meaning:
// linkClicked(QString), openLinkInNewTab(QString), linkContextMenuRequest(QString,QPoint).
void connectLinkItem(CVUrlItem *item, QObject *chart);

// Fills %1 ... %9 (also written %L1 ...) of a translated pattern with the texts in one pass,
// so that a text holding "%2" is never filled in itself. Numbers are passed preformatted.
QString fillPattern(const QString &pattern, const QStringList &texts);

// A tool tip made of data text: Qt would render markup-like text as rich text, so such text is
// escaped first.
QString plainToolTip(const QString &text);

} // namespace CVChart

#endif // CHARTGEOMETRY_P_H
