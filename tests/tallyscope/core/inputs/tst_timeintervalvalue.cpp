#include "timeintervalvalue.h"

#include <QtTest>

using CVReportView::TimeIntervalValue;

class tst_TimeIntervalValue : public QObject
{
    Q_OBJECT

private slots:
    void fromText_data();
    void fromText();
    void unreadable_data();
    void unreadable();
    void toText_data();
    void toText();
    void unknownIntervalWarns();
    void roundTrip_data();
    void roundTrip();
    void parseTimeRange_data();
    void parseTimeRange();
};

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QTime time(const char *text)
{
    return QTime::fromString(QString::fromLatin1(text), QStringLiteral("hh:mm"));
}

QString weekdayNames(const QList<int> &rows)
{
    QStringList names;
    for (int row : rows)
        names << TimeIntervalValue::weekdayName(row);
    return names.join(QLatin1Char(' '));
}

const QDateTime friday = at("2024-03-15 10:30:00");

} // namespace

void tst_TimeIntervalValue::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("weekdays");
    QTest::addColumn<QTime>("filterFrom");
    QTest::addColumn<QTime>("filterTo");
    QTest::addColumn<QString>("problem");

    const QDateTime march1 = at("2024-03-01 00:00:00");
    QTest::newRow("month,2024-03-01")
        << "month,2024-03-01" << friday << int(CV::Month) << int(CV::Fixed) << march1 << march1
        << "" << QTime() << QTime() << "";
    QTest::newRow("day, 2024-03-01 (blanks around the date)")
        << "day, 2024-03-01 " << friday << int(CV::Day) << int(CV::Fixed) << march1 << march1
        << "" << QTime() << QTime() << "";
    QTest::newRow("week,last")
        << "week,last" << friday << int(CV::Week) << int(CV::Last) << at("2024-03-04 00:00:00")
        << at("2024-03-10 23:59:59") << "" << QTime() << QTime() << "";
    QTest::newRow("WEEK,LAST")
        << "WEEK,LAST" << friday << int(CV::Week) << int(CV::Last) << at("2024-03-04 00:00:00")
        << at("2024-03-10 23:59:59") << "" << QTime() << QTime() << "";
    QTest::newRow("day,last on march 1")
        << "day,last" << at("2024-03-01 08:00:00") << int(CV::Day) << int(CV::Last)
        << at("2024-02-29 00:00:00") << at("2024-02-29 23:59:59") << "" << QTime() << QTime()
        << "";
    QTest::newRow("half-year,last in august")
        << "half-year,last" << at("2024-08-01 09:00:00") << int(CV::HalfYear) << int(CV::Last)
        << at("2024-01-01 00:00:00") << at("2024-06-30 23:59:59") << "" << QTime() << QTime()
        << "";
    QTest::newRow("year,last in january")
        << "year,last" << at("2024-01-05 09:00:00") << int(CV::Year) << int(CV::Last)
        << at("2023-01-01 00:00:00") << at("2023-12-31 23:59:59") << "" << QTime() << QTime()
        << "";
    QTest::newRow("quarter,last in january")
        << "quarter,last" << at("2024-01-05 09:00:00") << int(CV::Quarter) << int(CV::Last)
        << at("2023-10-01 00:00:00") << at("2023-12-31 23:59:59") << "" << QTime() << QTime()
        << "";
    QTest::newRow("custom,last")
        << "custom,last" << friday << int(CV::Custom) << int(CV::Last) << friday << friday << ""
        << QTime() << QTime() << "";
    QTest::newRow("weekly,2024-03-01")
        << "weekly,2024-03-01" << friday << int(CV::Day) << int(CV::Fixed) << march1 << march1
        << "" << QTime() << QTime() << "unknown kind \"weekly\", read as day";
    QTest::newRow("custom with weekdays and time filter")
        << "custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00" << friday
        << int(CV::Custom) << int(CV::Fixed) << at("2024-03-01 08:00:00")
        << at("2024-03-31 18:00:00") << "Monday Friday" << time("09:00") << time("17:00") << "";
    QTest::newRow("custom within one day, weekday not read")
        << "custom,2024-03-01 08:00,2024-03-01 18:00,Monday" << friday << int(CV::Custom)
        << int(CV::Fixed) << at("2024-03-01 08:00:00") << at("2024-03-01 18:00:00") << ""
        << QTime() << QTime() << "";
    QTest::newRow("custom with time filter in field 4")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,09:00-17:00" << friday << int(CV::Custom)
        << int(CV::Fixed) << at("2024-03-01 08:00:00") << at("2024-03-08 18:00:00") << ""
        << time("09:00") << time("17:00") << "";
    QTest::newRow("custom, xyz tue")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,xyz tue" << friday << int(CV::Custom)
        << int(CV::Fixed) << at("2024-03-01 08:00:00") << at("2024-03-08 18:00:00")
        << "Monday Tuesday" << QTime() << QTime() << "unknown weekday \"xyz\"";
    QTest::newRow("custom, short weekday names in any case")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,SUN wed Thursday sun" << friday
        << int(CV::Custom) << int(CV::Fixed) << at("2024-03-01 08:00:00")
        << at("2024-03-08 18:00:00") << "Sunday Wednesday Thursday" << QTime() << QTime() << "";
    QTest::newRow("custom, unknown weekday after a known one")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,fri xyz" << friday << int(CV::Custom)
        << int(CV::Fixed) << at("2024-03-01 08:00:00") << at("2024-03-08 18:00:00") << "Friday"
        << QTime() << QTime() << "unknown weekday \"xyz\"";
    QTest::newRow("custom, half a time filter")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,Monday,09:00-5pm" << friday
        << int(CV::Custom) << int(CV::Fixed) << at("2024-03-01 08:00:00")
        << at("2024-03-08 18:00:00") << "Monday" << time("09:00") << QTime()
        << "time filter \"09:00-5pm\" is not of the form hh:mm-hh:mm";
    QTest::newRow("custom, field 3 of one number")
        << "custom,2024-03-01 08:00,6" << friday << int(CV::Day) << int(CV::Fixed)
        << at("2024-03-01 08:00:00") << at("2024-03-01 08:00:00") << "" << QTime() << QTime()
        << "end \"6\" is neither a date nor a number of days and a time, read as a day";
    QTest::newRow("custom, days and time")
        << "custom,2024-03-01 08:00,6 18:00" << friday << int(CV::Custom) << int(CV::Fixed)
        << at("2024-03-01 08:00:00") << at("2024-03-07 18:00:00") << "" << QTime() << QTime()
        << "";
    QTest::newRow("custom, days not a number")
        << "custom,2024-03-01 08:00,x 18:00" << friday << int(CV::Custom) << int(CV::Fixed)
        << at("2024-03-01 08:00:00") << at("2024-03-01 18:00:00") << "" << QTime() << QTime()
        << "number of days \"x\" is not a number, read as 0";
    QTest::newRow("custom without end")
        << "custom,2024-03-01 08:00" << friday << int(CV::Custom) << int(CV::Fixed)
        << at("2024-03-01 08:00:00") << at("2024-03-01 08:00:00") << "" << QTime() << QTime()
        << "";
    QTest::newRow("custom over the year boundary")
        << "custom,2024-12-31 23:00,2025-01-01 01:00,Tuesday Wednesday" << friday
        << int(CV::Custom) << int(CV::Fixed) << at("2024-12-31 23:00:00")
        << at("2025-01-01 01:00:00") << "Tuesday Wednesday" << QTime() << QTime() << "";
}

