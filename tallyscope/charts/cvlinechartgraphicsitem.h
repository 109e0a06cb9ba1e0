#ifndef CVLINECHARTGRAPHICSITEM_H
#define CVLINECHARTGRAPHICSITEM_H

#include "cvchartgraphicsitem.h"
#include "cvformatvalue.h"

#include <QPainterPath>
#include <QPointF>
#include <QVector>

class QFontMetrics;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QGraphicsTextItem;

// Series of (x, y) points drawn as lines or stacked areas over a shared x axis, with a primary
// y axis on the left and an optional secondary one on the right, guide lines, a legend below
// the plot and a hover marker that shows the values at the pointer.
//
// Filling: create DataSets for the chart (they join it at once), set their points and their
// maximum, minimum and sortValue, then the axes (setXRange or setXRangeWithTicks, setYAxis).
class CVLineChartGraphicsItem : public CVChartGraphicsItem
{
    Q_OBJECT

public:
    class DataSet
    {
    public:
        DataSet(const QColor &color, const QString &title,
                CVLineChartGraphicsItem *chart = nullptr, bool secondaryAxis = false);
        // Leaves its chart.
        ~DataSet();

        // Grows the points with (0, 0) up to index, then sets point index. A NaN y is a gap.
        void setPoint(int index, double x, double y);

        CVLineChartGraphicsItem *chart;
        QVector<QPointF> points;
        QString title;
        QColor color;
        // Kept by whoever fills the series: the largest and smallest y (a minimum above the
        // maximum means no data) and the key of the series order.
        double maximum;
        double minimum;
        double sortValue;

    private:
        Q_DISABLE_COPY(DataSet)
    };

    struct XTick
    {
        double position;
        QString label;
    };
    struct Guide
    {
        QString label;
        double value;
    };
    struct GuideCurve
    {
        QString label;
        QList<QPointF> points;
    };

    enum { Type = UserType + 1 };

    explicit CVLineChartGraphicsItem(QGraphicsItem *parent = nullptr,
                                     QGraphicsScene *scene = nullptr);
    ~CVLineChartGraphicsItem() override;

    int pageCount() const override;
    int currentPage() const override;
    bool isEmpty() const override;
    void setHoverMarkerVisible(bool visible) override;
    bool isHoverMarkerVisible() const override;
    QString unit() const override;
    int type() const override;
    virtual void addDataSet(DataSet *dataSet, bool secondaryAxis);
    virtual QString secondaryUnit() const;
    void setGeometry(const QRectF &rect) override;
    virtual QString formatXValue(double value) const;
    virtual QString formatPrimaryValue(double value) const;
    virtual QString formatSecondaryValue(double value) const;

    void removeDataSet(DataSet *dataSet);
    int dataSetCount() const;
    void clearDataSets();
    // Keeps the first maxItems series of each axis in sort order and folds the rest into one
    // "Others" series.
    void groupOthers(int maxItems, const QColor &othersColor);

    void setXRange(double min, double max, double step, int subTicks);
    void setXRangeWithTicks(double min, double max, const QList<XTick> &ticks, int subTicks);
    void setPrimaryYRange(double min, double max, double step, int subTicks);
    void setSecondaryYRange(double min, double max, double step, int subTicks);
    // Chooses a round axis maximum and step for maximum and builds the axis caption; a NaN
    // maximum leaves the axis unset.
    void setYAxis(double maximum, const QString &label, bool secondary);

    void addGuide(const QString &label, double value, int axis);
    void addGuideCurve(const QString &label, const QList<QPointF> &points, int axis);

    void setUnit(const QString &unit);
    void setSecondaryUnit(const QString &unit);
    void setBase2(bool base2);
    void setSecondaryBase2(bool base2);
    void setSortOrder(int order);
    void setShowMaxMin(bool show);
    void setXLabel(const QString &label);
    void setLineWidth(int width);
    void setHoverMarkerEnabled(bool enabled);

    ValueFormatFlags unitFlags(bool secondary) const;
    QString legendText(const DataSet *dataSet, const QFontMetrics *metrics,
                       double maxWidth) const;
    double legendColumnWidth(const QFontMetrics &metrics, const QList<DataSet *> &list) const;
    QPainterPath dataSetPath(const DataSet *dataSet) const;

