#include "analysistesting.h"
#include "forecastmodel.h"

#include <QtTest>

#include <cmath>

using CVReportView::Log;

namespace {

const double pi = 3.141592653589793;

// Three days of hourly samples of a growing daily cycle; x in seconds.
QStringList trafficTable()
{
    QStringList statements{ "CREATE TABLE traffic (ts INTEGER, bytes REAL)" };
    for (int i = 0; i < 72; ++i) {
        const double x = 3600.0 * i;
        const double y = 1000 * std::exp(1e-5 * x + 0.5 * std::sin(2 * pi * x / 86400)
                                         + 0.2 * std::cos(2 * pi * x / 43200));
        statements << QStringLiteral("INSERT INTO traffic VALUES (%1, %2)")
                          .arg(qint64(x))
                          .arg(y, 0, 'g', 17);
    }
    return statements;
}

QStringList smallTables()
{
    return {
        "CREATE TABLE single (ts INTEGER, bytes REAL)",
        "INSERT INTO single VALUES (3600, 10)",
        "CREATE TABLE pair (ts INTEGER, bytes REAL)",
        "INSERT INTO pair VALUES (0, 10), (3600, 20)",
        "CREATE TABLE negative (ts INTEGER, bytes REAL)",
        "INSERT INTO negative VALUES (0, 10), (3600, -20), (7200, 30)",
        "CREATE TABLE dense (ts REAL, bytes REAL)",
        "INSERT INTO dense VALUES (0, 10), (0.5, 20), (1, 30)",
        "CREATE TABLE seconds (ts INTEGER, bytes REAL)",
        "INSERT INTO seconds VALUES (0, 10), (1, 20), (2, 30)",
        "CREATE TABLE daily_rows (ts INTEGER, bytes REAL)",
        "INSERT INTO daily_rows VALUES (0, 10), (86400, 12), (172800, 15), (259200, 14)",
    };
}

QString forecast(const QString &attributes, const QString &children = QString())
{
    return QStringLiteral("<forecast id=\"fc\" indepfield=\"ts\" targetfield=\"bytes\" "
                          "trainingtable=\"traffic\" %1>%2</forecast>")
        .arg(attributes, children);
}

const QString malformedId = QStringLiteral(
    "Unable to parse forecasting. Id attribute (name of the output table) is malformed.\n"
    "\tAllowed characters are a-zA-Z_ at the beginning and a-zA-Z_0-9 for the rest of the id.");
const QString noRows = QStringLiteral(
    "Unable to compute forecasting. Posible Reasons: \n\t- table %1 does not exist\n\t- column "
    "%2 does not exist\n\t- column %3 does not exist\n\t- table is empty");
const QString notAllowed = QStringLiteral(
    "Forecasting of harmonic model '%1' will not be computed. Header attribute (name of the "
    "column of the model) is not allowed.");
const QString malformedHeader = QStringLiteral(
    "Forecasting of model %1 will not be computed. Header attribute (name of the column of the "
    "model) is malformed.\n\tAllowed characters are a-zA-Z_ at the beginning and a-zA-Z_0-9 for "
    "the rest of the header.");

bool close(double actual, double expected)
{
    return std::fabs(actual - expected) <= 1e-9 * qMax(1.0, std::fabs(expected));
}

} // namespace

class tst_PageForecast : public QObject
{
    Q_OBJECT

private slots:
    void outputTable();
    void measurements();
    void elements_data();
    void elements();
    void stopKeepsEarlierTable_data();
    void stopKeepsEarlierTable();
    void singularModel();
    void valuesThatAreNotNumbers();
    void substitutedAttributes();
};

