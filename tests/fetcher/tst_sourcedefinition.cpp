// What a source definition's texts become: periods of an interval, paths, wildcard elements,
// object names and the custom keys a source accepts.
#include "localzone.h"
#include "sourcetable_p.h"
#include "statisticssource.h"

#include <QtTest>

#include <stdlib.h>
#include <time.h>

using CVDataFetcher::SourceTable;
using CVDataFetcher::StatisticsSource;

// A Period's first member is the start and its second is the end, as the tests read them.
typedef QList<StatisticsSource::Period> Periods;

namespace {

// Texts longer than 16 characters carry seconds: "yyyy-MM-dd hh:mm" is 16 characters long, so a
// 19-character "... 23:59:59" takes the format with seconds. A text that fits neither format gives
// an invalid QDateTime.
QDateTime at(const char *text)
{
    const QString value = QString::fromLatin1(text);
    return QDateTime::fromString(value, value.size() > 16 ? QStringLiteral("yyyy-MM-dd hh:mm:ss")
                                                          : QStringLiteral("yyyy-MM-dd hh:mm"));
}

StatisticsSource::Period period(const char *start, const char *end)
{
    return StatisticsSource::Period(at(start), at(end));
}

// A local date and time as the test's zone will read them.
QDateTime local(const QDate &date, const QTime &time)
{
    // The result is built from a date and a time in the process's local zone; daysWithoutMidnight
    // rebuilds such values after switching zones.
    return QDateTime(date, time);
}

} // namespace

class tst_SourceDefinition : public QObject
{
    Q_OBJECT

private slots:
    void intervals_data();
    void intervals();
    void intervalKindAndFormat_data();
    void intervalKindAndFormat();
    void unreadableDatesGiveInvalidPeriods();
    void daysWithoutMidnight_data();
    void daysWithoutMidnight();
    void periodLimit_data();
    void periodLimit();
    void periodEnd_data();
    void periodEnd();
    void splitPaths_data();
    void splitPaths();
    void nameAndParent_data();
    void nameAndParent();
    void findWildcard_data();
    void findWildcard();
    void objectName_data();
    void objectName();
    void keyClauses_data();
    void keyClauses();
    void columnNames_data();
    void columnNames();
    void columnNamesAreUnique();
    void rowKeys_data();
    void rowKeys();
    void rowKeysKeepNullAndEmptyApart();
    void keyNumbersNumberEachKeyOnce();
    void rates_data();
    void rates();
    void counterValues();
};

