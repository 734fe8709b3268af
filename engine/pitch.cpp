#include "engine/pitch.h"

#include "engine/pitchcurves.h"
#include "engine/pitchpeaks.h"
#include "engine/pitchvoicing.h"
#include "engine/vectors.h"
#include "engine/windows.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cfloat>
#include <cmath>

using pitchpeaks::Peak;
using namespace pitchcurves;
using namespace pitchvoicing;

PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax)
{
    return createPitchEstimator(method, frameSize, sampleRate, pitchMin, pitchMax, Flat);
}

PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax,
                                    const int &windowType)
{
    PitchEstimator e;
    e.method = method;
    e.sampleRate = sampleRate;
    e.frameSize = frameSize;
    // A limit of 0 or less would divide by zero; its lag stays 0. A range in
    // the wrong order keeps its lags and is refused by the search.
    if (pitchMax > 0) {
        e.minLag = sampleRate / pitchMax;
        e.pitchMax = pitchMax;
    }
    if (pitchMin > 0) {
        e.maxLag = sampleRate / pitchMin;
        e.pitchMin = pitchMin;
    }
    e.work = createVector(frameSize, 0);
    if (method != Acf)
        e.scratch = createVector(frameSize, 0);
    if (frameSize <= 0 || frameSize > (1 << 24))
        return e;
    const int top = curveTop(frameSize, std::clamp(lastSearched(e), 0, frameSize - 1));
    if (e.maxLag > 0 && top >= 0) {
        // The ACF method's curve keeps the smoothest size. The cepstrum's
        // length divides its own transform's, whose power spectrum then
        // serves directly.
        const int least = frameSize + top;
        const int n = method == Acf ? smoothSize(least)
                      : method == Cepstrum ? powerOfTwoSize(least) : fastSize(least);
        e.acfFft = std::make_shared<FftTransform>(createFftTransform(n, n / 2 + 1));
    }
    // The window's own autocorrelation, once: every frame's is divided by it.
    const QVector<double> window = createWindow(frameSize, windowType);
    e.windowAcf = createVector(frameSize, 0);
    if (e.acfFft && top >= 0
        && acfByTransform(*e.acfFft, window.constData(), frameSize, top, e.windowAcf.data())) {
        const double at0 = e.windowAcf[0];
        for (int k = 0; k <= top; ++k)
            e.windowAcf[k] = at0 > 0 ? e.windowAcf[k] / at0 : 0.0;
    }
    if (top >= 1 && e.pitchMin > 0) {
        e.floorTop = top;
        e.floorCosines = floorCosines(e.pitchMin, sampleRate, top, e.windowAcf.constData());
        e.aboveFloor = createVector(frameSize, 0);
    }
    e.window = window;
    e.windowEnergy = 0;
    for (double v : window)
        e.windowEnergy += v * v;
    e.centred = createVector(frameSize, 0);
    if (method == Amdf) {
        e.floorless = createVector(frameSize, 0);
        e.amdfScratch = createVector(frameSize, 0);
        e.amdfSingle = QVector<float>(3 * frameSize, 0.0f);
        if (e.acfFft)
            windowSpectrum(*e.acfFft, window, e.windowSpectrum);
    }
    if (method == Cepstrum) {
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

// The frame's normalised autocorrelation over lags 0 .. top into `curve`,
// of the frame less its mean under the window (into e.centred): through
// the estimator's transform, or as direct sums without one. False for a
// frame without energy.
bool normalisedAcf(PitchEstimator &e, const QVector<double> &frame, int top, double *curve)
{
    const int n = frame.size();
    centredFrame(frame.constData(), e.window.constData(), n, e.windowEnergy, e.centred.data());
    const double *x = e.centred.constData();
    FftTransform *fft = e.acfFft.get();
    if (!(fft && acfByTransform(*fft, x, n, top, curve)))
        acfDirect(x, n, top, curve);
    return normaliseByWindow(curve, top, e.windowAcf.constData());
}

} // namespace

namespace {

// Adds a refined peak to the frame's voiced candidates (e.candidates) when
// its pitch lies within the range's limits, scored by its strength less the
// octave cost under the shortest lag's pitch. The shortest lags are few
// samples long at a low rate, and a peak there, refined from a frame the
// voice only starts in, may come out a little past the ceiling: one within
// half a lag of the ceiling's period is held at the ceiling, since
// refusing it leaves the frame only the period's multiples, and the path
// an onset an octave low. With `evidence` (the frame's normalised
// autocorrelation over lags 0 .. evidenceTop), the strength is that
// curve's at the refined lag, so that every method voices by the same
// measure.
void offer(PitchEstimator &e, Peak p, const double *evidence = nullptr, int evidenceTop = 0)
{
    if (p.at < 0 || !(p.lag > 0))
        return;
    double f = double(e.sampleRate) / p.lag;
    if (e.pitchMax > 0 && f > e.pitchMax && p.lag > double(e.sampleRate) / e.pitchMax - 0.5)
        f = e.pitchMax;
    if ((e.pitchMin > 0 && f < e.pitchMin) || (e.pitchMax > 0 && f > e.pitchMax))
        return;
    if (evidence) {
        p.strength = pitchpeaks::interpolate(evidence, 0, evidenceTop, p.lag);
        if (p.strength > 1.0)
            p.strength = 1.0 / p.strength;
    }
    const double top = double(e.sampleRate) / e.minLag;
    e.candidates.append({f, p.strength - pitchpeaks::kOctaveCost * std::log2(std::max(top / f, 1.0))});
}

// Offers the local maxima of `curve` (read over first .. size - 1) in
// from .. last that rise above half the voicing threshold and count by the
// peak rule on the frame's normalised autocorrelation `acf` (pitchvoicing.h).
// The parabola through each peak and its neighbours screens them, and the
// pitchpath::kMaxCandidates best by its score are placed by the
// band-limited interpolation (pitchpeaks.h) and weighed by it, on the curve
// itself or, with acfTop >= 0, on acf (offer).
void offerPeaks(PitchEstimator &e, const double *curve, int first, int size, int from, int last,
                const double *acf, const PeakRule &rule, int acfTop = -1)
{
    QVarLengthArray<Peak, 64> screened;
    const int end = std::min(last, size - 2);
    for (int k = std::max({from, 1, rule.first()}); k <= end; ++k) {
        if (!(curve[k - 1] < curve[k] && curve[k] >= curve[k + 1]) || !rule.counts(k, acf))
            continue;
        if (curve[k] > 0.5 * kVoicingThreshold)
            screened.append(pitchpeaks::refinePeak(curve, k - 1, k + 1, k));
    }
    const int kept = std::min(int(screened.size()), pitchpath::kMaxCandidates);
    std::partial_sort(screened.begin(), screened.begin() + kept, screened.end(),
                      [](const Peak &a, const Peak &b) { return a.score() > b.score(); });
    for (int i = 0; i < kept; ++i)
        offer(e, pitchpeaks::refinePeak(curve, first, size - 1, screened[i].at), acfTop >= 0 ? acf : nullptr,
              acfTop);
}

// Chooses the frame's pitch along the path from the last frame's
// (e.lastPitch before this frame: `previous`).
void choose(PitchEstimator &e, double previous)
{
    e.lastPitch = chooseAfter(e.candidates, previous, e.costs);
}

// Starts a frame: no candidates, not shown, no pitch yet.
double startFrame(PitchEstimator &e)
{
    const double previous = e.lastPitch;
    e.lastPitch = 0;
    e.candidates.clear();
    e.shown = false;
    return previous;
}

// Ends a frame that was looked at: the dials' verdict and the pitch shown.
void endFrame(PitchEstimator &e, const QVector<double> &frame, double &pitch)
{
    e.shown = passesGates(e, frame);
    if (e.shown)
        pitch = e.lastPitch;
}

} // namespace

void pitchAcf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    const double previous = startFrame(estimator);
    if (!usable(estimator, Acf, frame))
        return;
    const int n = frame.size();
    const int last = lastSearched(estimator);
    const int top = curveTop(n, last);
    double *work = estimator.work.data();
    if (!normalisedAcf(estimator, frame, top, work) || periodPastRange(work, top, estimator.minLag, last))
        return;
    const PeakRule rule = peakRule(estimator, work, estimator.minLag, std::min(last, top - 1));
    offerPeaks(estimator, work, 0, top + 1, estimator.minLag, last, work, rule);
    choose(estimator, previous);
    endFrame(estimator, frame, pitch);
}