void tst_PageForecast::outputTable()
{
    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    const QDomElement element = run.element(forecast(
        "predictionlength=\"day\"",
        "<model header=\"daily\" periods=\"day\"/><model header=\"half\" periods=\"12*hour, "
        "day\"/>"));
    const QPersistentModelIndex task = run.addTask();

    for (int round = 0; round < 2; ++round) {
        run.messages.clear();
        run.page->parseForecast(element, task);

        QCOMPARE(run.errors(), QStringList());
        QCOMPARE(run.texts(Log::Verbose),
                 (QStringList{ "Start parsing Forecast...",
                               "Computing forecasting of the exponential model",
                               "Computing forecasting of the daily model",
                               "Computing forecasting of the half model",
                               "Done parsing Forecast." }));
        QCOMPARE(run.columns("fc"),
                 (QStringList{ "ts", "dataset", "exponential", "daily", "half" }));
        // Dropped and created again: the second run has the same rows.
        QCOMPARE(run.rows("SELECT dataset, count(*) FROM fc GROUP BY dataset"),
                 (QStringList{ "fitted|72", "predicted|24" }));
    }
    QCOMPARE(run.taskField(task, CV::TaskFieldTitle).toString(), QStringLiteral("forecast fc"));
    QCOMPARE(run.taskField(task, CV::TaskFieldStatus).toString(), run.tasks.doneText);
    QCOMPARE(run.taskField(task, CV::TaskFieldRows).toInt(), 96);
    const auto progress = run.taskField(task, CV::TaskFieldProgress).value<CV::ProgressStatus>();
    QCOMPARE(progress.value, 0);
    QCOMPARE(progress.maximum, 1);

    // The values are those of the models, fitted rows in training order, then the points.
    QVector<double> x, y;
    for (const QString &row : run.rows("SELECT ts, bytes FROM traffic")) {
        x << row.section('|', 0, 0).toDouble();
        y << row.section('|', 1, 1).toDouble();
    }
    ForecastData data(x, y);
    QCOMPARE(data.layOutPredictions(86400), ForecastData::PredictionsLaidOut);
    const QList<ForecastModel> models{ ForecastModel{ "exponential", 1, {} },
                                       ForecastModel::withPeriods("daily", { 86400 }),
                                       ForecastModel::withPeriods("half", { 43200, 86400 }) };
    QList<ForecastData::Values> values;
    for (const ForecastModel &model : models)
        values << data.values(model);
    const QStringList rows = run.rows("SELECT * FROM fc");
    QCOMPARE(rows.size(), 96);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList fields = rows.at(i).split('|');
        const bool fitted = i < 72;
        QCOMPARE(fields.at(1), QString(fitted ? "fitted" : "predicted"));
        QCOMPARE(fields.at(0).toDouble(),
                 fitted ? x.at(i) : 259200.0 + 3600.0 * (i - 72));
        for (int m = 0; m < models.size(); ++m) {
            const double expected =
                fitted ? values.at(m).fitted.at(i) : values.at(m).predicted.at(i - 72);
            QVERIFY2(close(fields.at(2 + m).toDouble(), expected), qPrintable(rows.at(i)));
        }
    }
}

void tst_PageForecast::measurements()
{
    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    // Before the models, and still measuring them all.
    run.page->parseForecast(
        run.element(forecast("", "<measurements id=\"fm\"><growthrate period=\"day\"/>"
                                 "<growthrate period=\"2hour\"/><rsquared/><adjustedrsquared/>"
                                 "</measurements><model header=\"daily\" periods=\"day\"/>")),
        run.addTask());

    QCOMPARE(run.errors(),
             QStringList{ "Parsing of growth 2hour stopped due to bad formula in period." });
    const QStringList rows = run.rows("SELECT model, measure, value FROM fm");
    QCOMPARE(rows.size(), 5);
    QVector<double> x, y;
    for (const QString &row : run.rows("SELECT ts, bytes FROM traffic")) {
        x << row.section('|', 0, 0).toDouble();
        y << row.section('|', 1, 1).toDouble();
    }
    const ForecastData data(x, y);
    const ForecastModel exponential{ "exponential", 1, {} };
    const ForecastModel daily = ForecastModel::withPeriods("daily", { 86400 });
    const ForecastData::Values e = data.values(exponential);
    const ForecastData::Values d = data.values(daily);
    const QList<QPair<QString, double>> expected{
        { "exponential|growth day", data.growthRate(86400) },
        { "exponential|r-squared", data.rSquared(e) },
        { "exponential|adjusted-r-squared", data.adjustedRSquared(e, exponential) },
        { "daily|r-squared", data.rSquared(d) },
        { "daily|adjusted-r-squared", data.adjustedRSquared(d, daily) },
    };
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).section('|', 0, 1), expected.at(i).first);
        QVERIFY2(close(rows.at(i).section('|', 2).toDouble(), expected.at(i).second),
                 qPrintable(rows.at(i)));
    }
    // The daily cycle explains more than the trend alone.
    QVERIFY(data.rSquared(d) > data.rSquared(e));
}

