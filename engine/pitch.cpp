#include "engine/pitch.h"

#include "engine/shorttime.h"
#include "engine/vectors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The smallest even length of the form 2^a 3^b 5^c not below n: FFTW's
// fastest sizes, and much shorter than the next power of two at 44.1 kHz
// (1764 + 442 samples give 2250, not 4096).
int smoothSize(int n)
{
    for (int m = std::max(n, 2);; ++m) {
        if (m % 2)
            continue;
        int r = m;
        for (int f : {2, 3, 5})
            while (r % f == 0)
                r /= f;
        if (r == 1)
            return m;
    }
}

int powerOfTwoSize(int n)
{
    int m = 1;
    while (m < n)
        m *= 2;
    return m;
}

// The smallest 2^a, 3 2^a or 5 2^a not below n: with one small odd factor at
// most, FFTW's estimated plans run a forward and an inverse transform in
// about three quarters of the time the smoothest size takes (512 against
// 432 at 8 kHz, 2560 against 2250 at 44.1 kHz).
int fastSize(int n)
{
    int best = powerOfTwoSize(n);
    for (int f : {3, 5}) {
        const int m = f * powerOfTwoSize((n + f - 1) / f);
        best = std::min(best, m);
    }
    return best;
}

// A lag inside the range may be a part of a period that lies beyond it: a
// voice under the pitch floor agrees with itself at half or a third of its
// period, or over one ringing of a strong formant, and the search takes that
// lag. Where the frame is long enough, the lags past the range's end are
// looked at too, up to an octave under the floor (twice the longest lag) and
// no further than kBeyondShare of the frame, so that the two copies still
// overlap over 40 % of it.
constexpr double kBeyondShare = 0.6;

// The last lag that check reads, with the one before it the last it may
// take; 0 where the frame leaves it no lag past maxLag + 1 (a peak at maxLag
// itself is the floor, not beyond it).
int beyondTop(int frameSize, int maxLag)
{
    if (frameSize <= 0 || maxLag <= 0 || maxLag >= frameSize)
        return 0;
    const int top = std::min(int(kBeyondShare * frameSize), 2 * maxLag);
    return top >= maxLag + 2 ? top : 0;
}

} // namespace

PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax)
{
    PitchEstimator e;
    e.method = method;
    e.sampleRate = sampleRate;
    e.frameSize = frameSize;
    // A limit of 0 or less would divide by zero; its lag stays 0. A range in
    // the wrong order keeps its lags and is refused by the search.
    if (pitchMax > 0)
        e.minLag = sampleRate / pitchMax;
    if (pitchMin > 0)
        e.maxLag = sampleRate / pitchMin;
    e.work = createVector(frameSize, 0);
    if (method != Acf)
        e.scratch = createVector(frameSize, 0);
    if (frameSize > 0 && frameSize <= (1 << 24) && e.maxLag > 0) {
        // The lags the search reads, and those beyond it that the check for
        // a longer period reads (see periodBeyondRange).
        const int top = std::max(std::min(e.maxLag + 1, frameSize - 1),
                                 beyondTop(frameSize, e.maxLag));
        const int least = frameSize + std::max(top, 0);
        // The ACF method's curve keeps the smoothest size; the other methods
        // only ask whether the frame repeats. The cepstrum's length divides
        // its own transform's, whose power spectrum then serves directly.
        const int n = method == Acf ? smoothSize(least)
                      : method == Cepstrum ? powerOfTwoSize(least) : fastSize(least);
        e.acfFft = std::make_shared<FftTransform>(createFftTransform(n, n / 2 + 1));
    }
    if (method == Cepstrum && frameSize > 0 && frameSize <= (1 << 24)) {
        const int n = powerOfTwoSize(2 * frameSize);
        e.cepstrumFft = std::make_shared<FftTransform>(createFftTransform(n, n / 2 + 1));
    }
    return e;
}

void setVoicingTolerance(VoicingThresholds &thresholds, const double &value)
{
    thresholds.tolerance = value;
}

void setVoicingLevel(VoicingThresholds &thresholds, const double &value)
{
    thresholds.level = value;
}

