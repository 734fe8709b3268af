#pragma once
// Which frames get a pitch, and over which lags the estimator looks: the
// dials' gates, the voicing threshold on the chosen peak's strength, and the
// rule for a period that lies past the pitch range. Internal to the
// estimator (pitch*.cpp).

#include "engine/pitch.h"
#include "engine/pitchpath.h"
#include "engine/pitchpeaks.h"

namespace pitchvoicing {

// The score of the unvoiced choice, against which a peak's periodicity (the
// normalised autocorrelation, or the AMDF's strength on the same scale) is
// weighed: the standard voicing threshold of autocorrelation pitch
// trackers.
constexpr double kVoicingThreshold = 0.45;

// The estimator's own method, a frame of exactly frameSize samples and a
// usable lag range: otherwise the frame is not looked at.
bool usable(const PitchEstimator &e, int method, const QVector<double> &frame);

// The dials' gates: isVoiced, energy not below `level` and zero-crossing
// rate not above `tolerance`. They only hide the pitch the frame was given:
// the path goes on from it, so a dial's setting keeps or drops frames and
// changes no other frame's pitch.
bool passesGates(const PitchEstimator &e, const QVector<double> &frame);

// The last lag the search takes: maxLag - 1, or minLag itself when the
// limits are equal (a range of one lag).
int lastSearched(const PitchEstimator &e);

// The last lag of the curve the estimator reads. A period counts where the
// frame holds three of it (the standard for a window of the Hann family),
// so the curve runs on past the range up to a third of the frame: a voice under the pitch floor repeats at half or a third of
// its period, or over one ringing of a strong formant, and only its whole
// period shows that the lag in the range is a part of it. At least one lag
// past the search, for the last lag's neighbour; never past the frame.
int curveTop(int frameSize, int lastSearched);

// The frame's period lies past the range when the best peak of its
// normalised autocorrelation (acf[0 .. top]) over every lag from `from` on
// lies beyond `last`: the range then holds only a part of the period, and
// the frame gets no pitch rather than that part.
bool periodPastRange(const double *acf, int top, int from, int last);

// A zero-mean periodic signal's autocorrelation averages 0 over one period,
// so it falls to 0 or below somewhere between lag 0 and the period: a peak
// on a curve that stays above 0 up to it is no repeat but the frame's
// smoothness (a rumble, a slow swing, brown noise). The first lag from 1 on
// where acf falls to 0 or below, `top` + 1 when none up to `top` does: a
// peak counts from there on.
int firstDecorrelated(const double *acf, int top);

// A part of the frame below the pitch floor (mains hum, a rumble) adds its
// own autocorrelation, a slow swing over the lags read, and holds the
// curve above 0 across a voice's whole period: the voice on it would not
// count. Its share is the curve's fit by cosines below the floor: the
// least-squares fit, weighted by the window's overlap at each lag
// (windowAcf), by the cosines of kFloorCosines frequencies evenly from 0
// to kFloorFit of the floor. What is left, over its value at lag 0, is the
// periodicity of the part above the floor.
constexpr int kFloorCosines = 4;
constexpr double kFloorFit = 0.9;
// The AMDF's frame, where the part below the floor hides the voice, is read
// less its windowed sinusoids up to this fraction of the floor (pitch.cpp).
constexpr double kFloorFloorless = 0.8;
// The fit's cosines over lags 0 .. top, orthonormal under those weights:
// kFloorCosines rows of top + 1 values (fewer where they are not
// independent); empty without a floor.
QVector<double> floorCosines(double floorHz, int sampleRate, int top, const double *windowAcf);

// Where the peaks of a frame's curves count, for a frame whose normalised
// autocorrelation is acf: from the lag where acf falls to 0
// (firstDecorrelated); or, where a part below the floor holds acf above 0
// there, from where the part above the floor decorrelates, for a peak at
// which that part repeats at least as well as the whole frame does (a
// frame's own smoothness repeats no better without its slow part; a voice
// on a hum repeats better).
struct PeakRule {
    int plain = 1;                 // firstDecorrelated(acf)
    int above = -1;                // the same for the part above the floor; -1: not read
    const double *aboveFloor = nullptr;
    // The first lag from which a peak may count.
    int first() const { return above >= 0 && above < plain ? above : plain; }
    bool counts(int k, const double *acf) const
    {
        return k >= plain || (above >= 0 && k >= above && aboveFloor[k] >= acf[k]);
    }
    // Whether a peak of acf within from .. end counts only by the part above
    // the floor.
    bool floorHides(const double *acf, int from, int end) const;
};
// The rule over acf[0 .. end] for peaks from `from` on; the part above the
// floor is read (into e.aboveFloor) only where acf stays above 0 past
// `from`.
PeakRule peakRule(PitchEstimator &e, const double *acf, int from, int end);

// The frame's pitch along a path followed as the frames come, with nothing
// ahead to look at and only the last frame's pitch (`previous`, 0: none)
// behind: the candidate (pitchpath.h) or the unvoiced choice, which scores
// kVoicingThreshold, that scores best after the cost of the change from the
// last frame (the path's costs, by default those for frames 10 ms apart). So a
// voice's onset needs a peak of 0.45 + 0.14, a voice goes on through a
// weaker frame down to 0.45 - 0.14 where its pitch holds, and a frame of
// noise, whose strongest peak falls anywhere, rarely starts a voice or keeps
// one. 0 for unvoiced.
double chooseAfter(const QVector<pitchpath::Candidate> &candidates, double previous,
                   const pitchpath::PathCosts &costs = pitchpath::PathCosts());

} // namespace pitchvoicing