// For a kind and "last", the periods are the whole period before now: the previous day, the
// previous Monday to Sunday, the previous month, quarter, half-year or year. Each runs from
// 00:00:00 to 23:59:59.
void tst_SourceDefinition::intervals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("now");
    QTest::addColumn<Periods>("periods");

    QTest::newRow("day,last") << "day,last" << "2013-03-05 10:30"
                              << Periods { period("2013-03-04 00:00:00", "2013-03-04 23:59:59") };
    // From a Wednesday, the previous week runs from the Monday nine days earlier to the Sunday
    // three days earlier.
    QTest::newRow("week,last on a Wednesday")
        << "week,last" << "2013-03-06 10:30"
        << Periods { period("2013-02-25 00:00:00", "2013-03-03 23:59:59") };
    // From the 31st of a month, the previous month is taken whole, even when it has only 28 days.
    QTest::newRow("month,last on March 31")
        << "month,last" << "2013-03-31 10:30"
        << Periods { period("2013-02-01 00:00:00", "2013-02-28 23:59:59") };
    QTest::newRow("quarter,last in May")
        << "quarter,last" << "2013-05-15 10:30"
        << Periods { period("2013-01-01 00:00:00", "2013-03-31 23:59:59") };
    QTest::newRow("half-year,last in May")
        << "half-year,last" << "2013-05-15 10:30"
        << Periods { period("2012-07-01 00:00:00", "2012-12-31 23:59:59") };
    QTest::newRow("year,last") << "year,last" << "2013-05-15 10:30"
                               << Periods { period("2012-01-01 00:00:00", "2012-12-31 23:59:59") };
    // custom with "last" gives a single zero-length period at now.
    QTest::newRow("custom,last") << "custom,last" << "2013-05-15 10:30"
                                 << Periods { period("2013-05-15 10:30", "2013-05-15 10:30") };
    QTest::newRow("month,2013-01-31 keeps its start")
        << "month,2013-01-31" << "2013-05-15 10:30"
        << Periods { period("2013-01-31 00:00", "2013-02-27 10:30") };
    // A kind word without a second field makes no periods, and neither does an empty text.
    QTest::newRow("kind word alone") << "day" << "2013-05-15 10:30" << Periods();
    QTest::newRow("empty text") << "" << "2013-05-15 10:30" << Periods();
    QTest::newRow("custom start and end")
        << "custom,2013-01-01 00:00,2013-01-08 00:00" << "2013-05-15 10:30"
        << Periods { period("2013-01-01 00:00", "2013-01-08 00:00") };
    // The end may be a day count and a time after the start: 7 days after a start at 08:00, at
    // 17:00.
    QTest::newRow("custom end as days and time")
        << "custom,2013-01-01 08:00,7 17:00:00" << "2013-05-15 10:30"
        << Periods { period("2013-01-01 08:00", "2013-01-08 17:00") };
    QTest::newRow("custom end as a bare day count")
        << "custom,2013-01-01 08:00,7" << "2013-05-15 10:30"
        << Periods { period("2013-01-01 08:00", "2013-01-01 10:30") };
    // A weekday list splits the range into whole days for the named weekdays. The end at 00:00 of
    // the second Monday leaves that Monday out, so two periods result.
    QTest::newRow("custom weekdays")
        << "custom,2013-01-07 00:00,2013-01-14 00:00,mon wed" << "2013-05-15 10:30"
        << Periods { period("2013-01-07 00:00", "2013-01-07 23:59:59"),
                     period("2013-01-09 00:00", "2013-01-09 23:59:59") };
    // An hours field narrows each matching day to that window.
    QTest::newRow("custom weekdays with hours")
        << "custom,2013-01-07 00:00,2013-01-14 00:00,mon wed,08:00-17:00" << "2013-05-15 10:30"
        << Periods { period("2013-01-07 08:00", "2013-01-07 17:00"),
                     period("2013-01-09 08:00", "2013-01-09 17:00") };
    // Without weekdays, the hours apply to every day of the range. The first period keeps the
    // later start of 10:00 rather than 08:00, and the end at 00:00 leaves out the third day.
    QTest::newRow("custom hours keep a later first start")
        << "custom,2013-01-07 10:00,2013-01-09 00:00,08:00-17:00" << "2013-05-15 10:30"
        << Periods { period("2013-01-07 10:00", "2013-01-07 17:00"),
                     period("2013-01-08 08:00", "2013-01-08 17:00") };
    // When the range covers part of one day, the filtered day is clipped to the range's end of
    // 23:00.
    QTest::newRow("custom filter within one date")
        << "custom,2013-01-07 00:00,2013-01-07 23:00,mon" << "2013-05-15 10:30"
        << Periods { period("2013-01-07 00:00", "2013-01-07 23:00") };
    QTest::newRow("custom sunday")
        << "custom,2013-01-08 00:00,2013-01-14 00:00,sun" << "2013-05-15 10:30"
        << Periods { period("2013-01-13 00:00", "2013-01-13 23:59:59") };
    // Weekday names are accepted abbreviated or in full, as "sat" and "sunday" show.
    QTest::newRow("custom saturday and sunday")
        << "custom,2013-01-08 00:00,2013-01-14 00:00,sat sunday" << "2013-05-15 10:30"
        << Periods { period("2013-01-12 00:00", "2013-01-12 23:59:59"),
                     period("2013-01-13 00:00", "2013-01-13 23:59:59") };
    // An unknown weekday word leaves the whole range as one unfiltered period.
    QTest::newRow("custom unknown weekday")
        << "custom,2013-01-08 00:00,2013-01-14 00:00,someday" << "2013-05-15 10:30"
        << Periods { period("2013-01-08 00:00", "2013-01-14 00:00") };
    // A range with no day of the wanted weekday makes no periods at all.
    QTest::newRow("custom weekday never met")
        << "custom,2013-01-08 00:00,2013-01-09 00:00,sun" << "2013-05-15 10:30" << Periods();
}

void tst_SourceDefinition::intervals()
{
    QFETCH(QString, text);
    QFETCH(QString, now);
    QFETCH(Periods, periods);
    Periods made;
    // The false argument is the totals-graph flag; the periods are appended to made.
    StatisticsSource::parseInterval(text, false, at(now.toLatin1().constData()), &made);
    QCOMPARE(made, periods);
}

