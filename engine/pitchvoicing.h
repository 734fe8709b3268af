#pragma once
// Which frames get a pitch, and over which lags the estimator looks: the
// dials' gates, the voicing threshold on the chosen peak's strength, and the
// rule for a period that lies past the pitch range. Internal to the
// estimator (pitch*.cpp).

#include "engine/pitch.h"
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

// The standard path costs of autocorrelation pitch tracking, per frame: a
// change between voiced and unvoiced costs kVoicedUnvoicedCost, a jump
// between two pitches kOctaveJumpCost per octave, and a candidate's
// strength is lowered by pitchpeaks::kOctaveCost per octave under the
// range's top. The frame takes what scores best given the frame before it
// (the path followed as the frames come, with nothing ahead to look at):
// the unvoiced choice scores kVoicingThreshold. So a voice's onset needs
// a peak of 0.45 + 0.14, a voice goes on through a weaker frame down to
// 0.45 - 0.14 where its pitch holds, and a frame of noise, whose strongest
// peak falls anywhere, rarely starts a voice or keeps one.
constexpr double kVoicedUnvoicedCost = 0.14;
constexpr double kOctaveJumpCost = 0.35;

class PathChoice
{
public:
    // previous: the pitch of the frame before (0: none); top: the pitch of
    // the shortest lag searched; rate: samples per second; low, high: the
    // range's limits in Hz (0: none).
    PathChoice(double previous, double top, double rate, double low, double high);
    // A voiced candidate: a peak of the search, refused when its refined
    // pitch lies outside low .. high. Worth refining only when its height
    // beats the best score so far (costs only lower it).
    void offer(const pitchpeaks::Peak &peak);
    bool couldWin(double height) const { return height > m_score; }
    // The chosen pitch, 0 for unvoiced.
    double pitch() const { return m_pitch; }

private:
    double m_previous, m_top, m_rate, m_low, m_high;
    double m_score;
    double m_pitch = 0;
};

} // namespace pitchvoicing
