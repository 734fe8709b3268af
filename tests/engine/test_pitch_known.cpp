// The time-domain chain run by hand over known-answer speech and noise: 40 ms
// blocks through the frame buffer, pitch on the plain (DC-filtered only)
// frames, scored against the true f0 (see tests/engine/pitchchain.h).
#include "tests/engine/pitchchain.h"

#include "engine/framebuffer.h"
#include "engine/pitch.h"
#include "engine/shorttime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const int kRates[] = {8000, 16000, 44100, 48000};
const int kMethods[] = {Acf, Amdf, Cepstrum};

QVector<ChainFrame> run(const QString &name, const PitchChain &chain,
                        synth::F0Track *truth = nullptr)
{
    QVector<double> x;
    synth::F0Track f0;
    EXPECT_TRUE(synth::catalogueSignal(name, chain.rate, x, f0)) << qPrintable(name);
    if (truth)
        *truth = f0;
    return runPitchChain(x, chain);
}

QVector<ChainFrame> run(const QString &name, int rate, int method, double level = -80,
                        double tolerance = 0.30, synth::F0Track *truth = nullptr)
{
    return run(name, chainFor(name, rate, method, level, tolerance), truth);
}

} // namespace

// A 440 Hz tone at 16 kHz reads 440 Hz within a few cents (the lag grid
// alone gives 16000 / 36 = 444.4 Hz).
TEST(PitchKnown, Tone440At16k)
{
    QVector<double> tone(16000);
    for (int i = 0; i < tone.size(); ++i)
        tone[i] = 0.5 * std::sin(2 * M_PI * 440 * i / 16000.0);
    for (int method : kMethods) {
        PitchChain c;
        c.rate = 16000;
        c.method = method;
        const QVector<ChainFrame> frames = runPitchChain(tone, c);
        ASSERT_GT(frames.size(), 40);
        for (int i = 2; i < frames.size(); ++i) // past the DC filter's start
            ASSERT_NEAR(1200 * std::log2(frames[i].pitch.pitch / 440), 0, 6)
                << "method " << method << ", frame " << i << ": " << frames[i].pitch.pitch;
    }
}

// Pitch, level and zero-crossing gates on the plain frames, scored over
// rates and methods at the first-run dials: voicing plus gross errors and
// the mean error in cents.
TEST(PitchKnown, VoicesAtTheFirstRunDials)
{
    struct Case { const char *name; double errors; double cents; };
    const Case cases[] = {
        {"steady", 0.01, 3},
        {"glide", 0.04, 4},
        {"male", 0.02, 4},
        {"female", 0.02, 4},
        {"front", 0.01, 5},
        // +-50 % at 3 Hz: up to a third within one frame, where the frame
        // repeats too little to count as voiced by the autocorrelation.
        {"vibrato", 0.40, 25},
    };
    for (int rate : kRates) {
        for (int method : kMethods) {
            for (const Case &c : cases) {
                synth::F0Track truth;
                const QVector<ChainFrame> frames = run(c.name, rate, method, -80, 0.30, &truth);
                const synth::PitchScore s = synth::scorePitch(pitchesOf(frames), truth);
                SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " Hz, method "
                                                << method << ": " << qPrintable(s.summary()));
                EXPECT_GT(s.truthVoiced, 20);
                EXPECT_LE(s.errorRate(), c.errors);
                EXPECT_LE(s.meanCents, c.cents);
            }
        }
    }
}

// The steady vowel with the dials open: every frame voiced, within about
// two cents at 8 kHz, where the lag grid alone is 11 cents off.
TEST(PitchKnown, SteadyVowelInCents)
{
    for (int rate : {8000, 16000}) {
        for (int method : kMethods) {
            synth::F0Track truth;
            const QVector<ChainFrame> frames = run("steady", rate, method, -200, 1.0, &truth);
            const synth::PitchScore s = synth::scorePitch(pitchesOf(frames), truth);
            SCOPED_TRACE(testing::Message() << rate << " Hz, method " << method << ": "
                                            << qPrintable(s.summary()));
            EXPECT_EQ(s.voicingErrors + s.grossErrors, 0);
            EXPECT_LE(s.meanCents, method == Acf ? 1.5 : 3.0);
        }
    }
}