namespace {

bool passesGates(const PitchEstimator &e, int method, const QVector<double> &frame)
{
    if (e.method != method || e.frameSize <= 0 || frame.size() != e.frameSize)
        return false;
    // The search reads work[minLag .. maxLag - 1] and divides by the lag.
    if (e.minLag < 1 || e.minLag > e.maxLag || e.maxLag > e.frameSize
        || e.work.size() != e.frameSize)
        return false;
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

// curve[k] = sum over i = 0 .. n - 1 - k of term(x[i], x[i + k]) for
// k = 1 .. last, summed in increasing i exactly as the direct formula does;
// only the loops are interchanged so the lags run side by side. curve[0] is
// left to the caller.
template <typename Term>
inline void lagSums(const double *x, int n, int last, double *curve, Term term)
{
    for (int k = 1; k <= last; ++k)
        curve[k] = 0.0;
    // Rows where every lag up to `last` has its term: four at a time.
    const int full = n - last; // i < full has i + last < n
    int i = 0;
    for (; i + 4 <= full; i += 4) {
        const double x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        const double *y = x + i;
        for (int k = 1; k <= last; ++k) {
            double s = curve[k];
            s += term(x0, y[k]);
            s += term(x1, y[k + 1]);
            s += term(x2, y[k + 2]);
            s += term(x3, y[k + 3]);
            curve[k] = s;
        }
    }
    for (; i < n; ++i) {
        const double xi = x[i];
        const int top = std::min(last, n - 1 - i);
        for (int k = 1; k <= top; ++k)
            curve[k] += term(xi, x[i + k]);
    }
}

struct Product {
    double operator()(double a, double b) const { return a * b; }
};

struct AbsDifference {
    double operator()(double a, double b) const { return std::fabs(a - b); }
};

// The magnitude differences in the widest vectors the processor offers. The
// lags run side by side, so every lane adds its own lag's terms in the same
// order whatever the width, and with no product in them no fused
// multiply-add can round differently: the curve is the same to the bit on
// every processor, and this loop is nearly all of the method's time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void amdfSums(const double *x, int n, int last, double *curve)
{
    lagSums(x, n, last, curve, AbsDifference());
}

// Lag sums as the direct formula forms them, one lag at a time, in
// increasing i.
double directAcf(const double *x, int n, int k)
{
    double s = 0.0;
    for (int i = 0; i + k < n; ++i)
        s += x[i] * x[i + k];
    return s;
}

// The lag of the extremum the search takes, with its neighbours' values.
struct Extremum {
    int lag = -1; // -1: none
    double before = 0, at = 0, after = 0;
};

// The first best local extremum among the lags from .. last (maxima when
// `largest`, else minima): a lag counts only with a neighbour on each side
// inside the curve (0 .. size - 1), rising strictly into it and not rising
// after it (falling, for minima), so a slope that runs off the range's edge
// gives none. Of equal extrema the first is kept.
Extremum firstBestExtremum(const double *c, int size, int from, int last, bool largest)
{
    Extremum best;
    const int begin = std::max(from, 1);
    const int end = std::min(last, size - 2);
    for (int k = begin; k <= end; ++k) {
        const double v = c[k];
        const bool extremum = largest ? (c[k - 1] < v && v >= c[k + 1])
                                      : (c[k - 1] > v && v <= c[k + 1]);
        if (!extremum)
            continue;
        if (best.lag < 0 || (largest ? v > best.at : v < best.at)) {
            best.lag = k;
            best.before = c[k - 1];
            best.at = v;
            best.after = c[k + 1];
        }
    }
    return best;
}

// The parabola through the extremum and its two neighbours puts the period
// between samples; its vertex lies within half a lag of the extremum.
double refinedLag(const Extremum &e)
{
    const double bend = e.before - 2.0 * e.at + e.after;
    if (!(bend != 0.0))
        return e.lag;
    const double shift = 0.5 * (e.before - e.after) / bend;
    return e.lag + std::clamp(shift, -0.5, 0.5);
}

// The last lag the search takes: maxLag - 1, or minLag itself when the
// limits are equal (a range of one lag).
int lastSearched(const PitchEstimator &e)
{
    return e.minLag == e.maxLag ? e.minLag : e.maxLag - 1;
}

// Lags 0 .. top of the autocorrelation whose power spectrum fft.spectrum
// holds: its inverse, scaled by 1/N.
void acfFromPower(FftTransform &fft, int top, double *curve)
{
    fftw_execute(fft.backwardPlan);
    const double scale = 1.0 / fft.size;
    for (int k = 0; k <= top; ++k)
        curve[k] = fft.output[k] * scale;
}

// The autocorrelation through the transform, lags 0 .. top: the frame,
// zero-padded to at least n + top, gives the power spectrum, whose inverse
// holds the linear lag sums unwrapped up to that lag.
void acfByTransform(FftTransform &fft, const QVector<double> &frame, int top, double *curve)
{
    fftForward(fft, frame);
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0];
        const double im = fft.spectrum[k][1];
        fft.spectrum[k][0] = re * re + im * im;
        fft.spectrum[k][1] = 0.0;
    }
    acfFromPower(fft, top, curve);
}

