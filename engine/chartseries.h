#pragma once

#include "engine/vectors.h"

// The data behind one chart curve: a fixed x axis and a y history of the same
// length that rolls left as values arrive.
struct ChartSeries {
    int count = 0;        // length of x and y
    int sampleRate = 0;   // used by the Frequency axis
    int span = 0;         // whole seconds covered by a Time axis
    double minimum = 0;   // range of the finite values of y after the last push
    double maximum = 0;
    int axis = Time;      // SeriesAxis
    QVector<double> x;
    QVector<double> y;
};

// x = y = createVector(count, fill), range (0, 0), then fillAxis. A count of 0
// or less gives an empty series.
ChartSeries createChartSeries(const int &count, const int &fill, const int &sampleRate,
                              const int &span, const SeriesAxis &axis);

// Fills x by the series' axis; an unknown axis leaves the fill values.
void fillAxis(ChartSeries &series);

// Moves buffer left by v's length (the oldest values fall out) and copies v
// to its end. A v longer than buffer changes nothing.
void shiftAppend(QVector<double> &buffer, const QVector<double> &v);

// The same as shiftAppend, which already refuses a v that does not fit.
void shiftAppendIfFits(QVector<double> &buffer, const QVector<double> &v);

// Appends v to y when it fits, then recomputes the range over the finite
// values of y: a silent frame's -inf must not stretch the chart's y range.
// A series without finite values keeps its previous range.
void pushChartSeries(ChartSeries &series, const QVector<double> &v);

// Drops the oldest rows.size() rows of history and appends rows at its end.
// Nothing happens when either is empty, when rows has more rows than history,
// or when any row of rows differs in length from history's first row. The
// history's rows are moved, never copied; only the new rows' values are.
void pushRows(QVector<QVector<double>> &history, const QVector<QVector<double>> &rows);