void tst_TimeIntervalValue::fromText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, reference);
    QFETCH(int, interval);
    QFETCH(int, mode);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, weekdays);
    QFETCH(QTime, filterFrom);
    QFETCH(QTime, filterTo);
    QFETCH(QString, problem);

    TimeIntervalValue value;
    QStringList problems;
    QVERIFY(TimeIntervalValue::fromText(text, reference, &value, &problems));
    QCOMPARE(int(value.interval), interval);
    QCOMPARE(int(value.mode), mode);
    QCOMPARE(value.start, start);
    QCOMPARE(value.end, end);
    QCOMPARE(weekdayNames(value.weekdays), weekdays);
    QCOMPARE(value.filterFrom, filterFrom);
    QCOMPARE(value.filterTo, filterTo);
    QCOMPARE(problems.join(QStringLiteral("; ")), problem);
}

void tst_TimeIntervalValue::unreadable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << "" << "the value is empty";
    QTest::newRow("month") << "month" << "\"month\" has no start: expected the kind, \",\" and a start";
    QTest::newRow("month,2024-13-01")
        << "month,2024-13-01" << "start \"2024-13-01\" is not of the form yyyy-MM-dd";
    QTest::newRow("month,03/01/2024")
        << "month,03/01/2024" << "start \"03/01/2024\" is not of the form yyyy-MM-dd";
    QTest::newRow("month,") << "month," << "start \"\" is not of the form yyyy-MM-dd";
    QTest::newRow("day,lastweek") << "day,lastweek" << "start \"lastweek\" is not of the form yyyy-MM-dd";
    QTest::newRow("custom start without time")
        << "custom,2024-03-01,2024-03-08 18:00"
        << "start \"2024-03-01\" is not of the form yyyy-MM-dd hh:mm";
    QTest::newRow("custom end without time")
        << "custom,2024-03-01 08:00,2024-03-08"
        << "end \"2024-03-08\" is not of the form yyyy-MM-dd hh:mm";
    QTest::newRow("custom end month 99")
        << "custom,2024-03-01 08:00,2024-99-08 18:00"
        << "end \"2024-99-08 18:00\" is not of the form yyyy-MM-dd hh:mm";
}

