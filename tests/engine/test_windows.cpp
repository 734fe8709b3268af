/*
 * Tests createWindow, which returns one coefficient per sample for a length and a window type, and
 * applyWindow, which multiplies a frame by a window in place. Expected values come from
 * hand-worked small lengths, landmark points at length 320, and the single-coefficient case.
 * Unknown types give zeros and non-positive lengths give an empty vector.
 */
#include "engine/vectors.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Windows, SmallWindowsByType)
{
    // The Flat type is a constant 0.5, not 1.
    EXPECT_EQ(createWindow(4, Flat), QVector<double>({0.5, 0.5, 0.5, 0.5}));

    const QVector<double> hamming = createWindow(4, Hamming);
    // 0.54 - 0.46 cos(2 pi i / 4) gives 0.08, 0.54, 1.0 and 0.54: the divisor is N, not N - 1,
    // which would give 0.77 at i = 1.
    const double expected[4] = {0.08, 0.54, 1.0, 0.54};
    ASSERT_EQ(hamming.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(hamming[i], expected[i], 1e-12) << i;

    EXPECT_EQ(createWindow(4, 9), QVector<double>(4, 0.0));
    EXPECT_EQ(createWindow(4, -1), QVector<double>(4, 0.0));
    EXPECT_TRUE(createWindow(0, Hamming).isEmpty());
    EXPECT_TRUE(createWindow(-5, Hann).isEmpty());
}

TEST(Windows, ShapesAtThreeHundredTwenty)
{
    const int n = 320;
    const QVector<double> hamming = createWindow(n, Hamming);
    EXPECT_NEAR(hamming[0], 0.08, 1e-15);
    // Index 160 is N / 2, where the periodic cosine reaches -1 and the coefficient reaches 1.
    EXPECT_NEAR(hamming[160], 1.0, 1e-15);
    // Periodic: the last coefficient is not the first one again.
    EXPECT_GT(hamming[n - 1], hamming[0]);

    const QVector<double> hannAlt = createWindow(n, HannAlt);
    const QVector<double> hann = createWindow(n, Hann);
    // HannAlt starts at 0, peaks at 1 in the middle, and must agree with Hann everywhere within
    // 1e-15.
    EXPECT_EQ(hannAlt[0], 0.0);
    EXPECT_NEAR(hannAlt[160], 1.0, 1e-15);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(hann[i], hannAlt[i], 1e-15) << i;

    const QVector<double> blackman = createWindow(n, Blackman);
    // Zero at both ends, so Blackman is symmetric rather than periodic.
    EXPECT_NEAR(blackman[0], 0.0, 1e-15);
    EXPECT_NEAR(blackman[n - 1], 0.0, 1e-15);

    const QVector<double> harris = createWindow(n, BlackmanHarris);
    // At i = 0 every cosine is 1, leaving the alternating sum of the four constants.
    EXPECT_NEAR(harris[0], 0.35875 - 0.48829 + 0.14128 - 0.01168, 1e-15);

    const QVector<double> gauss = createWindow(n, Gauss);
    // Both edges sit at m = ±2 on the exp(-m² / 2) curve that the length-5 case below traces.
    EXPECT_NEAR(gauss[0], std::exp(-2.0), 1e-14);
    EXPECT_NEAR(gauss[n - 1], std::exp(-2.0), 1e-14);

    const QVector<double> welch = createWindow(n, Welch);
    // The ratio (2i - N) / (N + 1) is -320 / 321 at i = 0 and 0 at i = 160, so Welch is 1 minus
    // its square.
    EXPECT_DOUBLE_EQ(welch[0], 1.0 - (320.0 / 321.0) * (320.0 / 321.0));
    EXPECT_EQ(welch[160], 1.0);

    const QVector<double> tri = createWindow(n, Triangular);
    // Triangular is 1 minus the absolute value of the same ratio.
    EXPECT_DOUBLE_EQ(tri[0], 1.0 - 320.0 / 321.0);
    EXPECT_EQ(tri[160], 1.0);

    // The symmetric windows mirror about their middle.
    for (const QVector<double> &w : {blackman, harris, gauss})
        for (int i = 0; i < n / 2; ++i)
            EXPECT_NEAR(w[i], w[n - 1 - i], 1e-12) << i;
}

TEST(Windows, LengthOneIsFinite)
{
    // Length 1 is where a divisor of N - 1 becomes zero, so every type from Flat to Triangular
    // must still give one finite value.
    for (int type = Flat; type <= Triangular; ++type) {
        const QVector<double> w = createWindow(1, type);
        ASSERT_EQ(w.size(), 1) << type;
        EXPECT_TRUE(std::isfinite(w[0])) << type;
    }
    // These three types must give exactly 1 at length one.
    EXPECT_EQ(createWindow(1, Blackman), QVector<double>({1.0}));
    EXPECT_EQ(createWindow(1, BlackmanHarris), QVector<double>({1.0}));
    EXPECT_EQ(createWindow(1, Gauss), QVector<double>({1.0}));
}

TEST(Windows, ApplyWindow)
{
    QVector<double> frame = {2, 2, 2, 2, 2};
    // Only the first three samples are scaled (2 × 0.5, 2 × 1, 2 × 0.25); the last two stay 2.
    applyWindow({0.5, 1.0, 0.25}, frame);
    EXPECT_EQ(frame, QVector<double>({1, 2, 0.5, 2, 2}));

    // An empty window changes nothing.
    applyWindow({}, frame);
    EXPECT_EQ(frame, QVector<double>({1, 2, 0.5, 2, 2}));

    // A frame shorter than the window is left as it was.
    QVector<double> shortFrame = {3, 3};
    applyWindow({0.5, 0.5, 0.5}, shortFrame);
    EXPECT_EQ(shortFrame, QVector<double>({3, 3}));
}

// Interior coefficients worked by hand, where the cosine terms do not all
// collapse to 1 as they do at i = 0: a swapped constant or divisor shows.
TEST(Windows, InteriorCoefficientsByType)
{
    struct Case { int type; int n; QVector<double> expected; };
    const Case cases[] = {
        {Hamming, 4, {0.08, 0.54, 1.0, 0.54}},
        {Hann, 4, {0.0, 0.5, 1.0, 0.5}},
        {HannAlt, 4, {0.0, 0.5, 1.0, 0.5}},
        // Divisor N - 1 = 4: cos(pi / 2) = 0, cos(pi) = -1, cos(3 pi / 2) = 0.
        {Blackman, 5, {0.0, 0.34, 1.0, 0.34, 0.0}},
        {BlackmanHarris, 5, {0.00006, 0.21747, 1.0, 0.21747, 0.00006}},
        // m = -2, -1, 0, 1, 2.
        {Gauss, 5, {std::exp(-2.0), std::exp(-0.5), 1.0, std::exp(-0.5), std::exp(-2.0)}},
        // (2i - N) / (N + 1) = -0.8, -0.4, 0, 0.4.
        {Welch, 4, {0.36, 0.84, 1.0, 0.84}},
        {Triangular, 4, {0.2, 0.6, 1.0, 0.6}},
    };
    // For example BlackmanHarris at N = 5, i = 1 has cosines 0, -1 and 0, leaving 0.35875 -
    // 0.14128 = 0.21747.
    for (const Case &c : cases) {
        const QVector<double> w = createWindow(c.n, c.type);
        ASSERT_EQ(w.size(), c.n) << c.type;
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(w[i], c.expected[i], 1e-12) << "type " << c.type << ", i " << i;
    }
}
