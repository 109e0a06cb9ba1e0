#include "peakseries.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

typedef QVector<qint64> Times;

Times times(int count, qint64 first, qint64 step)
{
    Times result;
    for (int i = 0; i < count; ++i)
        result << first + i * step;
    return result;
}

// Each entry as "day:first timestamp..last timestamp/count", or "day:-" for no timestamp.
QStringList describe(const QList<PeakEntry> &entries)
{
    QStringList list;
    for (const PeakEntry &entry : entries) {
        if (entry.timestamps.isEmpty())
            list << QStringLiteral("%1:-").arg(entry.day);
        else
            list << QStringLiteral("%1:%2..%3/%4")
                        .arg(entry.day)
                        .arg(entry.timestamps.first())
                        .arg(entry.timestamps.last())
                        .arg(entry.timestamps.size());
    }
    return list;
}

// The shortest run reaching the target as the incremental search of one day finds it: after
// each added sample, every start is summed afresh up to the first end that reaches the target.
Times highUsageByFullSearch(const Times &t, const QVector<double> &v, double fraction)
{
    double total = 0;
    for (double volume : v)
        total += volume;
    const double target = fraction * total;
    int bestLength = 86400;
    double bestSum = 0;
    Times best;
    for (int last = 0; last < t.size(); ++last) {
        for (int start = 0; start <= last; ++start) {
            double sum = 0;
            for (int end = start; end <= last; ++end) {
                sum += v.at(end);
                if (sum >= target) {
                    const int length = end - start + 1;
                    if (length < bestLength || (length == bestLength && sum > bestSum)) {
                        bestLength = length;
                        bestSum = sum;
                        best = t.mid(start, length);
                    }
                    break;
                }
            }
        }
    }
    return best;
}

} // namespace

class tst_PeakSeries : public QObject
{
    Q_OBJECT

private slots:
    void days_data();
    void days();
    void samplingInterval_data();
    void samplingInterval();
    void busyHours_data();
    void busyHours();
    void primeTime();
    void evenHours();
    void highUsageInterval_data();
    void highUsageInterval();
    void highUsageMatchesFullSearch();
    void highUsageOfLongDay();
};

void tst_PeakSeries::days_data()
{
    QTest::addColumn<Times>("timestamps");
    QTest::addColumn<int>("row");
    QTest::addColumn<qint64>("day");
    QTest::addColumn<qint64>("timeOfDay");

    // First sample at 10:00: day 1 starts at 10:00 the next day.
    const qint64 tenOClock = 36000;
    const Times t{ tenOClock, tenOClock + 86399, tenOClock + 86400, tenOClock + 3 * 86400 + 5 };
    QTest::newRow("first sample") << t << 0 << qint64(0) << qint64(0);
    QTest::newRow("last second of day 0") << t << 1 << qint64(0) << qint64(86399);
    QTest::newRow("first second of day 1") << t << 2 << qint64(1) << qint64(0);
    QTest::newRow("day 3") << t << 3 << qint64(3) << qint64(5);
}

void tst_PeakSeries::days()
{
    QFETCH(Times, timestamps);
    QFETCH(int, row);
    QFETCH(qint64, day);
    QFETCH(qint64, timeOfDay);

    const PeakSeries series(timestamps, QVector<double>(timestamps.size(), 1));
    QCOMPARE(series.dayIndex(row), day);
    QCOMPARE(series.timeOfDay(row), timeOfDay);
}

void tst_PeakSeries::samplingInterval_data()
{
    QTest::addColumn<Times>("timestamps");
    QTest::addColumn<qint64>("interval");

    QTest::newRow("every 300 s") << times(5, 1000, 300) << qint64(300);
    QTest::newRow("same timestamp twice") << Times{ 1000, 1000, 1300 } << qint64(0);
    // Without a second sample there is no interval, whatever the first timestamp.
    QTest::newRow("single sample") << Times{ 3600 } << qint64(0);
    QTest::newRow("falling") << Times{ 1000, 700 } << qint64(-300);
}