void pitchAmdf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    const double previous = startFrame(estimator);
    if (!usable(estimator, Amdf, frame) || estimator.amdfScratch.size() != frame.size()
        || estimator.amdfSingle.size() != 3 * frame.size()
        || estimator.scratch.size() != frame.size())
        return;
    const int n = frame.size();
    const int from = estimator.minLag;
    const int last = lastSearched(estimator);
    // The period rules read the frame's autocorrelation.
    const int top = curveTop(n, last);
    double *acf = estimator.scratch.data();
    if (!normalisedAcf(estimator, frame, top, acf) || periodPastRange(acf, top, from, last))
        return;
    double *work = estimator.work.data();
    const double *x = estimator.centred.constData();
    if (!estimator.acfFft)
        return;
    // Where a part below the floor hides the voice, its magnitude
    // differences swamp the voice's, and the magnitude turns the voice's
    // into a part that averages out: the dip is gone. There the AMDF reads
    // the frame less its windowed sinusoids below kFloorFit of the floor.
    const PeakRule rule = peakRule(estimator, acf, from, std::min(last, top - 1));
    if (rule.floorHides(acf, from, std::min(last, top - 1)) && estimator.floorless.size() == n) {
        if (estimator.floorSinusoids.isEmpty())
            estimator.floorSinusoids = windowedSinusoids(estimator.window, estimator.sampleRate,
                                                         kFloorFloorless * estimator.pitchMin);
        withoutProjection(frame.constData(), n, estimator.floorSinusoids, estimator.floorless.data());
        x = estimator.floorless.constData();
    }
    // From the refinement's depth below the search on, so that a peak near
    // the range's top is interpolated as one further in.
    const int first = std::max(from - 1 - pitchpeaks::kSincDepth, 0);
    amdfStrengths(*estimator.acfFft, estimator.windowSpectrum, x, estimator.window.constData(), n,
                  first, std::min(last + 1, n - 1), estimator.amdfScratch.data(),
                  estimator.amdfSingle.data(), work);
    // The dips place the periods; the autocorrelation says how well the
    // frame repeats there, as for the other methods.
    offerPeaks(estimator, work, first, std::min(last + 2, n), from, last, acf, rule, top);
    choose(estimator, previous);
    endFrame(estimator, frame, pitch);
}