void tst_PageForecast::elements_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("errors");
    // The output table's columns; none when it was not written.
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("predicted");

    const QStringList none;
    const QStringList plain{ "ts", "dataset", "exponential" };
    const QStringList withDaily{ "ts", "dataset", "exponential", "daily" };

    QTest::newRow("id 2days") << forecast("").replace("id=\"fc\"", "id=\"2days\"")
                              << QStringList{ malformedId } << none << 0;
    QTest::newRow("no training table")
        << forecast("").replace("traffic", "nosuch")
        << QStringList{ noRows.arg("nosuch", "ts", "bytes") } << none << 0;
    QTest::newRow("without predictionlength") << forecast("") << none << plain << 0;
    QTest::newRow("predictionlength shorter than a step")
        << forecast("predictionlength=\"halfhour\"") << none << plain << 0;
    QTest::newRow("predictionlength 0")
        << forecast("predictionlength=\"0\"")
        << QStringList{ "Parsing stopped due non positive value entered in predict" } << none
        << 0;
    QTest::newRow("predictionlength 2hour")
        << forecast("predictionlength=\"2hour\"")
        << QStringList{ "Parsing stopped due to bad formula in predict" } << none << 0;
    QTest::newRow("header Exponential")
        << forecast("", "<model header=\"Exponential\" periods=\"day\"/>")
        << QStringList{ notAllowed.arg("Exponential") } << plain << 0;
    QTest::newRow("header TS") << forecast("", "<model header=\"TS\" periods=\"day\"/>")
                               << QStringList{ notAllowed.arg("TS") } << plain << 0;
    QTest::newRow("header 1st") << forecast("", "<model header=\"1st\" periods=\"day\"/>")
                                << QStringList{ malformedHeader.arg("1st") } << plain << 0;
    // Would be a second column of that name.
    QTest::newRow("header Dataset")
        << forecast("", "<model header=\"Dataset\" periods=\"day\"/>")
        << QStringList{ notAllowed.arg("Dataset") } << plain << 0;
    QTest::newRow("header daily twice")
        << forecast("", "<model header=\"daily\" periods=\"day\"/>"
                        "<model header=\"half\" periods=\"12*hour\"/>"
                        "<model header=\"daily\" periods=\"hour*24\"/>")
        << QStringList{ "Model daily has been replaced with periods: hour*24" }
        << QStringList{ "ts", "dataset", "exponential", "half", "daily" } << 0;
    QTest::newRow("header Daily, then daily")
        << forecast("", "<model header=\"Daily\" periods=\"day\"/>"
                        "<model header=\"daily\" periods=\"day\"/>")
        << QStringList{ "Model daily has been replaced with periods: day" } << withDaily << 0;
    // A header that a column name only ends with is no replacement.
    QTest::newRow("header ly after daily")
        << forecast("", "<model header=\"daily\" periods=\"day\"/>"
                        "<model header=\"ly\" periods=\"12*hour\"/>")
        << none << QStringList{ "ts", "dataset", "exponential", "daily", "ly" } << 0;
    QTest::newRow("period twice and an empty item")
        << forecast("", "<model header=\"daily\" periods=\"day,,day\"/>")
        << QStringList{ "Period day for model daily is duplicated. It will only be considered "
                        "once." }
        << withDaily << 0;
    QTest::newRow("model without periods") << forecast("", "<model header=\"daily\"/>") << none
                                           << withDaily << 0;
    QTest::newRow("bad formula in periods")
        << forecast("", "<model header=\"daily\" periods=\"day, 2day\"/>")
        << QStringList{ "Forecasting of model daily will not be computed. Bad formula in "
                        "periods." }
        << plain << 0;
    QTest::newRow("period 0")
        << forecast("", "<model header=\"daily\" periods=\"0.5\"/>")
        << QStringList{ "Forecasting of model daily will not be computed. Period 0.5 is out of "
                        "range.\n\tPeriods must be whole numbers of units from 1 to 2147483647." }
        << plain << 0;
    QTest::newRow("measurements id FC")
        << forecast("", "<measurements id=\"FC\"><rsquared/></measurements>")
        << QStringList{ "Table FC with the measurements will not be created. Measurements id "
                        "attribute cannot be the same as Forecast id attribute." }
        << plain << 0;
    QTest::newRow("measurements id 9m")
        << forecast("", "<measurements id=\"9m\"><rsquared/></measurements>")
        << QStringList{ "Table 9m will not be created. Measurements id attribute (name of the "
                        "measurements table) is malformed.\n\tAllowed characters are a-zA-Z_ "
                        "at the beginning and a-zA-Z_0-9 for the rest of the id." }
        << plain << 0;
    QTest::newRow("second measurements")
        << forecast("", "<measurements id=\"m1\"/><measurements id=\"m2\"/>")
        << QStringList{ "Stop parsing forecast fc due to duplicate measurement tag." } << none
        << 0;
    QTest::newRow("note") << forecast("", "<note/>")
                          << QStringList{ "Skipping unkown element note in <forecast>." }
                          << plain << 0;
    QTest::newRow("two models and a day ahead")
        << forecast("predictionlength=\"day\"",
                    "<model header=\"daily\" periods=\"day\"/><model header=\"half\" "
                    "periods=\"halfhour*24\"/>")
        << none << QStringList{ "ts", "dataset", "exponential", "daily", "half" } << 24;

    // The attributes are the template's SQL, as written.
    QTest::newRow("trainingtable as a subquery")
        << forecast("").replace("\"traffic\"",
                                "\"(SELECT ts, bytes FROM traffic WHERE ts &lt; 86400)\"")
        << none << plain << 0;
    QTest::newRow("targetfield expression") << forecast("").replace("\"bytes\"", "\"bytes*8\"")
                                            << none << plain << 0;
    QTest::newRow("indepfield quoted")
        << forecast("").replace("\"ts\"", "\"&quot;ts&quot;\"") << none << plain << 0;
    QTest::newRow("table of a schema") << forecast("").replace("\"traffic\"", "\"main.traffic\"")
                                       << none << plain << 0;

    // Training sets the models cannot fit.
    QTest::newRow("one training row")
        << forecast("").replace("traffic", "single")
        << QStringList{ "Unable to compute forecasting. The values of column ts in table single "
                        "are all equal: no trend can be fitted." }
        << none << 0;
    QTest::newRow("negative target")
        << forecast("").replace("traffic", "negative")
        << QStringList{ "Unable to compute forecasting. Column bytes of table negative holds "
                        "targets without a logarithm: negative values, or missing values (-1) "
                        "without a measured value among the rows around them." }
        << none << 0;
    QTest::newRow("rows closer than 1")
        << forecast("predictionlength=\"10\"").replace("traffic", "dense")
        << QStringList{ "Parsing stopped due to no step between the training values in "
                        "predict.\n\tPredictions need at least two training rows whose "
                        "independent values rise by 1 or more a row." }
        << none << 0;
    QTest::newRow("a year of seconds")
        << forecast("predictionlength=\"year\"").replace("traffic", "seconds")
        << QStringList{ "Parsing stopped due to too many prediction points in predict.\n\tAt "
                        "most 1000000 points are computed." }
        << none << 0;
}

