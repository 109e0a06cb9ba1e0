#include "charttest.h"
#include "cvthroughputchartscene.h"

#include <QGraphicsRectItem>
#include <QSignalSpy>
#include <QtTest>

using DataSet = CVLineChartGraphicsItem::DataSet;

namespace {

QDateTime utc(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    time.setTimeSpec(Qt::UTC);
    return time;
}

struct ThroughputChart
{
    ThroughputChart()
    {
        chart = new CVThroughputChartScene;
        scene.addItem(chart);
        chart->setGeometry(QRectF(0, 0, 900, 500));
        scene.setSceneRect(0, 0, 900, 500);
    }
    // Two hours of samples every minute from origin.
    void fill(const QDateTime &origin)
    {
        auto *set = new DataSet(Qt::blue, QStringLiteral("in"), chart);
        const double start = origin.toSecsSinceEpoch();
        for (int i = 0; i <= 120; ++i)
            set->setPoint(i, start + 60 * i, 1e6 + 1e4 * i);
        set->maximum = 2.2e6;
        set->minimum = 1e6;
        chart->buildTimeAxisTicks(origin, origin.addSecs(7200), 6);
        chart->setYAxis(2.2e6, QStringLiteral("Rate"), false);
        ChartTest::runQueued();
    }
    QPointF sceneAt(double seconds) const
    {
        const QRectF plot = chart->plotArea();
        const double x = plot.left()
            + seconds * plot.width() / (chart->xMaximum() - chart->xMinimum());
        return chart->mapToScene(QPointF(x, plot.center().y()));
    }
    void move(const QPointF &at, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        event.setScenePos(at);
        event.setScreenPos(at.toPoint());
        event.setButtons(buttons);
        QCoreApplication::sendEvent(&scene, &event);
    }

    QGraphicsScene scene;
    CVThroughputChartScene *chart;
};

} // namespace

class TstCVThroughputChartScene : public QObject
{
    Q_OBJECT

private slots:
    void automaticAxis_data();
    void automaticAxis();
    void firstWeeklyTickAtMidnight();
    void fixedModes_data();
    void fixedModes();
    void equalEndsShowNoData();
    void backwardsIntervalHasNoTicks();
    void hugeIntervalStaysBounded();
    void tickValuesWithoutPrefix();
    void hoverText_data();
    void hoverText();
    void ignoredClicks_data();
    void ignoredClicks();
    void peakAnalysisClick_data();
    void peakAnalysisClick();
    void dragZoom_data();
    void dragZoom();
    void rebuildEndsDrag();
};

void TstCVThroughputChartScene::automaticAxis_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("subTicks");
    QStringList tenMinutes;
    for (int m = 0; m <= 120; m += 10)
        tenMinutes << QTime(10, 10).addSecs(m * 60).toString(QStringLiteral("hh:mm"));
    QTest::newRow("two hours off the grid") << "2024-03-04T10:07:30" << "2024-03-04T12:07:30"
                                            << tenMinutes << 1;
    QStringList even;
    for (int m = 0; m <= 120; m += 10)
        even << QTime(10, 0).addSecs(m * 60).toString(QStringLiteral("hh:mm"));
    QTest::newRow("two hours") << "2024-03-04T10:00:00" << "2024-03-04T12:00:00" << even << 1;
    QStringList hourly;
    for (int h = 10; h <= 21; ++h)
        hourly << QTime(h, 0).toString(QStringLiteral("hh:mm"));
    QTest::newRow("twelve hours") << "2024-03-04T09:30:00" << "2024-03-04T21:30:00" << hourly
                                  << 1;
    QStringList twoHourly;
    for (int h = 10; h <= 32; h += 2)
        twoHourly << QTime(h % 24, 0).toString(QStringLiteral("hh:mm"));
    QTest::newRow("22.5 hours") << "2024-03-04T09:30:00" << "2024-03-05T08:00:00" << twoHourly
                                << 1;
    const QStringList days = { QDate(2024, 3, 4).toString(QStringLiteral("ddd")),
                               QDate(2024, 3, 5).toString(QStringLiteral("ddd")),
                               QDate(2024, 3, 6).toString(QStringLiteral("ddd")),
                               QDate(2024, 3, 7).toString(QStringLiteral("ddd")) };
    QTest::newRow("two days") << "2024-03-04T00:00:00" << "2024-03-06T00:00:00" << days << 11;
    QTest::newRow("30 days") << "2024-03-01T00:00:00" << "2024-03-31T00:00:00"
                             << QStringList({ "03-01", "03-08", "03-15", "03-22", "03-29" })
                             << 6;
    QStringList ninety;
    for (int k = 0; k * 7 <= 91; ++k)
        ninety << QDate(2024, 1, 1).addDays(7 * k).toString(QStringLiteral("MM-dd"));
    QTest::newRow("90 days") << "2024-01-01T00:00:00" << "2024-03-31T00:00:00" << ninety << 0;
    QStringList twoHundred;
    for (int k = 0; k * 14 <= 201; ++k)
        twoHundred << QDate(2024, 1, 1).addDays(14 * k).toString(QStringLiteral("MM-dd"));
    QTest::newRow("200 days") << "2024-01-01T00:00:00" << "2024-07-19T00:00:00" << twoHundred
                              << 0;
}

