#include "engine/pitchpeaks.h"

#include <algorithm>
#include <cmath>

namespace pitchpeaks {

double Peak::score() const
{
    return strength - kOctaveCost * std::log2(lag);
}

Peak refinePeak(const double *c, int k)
{
    Peak p;
    p.at = k;
    p.lag = k;
    p.strength = c[k];
    const double before = c[k - 1], at = c[k], after = c[k + 1];
    const double bend = before - 2.0 * at + after;
    if (bend < 0) {
        const double shift = std::clamp(0.5 * (before - after) / bend, -0.5, 0.5);
        p.lag = k + shift;
        p.strength = at - 0.25 * (before - after) * shift;
    }
    if (p.strength > 1.0)
        p.strength = 1.0 / p.strength;
    return p;
}

Peak bestPeak(const double *c, int size, int from, int last)
{
    Peak best;
    double bestScore = 0;
    const int begin = std::max(from, 1);
    const int end = std::min(last, size - 2);
    // No lag scores more than its peak's vertex, at most an eighth of the
    // neighbours' difference above it, less the octave cost at the first lag.
    const double leastCost = kOctaveCost * std::log2(begin - 0.5);
    for (int k = begin; k <= end; ++k) {
        if (!(c[k - 1] < c[k] && c[k] >= c[k + 1]))
            continue;
        if (best.at >= 0 && c[k] + 0.125 * std::fabs(c[k + 1] - c[k - 1]) - leastCost <= bestScore)
            continue;
        const Peak p = refinePeak(c, k);
        const double score = p.score();
        if (best.at < 0 || score > bestScore) {
            best = p;
            bestScore = score;
        }
    }
    return best;
}

int climbToPeak(const double *c, int size, int from, int last, int lag)
{
    const int begin = std::max(from, 1);
    const int end = std::min(last, size - 2);
    int k = lag;
    while (k >= begin && k <= end) {
        if (c[k + 1] > c[k])
            ++k;
        else if (c[k - 1] > c[k])
            --k;
        else
            return c[k - 1] < c[k] ? k : -1;
    }
    return -1;
}

int cepstralPeak(const double *c, int n, int from, int last)
{
    int best = -1;
    double bestScore = 0;
    for (int q = std::max(from, 1); q <= std::min(last, n - 2); ++q) {
        if (!(c[q - 1] < c[q] && c[q] >= c[q + 1]))
            continue;
        const double score = c[q] + std::max(c[q - 1], c[q + 1]);
        if (best < 0 || score > bestScore) {
            bestScore = score;
            best = q;
        }
    }
    return best;
}

QVector<int> cepstralPeaks(const double *c, int n, int from, int last, int count)
{
    QVector<QPair<double, int>> peaks;
    for (int q = std::max(from, 1); q <= std::min(last, n - 2); ++q)
        if (c[q - 1] < c[q] && c[q] >= c[q + 1])
            peaks.append({c[q] + std::max(c[q - 1], c[q + 1]), q});
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const QPair<double, int> &a, const QPair<double, int> &b) { return a.first > b.first; });
    QVector<int> out;
    for (int i = 0; i < std::min(count, int(peaks.size())); ++i)
        out.append(peaks[i].second);
    return out;
}

} // namespace pitchpeaks
