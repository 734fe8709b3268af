/*
 * Checks the mel helpers and the triangular filter bank built from them. Hz and mel conversions
 * feed `melFrequencies`, whose points pass through `frequencyToBin` to become the filter edges of
 * `createSpectralAnalyzer`. `filterBankEnergies` is then compared against a slow DFT weighted by
 * those same filters. The tests also pin which inputs leave the outputs untouched.
 */
#include "engine/mel.h"
#include "engine/spectralanalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace {

const double pi = 3.14159265358979323846;
const double inf = std::numeric_limits<double>::infinity();

// Bin indices of a filter's start, peak and end, from three consecutive mel points.
struct Edges { int left; int centre; int right; };

// Zero outside [left, right], 1 at the centre, linear on both flanks.
void expectTriangle(const QVector<double> &w, Edges e, const char *what)
{
    for (int i = 0; i < w.size(); ++i) {
        double expected = 0;
        if (i >= e.left && i <= e.centre)
            expected = e.left == e.centre ? 1.0 : double(i - e.left) / (e.centre - e.left);
        else if (i > e.centre && i <= e.right)
            expected = double(e.right - i) / (e.right - e.centre);
        EXPECT_NEAR(w[i], expected, 1e-12) << what << " bin " << i;
    }
}

// Magnitudes of the frame's DFT over n points, zero-padding past its length, for bins 0 .. n / 2.
QVector<double> directMagnitudes(const QVector<double> &frame, int n)
{
    QVector<double> m(n / 2 + 1, 0.0);
    for (int k = 0; k < m.size(); ++k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < frame.size(); ++j)
            sum += frame[j] * std::polar(1.0, -2 * pi * j * k / n);
        m[k] = std::abs(sum);
    }
    return m;
}

} // namespace

TEST(Mel, ScaleConversions)
{
    // 700 Hz maps to 1127 ln 2, and 0 Hz to 0 mel.
    EXPECT_DOUBLE_EQ(hzToMel(700), 1127 * std::log(2.0));
    EXPECT_DOUBLE_EQ(hzToMel(0), 0.0);
    for (double f : {0.0, 100.0, 1000.0, 4000.0, 22050.0})
        EXPECT_NEAR(melToHz(hzToMel(f)), f, 1e-9 * (1 + f));
}

TEST(Mel, FrequencyToBinUsesTwiceTheBins)
{
    // The bin is f / rate * 2 * bins. 4000 / 8000 * 514 = 257, one past the last bin of 257.
    EXPECT_EQ(frequencyToBin(4000, 8000, 257), 257);
    EXPECT_EQ(frequencyToBin(0, 8000, 257), 0);
    // 44.196 * 514 / 8000 = 2.84, truncated to 2.
    EXPECT_EQ(frequencyToBin(44.196f, 8000, 257), 2);
    EXPECT_EQ(frequencyToBin(1000, 0, 257), 0);
}

TEST(Mel, FrequenciesAtWholeMelSteps)
{
    QVector<double> v(32, 0.0);
    melFrequencies(v, 8000);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_NEAR(v[1], 44.196, 1e-3);
    EXPECT_NEAR(v[2], 91.183, 1e-3);
    EXPECT_NEAR(v[3], 141.136, 1e-3);
    // The points sit 69 mel apart, so 31 steps reach 2139 mel, just under 4000 Hz.
    EXPECT_NEAR(v[31], 3999.685, 1e-3);
    EXPECT_DOUBLE_EQ(v[1], 700 * (std::exp(69 / 1127.0) - 1));
    for (int i = 1; i < v.size(); ++i)
        EXPECT_GT(v[i], v[i - 1]);
}

TEST(Mel, FewerThanTwoPointsAreLeftAlone)
{
    QVector<double> one(1, 5.0);
    melFrequencies(one, 8000);
    EXPECT_EQ(one, QVector<double>(1, 5.0));
    QVector<double> none;
    melFrequencies(none, 8000);
    EXPECT_TRUE(none.isEmpty());
}