void TstCVThroughputChartScene::automaticAxis()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, labels);
    QFETCH(int, subTicks);
    ThroughputChart c;
    c.chart->buildTimeAxisTicks(utc(from), utc(to), CVThroughputChartScene::AutomaticAxis);
    QStringList actual;
    for (const CVLineChartGraphicsItem::XTick &tick : c.chart->xTicks())
        actual << tick.label;
    QCOMPARE(actual, labels);
    QCOMPARE(c.chart->xSubTickCount(), subTicks);
    QCOMPARE(c.chart->xMinimum(), double(utc(from).toSecsSinceEpoch()));
    QCOMPARE(c.chart->xMaximum(), double(utc(to).toSecsSinceEpoch()));
    QCOMPARE(c.chart->timeOrigin(), utc(from));
    QCOMPARE(c.chart->timeAxisMode(), 6);
}

void TstCVThroughputChartScene::firstWeeklyTickAtMidnight()
{
    ThroughputChart c;
    const QDateTime from = utc(QStringLiteral("2024-03-01T06:00:00"));
    c.chart->buildTimeAxisTicks(from, from.addDays(30), 6);
    const CVLineChartGraphicsItem::XTick first = c.chart->xTicks().first();
    QCOMPARE(first.label, QStringLiteral("03-02"));
    QCOMPARE(first.position, double(utc(QStringLiteral("2024-03-02T00:00:00"))
                                        .toSecsSinceEpoch()));
}

void TstCVThroughputChartScene::fixedModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<QString>("lastLabel");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("subTicks");
    QTest::newRow("day") << 0 << "2024-03-04T00:00:00" << 13 << "0:00" << "24:00"
                         << "2024-03-05T00:00:00" << 1;
    QTest::newRow("week") << 1 << "2024-03-04T00:00:00" << 8
                          << QDate(2024, 3, 4).toString(QStringLiteral("ddd"))
                          << QDate(2024, 3, 11).toString(QStringLiteral("ddd"))
                          << "2024-03-11T00:00:00" << 1;
    QTest::newRow("month from Wednesday 2 March") << 2 << "2022-03-02T00:00:00" << 6 << "28"
                                                  << "4" << "2022-04-02T00:00:00" << 6;
    QTest::newRow("quarter") << 3 << "2024-01-01T00:00:00" << 4
                             << QDate(2024, 1, 1).toString(QStringLiteral("MMM"))
                             << QDate(2024, 4, 1).toString(QStringLiteral("MMM"))
                             << "2024-04-01T00:00:00" << 3;
    QTest::newRow("half year") << 4 << "2024-01-01T00:00:00" << 7
                               << QDate(2024, 1, 1).toString(QStringLiteral("MMM"))
                               << QDate(2024, 7, 1).toString(QStringLiteral("MMM"))
                               << "2024-07-01T00:00:00" << 1;
    QTest::newRow("year") << 5 << "2024-01-01T00:00:00" << 13
                          << QDate(2024, 1, 1).toString(QStringLiteral("MMM"))
                          << QDate(2025, 1, 1).toString(QStringLiteral("MMM"))
                          << "2025-01-01T00:00:00" << 1;
}

void TstCVThroughputChartScene::fixedModes()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(int, count);
    QFETCH(QString, firstLabel);
    QFETCH(QString, lastLabel);
    QFETCH(QString, end);
    QFETCH(int, subTicks);
    ThroughputChart c;
    c.chart->buildTimeAxisTicks(utc(from), utc(from).addDays(3), mode);
    QCOMPARE(c.chart->xTicks().size(), count);
    QCOMPARE(c.chart->xTicks().first().label, firstLabel);
    QCOMPARE(c.chart->xTicks().last().label, lastLabel);
    QCOMPARE(c.chart->xMaximum(), double(utc(end).toSecsSinceEpoch()));
    QCOMPARE(c.chart->xSubTickCount(), subTicks);
}

