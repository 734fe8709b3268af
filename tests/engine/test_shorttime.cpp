/*
 * Checks the per-frame measures (zero-crossing rate, mean square, energy in dB and the voiced
 * test) on hand-worked frames, including empty, silent and tiny ones. It then runs a
 * pre-emphasised vowel through an analysis frame buffer and checks the voiced test on its frames.
 * Last, it checks that the block forms write one value per frame and leave an output of the wrong
 * size untouched.
 */
#include "engine/framebuffer.h"
#include "engine/shorttime.h"
#include "engine/vectors.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShortTime, ZeroCrossingRate)
{
    // The rate counts changes between above zero and zero-or-below, divided by the sample count:
    // {1, -1, 1, -1} has three changes in four samples, 0.75, and in {-0.0, 1, -0.0, -2} only the
    // two changes around the 1 count, 0.5.
    struct Case { QVector<double> x; double rate; };
    const Case cases[] = {
        {{1, -1, 1, -1}, 0.75},
        {{0, -1, 0, -1}, 0.0},    // nothing above zero
        {{0, 1, 0, 1}, 0.75},
        {{-0.0, 1, -0.0, -2}, 0.5},
        {{5}, 0.0},
        {{1, 2, 3, 4, 5}, 0.0},
    };
    for (const Case &c : cases) {
        // Starting at -1 shows that the call wrote its result, since no case expects -1.
        double out = -1;
        zeroCrossingRate(c.x, out);
        EXPECT_DOUBLE_EQ(out, c.rate) << QVector<double>(c.x).size();
    }
    // An empty frame has no rate: the result is NaN, not 0.
    double empty = 0;
    zeroCrossingRate({}, empty);
    EXPECT_TRUE(std::isnan(empty));
}

TEST(ShortTime, MeanSquareAndEnergy)
{
    double ms = 0, db = 0;
    meanSquare({0.5, 0.5, 0.5, 0.5}, ms);
    energyDb({0.5, 0.5, 0.5, 0.5}, db);
    // A mean square of 0.25 gives 10 log10(0.25), about -6.02 dB; silence gives minus infinity,
    // and an empty frame gives NaN for both measures.
    EXPECT_DOUBLE_EQ(ms, 0.25);
    EXPECT_NEAR(db, -6.0206, 1e-4);

    energyDb(QVector<double>(8, 0.0), db);
    EXPECT_TRUE(std::isinf(db) && db < 0);

    meanSquare({}, ms);
    energyDb({}, db);
    EXPECT_TRUE(std::isnan(ms));
    EXPECT_TRUE(std::isnan(db));
}

