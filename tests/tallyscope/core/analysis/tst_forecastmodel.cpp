#include "forecastmodel.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const double pi = 3.141592653589793;

QVector<double> range(int count, double first, double step)
{
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << first + i * step;
    return values;
}

QVector<double> logs(const QVector<double> &values)
{
    QVector<double> result;
    for (double value : values)
        result << std::log(value);
    return result;
}

bool closeTo(double actual, double expected, double tolerance = 1e-9)
{
    return std::fabs(actual - expected) <= tolerance * qMax(1.0, std::fabs(expected));
}

#define COMPARE_CLOSE(actual, expected)                                                      \
    QVERIFY2(closeTo((actual), (expected)),                                                  \
             qPrintable(QStringLiteral("%1 != %2").arg((actual), 0, 'g', 17).arg((expected), 0, \
                                                                                'g', 17)))

// y = exp(0.01 x + 0.5 sin(2 pi x / 24) + 0.3 cos(2 pi x / 24) - 0.2 sin(2 pi x / 8)).
QVector<double> seasonalSeries(const QVector<double> &x, bool withEighthHarmonic)
{
    QVector<double> y;
    for (double t : x) {
        double exponent =
            0.01 * t + 0.5 * std::sin(2 * pi * t / 24) + 0.3 * std::cos(2 * pi * t / 24);
        if (withEighthHarmonic)
            exponent -= 0.2 * std::sin(2 * pi * t / 8);
        y << std::exp(exponent);
    }
    return y;
}

// Solves the square system by Gauss-Jordan elimination.
QVector<double> solve(QVector<QVector<double>> a, QVector<double> b)
{
    const int n = b.size();
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        }
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 0; c < n; ++c)
        b[c] /= a[c][c];
    return b;
}

// The model values computed the plain way: the least-squares line of ln y on x, then the
// normal equations of its residuals on a constant, the sines and the cosines of the periods.
struct Expected
{
    QVector<double> fitted;
    QVector<double> predicted;
};
Expected expectedValues(const QVector<double> &x, const QVector<double> &y,
                        const QList<int> &periods, const QVector<double> &points)
{
    const int n = x.size();
    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i] / n;
        my += std::log(y[i]) / n;
    }
    double sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (std::log(y[i]) - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    const double b = sxy / sxx;
    const double a = my - b * mx;
    auto row = [&](double t) {
        QVector<double> columns{ 1 };
        for (int p : periods)
            columns << std::sin(2 * pi * t / p);
        for (int p : periods)
            columns << std::cos(2 * pi * t / p);
        return columns;
    };
    const int m = 1 + 2 * periods.size();
    QVector<QVector<double>> normal(m, QVector<double>(m));
    QVector<double> right(m);
    for (int i = 0; i < n; ++i) {
        const QVector<double> c = row(x[i]);
        const double residual = std::log(y[i]) - (b * x[i] + a);
        for (int j = 0; j < m; ++j) {
            right[j] += c[j] * residual;
            for (int k = 0; k < m; ++k)
                normal[j][k] += c[j] * c[k];
        }
    }
    const QVector<double> coefficients = solve(normal, right);
    auto value = [&](double t) {
        const QVector<double> c = row(t);
        double sum = b * t + a;
        for (int j = 0; j < m; ++j)
            sum += coefficients[j] * c[j];
        return std::exp(sum);
    };
    Expected expected;
    for (double t : x)
        expected.fitted << value(t);
    for (double t : points)
        expected.predicted << value(t);
    return expected;
}

} // namespace

class tst_ForecastModel : public QObject
{
    Q_OBJECT

private slots:
    void targetPreparation_data();
    void targetPreparation();
    void exponentialFit();
    void exactExponential();
    void unfittableTrend_data();
    void unfittableTrend();
    void predictionPoints_data();
    void predictionPoints();
    void predictedValues();
    void modelPeriods_data();
    void modelPeriods();
    void harmonicFit_data();
    void harmonicFit();
    void singularHarmonics_data();
    void singularHarmonics();
    void measures_data();
    void measures();
    void growthRate_data();
    void growthRate();
};