void tst_PeakSeries::samplingInterval()
{
    QFETCH(Times, timestamps);
    QFETCH(qint64, interval);

    const PeakSeries series(timestamps, QVector<double>(timestamps.size(), 1));
    QCOMPARE(series.samplingInterval(), interval);
}

void tst_PeakSeries::busyHours_data()
{
    QTest::addColumn<Times>("timestamps");
    QTest::addColumn<QVector<double>>("volumes");
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("entries");

    // Two days of 5-minute samples; an hour (12 samples) from 18:00 is the busiest of day 0,
    // and of day 1 the hour that starts at 07:00.
    const Times twoDays = times(2 * 288, 0, 300);
    QVector<double> volumes(twoDays.size(), 1);
    for (int i = 216; i < 228; ++i)
        volumes[i] = 50;
    for (int i = 288 + 84; i < 288 + 96; ++i)
        volumes[i] = 40;
    QTest::newRow("an hour of 5-minute samples")
        << twoDays << volumes << 12
        << QStringList{ "0:64800..68100/12", "1:111600..114900/12" };

    // Equal sums: the earlier window stays.
    QTest::newRow("tie") << times(6, 0, 3600) << QVector<double>{ 5, 5, 0, 5, 5, 0 } << 2
                         << QStringList{ "0:0..3600/2" };
    // A day without volume has no busiest window; negative volumes count as 0.
    QTest::newRow("no volume") << times(4, 0, 3600) << QVector<double>{ 0, -3, 0, 0 } << 2
                               << QStringList{ "0:-" };
    QTest::newRow("window longer than the day")
        << times(3, 0, 3600) << QVector<double>{ 1, 2, 3 } << 5 << QStringList{ "0:-" };
}

void tst_PeakSeries::busyHours()
{
    QFETCH(Times, timestamps);
    QFETCH(QVector<double>, volumes);
    QFETCH(int, window);
    QFETCH(QStringList, entries);

    const QList<PeakEntry> found =
        PeakSeries(timestamps, volumes).busyHours(QStringLiteral("busy"), window);
    QCOMPARE(describe(found), entries);
    for (const PeakEntry &entry : found)
        QCOMPARE(entry.name, QStringLiteral("busy"));
}

void tst_PeakSeries::primeTime()
{
    // Two and a half days of 5-minute samples, 08:00 to 18:00: 120 samples a full day.
    const Times t = times(720, 0, 300);
    const PeakSeries series(t, QVector<double>(t.size(), 1));
    QCOMPARE(describe(series.primeTime("prime", 8 * 3600, 10 * 3600)),
             (QStringList{ "0:28800..64500/120", "1:115200..150900/120", "2:201600..215700/48" }));
    // The first sample of each day belongs to that day.
    QCOMPARE(describe(series.primeTime("prime", 0, 300)),
             (QStringList{ "0:0..0/1", "1:86400..86400/1", "2:172800..172800/1" }));
    QCOMPARE(series.primeTime("prime", 0, 86400).first().timestamps.size(), 288);
}

void tst_PeakSeries::evenHours()
{
    // Hourly samples on a grid of 5 hours from the first one. The grid window from 20:00 ends
    // at 00:00 of day 1 and counts for day 1; day 0 keeps its best window completed on day 0.
    const Times t = times(48, 0, 3600);
    QVector<double> volumes(t.size(), 1);
    volumes[3] = 10;
    for (int i = 20; i <= 24; ++i)
        volumes[i] = 20;
    const PeakSeries series(t, volumes);
    QCOMPARE(describe(series.evenHours("even", 5 * 3600, 5)),
             (QStringList{ "0:0..14400/5", "1:72000..86400/5" }));

    // Sliding would find the 3 samples from 02:00; the grid of 3 hours only those from 03:00.
    QVector<double> shifted(t.size(), 0);
    shifted[2] = shifted[3] = shifted[4] = 10;
    shifted[5] = 1;
    QCOMPARE(describe(PeakSeries(t, shifted).busyHours("busy", 3)),
             (QStringList{ "0:7200..14400/3", "1:-" }));
    QCOMPARE(describe(PeakSeries(t, shifted).evenHours("even", 3 * 3600, 3)),
             (QStringList{ "0:10800..18000/3", "1:-" }));
}