// The return value of parseInterval is the interval kind, and dateFormat maps it, with the
// totals-graph flag, to the format of its dates.
void tst_SourceDefinition::intervalKindAndFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("totalsGraph");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");

    QTest::newRow("Week with a capital") << "Week,2013-01-07" << false
                                         << int(StatisticsSource::IntervalWeek) << "yyyy-MM-dd";
    // The kind word must start the text; with a leading blank it is not recognised, and the kind
    // falls back to day.
    QTest::newRow("blank before the kind word")
        << " week,2013-01-07" << false << int(StatisticsSource::IntervalDay) << "yyyy-MM-dd";
    QTest::newRow("custom") << "custom,2013-01-01 00:00,2013-01-08 00:00" << false
                            << int(StatisticsSource::IntervalCustom) << "yyyy-MM-dd hh:mm";
    QTest::newRow("custom of a totals graph")
        << "custom,2013-01-01,2013-01-08" << true << int(StatisticsSource::IntervalCustom)
        << "yyyy-MM-dd";
    // A custom text whose end is a bare day count is reported as a day interval.
    QTest::newRow("custom with a bare day count")
        << "custom,2013-01-01 08:00,7" << false << int(StatisticsSource::IntervalDay)
        << "yyyy-MM-dd";
    QTest::newRow("unknown word") << "fortnight,2013-01-01" << false
                                  << int(StatisticsSource::IntervalDay) << "yyyy-MM-dd";
}

void tst_SourceDefinition::intervalKindAndFormat()
{
    QFETCH(QString, text);
    QFETCH(bool, totalsGraph);
    QFETCH(int, kind);
    QFETCH(QString, format);
    Periods made;
    const int madeKind = StatisticsSource::parseInterval(text, totalsGraph,
                                                         at("2013-05-15 10:30"), &made);
    QCOMPARE(madeKind, kind);
    QCOMPARE(StatisticsSource::dateFormat(madeKind, totalsGraph), format);
}

void tst_SourceDefinition::unreadableDatesGiveInvalidPeriods()
{
    // A totals graph reads custom dates without hours: this start cannot be read.
    Periods made;
    // A totals graph reads custom dates without a time; these dates carry hours, so one period
    // results with both ends invalid rather than no period.
    StatisticsSource::parseInterval(QStringLiteral("custom,2013-01-01 00:00,2013-01-08 00:00"),
                                    true, at("2013-05-15 10:30"), &made);
    QCOMPARE(made.size(), 1);
    QVERIFY(!made.first().first.isValid());
    QVERIFY(!made.first().second.isValid());
}