void tst_ForecastModel::targetPreparation_data()
{
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QVector<double>>("prepared");

    QTest::newRow("1, -1, 4") << QVector<double>{ 1, -1, 4 }
                              << QVector<double>{ 1, 2.5, 4 };
    QTest::newRow("zero") << QVector<double>{ 3, 0, 5 } << QVector<double>{ 3, 1e-10, 5 };

    // Rows 19 to 28 of 1..29 average 24.5.
    QVector<double> last = range(30, 1, 1);
    last[29] = -1;
    QVector<double> lastPrepared = range(30, 1, 1);
    lastPrepared[29] = 24.5;
    QTest::newRow("-1 at the last of 30 rows") << last << lastPrepared;

    // Rows 15 and 16 missing of y = i + 1: the first from rows 5 to 25, the second from rows
    // 6 to 26 with the first's replacement among them.
    QVector<double> twice = range(40, 1, 1);
    twice[15] = twice[16] = -1;
    QVector<double> twicePrepared = range(40, 1, 1);
    const double first = (336.0 - 16 - 17) / 19;
    twicePrepared[15] = first;
    twicePrepared[16] = (357.0 - 17 - 16 + first) / 20;
    QTest::newRow("two -1 in a row") << twice << twicePrepared;
}

void tst_ForecastModel::targetPreparation()
{
    QFETCH(QVector<double>, y);
    QFETCH(QVector<double>, prepared);

    const ForecastData data(range(y.size(), 0, 1), y);
    QCOMPARE(data.status(), ForecastData::Fitted);
    const QVector<double> expected = logs(prepared);
    QCOMPARE(data.preparedTarget().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        COMPARE_CLOSE(data.preparedTarget().at(i), expected.at(i));
}

void tst_ForecastModel::exponentialFit()
{
    // ln y = 0, 1, 3 on x = 0, 1, 2: slope cov/var = 1 / (2/3), intercept 4/3 - 1.5.
    const ForecastData data({ 0, 1, 2 }, { 1, std::exp(1.0), std::exp(3.0) });
    QCOMPARE(data.status(), ForecastData::Fitted);
    COMPARE_CLOSE(data.slope(), 1.5);
    COMPARE_CLOSE(data.intercept(), -1.0 / 6);

    const ForecastData::Values values = data.values(ForecastModel{ "exponential", 1, {} });
    QVERIFY(values.solved);
    QCOMPARE(values.fitted.size(), 3);
    COMPARE_CLOSE(values.fitted.at(0), std::exp(-1.0 / 6));
    COMPARE_CLOSE(values.fitted.at(1), std::exp(4.0 / 3));
    COMPARE_CLOSE(values.fitted.at(2), std::exp(17.0 / 6));
    QVERIFY(values.predicted.isEmpty());
}

void tst_ForecastModel::exactExponential()
{
    const QVector<double> x = range(11, 0, 10);
    QVector<double> y;
    for (double t : x)
        y << 5 * std::exp(0.001 * t);
    const ForecastData data(x, y);
    COMPARE_CLOSE(data.slope(), 0.001);
    COMPARE_CLOSE(data.intercept(), std::log(5.0));
    const ForecastModel exponential{ "exponential", 1, {} };
    const ForecastData::Values values = data.values(exponential);
    for (int i = 0; i < y.size(); ++i)
        COMPARE_CLOSE(values.fitted.at(i), y.at(i));
    COMPARE_CLOSE(data.rSquared(values), 1.0);
    COMPARE_CLOSE(data.adjustedRSquared(values, exponential), 1.0);
}

void tst_ForecastModel::unfittableTrend_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<int>("status");

    QTest::newRow("no row") << QVector<double>() << QVector<double>()
                            << int(ForecastData::NoRows);
    QTest::newRow("one row") << QVector<double>{ 3600 } << QVector<double>{ 10 }
                             << int(ForecastData::NoTrend);
    QTest::newRow("equal independent values")
        << QVector<double>{ 0.1, 0.1, 0.1 } << QVector<double>{ 1, 2, 3 }
        << int(ForecastData::NoTrend);
    QTest::newRow("negative target") << QVector<double>{ 0, 1, 2 } << QVector<double>{ 1, -2, 3 }
                                     << int(ForecastData::TargetWithoutLogarithm);
    QTest::newRow("all missing") << QVector<double>{ 0, 1, 2 } << QVector<double>{ -1, -1, -1 }
                                 << int(ForecastData::TargetWithoutLogarithm);
}

