#include "engine/pitchvoicing.h"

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
    if (e.thresholds.level > energy)
        return false;
    double rate = 0;
    zeroCrossingRate(frame, rate);
    if (rate > e.thresholds.tolerance)
        return false;
    return true;
}

int lastSearched(const PitchEstimator &e)
{
    return e.minLag == e.maxLag ? e.minLag : e.maxLag - 1;
}

int curveTop(int frameSize, int lastSearched)
{
    return std::min(frameSize - 1, std::max(lastSearched + 1, frameSize / 3));
}

bool periodPastRange(const double *acf, int top, int from, int last)
{
    if (top - 1 <= last)
        return false;
    return pitchpeaks::bestPeak(acf, top + 1, from, top - 1).at > last;
}

int firstDecorrelated(const double *acf, int top)
{
    int k = 1;
    while (k <= top && acf[k] > 0)
        ++k;
    return k;
}

double chooseAfter(const QVector<pitchpath::Candidate> &candidates, double previous)
{
    using namespace pitchpath;
    double best = kVoicingThreshold - (previous > 0 ? kVoicedUnvoicedCost : 0.0);
    double pitch = 0;
    for (const Candidate &c : candidates) {
        const double score = c.score - (previous > 0 ? kOctaveJumpCost * std::fabs(std::log2(previous / c.pitch))
                                                     : kVoicedUnvoicedCost);
        if (score > best) {
            best = score;
            pitch = c.pitch;
        }
    }
    return pitch;
}

} // namespace pitchvoicing