void tst_SourceDefinition::daysWithoutMidnight_data()
{
    // Zones whose summer time starts at local midnight, so that one day has no 00:00; the zone
    // name is applied in the test function.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<Periods>("periods");

    // Summer time starts at 00:00: the clock goes from 23:59:59 to 01:00, and the day
    // begins at 01:00.
    const QDate santiago(2024, 9, 8);
    const QTime one(1, 0);
    const QTime evening(23, 59, 59);
    // Builds dates in one fixed year, so the rows name only the month and the day.
    const auto day = [](int month, int day) { return QDate(2024, month, day); };
    QTest::newRow("day,2024-09-08")
        << "America/Santiago" << "day,2024-09-08" << local(day(9, 10), QTime(10, 30))
        << Periods { { local(santiago, one), local(santiago, QTime(10, 30)) } };
    // "last" from the next day gives the affected day from 01:00 to 23:59:59.
    QTest::newRow("day,last on the next day")
        << "America/Santiago" << "day,last" << local(day(9, 9), QTime(10, 30))
        << Periods { { local(santiago, one), local(santiago, evening) } };
    // The previous week ends on the affected Sunday; its Monday start at 00:00 exists and is
    // unchanged.
    QTest::newRow("week,last after the day")
        << "America/Santiago" << "week,last" << local(day(9, 11), QTime(10, 30))
        << Periods { { local(day(9, 2), QTime(0, 0)), local(santiago, evening) } };
    // A custom start at the missing midnight moves to 01:00, while the end at the following
    // midnight stays at 00:00.
    QTest::newRow("custom from its midnight")
        << "America/Santiago" << "custom,2024-09-08 00:00,2024-09-09 00:00"
        << local(day(9, 10), QTime(10, 30))
        << Periods { { local(santiago, one), local(day(9, 9), QTime(0, 0)) } };
    // An end at 08:00 plus one day and 00:00:00 falls on the missing midnight and becomes 01:00.
    QTest::newRow("custom to its midnight")
        << "America/Santiago" << "custom,2024-09-07 08:00,1 00:00:00"
        << local(day(9, 10), QTime(10, 30))
        << Periods { { local(day(9, 7), QTime(8, 0)), local(santiago, one) } };
    QTest::newRow("custom, every day of three")
        << "America/Santiago"
        << "custom,2024-09-07 00:00,2024-09-10 00:00,mon tue wed thu fri sat sun"
        << local(day(9, 10), QTime(10, 30))
        << Periods { { local(day(9, 7), QTime(0, 0)), local(day(9, 7), evening) },
                     { local(santiago, one), local(santiago, evening) },
                     { local(day(9, 9), QTime(0, 0)), local(day(9, 9), evening) } };
    // The window's 00:30 does not exist on the affected day either, so that day's period starts at
    // 01:00; the other days keep 00:30.
    QTest::newRow("custom, hours of three days")
        << "America/Santiago" << "custom,2024-09-07 00:00,2024-09-10 00:00,00:30-12:00"
        << local(day(9, 10), QTime(10, 30))
        << Periods { { local(day(9, 7), QTime(0, 30)), local(day(9, 7), QTime(12, 0)) },
                     { local(santiago, one), local(santiago, QTime(12, 0)) },
                     { local(day(9, 9), QTime(0, 30)), local(day(9, 9), QTime(12, 0)) } };
    QTest::newRow("custom, the Sunday only")
        << "America/Santiago" << "custom,2024-09-02 00:00,2024-09-09 00:00,sun"
        << local(day(9, 10), QTime(10, 30))
        << Periods { { local(santiago, one), local(santiago, evening) } };
    // Asuncion's last change to summer time, Havana's, Cairo's and Beirut's came at 00:00 too.
    QTest::newRow("Asuncion, day,2023-10-01")
        << "America/Asuncion" << "day,2023-10-01" << local(QDate(2023, 10, 2), QTime(10, 30))
        << Periods { { local(QDate(2023, 10, 1), one),
                       local(QDate(2023, 10, 1), QTime(10, 30)) } };
    QTest::newRow("Havana, day,last")
        << "America/Havana" << "day,last" << local(QDate(2024, 3, 11), QTime(10, 30))
        << Periods { { local(QDate(2024, 3, 10), one),
                       local(QDate(2024, 3, 10), evening) } };
    QTest::newRow("Cairo, day,2024-04-26")
        << "Africa/Cairo" << "day,2024-04-26" << local(QDate(2024, 4, 27), QTime(10, 30))
        << Periods { { local(QDate(2024, 4, 26), one),
                       local(QDate(2024, 4, 26), QTime(10, 30)) } };
    QTest::newRow("Beirut, day,last")
        << "Asia/Beirut" << "day,last" << local(QDate(2024, 4, 1), QTime(10, 30))
        << Periods { { local(QDate(2024, 3, 31), one),
                       local(QDate(2024, 3, 31), evening) } };
}

// A day whose local midnight does not exist starts at its first instant.
void tst_SourceDefinition::daysWithoutMidnight()
{
    QFETCH(QString, zone);
    QFETCH(QString, text);
    QFETCH(QDateTime, now);
    QFETCH(Periods, periods);
    // The zone is read from the system's zoneinfo files; without them the row cannot be checked.
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + zone))
        QSKIP("the time zone data is not installed");
    // Held until the end of the test, since the periods below must be made and compared in the
    // zone it names.
    LocalZone inZone(zone.toLatin1().constData());
    // The expected times are made in the zone too.
    Periods wanted;
    for (const StatisticsSource::Period &p : periods) {
        // Rebuilds each expected time from its date and time, so it refers to the zone now in
        // effect rather than the one the data function ran in.
        wanted << StatisticsSource::Period(QDateTime(p.first.date(), p.first.time()),
                                           QDateTime(p.second.date(), p.second.time()));
    }
    // now gets the same rebuilding for the same reason.
    const QDateTime localNow(now.date(), now.time());
    QVERIFY(localNow.isValid());
    Periods made;
    StatisticsSource::parseInterval(text, false, localNow, &made);
    QCOMPARE(made, wanted);
    // Invalid times on both sides would still compare equal, so each made time must also be valid.
    for (const StatisticsSource::Period &p : qAsConst(made)) {
        QVERIFY(p.first.isValid());
        QVERIFY(p.second.isValid());
    }
}

