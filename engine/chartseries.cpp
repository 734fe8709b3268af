/*
 * Holds chart data as fixed-length rolling buffers. createChartSeries sizes x and y and lays out x
 * with fillAxis. pushChartSeries shifts new y values in with shiftAppend and recomputes the finite
 * range. pushRows does the same roll for matrices by rotating whole rows.
 */
#include "engine/chartseries.h"

#include <algorithm>
#include <cmath>

ChartSeries createChartSeries(const int &count, const int &fill, const int &sampleRate,
                              const int &span, const SeriesAxis &axis)
{
    ChartSeries s;
    s.x = createVector(count, fill);
    s.y = createVector(count, fill);
    s.count = s.x.size();
    s.sampleRate = sampleRate;
    s.span = span;
    s.axis = axis;
    fillAxis(s);
    return s;
}

void fillAxis(ChartSeries &series)
{
    // Bounding by both count and x's length keeps a count set by hand from writing past x.
    const int n = std::min(series.count, int(series.x.size()));
    if (n <= 0)
        return;
    double *x = series.x.data();
    switch (series.axis) {
    case Time:
        for (int i = 0; i < n; ++i)
            x[i] = series.span * (i * (1.0 / series.count));
        break;
    case Frequency:
        for (int i = 0; i < n; ++i)
            x[i] = ((i * 0.5) / series.count) * series.sampleRate;
        break;
    case HalfTime:
        for (int i = 0; i < n; ++i)
            x[i] = series.span * (i * (0.5 / series.count));
        break;
    default:
        break;
    }
}

void shiftAppend(QVector<double> &buffer, const QVector<double> &v)
{
    const int n = buffer.size();
    const int m = v.size();
    if (m > n || m == 0)
        return;
    double *b = buffer.data();
    // Moving left, the destination starts before the source, so the overlapping copy is well
    // defined. For n = 5 and m = 2, b[2..4] moves to b[0..2] and v fills b[3..4].
    std::copy(b + m, b + n, b);
    std::copy(v.constBegin(), v.constEnd(), b + (n - m));
}

void shiftAppendIfFits(QVector<double> &buffer, const QVector<double> &v)
{
    shiftAppend(buffer, v);
}

void pushChartSeries(ChartSeries &series, const QVector<double> &v)
{
    if (v.size() <= series.y.size())
        shiftAppend(series.y, v);

    bool found = false;
    double lo = 0;
    double hi = 0;
    for (double value : qAsConst(series.y)) {
        if (!std::isfinite(value))
            continue;
        if (!found) {
            lo = hi = value;
            found = true;
        } else if (value < lo) {
            lo = value;
        } else if (value > hi) {
            hi = value;
        }
    }
    if (found) {
        series.minimum = lo;
        series.maximum = hi;
    }
}

void pushRows(QVector<QVector<double>> &history, const QVector<QVector<double>> &rows)
{
    const int h = history.size();
    const int n = rows.size();
    // Every check runs before the rotate, so a rejected push leaves history exactly as it was.
    if (h == 0 || n == 0 || n > h)
        return;
    const int len = history.constFirst().size();
    for (const QVector<double> &row : rows) {
        if (row.size() != len)
            return;
    }

    // Rotating swaps the row handles only; the oldest rows end up at the back,
    // where their storage is reused for the new values.
    std::rotate(history.begin(), history.begin() + n, history.end());
    for (int j = 0; j < n; ++j) {
        QVector<double> &dst = history[h - n + j];
        // A reused row of the right length takes the new values in place. A row of another length
        // is replaced wholesale by assignment.
        if (dst.size() == len)
            std::copy(rows[j].constBegin(), rows[j].constEnd(), dst.begin());
        else
            dst = rows[j];
    }
}
