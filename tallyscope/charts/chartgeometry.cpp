#include "chartgeometry_p.h"

#include "cvurlitem.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QTextDocument>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace CVChart {

double boundedStep(double span, double step, int limit)
{
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(span) || limit < 1)
        return 0.0;
    const double count = span / step;
    if (!(count > limit))
        return step;
    const double widened = step * std::ceil(count / limit);
    return std::isfinite(widened) ? widened : span / limit;
}

QVector<double> boundedTicks(double first, double last, double step, int limit)
{
    QVector<double> ticks;
    if (!std::isfinite(first) || !std::isfinite(last) || last < first)
        return ticks;
    const double s = boundedStep(last - first, step, limit);
    if (s <= 0.0)
        return ticks;
    // Multiples rather than a running sum: no drift, and a step too small to change a large
    // value cannot stall the loop.
    const double tolerance = s * 1e-9;
    for (int i = 0; i <= limit; ++i) {
        const double t = first + i * s;
        if (t > last + tolerance)
            break;
        ticks.append(t);
    }
    return ticks;
}

double niceStep(double a, double base)
{
    if (!(a > 0.0) || !std::isfinite(a))
        return 0.0;
    const double exponent = base == 10.0 ? std::log10(a) : std::log(a) / std::log(base);
    const double power = std::pow(base, std::floor(exponent));
    if (5 * power <= a)
        return 5 * power;
    if (2.5 * power <= a)
        return 2.5 * power;
    return power;
}

QPen chartPen(const QColor &color, Qt::PenStyle style)
{
    return QPen(QBrush(color), 1, style, Qt::SquareCap, Qt::BevelJoin);
}

qreal rotatedHeight(qreal width, qreal height, qreal angle)
{
    return QTransform().rotate(angle).mapRect(QRectF(0, 0, width, height)).height();
}

void endTextAt(QGraphicsItem *item, qreal textWidth, const QPointF &anchor, qreal angle)
{
    // The text starts one text width back along its turned baseline.
    const qreal radians = qDegreesToRadians(angle);
    item->setRotation(angle);
    item->setPos(anchor - QPointF(textWidth * std::cos(radians), textWidth * std::sin(radians)));
}

QGraphicsLineItem *addLine(QGraphicsItem *parent, const QLineF &line, const QPen &pen, qreal z)
{
    auto *item = new QGraphicsLineItem(line, parent);
    item->setPen(pen);
    item->setZValue(z);
    return item;
}

QGraphicsRectItem *addBand(QGraphicsItem *parent, const QRectF &rect, const QBrush &brush,
                           qreal z)
{
    auto *item = new QGraphicsRectItem(rect, parent);
    item->setPen(Qt::NoPen);
    item->setBrush(brush);
    item->setZValue(z);
    return item;
}

QGraphicsSimpleTextItem *addLabel(QGraphicsItem *parent, const QString &text, const QFont &font,
                                  const QBrush &brush, const QPointF &pos, qreal z)
{
    auto *item = new QGraphicsSimpleTextItem(text, parent);
    item->setFont(font);
    item->setBrush(brush);
    item->setPos(pos);
    item->setZValue(z);
    return item;
}

QGraphicsTextItem *addCaption(QGraphicsItem *parent, const QString &caption, const QFont &font,
                              const QColor &color, qreal textWidth, bool zeroMargin)
{
    auto *item = new QGraphicsTextItem(parent);
    item->setFont(font);
    item->setDefaultTextColor(color);
    if (zeroMargin)
        item->document()->setDocumentMargin(0);
    item->setTextWidth(textWidth);
    item->setHtml(QStringLiteral("<p align=\"center\">%1</p>").arg(caption.toHtmlEscaped()));
    return item;
}

QString axisCaption(const QString &label, const QString &prefix, const QString &unit)
{
    if (label.isEmpty())
        return prefix + unit;
    if (prefix.isEmpty() && unit.isEmpty())
        return label;
    return QCoreApplication::translate("CVChartGraphicsItem", "%1 (%2%3)")
        .arg(label, prefix, unit);
}

bool legendFramed(const QPen &border, const QBrush &background)
{
    return border.style() != Qt::NoPen || background.style() != Qt::NoBrush;
}

QGraphicsPathItem *addLegendFrame(QGraphicsItem *parent, const QRectF &rect, const QPen &border,
                                  const QBrush &background)
{
    QPainterPath path;
    path.addRoundedRect(rect, 10, 10);
    auto *item = new QGraphicsPathItem(path, parent);
    item->setPen(border);
    item->setBrush(background);
    return item;
}

QGraphicsRectItem *addLegendSwatch(QGraphicsItem *parent, const QRectF &square,
                                   const QColor &color, int fillAlpha)
{
    auto *item = new QGraphicsRectItem(square, parent);
    item->setPen(chartPen(color.darker(200)));
    QColor fill = color;
    fill.setAlpha(fillAlpha);
    item->setBrush(fill);
    return item;
}

QString elide(const QString &text, const QFontMetrics &metrics, int maxWidth, ElideMode mode)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= maxWidth)
        return text;
    const QString dots = QStringLiteral("...");
    const int dotsWidth = metrics.horizontalAdvance(dots);
    auto kept = [&](int count) {
        switch (mode) {
        case KeepStart:
            return text.left(count);
        case KeepEnd:
            return text.right(count);
        case KeepBothEnds:
            break;
        }
        return text.left((count + 1) / 2) + text.right(count / 2);
    };
    auto fits = [&](int count) {
        return metrics.horizontalAdvance(kept(count)) + dotsWidth < maxWidth;
    };
    // The widths grow with the count, so the longest piece that fits is found by bisection.
    int low = 1;
    int high = text.size() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    switch (mode) {
    case KeepStart:
        return kept(low) + dots;
    case KeepEnd:
        return dots + kept(low);
    case KeepBothEnds:
        break;
    }
    return text.left((low + 1) / 2) + dots + text.right(low / 2);
}

void connectLinkItem(CVUrlItem *item, QObject *chart)
{
    QObject::connect(item, SIGNAL(linkActivated(QString)), chart, SIGNAL(linkClicked(QString)));
    QObject::connect(item, SIGNAL(openLinkInNewTab(QString)), chart,
                     SIGNAL(openLinkInNewTab(QString)));
    QObject::connect(item, SIGNAL(contextMenuRequest(QString,QPoint)), chart,
                     SIGNAL(linkContextMenuRequest(QString,QPoint)));
}

QString fillPattern(const QString &pattern, const QStringList &texts)
{
    QString result;
    result.reserve(pattern.size() + 32);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        int next = i + 1;
        if (c == QLatin1Char('%') && next < pattern.size() && pattern.at(next) == QLatin1Char('L'))
            ++next;
        if (c == QLatin1Char('%') && next < pattern.size() && pattern.at(next) >= QLatin1Char('1')
            && pattern.at(next) <= QLatin1Char('9')) {
            const int index = pattern.at(next).unicode() - '1';
            if (index < texts.size()) {
                result += texts.at(index);
                i = next;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal)
                                     : text;
}

} // namespace CVChart
