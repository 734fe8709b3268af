/*
 * Tests the spectral analyzer's sizes and its four views of frames: power or dB spectra, LPC
 * envelopes, cepstral envelopes and filter-bank energies. These are checked against a direct DFT,
 * a pure sine and their own single-frame forms. The views table lets each test loop over every
 * view, pairing the block operation with the frame operation it must agree with and the output
 * width it writes. Further cases check that malformed blocks, an analyzer with a zero-size
 * transform and silence write nothing or no NaN. Others check that reassigning an analyzer, or
 * running the cepstral pitch estimator on its transform, leaves later results unchanged.
 */
#include "engine/lpc.h"
#include "engine/mel.h"
#include "engine/pitch.h"
#include "engine/spectralanalyzer.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>

namespace {

using Matrix = QVector<QVector<double>>;
using BlockOp = void (*)(SpectralAnalyzer &, const Matrix &, Matrix &, const bool &);
using FrameOp = void (*)(SpectralAnalyzer &, const QVector<double> &, QVector<double> &, const bool &);

const double pi = 3.14159265358979323846;

struct View {
    const char *name;
    BlockOp block;
    FrameOp frame;
    // True where the view writes one value per filter (filterCount wide) rather than one per bin.
    bool filterBank;
};

const View views[] = {
    {"spectra", spectra, spectrum, false},
    {"lpcEnvelopes", lpcEnvelopes, lpcEnvelope, false},
    {"cepstralEnvelopes", cepstralEnvelopes, cepstralEnvelope, false},
    {"filterBankFrames", filterBankFrames, filterBankEnergies, true},
};

// The generator is seeded, so each call with the same seed gives the same Gaussian frames of
// standard deviation 0.3, each under a Hamming window of its own length.
Matrix noiseFrames(int count, int length, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, 0.3);
    Matrix frames(count, QVector<double>(length, 0.0));
    for (QVector<double> &f : frames) {
        for (double &v : f)
            v = noise(gen);
        applyWindow(createWindow(length, Hamming), f);
    }
    return frames;
}

} // namespace

TEST(SpectralAnalyzer, CreationSizes)
{
    const SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    EXPECT_EQ(sa.sampleRate, 8000);
    EXPECT_EQ(sa.fftSize, 512);
    EXPECT_EQ(sa.bins, 257);
    EXPECT_EQ(sa.lpcOrder, 13);
    EXPECT_EQ(sa.cepstrumOrder, 15);
    EXPECT_EQ(sa.filterCount, 30);
    EXPECT_EQ(sa.fft.size, 512);
    EXPECT_EQ(sa.fft.bins, 257);
    ASSERT_EQ(sa.filterBank.size(), 30);
    for (const QVector<double> &row : sa.filterBank)
        EXPECT_EQ(row.size(), 257);

    struct Case { int fftSize; int bins; };
    // Bins are fftSize / 2 + 1 with integer division, so odd sizes round down: 513 gives 257 and
    // 1323 gives 662.
    for (const Case c : {Case{513, 257}, Case{1323, 662}, Case{4800, 2401}}) {
        const SpectralAnalyzer odd = createSpectralAnalyzer(8000, c.fftSize, 13, 15, 30);
        EXPECT_EQ(odd.bins, c.bins);
        EXPECT_EQ(odd.fft.bins, c.bins);
    }
}

TEST(SpectralAnalyzer, FilterRowsAreIndependent)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    // Writing one row must not show through another, so the rows share no storage after creation.
    const QVector<double> row1 = sa.filterBank[1];
    sa.filterBank[0][100] = 123;
    EXPECT_EQ(sa.filterBank[1], row1);
}