// The transform's rounding is far below `tolerance` (a billionth of the
// frame's energy) but may split values that the direct sums make equal.
// Where two neighbours, or the best extremum and another, lie within it of
// each other, the direct sums are put in, so the search decides ties as
// on the direct curve.
Extremum exactTies(const double *x, int n, int from, int last, double *curve, int size,
                   double tolerance)
{
    int exactTo = -1;
    for (int k = std::max(from - 1, 1); k <= std::min(last + 1, size - 1); ++k) {
        if (std::fabs(curve[k] - curve[k - 1]) > tolerance)
            continue;
        if (k - 1 > exactTo)
            curve[k - 1] = directAcf(x, n, k - 1);
        curve[k] = directAcf(x, n, k);
        exactTo = k;
    }
    Extremum best = firstBestExtremum(curve, size, from, last, true);
    if (best.lag < 0)
        return best;
    bool tied = false;
    for (int k = std::max(from, 1); k <= std::min(last, size - 2); ++k) {
        if (k == best.lag || curve[k] < best.at - tolerance)
            continue;
        if (curve[k - 1] < curve[k] && curve[k] >= curve[k + 1]) {
            curve[k] = directAcf(x, n, k);
            tied = true;
        }
    }
    if (!tied)
        return best;
    curve[best.lag] = directAcf(x, n, best.lag);
    return firstBestExtremum(curve, size, from, last, true);
}

// A local extremum is a period only where the frame repeats. The products
// x[i] x[i + lag] of a periodic frame all have one sign, whatever the window
// does to their size, so their sum is the sum of their magnitudes; the frame
// repeats when the sum is at least kRepeat of that. A formant's ringing in a
// voice below the pitch floor agrees too little. Low-pitched noise (brown,
// pink) agrees with itself at every short lag, but its autocorrelation only
// ripples there: the lag's must also rise by kRise of the same magnitude
// sum from the lowest value at a shorter lag.
constexpr double kRepeat = 0.5;
constexpr double kRise = 0.5;

// acf holds the frame's autocorrelation over lags 0 .. at least lag.
bool repeatsAt(const double *x, int n, const double *acf, double lag)
{
    const int l = int(std::lround(lag));
    if (l < 1 || l >= n)
        return false;
    double magnitude = 0;
    for (int i = 0; i + l < n; ++i)
        magnitude += std::fabs(x[i] * x[i + l]);
    if (!(acf[l] >= kRepeat * magnitude))
        return false;
    double valley = acf[0];
    for (int k = 1; k <= l; ++k)
        valley = std::min(valley, acf[k]);
    return acf[l] - valley >= kRise * magnitude;
}

// sum x[i] x[i + k] and the sum of the products' magnitudes, in four
// running sums each so that the additions overlap. For the repeat check
// alone: its rounding differs from the curves' in the last bits.
void productSums(const double *x, int n, int k, double &sum, double &magnitude)
{
    double s[4] = {0, 0, 0, 0};
    double m[4] = {0, 0, 0, 0};
    const int count = n - k;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int j = 0; j < 4; ++j) {
            const double p = x[i + j] * x[i + j + k];
            s[j] += p;
            m[j] += std::fabs(p);
        }
    }
    for (; i < count; ++i) {
        const double p = x[i] * x[i + k];
        s[0] += p;
        m[0] += std::fabs(p);
    }
    sum = (s[0] + s[1]) + (s[2] + s[3]);
    magnitude = (m[0] + m[1]) + (m[2] + m[3]);
}

