/*
 * Checks the two counting helpers: exactProductCount turns a rate and a duration into a sample
 * count, and exactQuotientCount turns a span and a step into a frame count. The tables pin which
 * decimal times come out one short. A time whose stored double lies just under its decimal value
 * gives one sample fewer; for example, 8000 × 0.03 yields 239, not 240.
 */
#include "engine/counts.h"

#include <gtest/gtest.h>

#include <QVector>

TEST(Counts, ExactProductTable)
{
    struct Case { int rate; double time; int expected; };
    const Case cases[] = {
        {8000, 0.04, 320},   {8000, 0.03, 239},   {8000, 0.015, 119},
        {8000, 0.01, 80},    {44100, 0.04, 1764}, {44100, 0.02, 882},
        {44100, 0.03, 1322}, {22050, 0.06, 1322}, {22050, 0.04, 882},
        {22050, 0.02, 441},  {48000, 0.04, 1920}, {48000, 0.035, 1680},
        {11025, 0.03, 330},  {16000, 0.045, 719}, {0, 0.03, 0},
        // The frame buffer's worked configurations.
        {8000, 0.02, 160},   {8000, 0.1, 800},    {8000, 0.005, 40},
        {16000, 0.04, 640},  {16000, 0.02, 320},  {48000, 0.02, 960},
        {48000, 0.1, 4800},  {48000, 0.005, 240},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exactProductCount(c.rate, c.time), c.expected) << c.rate << " x " << c.time;
}

TEST(Counts, AtElevenKiloHertzNoMultipleOfFiveMillisecondsFallsShort)
{
    for (int k = 1; k <= 20; ++k) {
        const double t = k * 0.005;
        const double naive = 11025.0 * t;
        // At 11025 Hz the plain double product, truncated, agrees with the helper for each of the
        // twenty times.
        EXPECT_EQ(exactProductCount(11025, t), int(naive)) << t;
    }
}

TEST(Counts, ExactQuotient)
{
    struct Case { double num; double den; int expected; };
    const Case cases[] = {
        {0.04, 0.005, 8}, {0.04, 0.01, 4}, {0.04, 0.015, 2}, {0.04, 0.02, 2},
        {0.04, 0.025, 1}, {0.04, 0.04, 1}, {5, 0.02, 249},   {10, 0.005, 1999},
        {1, 0, 0},        {1, -0.5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exactQuotientCount(c.num, c.den), c.expected) << c.num << " / " << c.den;
}

// Every multiple of 5 ms up to 0.1 s, written as the decimal literal a
// setting would hold, at the rates the recorder offers. Only the listed
// times fall one below the decimal product.
TEST(Counts, MultiplesOfFiveMillisecondsAtEveryRate)
{
    const double times[20] = {0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.045, 0.05,
                              0.055, 0.06, 0.065, 0.07, 0.075, 0.08, 0.085, 0.09, 0.095, 0.1};
    struct Rate { int rate; QVector<int> short5ms; };
    const QVector<int> common = {3, 6, 9, 12, 15, 18};
    const Rate rates[] = {
        {8000, common}, {16000, common}, {32000, common}, {48000, common}, {96000, common},
        {44100, {6, 12, 18}}, {22050, {12}}, {11025, {}},
    };
    for (const Rate &r : rates) {
        for (int k = 1; k <= 20; ++k) {
            // Integer arithmetic gives the exact sample count of k × 5 ms; for example, 8000 × 3 /
            // 200 = 120.
            const int decimal = r.rate * k / 200; // integer part of the decimal product
            // Only the listed multiples take one off the exact count; at 11025 Hz none does.
            const int expected = decimal - (r.short5ms.contains(k) ? 1 : 0);
            EXPECT_EQ(exactProductCount(r.rate, times[k - 1]), expected)
                << r.rate << " x " << times[k - 1];
        }
    }
}
