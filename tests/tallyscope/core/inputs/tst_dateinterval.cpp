#include "dateinterval.h"

#include <QtTest>

class tst_DateInterval : public QObject
{
    Q_OBJECT

private slots:
    void metaTypes();
    void intervalEndDate_data();
    void intervalEndDate();
    void intervalBounds_data();
    void intervalBounds();
    void boundsRefused_data();
    void boundsRefused();
};

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

void tst_DateInterval::metaTypes()
{
    CV::registerDateTypes();
    QCOMPARE(QMetaType::type("CV::DateMode"), qMetaTypeId<CV::DateMode>());
    QCOMPARE(QMetaType::type("CV::DateInterval"), qMetaTypeId<CV::DateInterval>());
    QCOMPARE(int(CV::Last), 2);
    const QVariant data = QVariant::fromValue(CV::HalfYear);
    QCOMPARE(data.value<CV::DateInterval>(), CV::HalfYear);
}

void tst_DateInterval::intervalEndDate_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("end");

    QTest::newRow("day 2024-03-15") << day("2024-03-15") << int(CV::Day) << 9 << day("2024-03-15");
    QTest::newRow("week 2024-03-11") << day("2024-03-11") << int(CV::Week) << 0
                                     << day("2024-03-17");
    QTest::newRow("week 2023-12-25") << day("2023-12-25") << int(CV::Week) << 0
                                     << day("2023-12-31");
    QTest::newRow("week 2023-12-28") << day("2023-12-28") << int(CV::Week) << 0
                                     << day("2024-01-03");
    QTest::newRow("month 2024-01-01") << day("2024-01-01") << int(CV::Month) << 0
                                      << day("2024-01-31");
    QTest::newRow("month 2024-01-31") << day("2024-01-31") << int(CV::Month) << 0
                                      << day("2024-02-28");
    QTest::newRow("month 2023-01-31") << day("2023-01-31") << int(CV::Month) << 0
                                      << day("2023-02-27");
    QTest::newRow("month 2024-02-01") << day("2024-02-01") << int(CV::Month) << 0
                                      << day("2024-02-29");
    QTest::newRow("month 2023-02-01") << day("2023-02-01") << int(CV::Month) << 0
                                      << day("2023-02-28");
    QTest::newRow("month 2023-12-01") << day("2023-12-01") << int(CV::Month) << 0
                                      << day("2023-12-31");
    QTest::newRow("quarter 2024-01-01") << day("2024-01-01") << int(CV::Quarter) << 0
                                        << day("2024-03-31");
    QTest::newRow("quarter 2023-10-01") << day("2023-10-01") << int(CV::Quarter) << 0
                                        << day("2023-12-31");
    QTest::newRow("half-year 2024-07-01") << day("2024-07-01") << int(CV::HalfYear) << 0
                                          << day("2024-12-31");
    QTest::newRow("half-year 2024-01-01") << day("2024-01-01") << int(CV::HalfYear) << 0
                                          << day("2024-06-30");
    QTest::newRow("year 2024-01-01") << day("2024-01-01") << int(CV::Year) << 0
                                     << day("2024-12-31");
    QTest::newRow("year 2024-02-29") << day("2024-02-29") << int(CV::Year) << 0
                                     << day("2025-02-27");
    QTest::newRow("custom 0 days") << day("2024-03-15") << int(CV::Custom) << 0
                                   << day("2024-03-15");
    QTest::newRow("custom 20 days") << day("2024-02-20") << int(CV::Custom) << 20
                                    << day("2024-03-11");
    QTest::newRow("custom -1 days") << day("2024-01-01") << int(CV::Custom) << -1
                                    << day("2023-12-31");
    QTest::newRow("interval 7") << day("2024-03-15") << 7 << 0 << QDate();
    QTest::newRow("interval -1") << day("2024-03-15") << -1 << 0 << QDate();
}

void tst_DateInterval::intervalEndDate()
{
    QFETCH(QDate, start);
    QFETCH(int, interval);
    QFETCH(int, days);
    QFETCH(QDate, end);
    QCOMPARE(CV::intervalEndDate(start, CV::DateInterval(interval), days), end);
}

