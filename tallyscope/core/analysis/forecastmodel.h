#ifndef FORECASTMODEL_H
#define FORECASTMODEL_H

#include <QList>
#include <QString>
#include <QVector>

// One column of a forecast: the exponential trend alone, or the trend times a seasonal factor,
// the exponential of a sum of sines and cosines of the model's periods.
struct ForecastModel
{
    QString name;
    // The largest period, 1 when there is none or all are smaller.
    int maxPeriod = 1;
    // maxPeriod divided by each period, in the order the periods were accepted.
    QList<double> periodRatios;

    // The model with harmonic terms of the periods, each at least 1.
    static ForecastModel withPeriods(const QString &name, const QList<int> &periods);
    int harmonicTerms() const { return periodRatios.size(); }
    // Slope-free parameters of the seasonal fit: a sine, a cosine per period and an intercept.
    int parameterCount() const { return 2 * harmonicTerms() + 1; }
};

// The coefficient of determination of fitted against measured values; not a number when the
// measured values do not vary.
double rSquared(const QVector<double> &measured, const QVector<double> &fitted);
// R² adjusted for the parameter count; not a number when there are not more values than
// parameters plus one.
double adjustedRSquared(const QVector<double> &measured, const QVector<double> &fitted,
                        int parameters);

// The training rows of a forecast, the exponential trend fitted by least squares to the
// logarithm of the target, and the prediction points beyond the last row. Each model is fitted
// to what the trend leaves unexplained.
class ForecastData
{
public:
    enum Status {
        Fitted,
        NoRows,
        // A target is negative, or a missing one (-1) has no measured value near it.
        TargetWithoutLogarithm,
        // All independent values are equal (so also a single row): no trend.
        NoTrend,
    };

    enum PredictionStatus {
        PredictionsLaidOut,
        // Fewer than two rows, or independent values that do not rise by at least 1 a row.
        NoPredictionStep,
        TooManyPredictionPoints,
    };

    // Enough rows for a year of one-minute samples; more would only exhaust the memory.
    static const int maxPredictionPoints = 1000000;

    // Missing targets are written as -1, zeros are taken as 1e-10.
    ForecastData(const QVector<double> &x, const QVector<double> &y);

    Status status() const { return fitStatus; }
    int rows() const { return x.size(); }
    const QVector<double> &independent() const { return x; }
    // The natural logarithm of the target after replacements.
    const QVector<double> &preparedTarget() const { return target; }
    double slope() const { return b; }
    double intercept() const { return a; }

    // Points one step beyond the last row, over length units of the independent variable;
    // length is truncated toward zero and must be positive.
    PredictionStatus layOutPredictions(double length);
    qint64 predictionStep() const { return step; }
    const QVector<double> &predictionPoints() const { return points; }

    struct Values
    {
        QVector<double> fitted;
        QVector<double> predicted;
        // False when the model's periods give no independent harmonic terms on the training
        // rows; its values are then not numbers.
        bool solved = true;
    };
    Values values(const ForecastModel &model) const;

    // The measures against the target after replacements.
    double rSquared(const Values &values) const;
    double adjustedRSquared(const Values &values, const ForecastModel &model) const;
    // The exponential trend's growth over period units, truncated toward zero.
    double growthRate(double period) const;

private:
    QVector<double> measured() const;

    QVector<double> x;
    QVector<double> target;
    QVector<double> trend;
    QVector<double> residuals;
    double a = 0;
    double b = 0;
    Status fitStatus = NoRows;
    qint64 step = 0;
    QVector<double> points;
};

#endif