void tst_PageForecast::elements()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, columns);
    QFETCH(int, predicted);

    AnalysisRun run;
    QVERIFY(run.execute(trafficTable() + smallTables()));
    const QDomElement element = run.element(xml);
    const QPersistentModelIndex task = run.addTask();
    run.page->parseForecast(element, task);

    QCOMPARE(run.errors(), errors);
    QVERIFY(run.errorsAt(element));
    if (columns.isEmpty()) {
        QVERIFY(!run.tableExists("fc"));
        QCOMPARE(run.taskField(task, CV::TaskFieldStatus).toString(), run.tasks.startedText);
    } else {
        QCOMPARE(run.columns("fc"), columns);
        QCOMPARE(run.rows("SELECT count(*) FROM fc WHERE dataset = 'predicted'"),
                 QStringList{ QString::number(predicted) });
        QCOMPARE(run.taskField(task, CV::TaskFieldStatus).toString(), run.tasks.doneText);
        QCOMPARE(run.taskField(task, CV::TaskFieldRows).toInt(),
                 run.rows("SELECT * FROM fc").size());
    }
    QCOMPARE(run.rows("SELECT count(*) FROM traffic"), QStringList{ "72" });
}

void tst_PageForecast::stopKeepsEarlierTable_data()
{
    QTest::addColumn<QString>("xml");

    QTest::newRow("predictionlength 0") << forecast("predictionlength=\"0\"");
    QTest::newRow("second measurements")
        << forecast("", "<measurements id=\"m1\"/><measurements id=\"m2\"/>");
}

