#ifndef CVCHARTGRAPHICSITEM_H
#define CVCHARTGRAPHICSITEM_H

#include "simplelayoutgraphics.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPen>

// The abstract chart: styling shared by every chart kind, paging and search hooks, and the
// queued rebuild. A chart never draws inside a setter; changes call scheduleGenerate and the
// event loop rebuilds all child items once, however many changes came before.
class CVChartGraphicsItem : public QObject, public SimpleLayoutGraphics
{
    Q_OBJECT

public:
    enum ChartType { Lines = 0, StackedAreas = 1, StackedBars = 2, VerticalBars = 3,
                     HorizontalBars = 4 };
    enum LegendPosition { LegendRight = 0, LegendBottom = 1 };

    explicit CVChartGraphicsItem(QGraphicsItem *parent = nullptr,
                                 QGraphicsScene *scene = nullptr);

    virtual int pageCount() const = 0;
    virtual int currentPage() const = 0;
    virtual int itemCount() const;
    virtual int totalItemCount() const;
    virtual bool isEmpty() const = 0;
    virtual void setHoverMarkerVisible(bool visible);
    virtual bool isHoverMarkerVisible() const;
    virtual QString unit() const;

    // Queues one rebuild; further calls before it runs add nothing.
    void scheduleGenerate();
    // Whether a queued rebuild has not run yet.
    bool isGeneratePending() const { return generatePending; }

    // Series i takes palette entry i, wrapping around.
    QColor paletteColor(int index) const;

    // Styling, written by whoever creates the chart.
    QFont titleFont;
    QFont labelFont;
    QColor titleColor;
    QColor labelColor;
    QFont legendFont;
    QPen legendBorderPen;
    QBrush legendBackground;
    QColor legendTextColor;
    QBrush oddBackground;
    QBrush evenBackground;
    QPen gridPen;
    QPen axisPen;
    QPen subtickPen;
    int chartType;
    QList<QColor> palette;
    int legendPosition;

public slots:
    virtual void setCurrentPage(int page, bool regenerate) = 0;
    virtual void generate(bool withLinks) = 0;
    virtual void resetSearch();
    virtual void findNext(const QString &text);
    virtual void findPrevious(const QString &text);
    void setChartType(CVChartGraphicsItem::ChartType type);
    void setCurrentPage(int page);
    void generate();

signals:
    void currentPageChanged(int page);
    void notFound(bool notFound);

protected:
    void drawFrame(qreal x, qreal y, qreal w, qreal h, bool closed);
    void showNoDataPlaceholder();
    // Deletes every child item but `keep`.
    void deleteChildItems(QGraphicsItem *keep = nullptr);

private:
    bool generatePending = false;
};

#endif // CVCHARTGRAPHICSITEM_H
