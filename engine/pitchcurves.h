#pragma once
// The lag curves of the pitch estimator: the frame's autocorrelation, through
// a transform or as direct sums, normalised by the analysis window's own, and
// the window-weighted magnitude differences of the AMDF method. Internal to
// the estimator (pitch*.cpp).

#include "engine/fft.h"

#include <QVector>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUELVO_X86_PATHS 1
#else
#define QUELVO_X86_PATHS 0
#endif

namespace pitchcurves {

// The instruction sets the AMDF's differences are summed in: the baseline,
// AVX2 and AVX-512 (x86-64 with GCC only; elsewhere the baseline alone).
// Each gives the same sums to the bit; the widest the processor runs is
// taken unless a caller names one.
enum class VectorPath { Default, Avx2, Avx512 };
// Whether this processor runs `path` (a path this build lacks: false).
bool runs(VectorPath path);
VectorPath widestPath();

// d[k] += sum over the rows i of |x[i] w[i + k] - x[i + k] w[i]|, lags
// from .. last, each lag's terms in increasing i, on `path` (the baseline
// where the processor does not run it).
void weightedDifferences(const float *x, const float *w, int n, int from, int last, float *d,
                         VectorPath path);

// The smallest even length of the form 2^a 3^b 5^c not below n: FFTW's
// fastest sizes, and much shorter than the next power of two at 44.1 kHz.
int smoothSize(int n);
int powerOfTwoSize(int n);
// The smallest 2^a, 3 2^a or 5 2^a not below n: with one small odd factor
// at most, FFTW's estimated plans run a forward and an inverse transform
// faster than at the smoothest size.
int fastSize(int n);

// sum over i = 0 .. n - 1 - k of x[i] x[i + k], in increasing i.
double directAcf(const double *x, int n, int k);
// curve[k] = directAcf(x, n, k) for k = 0 .. top, the lags side by side.
void acfDirect(const double *x, int n, int top, double *curve);
// Lags 0 .. top of the autocorrelation whose power spectrum fft.spectrum
// holds: its inverse, scaled by 1/N.
void acfFromPower(FftTransform &fft, int top, double *curve);
// The autocorrelation of x[0 .. n - 1] through the transform, lags 0 .. top:
// x zero-padded to the transform's N (at least n + top) gives the power
// spectrum, whose inverse holds the linear lag sums unwrapped up to top.
// False, touching nothing, when the transform is too short or inert.
bool acfByTransform(FftTransform &fft, const double *x, int n, int top, double *curve);

// The frame x = s w less its mean under the window: x - m w with m = sum x w
// / sum w^2 (the least-squares constant under the window), into `out`; x
// as it is when the window has no energy. A rumble far below the
// pitch range, or a frame that holds part of a slow swing, would otherwise
// agree with itself at every lag.
void centredFrame(const double *x, const double *w, int n, double windowEnergy,
                           double *out);

// Appends g (n values) to the rows of `basis` (n values each), made
// orthonormal to them under the inner product sum weight[i] a[i] b[i] (all
// weights 1 when `weight` is null) by Gram-Schmidt run twice; left out when
// less than `least` of its own weighted energy remains. g is overwritten.
void appendOrthonormal(QVector<double> &basis, QVector<double> &g, const double *weight, double least);

// The windowed sinusoids below `highestHz` (cosine and sine, every quarter
// of the frame's frequency resolution from 0 Hz on), orthonormalised: the
// frames x = s w whose s holds only frequencies below it, as far as a
// frame of this window can tell them. A direction with less than a
// thousandth of its energy left by the ones before it is dropped, so the
// rows stay well conditioned. Rows of window.size() values.
QVector<double> windowedSinusoids(const QVector<double> &window, int sampleRate, double highestHz);
// out = x less its projection on the rows of `basis` (orthonormal, n values
// each): x - sum (x . b) b, still a frame s' w, s less its part that the
// rows span.
void withoutProjection(const double *x, int n, const QVector<double> &basis, double *out);

// A windowed frame's autocorrelation is the signal's own times the window's
// (Boersma 1993): every lag's value is pulled down by the window's
// autocorrelation there, the more the longer the lag, so every peak is
// pulled to a shorter lag. curve[k] becomes (curve[k] / curve[0]) /
// windowAcf[k] for k = 0 .. top, windowAcf being the window's own
// autocorrelation over its value at lag 0: the frame's periodicity at each
// lag, 1 at lag 0 and for a strictly periodic signal at its period. A lag
// where the window has no overlap left gets 0. False, with the curve
// unchanged, for a frame without energy.
bool normaliseByWindow(double *curve, int top, const double *windowAcf);

// The AMDF's periodicity at lags from .. last, for a frame x = s w cut by
// the window w. The magnitude difference of the signal under both copies'
// window, sum w[i] w[i + k] |s[i] - s[i + k]| = sum |x[i] w[i + k] -
// x[i + k] w[i]|, is exactly 0 at the period of a periodic s whatever the
// window, and no more than the same weighting of |s[i]| + |s[i + k]|. Their
// ratio q is the dip's depth on one scale at every lag (0 for a perfect
// repeat, about sqrt((1 - r) / 2) for a Gaussian signal whose correlation
// at the lag is r), and strength[k] = 1 - 2 q^2 reads on the
// autocorrelation's scale: the normalised autocorrelation for such a
// signal, 1 at a perfect repeat, and near its peak a parabola as the
// autocorrelation is. A lag whose weights are all 0 gets -1. The weights
// come through `fft` (at least n + last long), from `windowSpectrum` (see
// below); `scratch` holds last + 1 values, `single` 2 n + last + 1 (the
// differences are summed in single precision).
void amdfStrengths(FftTransform &fft, const QVector<double> &windowSpectrum, const double *x,
                   const double *w, int n, int from, int last, double *scratch, float *single,
                   double *strength, VectorPath path = widestPath());

// The window's transform through `fft`, as re, im pairs per bin (empty when
// the window does not fit).
void windowSpectrum(FftTransform &fft, const QVector<double> &w, QVector<double> &spectrum);

} // namespace pitchcurves
