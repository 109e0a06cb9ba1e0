#include "forecastmatrix_p.h"

#include <dlib/matrix.h>

#include <cmath>

namespace ForecastMatrix {

namespace {

typedef dlib::matrix<double> Matrix;

// Sines and cosines are at most 1: a pivot below this means a column that is, to within a
// deviation of about 3e-5, a combination of the others, and its coefficient would be noise
// amplified a billion times.
const double minimumPivot = 1e-9;

Matrix column(const QVector<double> &values)
{
    Matrix m(values.size(), 1);
    for (int i = 0; i < values.size(); ++i)
        m(i, 0) = values.at(i);
    return m;
}

// (1/n)·Aᵀ·B of the arguments' columns less their means; n is the row count of a.
Matrix covarianceMatrix(Matrix a, Matrix b)
{
    const double n = double(a.nr());
    for (long c = 0; c < a.nc(); ++c)
        dlib::set_colm(a, c) = dlib::colm(a, c) - dlib::mean(dlib::colm(a, c));
    for (long c = 0; c < b.nc(); ++c)
        dlib::set_colm(b, c) = dlib::colm(b, c) - dlib::mean(dlib::colm(b, c));
    return dlib::trans(a) * b * (1.0 / n);
}

Matrix harmonicColumns(const QVector<double> &frequencies, const QVector<double> &x)
{
    const long terms = frequencies.size();
    Matrix d(x.size(), 2 * terms);
    for (long i = 0; i < x.size(); ++i) {
        for (long k = 0; k < terms; ++k) {
            d(i, k) = std::sin(frequencies.at(k) * x.at(i));
            d(i, terms + k) = std::cos(frequencies.at(k) * x.at(i));
        }
    }
    return d;
}

} // namespace

double covariance(const QVector<double> &a, const QVector<double> &b)
{
    return covarianceMatrix(column(a), column(b))(0, 0);
}

HarmonicFit fitHarmonics(const QVector<double> &frequencies, const QVector<double> &x,
                         const QVector<double> &residuals)
{
    HarmonicFit fit;
    const Matrix d = harmonicColumns(frequencies, x);
    const Matrix r = column(residuals);
    const Matrix means = dlib::sum_rows(d) / double(d.nr());
    const Matrix c = covarianceMatrix(d, d);
    const Matrix crossCovariance = dlib::trans(covarianceMatrix(r, d));
    const dlib::lu_decomposition<Matrix> lu(c);
    if (lu.is_singular() || dlib::min(dlib::abs(dlib::diag(lu.get_u()))) < minimumPivot)
        return fit;
    const Matrix beta = lu.solve(dlib::identity_matrix<double>(c.nr())) * crossCovariance;
    fit.intercept = dlib::mean(r) - (means * beta)(0, 0);
    fit.coefficients.resize(int(beta.nr()));
    for (long k = 0; k < beta.nr(); ++k)
        fit.coefficients[int(k)] = beta(k, 0);
    fit.solved = true;
    return fit;
}

QVector<double> harmonicSum(const QVector<double> &frequencies,
                            const QVector<double> &coefficients, const QVector<double> &points)
{
    QVector<double> sums(points.size());
    if (points.isEmpty())
        return sums;
    const Matrix product = harmonicColumns(frequencies, points) * column(coefficients);
    for (int i = 0; i < sums.size(); ++i)
        sums[i] = product(i, 0);
    return sums;
}

} // namespace ForecastMatrix
