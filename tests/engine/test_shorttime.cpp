#include "engine/shorttime.h"
#include "engine/vectors.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShortTime, ZeroCrossingRate)
{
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
        double out = -1;
        zeroCrossingRate(c.x, out);
        EXPECT_DOUBLE_EQ(out, c.rate) << QVector<double>(c.x).size();
    }
    double empty = 0;
    zeroCrossingRate({}, empty);
    EXPECT_TRUE(std::isnan(empty));
}

TEST(ShortTime, MeanSquareAndEnergy)
{
    double ms = 0, db = 0;
    meanSquare({0.5, 0.5, 0.5, 0.5}, ms);
    energyDb({0.5, 0.5, 0.5, 0.5}, db);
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
    EXPECT_FALSE(isVoiced({}));
    EXPECT_FALSE(isVoiced({1}));
    EXPECT_FALSE(isVoiced(QVector<double>(320, 0.0)));
    EXPECT_FALSE(isVoiced({1, -1, 1, -1, 1, -1}));

    // A windowed low sine is voiced, a windowed high one is not: the ratio is
    // the normalised lag-1 autocorrelation, cos(2 pi f / fs) for a sine.
    const QVector<double> w = createWindow(320, Hamming);
    for (double f : {200.0, 1000.0, 3000.0}) {
        QVector<double> x(320);
        for (int i = 0; i < 320; ++i)
            x[i] = 0.5 * std::sin(2 * M_PI * f * i / 8000.0) * w[i];
        EXPECT_EQ(isVoiced(x), std::cos(2 * M_PI * f / 8000.0) > 0.5) << f;
    }

    // The factor is the sum of x[i-1]^2, not the last sample squared: a frame
    // ending in a small sample is not pushed over the threshold.
    const QVector<double> weak = {1, 0.2, 1, 0.2, 1, 0.001};
    EXPECT_FALSE(isVoiced(weak));
    // A ramp towards zero: exactly 0 at the end is no infinite ratio.
    EXPECT_TRUE(isVoiced({1, 0.9, 0.8, 0.7, 0.6, 0.0}));
    EXPECT_FALSE(isVoiced({1, -0.9, 0.8, -0.7, 0.6, 0.0}));
    // Tiny amplitudes give the same decision: the product of the two sums
    // would underflow and make any positive S2 an infinite ratio.
    QVector<double> tiny = weak;
    for (double &v : tiny)
        v *= 1e-150;
    EXPECT_FALSE(isVoiced(tiny));
    EXPECT_TRUE(isVoiced({1e-150, 1e-150, 1e-150, 1e-150}));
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

    QVector<double> three = {9, 9, 9};
    energiesDb(frames, three);
    zeroCrossingRates(frames, three);
    meanSquares(frames, three);
    EXPECT_EQ(three, QVector<double>(3, 9.0));

    QVector<double> none;
    energiesDb({}, none);
    EXPECT_TRUE(none.isEmpty());
}
