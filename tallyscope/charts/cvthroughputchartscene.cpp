#include "cvthroughputchartscene.h"

#include "chartgeometry_p.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLocale>

#include <cmath>

namespace {

const qint64 secondsPerDay = 86400;
const QColor selectionColor(55, 77, 224);

double secondsOf(const QDateTime &time)
{
    return double(time.toSecsSinceEpoch());
}

CVLineChartGraphicsItem::XTick tickAt(const QDateTime &time, const QString &label)
{
    return CVLineChartGraphicsItem::XTick{ secondsOf(time), label };
}

// The first time at or after `time` whose seconds since the epoch are a multiple of a day.
QDateTime nextDayBoundary(const QDateTime &time)
{
    const qint64 seconds = time.toSecsSinceEpoch();
    qint64 days = seconds / secondsPerDay;
    if (seconds % secondsPerDay > 0)
        ++days;
    return time.addSecs(days * secondsPerDay - seconds);
}

QDateTime toWholeMinute(const QDateTime &time)
{
    QDateTime cut = time;
    cut.setTime(QTime(time.time().hour(), time.time().minute()));
    return cut;
}

} // namespace

CVThroughputChartScene::CVThroughputChartScene(QGraphicsItem *parent, QGraphicsScene *scene)
    : CVLineChartGraphicsItem(parent, scene)
    , selectionRect(nullptr)
    , axisMode(0)
{
}

void CVThroughputChartScene::buildTimeAxisTicks(const QDateTime &from, const QDateTime &to,
                                                unsigned int mode)
{
    origin = from;
    axisMode = int(mode);
    if (!from.isValid()) {
        setXRangeWithTicks(0, 0, QList<XTick>(), 0);
        return;
    }
    QDateTime end;
    int subTicks = 0;
    QList<XTick> ticks;

    switch (mode) {
    case AutomaticAxis: {
        const qint64 seconds = from.secsTo(to);
        const qint64 days = seconds / secondsPerDay;
        const qint64 hours = seconds / 3600;
        end = to;
        subTicks = 1;
        if (days < 2 && hours < 3) {
            QDateTime t = toWholeMinute(from);
            const int minute = t.time().minute();
            if (minute % 10 != 0)
                t = t.addSecs((10 - minute % 10) * 60);
            const qint64 count = seconds / 600;
            for (qint64 k = 0; k <= count; ++k) {
                const QDateTime tick = t.addSecs(k * 600);
                ticks.append(tickAt(tick, tick.toString(QStringLiteral("hh:mm"))));
            }
        } else if (days < 2) {
            const qint64 step = hours < 13 ? 3600 : 7200;
            QDateTime t = from;
            t.setTime(QTime(from.time().hour(), 0));
            if (t < from)
                t = t.addSecs(3600);
            for (; t <= to; t = t.addSecs(step))
                ticks.append(tickAt(t, t.toString(QStringLiteral("hh:mm"))));
        } else if (days <= 10) {
            const QDateTime first = nextDayBoundary(from);
            for (qint64 k = 0; k <= days + 1; ++k) {
                const QDateTime tick = first.addSecs(k * secondsPerDay);
                ticks.append(tickAt(tick, tick.toString(QStringLiteral("ddd"))));
            }
            subTicks = days < 6 ? 11 : 1;
        } else {
            qint64 stepDays = days <= 128 ? 7 : 14;
            subTicks = days <= 61 ? 6 : 0;
            // Centuries of data still get a readable number of ticks.
            const qint64 count = (days + 1) / stepDays + 1;
            if (count > CVChart::MaxTimeTicks)
                stepDays *= (count + CVChart::MaxTimeTicks - 1) / CVChart::MaxTimeTicks;
            const QDateTime first = nextDayBoundary(from);
            for (qint64 k = 0; k * stepDays <= days + 1; ++k) {
                const QDateTime tick = first.addSecs(k * stepDays * secondsPerDay);
                ticks.append(tickAt(tick, tick.toString(QStringLiteral("MM-dd"))));
            }
        }
        break;
    }
    case DayAxis:
        for (int hour = 0; hour <= 24; hour += 2)
            ticks.append(tickAt(from.addSecs(hour * 3600),
                                QString::number(hour) + QStringLiteral(":00")));
        end = from.addDays(1);
        subTicks = 1;
        break;
    case WeekAxis:
        for (int day = 0; day <= 7; ++day) {
            const QDateTime tick = from.addDays(day);
            ticks.append(tickAt(tick, tick.toString(QStringLiteral("ddd"))));
        }
        end = from.addDays(7);
        subTicks = 1;
        break;
    case MonthAxis: {
        QDateTime monday = from;
        while (monday.date().dayOfWeek() != Qt::Monday)
            monday = monday.addDays(-1);
        auto inOriginMonth = [&](const QDateTime &t) {
            return t.date().year() == from.date().year()
                && t.date().month() == from.date().month();
        };
        ticks.append(tickAt(monday, QString::number(monday.date().day())));
        while (monday <= from || inOriginMonth(monday)) {
            monday = monday.addDays(7);
            ticks.append(tickAt(monday, QString::number(monday.date().day())));
        }
        end = from.addMonths(1);
        subTicks = 6;
        break;
    }
    case QuarterAxis:
    case HalfYearAxis:
    case YearAxis: {
        const int months = mode == QuarterAxis ? 3 : mode == HalfYearAxis ? 6 : 12;
        for (int month = 0; month <= months; ++month) {
            const QDateTime tick = from.addMonths(month);
            ticks.append(tickAt(tick, tick.toString(QStringLiteral("MMM"))));
        }
        end = from.addMonths(months);
        subTicks = mode == QuarterAxis ? 3 : 1;
        break;
    }
    default:
        break;
    }

    // Without an end (an unknown mode) the range is empty and the chart shows no data.
    setXRangeWithTicks(secondsOf(from), end.isValid() ? secondsOf(end) : secondsOf(from),
                       ticks, subTicks);
}

