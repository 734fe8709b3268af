#include "engine/pitch.h"

#include "engine/shorttime.h"
#include "engine/vectors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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
    if (method == Cepstrum && frameSize > 0 && frameSize <= (1 << 24)) {
        int n = 1;
        while (n < 2 * frameSize)
            n *= 2;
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
void lagSums(const double *x, int n, int last, double *curve, Term term)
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

// First index of the largest value in [from, to); an empty range gives from.
int firstLargest(const double *curve, int from, int to)
{
    int best = from;
    for (int k = from + 1; k < to; ++k)
        if (curve[k] > curve[best])
            best = k;
    return best;
}

int firstSmallest(const double *curve, int from, int to)
{
    int best = from;
    for (int k = from + 1; k < to; ++k)
        if (curve[k] < curve[best])
            best = k;
    return best;
}

// The quefrency of the strongest peak in [from, to), a peak counting with its
// larger neighbour: a period that falls between two samples splits its peak
// over both and would otherwise lose to a rahmonic that falls on one. Of the
// winning pair the larger value is taken. An empty range gives from.
int cepstralPeak(const double *c, int n, int from, int to)
{
    if (to <= from + 1)
        return from;
    int best = from;
    int partner = from;
    double bestScore = 0;
    for (int q = from; q < to; ++q) {
        int neighbour = q;
        if (q > 0)
            neighbour = q - 1;
        if (q + 1 < n && (neighbour == q || c[q + 1] > c[neighbour]))
            neighbour = q + 1;
        const double score = c[q] + (neighbour == q ? c[q] : c[neighbour]);
        if (q == from || score > bestScore) {
            bestScore = score;
            best = q;
            partner = neighbour;
        }
    }
    if (partner >= from && partner < to && c[partner] > c[best])
        return partner;
    return best;
}

} // namespace

void pitchAcf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    if (!passesGates(estimator, Acf, frame))
        return;
    const int n = frame.size();
    double *work = estimator.work.data();
    lagSums(frame.constData(), n, std::min(estimator.maxLag, n - 1), work, Product());
    work[0] = 1.0;
    const int lag = firstLargest(work, estimator.minLag, estimator.maxLag);
    pitch = double(estimator.sampleRate) / lag;
}

void pitchAmdf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    if (!passesGates(estimator, Amdf, frame))
        return;
    const int n = frame.size();
    double *work = estimator.work.data();
    lagSums(frame.constData(), n, std::min(estimator.maxLag, n - 1), work, AbsDifference());
    work[0] = 0.0;
    const int lag = firstSmallest(work, estimator.minLag, estimator.maxLag);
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
    const int end = std::min(estimator.maxLag, fft.size / 2 + 1);
    if (estimator.minLag != estimator.maxLag && end <= estimator.minLag)
        return;
    if (estimator.minLag > fft.size / 2)
        return;
    if (!fftForward(fft, frame))
        return;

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
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0];
        const double im = fft.spectrum[k][1];
        fft.spectrum[k][0] = 0.5 * std::log(std::max(re * re + im * im, floor));
        fft.spectrum[k][1] = 0.0;
    }
    fftw_execute(fft.backwardPlan);

    const double scale = 1.0 / fft.size;
    double *work = estimator.work.data();
    const int n = std::min(estimator.frameSize, fft.size);
    for (int q = 0; q < n; ++q)
        work[q] = fft.output[q] * scale;
    const int lag = cepstralPeak(work, n, estimator.minLag, end);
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
