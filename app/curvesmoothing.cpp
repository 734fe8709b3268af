/*
 * Smooths pitch curves for display with a five-point filter, which smoothVoicedRuns applies to
 * each voiced run on its own.
 */
#include "app/curvesmoothing.h"

#include <cmath>
#include <limits>

QVector<double> smoothCurve(const QVector<double> &x)
{
    static const double weights[5] = {-3, 12, 17, 12, -3};
    const int n = x.size();
    QVector<double> y(n, 0.0);
    const double *in = x.constData();
    double *out = y.data();
    for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int k = -2; k <= 2; ++k) {
            const int i = j + k;
            if (i >= 0 && i < n)
                sum += weights[k + 2] * in[i];
        }
        out[j] = sum / 35;
    }
    return y;
}

namespace {

// The points smoothCurve reaches on each side of a point.
constexpr int kSmoothingReach = 2;

bool voiced(double pitch)
{
    return std::isfinite(pitch) && pitch > 0;
}

} // namespace

QVector<double> smoothVoicedRuns(const QVector<double> &pitch)
{
    const int n = pitch.size();
    // Every frame that no run writes stays NaN.
    QVector<double> shown(n, std::numeric_limits<double>::quiet_NaN());
    int i = 0;
    while (i < n) {
        if (!voiced(pitch[i])) {
            ++i;
            continue;
        }
        int end = i;
        // end stops at the first unvoiced frame or at the curve's end, so the run covers frames i
        // to end - 1.
        while (end < n && voiced(pitch[end]))
            ++end;
        const QVector<double> run = pitch.mid(i, end - i);
        const QVector<double> smoothed = smoothCurve(run);
        for (int k = 0; k < run.size(); ++k) {
            // For a run of 7, only k = 2, 3 and 4 take the smoothed value; a run of 4 has no point
            // inside and is copied as it is.
            const bool inside = k >= kSmoothingReach && k < run.size() - kSmoothingReach;
            shown[i + k] = inside ? smoothed[k] : run[k];
        }
        i = end;
    }
    return shown;
}
