/*
 * Checks FftTransform, the planned real transform behind fftRealPart and fftMagnitude, and its
 * place inside SpectralAnalyzer. A transform owns its buffers and plan, so it can be moved but not
 * copied, and a move leaves the source inert. A size of zero or less, destroyFftTransform or a
 * move gives an inert transform whose calls write nothing. A call zero-pads shorter input up to
 * the transform size and writes bins 0 to bins - 1. It leaves the output as it was when the input
 * is longer than the size or the output is not bins long. Results are compared with a direct DFT
 * sum.
 */
#include "engine/fft.h"
#include "engine/spectralanalyzer.h"
#include "engine/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <type_traits>
#include <utility>

// Both the transform and the analyser that holds one are move-only, and their moves must not
// throw.
static_assert(!std::is_copy_constructible<FftTransform>::value, "plans must not be copied");
static_assert(!std::is_copy_assignable<FftTransform>::value, "plans must not be copied");
static_assert(std::is_nothrow_move_constructible<FftTransform>::value, "");
static_assert(!std::is_copy_constructible<SpectralAnalyzer>::value, "");
static_assert(!std::is_copy_assignable<SpectralAnalyzer>::value, "");
static_assert(std::is_nothrow_move_constructible<SpectralAnalyzer>::value, "");
static_assert(std::is_nothrow_move_assignable<SpectralAnalyzer>::value, "");

namespace {

// Bin k of the n-point DFT, the sum of x[j] e^(-2πijk/n). Input shorter than n acts as zero-padded
// because the missing terms add nothing.
std::complex<double> directBin(const QVector<double> &x, int n, int k)
{
    std::complex<double> sum = 0;
    for (int j = 0; j < x.size(); ++j)
        sum += x[j] * std::polar(1.0, -2.0 * M_PI * double(j) * double(k) / double(n));
    return sum;
}

} // namespace

TEST(Fft, CreationSizes)
{
    // A 512-point transform has 257 bins, and both buffers start at zero.
    const FftTransform f = createFftTransform(512, 257);
    EXPECT_EQ(f.size, 512);
    EXPECT_EQ(f.bins, 257);
    ASSERT_TRUE(f.isValid());
    for (int i = 0; i < 512; ++i) {
        EXPECT_EQ(f.input[i], 0.0);
        EXPECT_EQ(f.output[i], 0.0);
    }
    // The bin count is the size's n / 2 + 1 with integer division, so 513 also gives 257.
    EXPECT_EQ(createFftTransform(513, 257).bins, 257);
    // A wrong bin count from the caller cannot make the plan overrun.
    EXPECT_EQ(createFftTransform(8, 100).bins, 5);
    // A request for too few bins is corrected too: asking for 2 at size 8 still gives 5.
    EXPECT_EQ(createFftTransform(8, 2).bins, 5);
}

TEST(Fft, WorkedEights)
{
    FftTransform f = createFftTransform(8, 5);
    QVector<double> re = createVector(5, 0);
    QVector<double> mag = createVector(5, 0);

    // Eight ones put everything in bin 0, which equals their sum of 8; every other bin is 0.
    fftRealPart(f, QVector<double>(8, 1.0), re);
    fftMagnitude(f, QVector<double>(8, 1.0), mag);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(re[k], k == 0 ? 8.0 : 0.0, 1e-12) << k;
        EXPECT_NEAR(mag[k], k == 0 ? 8.0 : 0.0, 1e-12) << k;
    }

    // An alternating sign is the highest frequency, so bin 4 = n / 2 gets 8.
    const QVector<double> alternating = {1, -1, 1, -1, 1, -1, 1, -1};
    fftRealPart(f, alternating, re);
    fftMagnitude(f, alternating, mag);
    EXPECT_NEAR(re[4], 8.0, 1e-12);
    EXPECT_NEAR(mag[4], 8.0, 1e-12);

    // The real part keeps the sign (-8), while the magnitude does not (8).
    fftRealPart(f, QVector<double>(8, -1.0), re);
    fftMagnitude(f, QVector<double>(8, -1.0), mag);
    EXPECT_NEAR(re[0], -8.0, 1e-12);
    EXPECT_NEAR(mag[0], 8.0, 1e-12);
}

TEST(Fft, MatchesDirectDftWithZeroPadding)
{
    // The sizes 15 and 100 are not powers of two, and n - 3 input values leave a zero-padded tail
    // at each size.
    for (int n : {8, 15, 64, 100}) {
        FftTransform f = createFftTransform(n, n / 2 + 1);
        QVector<double> x;
        for (int j = 0; j < n - 3; ++j)
            x.append(std::sin(0.37 * j) + 0.1 * j);
        QVector<double> re = createVector(f.bins, 0);
        QVector<double> mag = createVector(f.bins, 0);
        fftRealPart(f, x, re);
        fftMagnitude(f, x, mag);
        for (int k = 0; k < f.bins; ++k) {
            const std::complex<double> d = directBin(x, n, k);
            EXPECT_NEAR(re[k], d.real(), 1e-9) << n << " bin " << k;
            EXPECT_NEAR(mag[k], std::abs(d), 1e-9) << n << " bin " << k;
        }
    }
}