// A voice under the pitch floor has no period in the range and gets no
// pitch rather than a part of its period: a 60 Hz voice under an 80 Hz floor
// once read the range's top on every frame, and an 80 Hz back vowel under
// the first-run floor of 100 Hz its first formant's ringing (about 440 Hz,
// five or six times its f0) on every frame. Whatever the dials, no frame
// reads above `limit`.
TEST(PitchKnown, VoiceBelowTheFloorGetsNoPitchAboveIt)
{
    struct Case { const char *name; int floor; double limit; };
    const Case cases[] = {{"low60", 80, 100}, {"low80", 100, 150}};
    for (const Case &c : cases)
        for (int rate : kRates)
            for (int method : kMethods)
                for (double level : {-200.0, -80.0}) {
                    PitchChain chain = chainFor(c.name, rate, method, level, 1.0);
                    chain.pitchMin = c.floor;
                    const QVector<ChainFrame> frames = run(c.name, chain);
                    ASSERT_GT(frames.size(), 60);
                    for (const ChainFrame &f : frames)
                        ASSERT_LE(f.pitch.pitch, c.limit)
                            << c.name << " at " << rate << " Hz, method " << method << ", level "
                            << level << ", at " << f.pitch.start << " s";
                }
}

// Just above the floor the same back vowel keeps its pitch on every frame,
// within cents, and a male voice whose f0 moves across the floor (88 to
// 112 Hz, against the floor of 100 Hz) keeps it on the frames wholly above
// 103 Hz and gets none above 150 Hz on those wholly below 97 Hz. First-run
// dials.
TEST(PitchKnown, VoiceAboveTheFloorKeepsItsPitch)
{
    for (int rate : kRates) {
        for (int method : kMethods) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, method " << method);
            synth::F0Track truth;
            PitchChain chain = chainFor("low110", rate, method, -80, 0.30);
            ASSERT_EQ(chain.pitchMin, 100);
            const synth::PitchScore s =
                synth::scorePitch(pitchesOf(run("low110", chain, &truth)), truth);
            EXPECT_GT(s.truthVoiced, 60) << qPrintable(s.summary());
            EXPECT_EQ(s.voicingErrors + s.grossErrors, 0) << qPrintable(s.summary());
            EXPECT_LE(s.meanCents, 5) << qPrintable(s.summary());

            chain = chainFor("male", rate, method, -80, 0.30);
            chain.pitchMin = 100;
            int above = 0, kept = 0, below = 0, high = 0;
            for (const ChainFrame &f : run("male", chain, &truth)) {
                double lowest = 1e9, highest = 0;
                for (int k = 0; k <= 8; ++k) {
                    const double f0 = truth(f.pitch.start + (f.pitch.end - f.pitch.start) * k / 8.0);
                    lowest = std::min(lowest, f0);
                    highest = std::max(highest, f0);
                }
                if (lowest > 103) {
                    ++above;
                    const double f0 = truth(0.5 * (f.pitch.start + f.pitch.end));
                    kept += std::abs(f.pitch.pitch - f0) <= 0.2 * f0;
                } else if (lowest > 0 && highest < 97) {
                    ++below;
                    high += f.pitch.pitch > 150;
                }
            }
            ASSERT_GT(above, 10);
            ASSERT_GT(below, 4);
            EXPECT_EQ(kept, above);
            EXPECT_EQ(high, 0);
        }
    }
}

// Noise with no period: brown noise at -20 dBFS and a quiet room's pink
// noise get a pitch on few frames with the dials open: no more than 2.5
// points over Praat's share of pitched frames on the same signal (the
// catalogue's, written by pitch_scores --write; Praat 6.3 To Pitch (ac),
// bench/reference/pitch.praat, 100-500 Hz as the chain here).
TEST(PitchKnown, NoiseGetsFewPitches)
{
    struct Case { const char *name; double praatPercent[4]; };
    const Case cases[] = {{"brown", {0.5, 0.0, 1.5, 0.5}}, {"pink", {0, 0, 0, 0}}};
    for (const Case &c : cases)
        for (int r = 0; r < 4; ++r)
            for (int method : kMethods) {
                const QVector<ChainFrame> frames = run(c.name, kRates[r], method, -200, 1.0);
                int pitched = 0;
                for (const ChainFrame &f : frames)
                    pitched += f.pitch.pitch > 0;
                ASSERT_GT(frames.size(), 90);
                EXPECT_LE(100.0 * pitched / frames.size(), c.praatPercent[r] + 2.5)
                    << c.name << " at " << kRates[r] << " Hz, method " << method << ": " << pitched
                    << " of " << frames.size();
            }
}

