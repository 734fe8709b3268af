#include "engine/pitch.h"
#include "engine/pitchpeaks.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using pitchpeaks::Peak;
using pitchpeaks::refinePeak;

namespace {

// A band-limited curve with its maximum, 1, at `top` between samples.
enum Shape {
    Cosine,    // cos(2 pi (x - top) / period)
    Sinc,      // sinc((x - top) / period): band-limited to the rate over 2 period
    Harmonics, // six harmonics of a period, 1 / h each, over their sum
};

double shapeAt(Shape shape, double period, double top, double x)
{
    const double u = (x - top) / period;
    switch (shape) {
    case Cosine:
        return std::cos(2 * M_PI * u);
    case Sinc:
        return u == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    case Harmonics: {
        double sum = 0, norm = 0;
        for (int h = 1; h <= 6; ++h) {
            sum += std::cos(2 * M_PI * h * u) / h;
            norm += 1.0 / h;
        }
        return sum / norm;
    }
    }
    return 0;
}

// The curve over lo .. hi inside a buffer whose other values are NaN: a
// refinement that reads past its bounds returns NaN.
struct Curve {
    std::vector<double> values;
    const double *c() const { return values.data() + 2; }
};

Curve sampled(Shape shape, double period, double top, int lo, int hi, double scale = 1.0)
{
    Curve curve;
    curve.values.assign(size_t(hi + 5), std::numeric_limits<double>::quiet_NaN());
    for (int i = lo; i <= hi; ++i)
        curve.values[size_t(i + 2)] = scale * shapeAt(shape, period, top, i);
    return curve;
}

// The whole lag of the sampled maximum next to `top`.
int sampledPeak(const double *c, double top)
{
    const int below = int(std::floor(top));
    return c[below] >= c[below + 1] ? below : below + 1;
}

// The vertex of the parabola through the peak and its neighbours, as the
// estimator placed peaks before.
Peak parabola(const double *c, int k)
{
    const double a = c[k - 1], b = c[k], d = c[k + 1];
    const double shift = 0.5 * (a - d) / (a - 2 * b + d);
    return {k, k + shift, b - 0.25 * (a - d) * shift};
}

} // namespace

// Sharp peaks between samples, far from the curve's ends: the interpolation
// finds the true maximum to a hundred-thousandth of a lag and of the height
// (the window's ripple), where the parabola through the three samples
// misses by hundredths.
TEST(PitchPeaks, BandLimitedPeakFoundBetweenSamples)
{
    struct Case { Shape shape; double period; double offset; };
    const Case cases[] = {
        {Cosine, 4.0, 0.5},    {Cosine, 4.0, 0.23},   {Cosine, 6.5, 0.37},  {Cosine, 3.0, 0.11},
        {Sinc, 1.3, 0.5},      {Sinc, 1.6, 0.29},     {Sinc, 2.5, 0.43},    {Harmonics, 13.5, 0.5},
        {Harmonics, 13.45, 0.45}, {Harmonics, 27.0, 0.31}, {Harmonics, 20.2, 0.2},
    };
    const int lo = 0, hi = 400;
    for (const Case &c : cases) {
        const double top = 200 + c.offset;
        const Curve curve = sampled(c.shape, c.period, top, lo, hi);
        const int k = sampledPeak(curve.c(), top);
        const Peak p = refinePeak(curve.c(), lo, hi, k);
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", period " << c.period
                                        << ", top " << top);
        EXPECT_EQ(p.at, k);
        EXPECT_NEAR(p.lag, top, 1e-5);
        EXPECT_NEAR(p.strength, 1.0, 3e-5);
        const Peak q = parabola(curve.c(), k);
        EXPECT_GT(std::fabs(q.lag - top) + std::fabs(q.strength - 1.0), 0.01);
    }
}

