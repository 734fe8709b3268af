#pragma once

#include "engine/fft.h"
#include "engine/pitchpath.h"

#include <QVector>

#include <memory>

// Per-frame pitch in Hz, or 0 for none, by autocorrelation peak, average
// magnitude difference minimum or real-cepstrum peak.
//
// Every method first requires the estimator's own method, a frame of exactly
// frameSize samples and a usable lag range (1 <= minLag <= maxLag <=
// frameSize); a frame without them gets 0 and is not looked at.
//
// The frames come cut by the analysis window the estimator was made for.
// A windowed frame's autocorrelation is the signal's own times the window's,
// which falls with the lag and would pull every period short; each method
// reads a periodicity curve free of it (1 at a perfect repeat, about 0 for
// none), on the frame less its mean under the window: the autocorrelation
// divided by the window's (Boersma 1993), or the magnitude differences
// weighted by both copies' window (pitchcurves.h). One measure then decides
// everything. The candidates are the local maxima inside the search (lags
// minLag .. maxLag - 1, minLag alone when the two are equal), each placed
// between samples by the curve's band-limited interpolation (pitchpeaks.h;
// pitch = sampleRate / refined lag), and counted only where the frame's
// autocorrelation falls to 0 or below at a shorter lag, as a zero-mean
// periodic signal's does (or, on a hum or a rumble below the floor, the
// part of it above the floor does: pitchvoicing.h, PeakRule), and where
// that pitch lies within the range's limits (pitchMin .. pitchMax; one
// refined within half a lag past the ceiling is held at it). Every method
// weighs its candidates by the normalised autocorrelation at their lag. The
// frame takes the candidate, or none, that
// scores best after the standard costs of autocorrelation pitch tracking
// (pitchvoicing.h): its height against the voicing threshold 0.45, a small
// cost per octave down, and the cost of a change from the last frame's
// pitch (`lastPitch`) or of a change between voiced and unvoiced. The
// frame's candidates stay in the estimator (`candidates`), for a path over
// frames (pitchpath.h, pitchesAlongPath) that weighs them against the frames
// after as well as before.
//
// A period counts where the frame holds three of it, so the autocorrelation
// is also read past the range, up to a third of the frame: when its best
// peak lies there, the range holds only a part of the frame's period (a
// voice under the pitch floor) and the frame gets 0.
//
// Last come the dials' gates: isVoiced, energy not below `level`, and
// zero-crossing rate not above `tolerance`. A frame that fails one gets 0,
// but the path goes on from the pitch it would have had, so the dials keep
// or drop frames and change no other frame's pitch.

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
    // The range's limits in Hz, as given (0: no limit). The lags are whole,
    // so the shortest one searched may stand for a pitch above the ceiling
    // (8000 / 600 -> 13 samples, 615 Hz) and a refined peak may lie between
    // it and the ceiling's period: a candidate whose refined pitch lies
    // outside pitchMin .. pitchMax is refused, as a frame with no such
    // candidate is unvoiced.
    double pitchMin = 0;
    double pitchMax = 0;
    double lastPitch = 0;           // the last frame's pitch before the dials' gates (0: none)
    // The costs of a change from the last frame (pitchpath.h): those of the
    // path the frames last went along (pitchesAlongPath), by default for
    // frames 10 ms apart.
    pitchpath::PathCosts costs;
    // The last frame's voiced candidates for a path over frames
    // (pitchpath.h; at most pitchpath::kMaxCandidates), and whether the
    // dials let its pitch show.
    QVector<pitchpath::Candidate> candidates;
    bool shown = false;
    // The curve of the last frame that passed the gates: the normalised
    // autocorrelation over lags 0 .. the last lag read (half the frame, or
    // one past the search), the AMDF's strength from the refinement's depth
    // (pitchpeaks::kSincDepth) below minLag - 1, or from 0, to one past the
    // search, or the cepstrum. Other values are left as they were.
    QVector<double> work;
    // The frame's normalised autocorrelation for the AMDF and cepstrum
    // methods (frameSize values; empty for the ACF method, whose curve is
    // that already).
    QVector<double> scratch;
    // The analysis window's autocorrelation over its value at lag 0, lags
    // 0 .. the last lag read (frameSize values, the rest 0).
    QVector<double> windowAcf;
    // The analysis window, its energy (sum of squares) and the last frame
    // less its mean under the window; for the AMDF method also the window's
    // transform through acfFft and room for the AMDF's weights and its
    // single-precision sums.
    QVector<double> window;
    double windowEnergy = 0;
    QVector<double> centred;
    // The cosines below the floor that the peak rule fits the curve with,
    // over lags 0 .. floorTop (pitchvoicing.h), and the part of the last
    // frame's curve above the floor (frameSize values).
    QVector<double> floorCosines;
    int floorTop = -1;
    QVector<double> aboveFloor;
    // For the AMDF method: the windowed sinusoids below the floor
    // (pitchcurves.h), made when a frame first needs them, and the last such
    // frame less them.
    QVector<double> floorSinusoids;
    QVector<double> floorless;
    QVector<double> windowSpectrum;
    QVector<double> amdfScratch;
    QVector<float> amdfSingle;
    // The autocorrelation's transform, at least frameSize + the last lag
    // read long, so the lag sums come out unwrapped (for the ACF method the
    // smoothest length; for the cepstrum a power of two, which divides the
    // cepstrum's own transform so that its power spectrum serves). Plans
    // keep their buffers, so copies share it rather than copy it.
    std::shared_ptr<FftTransform> acfFft;
    // The cepstrum's own transform, at least twice the frame long, for when
    // the analyser's is shorter (see pitchCepstrum). Only scratch space, so
    // copies of an estimator may share it; null unless the method is Cepstrum.
    std::shared_ptr<FftTransform> cepstrumFft;
};

