#pragma once

#include <QVector>

#include <ostream>

// Recursive filter in direct form I:
// y[n] = b[0] x[n] + sum over k = 1 .. order - 1 of (b[k] x[n - k] - a[k] y[n - k]).
// a[0] is never read. Coefficients missing from a short `a` or `b` count as 0.
struct IirFilter {
    int order = 0;
    QVector<double> a;   // feedback coefficients
    QVector<double> b;   // feedforward coefficients
};

// order n with all coefficients 0, so it outputs zeros until they are set.
IirFilter createIirFilter(const int &n);

// The filter's memory between calls: x[k] and y[k] are the input and output
// k samples back (index 0 unused), so a stream filtered block by block gives
// exactly what filtering it whole would.
struct IirFilterState {
    QVector<double> x;
    QVector<double> y;
};

// Zero state for a filter of order n (nothing seen yet).
IirFilterState createIirFilterState(const int &n);

// Filters x in place from zero state; nothing carries over between calls.
// An empty x stays empty; a filter of order 0 or less gives zeros.
void applyFilter(const IirFilter &filter, QVector<double> &x);

// Filters x in place, continuing from `state` and leaving it at the end of x
// for the next block. A state of the wrong length restarts from zero.
void applyFilter(const IirFilter &filter, IirFilterState &state, QVector<double> &x);

// Replace a or b by a copy of v; order stays as it was.
void setFeedbackCoefficients(IirFilter &filter, const QVector<double> &v);
void setFeedforwardCoefficients(IirFilter &filter, const QVector<double> &v);

// One line "a[i] = ...\tb[i] = ..." per coefficient index below order.
void printFilter(const IirFilter &filter);
void printFilter(const IirFilter &filter, std::ostream &os);
