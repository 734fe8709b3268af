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
        {"vibrato", 0.30, 25}, // +-50 % at 3 Hz: up to 20 % within one frame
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
// noise get a pitch on few frames (reference tools: 0.3 to 2.8 % on brown)
// with the dials open.
TEST(PitchKnown, NoiseGetsFewPitches)
{
    struct Case { const char *name; double share; };
    const Case cases[] = {{"brown", 0.03}, {"pink", 0.06}};
    for (const Case &c : cases)
        for (int rate : kRates)
            for (int method : kMethods) {
                const QVector<ChainFrame> frames = run(c.name, rate, method, -200, 1.0);
                int pitched = 0;
                for (const ChainFrame &f : frames)
                    pitched += f.pitch.pitch > 0;
                ASSERT_GT(frames.size(), 90);
                EXPECT_LE(double(pitched) / frames.size(), c.share)
                    << c.name << " at " << rate << " Hz, method " << method << ": " << pitched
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
