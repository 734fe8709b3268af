#pragma once
// Known-answer speech: a harmonic source whose f0 follows a track you give,
// shaped by formant resonators, over a noise floor; the noises a room and a
// microphone give; and the score of a pitch track against the true f0.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace synth {

// f0 in Hz at time t in seconds; 0 or less is no voice (only the floor).
using F0Track = std::function<double(double)>;

F0Track steady(double hz);
// From `from` Hz at t0 to `to` Hz at t1 on a logarithmic glide, held before
// and after.
F0Track glide(double from, double to, double t0, double t1);
// centre x (1 + depth sin(2 pi rate t)): depth 0.5 swings +-50 %.
F0Track vibrato(double centre, double depth, double rateHz);
// `voice` inside [start, end) of each stretch, silence elsewhere.
F0Track stretches(const QVector<QPair<double, double>> &voiced, const F0Track &voice);

struct Formant {
    double frequency; // Hz
    double bandwidth; // Hz
};

// An open vowel: F1 700, F2 1200, F3 2600, F4 3300 Hz.
QVector<Formant> openVowel();
// A vowel whose energy lies above 2 kHz (a quarter of 8 kHz): a weak first
// formant and strong resonances at 2.3, 2.9 and 3.4 kHz.
QVector<Formant> highVowel();
// A front vowel (F1 300, F2 2300, F3 2900 Hz): with a source falling 3 dB an
// octave its energy lies below 2 kHz, and pre-emphasis lifts it above.
QVector<Formant> frontVowel();
// A back vowel (F1 450, F2 800 Hz) with narrow resonances: its first formant
// rings on for most of a low voice's period, so the frame agrees with
// itself over one ringing as well as over the whole period.
QVector<Formant> backVowel();

struct VoiceRecipe {
    int rate = 16000;
    double seconds = 1.0;
    F0Track f0 = steady(150);
    QVector<Formant> formants = openVowel();
    double voiceDbfs = -20;  // RMS of the voiced sound, dB re full scale 1
    double noiseDbfs = -60;  // RMS of the white floor under everything; below -200: none
    // Source spectrum: harmonic k has amplitude k^-tilt (1: -6 dB an octave,
    // a glottal source with the lips' radiation).
    double tilt = 1.0;
    // Amplitude of the first harmonic against the tilt's (0.1: 20 dB weaker,
    // a voice whose fundamental the room or the microphone took away).
    double fundamentalGain = 1.0;
    unsigned seed = 1;
};

// Samples in -1 .. 1; harmonics stop below 0.45 x rate, so nothing aliases.
QVector<double> makeVoice(const VoiceRecipe &recipe);

// Noises at a given RMS (dB re full scale 1), deterministic for a seed.
QVector<double> whiteNoise(int rate, double seconds, double rmsDbfs, unsigned seed = 7);
QVector<double> pinkNoise(int rate, double seconds, double rmsDbfs, unsigned seed = 7);  // 1/f
// White noise through a fourth-order band-pass from lowHz to highHz (a fan,
// a hum's wide skirt).
QVector<double> bandNoise(int rate, double seconds, double lowHz, double highHz, double rmsDbfs,
                          unsigned seed = 7);
QVector<double> brownNoise(int rate, double seconds, double rmsDbfs, unsigned seed = 7); // 1/f^2
// White noise through four second-order low-passes at cornerHz (a rumble
// below it: -21 dB at 1.25 times the corner, -48 dB an octave up).
QVector<double> rumble(int rate, double seconds, double cornerHz, double rmsDbfs, unsigned seed = 7);

// The named signals the tests and make_voice share, at any rate:
//   steady   150 Hz open vowel, 1.5 s
//   glide    80 -> 400 Hz over 1.8 s, silence around it
//   male     88 .. 112 Hz in three stretches with pauses
//   female   180 .. 260 Hz in three stretches with pauses
//   high     150 Hz vowel with its energy above 2 kHz
//   front    150 Hz front vowel whose energy pre-emphasis lifts above 2 kHz
//   low60    a 60 Hz voice
//   low80    an 80 Hz back vowel (under the first-run floor of 100 Hz)
//   low110   a 110 Hz back vowel (just above that floor)
//   vibrato  180 Hz +-50 % at 3 Hz
//   brown    brown noise at -20 dBFS, no voice
//   pink     pink noise at -50 dBFS, no voice (a quiet room)
// Voices sit at -20 dBFS over a -60 dBFS white floor.
QStringList catalogue();
// False for a name not in the catalogue. Each signal is made once per rate
// and name and kept for the run.
bool catalogueSignal(const QString &name, int rate, QVector<double> &samples, F0Track &truth);

// One analysed frame: where it lies in the file and the pitch it got (0: none).
struct FramePitch {
    double start; // s
    double end;   // s
    double pitch; // Hz
};

struct PitchScore {
    int scored = 0;         // frames whose truth is clear (wholly voiced or wholly silent)
    int truthVoiced = 0;    // of those, voiced in truth
    int voicedBoth = 0;     // voiced in truth and given a pitch
    int voicingErrors = 0;  // voiced in only one of the two
    int grossErrors = 0;    // voiced in both, more than 20 % off
    double meanCents = 0;   // mean |error| in cents over voiced-both frames that are not gross
    double errorRate() const { return scored ? double(voicingErrors + grossErrors) / scored : 0; }
    // Of the truly voiced frames, those given a pitch.
    double voicedKept() const { return truthVoiced ? double(voicedBoth) / truthVoiced : 0; }
    QString summary() const;
};

// A frame's truth is the f0 at its centre; frames that straddle a voicing
// boundary are left out, as no answer is right for them.
PitchScore scorePitch(const QVector<FramePitch> &frames, const F0Track &truth);

} // namespace synth
