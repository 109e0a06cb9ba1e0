#ifndef FORECASTMATRIX_P_H
#define FORECASTMATRIX_P_H

#include <QVector>

// The matrix algebra of the forecast models, on dlib's matrices. The only unit that includes
// dlib, whose headers need exceptions enabled; nothing here throws or catches.
namespace ForecastMatrix {

// The population covariance of two series of the same length.
double covariance(const QVector<double> &a, const QVector<double> &b);

// The columns sin(w x) for every angular frequency w, then cos(w x) in the same order.
struct HarmonicFit
{
    QVector<double> coefficients;
    double intercept = 0;
    // False when the columns are not independent on the training values.
    bool solved = false;
};
// Least squares of the residuals on the harmonic columns of x with an intercept.
HarmonicFit fitHarmonics(const QVector<double> &frequencies, const QVector<double> &x,
                         const QVector<double> &residuals);
// The harmonic columns of the points times the coefficients.
QVector<double> harmonicSum(const QVector<double> &frequencies,
                            const QVector<double> &coefficients, const QVector<double> &points);

} // namespace ForecastMatrix

#endif