void pitchCepstrum(FftTransform &analyzerFft, PitchEstimator &estimator,
                   const QVector<double> &frame, double &pitch)
{
    pitch = 0;
    const double previous = startFrame(estimator);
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
    if (!usable(estimator, Cepstrum, frame) || estimator.scratch.size() != frame.size())
        return;

    // Held at half the transform: quefrencies above it repeat the lower ones.
    const int from = estimator.minLag;
    const int last = std::min(lastSearched(estimator), fft.size / 2);
    if (last < from)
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
    // The strongest cepstral peaks say which peaks are periods; the frame's
    // normalised autocorrelation places each between samples and says how
    // periodic the frame is there. A quefrency's own peak is broad where the
    // frame has few harmonics, and on a pure tone it only reflects how the
    // one harmonic's lobe falls off: read on it, the period comes out short.
    const QVector<int> quefrencies = pitchpeaks::cepstralPeaks(work, n, from, last, pitchpath::kMaxCandidates);
    if (quefrencies.isEmpty())
        return;
    const int top = curveTop(frame.size(), lastSearched(estimator));
    double *r = estimator.scratch.data();
    if (!normalisedAcf(estimator, frame, top, r) || periodPastRange(r, top, from, lastSearched(estimator)))
        return;
    const PeakRule rule = peakRule(estimator, r, from, std::min(last, top - 1));
    // A quefrency twice the period's (its first rahmonic) proposes the
    // period as well: in a frame the voice only starts in, the period's own
    // cepstral peak may be missing, and its multiples alone would start the
    // path an octave low.
    QVector<int> proposed = quefrencies;
    for (int q : quefrencies)
        if (q / 2 >= from)
            proposed.append(q / 2);
    QVector<int> peaks;
    for (int q : proposed) {
        const int at = pitchpeaks::climbToPeak(r, top + 1, from, last, q);
        if (at < 0 || !rule.counts(at, r) || peaks.contains(at))
            continue;
        peaks.append(at);
        offer(estimator, pitchpeaks::refinePeak(r, 0, top, at));
    }
    choose(estimator, previous);
    endFrame(estimator, frame, pitch);
}

void addToPath(pitchpath::PitchPath &path, const PitchEstimator &estimator)
{
    path.push(estimator.candidates, kVoicingThreshold, estimator.shown);
}

void pitchesAlongPath(FftTransform &fft, PitchEstimator &estimator, pitchpath::PitchPath &path,
                      const QVector<QVector<double>> &frames, QVector<double> &out)
{
    const int n = frames.size();
    if (out.size() != n)
        return;
    estimator.costs = path.costs();
    for (int i = 0; i < n; ++i) {
        switch (estimator.method) {
        case Acf:
            pitchAcf(estimator, frames[i], out[i]);
            break;
        case Cepstrum:
            pitchCepstrum(fft, estimator, frames[i], out[i]);
            break;
        default:
            pitchAmdf(estimator, frames[i], out[i]);
            break;
        }
        addToPath(path, estimator);
    }
    const int held = path.held();
    for (int i = 0; i < n; ++i)
        out[i] = held - n + i >= 0 ? path.pitch(held - n + i) : 0.0;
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
