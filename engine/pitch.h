#pragma once

#include "engine/fft.h"

#include <QVector>

#include <memory>

// Per-frame pitch in Hz, or 0 for none, by autocorrelation peak, average
// magnitude difference minimum or real-cepstrum peak.
//
// Every method first requires the estimator's own method, a frame of exactly
// frameSize samples and a usable lag range (1 <= minLag <= maxLag <=
// frameSize), then three gates: isVoiced, energy not below `level`, and
// zero-crossing rate not above `tolerance`. A frame that fails any of them
// gets 0 and leaves `work` as it was.
//
// The search takes lags minLag .. maxLag - 1 (minLag alone when the two are
// equal) and accepts only a local extremum there, with a neighbour on each
// side inside the curve: a curve that only rises or falls across the range
// has no period in it, and the frame gets 0. Of equal extrema the first
// wins. The parabola through the extremum and its two neighbours places the
// period between samples: pitch = sampleRate / refined lag.
//
// Every method then asks whether the frame repeats at that lag (the sum of
// x[i] x[i + lag] against the sum of their magnitudes, and its rise from
// the lowest autocorrelation at a shorter lag), and whether its period lies
// past the range instead: a voice under the pitch floor agrees with itself
// at half or a third of its period, or over one ringing of a strong
// formant, and the search finds that. Where the frame holds lags past
// maxLag (up to twice maxLag and 0.6 of the frame), the strongest
// autocorrelation peak there is compared with the lag found. The frame gets
// 0 when it repeats there clearly better than at the lag found and that
// lag is a part of the peak's (half, a third, ...), or at least as well
// while the peak lies away from every multiple of that lag (see pitch.cpp
// for the margins). A frame as good as periodic at the lag found keeps it.

struct VoicingThresholds {
    double tolerance = 0; // largest zero-crossing rate (0 .. 1) still given a pitch
    double level = 0;     // smallest energy in dB given a pitch
};

struct PitchEstimator {
    int method = 0;                 // a PitchMethod
    VoicingThresholds thresholds;
    int sampleRate = 0;
    int frameSize = 0;              // the only frame length accepted
    int minLag = 0;                 // sampleRate / pitch maximum: shortest lag searched
    int maxLag = 0;                 // sampleRate / pitch minimum: end of the search, not searched
    // Lag curve (or cepstrum) of the last frame that passed the gates, over
    // lags 0 .. one past the search (the ACF method: on to the last lag the
    // check for a period past the range reads); later lags are not
    // computed.
    QVector<double> work;
    // The frame's autocorrelation for the AMDF and cepstrum methods' check
    // that the frame repeats at the lag found, when the lag itself and two
    // shorter ones do not settle it, and for the check for a period past the
    // range (frameSize values; empty for the ACF method, whose curve is that
    // already).
    QVector<double> scratch;
    // The autocorrelation's transform, at least frameSize + maxLag + 1 long
    // (and frameSize + the last lag the check for a period past the range
    // reads) so the lag sums come out unwrapped: the ACF method's curve (the
    // smoothest length), and the other methods' check that the frame repeats
    // at the lag they found (a length FFTW runs fast; for the cepstrum a
    // power of two, which divides the cepstrum's own transform so that its
    // power spectrum serves). Plans keep their buffers, so copies share it
    // rather than copy it.
    std::shared_ptr<FftTransform> acfFft;
    // The cepstrum's own transform, at least twice the frame long, for when
    // the analyser's is shorter (see pitchCepstrum). Only scratch space, so
    // copies of an estimator may share it; null unless the method is Cepstrum.
    std::shared_ptr<FftTransform> cepstrumFft;
};

// minLag = sampleRate / pitchMax, maxLag = sampleRate / pitchMin. A limit of 0
// or less leaves its lag 0. Whenever the lags do not form a usable range (a
// minimum above the maximum, a sample rate of 0 or less, ...) every frame
// gets pitch 0.
PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax);

void setVoicingTolerance(VoicingThresholds &thresholds, const double &value);
void setVoicingLevel(VoicingThresholds &thresholds, const double &value);

// The first largest local maximum of the autocorrelation. work[0] = 1,
// work[k] = sum x[i] x[i + k] up to one lag past the search (and on over
// the lags the check for a period past the range reads), computed through
// the transform; where rounding could split equal sums within the search
// the direct sums decide, so ties fall as on the direct curve.
void pitchAcf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch);

// The first smallest local minimum of the sums of |x[i] - x[i + k]|.
void pitchAmdf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch);

// Real cepstrum: the inverse transform, scaled by 1/N, of the log magnitude
// spectrum floored 40 dB below its peak; L is the quefrency of the strongest
// local maximum over the search (a value counted with its larger neighbour,
// so a period between two samples is not split), none above N / 2 (the
// mirror image of the lower half). A window whose ends are not 0
// acts as two impulses W - 1 and N - W + 1 apart around a transform of N, so
// the transform must be at least 2W long for that echo to stay out of the
// search: the analyser's `fft` is used when it is, the estimator's own
// otherwise. A range that the N / 2 cap leaves empty gives 0.
void pitchCepstrum(FftTransform &fft, PitchEstimator &estimator, const QVector<double> &frame,
                   double &pitch);

// out[i] = the pitch of frames[i]; nothing happens unless out has one value
// per frame and there is at least one frame.
void pitchesAcf(PitchEstimator &estimator, const QVector<QVector<double>> &frames,
                QVector<double> &out);
void pitchesAmdf(PitchEstimator &estimator, const QVector<QVector<double>> &frames,
                 QVector<double> &out);
void pitchesCepstrum(FftTransform &fft, PitchEstimator &estimator,
                     const QVector<QVector<double>> &frames, QVector<double> &out);

// Octave correction on a curve where larger is better: the double lag is
// taken when its value is within 30 % of the lag's, else the half lag under
// the same rule. A lag outside the curve, or a value of 0 or less (no
// relative comparison), is returned unchanged. The methods do not call it:
// on a windowed frame the lag sums shrink with the lag, so it would move
// good periods an octave down as often as it mends a doubled pitch.
int correctLag(const QVector<double> &curve, const int &lag);