// A front vowel at 8 kHz: pre-emphasis lifts its energy above a quarter of
// the rate, so every pre-emphasised frame has a negative lag-1 sum and too
// many crossings; its plain frames are voiced and pass the first-run gates.
// (The catalogue's "high" vowel has its energy above 2 kHz before any
// filter, so no lag-1 test calls it voiced at 8 kHz.)
TEST(PitchKnown, FrontVowelIsVoicedOnItsPlainFrames)
{
    QVector<double> x;
    synth::F0Track truth;
    ASSERT_TRUE(synth::catalogueSignal("front", 8000, x, truth));
    for (bool plain : {true, false}) {
        PitchChain c;
        c.plainFrames = plain;
        const QVector<ChainFrame> frames = runPitchChain(x, c);
        int voiced = 0, rateOk = 0, counted = 0;
        for (const ChainFrame &f : frames) {
            if (f.pitch.start < 0.05)
                continue; // the voice's onset and the DC filter's start
            ++counted;
            voiced += f.voiced;
            rateOk += f.zeroCrossingRate <= 0.30;
        }
        ASSERT_GT(counted, 60);
        EXPECT_EQ(voiced, plain ? counted : 0) << (plain ? "plain" : "pre-emphasised");
        EXPECT_EQ(rateOk, plain ? counted : 0) << (plain ? "plain" : "pre-emphasised");
    }
}

namespace {

// The chain as the reference comparison runs it: open dials, frames of
// 0.04 s every 0.01 s, 75 to 600 Hz.
PitchChain openChain(int rate, int method)
{
    PitchChain c = chainFor(QString(), rate, method, -200, 1.0);
    c.shift = 0.01;
    c.pitchMin = 75;
    c.pitchMax = 600;
    return c;
}

QVector<double> tone(int rate, double f, double seconds)
{
    QVector<double> x(int(rate * seconds));
    for (int i = 0; i < x.size(); ++i)
        x[i] = 0.5 * std::sin(2 * M_PI * f * i / rate);
    return x;
}

} // namespace

// A pure tone reads its own frequency: within 2 cents by the autocorrelation
// and the AMDF, within 5 cents or no pitch by the cepstrum (a lone harmonic
// is no harmonic series). The window's own autocorrelation once pulled
// every peak short: 110 Hz read 25 cents sharp by the autocorrelation and
// 96 by the cepstrum.
TEST(PitchKnown, PureTonesReadTheirFrequency)
{
    for (int rate : {8000, 16000, 44100}) {
        for (double f : {110.0, 150.0, 220.0, 440.0}) {
            const QVector<double> x = tone(rate, f, 0.6);
            for (int method : kMethods) {
                const QVector<ChainFrame> frames = runPitchChain(x, openChain(rate, method));
                ASSERT_GT(frames.size(), 40);
                for (int i = 4; i < frames.size(); ++i) { // past the DC filter's start
                    const double p = frames[i].pitch.pitch;
                    SCOPED_TRACE(testing::Message() << f << " Hz at " << rate << " Hz, method "
                                                    << method << ", frame " << i << ": " << p);
                    if (method == Cepstrum && p == 0)
                        continue;
                    ASSERT_GT(p, 0);
                    ASSERT_NEAR(1200 * std::log2(p / f), 0, method == Cepstrum ? 5 : 2);
                }
            }
        }
    }
}