void tst_ForecastModel::unfittableTrend()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(int, status);

    const ForecastData data(x, y);
    QCOMPARE(int(data.status()), status);
}

void tst_ForecastModel::predictionPoints_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QVector<double>>("points");

    QVector<double> day;
    for (int k = 0; k < 24; ++k)
        day << 36000 + 3600.0 * k;
    QTest::newRow("hourly rows, a day ahead")
        << range(10, 0, 3600) << 86400.0 << int(ForecastData::PredictionsLaidOut) << qint64(3600)
        << day;
    QTest::newRow("length shorter than a step")
        << range(10, 0, 3600) << 3599.9 << int(ForecastData::PredictionsLaidOut) << qint64(3600)
        << QVector<double>();
    // Partial sums 1, 2, 3: a step of 1 where the rows are 1.5 apart.
    QTest::newRow("rows 1.5 apart") << QVector<double>{ 0, 1.5, 3, 4.5 } << 3.0
                                    << int(ForecastData::PredictionsLaidOut) << qint64(1)
                                    << QVector<double>{ 5, 6, 7 };
    QTest::newRow("one row") << QVector<double>{ 5 } << 10.0
                             << int(ForecastData::NoPredictionStep) << qint64(0)
                             << QVector<double>();
    QTest::newRow("rows closer than 1") << QVector<double>{ 0, 0.5, 1 } << 10.0
                                        << int(ForecastData::NoPredictionStep) << qint64(0)
                                        << QVector<double>();
    QTest::newRow("falling rows") << QVector<double>{ 10, 5, 0 } << 10.0
                                  << int(ForecastData::NoPredictionStep) << qint64(0)
                                  << QVector<double>();
    QTest::newRow("two million points") << QVector<double>{ 0, 1 } << 2e6
                                        << int(ForecastData::TooManyPredictionPoints)
                                        << qint64(1) << QVector<double>();
    QTest::newRow("infinite length") << QVector<double>{ 0, 1 }
                                     << std::numeric_limits<double>::infinity()
                                     << int(ForecastData::TooManyPredictionPoints)
                                     << qint64(1) << QVector<double>();
}

void tst_ForecastModel::predictionPoints()
{
    QFETCH(QVector<double>, x);
    QFETCH(double, length);
    QFETCH(int, status);
    QFETCH(qint64, step);
    QFETCH(QVector<double>, points);

    ForecastData data(x, QVector<double>(x.size(), 2.0));
    QCOMPARE(int(data.layOutPredictions(length)), status);
    QCOMPARE(data.predictionStep(), step);
    QCOMPARE(data.predictionPoints(), points);
}