void tst_SourceDefinition::periodLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("made");
    // made is the number of periods expected; refused is the count parseInterval reports when it
    // makes none.
    QTest::addColumn<qint64>("refused");

    // 2000-01-01 is a Saturday; 2273-10-16 is 100,000 days later.
    const QString all = QStringLiteral(",mon tue wed thu fri sat sun");
    QTest::newRow("every day of 100,000")
        << "custom,2000-01-01 00:00,2273-10-16 00:00" + all << 100000 << qint64(0);
    // One day more makes no periods at all, and the count reports all 100,001 that were wanted.
    QTest::newRow("every day of 100,001")
        << "custom,2000-01-01 00:00,2273-10-17 00:00" + all << 0 << qint64(100001);
    // An end just past midnight counts its day, so the total is again 100,001.
    QTest::newRow("end at 00:01 takes its day")
        << "custom,2000-01-01 00:00,2273-10-16 00:01" + all << 0 << qint64(100001);
    // One period per week: 100,000 Mondays are made even though the range is far longer in days.
    QTest::newRow("Mondays of 100,000 weeks")
        << "custom,2000-01-01 00:00,3916-07-15 00:00,mon" << 100000 << qint64(0);
    QTest::newRow("Mondays of 100,001 weeks")
        << "custom,2000-01-01 00:00,3916-07-22 00:00,mon" << 0 << qint64(100001);
    // An hours window counts one period per day, the same as a weekday filter.
    QTest::newRow("hours of 100,001 days")
        << "custom,2000-01-01 00:00,2273-10-17 00:00,08:00-17:00" << 0 << qint64(100001);
    // The reported count is the full number for the range, not stopped just past the limit.
    QTest::newRow("every day from 1970 to 9999")
        << "custom,1970-01-01 00:00,9999-12-31 00:00" + all << 0 << qint64(2932896);
}

void tst_SourceDefinition::periodLimit()
{
    QFETCH(QString, text);
    QFETCH(int, made);
    QFETCH(qint64, refused);

    Periods periods;
    qint64 count = 0;
    // count receives the number of periods that were wanted but refused, and stays 0 when they are
    // made.
    StatisticsSource::parseInterval(text, false, at("2013-05-15 10:30"), &periods, &count);
    QCOMPARE(periods.size(), made);
    QCOMPARE(count, refused);
}

// Kinds 0 to 6 are, as the rows name them, day, week, month, quarter, half-year, year and custom.
// Each end is the last day of a period that begins on start.
void tst_SourceDefinition::periodEnd_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("end");

    QTest::newRow("day") << 0 << QDate(2013, 1, 31) << 0 << QDate(2013, 1, 31);
    QTest::newRow("week") << 1 << QDate(2013, 1, 31) << 0 << QDate(2013, 2, 6);
    // From the 31st, the month ends on the 27th of a month that has 28 days.
    QTest::newRow("month from the 31st") << 2 << QDate(2013, 1, 31) << 0 << QDate(2013, 2, 27);
    QTest::newRow("quarter") << 3 << QDate(2013, 1, 1) << 0 << QDate(2013, 3, 31);
    QTest::newRow("half-year") << 4 << QDate(2013, 7, 1) << 0 << QDate(2013, 12, 31);
    // A year starting on March 1 ends on February 28 of the next year.
    QTest::newRow("year") << 5 << QDate(2012, 3, 1) << 0 << QDate(2013, 2, 28);
    // For custom, the end is start plus the day count: the 1st plus 10 days is the 11th.
    QTest::newRow("custom 10 days") << 6 << QDate(2013, 1, 1) << 10 << QDate(2013, 1, 11);
    // A kind outside 0 to 6 gives a null QDate.
    QTest::newRow("kind 7") << 7 << QDate(2013, 1, 1) << 0 << QDate();
}

void tst_SourceDefinition::periodEnd()
{
    QFETCH(int, kind);
    QFETCH(QDate, start);
    QFETCH(int, days);
    QFETCH(QDate, end);
    QCOMPARE(StatisticsSource::periodEnd(start, kind, days), end);
}

// ';' separates paths and "\;" keeps a literal one. Blanks around each path are trimmed, a
// trailing separator adds no path, and an empty text gives an empty list.
void tst_SourceDefinition::splitPaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("/a/b;/c/d") << "/a/b;/c/d" << QStringList { "/a/b", "/c/d" };
    QTest::newRow("escaped separator") << "/a\\;b/;/c/" << QStringList { "/a;b/", "/c/" };
    QTest::newRow("x;y") << "x;y" << QStringList { "x", "y" };
    QTest::newRow("trailing separator") << "/a/;" << QStringList { "/a/" };
    QTest::newRow("a;;b") << "a;;b" << QStringList { "a", ";b" };
    QTest::newRow("a; ;b") << "a; ;b" << QStringList { "a", "", "b" };
    QTest::newRow("leading separator") << ";a" << QStringList { ";a" };
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("blanks trimmed") << " /a/ ; /b/ " << QStringList { "/a/", "/b/" };
}

