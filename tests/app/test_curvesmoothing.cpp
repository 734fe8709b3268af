#include "app/curvesmoothing.h"

#include <gtest/gtest.h>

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