void tst_ForecastModel::predictedValues()
{
    const QVector<double> x = range(72, 0, 1);
    const QVector<double> y = seasonalSeries(x, false);
    ForecastData data(x, y);
    QCOMPARE(data.layOutPredictions(24), ForecastData::PredictionsLaidOut);
    const QVector<double> ahead = range(24, 72, 1);
    QCOMPARE(data.predictionPoints(), ahead);

    const ForecastData::Values exponential = data.values(ForecastModel{ "exponential", 1, {} });
    const ForecastData::Values daily = data.values(ForecastModel::withPeriods("daily", { 24 }));
    const Expected expected = expectedValues(x, y, { 24 }, ahead);
    QCOMPARE(daily.predicted.size(), 24);
    for (int k = 0; k < 24; ++k) {
        COMPARE_CLOSE(exponential.predicted.at(k),
                      std::exp(data.slope() * ahead.at(k) + data.intercept()));
        COMPARE_CLOSE(daily.predicted.at(k), expected.predicted.at(k));
    }
}

void tst_ForecastModel::modelPeriods_data()
{
    QTest::addColumn<QList<int>>("periods");
    QTest::addColumn<int>("maxPeriod");
    QTest::addColumn<QList<double>>("ratios");

    QTest::newRow("none") << QList<int>() << 1 << QList<double>();
    QTest::newRow("24") << QList<int>{ 24 } << 24 << QList<double>{ 1 };
    QTest::newRow("12, 24") << QList<int>{ 12, 24 } << 24 << QList<double>{ 2, 1 };
    QTest::newRow("24, 8") << QList<int>{ 24, 8 } << 24 << QList<double>{ 1, 3 };
}

void tst_ForecastModel::modelPeriods()
{
    QFETCH(QList<int>, periods);
    QFETCH(int, maxPeriod);
    QFETCH(QList<double>, ratios);

    const ForecastModel model = ForecastModel::withPeriods(QStringLiteral("m"), periods);
    QCOMPARE(model.maxPeriod, maxPeriod);
    QCOMPARE(model.periodRatios, ratios);
    QCOMPARE(model.parameterCount(), 2 * periods.size() + 1);
}

void tst_ForecastModel::harmonicFit_data()
{
    QTest::addColumn<QList<int>>("periods");

    QTest::newRow("24") << QList<int>{ 24 };
    QTest::newRow("24, 8") << QList<int>{ 24, 8 };
    QTest::newRow("8, 24, 12") << QList<int>{ 8, 24, 12 };
}

void tst_ForecastModel::harmonicFit()
{
    QFETCH(QList<int>, periods);

    // Four days of hourly values of a trend times a daily and an eight-hour cycle.
    const QVector<double> x = range(96, 0, 1);
    const QVector<double> y = seasonalSeries(x, true);
    ForecastData data(x, y);
    QCOMPARE(data.layOutPredictions(12), ForecastData::PredictionsLaidOut);
    const ForecastModel model = ForecastModel::withPeriods("m", periods);
    const ForecastData::Values values = data.values(model);
    const Expected expected = expectedValues(x, y, periods, data.predictionPoints());

    QVERIFY(values.solved);
    QCOMPARE(values.fitted.size(), x.size());
    for (int i = 0; i < x.size(); ++i)
        COMPARE_CLOSE(values.fitted.at(i), expected.fitted.at(i));
    QCOMPARE(values.predicted.size(), 12);
    for (int k = 0; k < 12; ++k)
        COMPARE_CLOSE(values.predicted.at(k), expected.predicted.at(k));

    COMPARE_CLOSE(data.rSquared(values), rSquared(y, expected.fitted));
    COMPARE_CLOSE(data.adjustedRSquared(values, model),
                  1 - (1 - rSquared(y, expected.fitted)) * 95 / (95 - 2 * periods.size() - 1));
}

void tst_ForecastModel::singularHarmonics_data()
{
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QList<int>>("periods");

    // Every row at the same phase: sine and cosine columns are constant.
    QTest::newRow("daily rows, daily period") << range(10, 0, 86400) << QList<int>{ 86400 };
    QTest::newRow("daily rows, 12-hour period") << range(10, 0, 86400) << QList<int>{ 43200 };
    // Four columns and three rows.
    QTest::newRow("fewer rows than columns") << QVector<double>{ 0, 1, 2 }
                                             << QList<int>{ 7, 5 };
}