void tst_SourceDefinition::splitPaths()
{
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QCOMPARE(StatisticsSource::splitPaths(text), paths);
}

// The name is the last element's name and the parent is the one before it, each without its
// "?type" part. An element with no name before '?' uses its type.
void tst_SourceDefinition::nameAndParent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");

    QTest::newRow("typed elements") << "/Root/Alpha?TypeA/Beta?TypeB/" << "Beta" << "Alpha";
    QTest::newRow("element without a name") << "/Root/Alpha/?TypeB/" << "TypeB" << "Alpha";
    // With a single element, both output arguments are left untouched.
    QTest::newRow("single element") << "/a/" << "unchanged" << "unchanged";
    QTest::newRow("single typed element") << "/a?t/" << "unchanged" << "unchanged";
}

void tst_SourceDefinition::nameAndParent()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QString madeName = QStringLiteral("unchanged");
    QString madeParent = QStringLiteral("unchanged");
    StatisticsSource::nameAndParent(path, madeName, madeParent);
    QCOMPARE(madeName, name);
    QCOMPARE(madeParent, parent);
}

// The position returned is the slash that opens the wildcard element; the length runs to its type
// word and leaves out the closing slash. "/b*c?TypeB" at 2 is 10 characters.
void tst_SourceDefinition::findWildcard_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("type");

    QTest::newRow("/a/b*c?TypeB/") << "/a/b*c?TypeB/" << 0 << 2 << 10 << "TypeB";
    // A wildcard element without a type word is not found: the position is -1 and the length 0.
    QTest::newRow("no type word") << "/a/b*c/" << 0 << -1 << 0 << "";
    QTest::newRow("second element") << "/x?G/*?Host/*?Service/" << 5 << 11 << 10 << "Service";
    // With 127 characters before '*' the element is found, with length 1 + 127 + 1 + 5 = 134; with
    // 128 it is not.
    QTest::newRow("127 characters before *")
        << "/" + QString(127, QLatin1Char('n')) + "*?Host/" << 0 << 0 << 134 << "Host";
    QTest::newRow("128 characters before *")
        << "/" + QString(128, QLatin1Char('n')) + "*?Host/" << 0 << -1 << 0 << "";
}

void tst_SourceDefinition::findWildcard()
{
    QFETCH(QString, path);
    QFETCH(int, from);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, type);
    int madeLength = 0;
    QString madeType;
    QCOMPARE(StatisticsSource::findWildcard(path, from, madeLength, madeType), position);
    QCOMPARE(madeLength, length);
    QCOMPARE(madeType, type);
}

// The object name is the last element's name, without its type; the root alone gives
// "StatisticsObjects".
void tst_SourceDefinition::objectName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("/Sales/Host?Host/") << "/Sales/Host?Host/" << "Host";
    QTest::newRow("/Sales/") << "/Sales/" << "Sales";
    QTest::newRow("/Sales?Group/Web?Host/") << "/Sales?Group/Web?Host/" << "Web";
    QTest::newRow("root") << "/" << "StatisticsObjects";
}

void tst_SourceDefinition::objectName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(StatisticsSource::objectName(path), name);
}

// Only PRIMARY KEY or UNIQUE with a parenthesised list of plain column names passes, in any case
// and with or without blanks. Trailing text, expressions, other constraints, quoted names and
// empty lists are all rejected.
void tst_SourceDefinition::keyClauses_data()
{
    QTest::addColumn<QString>("clause");
    QTest::addColumn<bool>("valid");

    QTest::newRow("primary key") << "PRIMARY KEY (name, parent)" << true;
    QTest::newRow("lower case, no blanks") << "primary key(name,depth)" << true;
    QTest::newRow("unique") << "UNIQUE (timestamp)" << true;
    QTest::newRow("statement after the key")
        << "PRIMARY KEY (name)); DROP TABLE other; --" << false;
    QTest::newRow("expression") << "PRIMARY KEY (lower(name))" << false;
    QTest::newRow("check constraint") << "CHECK (depth > 0)" << false;
    QTest::newRow("quoted column") << "PRIMARY KEY (\"name\")" << false;
    QTest::newRow("empty column list") << "PRIMARY KEY ()" << false;
}

void tst_SourceDefinition::keyClauses()
{
    QFETCH(QString, clause);
    QFETCH(bool, valid);
    QCOMPARE(StatisticsSource::isValidKeyClause(clause), valid);
}