void tst_PageForecast::stopKeepsEarlierTable()
{
    QFETCH(QString, xml);

    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    QVERIFY(run.execute({ "CREATE TABLE fc (mark TEXT)", "INSERT INTO fc VALUES ('x')" }));
    run.page->parseForecast(run.element(xml), run.addTask());
    QCOMPARE(run.errors().size(), 1);
    QCOMPARE(run.rows("SELECT * FROM fc"), QStringList{ "x" });
}

void tst_PageForecast::singularModel()
{
    AnalysisRun run;
    QVERIFY(run.execute(smallTables()));
    // Every training row at the same time of day: a daily cycle cannot be told apart.
    run.page->parseForecast(
        run.element("<forecast id=\"fc\" indepfield=\"ts\" targetfield=\"bytes\" "
                    "trainingtable=\"daily_rows\" predictionlength=\"2*day\">"
                    "<model header=\"daily\" periods=\"day\"/>"
                    "<measurements id=\"fm\"><rsquared/></measurements></forecast>"),
        run.addTask());

    QCOMPARE(run.errors(), QStringList{ "Forecasting of model daily has no values. Its periods "
                                        "give no independent harmonic terms on the training "
                                        "rows." });
    QCOMPARE(run.rows("SELECT count(*) FROM fc WHERE exponential IS NOT NULL"),
             QStringList{ "6" });
    QCOMPARE(run.rows("SELECT count(*) FROM fc WHERE daily IS NULL"), QStringList{ "6" });
    const QStringList measures = run.rows("SELECT model, value IS NULL FROM fm");
    QCOMPARE(measures, (QStringList{ "exponential|0", "daily|1" }));
}

void tst_PageForecast::valuesThatAreNotNumbers()
{
    AnalysisRun run;
    QVERIFY(run.execute(smallTables()));
    // Two rows leave the adjusted R² no degree of freedom; the growth over a million years
    // is beyond a double.
    run.page->parseForecast(
        run.element("<forecast id=\"fc\" indepfield=\"ts\" targetfield=\"bytes\" "
                    "trainingtable=\"pair\"><measurements id=\"fm\">"
                    "<growthrate period=\"year*1000000\"/><growthrate period=\"1/0\"/>"
                    "<rsquared/><adjustedrsquared/></measurements></forecast>"),
        run.addTask());

    QCOMPARE(run.errors(), QStringList());
    QCOMPARE(run.queryErrors(), QStringList());
    QCOMPARE(run.rows("SELECT measure, round(value, 9) FROM fm"),
             (QStringList{ "growth year*1000000|NULL", "growth 1/0|NULL", "r-squared|1",
                           "adjusted-r-squared|NULL" }));
}

void tst_PageForecast::substitutedAttributes()
{
    AnalysisRun run;
    QVERIFY(run.execute(trafficTable()));
    run.tpl.addVariable("out", "weekly");
    run.tpl.addVariable("source", "traffic");
    run.tpl.addVariable("span", "hour");
    const QPersistentModelIndex task = run.addTask();
    run.page->parseForecast(
        run.element("<forecast id=\"$out\" indepfield=\"ts\" targetfield=\"bytes\" "
                    "trainingtable=\"$source\" predictionlength=\"2*$span\">"
                    "<model header=\"m_$span\" periods=\"$span*24\"/></forecast>"),
        task);

    QCOMPARE(run.errors(), QStringList());
    QCOMPARE(run.columns("weekly"), (QStringList{ "ts", "dataset", "exponential", "m_hour" }));
    QCOMPARE(run.rows("SELECT count(*) FROM weekly WHERE dataset = 'predicted'"),
             QStringList{ "2" });
    QCOMPARE(run.taskField(task, CV::TaskFieldTitle).toString(),
             QStringLiteral("forecast weekly"));
}

QTEST_MAIN(tst_PageForecast)
#include "tst_pageforecast.moc"
