#include "analysistesting.h"

#include <QtTest>

using CVReportView::Log;

namespace {

// Two days and two hours of 5-minute samples from 10:00; on each day the hour from 18:00
// carries 50 a sample, the rest 1.
QStringList trafficTable()
{
    QStringList statements{ "CREATE TABLE traffic (timestamp INTEGER, bytes REAL)" };
    const qint64 first = 36000;
    QStringList values;
    for (int i = 0; i < 2 * 288 + 24; ++i) {
        const qint64 t = first + 300 * i;
        const qint64 timeOfDay = (t - first) % 86400;
        const bool busy = timeOfDay >= 8 * 3600 && timeOfDay < 9 * 3600;
        values << QStringLiteral("(%1, %2)").arg(t).arg(busy ? 50 : 1);
    }
    statements << "INSERT INTO traffic VALUES " + values.join(", ");
    return statements + QStringList{
        "CREATE TABLE single (timestamp INTEGER, bytes REAL)",
        "INSERT INTO single VALUES (7200, 5)",
        "CREATE TABLE repeated (timestamp INTEGER, bytes REAL)",
        "INSERT INTO repeated VALUES (0, 1), (0, 2), (300, 3)",
    };
}

QString peakAnalysis(const QString &children, const QString &table = "traffic")
{
    return QStringLiteral("<peakanalysis id=\"peaks\" sourcetable=\"%1\" field=\"bytes\">%2"
                          "</peakanalysis>")
        .arg(table, children);
}

QString notPossible(const QString &tag, const QString &name)
{
    return QStringLiteral("Parsing of %1 %2 stopped due to non allowed value in duration. The "
                          "duration specified is not possible to compute.")
        .arg(tag, name);
}

} // namespace

class tst_PagePeakAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void analyses_data();
    void analyses();
    void outputRows();
    void idOfTheSourceTable();
};