// minLag = sampleRate / pitchMax, maxLag = sampleRate / pitchMin. A limit of 0
// or less leaves its lag 0. Whenever the lags do not form a usable range (a
// minimum above the maximum, a sample rate of 0 or less, ...) every frame
// gets pitch 0. The frames are those cut by the window `windowType` (a
// WindowType); without it, frames taken as they are (Flat).
PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax,
                                    const int &windowType);
PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax);

void setVoicingTolerance(VoicingThresholds &thresholds, const double &value);
void setVoicingLevel(VoicingThresholds &thresholds, const double &value);

// The best peak of the normalised autocorrelation: work[0] = 1, work[k] =
// (sum x[i] x[i + k] / sum x[i]^2) / the window's, through the transform.
void pitchAcf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch);

// The dips of the window-weighted magnitude differences (pitchcurves.h)
// place the periods, each weighed by the normalised autocorrelation at its
// refined lag. Where a part below the floor hides the voice (PeakRule), the
// differences are those of the frame less its windowed sinusoids below the
// floor.
void pitchAmdf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch);

// Real cepstrum: the inverse transform, scaled by 1/N, of the log magnitude
// spectrum floored 40 dB below its peak. The quefrencies of its strongest
// local maxima over the search (each counted with its larger neighbour, so a
// period between two samples is not split; at most
// pitchpath::kMaxCandidates; none above N / 2, the mirror image of the
// lower half) say which peaks of the normalised autocorrelation are
// candidate periods: the ones whose hills hold them, refined and judged as
// the ACF method's; half of each quefrency proposes a period too (its first
// rahmonic's, when the period's own peak is missing). A window whose ends are not 0
// acts as two impulses W - 1 and N - W + 1 apart around a transform of N, so
// the transform must be at least 2W long for that echo to stay out of the
// search: the analyser's `fft` is used when it is, the estimator's own
// otherwise. A range that the N / 2 cap leaves empty gives 0.
void pitchCepstrum(FftTransform &fft, PitchEstimator &estimator, const QVector<double> &frame,
                   double &pitch);

// Adds the estimator's last frame (its candidates, the unvoiced choice and
// the dials' verdict) to a path over frames.
void addToPath(pitchpath::PitchPath &path, const PitchEstimator &estimator);

// The pitch of each frame of a block along a path over frames: each frame
// by the estimator's method (the cepstrum through `fft`, as pitchCepstrum),
// added to `path`, and out[i] the path's pitch for frames[i] as it stands
// after the block's last frame. The path's frames before the block may have
// changed too (path.pitch). Nothing happens unless out has one value per
// frame.
void pitchesAlongPath(FftTransform &fft, PitchEstimator &estimator, pitchpath::PitchPath &path,
                      const QVector<QVector<double>> &frames, QVector<double> &out);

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
