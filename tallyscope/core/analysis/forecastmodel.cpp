#include "forecastmodel.h"

#include "forecastmatrix_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double pi = 3.141592653589793;
// How missing targets are written in the training table.
const double missing = -1;
// Rows before a missing target that its replacement averages, and rows in all.
const int windowBefore = 10;
const int windowRows = 21;

double mean(const QVector<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / values.size();
}

// Each missing target becomes the mean of the other known targets of its window, which holds
// the replacements made so far; a zero becomes 1e-10. Then the logarithm of each.
QVector<double> prepareTarget(QVector<double> y)
{
    for (int i = 0; i < y.size(); ++i) {
        if (y.at(i) == missing) {
            const int first = qMax(0, i - windowBefore);
            const int end = qMin(int(y.size()), first + windowRows);
            double sum = 0;
            int count = 0;
            for (int j = first; j < end; ++j) {
                if (y.at(j) != missing) {
                    sum += y.at(j);
                    ++count;
                }
            }
            y[i] = count > 0 ? sum / count : notANumber;
        } else if (y.at(i) == 0) {
            y[i] = 1e-10;
        }
    }
    for (double &value : y)
        value = std::log(value);
    return y;
}

bool allFinite(const QVector<double> &values)
{
    return std::all_of(values.cbegin(), values.cend(),
                       [](double value) { return std::isfinite(value); });
}

QVector<double> frequencies(const ForecastModel &model)
{
    QVector<double> result;
    for (double ratio : model.periodRatios)
        result << (2 * ratio) * pi / model.maxPeriod;
    return result;
}

// exp(trend + intercept + harmonic) for each value.
QVector<double> seasonalValues(const QVector<double> &trend, double intercept,
                               const QVector<double> &harmonic)
{
    QVector<double> values(trend.size());
    for (int i = 0; i < values.size(); ++i)
        values[i] = std::exp(trend.at(i) + intercept + harmonic.at(i));
    return values;
}

} // namespace

ForecastModel ForecastModel::withPeriods(const QString &name, const QList<int> &periods)
{
    ForecastModel model;
    model.name = name;
    for (int period : periods)
        model.maxPeriod = qMax(model.maxPeriod, period);
    for (int period : periods)
        model.periodRatios << double(model.maxPeriod) / period;
    return model;
}

double rSquared(const QVector<double> &measured, const QVector<double> &fitted)
{
    const int n = measured.size();
    if (n == 0 || fitted.size() < n)
        return notANumber;
    const double mu = mean(measured);
    double residualSum = 0;
    double totalSum = 0;
    for (int i = 0; i < n; ++i) {
        residualSum += (measured.at(i) - fitted.at(i)) * (measured.at(i) - fitted.at(i));
        totalSum += (measured.at(i) - mu) * (measured.at(i) - mu);
    }
    // Measured values that do not vary leave nothing to explain.
    if (totalSum == 0)
        return notANumber;
    return 1 - residualSum / totalSum;
}

double adjustedRSquared(const QVector<double> &measured, const QVector<double> &fitted,
                        int parameters)
{
    const double r2 = rSquared(measured, fitted);
    const int n = measured.size();
    const int degreesOfFreedom = n - parameters - 1;
    if (degreesOfFreedom <= 0)
        return notANumber;
    return 1 - (1 - r2) * (n - 1) / degreesOfFreedom;
}

ForecastData::ForecastData(const QVector<double> &independent, const QVector<double> &y)
    : x(independent), target(prepareTarget(y))
{
    if (x.isEmpty())
        return;
    if (!allFinite(target)) {
        fitStatus = TargetWithoutLogarithm;
        return;
    }
    const auto range = std::minmax_element(x.cbegin(), x.cend());
    if (*range.first == *range.second) {
        fitStatus = NoTrend;
        return;
    }
    b = ForecastMatrix::covariance(x, target) * (1 / ForecastMatrix::covariance(x, x));
    a = mean(target) - b * mean(x);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        fitStatus = NoTrend;
        return;
    }
    trend.resize(x.size());
    residuals.resize(x.size());
    for (int i = 0; i < x.size(); ++i) {
        trend[i] = b * x.at(i) + a;
        residuals[i] = target.at(i) - trend.at(i);
    }
    fitStatus = Fitted;
}

ForecastData::PredictionStatus ForecastData::layOutPredictions(double length)
{
    points.clear();
    step = 0;
    const int n = x.size();
    if (n < 2)
        return NoPredictionStep;
    // The spacing of the rows, each partial sum truncated as a whole number.
    double sum = 0;
    for (int j = 1; j < n; ++j)
        sum = std::trunc(sum + (x.at(j) - x.at(j - 1)));
    const double meanStep = std::trunc(sum / (n - 1));
    if (!(meanStep >= 1) || meanStep > double(std::numeric_limits<qint64>::max() / 2))
        return NoPredictionStep;
    step = qint64(meanStep);
    const double count = qMax(0.0, std::floor(std::trunc(length) / meanStep));
    if (!(count <= maxPredictionPoints))
        return TooManyPredictionPoints;
    const double start = std::trunc(meanStep + x.last());
    points.resize(int(count));
    for (int k = 0; k < points.size(); ++k)
        points[k] = start + k * meanStep;
    return PredictionsLaidOut;
}

ForecastData::Values ForecastData::values(const ForecastModel &model) const
{
    Values result;
    QVector<double> predictedTrend(points.size());
    for (int k = 0; k < points.size(); ++k)
        predictedTrend[k] = b * points.at(k) + a;

    if (model.harmonicTerms() == 0) {
        const QVector<double> zeros(x.size());
        result.fitted = seasonalValues(trend, 0, zeros);
        result.predicted = seasonalValues(predictedTrend, 0, QVector<double>(points.size()));
        return result;
    }
    const QVector<double> omega = frequencies(model);
    const ForecastMatrix::HarmonicFit fit = ForecastMatrix::fitHarmonics(omega, x, residuals);
    if (!fit.solved) {
        result.solved = false;
        result.fitted.fill(notANumber, x.size());
        result.predicted.fill(notANumber, points.size());
        return result;
    }
    result.fitted = seasonalValues(trend, fit.intercept,
                                   ForecastMatrix::harmonicSum(omega, fit.coefficients, x));
    result.predicted = seasonalValues(
        predictedTrend, fit.intercept,
        ForecastMatrix::harmonicSum(omega, fit.coefficients, points));
    return result;
}

QVector<double> ForecastData::measured() const
{
    QVector<double> values(x.size());
    for (int i = 0; i < values.size(); ++i)
        values[i] = std::exp(residuals.value(i) + trend.value(i));
    return values;
}

double ForecastData::rSquared(const Values &values) const
{
    return ::rSquared(measured(), values.fitted);
}

double ForecastData::adjustedRSquared(const Values &values, const ForecastModel &model) const
{
    return ::adjustedRSquared(measured(), values.fitted, model.parameterCount());
}

double ForecastData::growthRate(double period) const
{
    return std::exp(std::trunc(period) * b) - 1;
}
