#include "app/curvesmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SmoothCurve, KnownCurves)
{
    struct Case { QVector<double> in; QVector<double> out; };
    const double a = 3, b = -8;
    const Case cases[] = {
        {{}, {}},
        {{10}, {170 / 35.0}},
        {{a, b}, {(17 * a + 12 * b) / 35, (12 * a + 17 * b) / 35}},
        {{1, 2, 3}, {32 / 35.0, 82 / 35.0, 72 / 35.0}},
        {{0, 0, 35, 0, 0}, {-3, 12, 17, 12, -3}},
        // A flat curve keeps its value inside and dips at the ends.
        {{7, 7, 7, 7, 7, 7}, {182 / 35.0, 266 / 35.0, 7, 7, 266 / 35.0, 182 / 35.0}},
    };
    for (const Case &c : cases) {
        const QVector<double> y = smoothCurve(c.in);
        ASSERT_EQ(y.size(), c.out.size());
        for (int i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], c.out[i], 1e-12) << "length " << c.in.size() << " at " << i;
    }
}

TEST(SmoothCurve, ImpulseInsideALongCurve)
{
    QVector<double> x(9, 0.0);
    x[4] = 35;
    EXPECT_EQ(smoothCurve(x), QVector<double>({0, 0, -3, 12, 17, 12, -3, 0, 0}));
}

namespace {

const double kGap = std::numeric_limits<double>::quiet_NaN();

// Equal values, with NaN equal to NaN: the gaps must be where they are.
void expectCurve(const QVector<double> &y, const QVector<double> &expected)
{
    ASSERT_EQ(y.size(), expected.size());
    for (int i = 0; i < y.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(y[i])) << "no gap at " << i << ": " << y[i];
        else
            EXPECT_NEAR(y[i], expected[i], 1e-9) << "at " << i;
    }
}

} // namespace

// Unvoiced frames (0, negative, not finite) are gaps; each voiced run is
// smoothed on its own, only where the five points lie inside it; the ends
// of a run and a run shorter than five keep the pitch heard.
TEST(SmoothVoicedRuns, GapsBetweenRunsSmoothedOnTheirOwn)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QVector<double> pitch = {0,   100, 110, 0,   200, 210, 190, 220, 180, 200, 0,
                                   kGap, 300, 310, 320, 330, 340, -5, 150, inf, 0};
    const QVector<double> expected = {kGap, 100, 110, kGap, 200, 210, 7250 / 35.0, 6950 / 35.0, 180, 200, kGap,
                                      kGap, 300, 310, 320, 330, 340, kGap, 150,  kGap, kGap};
    expectCurve(smoothVoicedRuns(pitch), expected);
    expectCurve(smoothVoicedRuns({}), {});
    expectCurve(smoothVoicedRuns({0, 0, 0}), {kGap, kGap, kGap});
}

// A steady vowel between pauses is drawn at its pitch from its first frame
// to its last: no rise from 0, no fall towards it, no dip at the newest.
TEST(SmoothVoicedRuns, ASteadyRunKeepsItsPitchToItsEnds)
{
    for (int length : {1, 2, 4, 5, 6, 30}) {
        SCOPED_TRACE(length);
        QVector<double> pitch(3, 0.0);
        pitch += QVector<double>(length, 150.0);
        QVector<double> expected(3, kGap);
        expected += QVector<double>(length, 150.0);
        expectCurve(smoothVoicedRuns(pitch), expected);
        pitch += QVector<double>(2, 0.0);
        expected += QVector<double>(2, kGap);
        expectCurve(smoothVoicedRuns(pitch), expected);
    }
}

// Inside a long voiced run the smoothing is the five-point one.
TEST(SmoothVoicedRuns, InsideARunItIsTheFivePointSmoothing)
{
    QVector<double> pitch;
    for (int i = 0; i < 40; ++i)
        pitch << 150 + 20 * std::sin(i * 0.7) + (i % 3) * 4;
    const QVector<double> shown = smoothVoicedRuns(pitch);
    const QVector<double> smoothed = smoothCurve(pitch);
    ASSERT_EQ(shown.size(), pitch.size());
    for (int i = 0; i < pitch.size(); ++i) {
        const bool inside = i >= 2 && i < pitch.size() - 2;
        EXPECT_DOUBLE_EQ(shown[i], inside ? smoothed[i] : pitch[i]) << i;
    }
}
