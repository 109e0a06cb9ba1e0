#include "charttest.h"
#include "cvbarchartgraphicsitem.h"
#include "cvchartscene.h"
#include "cvgraphicslinkitem.h"
#include "cvpiechartgraphicsitem.h"
#include "cvthroughputchartscene.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A chart whose paging numbers the test chooses.
class PagedChart : public CVChartGraphicsItem
{
public:
    PagedChart(int pages, int items, int total) : pages(pages), items(items), total(total) {}

    int pageCount() const override { return pages; }
    int currentPage() const override { return page; }
    int itemCount() const override { return items; }
    int totalItemCount() const override { return total; }
    bool isEmpty() const override { return false; }
    void setHoverMarkerVisible(bool visible) override { marker = visible; }
    bool isHoverMarkerVisible() const override { return marker; }
    void setCurrentPage(int p, bool) override
    {
        const int old = page;
        page = qBound(0, p, pages - 1);
        if (page != old)
            emit currentPageChanged(page);
    }
    void generate(bool) override
    {
        ++rebuilds;
        deleteChildItems();
    }

    int pages;
    int items;
    int total;
    int page = 0;
    bool marker = true;
    int rebuilds = 0;
};

void sendKey(QGraphicsScene &scene, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene, &event);
}

void sendWheel(QGraphicsScene &scene, int delta)
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setDelta(delta);
    event.setOrientation(Qt::Vertical);
    event.setScenePos(QPointF(600, 400));
    QCoreApplication::sendEvent(&scene, &event);
}

} // namespace

class TstCVChartScene : public QObject
{
    Q_OBJECT

private slots:
    void pageText_data();
    void pageText();
    void withoutChart();
    void keys_data();
    void keys();
    void wheel_data();
    void wheel();
    void chartArea();
    void arrowsFollowPointer();
    void searchIsForwarded();
    void pieSetsSubtitle();
    void titleIsEscaped();
    void copyData();
    void copyToClipboard();
    void linkKeepsItsContextMenu();
    void printsAsVector();
};

void TstCVChartScene::pageText_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with item numbers") << 47 << "Page 2 of 5 (10/47 items)";
    QTest::newRow("without a total") << 0 << "Page 2 of 5";
}

void TstCVChartScene::pageText()
{
    QFETCH(int, total);
    QFETCH(QString, expected);
    CVChartScene scene;
    auto *chart = new PagedChart(5, 10, total);
    scene.setChart(chart);
    QCOMPARE(scene.pageText(), QStringLiteral("Page 1 of 5") + expected.mid(11));
    chart->setCurrentPage(1, false);
    QCOMPARE(scene.pageText(), expected);
}

void TstCVChartScene::withoutChart()
{
    CVChartScene scene;
    QCOMPARE(scene.pageText(), QStringLiteral("Page 1 of 1"));
    sendKey(scene, Qt::Key_End);
    sendWheel(scene, -120);
    scene.findNext(QStringLiteral("x"));
    scene.goToNextPage();
    scene.onCopyToClipboard();
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, 1200, 850));
}

void TstCVChartScene::keys_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("end") << 5 << 1 << int(Qt::Key_End) << 4;
    QTest::newRow("end of one page") << 1 << 0 << int(Qt::Key_End) << 0;
    QTest::newRow("home") << 5 << 3 << int(Qt::Key_Home) << 0;
    QTest::newRow("up") << 5 << 3 << int(Qt::Key_Up) << 2;
    QTest::newRow("up on the first") << 5 << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("page down") << 5 << 3 << int(Qt::Key_PageDown) << 4;
    QTest::newRow("down on the last") << 5 << 4 << int(Qt::Key_Down) << 4;
    QTest::newRow("other key") << 5 << 2 << int(Qt::Key_A) << 2;
}

void TstCVChartScene::keys()
{
    QFETCH(int, pages);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    CVChartScene scene;
    auto *chart = new PagedChart(pages, 0, 0);
    scene.setChart(chart);
    chart->setCurrentPage(start, false);
    sendKey(scene, key);
    QCOMPARE(chart->currentPage(), expected);
}

void TstCVChartScene::wheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    QTest::newRow("+240 two pages back") << 240 << 1;
    QTest::newRow("+60 stays") << 60 << 3;
    QTest::newRow("-120 one on") << -120 << 4;
}