void tst_DateInterval::intervalBounds_data()
{
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");

    const QDateTime friday = at("2024-03-15 10:30:00");
    QTest::newRow("day, friday") << friday << int(CV::Day) << at("2024-03-14 00:00:00")
                                 << at("2024-03-14 23:59:59");
    QTest::newRow("week, friday") << friday << int(CV::Week) << at("2024-03-04 00:00:00")
                                  << at("2024-03-10 23:59:59");
    QTest::newRow("month, march 15") << friday << int(CV::Month) << at("2024-02-01 00:00:00")
                                     << at("2024-02-29 23:59:59");
    QTest::newRow("week, sunday") << at("2024-03-17 12:00:00") << int(CV::Week)
                                  << at("2024-03-04 00:00:00") << at("2024-03-10 23:59:59");
    QTest::newRow("week, monday") << at("2024-03-11 00:00:00") << int(CV::Week)
                                  << at("2024-03-04 00:00:00") << at("2024-03-10 23:59:59");
    QTest::newRow("week, over new year") << at("2024-01-03 09:00:00") << int(CV::Week)
                                         << at("2023-12-25 00:00:00")
                                         << at("2023-12-31 23:59:59");
    QTest::newRow("quarter, february") << at("2024-02-10 09:00:00") << int(CV::Quarter)
                                       << at("2023-10-01 00:00:00") << at("2023-12-31 23:59:59");
    QTest::newRow("quarter, december 31") << at("2024-12-31 23:59:59") << int(CV::Quarter)
                                          << at("2024-07-01 00:00:00")
                                          << at("2024-09-30 23:59:59");
    QTest::newRow("half-year, february") << at("2024-02-10 09:00:00") << int(CV::HalfYear)
                                         << at("2023-07-01 00:00:00")
                                         << at("2023-12-31 23:59:59");
    QTest::newRow("half-year, august") << at("2024-08-01 09:00:00") << int(CV::HalfYear)
                                       << at("2024-01-01 00:00:00") << at("2024-06-30 23:59:59");
    QTest::newRow("year, february") << at("2024-02-10 09:00:00") << int(CV::Year)
                                    << at("2023-01-01 00:00:00") << at("2023-12-31 23:59:59");
    QTest::newRow("year, after leap year") << at("2025-06-30 09:00:00") << int(CV::Year)
                                           << at("2024-01-01 00:00:00")
                                           << at("2024-12-31 23:59:59");
    QTest::newRow("day, march 1 leap year") << at("2024-03-01 08:00:00") << int(CV::Day)
                                            << at("2024-02-29 00:00:00")
                                            << at("2024-02-29 23:59:59");
    QTest::newRow("day, march 1 common year") << at("2023-03-01 08:00:00") << int(CV::Day)
                                              << at("2023-02-28 00:00:00")
                                              << at("2023-02-28 23:59:59");
    QTest::newRow("day, new year") << at("2024-01-01 00:00:00") << int(CV::Day)
                                   << at("2023-12-31 00:00:00") << at("2023-12-31 23:59:59");
    QTest::newRow("month, january") << at("2024-01-31 23:00:00") << int(CV::Month)
                                    << at("2023-12-01 00:00:00") << at("2023-12-31 23:59:59");
    QTest::newRow("month, march 31") << at("2023-03-31 10:00:00") << int(CV::Month)
                                     << at("2023-02-01 00:00:00") << at("2023-02-28 23:59:59");
    QTest::newRow("custom") << friday << int(CV::Custom) << friday << friday;
}

void tst_DateInterval::intervalBounds()
{
    QFETCH(QDateTime, reference);
    QFETCH(int, interval);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QDateTime gotStart;
    QDateTime gotEnd;
    QVERIFY(CV::intervalBounds(CV::DateInterval(interval), CV::Last, reference, gotStart, gotEnd));
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    QCOMPARE(gotEnd.time().msec(), 0);
}

void tst_DateInterval::boundsRefused_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("reference");

    const QDateTime friday = at("2024-03-15 10:30:00");
    QTest::newRow("fixed day") << int(CV::Day) << int(CV::Fixed) << friday;
    QTest::newRow("fixed custom") << int(CV::Custom) << int(CV::Fixed) << friday;
    QTest::newRow("mode 1") << int(CV::Week) << 1 << friday;
    QTest::newRow("interval 7") << 7 << int(CV::Last) << friday;
    QTest::newRow("interval -1") << -1 << int(CV::Last) << friday;
    QTest::newRow("invalid reference") << int(CV::Week) << int(CV::Last) << QDateTime();
}

void tst_DateInterval::boundsRefused()
{
    QFETCH(int, interval);
    QFETCH(int, mode);
    QFETCH(QDateTime, reference);
    const QDateTime untouched = at("2000-01-01 01:02:03");
    QDateTime start = untouched;
    QDateTime end = untouched;
    QVERIFY(!CV::intervalBounds(CV::DateInterval(interval), CV::DateMode(mode), reference, start,
                                end));
    QCOMPARE(start, untouched);
    QCOMPARE(end, untouched);
}

QTEST_APPLESS_MAIN(tst_DateInterval)
#include "tst_dateinterval.moc"