// Noise with its energy in the pitch range, at a speaking voice's level:
// white noise through a soft band-pass of 100-300 and 80-600 Hz (a fan, a
// hum's skirt; peaked at the band's centre, so more tone-like than a flat
// band) and pink noise, at -20 dBFS with the first-run dials. Each frame's
// autocorrelation has some peak; few frames start a voice on it. Such noise
// once got a pitch on 20 to 50 % of its frames. No more than 5 points over
// Praat's share of pitched frames on the same signal (written by
// pitch_scores --write; Praat 6.3 To Pitch (ac), bench/reference/pitch.praat,
// 75-600 Hz).
TEST(PitchKnown, BandAndPinkNoiseGetAlmostNoPitch)
{
    struct Case { const char *what; double low, high; double praatPercent[2]; };
    const Case cases[] = {{"100-300 Hz", 100, 300, {3.0, 2.7}}, {"80-600 Hz", 80, 600, {0, 0}},
                          {"pink", 0, 0, {2.0, 0}}};
    const int rates[] = {8000, 44100};
    for (int r = 0; r < 2; ++r) {
        const int rate = rates[r];
        for (const Case &c : cases) {
            const QVector<double> x = c.high > 0 ? synth::bandNoise(rate, 3.0, c.low, c.high, -20, 3)
                                                 : synth::pinkNoise(rate, 3.0, -20, 3);
            for (int method : kMethods) {
                PitchChain chain = chainFor(QString(), rate, method, -80, 0.30);
                chain.shift = 0.01;
                chain.pitchMin = 75;
                chain.pitchMax = 600;
                const QVector<ChainFrame> frames = runPitchChain(x, chain);
                int pitched = 0;
                for (const ChainFrame &f : frames)
                    pitched += f.pitch.pitch > 0;
                ASSERT_GT(frames.size(), 250);
                EXPECT_LE(100.0 * pitched / frames.size(), c.praatPercent[r] + 5)
                    << c.what << " at " << rate << " Hz, method " << method << ": " << pitched
                    << " of " << frames.size();
            }
        }
    }
}

// A voice whose fundamental is 20 dB weaker than its second harmonic would
// have it (a telephone, a distant microphone): half its period repeats
// nearly as well as the whole, and a curve pulled towards short lags took
// the octave above. No frame may read more than 20 % above the f0, and the
// voice keeps its pitch.
TEST(PitchKnown, WeakFundamentalKeepsItsOctave)
{
    for (int rate : kRates) {
        for (double f0 : {110.0, 140.0, 200.0}) {
            synth::VoiceRecipe r;
            r.rate = rate;
            r.seconds = 1.0;
            r.f0 = synth::steady(f0);
            r.fundamentalGain = 0.1;
            const QVector<double> x = synth::makeVoice(r);
            for (int method : kMethods) {
                int up = 0, kept = 0, counted = 0;
                for (const ChainFrame &f : runPitchChain(x, openChain(rate, method))) {
                    if (f.pitch.start < 0.05)
                        continue;
                    ++counted;
                    up += f.pitch.pitch > 1.2 * f0;
                    kept += std::abs(f.pitch.pitch - f0) <= 0.2 * f0;
                }
                SCOPED_TRACE(testing::Message() << f0 << " Hz at " << rate << " Hz, method " << method);
                ASSERT_GT(counted, 80);
                EXPECT_EQ(up, 0);
                EXPECT_GE(kept, counted - 2);
            }
        }
    }
}

// The last frames of a recording that ends as a 60 Hz voice dies away under
// an 80 Hz floor, the dials open: the frames hold less and less of the
// voice, and none, the final one included, carries a pitch (one once read
// 350 Hz at -50 dB).
TEST(PitchKnown, FinalFramesOfAVoiceUnderTheFloorGetNoPitch)
{
    for (int rate : kRates) {
        synth::VoiceRecipe r;
        r.rate = rate;
        r.seconds = 1.0;
        r.f0 = synth::stretches({{0.0, 0.97}}, synth::steady(60));
        const QVector<double> x = synth::makeVoice(r);
        for (int method : kMethods) {
            PitchChain chain = chainFor(QString(), rate, method, -200, 1.0);
            chain.pitchMin = 80;
            const QVector<ChainFrame> frames = runPitchChain(x, chain);
            ASSERT_GT(frames.size(), 20);
            for (const ChainFrame &f : frames)
                EXPECT_EQ(f.pitch.pitch, 0.0) << rate << " Hz, method " << method << ", at "
                                              << f.pitch.start << " s";
        }
    }
}