void tst_PagePeakAnalysis::analyses_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("errors");
    // Per analysis name and day: the number of rows, the first and the last timestamp.
    QTest::addColumn<QStringList>("summary");
    // The entries in the task row; -1 when the element stopped and the row keeps "Started".
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("created");

    QTest::newRow("busyhours of an hour")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"hour\"/>") << QStringList()
        << QStringList{ "bh|0|12|64800|68100", "bh|1|12|151200|154500", "bh|2|12|208800|212100" }
        << 3 << true;
    QTest::newRow("BusyHours") << peakAnalysis("<BusyHours id=\"bh\" duration=\"hour\"/>")
                               << QStringList()
                               << QStringList{ "bh|0|12|64800|68100", "bh|1|12|151200|154500",
                                               "bh|2|12|208800|212100" }
                               << 3 << true;
    QTest::newRow("duration 1000")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"1000\"/>")
        << QStringList{ notPossible("busyhours", "bh") } << QStringList() << 0 << true;
    QTest::newRow("primetime 08:00 to 18:00 of the samples' days")
        << peakAnalysis("<primetime id=\"pt\" duration=\"10*hour\" offset=\"8*hour\"/>")
        << QStringList()
        << QStringList{ "pt|0|120|64800|100500", "pt|1|120|151200|186900" } << 3 << true;
    QTest::newRow("primetime of a whole day")
        << peakAnalysis("<primetime id=\"pt\" duration=\"day\" offset=\"0\"/>") << QStringList()
        << QStringList{ "pt|0|288|36000|122100", "pt|1|288|122400|208500",
                        "pt|2|24|208800|215700" }
        << 3 << true;
    QTest::newRow("evenhours of an hour")
        << peakAnalysis("<evenhours id=\"eh\" duration=\"hour\"/>") << QStringList()
        << QStringList{ "eh|0|12|64800|68100", "eh|1|12|151200|154500", "eh|2|12|208800|212100" }
        << 3 << true;
    // 9 busy samples carry half of a day; the last day has no busy hour.
    QTest::newRow("highusageinterval of 50%")
        << peakAnalysis("<highusageinterval id=\"hu\" volumefraction=\"50%\"/>") << QStringList()
        << QStringList{ "hu|0|9|64800|67200", "hu|1|9|151200|153600", "hu|2|12|208800|212100" }
        << 3 << true;
    QTest::newRow("same id twice")
        << peakAnalysis("<busyhours id=\"x\" duration=\"hour\"/>"
                        "<primetime id=\"x\" duration=\"halfhour\" offset=\"8*hour\"/>")
        << QStringList{ "Peak Analysis x will be replaced by primetime analysis x." }
        << QStringList{ "x|0|6|64800|66300", "x|1|6|151200|152700" } << 6 << true;
    QTest::newRow("two without id")
        << peakAnalysis("<busyhours duration=\"hour\"/><evenhours duration=\"2*hour\"/>")
        << QStringList{ "Peak Analysis  will be replaced by evenhours analysis ." }
        << QStringList{ "|0|24|64800|71700", "|1|24|151200|158100", "|2|24|208800|215700" }
        << 6 << true;
    QTest::newRow("an id with a quote")
        << peakAnalysis("<busyhours id=\"it's\" duration=\"hour\"/>") << QStringList()
        << QStringList{ "it's|0|12|64800|68100", "it's|1|12|151200|154500",
                        "it's|2|12|208800|212100" }
        << 3 << true;
    QTest::newRow("unknown child")
        << peakAnalysis("<valley id=\"v\"/>")
        << QStringList{ "Skipping unkown element valley in <peakanalysis>." } << QStringList()
        << 0 << true;
    QTest::newRow("a single sample")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"hour\"/>"
                        "<highusageinterval id=\"hu\" volumefraction=\"0.9\"/>",
                        "single")
        << QStringList{ notPossible("busyhours", "bh") } << QStringList{ "hu|0|1|7200|7200" }
        << 1 << true;
    QTest::newRow("the same timestamp twice")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"300\"/>"
                        "<evenhours id=\"eh\" duration=\"300\"/>"
                        "<primetime id=\"pt\" duration=\"300\" offset=\"0\"/>",
                        "repeated")
        << QStringList{ notPossible("busyhours", "bh"), notPossible("evenhours", "eh"),
                        notPossible("primetime", "pt") }
        << QStringList() << 0 << true;

    // Stopped, or a child skipped.
    const QString badDuration = QStringLiteral(
        "Parsing of %1 %2 stopped due to non allowed value in duration. Duration must be a "
        "number of seconds between 1 and 86400.");
    const QString badOffset = QStringLiteral(
        "Parsing of primetime pt stopped due to non allowed value in offset. Offset must be a "
        "number of seconds between 0 and day - duration.");
    const QString badFraction = QStringLiteral(
        "Parsing of highusageinterval hu stopped due to non allowed value in volumefraction. "
        "Volumefraction must be a number between 0 (not included) and 1.");

    const QStringList none;
    QTest::newRow("id 1peaks")
        << peakAnalysis("").replace("\"peaks\"", "\"1peaks\"")
        << QStringList{ "Unable to parse peakanalysis. Id attribute (name of the output table) "
                        "is malformed.\n\tAllowed characters are a-zA-Z_ at the beginning and "
                        "a-zA-Z_0-9 for the rest of the id." }
        << none << -1 << false;
    QTest::newRow("no source table")
        << peakAnalysis("", "nosuch")
        << QStringList{ "Unable to compute peak analysis. Posible Reasons: \n\t- table nosuch "
                        "does not exist\n\t- column timestamp does not exist\n\t- column bytes "
                        "does not exist\n\t- table is empty" }
        << none << -1 << true;
    // What the element reads is the template's SQL, as written.
    const QStringList busyHours{ "bh|0|12|64800|68100", "bh|1|12|151200|154500",
                                 "bh|2|12|208800|212100" };
    QTest::newRow("sourcetable as a subquery")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"hour\"/>",
                        "(SELECT timestamp, bytes FROM traffic ORDER BY timestamp)")
        << none << busyHours << 3 << true;
    QTest::newRow("field as an expression")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"hour\"/>").replace("\"bytes\"",
                                                                          "\"bytes*2\"")
        << none << busyHours << 3 << true;
    QTest::newRow("duration 2hour")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"2hour\"/>")
        << QStringList{ "Parsing of busyhours bh stopped due to bad formula in duration." }
        << none << 0 << true;
    QTest::newRow("duration 0.5") << peakAnalysis("<evenhours id=\"eh\" duration=\"0.5\"/>")
                                  << QStringList{ badDuration.arg("evenhours", "eh") } << none
                                  << 0 << true;
    QTest::newRow("duration day+1")
        << peakAnalysis("<busyhours id=\"bh\" duration=\"day+1\"/>")
        << QStringList{ badDuration.arg("busyhours", "bh") } << none << 0 << true;
    QTest::newRow("duration 1/0") << peakAnalysis("<busyhours id=\"bh\" duration=\"1/0\"/>")
                                  << QStringList{ badDuration.arg("busyhours", "bh") } << none
                                  << 0 << true;
    QTest::newRow("offset 1 with a day")
        << peakAnalysis("<primetime id=\"pt\" duration=\"day\" offset=\"1\"/>")
        << QStringList{ badOffset } << none << 0 << true;
    QTest::newRow("offset -1")
        << peakAnalysis("<primetime id=\"pt\" duration=\"hour\" offset=\"-1\"/>")
        << QStringList{ badOffset } << none << 0 << true;
    QTest::newRow("offset empty")
        << peakAnalysis("<primetime id=\"pt\" duration=\"hour\" offset=\"\"/>")
        << QStringList{ "Parsing of primetime pt stopped due to bad formula in offset." } << none
        << 0 << true;
    QTest::newRow("volumefraction 0")
        << peakAnalysis("<highusageinterval id=\"hu\" volumefraction=\"0\"/>")
        << QStringList{ badFraction } << none << 0 << true;
    QTest::newRow("volumefraction 150%")
        << peakAnalysis("<highusageinterval id=\"hu\" volumefraction=\"150%\"/>")
        << QStringList{ badFraction } << none << 0 << true;
    QTest::newRow("volumefraction 0/0")
        << peakAnalysis("<highusageinterval id=\"hu\" volumefraction=\"0/0\"/>")
        << QStringList{ badFraction } << none << 0 << true;
    QTest::newRow("volumefraction half")
        << peakAnalysis("<highusageinterval id=\"hu\" volumefraction=\"half\"/>")
        << QStringList{ "Parsing of highusageinterval hu stopped due to bad formula in "
                        "volumefraction." }
        << none << 0 << true;
}