// Each character outside ASCII letters, digits and '_' becomes one '_': "Latency [ms]" loses its
// blank and both brackets and becomes "Latency__ms_". A leading digit gets a '_' prefix, and an
// empty name becomes "_".
void tst_SourceDefinition::columnNames_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("column");

    QTest::newRow("Bytes in") << "Bytes in" << "Bytes_in";
    QTest::newRow("Drops/s") << "Drops/s" << "Drops_s";
    QTest::newRow("Latency [ms]") << "Latency [ms]" << "Latency__ms_";
    QTest::newRow("quote and semicolon") << "a\";DROP" << "a__DROP";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Z\xc3\xbcrich") << "Z_rich";
    QTest::newRow("leading digit") << "5xx" << "_5xx";
    QTest::newRow("empty") << "" << "_";
}

void tst_SourceDefinition::columnNames()
{
    QFETCH(QString, serverName);
    QFETCH(QString, column);
    QCOMPARE(SourceTable::plainColumnName(serverName), column);
}

void tst_SourceDefinition::columnNamesAreUnique()
{
    // "Latency (ms)" and "Latency [ms]" are one column name once plain; "Name" is a fixed one.
    SourceTable table;
    // The key columns name and parent are taken before any value column is named.
    table.reset(QStringLiteral("t"), { "name", "parent" }, CVDataFetcher::SqlDialect());
    const QVector<CVDataFetcher::ServerColumn> columns = {
        { "f:Latency (ms)", "Latency (ms)" },
        { "f:Latency [ms]", "Latency [ms]" },
        { "v:Name", "Name" },
    };
    // The definitions start with ", " so they can follow the key columns. Clashes get "_2", "_3"
    // appended and are found regardless of case, so "Name" clashes with the key column name.
    QCOMPARE(table.definitions(columns, QStringLiteral("REAL")),
             QStringLiteral(", \"Latency__ms_\" REAL, \"Latency__ms__2\" REAL, \"Name_2\" REAL"));
    // Committing records the names, so later statements see them as taken.
    table.commitColumns(columns);
    QCOMPARE(table.valueColumnCount(), 3);
    QCOMPARE(table.columnName(table.indexOf("f:Latency [ms]")), QStringLiteral("Latency__ms__2"));
    // "latency  ms " becomes "latency__ms_", which clashes, regardless of case, with both names
    // already made, so it gets "_3".
    QCOMPARE(table.addColumnStatement({ "v:latency__ms_", "latency  ms " }, "REAL"),
             QStringLiteral("ALTER TABLE t ADD COLUMN \"latency__ms__3\" REAL"));
    // The key columns come first, then the value columns in commit order, with one placeholder for
    // each of the five.
    QCOMPARE(table.insertStatement({ "name", "parent" }),
             QStringLiteral("INSERT INTO t (name, parent, \"Latency__ms_\", \"Latency__ms__2\", "
                            "\"Name_2\") VALUES (?, ?, ?, ?, ?)"));
}

using RowValues = QVector<QVariant>;

void tst_SourceDefinition::rowKeys_data()
{
    QTest::addColumn<RowValues>("row");

    // A null variant of string type, kept apart from the empty string in the rows below.
    const QVariant nullText(QVariant::String);
    QTest::newRow("list row") << RowValues { "h0000001", "Bulk", "Host", qint64(0) };
    QTest::newRow("null parent") << RowValues { "h0000001", nullText, "Host", qint64(2) };
    QTest::newRow("empty parent") << RowValues { "h0000001", "", "Host", qint64(0) };
    QTest::newRow("non-ASCII name")
        << RowValues { QString::fromUtf8("Z\xc3\xbcrich"), "Lab", "Host", qint64(0) };
    QTest::newRow("time stamp first") << RowValues { qint64(1709251200), "", "Lab", qint64(0) };
    QTest::newRow("negative number") << RowValues { "a", nullText, nullText, qint64(-5) };
}

// A key made of a row's values, from the values or from the batch that binds them, gives the
// values back, so that rows can be found by the keys alone.
void tst_SourceDefinition::rowKeys()
{
    QFETCH(RowValues, row);
    CVDataFetcher::RowBatch batch;
    batch.addRow(row);
    // The key is made from the first row.size() values, here all of them.
    const QByteArray key = CVDataFetcher::rowValuesKey(row, row.size());
    // The batch that binds the row must give the same key as the QVariant values themselves.
    QCOMPARE(batch.key(0, row.size()), key);
    // keyValues decodes a key back into values; a null stays null, and every other value keeps its
    // type and its value.
    const RowValues values = CVDataFetcher::keyValues(key);
    QCOMPARE(values.size(), row.size());
    for (int i = 0; i < row.size(); ++i) {
        QCOMPARE(values.at(i).isNull(), row.at(i).isNull());
        if (row.at(i).isNull())
            continue;
        QCOMPARE(values.at(i).userType(), row.at(i).userType());
        QCOMPARE(values.at(i), row.at(i));
    }
}