TEST(SpectralAnalyzer, SpectrumMatchesDirectTransform)
{
    const int n = 64;
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, n, 13, 15, 10);
    const QVector<double> frame = noiseFrames(1, 40, 2)[0];
    QVector<double> power(sa.bins), db(sa.bins);
    // The 40-sample frame is zero-padded to the 64-point transform, which is why the direct sum
    // runs only over the frame's samples. Power is |X|^2, and dB is 20 log10 |X|, the same as 10
    // log10 of the power.
    spectrum(sa, frame, power, false);
    spectrum(sa, frame, db, true);
    for (int k = 0; k < sa.bins; ++k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < frame.size(); ++j)
            sum += frame[j] * std::polar(1.0, -2 * pi * j * k / n);
        EXPECT_NEAR(power[k], std::norm(sum), 1e-9 * (1 + std::norm(sum))) << k;
        EXPECT_NEAR(db[k], 20 * std::log10(std::abs(sum)), 1e-9) << k;
    }

    // An impulse has magnitude 1 everywhere: 0 dB.
    QVector<double> impulse(40, 0.0);
    impulse[0] = 1;
    spectrum(sa, impulse, db, true);
    EXPECT_EQ(db, QVector<double>(sa.bins, 0.0));
}

TEST(SpectralAnalyzer, SpectrumLeavesOutAloneWhenRefused)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 64, 13, 15, 10);
    QVector<double> out(sa.bins, 3.0);
    // A frame longer than the transform and an output shorter than the bin count are each refused,
    // and the output keeps its 3.0 fill.
    spectrum(sa, QVector<double>(65, 1.0), out, true);
    EXPECT_EQ(out, QVector<double>(sa.bins, 3.0));
    QVector<double> shortOut(sa.bins - 1, 3.0);
    spectrum(sa, QVector<double>(64, 1.0), shortOut, true);
    EXPECT_EQ(shortOut, QVector<double>(sa.bins - 1, 3.0));
}

TEST(SpectralAnalyzer, SineSpectrumPeaksInItsBin)
{
    // 1 kHz at 8 kHz in a 512-point transform lies exactly in bin 64.
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    QVector<double> frame(320);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = 0.8 * std::sin(2 * pi * 1000 * i / 8000.0);
    applyWindow(createWindow(320, Hamming), frame);
    Matrix out(1, QVector<double>(sa.bins, 0.0));
    spectra(sa, {frame}, out, true);
    const auto peak = std::max_element(out[0].constBegin(), out[0].constEnd()) - out[0].constBegin();
    EXPECT_EQ(peak, 64);
}

TEST(SpectralAnalyzer, BlockViewsEqualTheirFrameOperations)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    const Matrix frames = noiseFrames(4, 320, 9);
    for (const View &v : views) {
        const int width = v.filterBank ? sa.filterCount : sa.bins;
        for (bool db : {true, false}) {
            // Filling with 7.0 shows that the block form writes every slot of every row.
            Matrix out(4, QVector<double>(width, 7.0));
            v.block(sa, frames, out, db);
            for (int i = 0; i < 4; ++i) {
                QVector<double> one(width, 0.0);
                v.frame(sa, frames[i], one, db);
                EXPECT_EQ(out[i], one) << v.name << " frame " << i;
            }
        }
    }
}

TEST(SpectralAnalyzer, BlockMismatchesWriteNothing)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    const Matrix good = noiseFrames(2, 320, 4);
    for (const View &v : views) {
        const int width = v.filterBank ? sa.filterCount : sa.bins;
        const QVector<double> row(width, 7.0);

        struct Case { const char *what; Matrix frames; Matrix out; };
        Matrix laterFrameLong = good;
        laterFrameLong[1] = QVector<double>(513, 0.1);
        Matrix firstFrameLong = good;
        firstFrameLong[0] = QVector<double>(513, 0.1);
        Matrix laterRowShort = {row, QVector<double>(width - 1, 7.0)};
        Matrix firstRowLong = {QVector<double>(width + 1, 7.0), row};
        // Each case breaks one size rule. Comparing against the starting contents shows that the
        // sizes are checked before any row is written, since in the later-frame and later-row
        // cases the first row alone would be valid.
        const Case cases[] = {
            {"no frames", {}, {row, row}},
            {"no rows", good, {}},
            {"one row fewer than frames", good, {row}},
            {"one row more than frames", good, {row, row, row}},
            {"first frame longer than the transform", firstFrameLong, {row, row}},
            {"later frame longer than the transform", laterFrameLong, {row, row}},
            {"first row too long", good, firstRowLong},
            {"later row too short", good, laterRowShort},
        };
        for (const Case &c : cases) {
            Matrix out = c.out;
            v.block(sa, c.frames, out, true);
            EXPECT_EQ(out, c.out) << v.name << ": " << c.what;
        }
    }
}

