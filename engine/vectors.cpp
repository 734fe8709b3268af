/*
 * Makes filled vectors and matrices, and finds a vector's smallest and largest elements in one
 * pass.
 */
#include "engine/vectors.h"

QVector<double> createVector(const int &n, const int &value)
{
    if (n <= 0)
        return {};
    return QVector<double>(n, double(value));
}

QVector<QVector<double>> createMatrix(const int &rows, const int &cols, const int &value)
{
    if (rows <= 0)
        return {};
    // Each row is a copy of one vector; cols <= 0 gives rows empty rows.
    return QVector<QVector<double>>(rows, createVector(cols, value));
}

void minMax(const QVector<double> &v, double out[2])
{
    if (v.isEmpty())
        return;
    // Starting from v[0] needs no sentinel value for either end.
    double lo = v[0];
    double hi = v[0];
    for (double x : v) {
        if (x < lo)
            lo = x;
        if (x > hi)
            hi = x;
    }
    out[0] = lo;
    out[1] = hi;
}
