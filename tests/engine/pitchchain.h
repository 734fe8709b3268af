#pragma once
// The live chain's time-domain half run by hand over a whole signal: 40 ms
// blocks through the frame buffer (DC filter -0.9998, pre-emphasis -0.97),
// then one pitch method with the dials' gates, frame by frame. For the
// known-answer tests and the pitch score table.

#include "engine/vectors.h"
#include "tests/support/synthvoice.h"

#include <QVector>

struct PitchChain {
    int rate = 8000;
    int method = Acf;
    double level = -80;       // dB
    double tolerance = 0.30;  // zero-crossing rate
    int pitchMin = 100;
    int pitchMax = 500;
    double window = 0.04;
    double shift = 0.02;
    int windowType = Hamming;
    int fftSize = 512;        // the analyser's transform, raised to the frame
    bool plainFrames = true;  // pitch on the DC-filtered frames, else the pre-emphasised
};

// One entry per analysed frame; frames that reach back before the signal's
// start are left out.
struct ChainFrame {
    synth::FramePitch pitch;
    double energyDb = 0;
    double zeroCrossingRate = 0;
    bool voiced = false;      // isVoiced on the frame the pitch saw
    // The normalised lag-1 autocorrelation, sum x[i - 1] x[i] over
    // sqrt(sum x[i]^2 sum x[i - 1]^2), i = 1 .. N - 1: the voicing ratio
    // with the other factor.
    double lagOneCorrelation = 0;
};

QVector<ChainFrame> runPitchChain(const QVector<double> &signal, const PitchChain &chain);

QVector<synth::FramePitch> pitchesOf(const QVector<ChainFrame> &frames);

// A voice on a part below the pitch floor: the source "harmonics" (20
// harmonics at 1/k) or "vowel" (every harmonic through an open vowel's
// formants, synth::makeVoice), its f0 `f0` Hz with a vibrato of +-1 % at
// 5 Hz, at -20 dBFS RMS over a -60 dBFS white floor, and the part below:
// "hum" (50 Hz) or "rumble" (synth::rumble below 60 Hz), `db` dB against
// the voice's RMS. The source "none"
// gives the part below alone, at -20 + db dBFS over the floor (truth: no
// voice).
QVector<double> voiceOnLowPart(int rate, const QString &source, double f0, const QString &low, double db,
                               double seconds, synth::F0Track &truth);

// The cases the known-answer tests score (at 16 and 44.1 kHz, kLowPartSeconds
// long), beside Praat's figure for each (see test_pitch_known.cpp).
struct LowPartCase {
    const char *source;
    int f0;
    const char *low;
    int db;
};
constexpr double kLowPartSeconds = 1.5;
QVector<LowPartCase> lowPartCases();

// The pitch range the catalogue's signal needs: 80 Hz for those that reach
// below 100 Hz (glide, male, low60, vibrato), else 100; the top is 500.
PitchChain chainFor(const QString &signal, int rate, int method, double level, double tolerance);