// A voice on a part below the pitch floor keeps its pitch: mains hum at
// 50 Hz or a rumble below 70 Hz, from 6 dB under the voice to 6 dB over it
// (voiceOnLowPart), scored with the dials open at 75-600 Hz, frames of
// 0.04 s every 0.01 s, as the share of frames within 20 % of the true f0.
// A low part keeps the autocorrelation above 0 over the voice's whole
// period, and such a voice once got no pitch on any frame where Praat
// tracks it on every one. Bound by Praat's share on the same signal
// (written by pitch_scores --write; Praat 6.3 To Pitch (ac),
// bench/reference/pitch.praat, 75-600 Hz): every method within 10 points of
// it. The hum or the rumble alone: pitched on no more than 5 points over
// Praat's share.
TEST(PitchKnown, VoiceOnAPartBelowTheFloorKeepsItsPitch)
{
    // Praat's percent at 16 and 44.1 kHz, in the order of lowPartCases().
    const double praat[][2] = {{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100},
                               {100, 100}, {100, 100}, {100, 100}, {0, 0},     {0, 0}};
    const QVector<LowPartCase> cases = lowPartCases();
    ASSERT_EQ(cases.size(), int(std::size(praat)));
    const int rates[] = {16000, 44100};
    for (int c = 0; c < cases.size(); ++c) {
        const LowPartCase &lc = cases[c];
        const bool voice = QString(lc.source) != QLatin1String("none");
        for (int r = 0; r < 2; ++r) {
            synth::F0Track truth;
            const QVector<double> x = voiceOnLowPart(rates[r], lc.source, lc.f0, lc.low, lc.db, kLowPartSeconds, truth);
            for (int method : kMethods) {
                int good = 0, counted = 0;
                for (const ChainFrame &f : runPitchChain(x, openChain(rates[r], method))) {
                    if (f.pitch.end > kLowPartSeconds)
                        continue;
                    ++counted;
                    const double p = f.pitch.pitch, f0 = truth(0.5 * (f.pitch.start + f.pitch.end));
                    good += voice ? p > 0 && std::abs(p - f0) <= 0.2 * f0 : p > 0;
                }
                const double percent = 100.0 * good / counted;
                SCOPED_TRACE(testing::Message() << lc.source << " " << lc.f0 << " Hz on " << lc.low << " at "
                                                << lc.db << " dB, " << rates[r] << " Hz, method " << method
                                                << ": " << percent << " %, Praat " << praat[c][r] << " %");
                ASSERT_GT(counted, 100);
                if (voice) {
                    EXPECT_GE(percent, praat[c][r] - 10);
                } else {
                    EXPECT_LE(percent, praat[c][r] + 5);
                }
            }
        }
    }
}

// A tone just under the ceiling reads its own pitch from its first frame on:
// the shortest lags are few samples long, and a peak refined from a frame
// the tone only starts in came out a little past the ceiling (AMDF at 8 kHz)
// or went unproposed by the cepstrum (44.1 and 48 kHz); the frame then
// offered only the period's multiples, and the path read half the pitch
// for the first 0.27 s. No frame reads below 0.8 times the tone, nor above
// the ceiling.
TEST(PitchKnown, ToneUnderTheCeilingHasNoHalfPitchOnset)
{
    for (int rate : kRates) {
        for (double f : {588.0, 595.0, 599.0}) {
            const QVector<double> x = tone(rate, f, 0.5);
            for (int method : kMethods) {
                int low = 0, high = 0, pitched = 0;
                for (const ChainFrame &frame : runPitchChain(x, openChain(rate, method))) {
                    const double p = frame.pitch.pitch;
                    pitched += p > 0;
                    low += p > 0 && p < 0.8 * f;
                    high += p > 600;
                }
                SCOPED_TRACE(testing::Message() << f << " Hz at " << rate << " Hz, method " << method);
                EXPECT_GT(pitched, 40);
                EXPECT_EQ(low, 0);
                EXPECT_EQ(high, 0);
            }
        }
    }
}