// Most frames settle the repeat check without the whole curve: the lag's
// own sum against its magnitudes decides the first half, and a voice's
// autocorrelation dips at half or a third of the period (a sine's lowest
// point, a first formant's trough): one dip deep enough there makes the
// valley deep enough. 1: repeats, 0: does not, -1: the whole curve must
// decide (mostly low-pitched noise, whose answer is no).
int repeatsQuickly(const double *x, int n, double lag)
{
    const int l = int(std::lround(lag));
    if (l < 1 || l >= n)
        return 0;
    double sum = 0, magnitude = 0;
    productSums(x, n, l, sum, magnitude);
    if (!(sum >= kRepeat * magnitude))
        return 0;
    for (int k : {l / 2, l / 3}) {
        double dip = 0, unused = 0;
        productSums(x, n, k, dip, unused);
        if (sum - dip >= kRise * magnitude)
            return 1;
    }
    return -1;
}

// The share of the products x[i] x[i + lag] that agree, as repeatsAt
// weighs them: their sum over the sum of their magnitudes (0 for none).
double repeatShare(const double *x, int n, int lag)
{
    if (lag < 1 || lag >= n)
        return 0;
    double sum = 0, magnitude = 0;
    productSums(x, n, lag, sum, magnitude);
    return magnitude > 0 ? sum / magnitude : 0;
}

// The check for a period beyond the range compares the lag found, L, with
// M, the lag past the range where the frame repeats best, by the share of
// their products that agree. M counts only where the frame repeats well
// there (kRepeatsWell): a formant ringing under the floor agrees with itself
// a little at many lags. The period lies at M rather than at L when
//  - M lies near a multiple k L (within kOffMultiple of L), the frame
//    repeats clearly better at M than at L, and at M / k about as well as at
//    L (within kSameShare): L is a k-th of the period, as where a voice
//    under the floor agrees with itself at half or a third of its period
//    (or over one ringing of a formant on its fourth or fifth harmonic). A
//    frame modulated fast (a wide vibrato) may agree better near twice its
//    period than at it, but not at half that lag;
//  - or M lies further from every multiple of L and the frame repeats there
//    at least as well: a frame whose period is L agrees with itself only
//    near the multiples of L, so L was a formant's ringing.
// Either way M does not count when its half or third lies inside the range
// and M does not repeat clearly better than there: the period may be that
// part of M, and L a poor reading of it.
constexpr double kRepeatsWell = 0.85;
constexpr double kOffMultiple = 0.15;
constexpr double kSameShare = 0.15;

// One share is clearly better than another when it is higher by
// kClearlyBetter, or when it leaves at most kFewerDisagree of the other's
// disagreeing products (1 - share), these being at least kDisagreeing: a
// strong second or third harmonic agrees with itself at half or a third of
// the period nearly as well as the whole voice does at the whole, and only
// the few products that disagree tell them apart. Below kDisagreeing a frame
// is as good as periodic, and what little disagrees is noise.
constexpr double kClearlyBetter = 0.1;
constexpr double kFewerDisagree = 0.4;
constexpr double kDisagreeing = 0.03;

bool clearlyBetter(double share, double other)
{
    return share >= other + kClearlyBetter
           || (1.0 - other >= kDisagreeing && 1.0 - share <= kFewerDisagree * (1.0 - other));
}

// A frame as good as periodic at the lag found has its period there,
// whatever else repeats: the lags past the range need not be looked at.
bool periodicAt(double share)
{
    return 1.0 - share < kDisagreeing;
}

// The share of agreeing products at the whole lag nearest `lag`, raised to
// the vertex of the parabola through it and its two neighbours when it is
// the largest of the three. Between samples a period's share is higher than
// at either whole lag beside it (by some hundredths at 8 kHz, where a voice's
// formants lie high against the rate), and lags compared at their peaks do
// not differ by where the samples happen to fall.
double peakShare(const double *x, int n, double lag)
{
    const int l = int(std::lround(lag));
    if (l < 2 || l + 1 >= n)
        return repeatShare(x, n, l);
    // The three lags' products in one pass over the frame.
    double sum[3] = {0, 0, 0}, magnitude[3] = {0, 0, 0};
    int i = 0;
    for (; i + l + 1 < n; ++i) {
        const double a = x[i];
        const double p0 = a * x[i + l - 1], p1 = a * x[i + l], p2 = a * x[i + l + 1];
        sum[0] += p0;
        sum[1] += p1;
        sum[2] += p2;
        magnitude[0] += std::fabs(p0);
        magnitude[1] += std::fabs(p1);
        magnitude[2] += std::fabs(p2);
    }
    for (; i + l - 1 < n; ++i) {
        for (int j = 0; j < 3 && i + l - 1 + j < n; ++j) {
            const double p = x[i] * x[i + l - 1 + j];
            sum[j] += p;
            magnitude[j] += std::fabs(p);
        }
    }
    auto share = [&](int j) { return magnitude[j] > 0 ? sum[j] / magnitude[j] : 0.0; };
    const double before = share(0), at = share(1), after = share(2);
    const double bend = before - 2.0 * at + after;
    if (!(at >= before && at >= after && bend < 0))
        return std::max({before, at, after});
    return std::min(1.0, at - (after - before) * (after - before) / (8.0 * bend));
}

