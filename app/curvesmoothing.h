#pragma once

#include <QVector>

// Five-point quadratic Savitzky-Golay smoothing (-3, 12, 17, 12, -3) / 35.
// Terms that fall outside the curve are left out and the divisor stays 35,
// so the ends of a flat curve dip (26/35 and 38/35 of its value). An empty
// curve gives an empty result.
QVector<double> smoothCurve(const QVector<double> &x);