void TstCVChartScene::wheel()
{
    QFETCH(int, delta);
    QFETCH(int, expected);
    CVChartScene scene;
    auto *chart = new PagedChart(6, 0, 0);
    scene.setChart(chart);
    chart->setCurrentPage(3, false);
    sendWheel(scene, delta);
    QCOMPARE(chart->currentPage(), expected);
}

void TstCVChartScene::chartArea()
{
    CVChartScene scene;
    auto *chart = new PagedChart(1, 0, 0);
    scene.setChart(chart);
    scene.setFooterText(QStringLiteral("<i>footer</i>"));
    scene.setFooterVisible(true);
    qreal title = 0;
    qreal footer = 0;
    const QList<QGraphicsItem *> items = scene.items();
    for (QGraphicsItem *item : items) {
        auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item);
        if (!text)
            continue;
        if (text->toPlainText() == QLatin1String("footer"))
            footer = text->boundingRect().height();
        if (text->pos().y() == 10 && text->font().pointSize() == 16)
            title = text->boundingRect().height();
    }
    QVERIFY(title > 0);
    QVERIFY(footer > 0);
    QCOMPARE(chart->rect(), QRectF(20, title + 20, 1160, 850 - title - footer - 30));
    QCOMPARE(chart->pos(), QPointF(0, 0));
    // A new chart area rebuilds the chart.
    ChartTest::runQueued();
    const int rebuilds = chart->rebuilds;
    scene.setFooterVisible(false);
    QCOMPARE(chart->rect(), QRectF(20, title + 20, 1160, 850 - title - 30));
    ChartTest::runQueued();
    QCOMPARE(chart->rebuilds, rebuilds + 1);
}

void TstCVChartScene::arrowsFollowPointer()
{
    CVChartScene scene;
    auto *chart = new PagedChart(3, 0, 0);
    scene.setChart(chart);
    scene.setNavigationArrowsEnabled(true);
    chart->setCurrentPage(1, false);
    auto arrowsShown = [&]() {
        int shown = 0;
        for (QGraphicsItem *item : scene.items()) {
            if (item->zValue() == 1000 && item->isVisible())
                shown += item->pos().x() < 600 ? 1 : 10;
        }
        return shown;
    };
    QGraphicsView view(&scene);
    view.resize(1300, 950);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto moveTo = [&](const QPointF &at) {
        const QPoint pos = view.mapFromScene(at);
        QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    };
    moveTo(QPointF(100, 400));
    QCOMPARE(arrowsShown(), 1);
    moveTo(QPointF(1100, 400));
    QCOMPARE(arrowsShown(), 10);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.viewport(), &leave);
    QCOMPARE(arrowsShown(), 0);
}

void TstCVChartScene::searchIsForwarded()
{
    CVChartScene scene;
    auto *chart = new CVBarChartGraphicsItem;
    for (const char *name : { "eth0", "eth1", "wlan0" })
        (new CVBarChartGraphicsItem::Bar(QLatin1String(name), chart))->setValue(0, 5);
    scene.setChart(chart);
    QSignalSpy notFound(&scene, SIGNAL(notFound(bool)));
    scene.findNext(QStringLiteral("wlan"));
    QCOMPARE(notFound.count(), 1);
    QCOMPARE(notFound.last().first().toBool(), false);
    QCOMPARE(chart->bars().at(chart->searchHit())->name, QStringLiteral("wlan0"));
    scene.findPrevious(QStringLiteral("nothing"));
    scene.resetSearch();
    QCOMPARE(chart->searchHit(), -1);
    scene.findNext(QStringLiteral("nothing"));
    QCOMPARE(notFound.last().first().toBool(), true);
}

