#include "engine/counts.h"

#include <gtest/gtest.h>

TEST(Counts, ExactProductTable)
{
    struct Case { int rate; double time; int expected; };
    const Case cases[] = {
        {8000, 0.04, 320},   {8000, 0.03, 239},   {8000, 0.015, 119},
        {8000, 0.01, 80},    {44100, 0.04, 1764}, {44100, 0.02, 882},
        {44100, 0.03, 1322}, {22050, 0.06, 1322}, {22050, 0.04, 882},
        {22050, 0.02, 441},  {48000, 0.04, 1920}, {48000, 0.035, 1680},
        {11025, 0.03, 330},  {16000, 0.045, 719}, {0, 0.03, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exactProductCount(c.rate, c.time), c.expected) << c.rate << " x " << c.time;
}

TEST(Counts, AtElevenKiloHertzNoMultipleOfFiveMillisecondsFallsShort)
{
    for (int k = 1; k <= 20; ++k) {
        const double t = k * 0.005;
        const double naive = 11025.0 * t;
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
