/*
 * Decides whether the estimator reads a frame and over which lags. usable checks the estimator's
 * buffers against the frame, passesGates applies the dials' voicing, level and zero-crossing
 * gates, and lastSearched and curveTop fix the lags searched and the lags of curve read. peakRule
 * fits acf with the basis that floorCosines builds and writes the part above the floor into
 * e.aboveFloor. The returned rule points into that buffer, so it holds only until the next
 * peakRule call on the same estimator. chooseAfter then picks one frame's pitch against the
 * previous frame's.
 */
#include "engine/pitchvoicing.h"

#include "engine/pitchcurves.h"
#include "engine/shorttime.h"

#include <algorithm>
#include <cmath>

namespace pitchvoicing {

bool usable(const PitchEstimator &e, int method, const QVector<double> &frame)
{
    if (e.method != method || e.frameSize <= 0 || frame.size() != e.frameSize)
        return false;
    // The search reads the curve over minLag - 1 .. curveTop and divides by
    // the lag.
    if (e.minLag < 1 || e.minLag > e.maxLag || e.maxLag > e.frameSize
        || e.work.size() != e.frameSize || e.windowAcf.size() != e.frameSize
        || e.window.size() != e.frameSize || e.centred.size() != e.frameSize)
        return false;
    return true;
}

bool passesGates(const PitchEstimator &e, const QVector<double> &frame)
{
    if (!isVoiced(frame))
        return false;
    double energy = 0;
    energyDb(frame, energy);
    // energyDb gives -inf for a silent frame, which fails any finite level.
    if (e.thresholds.level > energy)
        return false;
    double rate = 0;
    // The rate is sign changes per sample: 40 changes over 400 samples gives 0.1.
    zeroCrossingRate(frame, rate);
    if (rate > e.thresholds.tolerance)
        return false;
    return true;
}

int lastSearched(const PitchEstimator &e)
{
    // minLag 20 and maxLag 200 search 20 .. 199; minLag = maxLag = 50 searches lag 50 alone.
    return e.minLag == e.maxLag ? e.minLag : e.maxLag - 1;
}

int curveTop(int frameSize, int lastSearched)
{
    // frameSize 1200 with last 199 gives min(1199, max(200, 400)) = 400; frameSize 300 with last
    // 199 gives 200.
    return std::min(frameSize - 1, std::max(lastSearched + 1, frameSize / 3));
}

bool periodPastRange(const double *acf, int top, int from, int last)
{
    // The search below ends at top - 1, so it cannot land past last here.
    if (top - 1 <= last)
        return false;
    // A size of top + 1 lets the last lag searched, top - 1, read top as its right neighbour.
    return pitchpeaks::bestPeak(acf, top + 1, from, top - 1).at > last;
}

int firstDecorrelated(const double *acf, int top)
{
    // Starts at 1 because acf[0] is the frame's own energy. acf 1, 0.8, 0.3, -0.1 gives 3.
    int k = 1;
    while (k <= top && acf[k] > 0)
        ++k;
    return k;
}

QVector<double> floorCosines(double floorHz, int sampleRate, int top, const double *windowAcf)
{
    QVector<double> basis;
    if (!(floorHz > 0) || sampleRate <= 0 || top < 1)
        return basis;
    QVector<double> g(top + 1);
    for (int j = 0; j < kFloorCosines; ++j) {
        // With four cosines and a fit of 0.9, the frequencies are 0, 0.3, 0.6 and 0.9 of the
        // floor; j = 0 is the constant.
        const double f = kFloorFit * floorHz * j / (kFloorCosines - 1);
        for (int k = 0; k <= top; ++k)
            g[k] = std::cos(2 * M_PI * f * k / sampleRate);
        pitchcurves::appendOrthonormal(basis, g, windowAcf, 1e-12);
    }
    return basis;
}

bool PeakRule::floorHides(const double *acf, int from, int end) const
{
    // above < 0 means the part above the floor was not read, so no peak can count by it.
    if (above < 0)
        return false;
    // Only lags before plain are tried, since from plain on a peak counts anyway; acf[k + 1] is
    // read, so acf must be readable through end + 1.
    for (int k = std::max({from, 1, above}); k < std::min(plain, end + 1); ++k)
        if (acf[k - 1] < acf[k] && acf[k] >= acf[k + 1] && counts(k, acf))
            return true;
    return false;
}

PeakRule peakRule(PitchEstimator &e, const double *acf, int from, int end)
{
    PeakRule rule;
    rule.plain = firstDecorrelated(acf, end);
    const int n = e.floorTop + 1;
    const int rows = n > 0 ? e.floorCosines.size() / n : 0;
    // No fit is made when acf already falls to 0 by from, there is no basis, end passes floorTop
    // or the buffer is short.
    if (rule.plain <= std::max(from, 1) || rows == 0 || end > e.floorTop || e.aboveFloor.size() < n)
        return rule;
    // Only a peak of the curve that the screen would keep can count by the
    // part above the floor: without one the fit is not needed.
    bool peak = false;
    for (int k = std::max(from, 1); k < std::min(rule.plain, end + 1) && !peak; ++k)
        peak = acf[k - 1] < acf[k] && acf[k] >= acf[k + 1] && acf[k] > 0.5 * kVoicingThreshold;
    if (!peak)
        return rule;
    // The fit's coefficients, every row's in one pass over the lags read.
    double a[kFloorCosines] = {};
    const double *q = e.floorCosines.constData();
    const double *u = e.windowAcf.constData();
    // Each coefficient is acf's weighted projection on one orthonormal row, summed over all n
    // lags, so acf must be readable through floorTop even when end is smaller.
    for (int k = 0; k < n; ++k) {
        const double v = u[k] * acf[k];
        for (int j = 0; j < rows; ++j)
            a[j] += v * q[j * n + k];
    }
    double *d = e.aboveFloor.data();
    for (int k = 0; k <= end; ++k)
        d[k] = acf[k];
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k <= end; ++k)
            d[k] -= a[j] * q[j * n + k];
    // d[0] is what the fit leaves of acf[0]. Dividing by it puts d on acf's scale, with lag 0
    // reading 1.
    const double share = d[0];
    if (!(share > 1e-9))
        return rule; // nothing above the floor to read
    const double scale = 1.0 / share;
    for (int k = 0; k <= end; ++k)
        d[k] *= scale;
    rule.above = firstDecorrelated(d, end);
    rule.aboveFloor = d;
    return rule;
}

double chooseAfter(const QVector<pitchpath::Candidate> &candidates, double previous,
                   const pitchpath::PathCosts &costs)
{
    using namespace pitchpath;
    const Candidate before{previous, 0};
    // The unvoiced choice is a default Candidate. A candidate must beat it strictly, so a tie
    // stays unvoiced, and among equal candidates the first wins.
    double best = kVoicingThreshold - costs.transition(before, Candidate{});
    double pitch = 0;
    for (const Candidate &c : candidates) {
        const double score = c.score - costs.transition(before, c);
        if (score > best) {
            best = score;
            pitch = c.pitch;
        }
    }
    return pitch;
}

} // namespace pitchvoicing