TEST(Fft, SizeMismatchesChangeNothing)
{
    FftTransform f = createFftTransform(8, 5);
    QVector<double> out = {7, 7, 7, 7, 7};
    // Nine values into an 8-point transform are rejected, so both outputs keep their 7s.
    fftMagnitude(f, QVector<double>(9, 1.0), out);
    EXPECT_EQ(out, QVector<double>(5, 7.0));
    fftRealPart(f, QVector<double>(9, 1.0), out);
    EXPECT_EQ(out, QVector<double>(5, 7.0));

    QVector<double> shortOut = {7, 7, 7, 7};
    fftMagnitude(f, QVector<double>(8, 1.0), shortOut);
    // An output of 4 where 5 bins are due is left alone.
    EXPECT_EQ(shortOut, QVector<double>(4, 7.0));

    // Three values into eight are zero-padded: a step of three ones.
    fftRealPart(f, {1, 1, 1}, out);
    EXPECT_NEAR(out[0], 3.0, 1e-12);
    // Bin 4 of three ones is 1 - 1 + 1 = 1.
    EXPECT_NEAR(out[4], 1.0, 1e-12);
}

TEST(Fft, InputTailIsZeroedOnEveryCall)
{
    FftTransform f = createFftTransform(8, 5);
    QVector<double> out = createVector(5, 0);
    // The first call fills the input with 5s. Without clearing, the second call's bin 0 would be 3
    // + 5 × 5 = 28 instead of 3.
    fftRealPart(f, QVector<double>(8, 5.0), out);
    fftRealPart(f, {1, 1, 1}, out);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(f.input[i], 0.0) << i;
    EXPECT_NEAR(out[0], 3.0, 1e-12);
}

TEST(Fft, InertTransforms)
{
    for (int n : {0, -4}) {
        // Size 0 asks for 1 bin and size -4 asks for -1, and both come out with 0 bins and null
        // buffers.
        FftTransform f = createFftTransform(n, n / 2 + 1);
        EXPECT_FALSE(f.isValid());
        EXPECT_EQ(f.size, 0);
        EXPECT_EQ(f.bins, 0);
        EXPECT_EQ(f.input, nullptr);
        EXPECT_EQ(f.spectrum, nullptr);
        QVector<double> out;
        fftMagnitude(f, {}, out);
        fftRealPart(f, {}, out);
        EXPECT_TRUE(out.isEmpty());
        QVector<double> one = {3};
        // An inert transform leaves even a non-empty output untouched.
        fftMagnitude(f, {}, one);
        EXPECT_EQ(one, QVector<double>({3}));
    }
}

TEST(Fft, MoveKeepsStorageAndPlans)
{
    FftTransform a = createFftTransform(16, 9);
    // The input pointer is recorded so the test can show that the move hands over the same buffer.
    double *storage = a.input;
    FftTransform b = std::move(a);
    EXPECT_EQ(b.input, storage);
    // The source loses its buffer and becomes invalid.
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(a.input, nullptr);

    // Move assignment releases the target's own transform first (ASan
    // reports a leak or double free otherwise).
    FftTransform c = createFftTransform(32, 17);
    c = std::move(b);
    EXPECT_EQ(c.size, 16);
    EXPECT_EQ(c.input, storage);

    QVector<double> out = createVector(9, 0);
    fftMagnitude(c, QVector<double>(16, 1.0), out);
    // Sixteen ones give bin 0 = 16 through the moved plan.
    EXPECT_NEAR(out[0], 16.0, 1e-12);

    // A moved-from transform is inert, not dangling.
    QVector<double> untouched = createVector(9, 4);
    fftMagnitude(b, QVector<double>(16, 1.0), untouched);
    EXPECT_EQ(untouched, QVector<double>(9, 4.0));
}

TEST(Fft, DestroyLeavesAnInertTransform)
{
    FftTransform f = createFftTransform(8, 5);
    destroyFftTransform(f);
    EXPECT_FALSE(f.isValid());
    QVector<double> out = createVector(5, 2);
    fftMagnitude(f, QVector<double>(8, 1.0), out);
    EXPECT_EQ(out, QVector<double>(5, 2.0));
    destroyFftTransform(f); // twice is harmless
}

// An analyser assembled field by field, so that only its move is under test.
TEST(SpectralAnalyzerRecord, MovesItsTransformWithoutCopying)
{
    SpectralAnalyzer a;
    a.sampleRate = 8000;
    a.fftSize = 512;
    a.bins = 257;
    a.filterCount = 2;
    a.filterBank = createMatrix(2, 257, 0);
    a.fft = createFftTransform(512, 257);
    double *storage = a.fft.input;

    SpectralAnalyzer held;
    // Move assignment into a default analyser keeps the transform's buffer and its size and bins,
    // which still match the analyser's own fields.
    held = std::move(a);
    EXPECT_EQ(held.fft.input, storage);
    EXPECT_EQ(held.fft.size, held.fftSize);
    EXPECT_EQ(held.fft.bins, held.bins);
    EXPECT_EQ(held.filterBank.size(), 2);

    QVector<double> out = createVector(257, 0);
    // 320 ones into a 512-point transform are zero-padded, so bin 0 is 320.
    fftMagnitude(held.fft, QVector<double>(320, 1.0), out);
    EXPECT_NEAR(out[0], 320.0, 1e-9);
}