TEST(ShortTime, Voicing)
{
    // S2 / sqrt(S1 * x[N-1]^2) > 0.5, strictly; a ratio that is no number is
    // not voiced.
    struct Case { const char *what; QVector<double> x; bool voiced; };
    // The cases fix S1 as the sum of squares from the second sample to the last: {1.25, 2} gives
    // S2 = 2.5 and sqrt(4 * 4) = 4, ratio 0.625, while {0.5, 1} gives 0.5 / 1, exactly 0.5, which
    // is not voiced.
    const Case cases[] = {
        {"empty", {}, false},
        {"one sample", {1}, false},
        {"silence: 0 / 0", QVector<double>(320, 0.0), false},
        {"alternating: S2 < 0", {1, -1, 1, -1, 1, -1}, false},
        {"ratio exactly 0.5", {0.5, 1}, false},
        {"ratio 0.625", {1.25, 2}, true},
        {"large last sample: ratio 0.12 / 1.00995", {0.1, 0.1, 0.1, 1}, false},
        // A small last sample makes the ratio large: 0.801 / (1.4422 * 0.001).
        {"small last sample", {1, 0.2, 1, 0.2, 1, 0.001}, true},
        {"last sample 0, S2 > 0: infinite", {1, 0.9, 0.8, 0.7, 0.6, 0.0}, true},
        {"last sample 0, S2 < 0", {1, -0.9, 0.8, -0.7, 0.6, 0.0}, false},
        {"last sample 0, S2 = 0: no number", {1, 0, 1, 0}, false},
        // Tiny frames: the product of S1 and x[N-1]^2 would underflow to 0
        // and make any positive S2 infinite.
        {"tiny, ratio 0.4", {0.4e-150, 1e-150}, false},
        {"tiny, ratio 0.6", {0.6e-150, 1e-150}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isVoiced(c.x), c.voiced) << c.what;

    // Windowed sines: positive lag-1 sums at 200 and 1000 Hz, negative at 3 kHz.
    const QVector<double> w = createWindow(320, Hamming);
    struct Sine { double f; bool voiced; };
    // The lag-1 correlation of a sine goes as cos(2 pi f / 8000): at 1 kHz, cos 45 degrees is
    // above 0.5, and at 3 kHz, cos 135 degrees is negative.
    for (const Sine &sine : {Sine{200, true}, Sine{1000, true}, Sine{3000, false}}) {
        QVector<double> x(320);
        for (int i = 0; i < 320; ++i)
            x[i] = 0.5 * std::sin(2 * M_PI * sine.f * i / 8000.0) * w[i];
        EXPECT_EQ(isVoiced(x), sine.voiced) << sine.f;
    }
}

// A front vowel with a flat source at 8 kHz, through the default chain: its
// pre-emphasised frames have a normalised lag-1 autocorrelation below 0.5,
// yet every one of them is voiced.
TEST(ShortTime, PreEmphasisedVowelIsVoiced)
{
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
    // /i/: formants 270, 2290 and 3010 Hz over equal harmonics of 130 Hz.
    const double formants[3][2] = {{270, 60}, {2290, 100}, {3010, 150}};
    QVector<double> gains;
    // Each harmonic of 130 Hz below 3.6 kHz gets the product of three resonances. Each resonance
    // is scaled to 1 at zero frequency by its formant frequency squared, with the second entry as
    // its bandwidth.
    for (int h = 1; h * 130.0 < 3600; ++h) {
        const double f = h * 130.0;
        double g = 1;
        for (const auto &fm : formants)
            g *= fm[0] * fm[0] / std::hypot(fm[0] * fm[0] - f * f, f * fm[1]);
        gains.append(g);
    }
    int belowHalf = 0;
    for (int block = 0; block < 10; ++block) {
        QVector<double> in(fb.bufferSamples);
        for (int i = 0; i < in.size(); ++i) {
            const double t = double(block * in.size() + i) / 8000;
            double v = 0;
            for (int h = 0; h < gains.size(); ++h)
                v += gains[h] * std::sin(2 * M_PI * (h + 1) * 130.0 * t + 0.7 * h);
            in[i] = 0.02 * v;
        }
        processBuffer(fb, in, frames);
        if (block == 0)
            continue;
        for (const QVector<double> &x : qAsConst(frames)) {
            // This is the symmetric normalised lag-1 autocorrelation, using the energies of both
            // shifted copies, which differs from the isVoiced ratio. Counting frames where it is
            // at most 0.5 shows that the vowel reaches the case where the two tests disagree.
            double s2 = 0, s1 = 0, s0 = 0;
            for (int i = 1; i < x.size(); ++i) {
                s2 += x[i - 1] * x[i];
                s1 += x[i] * x[i];
                s0 += x[i - 1] * x[i - 1];
            }
            belowHalf += s2 / std::sqrt(s1 * s0) <= 0.5;
            EXPECT_TRUE(isVoiced(x)) << "block " << block;
        }
    }
    EXPECT_GT(belowHalf, 0) << "the vowel no longer tests the pre-emphasised case";
}

TEST(ShortTime, BlockLoops)
{
    const QVector<QVector<double>> frames = {{1, -1, 1, -1}, {0.5, 0.5, 0.5, 0.5}};
    QVector<double> out = createVector(2, 0);
    zeroCrossingRates(frames, out);
    EXPECT_EQ(out, QVector<double>({0.75, 0.0}));
    meanSquares(frames, out);
    EXPECT_EQ(out, QVector<double>({1.0, 0.25}));
    energiesDb(frames, out);
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_NEAR(out[1], -6.0206, 1e-4);

    // An output of three slots for two frames is refused by every block form, so all three slots
    // keep 9.
    QVector<double> three = {9, 9, 9};
    energiesDb(frames, three);
    zeroCrossingRates(frames, three);
    meanSquares(frames, three);
    EXPECT_EQ(three, QVector<double>(3, 9.0));

    QVector<double> none;
    energiesDb({}, none);
    EXPECT_TRUE(none.isEmpty());
}
