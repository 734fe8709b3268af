#pragma once
// Peak choice and refinement on a periodicity curve (1 for a perfect repeat,
// about 0 for none): the normalised autocorrelation or the AMDF's strength.
// Internal to the estimator (pitch*.cpp).

#include <QVector>

namespace pitchpeaks {

// A perfectly periodic signal repeats at every multiple of its period as
// well as at the period, so the peaks are weighed by strength -
// kOctaveCost x log2(lag): a lag an octave longer must be that much
// stronger to be chosen (the standard octave cost, 0.01 per octave).
constexpr double kOctaveCost = 0.01;

struct Peak {
    int at = -1;          // the whole lag of the local maximum; -1: none
    double lag = 0;       // refined between samples
    double strength = 0;  // the curve's height there
    double score() const;
};

// The peak at the local maximum c[k] of a curve readable over c[lo .. hi]
// (lo < k < hi), placed between samples by band-limited interpolation: the
// curve's windowed-sinc interpolation (kSincDepth samples each side, fewer
// where the curve ends nearer, under a raised cosine over them) is
// maximised within a lag of k, from the vertex of the parabola through
// c[k - 1], c[k], c[k + 1]. A sharp peak that falls between samples is
// sampled well below its top, and the parabola through those samples both
// misplaces and underrates it; the interpolation restores both. The height
// is the interpolation's there. Where only the neighbours can be read, the
// parabola's vertex serves; where the three samples bend no way down (a
// flat top), the whole lag k and c[k]. A height above 1, which only a
// window's overlap too short for its lag gives, is reflected to its
// inverse, as an overshoot is no better a repeat.
constexpr int kSincDepth = 70;
Peak refinePeak(const double *c, int lo, int hi, int k);

// The curve's band-limited interpolation at x (lo <= x <= hi), as refinePeak
// reads it: kSincDepth samples each side, fewer where the curve ends nearer
// (the nearer sample alone where fewer than one is left); the sample itself
// at a whole x.
double interpolate(const double *c, int lo, int hi, double x);

// The best local maximum of c among the lags from .. last, by score: a lag
// counts with a neighbour on each side inside c[0 .. size - 1], rising
// strictly into it and not rising after it. Of equal scores the first is
// kept.
Peak bestPeak(const double *c, int size, int from, int last);

// The local maximum whose hill holds `lag`: uphill from it, one lag at a
// time, within from .. last; -1 when the climb runs off those lags.
int climbToPeak(const double *c, int size, int from, int last, int lag);

// The quefrencies of the `count` strongest cepstral peaks in from .. last,
// strongest first: local maxima, each scored with its larger neighbour,
// since a period that falls between two samples splits its peak over both
// and would otherwise lose to a rahmonic that falls on one. Of equal scores
// the first is kept.
QVector<int> cepstralPeaks(const double *c, int n, int from, int last, int count);

} // namespace pitchpeaks
