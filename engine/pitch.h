#pragma once

#include "engine/fft.h"

#include <QVector>

// Per-frame pitch in Hz, or 0 for none, by autocorrelation peak, average
// magnitude difference minimum or real-cepstrum peak.
//
// Every method first requires the estimator's own method, a frame of exactly
// frameSize samples and a usable lag range (1 <= minLag <= maxLag <=
// frameSize), then three gates: isVoiced, energy not below `level`, and
// zero-crossing rate not above `tolerance`. A frame that fails any of them
// gets 0 and leaves `work` as it was.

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
    // Lag curve (or cepstrum) of the last frame that passed the gates. It is
    // exact over lags 0 .. maxLag; later lags are not computed.
    QVector<double> work;
};

// minLag = sampleRate / pitchMax, maxLag = sampleRate / pitchMin. A limit of 0
// or less leaves its lag 0. Whenever the lags do not form a usable range (a
// minimum above the maximum, a sample rate of 0 or less, ...) every frame
// gets pitch 0.
PitchEstimator createPitchEstimator(const int &method, const int &frameSize, const int &sampleRate,
                                    const int &pitchMin, const int &pitchMax);

void setVoicingTolerance(VoicingThresholds &thresholds, const double &value);
void setVoicingLevel(VoicingThresholds &thresholds, const double &value);

// Lag L of the first largest autocorrelation over minLag .. maxLag - 1;
// pitch = sampleRate / L. work[0] = 1, work[k] = sum x[i] x[i + k].
void pitchAcf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch);

// Lag L of the first smallest sum of |x[i] - x[i + k]| over minLag .. maxLag - 1.
void pitchAmdf(PitchEstimator &estimator, const QVector<double> &frame, double &pitch);

// Real cepstrum through the analyser's transform: the inverse transform,
// scaled by 1/N, of the log magnitude spectrum (floored, so silence in a band
// is no log 0); L is the first largest cepstral value over quefrencies
// minLag .. maxLag - 1, none above N / 2 (the mirror image of the lower
// half). Also needs a valid transform no shorter than the frame. Afterwards the transform's input holds the frame and zeros behind.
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
// relative comparison), is returned unchanged.
int correctLag(const QVector<double> &curve, const int &lag);
