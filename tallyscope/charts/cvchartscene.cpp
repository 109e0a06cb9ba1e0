#include "cvchartscene.h"

#include "cachedicon.h"
#include "cvchartgraphicsitem.h"
#include "cvgraphicsiconitem.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSvgGenerator>

namespace {

QGraphicsTextItem *newTextItem(QGraphicsScene *scene, const QFont &font)
{
    auto *item = new QGraphicsTextItem;
    item->setFont(font);
    item->setDefaultTextColor(Qt::black);
    scene->addItem(item);
    return item;
}

} // namespace

CVChartScene::CVChartScene(QObject *parent)
    : QGraphicsScene(parent)
    , chartItem(nullptr)
    , previousArrow(nullptr)
    , nextArrow(nullptr)
    , navigationArrowsEnabled(false)
{
    setSceneRect(0, 0, 1200, 850);

    const QSettings settings;
    const bool customFonts = settings.value(QStringLiteral("Statistics/UseCustomFont"), false)
                                 .toBool();
    QFont titleFont(QStringLiteral("sans serif"), 16, QFont::Bold);
    if (customFonts)
        titleFont = settings.value(QStringLiteral("Statistics/TitleFont"), titleFont)
                        .value<QFont>();
    QFont smallFont = titleFont;
    smallFont.setPointSize(12);
    smallFont.setWeight(QFont::Normal);
    if (customFonts)
        smallFont = settings.value(QStringLiteral("Statistics/FooterFont"), smallFont)
                        .value<QFont>();

    titleItem = newTextItem(this, titleFont);
    titleItem->setPos(0, 10);
    titleItem->setTextWidth(width());
    footerItem = newTextItem(this, smallFont);
    footerItem->setTextWidth(width());
    footerItem->setPos(0, height() - footerItem->boundingRect().height());
    footerItem->hide();
    pageItem = newTextItem(this, smallFont);
    infoItem = newTextItem(this, smallFont);
    infoItem->setPos(10, 10);
    createNavigationArrows();
    setCurrentPage(0);
}

void CVChartScene::createNavigationArrows()
{
    const QRectF r = sceneRect();
    previousArrow = new CVGraphicsIconItem(cachedIcon(QStringLiteral("navigate_left.png")));
    nextArrow = new CVGraphicsIconItem(cachedIcon(QStringLiteral("navigate_right.png")));
    addItem(previousArrow);
    addItem(nextArrow);
    previousArrow->setPos(3, r.bottom() - 35);
    nextArrow->setPos(r.right() - 35, r.bottom() - 35);
    for (CVGraphicsIconItem *arrow : { previousArrow, nextArrow }) {
        arrow->hide();
        arrow->setZValue(1000);
    }
    connect(previousArrow, SIGNAL(clicked()), this, SLOT(goToPreviousPage()));
    connect(nextArrow, SIGNAL(clicked()), this, SLOT(goToNextPage()));
}

void CVChartScene::setChart(CVChartGraphicsItem *chart)
{
    if (!chart || chart == chartItem)
        return;
    delete chartItem;
    chartItem = chart;
    addItem(chart);
    layoutChart();
    chart->generate(true);
    connect(chart, SIGNAL(currentPageChanged(int)), this, SLOT(setCurrentPage(int)));
    connect(chart, SIGNAL(notFound(bool)), this, SIGNAL(notFound(bool)));
    setCurrentPage(chart->currentPage());
    previousArrow->hide();
    nextArrow->hide();
}

void CVChartScene::setTitle(const QString &title)
{
    this->title = title;
    subtitle.clear();
    updateTitle();
}

void CVChartScene::setSubtitle(const QString &subtitle)
{
    this->subtitle = subtitle;
    updateTitle();
}

void CVChartScene::updateTitle()
{
    if (subtitle.isEmpty())
        titleItem->setHtml(QStringLiteral("<p align=\"center\">%1</p>")
                               .arg(title.toHtmlEscaped()));
    else
        titleItem->setHtml(QStringLiteral("<p align=\"center\">%1 (%2)</p>")
                               .arg(title.toHtmlEscaped(), subtitle.toHtmlEscaped()));
}

void CVChartScene::setInfoText(const QString &text)
{
    infoItem->setPlainText(text);
    layoutHeader();
}

void CVChartScene::setFooterText(const QString &html)
{
    footerItem->setHtml(QStringLiteral("<p align=\"center\">%1</p>").arg(html));
    footerItem->setPos(0, height() - footerItem->boundingRect().height());
}

void CVChartScene::setFooterVisible(bool visible)
{
    if (footerItem->isVisible() == visible)
        return;
    footerItem->setVisible(visible);
    if (visible)
        footerItem->setPos(0, height() - footerItem->boundingRect().height());
    layoutChart();
}

void CVChartScene::setNavigationArrowsEnabled(bool enabled)
{
    navigationArrowsEnabled = enabled;
    if (!enabled) {
        previousArrow->hide();
        nextArrow->hide();
    }
}

void CVChartScene::setBookmarkData(const QByteArray &data)
{
    bookmarkData = data;
}

QString CVChartScene::pageText() const
{
    return pageItem->toPlainText();
}

void CVChartScene::setCurrentPage(int page)
{
    QString text = tr("Page %1 of %2").arg(page + 1).arg(chartItem ? chartItem->pageCount() : 1);
    if (chartItem && chartItem->itemCount() != 0 && chartItem->totalItemCount() != 0)
        text += QLatin1Char(' ')
            + tr("(%1/%2 items)").arg(chartItem->itemCount()).arg(chartItem->totalItemCount());
    pageItem->setHtml(text);
    pageItem->adjustSize();
    pageItem->setPos(width() - pageItem->boundingRect().width() - 10, 10);
    layoutHeader();
}

