// The live chain's pitch against known answers: synthetic voices (a
// harmonic source through formant resonators over a -60 dBFS floor) whose
// true f0 is known at every instant, scored frame by frame for voicing and
// gross errors at every rate and with every method.
#include "app/liveanalysis.h"
#include "chain_support.h"
#include "tests/support/synthvoice.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace chaintest;

namespace {

constexpr double kOpen = 1.0;      // tolerance that passes every frame
constexpr double kOpenDb = -200;   // level that passes every frame
const int kRates[] = {8000, 16000, 44100, 48000};
const char *const kMethods[] = {"acf", "amdf", "cepstrum"};

synth::PitchScore score(const QString &name, int rate, ProcessingSettings s)
{
    QVector<double> x;
    synth::F0Track truth;
    EXPECT_TRUE(synth::catalogueSignal(name, rate, x, truth)) << name.toStdString();
    LiveAnalysis chain(s, rate);
    return synth::scorePitch(pitchTrack(frames(chain, x)), truth);
}

// The highest error rate (voicing plus gross errors, in percent) and mean
// error (cents, over the frames voiced in both and not gross) each method may
// reach on the catalogue's voices, at every rate, with the dials open and at
// their first-run values (30 %, -80 dB). The pitch range is 80 to 500 Hz so
// that the lowest male and vibrato periods lie inside it. With the dials
// open the pauses of the male and female phrases hold only the -60 dBFS
// floor, and the frames there that pass the lag-1 voicing test count as
// voicing errors.
struct Limit {
    const char *signal;
    bool open;
    int method;
    double maxErrorPercent[4]; // per rate
    double maxCents[4];
};

const Limit kLimits[] = {
    {"steady", false, Acf, {1, 1, 1, 1}, {1.5, 1, 1, 1}},
    {"steady", false, Amdf, {1, 1, 1, 1}, {3, 1, 1, 1}},
    {"steady", false, Cepstrum, {1, 1, 1, 1}, {3.5, 1, 1, 1.5}},
    // Over the glide's first frames f0 rises by a fifth within one frame.
    {"glide", false, Acf, {3, 2, 2, 2}, {2.5, 2.5, 2.5, 2.5}},
    {"glide", false, Amdf, {3, 2, 2, 2}, {4.5, 3.5, 3.5, 3.5}},
    {"glide", false, Cepstrum, {3, 2, 2, 2}, {2.5, 2.5, 2.5, 2.5}},
    {"glide", true, Acf, {3, 3, 3, 3}, {2.5, 2.5, 2.5, 2.5}},
    {"glide", true, Amdf, {3, 3, 3, 3}, {4.5, 3.5, 3.5, 3.5}},
    {"glide", true, Cepstrum, {3, 3, 3, 3}, {2.5, 2.5, 2.5, 2.5}},
    {"male", false, Acf, {1, 1, 1, 1}, {2.5, 2.5, 2.5, 2.5}},
    // The AMDF's strength is no band-limited curve (a cusp at the dip of an
    // imperfect repeat), so its interpolated peak lies a little off the
    // dip: at 44.1 and 48 kHz about a tenth of a cent more on this voice.
    {"male", false, Amdf, {1, 1, 1, 1}, {3.5, 3.5, 4, 4}},
    {"male", false, Cepstrum, {1, 1, 1, 1}, {2.5, 2.5, 2.5, 2.5}},
    {"male", true, Acf, {3.5, 3.5, 3.5, 3.5}, {2.5, 2.5, 2.5, 2.5}},
    {"male", true, Amdf, {3.5, 3.5, 3.5, 3.5}, {3.5, 3.5, 4, 4}},
    {"male", true, Cepstrum, {3.5, 3.5, 3.5, 3.5}, {2.5, 2.5, 2.5, 2.5}},
    {"female", false, Acf, {1, 1, 1, 1}, {2.5, 2.5, 2.5, 2.5}},
    {"female", false, Amdf, {1, 1, 1, 1}, {4, 3, 3, 3}},
    {"female", false, Cepstrum, {1, 1, 1, 1}, {2.5, 2.5, 2.5, 2.5}},
    {"female", true, Acf, {4.5, 4.5, 4.5, 4.5}, {2.5, 2.5, 2.5, 2.5}},
    {"female", true, Amdf, {4.5, 4.5, 4.5, 4.5}, {4, 3, 3, 3}},
    {"female", true, Cepstrum, {4.5, 4.5, 4.5, 4.5}, {2.5, 2.5, 2.5, 2.5}},
};

// The vibrato, 180 Hz +-50 % at 3 Hz: where f0 moves fastest (1700 Hz a
// second, up to half of itself within one frame) the frame repeats at no
// single lag, its autocorrelation's peak stays under the voicing threshold
// and it gets no pitch, by every method (each voices by the
// autocorrelation). The reference misses such frames too. Praat's figures
// on the same signal (the catalogue's "vibrato", written by pitch_scores
// --write; Praat 6.3 To Pitch (ac), bench/reference/pitch.praat, 80-500 Hz,
// each frame taken as the 40 ms about its time and scored as here), per
// rate: errors (unvoiced or more than 20 % off) 26.4, 26.4, 24.9, 24.9 %
// (voiced 73.6, 73.6, 75.1, 75.1 %); mean error 17.16, 17.40, 17.11,
// 17.13 cents. With Praat's window (Hann, three periods of the floor:
// 37.5 ms) every method stays within 6 points of Praat's errors; the
// first-run window (Hamming, 40 ms) holds more of the moving f0 and leaves
// more frames unvoiced, within 15 points. The frames voiced lie within
// 2 cents of Praat's mean error either way.
struct Reference {
    double errorPercent[4];
    double cents[4];
};
constexpr Reference kPraatVibrato = {{26.4, 26.4, 24.9, 24.9}, {17.16, 17.40, 17.11, 17.13}};
constexpr double kVibratoCentsMargin = 2;

TEST(LiveAnalysisAccuracy, VibratoScoresWithinPraatsFiguresAndAMargin)
{
    struct Window { const char *what; int index; double seconds; double errorMargin; };
    const Window windows[] = {{"Praat's window", 1, 0.0375, 6}, {"first-run window", 0, 0.04, 15}};
    for (const Window &w : windows) {
        for (int m = 0; m < 3; ++m) {
            for (int r = 0; r < 4; ++r) {
                const int rate = kRates[r];
                SCOPED_TRACE(testing::Message() << "vibrato, " << w.what << ", " << kMethods[m] << " " << rate);
                ProcessingSettings s = dials(0.30, -80, m);
                s.pitchMin = 80;
                s.window = w.index;
                s.windowTime = w.seconds;
                const synth::PitchScore sc = score("vibrato", rate, s);
                std::printf("vibrato  %-16s %-8s %6d  %5.1f %% (Praat %4.1f)  kept %5.1f %%  %6.2f cents (Praat %5.2f)\n",
                            w.what, kMethods[m], rate, 100 * sc.errorRate(), kPraatVibrato.errorPercent[r],
                            100 * sc.voicedKept(), sc.meanCents, kPraatVibrato.cents[r]);
                ASSERT_GT(sc.scored, 40);
                EXPECT_LE(100 * sc.errorRate(), kPraatVibrato.errorPercent[r] + w.errorMargin)
                    << sc.summary().toStdString();
                EXPECT_LE(sc.meanCents, kPraatVibrato.cents[r] + kVibratoCentsMargin) << sc.summary().toStdString();
            }
        }
    }
}

TEST(LiveAnalysisAccuracy, VoicesScoreWithinTheirLimitsAtEveryRateAndMethod)
{
    for (const Limit &l : kLimits) {
        for (int r = 0; r < 4; ++r) {
            const int rate = kRates[r];
            SCOPED_TRACE(testing::Message() << l.signal << (l.open ? " open" : " first-run") << " "
                                            << kMethods[l.method] << " " << rate);
            ProcessingSettings s = l.open ? dials(kOpen, kOpenDb, l.method) : dials(0.30, -80, l.method);
            s.pitchMin = 80;
            const synth::PitchScore sc = score(l.signal, rate, s);
            std::printf("%-8s %-9s %-8s %6d  %5.1f %%  kept %5.1f %%  %6.2f cents\n", l.signal,
                        l.open ? "open" : "first-run", kMethods[l.method], rate, 100 * sc.errorRate(),
                        100 * sc.voicedKept(), sc.meanCents);
            ASSERT_GT(sc.scored, 40);
            EXPECT_LE(100 * sc.errorRate(), l.maxErrorPercent[r]) << sc.summary().toStdString();
            EXPECT_LE(sc.meanCents, l.maxCents[r]) << sc.summary().toStdString();
        }
    }
}

// At the first-run dials (30 %, -80 dB). Pre-emphasis tilts a voiced frame
// towards its formants: at 8 kHz the male and female phrases then cross zero
// so often that the tolerance refuses most of their voiced frames. The plain
// frames keep them, the dial meaning the same at every rate. A vowel whose
// energy lies above 2 kHz before any filter (resonances at 2.3, 2.9 and
// 3.4 kHz) has a negative lag-1 sum at 8 kHz whatever the frames, so the
// voicing test refuses it there; at 16 kHz it crosses zero on a third of its
// samples, above the tolerance; from 44.1 kHz it is kept.
TEST(LiveAnalysisAccuracy, PlainFramesKeepTheVoicesPreEmphasisLoses)
{
    struct Case { const char *signal; int rate; double minPlain, maxPreEmphasised; } cases[] = {
        {"male", 8000, 0.99, 0.5}, {"female", 8000, 0.99, 0.5}, {"male", 16000, 0.99, 1}, {"female", 16000, 0.99, 1},
        {"high", 8000, 0, 0}, {"high", 16000, 0, 1}, {"high", 44100, 0.99, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.signal << " " << c.rate);
        QVector<double> x;
        synth::F0Track truth;
        ASSERT_TRUE(synth::catalogueSignal(c.signal, c.rate, x, truth));
        ProcessingSettings s = dials(0.30, -80, Acf);
        s.pitchMin = 80;
        LiveAnalysis chain(s, c.rate);
        QVector<synth::FramePitch> plain, preEmphasised;
        PitchEstimator onPreEmphasised = chain.estimator();
        QVector<double> pre(chain.frameCount());
        chain.analyseSamples(as16Bit(x), LiveAnalysis::Views{false, true, false}, [&] {
            pitchesAcf(onPreEmphasised, chain.store().frames, pre);
            for (int i = 0; i < chain.frameCount(); ++i) {
                const qint64 first = chain.newestBlockStart() + chain.frameOffset(i);
                if (first < 0)
                    continue;
                const double start = double(first) / c.rate;
                const double end = start + double(chain.windowSamples()) / c.rate;
                plain.append({start, end, chain.pitches()[i]});
                preEmphasised.append({start, end, pre[i]});
            }
        });
        const synth::PitchScore p = synth::scorePitch(plain, truth);
        const synth::PitchScore e = synth::scorePitch(preEmphasised, truth);
        std::printf("%-7s %6d plain: %s\n               pre-emphasised: %s\n", c.signal, c.rate,
                    qPrintable(p.summary()), qPrintable(e.summary()));
        const double plainGood = p.truthVoiced ? double(p.voicedBoth - p.grossErrors) / p.truthVoiced : 0;
        const double preGood = e.truthVoiced ? double(e.voicedBoth - e.grossErrors) / e.truthVoiced : 0;
        EXPECT_GE(plainGood, c.minPlain) << p.summary().toStdString();
        EXPECT_LE(preGood, c.maxPreEmphasised) << e.summary().toStdString();
    }
}

// A 60 Hz voice with the pitch floor at 80 Hz: its period lies beyond the
// lags searched, and no frame may read a pitch from the top of the range.
TEST(LiveAnalysisAccuracy, AVoiceBelowTheFloorReadsNoHighPitch)
{
    for (int rate : kRates)
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(testing::Message() << rate << " " << kMethods[m]);
            ProcessingSettings s = dials(0.30, -80, m);
            s.pitchMin = 80;
            LiveAnalysis chain(s, rate);
            QVector<double> x;
            synth::F0Track truth;
            ASSERT_TRUE(synth::catalogueSignal("low60", rate, x, truth));
            int above = 0, count = 0;
            for (const Frame &f : frames(chain, x)) {
                above += f.pitch > 100;
                ++count;
            }
            EXPECT_EQ(above, 0) << above << " of " << count << " frames above 100 Hz";
        }
}

// Brown (1/f^2) noise at -20 dBFS: loud, few zero crossings, a strong lag-1
// sum, so it passes every gate at the first-run dials; its lag curve has no
// peak inside the range, and few frames may get a pitch.
TEST(LiveAnalysisAccuracy, BrownNoiseGetsAlmostNoPitch)
{
    for (int rate : kRates)
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(testing::Message() << rate << " " << kMethods[m]);
            LiveAnalysis chain(dials(0.30, -80, m), rate);
            QVector<double> x;
            synth::F0Track truth;
            ASSERT_TRUE(synth::catalogueSignal("brown", rate, x, truth));
            int pitched = 0, count = 0;
            for (const Frame &f : frames(chain, x)) {
                pitched += f.pitch > 0;
                ++count;
            }
            EXPECT_LE(pitched, count * 3 / 100) << pitched << " of " << count << " frames pitched";
        }
}

} // namespace