void tst_TimeIntervalValue::unreadable()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    TimeIntervalValue value;
    value.interval = CV::Quarter;
    QStringList problems;
    QVERIFY(!TimeIntervalValue::fromText(text, friday, &value, &problems));
    QCOMPARE(problems.join(QStringLiteral("; ")), problem);
    QCOMPARE(value.interval, CV::Quarter);
}

void tst_TimeIntervalValue::toText_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QList<int>>("weekdays");
    QTest::addColumn<QTime>("filterFrom");
    QTest::addColumn<QTime>("filterTo");
    QTest::addColumn<QString>("text");

    const QDateTime start = at("2024-03-01 08:00:00");
    const QDateTime end = at("2024-03-31 18:00:00");
    QTest::newRow("fixed month") << int(CV::Month) << int(CV::Fixed) << start << start
                                 << QList<int>() << QTime() << QTime() << "month,2024-03-01";
    QTest::newRow("fixed half year") << int(CV::HalfYear) << int(CV::Fixed)
                                     << at("2024-07-01 00:00:00") << QDateTime() << QList<int>()
                                     << QTime() << QTime() << "half-year,2024-07-01";
    QTest::newRow("last week") << int(CV::Week) << int(CV::Last) << start << start << QList<int>()
                               << QTime() << QTime() << "week,last";
    QTest::newRow("custom, weekdays and filter")
        << int(CV::Custom) << int(CV::Fixed) << start << end << QList<int>{0, 4} << time("09:00")
        << time("17:00") << "custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00";
    QTest::newRow("custom, filter ends equal")
        << int(CV::Custom) << int(CV::Fixed) << start << end << QList<int>{0, 4} << time("09:00")
        << time("09:00") << "custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday";
    QTest::newRow("custom, filter only")
        << int(CV::Custom) << int(CV::Fixed) << start << end << QList<int>() << time("09:00")
        << time("17:00") << "custom,2024-03-01 08:00,2024-03-31 18:00,09:00-17:00";
    QTest::newRow("custom, weekdays in selection order")
        << int(CV::Custom) << int(CV::Fixed) << start << end << QList<int>{6, 2} << QTime()
        << QTime() << "custom,2024-03-01 08:00,2024-03-31 18:00,Sunday Wednesday";
    QTest::newRow("custom, no filters") << int(CV::Custom) << int(CV::Fixed) << start << end
                                        << QList<int>() << QTime() << QTime()
                                        << "custom,2024-03-01 08:00,2024-03-31 18:00";
}