void tst_SourceDefinition::rowKeysKeepNullAndEmptyApart()
{
    const RowValues nullParent { "h1", QVariant(QVariant::String) };
    const RowValues emptyParent { "h1", "" };
    // A null and an empty parent must make different keys, while the same null row always makes
    // the same key.
    QVERIFY(CVDataFetcher::rowValuesKey(nullParent, 2)
            != CVDataFetcher::rowValuesKey(emptyParent, 2));
    QCOMPARE(CVDataFetcher::rowValuesKey(nullParent, 2),
             CVDataFetcher::rowValuesKey({ "h1", QVariant(QVariant::String) }, 2));
    // A text as the reply gives it binds as it is, and makes the key its QString would.
    CVDataFetcher::RowBatch batch;
    // Both cells start as null strings; only the first is then set, from UTF-8 bytes stored in the
    // batch.
    CV::SqlValue *cells = batch.newRow(2, CV::SqlValue::null(QMetaType::QString));
    cells[0] = batch.utf8("h1");
    QCOMPARE(batch.key(0, 2), CVDataFetcher::rowValuesKey(nullParent, 2));
}

// Enough keys for the table to grow several times; an empty key and keys that are prefixes of
// others among them.
void tst_SourceDefinition::keyNumbersNumberEachKeyOnce()
{
    // Numbers are handed out from 0 in order of first insertion; key(i) returns the key numbered
    // i.
    CVDataFetcher::KeyNumbers numbers;
    // An empty table finds nothing and returns -1.
    QCOMPARE(numbers.find(QByteArray("a")), -1);
    // The empty key is inserted first and must get number 0 like any other.
    QByteArrayList keys = { QByteArray() };
    for (int i = 0; i < 1000; ++i)
        keys << QByteArray("h") + QByteArray::number(i);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(numbers.insert(keys.at(i)), i);
    QCOMPARE(numbers.size(), keys.size());
    for (int i = keys.size() - 1; i >= 0; --i) {
        // Inserting a key that is already there returns its old number and does not grow the
        // table.
        QCOMPARE(numbers.insert(keys.at(i)), i);
        QCOMPARE(numbers.find(keys.at(i)), i);
        QCOMPARE(numbers.key(i), keys.at(i));
    }
    QCOMPARE(numbers.size(), keys.size());
    QCOMPARE(numbers.find(QByteArray("h1000")), -1);
    // "h" is a prefix of every inserted key but was never inserted itself, and "h1000" is beyond
    // the keys 0 to 999.
    QCOMPARE(numbers.find(QByteArray("h")), -1);
}

void tst_SourceDefinition::rates_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("rate");

    // A count of zero or a time of zero gives a rate of 0, with no division by zero.
    QTest::newRow("no bytes") << qint64(0) << qint64(100) << 0;
    QTest::newRow("no time") << qint64(100) << qint64(0) << 0;
    QTest::newRow("1000 bytes in 2 s") << qint64(1000) << qint64(2000) << 500;
    // 1 byte in 2000 ms is 0.5 per second, and the half rounds up to 1.
    QTest::newRow("half rounds up") << qint64(1) << qint64(2000) << 1;
}

void tst_SourceDefinition::rates()
{
    QFETCH(qint64, count);
    QFETCH(qint64, ms);
    QFETCH(int, rate);
    QCOMPARE(StatisticsSource::ratePerSecond(count, ms), rate);
}

void tst_SourceDefinition::counterValues()
{
    // A count that fits in qint64 stays an integer variant of type LongLong.
    QCOMPARE(CVDataFetcher::counterValue(42).type(), QVariant::LongLong);
    QCOMPARE(CVDataFetcher::counterValue(42).toLongLong(), 42);
    // The largest quint64 does not fit in qint64, so it becomes a double.
    const QVariant huge = CVDataFetcher::counterValue(~quint64(0));
    QCOMPARE(huge.type(), QVariant::Double);
    // The double nearest to 18446744073709551615 is 2^64; the literal rounds to that same value,
    // so the comparison is exact.
    QCOMPARE(huge.toDouble(), 18446744073709551615.0);
}

// A QCoreApplication-based main, with no GUI.
QTEST_GUILESS_MAIN(tst_SourceDefinition)
#include "tst_sourcedefinition.moc"
