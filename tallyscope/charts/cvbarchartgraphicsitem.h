#ifndef CVBARCHARTGRAPHICSITEM_H
#define CVBARCHARTGRAPHICSITEM_H

#include "cvchartgraphicsitem.h"

#include <QStringList>
#include <QVector>

class CVGraphicsLinkItem;
class CVUrlRectGraphicsItem;
class QFontMetrics;

// Named bars with one value per column, drawn as horizontal bars, grouped columns or stacked
// columns (chartType), split into pages and searchable by name.
//
// Filling: create the chart, write the public fields, create bars with Bar::Bar, set their
// values with Bar::setValue, then scheduleGenerate(). Values that are not finite numbers count
// as missing: they are neither drawn nor summed.
class CVBarChartGraphicsItem : public CVChartGraphicsItem
{
    Q_OBJECT

public:
    class Bar
    {
    public:
        // Joins the chart at once; the chart owns the bar from then on.
        Bar(const QString &name, CVBarChartGraphicsItem *chart);

        // Grows values with zeros up to column, then stores the value there.
        void setValue(int column, double value);
        // The value of a column; 0 for a column the bar has no number for.
        double valueAt(int column) const;
        double sum() const;

        CVBarChartGraphicsItem *chart;
        QString name;
        QString url;
        QString label;
        QVector<double> values;
        bool highlighted;

    private:
        friend class CVBarChartGraphicsItem;
        ~Bar() = default;
    };

    enum ElideMode { KeepStart = 1, KeepEnd = 2 };
    enum { Type = UserType + 2 };

    explicit CVBarChartGraphicsItem(QGraphicsItem *parent = nullptr);
    ~CVBarChartGraphicsItem() override;

    int pageCount() const override;
    int currentPage() const override;
    int itemCount() const override;
    int totalItemCount() const override;
    bool isEmpty() const override;
    QString unit() const override;
    int type() const override;
    virtual QString formatAxisValue(double value) const;
    void setGeometry(const QRectF &rect) override;

    void addBar(Bar *bar);
    void updateMaximum(Bar *bar);
    void clearBars();

    const QList<Bar *> &bars() const { return barList; }
    double maximum() const { return valueMaximum; }
    int searchHit() const { return hitIndex; }

    double niceAxisStep() const;
    double axisMaximum() const;
    int barsPerPage() const;
    static QString elideText(const QString &text, const QFontMetrics &metrics, int width,
                             ElideMode mode);

    // Written by whoever fills the chart (then scheduleGenerate).
    int sortColumn;      // -3 as added, -2 by name, -1 by sum, >= 0 by that column
    bool sortAscending;  // for the numeric sort keys
    bool sorted;         // cleared by every added bar and value
    QString unitText;
    bool base2;
    double maxLabel;     // when non-zero, ticks above it carry no label
    QStringList columnTitles;
    QString xHeader;

    using CVChartGraphicsItem::generate;
    using CVChartGraphicsItem::setCurrentPage;

public slots:
    void setCurrentPage(int page, bool regenerate) override;
    void generate(bool withLinks) override;
    void resetSearch() override;
    void findNext(const QString &text) override;
    void findPrevious(const QString &text) override;

signals:
    void linkClicked(const QString &url);
    void linkContextMenuRequest(const QString &url, const QPoint &screenPos);
    void openLinkInNewTab(const QString &url);

private:
    struct LegendMeasures
    {
        double height = 0;
        double entryWidth = 0;
        int columns = 1;
    };
    struct Plot
    {
        double x, y, width, height;
    };

    void deleteBars();
    bool lessThan(const Bar *a, const Bar *b) const;
    QVector<double> tickValues() const;
    int widestTickLabel() const;
    int slotsPerBar() const;
    int slotThickness() const;
    bool legendIsFramed() const;
    LegendMeasures measureLegend(const QFontMetrics &metrics) const;
    void drawLegend(const QFontMetrics &metrics, const LegendMeasures &legend, bool withLinks);
    void drawCaption(double textWidth, const QPointF &pos, qreal rotation);
    void drawBand(int tickIndex, const QRectF &band);
    QString barValueText(double value) const;
    QString barToolTip(const Bar *bar) const;
    QList<Bar *> pageBars() const;
    int namesWidth(const QList<Bar *> &shown, int limit) const;
    void reserveLegend(Plot &plot, const LegendMeasures &legend, double bottomGap) const;
    CVGraphicsLinkItem *addNameLink(const Bar *bar, int maxWidth, bool withLinks);
    CVUrlRectGraphicsItem *addBarRect(const QRectF &rect, int column, const QString &toolTip,
                                      const QString &url);
    void layoutHorizontal(bool withLinks);
    void layoutVertical(bool withLinks);
    void drawColumnGroup(const Plot &plot, int lh, int slot, const Bar *bar);
    void drawStackedColumn(const Plot &plot, int slot, const Bar *bar);
    void selectHit(int index);

    QList<Bar *> barList;
    int page;
    double valueMaximum;
    int hitIndex;
};

#endif // CVBARCHARTGRAPHICSITEM_H