void tst_PagePeakAnalysis::analyses()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, summary);
    QFETCH(int, entries);
    QFETCH(bool, created);

    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    const QDomElement element = run.element(xml);
    const QPersistentModelIndex task = run.addTask();
    run.page->parsePeakAnalysis(element, task);

    QCOMPARE(run.errors(), errors);
    QVERIFY(run.errorsAt(element));
    QCOMPARE(run.tableExists("peaks"), created);
    if (created) {
        QCOMPARE(run.rows("SELECT peakanalysis, day_id, count(*), min(timestamp), "
                          "max(timestamp) FROM peaks GROUP BY peakanalysis, day_id ORDER BY "
                          "peakanalysis, day_id"),
                 summary);
    }
    QCOMPARE(run.taskField(task, CV::TaskFieldTitle).toString(),
             element.tagName() + QStringLiteral(" ") + element.attribute("id"));
    if (entries < 0) {
        QCOMPARE(run.taskField(task, CV::TaskFieldStatus).toString(), run.tasks.startedText);
    } else {
        QCOMPARE(run.queryErrors(), QStringList());
        QCOMPARE(run.texts(Log::Verbose).value(0), QStringLiteral("Parsing PeakAnalysis..."));
        QCOMPARE(run.taskField(task, CV::TaskFieldStatus).toString(), run.tasks.doneText);
        QCOMPARE(run.taskField(task, CV::TaskFieldRows).toInt(), entries);
    }
    QCOMPARE(run.rows("SELECT count(*) FROM traffic"), QStringList{ "600" });
}

void tst_PagePeakAnalysis::outputRows()
{
    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    const QDomElement element =
        run.element(peakAnalysis("<primetime id=\"pt\" duration=\"900\" offset=\"3600\"/>"));
    // A second run replaces the first one's rows.
    for (int round = 0; round < 2; ++round)
        run.page->parsePeakAnalysis(element, run.addTask());

    QCOMPARE(run.columns("peaks"), (QStringList{ "timestamp", "day_id", "peakanalysis" }));
    QCOMPARE(run.rows("SELECT typeof(timestamp), typeof(day_id), typeof(peakanalysis) FROM peaks "
                      "LIMIT 1"),
             QStringList{ "integer|integer|text" });
    QCOMPARE(run.rows("SELECT * FROM peaks"),
             (QStringList{ "39600|0|pt", "39900|0|pt", "40200|0|pt", "126000|1|pt",
                           "126300|1|pt", "126600|1|pt", "212400|2|pt", "212700|2|pt",
                           "213000|2|pt" }));
}

void tst_PagePeakAnalysis::idOfTheSourceTable()
{
    // The output table is dropped first: a source of the same name is gone.
    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    const QPersistentModelIndex task = run.addTask();
    run.page->parsePeakAnalysis(
        run.element("<peakanalysis id=\"traffic\" sourcetable=\"traffic\" field=\"bytes\">"
                    "<busyhours id=\"bh\" duration=\"hour\"/></peakanalysis>"),
        task);
    QCOMPARE(run.errors().size(), 1);
    QVERIFY(run.errors().first().startsWith("Unable to compute peak analysis."));
    QCOMPARE(run.rows("SELECT count(*) FROM traffic"), QStringList{ "0" });
    QCOMPARE(run.taskField(task, CV::TaskFieldStatus).toString(), run.tasks.startedText);
}

QTEST_MAIN(tst_PagePeakAnalysis)
#include "tst_pagepeakanalysis.moc"