    const QList<DataSet *> &primaryDataSets() const { return primary; }
    const QList<DataSet *> &secondaryDataSets() const { return secondary; }
    QRectF plotArea() const { return plot; }
    double xMinimum() const { return xMin; }
    double xMaximum() const { return xMax; }
    double xTickStep() const { return xStep; }
    int xSubTickCount() const { return xSubTicks; }
    const QList<XTick> &xTicks() const { return explicitXTicks; }
    double primaryYMinimum() const { return primaryYMin; }
    double primaryYMaximum() const { return primaryYMax; }
    double primaryYTickStep() const { return primaryYStep; }
    double secondaryYMaximum() const { return secondaryYMax; }
    double secondaryYTickStep() const { return secondaryYStep; }
    QString primaryYLabel() const { return primaryCaption; }
    QString secondaryYLabel() const { return secondaryCaption; }
    const QList<QGraphicsSimpleTextItem *> &primaryLegendItems() const { return primaryLegend; }
    const QList<QGraphicsSimpleTextItem *> &secondaryLegendItems() const
    {
        return secondaryLegend;
    }
    QGraphicsLineItem *hoverMarker() const { return marker; }
    int sortOrder() const { return seriesOrder; }
    int lineWidth() const { return penWidth; }
    bool showMaxMin() const { return maxMinShown; }

    using CVChartGraphicsItem::generate;
    using CVChartGraphicsItem::setCurrentPage;

public slots:
    void setCurrentPage(int page, bool regenerate) override;
    void generate(bool withLinks) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    virtual QString hoverXText(double x) const;

    void updateHover(const QPointF &pos, Qt::KeyboardModifiers modifiers);
    // Seconds (x units) at a chart x, rounded half up; the five-minute snap of Shift moves.
    double xUnitsAt(double chartX) const;
    static double snapToFiveMinutes(double seconds);
    double chartXOf(double xUnits) const;

private:
    struct LegendLayout
    {
        double primaryWidth = 1;
        double secondaryWidth = 1;
        int primaryColumns = 1;
        double primaryHeight = 0;
        double secondaryHeight = 0;
    };

    void buildHoverMarker();
    void storeYRange(bool secondary, double min, double max, double step, int subTicks);
    void sortDataSets();
    bool isSecondary(const DataSet *dataSet) const;
    CVUnitPrefix seriesPrefix(const DataSet *dataSet) const;
    void restoreLegendTexts();
    LegendLayout measureLegend() const;
    QVector<double> yTickValues(double min, double max, double step) const;
    int widestYLabel(bool secondary) const;
    void drawYAxes(const QTransform &primaryMap, const QTransform &secondaryMap);
    void drawGuides(const QList<Guide> &guides, const QTransform &map, bool secondary);
    void drawGuideCurves(const QList<GuideCurve> &curves, const QTransform &map,
                         QList<QGraphicsSimpleTextItem *> &placed);
    void drawXAxis(const QTransform &primaryMap);
    void drawSubTick(double x, const QTransform &map);
    void drawSeries(QGraphicsItem *container, const QTransform &primaryMap,
                    const QTransform &secondaryMap);
    void drawStackedAreas(QGraphicsItem *container, const QTransform &primaryMap);
    void drawOverMaximumMarks(QGraphicsItem *container, const QTransform &primaryMap);
    void drawLegend(const LegendLayout &layout);
    void drawLegendEntry(const DataSet *dataSet, const QPointF &pos, double textWidth,
                         const QFontMetrics &metrics, QList<QGraphicsSimpleTextItem *> &items);
    QList<XTick> labelledXTicks() const;
    QPainterPath pointsPath(const QVector<QPointF> &points) const;

    QGraphicsLineItem *marker;
    QGraphicsRectItem *markerBox;
    QGraphicsTextItem *markerText;
    QList<DataSet *> primary;
    QList<DataSet *> secondary;
    QRectF plot;
    double xMin;
    double xMax;
    double primaryYMin;
    double primaryYMax;
    double secondaryYMin;
    double secondaryYMax;
    double xStep;
    double primaryYStep;
    double secondaryYStep;
    int xSubTicks;
    int primaryYSubTicks;
    int secondaryYSubTicks;
    QString xCaption;
    QString primaryCaption;
    QString secondaryCaption;
    QList<XTick> explicitXTicks;
    QPointF lastHoverPos;
    QString primaryAxisUnit;
    QString secondaryAxisUnit;
    bool primaryAxisBase2;
    bool secondaryAxisBase2;
    QList<QGraphicsSimpleTextItem *> primaryLegend;
    QList<QGraphicsSimpleTextItem *> secondaryLegend;
    QList<Guide> primaryGuides;
    QList<GuideCurve> primaryGuideCurves;
    QList<Guide> secondaryGuides;
    QList<GuideCurve> secondaryGuideCurves;
    bool hoverMarkerEnabled;
    int seriesOrder;
    int penWidth;
    bool maxMinShown;
};

// Order of series by sortValue; with a NaN sortValue both give false.
bool cvDataSetSortLessThan(const CVLineChartGraphicsItem::DataSet *a,
                           const CVLineChartGraphicsItem::DataSet *b);
bool cvDataSetSortGreaterThan(const CVLineChartGraphicsItem::DataSet *a,
                              const CVLineChartGraphicsItem::DataSet *b);

#endif // CVLINECHARTGRAPHICSITEM_H