// Near either end of the curve the kernel has fewer taps; it never reads
// past the bounds (NaN there), and with the peak's neighbours alone it is the
// parabola's vertex.
TEST(PitchPeaks, FewerTapsNearTheEnds)
{
    struct Case { int lo; int hi; double top; double within; };
    const Case cases[] = {
        // The shortest kernels, two and three taps a side.
        {10, 60, 12.4, 0.03}, {10, 60, 57.6, 0.03}, {10, 60, 13.3, 0.05},
        // A few more, and a whole depth on one side only.
        {0, 300, 8.3, 3e-3},  {0, 300, 291.7, 3e-3}, {0, 300, 35.45, 3e-5},
    };
    for (const Case &c : cases) {
        const Curve curve = sampled(Cosine, 8.0, c.top, c.lo, c.hi);
        const int k = sampledPeak(curve.c(), c.top);
        const Peak p = refinePeak(curve.c(), c.lo, c.hi, k);
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi << ", top " << c.top);
        ASSERT_TRUE(std::isfinite(p.lag) && std::isfinite(p.strength));
        EXPECT_NEAR(p.lag, c.top, c.within);
        EXPECT_NEAR(p.strength, 1.0, c.within);
    }
    // Only the neighbours readable, on either side: the parabola's vertex.
    for (double top : {11.3, 10.8}) {
        const Curve low = sampled(Cosine, 8.0, top, 10, 60);
        const Peak p = refinePeak(low.c(), 10, 60, 11);
        const Peak q = parabola(low.c(), 11);
        EXPECT_DOUBLE_EQ(p.lag, q.lag) << top;
        EXPECT_DOUBLE_EQ(p.strength, q.strength) << top;
        const Curve high = sampled(Cosine, 8.0, 59 - (top - 11), 10, 60);
        const Peak r = refinePeak(high.c(), 10, 60, 59);
        const Peak s = parabola(high.c(), 59);
        EXPECT_DOUBLE_EQ(r.lag, s.lag) << top;
        EXPECT_DOUBLE_EQ(r.strength, s.strength) << top;
    }
}

// Where the three samples bend no way down, there is no vertex: the whole
// lag and its value, whatever the curve further out.
TEST(PitchPeaks, NoBendKeepsTheWholeLag)
{
    struct Case { const char *what; double before; double at; double after; };
    const Case cases[] = {
        {"flat", 0.75, 0.75, 0.75},
        {"straight rise", 0.25, 0.5, 0.75},
        {"bend up", 0.5, 0.5, 0.75},
    };
    for (const Case &c : cases) {
        std::vector<double> curve(101);
        for (int i = 0; i <= 100; ++i)
            curve[size_t(i)] = 0.3 * std::cos(0.9 * i);
        curve[49] = c.before;
        curve[50] = c.at;
        curve[51] = c.after;
        const Peak p = refinePeak(curve.data(), 0, 100, 50);
        EXPECT_EQ(p.at, 50) << c.what;
        EXPECT_EQ(p.lag, 50.0) << c.what;
        EXPECT_EQ(p.strength, c.at) << c.what;
    }
}

// A height above 1 is reflected to its inverse, after the interpolation.
TEST(PitchPeaks, OvershootIsReflected)
{
    const Curve curve = sampled(Cosine, 5.0, 100.4, 0, 200, 1.25);
    const Peak p = refinePeak(curve.c(), 0, 200, 100);
    EXPECT_NEAR(p.lag, 100.4, 1e-5);
    EXPECT_NEAR(p.strength, 0.8, 3e-5);
}

namespace {

// 40 ms at 8 kHz of six cosine harmonics of f0, 1 / h each, from `start`
// seconds on, under a Hamming window.
QVector<double> sixHarmonics(double f0, double start)
{
    const int n = 320, rate = 8000;
    const QVector<double> w = createWindow(n, Hamming);
    QVector<double> x(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = start + double(i) / rate;
        for (int h = 1; h <= 6; ++h)
            x[i] += std::cos(2 * M_PI * h * f0 * t) / h;
        x[i] *= 0.2 * w[i];
    }
    return x;
}

} // namespace

// A high voice at 8 kHz: a period of about 13.5 samples, whose peak the
// sampling splits between two lags. The parabola underrated it, so the double
// period, sampled nearer its top, won and the voice read an octave low; the
// band-limited peak keeps the octave.
TEST(PitchPeaks, HighVoiceAtLowRateKeepsItsOctave)
{
    for (int method : {Acf, Amdf}) {
        for (double f0 : {590.0, 592.5, 595.0, 597.0}) {
            PitchEstimator e = createPitchEstimator(method, 320, 8000, 75, 600, Hamming);
            setVoicingLevel(e.thresholds, -200);
            setVoicingTolerance(e.thresholds, 1.0);
            for (int frame = 0; frame < 5; ++frame) {
                const QVector<double> x = sixHarmonics(f0, 0.0123 * frame);
                double p = 0;
                method == Acf ? pitchAcf(e, x, p) : pitchAmdf(e, x, p);
                EXPECT_NEAR(1200 * std::log2(p / f0), 0.0, 5.0)
                    << "method " << method << ", " << f0 << " Hz, frame " << frame << ": " << p;
            }
        }
    }
}
