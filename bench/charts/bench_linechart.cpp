// Builds and paints a line chart of 4 series x 100,000 points into an image, and paints a bare
// QPainterPath polyline of the same points into the same image, then prints both times and
// their ratio, once with antialiasing and once without. Run on demand:
// bench_linechart [rounds]

#include "cvlinechartgraphicsitem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int seriesCount = 4;
const int pointCount = 100000;
const QSize imageSize(1600, 900);

using Series = std::vector<QPointF>;

std::vector<Series> makeData()
{
    std::vector<Series> data(seriesCount);
    unsigned noise = 12345;
    for (int s = 0; s < seriesCount; ++s) {
        data[s].reserve(pointCount);
        for (int i = 0; i < pointCount; ++i) {
            noise = noise * 1103515245u + 12345u;
            const double jitter = double((noise >> 16) & 0x7fff) / 0x7fff;
            const double y = 1e6 * (s + 1) * (1.5 + std::sin(i * 0.0007 + s) + 0.3 * jitter);
            data[s].emplace_back(60.0 * i, y);
        }
    }
    return data;
}

double maximumOf(const std::vector<Series> &data)
{
    double most = 0;
    for (const Series &series : data) {
        for (const QPointF &p : series)
            most = std::max(most, p.y());
    }
    return most;
}

QPen linePen(int s)
{
    static const QColor colors[] = { QColor(230, 159, 0), QColor(86, 180, 233),
                                     QColor(0, 158, 115), QColor(213, 94, 0) };
    return QPen(QBrush(colors[s % 4]), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

double chartRun(const std::vector<Series> &data, QImage &image, bool antialiased)
{
    QElapsedTimer timer;
    timer.start();
    QGraphicsScene scene(0, 0, imageSize.width(), imageSize.height());
    auto *chart = new CVLineChartGraphicsItem(nullptr, &scene);
    chart->setGeometry(QRectF(QPointF(0, 0), imageSize));
    chart->setUnit(QStringLiteral("bps"));
    for (int s = 0; s < seriesCount; ++s) {
        auto *set = new CVLineChartGraphicsItem::DataSet(linePen(s).color(),
                                                         QStringLiteral("series %1").arg(s),
                                                         chart);
        double most = 0;
        for (int i = 0; i < pointCount; ++i) {
            set->setPoint(i, data[s][i].x(), data[s][i].y());
            most = std::max(most, data[s][i].y());
        }
        set->maximum = most;
        set->minimum = 0;
        set->sortValue = most;
    }
    chart->setXRange(0, data[0].back().x(), 600000, 1);
    chart->setYAxis(maximumOf(data), QStringLiteral("Rate"), false);
    chart->generate(true);

    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    scene.render(&painter);
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

double bareRun(const std::vector<Series> &data, QImage &image, bool antialiased)
{
    QElapsedTimer timer;
    timer.start();
    const double top = maximumOf(data);
    const double sx = imageSize.width() / data[0].back().x();
    const double sy = imageSize.height() / top;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    for (int s = 0; s < seriesCount; ++s) {
        QPainterPath path;
        path.moveTo(data[s][0].x() * sx, imageSize.height() - data[s][0].y() * sy);
        for (int i = 1; i < pointCount; ++i)
            path.lineTo(data[s][i].x() * sx, imageSize.height() - data[s][i].y() * sy);
        painter.setPen(linePen(s));
        painter.drawPath(path);
    }
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    const std::vector<Series> data = makeData();
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    std::printf("line chart, %d series x %d points, %dx%d image, median of %d rounds\n",
                seriesCount, pointCount, imageSize.width(), imageSize.height(), rounds);
    for (bool antialiased : { true, false }) {
        std::vector<double> chartTimes;
        std::vector<double> bareTimes;
        for (int round = 0; round < rounds; ++round) {
            chartTimes.push_back(chartRun(data, image, antialiased));
            bareTimes.push_back(bareRun(data, image, antialiased));
        }
        const double chart = median(chartTimes);
        const double bare = median(bareTimes);
        std::printf("%s\n", antialiased ? "antialiased:" : "aliased:");
        std::printf("  chart built and painted: %10.1f ms\n", chart);
        std::printf("  bare QPainterPath:       %10.1f ms\n", bare);
        std::printf("  ratio chart / bare:      %10.2f (goal: at most 3)\n", chart / bare);
    }
    return 0;
}