void tst_PeakSeries::highUsageInterval_data()
{
    QTest::addColumn<Times>("timestamps");
    QTest::addColumn<QVector<double>>("volumes");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QStringList>("entries");

    const Times six = times(6, 0, 300);
    QTest::newRow("two busy samples") << six << QVector<double>{ 1, 1, 10, 10, 1, 1 } << 0.5
                                      << QStringList{ "0:600..900/2" };
    // Equal length and volume: the earlier; equal length: the one with more volume.
    QTest::newRow("equal volume") << six << QVector<double>{ 6, 6, 0, 7, 5, 0 } << 0.5
                                  << QStringList{ "0:0..300/2" };
    QTest::newRow("more volume") << six << QVector<double>{ 7, 7, 0, 9, 6, 0 } << 0.4
                                 << QStringList{ "0:900..1200/2" };
    QTest::newRow("whole day") << six << QVector<double>{ 1, 2, 3, 4, 5, 6 } << 1.0
                               << QStringList{ "0:0..1500/6" };
    // A day without volume has a target of 0: its first sample.
    QTest::newRow("no volume") << six << QVector<double>(6, 0) << 0.5
                               << QStringList{ "0:0..0/1" };
    QTest::newRow("single sample") << Times{ 5000 } << QVector<double>{ 7 } << 0.9
                                   << QStringList{ "0:5000..5000/1" };
    // Each day against its own volume.
    QTest::newRow("two days") << Times{ 0, 3600, 7200, 86400, 90000, 93600 }
                              << QVector<double>{ 1, 8, 1, 5, 5, 0 } << 0.7
                              << QStringList{ "0:3600..3600/1", "1:86400..90000/2" };
}

void tst_PeakSeries::highUsageInterval()
{
    QFETCH(Times, timestamps);
    QFETCH(QVector<double>, volumes);
    QFETCH(double, fraction);
    QFETCH(QStringList, entries);

    QCOMPARE(describe(PeakSeries(timestamps, volumes).highUsageInterval("high", fraction)),
             entries);
}

void tst_PeakSeries::highUsageMatchesFullSearch()
{
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + random.bounded(40);
        const Times t = times(count, 0, 60);
        QVector<double> v;
        for (int i = 0; i < count; ++i)
            v << (random.bounded(4) == 0 ? 0 : random.bounded(20));
        const double fraction = (1 + random.bounded(100)) / 100.0;
        const QList<PeakEntry> entries = PeakSeries(t, v).highUsageInterval("high", fraction);
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries.first().timestamps == highUsageByFullSearch(t, v, fraction),
                 qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

void tst_PeakSeries::highUsageOfLongDay()
{
    // A day of one-second samples: a search from every start after every sample would not
    // end in any reasonable time.
    const Times t = times(86400, 0, 1);
    QVector<double> v(t.size());
    for (int i = 0; i < v.size(); ++i)
        v[i] = (i / 3600) % 5 + ((i % 7) == 0 ? 3 : 0);
    const QList<PeakEntry> entries = PeakSeries(t, v).highUsageInterval("high", 0.9);
    QCOMPARE(entries.size(), 1);
    const Times &found = entries.first().timestamps;
    QVERIFY(!found.isEmpty());
    double total = 0;
    double inInterval = 0;
    for (int i = 0; i < v.size(); ++i) {
        total += v.at(i);
        if (i >= found.first() && i <= found.last())
            inInterval += v.at(i);
    }
    QVERIFY(inInterval >= 0.9 * total);
    // One sample less at either end falls short.
    QVERIFY(inInterval - v.at(found.first()) < 0.9 * total);
    QVERIFY(inInterval - v.at(found.last()) < 0.9 * total);
}

QTEST_APPLESS_MAIN(tst_PeakSeries)
#include "tst_peakseries.moc"