void TstCVChartScene::pieSetsSubtitle()
{
    CVChartScene scene;
    scene.setTitle(QStringLiteral("Top hosts"));
    auto *pie = new CVPieChartGraphicsItem;
    CVPieChartGraphicsItem::Slice slice;
    slice.name = QStringLiteral("a");
    slice.value = 1;
    new CVPieChartGraphicsItem::DataSet(QStringLiteral("Monday"), { slice }, pie);
    new CVPieChartGraphicsItem::DataSet(QStringLiteral("Tuesday"), { slice }, pie);
    scene.setChart(pie);
    auto titleText = [&]() {
        for (QGraphicsItem *item : scene.items()) {
            auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item);
            if (text && text->toPlainText().startsWith(QLatin1String("Top hosts")))
                return text->toPlainText();
        }
        return QString();
    };
    QCOMPARE(titleText(), QStringLiteral("Top hosts (Monday)"));
    sendKey(scene, Qt::Key_PageDown);
    ChartTest::runQueued();
    QCOMPARE(titleText(), QStringLiteral("Top hosts (Tuesday)"));
    QCOMPARE(scene.pageText(), QStringLiteral("Page 2 of 2"));
}

void TstCVChartScene::titleIsEscaped()
{
    CVChartScene scene;
    scene.setTitle(QStringLiteral("<b>Hosts</b> & more"));
    bool found = false;
    for (QGraphicsItem *item : scene.items()) {
        auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item);
        found |= text && text->toPlainText() == QLatin1String("<b>Hosts</b> & more");
    }
    QVERIFY(found);
}

void TstCVChartScene::copyData()
{
    CVChartScene scene;
    auto *chart = new PagedChart(1, 0, 0);
    scene.setChart(chart);
    scene.setBookmarkData("bookmark-1");
    chart->marker = true;
    QScopedPointer<QMimeData> mime(scene.createChartMimeData());
    QCOMPARE(mime->data(QStringLiteral("application/x-cvclient-bookmark")),
             QByteArray("bookmark-1"));
    const QByteArray svg = mime->data(QStringLiteral("image/svg+xml"));
    QVERIFY(svg.contains("<svg"));
    QCOMPARE(mime->data(QStringLiteral("image/svg-xml")), svg);
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QCOMPARE(image.size(), QSize(1200, 850));
    QVERIFY(chart->marker);
    chart->marker = false;
    mime.reset(scene.createChartMimeData());
    QVERIFY(!chart->marker);
}

void TstCVChartScene::copyToClipboard()
{
    CVChartScene scene;
    scene.setChart(new PagedChart(1, 0, 0));
    scene.setBookmarkData("mark");
    scene.onCopyToClipboard();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QVERIFY(mime->hasImage());
}

void TstCVChartScene::linkKeepsItsContextMenu()
{
    CVChartScene scene;
    auto *chart = new CVBarChartGraphicsItem;
    auto *bar = new CVBarChartGraphicsItem::Bar(QStringLiteral("eth0"), chart);
    bar->setValue(0, 5);
    bar->url = QStringLiteral("report://eth0");
    scene.setChart(chart);
    QSignalSpy requested(chart, SIGNAL(linkContextMenuRequest(QString,QPoint)));
    QGraphicsSimpleTextItem *name = ChartTest::textItem(chart, QStringLiteral("eth0"));
    QVERIFY(name);
    // Should a menu open anyway, close it rather than hang.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, []() {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start(50);
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(name->sceneBoundingRect().center());
    event.setScreenPos(QPoint(10, 20));
    QCoreApplication::sendEvent(&scene, &event);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toString(), QStringLiteral("report://eth0"));
    QVERIFY(!QApplication::activePopupWidget());
}

void TstCVChartScene::printsAsVector()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));

    CVChartScene scene;
    scene.setTitle(QStringLiteral("Interface load"));
    auto *chart = new CVBarChartGraphicsItem;
    chart->columnTitles = QStringList({ "Received", "Sent" });
    chart->unitText = QStringLiteral("B");
    for (const char *name : { "uplink0", "backbone7" }) {
        auto *bar = new CVBarChartGraphicsItem::Bar(QLatin1String(name), chart);
        bar->setValue(0, 30000);
        bar->setValue(1, 12000);
    }
    scene.setChart(chart);
    ChartTest::runQueued();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Landscape);
    {
        QPainter painter(&printer);
        scene.render(&painter);
    }
    QVERIFY(QFileInfo(pdf).size() > 0);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *expected : { "Interface load", "uplink0", "backbone7", "Received",
                                  "Sent", "Page 1 of 1", "kB" })
        QVERIFY2(extracted.contains(QLatin1String(expected)), qPrintable(extracted));
}

QTEST_MAIN(TstCVChartScene)
#include "tst_cvchartscene.moc"