void tst_TimeIntervalValue::toText()
{
    QFETCH(int, interval);
    QFETCH(int, mode);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QList<int>, weekdays);
    QFETCH(QTime, filterFrom);
    QFETCH(QTime, filterTo);
    QFETCH(QString, text);

    TimeIntervalValue value;
    value.interval = CV::DateInterval(interval);
    value.mode = CV::DateMode(mode);
    value.start = start;
    value.end = end;
    value.weekdays = weekdays;
    value.filterFrom = filterFrom;
    value.filterTo = filterTo;
    QCOMPARE(value.toText(), text);
}

void tst_TimeIntervalValue::unknownIntervalWarns()
{
    TimeIntervalValue value;
    value.interval = CV::DateInterval(9);
    value.start = at("2024-03-01 00:00:00");
    QTest::ignoreMessage(QtWarningMsg, "Warning: Unrecognized value ( 9 ) for timeinterval.");
    QCOMPARE(value.toText(), QStringLiteral(",2024-03-01"));
}

void tst_TimeIntervalValue::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"day,2024-02-29", "week,2024-03-04", "month,2024-03-01",
                             "quarter,2024-04-01", "half-year,2024-07-01", "year,2024-01-01",
                             "day,last", "year,last",
                             "custom,2024-03-01 08:00,2024-03-31 18:00",
                             "custom,2024-03-01 08:00,2024-03-31 18:00,Friday Monday",
                             "custom,2024-03-01 08:00,2024-03-31 18:00,22:00-06:00",
                             "custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00",
                             "custom,2024-12-31 23:00,2025-01-01 01:00,Saturday Sunday"}) {
        QTest::newRow(text) << QString::fromLatin1(text);
    }
}

void tst_TimeIntervalValue::roundTrip()
{
    QFETCH(QString, text);
    TimeIntervalValue value;
    QStringList problems;
    QVERIFY(TimeIntervalValue::fromText(text, friday, &value, &problems));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    QCOMPARE(value.toText(), text);
}

void tst_TimeIntervalValue::parseTimeRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    const QTime before = time("01:01");
    QTest::newRow("09:00-17:00") << "09:00-17:00" << time("09:00") << time("17:00");
    QTest::newRow(" 09:00 - 17:00 ") << " 09:00 - 17:00 " << time("09:00") << time("17:00");
    QTest::newRow("22:00-06:00") << "22:00-06:00" << time("22:00") << time("06:00");
    QTest::newRow("xx-17:00") << "xx-17:00" << QTime() << time("17:00");
    QTest::newRow("09:00") << "09:00" << before << before;
    QTest::newRow("09:00-12:00-17:00") << "09:00-12:00-17:00" << before << before;
    QTest::newRow("empty") << "" << before << before;
}

void tst_TimeIntervalValue::parseTimeRange()
{
    QFETCH(QString, text);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QTime gotFrom = time("01:01");
    QTime gotTo = time("01:01");
    TimeIntervalValue::parseTimeRange(text, &gotFrom, &gotTo);
    QCOMPARE(gotFrom, from);
    QCOMPARE(gotTo, to);
}

QTEST_APPLESS_MAIN(tst_TimeIntervalValue)
#include "tst_timeintervalvalue.moc"