QString CVThroughputChartScene::formatPrimaryValue(double value) const
{
    const double scale = primaryYMaximum() == 0
        ? 1.0 : cvUnitPrefix(primaryYMaximum(), unitFlags(false)).scale;
    return QLocale().toString(value * scale, 'f', 1);
}

QString CVThroughputChartScene::formatSecondaryValue(double value) const
{
    const double scale = secondaryYMaximum() == 0
        ? 1.0 : cvUnitPrefix(secondaryYMaximum(), unitFlags(true)).scale;
    return QLocale().toString(value * scale, 'f', 1);
}

QString CVThroughputChartScene::hoverXText(double x) const
{
    const QDateTime time = origin.addSecs(qint64(xUnitsAt(x)));
    return time.toString(axisMode != DayAxis ? QStringLiteral("yyyy-MM-dd hh:mm:ss")
                                             : QStringLiteral("hh:mm:ss"));
}

void CVThroughputChartScene::endSelection()
{
    delete selectionRect;
    selectionRect = nullptr;
    setAcceptHoverEvents(true);
}

void CVThroughputChartScene::generate(bool withLinks)
{
    // The rebuild deletes every child; a drag in progress ends here rather than keep a
    // pointer to its deleted rubber band.
    if (selectionRect)
        endSelection();
    CVLineChartGraphicsItem::generate(withLinks);
}

void CVThroughputChartScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool taken = event->button() == Qt::MiddleButton
        || (event->button() == Qt::LeftButton
            && (modifiers == Qt::ShiftModifier || modifiers == Qt::ControlModifier));
    if (!taken) {
        CVLineChartGraphicsItem::mousePressEvent(event);
        return;
    }
    setAcceptHoverEvents(false);
    hoverMarker()->hide();
    const double seconds = snapToFiveMinutes(xUnitsAt(event->pos().x()));

    if (modifiers == Qt::ShiftModifier) {
        delete selectionRect;
        selectionRect = new QGraphicsRectItem(this);
        selectionRect->setZValue(200);
        selectionRect->setPen(QPen(selectionColor));
        QColor fill = selectionColor;
        fill.setAlpha(64);
        selectionRect->setBrush(fill);
        selectionRect->setRect(event->pos().x(), plotArea().top(), 0, plotArea().height());
    } else {
        const QDateTime time = origin.addSecs(qint64(seconds));
        emit peakAnalysisRequested(time, time);
    }
    event->accept();
}

void CVThroughputChartScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!selectionRect) {
        CVLineChartGraphicsItem::mouseMoveEvent(event);
        return;
    }
    const double seconds = snapToFiveMinutes(xUnitsAt(event->pos().x()));
    QRectF band = selectionRect->rect();
    band.setRight(chartXOf(seconds));
    selectionRect->setRect(band);
    event->accept();
}

void CVThroughputChartScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!selectionRect) {
        CVLineChartGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    const QRectF band = selectionRect->rect();
    double a = xUnitsAt(band.left());
    double b = xUnitsAt(band.right());
    if (b < a)
        qSwap(a, b);
    const QDateTime from = toWholeMinute(origin.addSecs(qint64(a)));
    const QDateTime to = toWholeMinute(origin.addSecs(qint64(b)));
    emit changedDateInterval(from, to);

    delete selectionRect;
    selectionRect = nullptr;
    if (scene())
        scene()->update();
    event->accept();
    setAcceptHoverEvents(true);
}