TEST(MelFilterBank, EdgesAtEightKilohertz)
{
    const SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    ASSERT_EQ(sa.filterBank.size(), 30);
    // Filter j spans mel points j, j + 1 and j + 2, so 30 filters use 32 points. For filter 0,
    // 91.183 Hz * 514 / 8000 = 5.86 gives the right edge 5.
    expectTriangle(sa.filterBank[0], {0, 2, 5}, "filter 0");
    expectTriangle(sa.filterBank[1], {2, 5, 9}, "filter 1");
    expectTriangle(sa.filterBank[2], {5, 9, 12}, "filter 2");
    expectTriangle(sa.filterBank[3], {9, 12, 16}, "filter 3");
    expectTriangle(sa.filterBank[29], {221, 238, 256}, "filter 29");

    const QVector<double> first = sa.filterBank[0];
    // Bin 1 rises halfway to the peak at bin 2. Bin 3 falls to (5 - 3) / 3.
    EXPECT_EQ(first.mid(0, 6), QVector<double>({0, 0.5, 1, 2.0 / 3, 1.0 / 3, 0}));

    // With 10 filters the mel steps widen, so the edges spread apart.
    const SpectralAnalyzer ten = createSpectralAnalyzer(8000, 512, 13, 15, 10);
    expectTriangle(ten.filterBank[0], {0, 8, 18}, "10 filters, filter 0");
    expectTriangle(ten.filterBank[9], {168, 208, 256}, "10 filters, filter 9");
}

TEST(MelFilterBank, CoincidingLeftEdgeAndCentreWeighOne)
{
    struct Case { int rate; int fftSize; };
    // In these configurations the first two mel points fall in the same bin.
    for (const Case c : {Case{44100, 512}, Case{8000, 160}}) {
        SpectralAnalyzer sa = createSpectralAnalyzer(c.rate, c.fftSize, 13, 15, 30);
        const QVector<double> &w = sa.filterBank[0];
        EXPECT_EQ(w[0], 1.0) << c.rate << "/" << c.fftSize;
        for (const QVector<double> &row : sa.filterBank) {
            for (double v : row)
                EXPECT_TRUE(std::isfinite(v));
        }

        // A frame of half the transform size, padded by the transform.
        QVector<double> frame(c.fftSize / 2, 0.0);
        for (int i = 0; i < frame.size(); ++i)
            frame[i] = std::sin(0.3 * i) + 0.5;
        QVector<double> out(30, 0.0);
        filterBankEnergies(sa, frame, out, true);
        for (double v : out)
            EXPECT_FALSE(std::isnan(v));
    }
    const SpectralAnalyzer sa = createSpectralAnalyzer(44100, 512, 13, 15, 30);
    expectTriangle(sa.filterBank[0], {0, 0, 2}, "44.1 kHz filter 0");
}

TEST(MelFilterBank, EnergiesAreWeightedMagnitudesHighestFirst)
{
    const int n = 512;
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, n, 13, 15, 30);
    QVector<double> frame(320);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = std::sin(2 * pi * 440 * i / 8000.0) + 0.3 * std::sin(2 * pi * 2500 * i / 8000.0);
    const QVector<double> m = directMagnitudes(frame, n);

    QVector<double> db(30, 0.0), linear(30, 0.0);
    filterBankEnergies(sa, frame, db, true);
    filterBankEnergies(sa, frame, linear, false);
    for (int j = 0; j < 30; ++j) {
        double sum = 0;
        for (int i = 0; i < sa.bins; ++i)
            sum += sa.filterBank[j][i] * m[i];
        // Outputs run in reverse filter order. The dB value is 20 log10 of the weighted magnitude
        // sum, and the linear value is its square.
        EXPECT_NEAR(db[29 - j], 20 * std::log10(sum), 1e-9) << "filter " << j;
        EXPECT_NEAR(linear[29 - j], sum * sum, 1e-9 * sum * sum) << "filter " << j;
    }
}

TEST(MelFilterBank, SilenceAndRefusals)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    // The output is pre-filled with 5 so that any write shows.
    QVector<double> out(30, 5.0);
    filterBankEnergies(sa, QVector<double>(320, 0.0), out, true);
    EXPECT_EQ(out, QVector<double>(30, -inf));
    filterBankEnergies(sa, QVector<double>(320, 0.0), out, false);
    EXPECT_EQ(out, QVector<double>(30, 0.0));

    const QVector<double> frame(320, 0.25);
    // Outputs longer, shorter or empty against the 30 filters are left unwritten.
    for (int size : {29, 31, 0}) {
        QVector<double> wrong(size, 5.0);
        filterBankEnergies(sa, frame, wrong, true);
        EXPECT_EQ(wrong, QVector<double>(size, 5.0)) << size;
    }

    // A frame the transform refuses leaves out as it was.
    QVector<double> kept(30, 5.0);
    // 513 samples exceed the 512-point transform.
    filterBankEnergies(sa, QVector<double>(513, 0.25), kept, true);
    EXPECT_EQ(kept, QVector<double>(30, 5.0));
}

TEST(MelFilterBank, DesignLeavesMisshapenBanksAlone)
{
    QVector<QVector<double>> bank(3, QVector<double>(10, 0.0));
    // One row shorter than the others.
    bank[2].resize(9);
    const QVector<QVector<double>> start = bank;
    designMelWeights(bank, 8000, 10);
    EXPECT_EQ(bank, start);
}
