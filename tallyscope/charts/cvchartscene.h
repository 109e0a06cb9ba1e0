#ifndef CVCHARTSCENE_H
#define CVCHARTSCENE_H

#include <QByteArray>
#include <QGraphicsScene>
#include <QPoint>

class CVChartGraphicsItem;
class CVGraphicsIconItem;
class QGraphicsTextItem;
class QMimeData;

// A scene that shows one chart as a window-filling picture: title line, page indicator, paging
// by keys, wheel and arrows, search forwarding, and copying or dragging the chart out as an
// image, an SVG drawing and bookmark data.
class CVChartScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit CVChartScene(QObject *parent = nullptr);

    // Takes ownership of the chart and deletes the previous one.
    void setChart(CVChartGraphicsItem *chart);
    CVChartGraphicsItem *chart() const { return chartItem; }

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setInfoText(const QString &text);
    // The footer text is HTML.
    void setFooterText(const QString &html);
    void setFooterVisible(bool visible);
    void setNavigationArrowsEnabled(bool enabled);
    // Offered as "application/x-cvclient-bookmark" when the chart is copied or dragged.
    void setBookmarkData(const QByteArray &data);

    QString pageText() const;
    // Bookmark data, a picture and an SVG drawing of the scene; the caller owns the result.
    QMimeData *createChartMimeData();

public slots:
    void setCurrentPage(int page);
    void resetSearch();
    void findNext(const QString &text);
    void findPrevious(const QString &text);
    void onCopyToClipboard();
    void goToNextPage();
    void goToPreviousPage();

signals:
    void notFound(bool notFound);

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    void updateTitle();
    void layoutHeader();
    void layoutChart();
    void createNavigationArrows();
    void showPage(int page);

    QGraphicsTextItem *titleItem;
    QGraphicsTextItem *footerItem;
    QGraphicsTextItem *pageItem;
    QGraphicsTextItem *infoItem;
    QString title;
    QString subtitle;
    CVChartGraphicsItem *chartItem;
    QPoint dragStart;
    QByteArray bookmarkData;
    CVGraphicsIconItem *previousArrow;
    CVGraphicsIconItem *nextArrow;
    bool navigationArrowsEnabled;
};

#endif // CVCHARTSCENE_H
