#pragma once

#include "engine/vectors.h"

#include <QPair>
#include <QString>

struct ChartSeries;

// Inspection helpers for vectors, matrices and chart series: extremes,
// normalisation and plain-text output. Numbers are written like a default
// std::ostream writes doubles (six significant digits, no trailing zeros).

// out = the largest (smallest) element; a later element replaces the running
// value only when strictly larger (smaller), so NaN never wins. An empty v
// leaves out as it was.
void maxValue(const QVector<double> &v, double &out);
void minValue(const QVector<double> &v, double &out);

// value = the largest (smallest) of its own start value and every element of
// every row. Empty rows are passed over.
void maxValue(const QVector<QVector<double>> &m, double &value);
void minValue(const QVector<QVector<double>> &m, double &value);

// out = (min(0, smallest element), max(0, largest element)); (0, 0) for a
// matrix without values.
void minMax(const QVector<QVector<double>> &m, double out[2]);

// Divides every element by peak, or by the largest element when peak is 0.
// A divisor that is not positive (0, negative or NaN) leaves v unchanged.
void normalizeVector(QVector<double> &v, const double &peak);

// Divides every element by peak, or by max(0, largest element) when peak is 0.
// A divisor that is not positive leaves m unchanged.
void normalizeMatrix(QVector<QVector<double>> &m, const double &peak);

// Delete a vector or matrix held on the heap; null does nothing.
void deleteVector(QVector<double> *v);
void deleteMatrix(QVector<QVector<double>> *m);

QPair<double, double> makeRange(const double &first, const double &second);

// Standard output: "i<tab>value" per element; every value of a row followed
// by one blank per row; "x<tab>y" per point of the series, never past the end
// of x or y.
void printVector(const QVector<double> &v);
void printMatrix(const QVector<QVector<double>> &m);
void printChartSeries(const ChartSeries &s);

// Text files, created or truncated: one value per line; one row per line,
// every value followed by one blank. A file that cannot be opened is passed
// over silently.
void saveVector(const QVector<double> &v, const QString &fileName);
void saveMatrix(const QVector<QVector<double>> &m, const QString &fileName);
