#ifndef CVBUBBLECHARTGRAPHICSITEM_H
#define CVBUBBLECHARTGRAPHICSITEM_H

#include "cvchartgraphicsitem.h"
#include "cvformatvalue.h"

// Bubbles on a linear x and y axis that both start at 0, each sized by its volume, with a
// legend of their labels. The axes widen with every bubble added.
//
// Filling: create the chart, set the axis labels and units, add the bubbles.
class CVBubbleChartGraphicsItem : public CVChartGraphicsItem
{
    Q_OBJECT

public:
    struct Bubble
    {
        QString label;
        double x = 0;     // values that are not finite numbers count as 0
        double y = 0;
        double volume = 0;
    };

    enum { Type = UserType + 4 };

    explicit CVBubbleChartGraphicsItem(QGraphicsItem *parent = nullptr,
                                       QGraphicsScene *scene = nullptr);

    int pageCount() const override;
    int currentPage() const override;
    bool isEmpty() const override;
    int type() const override;
    void setGeometry(const QRectF &rect) override;

    void addBubble(const Bubble &bubble);
    void setXAxisLabel(const QString &label);
    void setYAxisLabel(const QString &label);
    void setXUnit(const QString &unit, bool binaryPrefixes);
    void setYUnit(const QString &unit, bool binaryPrefixes);

    const QList<Bubble> &bubbles() const { return bubbleList; }
    QRectF plotArea() const { return plot; }
    double xMaximum() const { return xMax; }
    double yMaximum() const { return yMax; }
    double xStep() const { return xTickStep; }
    double yStep() const { return yTickStep; }
    double volumeMaximum() const { return volumeMax; }
    ValueFormatFlags xFlags() const { return xFormat; }
    ValueFormatFlags yFlags() const { return yFormat; }

    // The tick text of value on an axis whose maximum is reference: a plain number in the
    // axis's prefix, one decimal.
    static QString formatTickValue(double value, double reference, ValueFormatFlags flags);
    static double niceAxisStep(double value, ValueFormatFlags flags);

    using CVChartGraphicsItem::generate;
    using CVChartGraphicsItem::setCurrentPage;

public slots:
    void setCurrentPage(int page, bool regenerate) override;
    void generate(bool withLinks) override;

private:
    struct Legend
    {
        double columnWidth = 1;
        int columns = 1;
        double height = 0;
    };

    void updateScale(const Bubble &bubble);
    Legend measureLegend() const;
    void drawLegend(const Legend &legend, double y);

    QList<Bubble> bubbleList;
    QRectF plot;
    double xMax;
    double yMax;
    double volumeMax;
    double xTickStep;
    double yTickStep;
    ValueFormatFlags xFormat;
    ValueFormatFlags yFormat;
    QString xLabel;
    QString yLabel;
    QString xUnit;
    QString yUnit;
};

#endif // CVBUBBLECHARTGRAPHICSITEM_H
