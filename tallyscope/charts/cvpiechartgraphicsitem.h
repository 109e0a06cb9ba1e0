#ifndef CVPIECHARTGRAPHICSITEM_H
#define CVPIECHARTGRAPHICSITEM_H

#include "cvchartgraphicsitem.h"

// One pie per data set, each data set one page: a sector and a legend entry per slice, the
// largest slices first and everything after the ninth merged into "Other".
//
// Filling: create the chart, then a DataSet with its slices (it joins the chart at once), set
// the data set's unit and base2 before the queued rebuild runs.
class CVPieChartGraphicsItem : public CVChartGraphicsItem
{
    Q_OBJECT

public:
    struct Slice
    {
        QString name;
        QString link;     // empty: the slice is no link
        QString toolTip;  // of its legend entry
        double value = 0; // negative and non-finite values count as 0
    };

    class DataSet
    {
    public:
        // Sorts and totals the slices, merges the small ones and attaches itself to chart.
        DataSet(const QString &title, const QList<Slice> &slices, CVPieChartGraphicsItem *chart);
        // Detaches itself from its chart.
        ~DataSet();

        CVPieChartGraphicsItem *chart;
        QString title;
        double total;
        QList<Slice> slices;
        QString unit;
        bool base2;

    private:
        Q_DISABLE_COPY(DataSet)
    };

    enum { Type = UserType + 3, MaxSlices = 10 };

    explicit CVPieChartGraphicsItem(QGraphicsItem *parent = nullptr);
    ~CVPieChartGraphicsItem() override;

    int pageCount() const override;
    int currentPage() const override;
    bool isEmpty() const override;
    int type() const override;
    void setGeometry(const QRectF &rect) override;

    const QList<DataSet *> &dataSets() const { return sets; }
    DataSet *currentDataSet() const { return current; }

    // "25.0% name (500 kB)": the slice's share, name and value.
    QString sliceLabel(const DataSet *dataSet, const Slice &slice) const;

    using CVChartGraphicsItem::generate;

public slots:
    void setCurrentPage(int index, bool update) override;
    void setCurrentPage(int index);
    void generate(bool showLinks) override;

signals:
    void linkClicked(const QString &link);
    void linkContextMenuRequest(const QString &link, const QPoint &screenPos);
    void openLinkInNewTab(const QString &link);

private:
    friend class DataSet;

    void drawSectors(const DataSet *dataSet, const QRectF &pie);
    void drawLegendEntry(QGraphicsItem *frame, const DataSet *dataSet, int index,
                         const QPointF &pos, int maxTextWidth, bool showLinks);

    QList<DataSet *> sets;
    DataSet *current;
    int pageIndex;
};

#endif // CVPIECHARTGRAPHICSITEM_H