// Whether the frame's period lies beyond the range rather than at `lag`
// (whose peakShare is `here`; see above). acf holds the frame's
// autocorrelation over lags 0 .. at least beyondTop(n, maxLag); M is its
// strongest local maximum over maxLag + 1 .. top - 1, of peaks within
// `tolerance` the first, so that the transform's rounding does not choose.
bool periodBeyondRange(const double *x, int n, const double *acf, int minLag, int maxLag,
                       double lag, double here, double tolerance)
{
    const int top = beyondTop(n, maxLag);
    if (!top)
        return false;
    int beyond = -1;
    for (int k = maxLag + 1; k < top; ++k) {
        if (!(acf[k - 1] < acf[k] && acf[k] >= acf[k + 1]))
            continue;
        if (beyond < 0 || acf[k] > acf[beyond] + tolerance)
            beyond = k;
    }
    if (beyond < 0 || !(acf[beyond] > 0))
        return false;
    const double there = peakShare(x, n, beyond);
    if (!(there >= kRepeatsWell))
        return false;
    const int k = std::max(1, int(std::lround(beyond / lag)));
    const bool nearMultiple = std::fabs(beyond - k * lag) <= kOffMultiple * lag;
    const bool longer =
        nearMultiple ? clearlyBetter(there, here)
                           && (k == 1 || peakShare(x, n, double(beyond) / k) >= here - kSameShare)
                     : there >= here;
    if (!longer)
        return false;
    for (int part : {2, 3}) {
        const double shorter = double(beyond) / part;
        if (shorter >= minLag && shorter < maxLag
            && !clearlyBetter(there, peakShare(x, n, shorter)))
            return false;
    }
    return true;
}

// The frame's autocorrelation over lags 0 .. top into the estimator's
// scratch: from the power spectrum already in the estimator's transform
// when `powerReady` (see pitchCepstrum; its inverse uses that spectrum up,
// so once a frame), else through that transform, or as direct sums without
// one. False, touching nothing, when scratch is too short.
bool frameAcf(PitchEstimator &e, const QVector<double> &frame, int top, bool powerReady)
{
    const int n = frame.size();
    QVector<double> &scratch = e.scratch;
    if (top < 1 || top >= n || scratch.size() < top + 1)
        return false;
    FftTransform *fft = e.acfFft.get();
    if (fft && fft->isValid() && fft->backwardPlan && fft->size >= n + top) {
        if (powerReady)
            acfFromPower(*fft, top, scratch.data());
        else
            acfByTransform(*fft, frame, top, scratch.data());
    } else {
        lagSums(frame.constData(), n, top, scratch.data(), Product());
        scratch[0] = directAcf(frame.constData(), n, 0);
    }
    return true;
}

// The repeat check for the methods whose curve is not the autocorrelation:
// two lags where they decide, else the autocorrelation up to the lag (and
// on to the lags periodBeyondRange reads, so that one transform serves
// both), from frameAcf. `acfTop` is left at the last lag computed, -1 when
// none was.
bool frameRepeatsAt(PitchEstimator &e, const QVector<double> &frame, double lag,
                    bool powerReady, int &acfTop)
{
    const int n = frame.size();
    const int l = int(std::lround(lag));
    acfTop = -1;
    if (l < 1 || l >= n || e.scratch.size() < l + 1)
        return false;
    const int quick = repeatsQuickly(frame.constData(), n, lag);
    if (quick >= 0)
        return quick == 1;
    const int top = std::max(l, beyondTop(n, e.maxLag));
    if (!frameAcf(e, frame, top, powerReady))
        return false;
    acfTop = top;
    return repeatsAt(frame.constData(), n, e.scratch.constData(), lag);
}