void CVChartScene::layoutHeader()
{
    infoItem->adjustSize();
    pageItem->adjustSize();
    const qreal titleX = infoItem->boundingRect().width() + 10;
    titleItem->setPos(titleX, titleItem->pos().y());
    titleItem->setTextWidth(pageItem->pos().x() - titleX - 10);
    layoutChart();
}

void CVChartScene::layoutChart()
{
    if (!chartItem)
        return;
    const qreal footer = footerItem->isVisible() ? footerItem->boundingRect().height() : 0;
    const qreal titleHeight = titleItem->boundingRect().height();
    const QRectF area(20, titleHeight + 20, width() - 40, height() - titleHeight - footer - 30);
    if (area == chartItem->rect())
        return;
    chartItem->setRect(area);
    // The chart's children were laid out for the old rectangle.
    chartItem->scheduleGenerate();
}

void CVChartScene::showPage(int page)
{
    if (chartItem)
        chartItem->setCurrentPage(page, false);
}

void CVChartScene::goToNextPage()
{
    if (chartItem && chartItem->currentPage() < chartItem->pageCount() - 1)
        showPage(chartItem->currentPage() + 1);
}

void CVChartScene::goToPreviousPage()
{
    if (chartItem && chartItem->currentPage() > 0)
        showPage(chartItem->currentPage() - 1);
}

void CVChartScene::resetSearch()
{
    if (chartItem)
        chartItem->resetSearch();
}

void CVChartScene::findNext(const QString &text)
{
    if (chartItem)
        chartItem->findNext(text);
}

void CVChartScene::findPrevious(const QString &text)
{
    if (chartItem)
        chartItem->findPrevious(text);
}

void CVChartScene::onCopyToClipboard()
{
    if (!chartItem)
        return;
    QApplication::clipboard()->setMimeData(createChartMimeData(), QClipboard::Clipboard);
}

QMimeData *CVChartScene::createChartMimeData()
{
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-cvclient-bookmark"), bookmarkData);

    const bool markerVisible = chartItem && chartItem->isHoverMarkerVisible();
    if (chartItem)
        chartItem->setHoverMarkerVisible(false);

    const QRectF source = sceneRect();
    const QRectF target(0, 0, source.width(), source.height());
    QPixmap picture(qRound(source.width()), qRound(source.height()));
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        render(&painter, target, source, Qt::KeepAspectRatio);
    }
    mime->setImageData(picture.toImage());

    QByteArray svg;
    {
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        QPainter painter(&generator);
        painter.fillRect(target, Qt::white);
        render(&painter, target, source, Qt::KeepAspectRatio);
    }
    mime->setData(QStringLiteral("image/svg-xml"), svg);
    mime->setData(QStringLiteral("image/svg+xml"), svg);

    if (chartItem)
        chartItem->setHoverMarkerVisible(markerVisible);
    return mime;
}

bool CVChartScene::event(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        previousArrow->hide();
        nextArrow->hide();
    }
    return QGraphicsScene::event(event);
}

void CVChartScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    event->ignore();
    QGraphicsScene::contextMenuEvent(event);
    if (event->isAccepted())
        return;
    event->accept();
    QMenu menu(event->widget());
    QAction *copy = menu.addAction(cachedIcon(QStringLiteral("copy.png")),
                                   tr("Copy Chart To Clipboard"), this,
                                   SLOT(onCopyToClipboard()));
    copy->setEnabled(chartItem && !chartItem->isEmpty());
    menu.exec(event->screenPos());
}

void CVChartScene::keyPressEvent(QKeyEvent *event)
{
    if (!chartItem) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_Home:
        showPage(0);
        break;
    case Qt::Key_End:
        showPage(chartItem->pageCount() - 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        goToPreviousPage();
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        goToNextPage();
        break;
    default:
        event->ignore();
        break;
    }
}

void CVChartScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const bool onChart = chartItem
        && chartItem->mapRectToScene(chartItem->rect()).contains(event->scenePos());
    if (onChart && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        dragStart = event->screenPos();
    else
        dragStart = QPoint();
    QGraphicsScene::mousePressEvent(event);
}

void CVChartScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (chartItem && !chartItem->isEmpty()) {
        if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier
            && !dragStart.isNull()) {
            const QPoint moved = event->screenPos() - dragStart;
            if (moved.manhattanLength() >= QApplication::startDragDistance()
                && !views().isEmpty()) {
                dragStart = QPoint();
                auto *drag = new QDrag(views().first());
                drag->setPixmap(cachedIcon(QStringLiteral("document_chart.png")).pixmap(32, 32));
                drag->setMimeData(createChartMimeData());
                drag->exec(Qt::CopyAction);
            }
        } else if (event->buttons() == Qt::NoButton && navigationArrowsEnabled) {
            const qreal middle = sceneRect().center().x();
            const qreal x = event->scenePos().x();
            const int page = chartItem->currentPage();
            previousArrow->setVisible(x < middle && page > 0);
            nextArrow->setVisible(x > middle && page < chartItem->pageCount() - 1);
        }
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void CVChartScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!chartItem) {
        QGraphicsScene::wheelEvent(event);
        return;
    }
    showPage(chartItem->currentPage() + event->delta() / -120);
    event->accept();
}