TEST(SpectralAnalyzer, SilentBlockGivesNoNotANumber)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    // The check allows infinities, such as the dB of zero power, and rejects only NaN.
    const Matrix silence(2, QVector<double>(320, 0.0));
    for (const View &v : views) {
        const int width = v.filterBank ? sa.filterCount : sa.bins;
        for (bool db : {true, false}) {
            Matrix out(2, QVector<double>(width, 7.0));
            v.block(sa, silence, out, db);
            for (const QVector<double> &r : out) {
                for (double x : r)
                    EXPECT_FALSE(std::isnan(x)) << v.name;
            }
        }
    }
}

TEST(SpectralAnalyzer, InertAnalyzerRefusesEverything)
{
    // A transform size of 0 leaves the transform invalid, and every view then refuses, whatever
    // the output width; one column matches fftSize / 2 + 1 for size 0.
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 0, 13, 15, 30);
    EXPECT_FALSE(sa.fft.isValid());
    const Matrix frames(2, QVector<double>(4, 0.5));
    for (const View &v : views) {
        Matrix out(2, QVector<double>(v.filterBank ? 30 : 1, 7.0));
        const Matrix start = out;
        v.block(sa, frames, out, true);
        EXPECT_EQ(out, start) << v.name;
    }
}

TEST(SpectralAnalyzer, MovedAnalyzerStillWorks)
{
    SpectralAnalyzer held = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    const Matrix frames = noiseFrames(2, 320, 1);
    Matrix before(2, QVector<double>(257, 0.0));
    spectra(held, frames, before, true);

    // Assigning a fresh analyzer over one already used must leave it working: the spectra from the
    // replacement equal those taken before.
    held = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    Matrix after(2, QVector<double>(257, 0.0));
    spectra(held, frames, after, true);
    EXPECT_EQ(after, before);
}

TEST(SpectralAnalyzer, ViewsAreUnaffectedByTheCepstrumPitchSharingTheTransform)
{
    // Two frames of ten harmonics of 150 Hz, starting 160 samples apart, each under a Hamming
    // window.
    Matrix frames(2, QVector<double>(320, 0.0));
    for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < 320; ++i) {
            const double t = (f * 160 + i) / 8000.0;
            for (int h = 1; h <= 10; ++h)
                frames[f][i] += 0.5 / h * std::sin(2 * pi * 150 * h * t);
        }
        applyWindow(createWindow(320, Hamming), frames[f]);
    }

    // 1024 is at least twice the frame, so the pitch method borrows this
    // transform rather than its own.
    SpectralAnalyzer shared = createSpectralAnalyzer(8000, 1024, 13, 15, 30);
    PitchEstimator estimator = createPitchEstimator(Cepstrum, 320, 8000, 100, 500);
    // The relaxed tolerance and the -200 level let the estimator report a pitch, which the
    // assertion below needs to show that the shared transform was used.
    setVoicingTolerance(estimator.thresholds, 1.0);
    setVoicingLevel(estimator.thresholds, -200.0);
    for (const View &v : views) {
        SpectralAnalyzer fresh = createSpectralAnalyzer(8000, 1024, 13, 15, 30);
        const int width = v.filterBank ? 30 : fresh.bins;
        Matrix expected(2, QVector<double>(width, 0.0));
        v.block(fresh, frames, expected, true);

        // The pitch runs on the shared transform before each view, so any state it leaves behind
        // would show up as a mismatch with the fresh analyzer.
        QVector<double> pitches(2, 0.0);
        pitchesCepstrum(shared.fft, estimator, frames, pitches);
        ASSERT_GT(pitches[0], 0.0) << "the pitch method must have run on the transform";
        Matrix out(2, QVector<double>(width, 0.0));
        v.block(shared, frames, out, true);
        EXPECT_EQ(out, expected) << v.name;
    }
}