// periodBeyondRange for those methods, on the autocorrelation frameAcf
// gives unless `acfTop` says the repeat check left it there already.
bool framePeriodBeyondRange(PitchEstimator &e, const QVector<double> &frame, double lag,
                            bool powerReady, int acfTop)
{
    const int n = frame.size();
    const int top = beyondTop(n, e.maxLag);
    if (!top)
        return false;
    const double here = peakShare(frame.constData(), n, lag);
    if (periodicAt(here))
        return false;
    if (acfTop < top && !frameAcf(e, frame, top, powerReady))
        return false;
    const double *acf = e.scratch.constData();
    return periodBeyondRange(frame.constData(), n, acf, e.minLag, e.maxLag, lag, here,
                             1e-9 * acf[0]);
}

// The quefrency of the strongest cepstral peak in from .. last: a local
// maximum, scored with its larger neighbour, since a period that falls
// between two samples splits its peak over both and would otherwise lose to
// a rahmonic that falls on one. Of equal scores the first is kept.
Extremum cepstralPeak(const double *c, int n, int from, int last)
{
    Extremum best;
    double bestScore = 0;
    for (int q = std::max(from, 1); q <= std::min(last, n - 2); ++q) {
        if (!(c[q - 1] < c[q] && c[q] >= c[q + 1]))
            continue;
        const double score = c[q] + std::max(c[q - 1], c[q + 1]);
        if (best.lag < 0 || score > bestScore) {
            bestScore = score;
            best.lag = q;
            best.before = c[q - 1];
            best.at = c[q];
            best.after = c[q + 1];
        }
    }
    return best;
}

} // namespace

void pitchAcf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    if (!passesGates(estimator, Acf, frame))
        return;
    const int n = frame.size();
    const int from = estimator.minLag;
    const int last = lastSearched(estimator);
    // One lag past the search, for the last lag's neighbour.
    const int top = std::min(last + 1, n - 1);
    double *work = estimator.work.data();
    FftTransform *fft = estimator.acfFft.get();
    // On past the search, where the frame is long enough, for the check
    // that the period does not lie beyond the range.
    const int beyond = std::max(top, beyondTop(n, estimator.maxLag));
    Extremum best;
    if (fft && fft->isValid() && fft->backwardPlan && fft->size >= n + beyond) {
        acfByTransform(*fft, frame, beyond, work);
        best = exactTies(frame.constData(), n, from, last, work, top + 1, 1e-9 * work[0]);
    } else {
        lagSums(frame.constData(), n, beyond, work, Product());
        work[0] = directAcf(frame.constData(), n, 0);
        best = firstBestExtremum(work, top + 1, from, last, true);
    }
    const double energy = work[0];
    // The curve's lag 0 is kept as 1; the search compared lag 1 with the
    // frame's energy, which no other lag exceeds.
    work[0] = 1.0;
    if (best.lag < 0)
        return;
    const double lag = refinedLag(best);
    work[0] = energy;
    const bool repeats = repeatsAt(frame.constData(), n, work, lag);
    work[0] = 1.0;
    if (!repeats)
        return;
    if (beyondTop(n, estimator.maxLag)) {
        const double here = peakShare(frame.constData(), n, lag);
        if (!periodicAt(here)
            && periodBeyondRange(frame.constData(), n, work, estimator.minLag, estimator.maxLag,
                                 lag, here, 1e-9 * energy))
            return;
    }
    pitch = double(estimator.sampleRate) / lag;
}

void pitchAmdf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    if (!passesGates(estimator, Amdf, frame))
        return;
    const int n = frame.size();
    const int last = lastSearched(estimator);
    const int top = std::min(last + 1, n - 1);
    double *work = estimator.work.data();
    amdfSums(frame.constData(), n, top, work);
    work[0] = 0.0;
    const Extremum best = firstBestExtremum(work, top + 1, estimator.minLag, last, false);
    if (best.lag < 0)
        return;
    const double lag = refinedLag(best);
    int acfTop = -1;
    if (!frameRepeatsAt(estimator, frame, lag, false, acfTop)
        || framePeriodBeyondRange(estimator, frame, lag, false, acfTop))
        return;
    pitch = double(estimator.sampleRate) / lag;
}

