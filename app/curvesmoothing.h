#pragma once

#include <QVector>

// Five-point quadratic Savitzky-Golay smoothing (-3, 12, 17, 12, -3) / 35.
// Terms that fall outside the curve are left out and the divisor stays 35,
// so the ends of a flat curve dip (26/35 and 38/35 of its value). An empty
// curve gives an empty result.
QVector<double> smoothCurve(const QVector<double> &x);

// A pitch curve as the chart draws it: unvoiced frames (0, negative or not
// finite) become NaN, which the chart leaves as a gap, and each voiced run
// is smoothed on its own with smoothCurve, so no pitch of one run and no 0
// of the frames between runs leaks into another. Only points whose whole
// five-point window lies inside their run are smoothed: the two points at
// each end of a run, and every point of a run shorter than five, keep the
// pitch that was heard, so a run neither rises from nor falls towards 0 and
// the newest point is the newest pitch. Same length as `pitch`.
QVector<double> smoothVoicedRuns(const QVector<double> &pitch);