void TstCVThroughputChartScene::equalEndsShowNoData()
{
    ThroughputChart c;
    const QDateTime at = utc(QStringLiteral("2024-03-04T10:00:00"));
    auto *set = new DataSet(Qt::blue, QStringLiteral("one sample"), c.chart);
    set->setPoint(0, at.toSecsSinceEpoch(), 5);
    c.chart->setYAxis(10, QString(), false);
    c.chart->buildTimeAxisTicks(at, at, 6);
    QCOMPARE(c.chart->xTicks().size(), 1);
    ChartTest::runQueued();
    QVERIFY(ChartTest::texts(c.chart).contains(QStringLiteral("No data found")));
    c.chart->buildTimeAxisTicks(at, at, 99);
    QVERIFY(c.chart->xTicks().isEmpty());
    QCOMPARE(c.chart->xMaximum(), c.chart->xMinimum());
}

void TstCVThroughputChartScene::backwardsIntervalHasNoTicks()
{
    ThroughputChart c;
    const QDateTime from = utc(QStringLiteral("2024-03-04T10:00:00"));
    c.chart->buildTimeAxisTicks(from, from.addSecs(-5000), 6);
    QVERIFY(c.chart->xTicks().isEmpty());
    c.chart->setYAxis(10, QString(), false);
    ChartTest::runQueued();
    QCOMPARE(ChartTest::badGeometry(c.chart), QString());
}

void TstCVThroughputChartScene::hugeIntervalStaysBounded()
{
    ThroughputChart c;
    c.chart->buildTimeAxisTicks(utc(QStringLiteral("0100-01-01T00:00:00")),
                                utc(QStringLiteral("9000-01-01T00:00:00")), 6);
    QVERIFY(!c.chart->xTicks().isEmpty());
    QVERIFY(c.chart->xTicks().size() <= 1001);
    c.chart->setYAxis(10, QString(), false);
    ChartTest::runQueued();
    QVERIFY(ChartTest::descendants(c.chart).size() < 5000);
}

void TstCVThroughputChartScene::tickValuesWithoutPrefix()
{
    ThroughputChart c;
    c.chart->setUnit(QStringLiteral("bps"));
    c.chart->setPrimaryYRange(0, 1.5e10, 5e9, 0);
    QCOMPARE(c.chart->formatPrimaryValue(0), QStringLiteral("0.0"));
    QCOMPARE(c.chart->formatPrimaryValue(5e9), QStringLiteral("5.0"));
    QCOMPARE(c.chart->formatPrimaryValue(1.5e10), QStringLiteral("15.0"));
    c.chart->setPrimaryYRange(0, 1.5e9, 5e8, 0);
    QCOMPARE(c.chart->formatPrimaryValue(5e8), QStringLiteral("500.0"));
    c.chart->setPrimaryYRange(0, 0, 1, 0);
    QCOMPARE(c.chart->formatPrimaryValue(3), QStringLiteral("3.0"));
}

void TstCVThroughputChartScene::hoverText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("day axis") << 0 << "10:30:00";
    QTest::newRow("automatic") << 6 << "2024-03-04 10:30:00";
}

void TstCVThroughputChartScene::hoverText()
{
    QFETCH(int, mode);
    QFETCH(QString, expected);
    ThroughputChart c;
    const QDateTime origin = utc(QStringLiteral("2024-03-04T10:00:00"));
    c.fill(origin);
    c.chart->buildTimeAxisTicks(origin, origin.addSecs(7200), mode);
    c.chart->setHoverMarkerVisible(true);
    QGraphicsSceneHoverEvent move(QEvent::GraphicsSceneHoverMove);
    const QPointF at = c.chart->mapFromScene(c.sceneAt(1800));
    move.setPos(at);
    c.scene.sendEvent(c.chart, &move);
    QGraphicsTextItem *box = ChartTest::descendantsOfType<QGraphicsTextItem>(
                                 c.chart->hoverMarker()).value(0);
    QVERIFY(box);
    QCOMPARE(box->toPlainText(), expected);
}

void TstCVThroughputChartScene::ignoredClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("left") << int(Qt::LeftButton) << 0;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("left with alt") << int(Qt::LeftButton) << int(Qt::AltModifier);
}

