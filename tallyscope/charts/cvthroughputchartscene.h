#ifndef CVTHROUGHPUTCHARTSCENE_H
#define CVTHROUGHPUTCHARTSCENE_H

#include "cvlinechartgraphicsitem.h"

#include <QDateTime>

class QGraphicsRectItem;

// A line chart of traffic over time: x values are seconds since 1970-01-01 00:00:00 UTC, the
// x axis is built from a time interval, tick values carry no prefix (the axis caption does),
// and the mouse asks for a new interval (Shift-drag) or a peak analysis at one time (middle
// click, or Ctrl with the left button). Despite its name it is a chart item.
class CVThroughputChartScene : public CVLineChartGraphicsItem
{
    Q_OBJECT

public:
    enum TimeAxisMode { DayAxis = 0, WeekAxis = 1, MonthAxis = 2, QuarterAxis = 3,
                        HalfYearAxis = 4, YearAxis = 5, AutomaticAxis = 6 };

    explicit CVThroughputChartScene(QGraphicsItem *parent = nullptr,
                                    QGraphicsScene *scene = nullptr);

    // Sets the x range to the interval and labelled ticks whose spacing suits its length.
    void buildTimeAxisTicks(const QDateTime &from, const QDateTime &to, unsigned int mode);

    QDateTime timeOrigin() const { return origin; }
    int timeAxisMode() const { return axisMode; }
    bool isSelecting() const { return selectionRect != nullptr; }

    QString formatPrimaryValue(double value) const override;
    QString formatSecondaryValue(double value) const override;

    using CVLineChartGraphicsItem::generate;

public slots:
    void generate(bool withLinks) override;

signals:
    void changedDateInterval(const QDateTime &from, const QDateTime &to);
    void peakAnalysisRequested(const QDateTime &from, const QDateTime &to);

protected:
    QString hoverXText(double x) const override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void endSelection();

    QGraphicsRectItem *selectionRect;
    QDateTime origin;
    int axisMode;
};

#endif // CVTHROUGHPUTCHARTSCENE_H