void tst_ForecastModel::singularHarmonics()
{
    QFETCH(QVector<double>, x);
    QFETCH(QList<int>, periods);

    QVector<double> y;
    for (int i = 0; i < x.size(); ++i)
        y << 10 + i;
    ForecastData data(x, y);
    QCOMPARE(data.layOutPredictions(2 * x.last()), ForecastData::PredictionsLaidOut);
    const ForecastData::Values values = data.values(ForecastModel::withPeriods("m", periods));
    QVERIFY(!values.solved);
    QCOMPARE(values.fitted.size(), x.size());
    QCOMPARE(values.predicted.size(), data.predictionPoints().size());
    for (double value : values.fitted + values.predicted)
        QVERIFY(std::isnan(value));
}

void tst_ForecastModel::measures_data()
{
    QTest::addColumn<QVector<double>>("measured");
    QTest::addColumn<QVector<double>>("fitted");
    QTest::addColumn<int>("parameters");
    QTest::addColumn<double>("r2");
    QTest::addColumn<double>("adjusted");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // SSres 1, SStot 2.
    QTest::newRow("1, 2, 3 against 1, 2, 4") << QVector<double>{ 1, 2, 3 }
                                             << QVector<double>{ 1, 2, 4 } << 1 << 0.5 << 0.0;
    QTest::newRow("five rows, three parameters")
        << QVector<double>{ 2, 4, 6, 8, 10 } << QVector<double>{ 3, 4, 6, 8, 9 } << 3 << 0.95
        << 1 - 0.05 * 4 / 1;
    // No degree of freedom left, or measured values that do not vary.
    QTest::newRow("rows = parameters + 1") << QVector<double>{ 1, 2, 3 }
                                           << QVector<double>{ 1, 2, 4 } << 2 << 0.5 << nan;
    QTest::newRow("rows < parameters + 1") << QVector<double>{ 1, 2, 3 }
                                           << QVector<double>{ 1, 2, 4 } << 5 << 0.5 << nan;
    QTest::newRow("constant measured") << QVector<double>{ 4, 4, 4 }
                                       << QVector<double>{ 4, 4, 5 } << 1 << nan << nan;
}

void tst_ForecastModel::measures()
{
    QFETCH(QVector<double>, measured);
    QFETCH(QVector<double>, fitted);
    QFETCH(int, parameters);
    QFETCH(double, r2);
    QFETCH(double, adjusted);

    const double actualR2 = rSquared(measured, fitted);
    const double actualAdjusted = adjustedRSquared(measured, fitted, parameters);
    if (std::isnan(r2))
        QVERIFY(std::isnan(actualR2));
    else
        COMPARE_CLOSE(actualR2, r2);
    if (std::isnan(adjusted))
        QVERIFY(std::isnan(actualAdjusted));
    else
        COMPARE_CLOSE(actualAdjusted, adjusted);
}

void tst_ForecastModel::growthRate_data()
{
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("growth");

    QTest::newRow("slope 0.001, period 1000") << 0.001 << 1000.0 << std::exp(1.0) - 1;
    QTest::newRow("period truncated") << 0.001 << 1000.9 << std::exp(1.0) - 1;
    QTest::newRow("period 0") << 0.001 << 0.0 << 0.0;
    QTest::newRow("slope 0") << 0.0 << 86400.0 << 0.0;
}

void tst_ForecastModel::growthRate()
{
    QFETCH(double, slope);
    QFETCH(double, period);
    QFETCH(double, growth);

    const QVector<double> x = range(5, 0, 10);
    QVector<double> y;
    for (double t : x)
        y << 3 * std::exp(slope * t);
    const ForecastData data(x, y);
    COMPARE_CLOSE(data.growthRate(period), growth);
}

QTEST_APPLESS_MAIN(tst_ForecastModel)
#include "tst_forecastmodel.moc"