void TstCVThroughputChartScene::ignoredClicks()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    ThroughputChart c;
    c.fill(utc(QStringLiteral("2024-03-04T10:00:00")));
    QSignalSpy peaks(c.chart, SIGNAL(peakAnalysisRequested(QDateTime,QDateTime)));
    QSignalSpy intervals(c.chart, SIGNAL(changedDateInterval(QDateTime,QDateTime)));
    ChartTest::click(c.scene, c.sceneAt(600), Qt::MouseButton(button),
                     Qt::KeyboardModifiers(modifiers));
    QCOMPARE(peaks.count(), 0);
    QCOMPARE(intervals.count(), 0);
    QVERIFY(c.chart->acceptHoverEvents());
}

void TstCVThroughputChartScene::peakAnalysisClick_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("expected");
    QTest::newRow("middle at 7:29") << int(Qt::MiddleButton) << 0 << 449 << 300;
    QTest::newRow("middle at 7:30") << int(Qt::MiddleButton) << 0 << 450 << 600;
    QTest::newRow("ctrl left") << int(Qt::LeftButton) << int(Qt::ControlModifier) << 3000
                               << 3000;
}

void TstCVThroughputChartScene::peakAnalysisClick()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, at);
    QFETCH(int, expected);
    ThroughputChart c;
    const QDateTime origin = utc(QStringLiteral("2024-03-04T10:00:00"));
    c.fill(origin);
    QSignalSpy peaks(c.chart, SIGNAL(peakAnalysisRequested(QDateTime,QDateTime)));
    ChartTest::click(c.scene, c.sceneAt(at), Qt::MouseButton(button),
                     Qt::KeyboardModifiers(modifiers));
    QCOMPARE(peaks.count(), 1);
    QCOMPARE(peaks.first().at(0).toDateTime(), origin.addSecs(expected));
    QCOMPARE(peaks.first().at(1).toDateTime(), origin.addSecs(expected));
    QVERIFY(!c.chart->acceptHoverEvents());
    QVERIFY(!c.chart->isHoverMarkerVisible());
}

void TstCVThroughputChartScene::dragZoom_data()
{
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("rightwards") << 3640 << 7380 << 3600 << 7500;
    QTest::newRow("leftwards") << 7380 << 3640 << 3600 << 7380;
}

void TstCVThroughputChartScene::dragZoom()
{
    QFETCH(int, pressAt);
    QFETCH(int, moveTo);
    QFETCH(int, from);
    QFETCH(int, to);
    ThroughputChart c;
    const QDateTime origin = utc(QStringLiteral("2024-03-04T10:00:00"));
    c.fill(origin);
    c.chart->buildTimeAxisTicks(origin, origin.addSecs(3 * 3600), 6);
    ChartTest::runQueued();
    QSignalSpy intervals(c.chart, SIGNAL(changedDateInterval(QDateTime,QDateTime)));

    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(c.sceneAt(pressAt));
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setModifiers(Qt::ShiftModifier);
    QCoreApplication::sendEvent(&c.scene, &press);
    QVERIFY(c.chart->isSelecting());
    c.move(c.sceneAt(moveTo), Qt::LeftButton);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(c.sceneAt(moveTo));
    release.setButton(Qt::LeftButton);
    QCoreApplication::sendEvent(&c.scene, &release);

    QCOMPARE(intervals.count(), 1);
    QCOMPARE(intervals.first().at(0).toDateTime(), origin.addSecs(from));
    QCOMPARE(intervals.first().at(1).toDateTime(), origin.addSecs(to).addSecs(-(to % 60)));
    QVERIFY(!c.chart->isSelecting());
    QVERIFY(c.chart->acceptHoverEvents());
}

void TstCVThroughputChartScene::rebuildEndsDrag()
{
    ThroughputChart c;
    c.fill(utc(QStringLiteral("2024-03-04T10:00:00")));
    QSignalSpy intervals(c.chart, SIGNAL(changedDateInterval(QDateTime,QDateTime)));
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(c.sceneAt(600));
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setModifiers(Qt::ShiftModifier);
    QCoreApplication::sendEvent(&c.scene, &press);
    QVERIFY(c.chart->isSelecting());

    c.chart->setGeometry(QRectF(0, 0, 700, 400));
    ChartTest::runQueued();
    QVERIFY(!c.chart->isSelecting());
    QVERIFY(c.chart->acceptHoverEvents());
    c.move(c.sceneAt(1800), Qt::LeftButton);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(c.sceneAt(1800));
    release.setButton(Qt::LeftButton);
    QCoreApplication::sendEvent(&c.scene, &release);
    QCOMPARE(intervals.count(), 0);
    for (QGraphicsRectItem *rect : ChartTest::descendantsOfType<QGraphicsRectItem>(c.chart))
        QVERIFY(rect->zValue() != 200);
}

QTEST_MAIN(TstCVThroughputChartScene)
#include "tst_cvthroughputchartscene.moc"