void pitchCepstrum(FftTransform &analyzerFft, PitchEstimator &estimator,
                   const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    const long long needed = 2LL * frame.size();
    FftTransform *chosen = nullptr;
    if (analyzerFft.isValid() && analyzerFft.backwardPlan && analyzerFft.size >= needed)
        chosen = &analyzerFft;
    else if (estimator.cepstrumFft && estimator.cepstrumFft->isValid()
             && estimator.cepstrumFft->backwardPlan && estimator.cepstrumFft->size >= needed)
        chosen = estimator.cepstrumFft.get();
    if (!chosen)
        return;
    FftTransform &fft = *chosen;
    if (!passesGates(estimator, Cepstrum, frame))
        return;

    // Held at half the transform: quefrencies above it repeat the lower ones.
    const int last = std::min(lastSearched(estimator), fft.size / 2);
    if (last < estimator.minLag)
        return;
    if (!fftForward(fft, frame))
        return;

    // The repeat check's transform of M points, when M divides this one's N,
    // gets the frame's power spectrum from here: bin j of the M-point
    // transform is bin j N / M of this one, so the check needs one inverse
    // transform and no second forward one.
    FftTransform *acf = estimator.acfFft.get();
    const int step = acf && acf->isValid() && acf->backwardPlan && acf->size <= fft.size
                             && fft.size % acf->size == 0
                         ? fft.size / acf->size
                         : 0;
    if (step) {
        for (int j = 0; j < acf->bins; ++j) {
            const double re = fft.spectrum[j * step][0];
            const double im = fft.spectrum[j * step][1];
            acf->spectrum[j][0] = re * re + im * im;
            acf->spectrum[j][1] = 0.0;
        }
    }

    // Log magnitude, floored 40 dB below the spectrum's peak: the deep
    // valleys between harmonics and the window's side-lobe notches would
    // otherwise fill the long quefrencies with spikes that outrank the
    // period, and an empty band would give log 0.
    double peak = 0.0;
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0];
        const double im = fft.spectrum[k][1];
        peak = std::max(peak, re * re + im * im);
    }
    const double floor = std::max(peak * 1e-4, DBL_MIN); // squared magnitudes
    // Every bin below the floor takes the floor's logarithm, computed once:
    // most of a voice's bins at a high rate lie there.
    const double floorLog = 0.5 * std::log(floor);
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0];
        const double im = fft.spectrum[k][1];
        const double power = re * re + im * im;
        fft.spectrum[k][0] = power < floor ? floorLog : 0.5 * std::log(power);
        fft.spectrum[k][1] = 0.0;
    }
    fftw_execute(fft.backwardPlan);

    const double scale = 1.0 / fft.size;
    double *work = estimator.work.data();
    const int n = std::min(estimator.frameSize, fft.size);
    for (int q = 0; q < n; ++q)
        work[q] = fft.output[q] * scale;
    const Extremum best = cepstralPeak(work, n, estimator.minLag, last);
    if (best.lag < 0)
        return;
    const double lag = refinedLag(best);
    int acfTop = -1;
    if (!frameRepeatsAt(estimator, frame, lag, step > 0, acfTop)
        || framePeriodBeyondRange(estimator, frame, lag, step > 0, acfTop))
        return;
    pitch = double(estimator.sampleRate) / lag;
}

void pitchesAcf(PitchEstimator &estimator, const QVector<QVector<double>> &frames,
                QVector<double> &out)
{
    if (frames.isEmpty() || out.size() != frames.size())
        return;
    for (int i = 0; i < frames.size(); ++i)
        pitchAcf(estimator, frames[i], out[i]);
}

void pitchesAmdf(PitchEstimator &estimator, const QVector<QVector<double>> &frames,
                 QVector<double> &out)
{
    if (frames.isEmpty() || out.size() != frames.size())
        return;
    for (int i = 0; i < frames.size(); ++i)
        pitchAmdf(estimator, frames[i], out[i]);
}

void pitchesCepstrum(FftTransform &fft, PitchEstimator &estimator,
                     const QVector<QVector<double>> &frames, QVector<double> &out)
{
    if (frames.isEmpty() || out.size() != frames.size())
        return;
    for (int i = 0; i < frames.size(); ++i)
        pitchCepstrum(fft, estimator, frames[i], out[i]);
}

int correctLag(const QVector<double> &curve, const int &lag)
{
    const int length = curve.size();
    if (lag < 0 || lag >= length)
        return lag;
    const double v = curve[lag];
    if (!(v > 0))
        return lag;
    const int h = lag / 2;
    const long long d = 2LL * lag;
    const double vh = (h > 0 && h < length) ? curve[h] : 0.0;
    const double vd = (d > 0 && d < length) ? curve[int(d)] : 0.0;
    if ((v - vd) / v < 0.3)
        return int(d);
    if ((v - vh) / v < 0.3)
        return h;
    return lag;
}
