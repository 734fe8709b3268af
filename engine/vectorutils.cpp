/*
 * Finds extremes of vectors and matrices, scales them by a peak, and prints or saves them as text.
 * Every number goes through formatNumber, so printed and saved values share one precision and a
 * locale-free form. Matrix rows are space-separated, with a trailing space. Vectors are printed as
 * index and value and saved one value per line.
 */
#include "engine/vectorutils.h"

#include "engine/chartseries.h"

#include <QFile>

#include <algorithm>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

// A fresh stream each time: default precision and the classic locale,
// whatever the program has done to std::cout.
std::string formatNumber(double value)
{
    std::ostringstream s;
    // The classic locale keeps '.' as the decimal point and adds no digit grouping.
    s.imbue(std::locale::classic());
    // Default precision is six significant digits: 0.1234567 prints as 0.123457.
    s << value;
    return s.str();
}

std::string rowLine(const QVector<double> &row)
{
    std::string line;
    for (double value : row) {
        line += formatNumber(value);
        line += ' ';
    }
    return line;
}

// Returns false on an empty v so callers can tell no value from a value.
bool rowMax(const QVector<double> &v, double &out)
{
    if (v.isEmpty())
        return false;
    double best = v[0];
    for (int i = 1; i < v.size(); ++i) {
        if (v[i] > best)
            best = v[i];
    }
    out = best;
    return true;
}

bool rowMin(const QVector<double> &v, double &out)
{
    if (v.isEmpty())
        return false;
    double best = v[0];
    for (int i = 1; i < v.size(); ++i) {
        if (v[i] < best)
            best = v[i];
    }
    out = best;
    return true;
}

void writeLines(const QString &fileName, const std::string &text)
{
    QFile file(fileName);
    // A file that will not open gets nothing written; Text mode turns each '\n' into the
    // platform's line end.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    file.write(text.data(), qint64(text.size()));
    file.close();
}

} // namespace

void maxValue(const QVector<double> &v, double &out)
{
    rowMax(v, out);
}

void minValue(const QVector<double> &v, double &out)
{
    rowMin(v, out);
}

void maxValue(const QVector<QVector<double>> &m, double &value)
{
    // value is a running maximum seeded by the caller: a row can only raise it, and empty rows are
    // skipped.
    for (const QVector<double> &row : m) {
        double best = 0;
        if (rowMax(row, best) && best > value)
            value = best;
    }
}

void minValue(const QVector<QVector<double>> &m, double &value)
{
    for (const QVector<double> &row : m) {
        double best = 0;
        if (rowMin(row, best) && best < value)
            value = best;
    }
}

void minMax(const QVector<QVector<double>> &m, double out[2])
{
    // Both start at 0, so the range always takes in 0: elements 2 and 5 give 0, 5.
    double lo = 0;
    double hi = 0;
    minValue(m, lo);
    maxValue(m, hi);
    out[0] = lo;
    out[1] = hi;
}

void normalizeVector(QVector<double> &v, const double &peak)
{
    double divisor = peak;
    // A peak of 0 asks for v's own maximum: 2, 4 becomes 0.5, 1. A divisor of 0 or below, or NaN,
    // leaves v unscaled.
    if (peak == 0) {
        divisor = 0;
        maxValue(v, divisor);
    }
    if (!(divisor > 0))
        return;
    for (double &value : v)
        value /= divisor;
}

void normalizeMatrix(QVector<QVector<double>> &m, const double &peak)
{
    double divisor = peak;
    if (peak == 0) {
        divisor = 0;
        // Seeded at 0, so only a positive element can become the divisor.
        maxValue(m, divisor);
    }
    if (!(divisor > 0))
        return;
    for (QVector<double> &row : m) {
        for (double &value : row)
            value /= divisor;
    }
}

void deleteVector(QVector<double> *v)
{
    delete v;
}

void deleteMatrix(QVector<QVector<double>> *m)
{
    delete m;
}

QPair<double, double> makeRange(const double &first, const double &second)
{
    return qMakePair(first, second);
}

void printVector(const QVector<double> &v)
{
    for (int i = 0; i < v.size(); ++i)
        std::cout << i << '\t' << formatNumber(v[i]) << std::endl;
}

void printMatrix(const QVector<QVector<double>> &m)
{
    for (const QVector<double> &row : m)
        std::cout << rowLine(row) << std::endl;
}

void printChartSeries(const ChartSeries &s)
{
    // Prints only as many pairs as count and both arrays allow.
    const int n = std::min({s.count, int(s.x.size()), int(s.y.size())});
    for (int i = 0; i < n; ++i)
        std::cout << formatNumber(s.x[i]) << '\t' << formatNumber(s.y[i]) << std::endl;
}

void saveVector(const QVector<double> &v, const QString &fileName)
{
    std::string text;
    for (double value : v) {
        text += formatNumber(value);
        text += '\n';
    }
    writeLines(fileName, text);
}

void saveMatrix(const QVector<QVector<double>> &m, const QString &fileName)
{
    std::string text;
    for (const QVector<double> &row : m) {
        text += rowLine(row);
        text += '\n';
    }
    writeLines(fileName, text);
}
