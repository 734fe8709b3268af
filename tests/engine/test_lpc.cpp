/*
 * Checks the linear-prediction routines against hand-worked frames and edge cases. autocorrelation
 * fills single-precision lags from a frame. levinsonDurbin turns those lags into predictor
 * coefficients a (a[0] = 1), reflection coefficients k and a returned residual error, and lpc
 * produces the same coefficients and error directly from a frame. lpcCepstrum and lpcToCepstrum
 * turn coefficients into cepstral values, and lpcEnvelope and cepstralEnvelope draw spectral
 * envelopes through a SpectralAnalyzer whose bins for an fftSize of 16 number 9. Throughout, a bad
 * order or a wrongly sized output leaves the output untouched, which the tests check by
 * pre-filling with sentinels such as 7 or 42.
 */
#include "engine/lpc.h"
#include "engine/spectralanalyzer.h"
#include "engine/windows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

namespace {

const double pi = 3.14159265358979323846;
const double inf = std::numeric_limits<double>::infinity();

// The tolerance scales with |expected|, so an expected value of 0 demands an exact match.
void expectRelative(double actual, double expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

// True when the value survives a round trip through float, that is, when it is exactly
// representable in single precision.
bool isSingle(double value)
{
    return double(float(value)) == value;
}

// A 120 Hz pulse train with every harmonic below 8 kHz, through three
// resonators, at 16 kHz: a synthetic vowel /a/.
QVector<double> syntheticVowel(int samples)
{
    const int rate = 16000;
    const double f0 = 120;
    QVector<double> x(samples, 0.0);
    // Harmonics h * 120 Hz below the 8 kHz Nyquist limit: h runs from 1 to 66, since 66 * 120 =
    // 7920 and 67 * 120 = 8040.
    for (int h = 1; h * f0 < rate / 2; ++h) {
        for (int n = 0; n < samples; ++n)
            x[n] += std::cos(2 * pi * h * f0 * n / rate);
    }
    const double formants[3] = {700, 1220, 2600};
    const double bandwidths[3] = {90, 110, 160};
    for (int f = 0; f < 3; ++f) {
        // Two-pole resonator: the pole radius r = exp(-pi * bandwidth / rate) sets the bandwidth
        // and the angle 2 pi F / rate sets the centre. Each output is y[n] = x[n] + 2 r cos(angle)
        // y[n-1] - r^2 y[n-2].
        const double r = std::exp(-pi * bandwidths[f] / rate);
        const double b1 = 2 * r * std::cos(2 * pi * formants[f] / rate);
        const double b2 = -r * r;
        double y1 = 0, y2 = 0;
        for (int n = 0; n < samples; ++n) {
            const double y = x[n] + b1 * y1 + b2 * y2;
            y2 = y1;
            y1 = y;
            x[n] = y;
        }
    }
    // Normalizes the filtered signal to a peak magnitude of 1.
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    for (double &v : x)
        v /= peak;
    return x;
}

QVector<double> localPeaksHz(const QVector<double> &envelope, int rate, int fftSize)
{
    QVector<double> peaks;
    for (int i = 1; i + 1 < envelope.size(); ++i) {
        // The rise on the left is strict and the one on the right is not, so a flat top of equal
        // bins is reported once, at its first bin. Bin i maps to i * rate / fftSize Hz.
        if (envelope[i] > envelope[i - 1] && envelope[i] >= envelope[i + 1])
            peaks.append(double(i) * rate / fftSize);
    }
    return peaks;
}

} // namespace

TEST(Lpc, AutocorrelationRoundsToSingleAndZeroesShortLags)
{
    float r[5] = {9, 9, 9, 9, 9};
    // r0 = 1 + 4 + 9 = 14, r1 = 1*2 + 2*3 = 8, r2 = 1*3 = 3. Lags 3 and 4 reach past the frame and
    // are overwritten with 0, not left at 9.
    autocorrelation({1, 2, 3}, r, 5);
    EXPECT_EQ(r[0], 14.0f);
    EXPECT_EQ(r[1], 8.0f);
    EXPECT_EQ(r[2], 3.0f);
    EXPECT_EQ(r[3], 0.0f);
    EXPECT_EQ(r[4], 0.0f);

    // 0.1 * 0.1 is rounded to single before it is summed.
    float one[1] = {0};
    autocorrelation({0.1}, one, 1);
    EXPECT_EQ(one[0], float(0.1 * 0.1));

    float untouched[2] = {5, 5};
    // A count of 0 or a null output writes nothing.
    autocorrelation({1, 2}, untouched, 0);
    autocorrelation({1, 2}, nullptr, 2);
    EXPECT_EQ(untouched[0], 5.0f);
}

TEST(Lpc, AutocorrelationSumsInExtendedPrecision)
{
    // 1 + 1000 * 1e-8: a single-precision running sum would lose every small
    // product against the 1, the extended sum keeps them until the end.
    QVector<double> frame(1001, 1e-4);
    frame[0] = 1;
    float r[1] = {0};
    autocorrelation(frame, r, 1);
    long double sum = 1;
    for (int i = 1; i < frame.size(); ++i)
        sum += float(1e-4 * 1e-4);
    EXPECT_EQ(r[0], float(sum));
    EXPECT_GT(r[0], 1.0f);
}

TEST(Lpc, ErrorUsesTheUnroundedReflectionCoefficient)
{
    // kappa = 2/3 is stored rounded to single, but the error is updated with
    // the exact value: 3 (1 - 4/9) = 5/3.
    const float r[2] = {3, 2};
    double a[2] = {0, 0};
    float k[2] = {0, 0};
    // a[1] takes the negated, rounded kappa. The final check shows that the rounded kappa would
    // give a different double error.
    const double e = levinsonDurbin(1, r, a, k);
    EXPECT_EQ(a[1], -double(float(2.0L / 3.0L)));
    const long double kappa = 2.0L / 3.0L;
    EXPECT_DOUBLE_EQ(e, double(3.0L * (1 - kappa * kappa)));
    const double singleKappa = float(kappa);
    EXPECT_NE(e, 3.0 * (1 - singleKappa * singleKappa));
}

TEST(Lpc, WorkedFirstOrderFrame)
{
    QVector<double> a(2, 7.0);
    double e = 0;
    // r0 = 1.25, r1 = 0.5 and kappa = 0.4, so a = (1, -0.4) and e = 1.25 * (1 - 0.16) = 1.05. a[0]
    // is written as 1 over the pre-filled 7.
    lpc({1, 0.5}, 1, a, e);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], double(-0.4f));
    expectRelative(e, 1.05);

    QVector<double> c(4, 7.0);
    // Cepstral values from a = (1, -0.4): c1 = 0.4, c2 = 0.4 * 0.4 / 2 = 0.08, c3 = (2/3) * 0.08 *
    // 0.4 = 0.32 / 15. c[0] is 0, and every value is single precision.
    lpcCepstrum({1, 0.5}, 1, 4, c);
    EXPECT_EQ(c[0], 0.0);
    expectRelative(c[1], 0.4);
    expectRelative(c[2], 0.08);
    expectRelative(c[3], 0.32 / 15);
    for (double v : c)
        EXPECT_TRUE(isSingle(v)) << v;
}

TEST(Lpc, WorkedSecondOrderFrame)
{
    float r[3] = {0, 0, 0};
    // r = (30, 20, 11) from 1+4+9+16, 1*2+2*3+3*4 and 1*3+2*4; a lag of 3 is asked for and filled
    // completely.
    autocorrelation({1, 2, 3, 4}, r, 3);
    EXPECT_EQ(r[0], 30.0f);
    EXPECT_EQ(r[1], 20.0f);
    EXPECT_EQ(r[2], 11.0f);

    QVector<double> a(3, 0.0);
    double e = 0;
    // Step 1: kappa = 20/30 and e = 30 (1 - 4/9) = 50/3. Step 2: kappa = (11 - (2/3) 20) / (50/3)
    // = -0.14, giving a1 = -(2/3)(1 + 0.14) = -0.76, a2 = 0.14 and e = (50/3)(1 - 0.0196) = 16.34.
    lpc({1, 2, 3, 4}, 2, a, e);
    EXPECT_EQ(a[0], 1.0);
    expectRelative(a[1], -0.76);
    expectRelative(a[2], 0.14);
    expectRelative(e, 16.34);
    EXPECT_TRUE(isSingle(a[1]));
    EXPECT_TRUE(isSingle(a[2]));
}

TEST(Lpc, ReflectionCoefficientsAreNegatedSteps)
{
    const float r[3] = {30, 20, 11};
    double a[3] = {0, 0, 0};
    float k[3] = {5, 5, 5};
    // k holds each step's kappa negated: the steps 2/3 and -0.14 of the frame above give k =
    // (-2/3, 0.14).
    levinsonDurbin(2, r, a, k);
    EXPECT_EQ(k[0], -float(20.0L / 30.0L));
    expectRelative(k[1], 0.14);
}

TEST(Lpc, CoefficientsOfARealFrameAreSinglePrecision)
{
    // A fixed seed keeps the noise frame reproducible. Order 20 over 320 samples checks that every
    // coefficient, a[0] included, is single precision.
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, 0.3);
    QVector<double> frame(320);
    for (double &v : frame)
        v = noise(gen);
    QVector<double> a(21, 0.0);
    double e = 0;
    lpc(frame, 20, a, e);
    EXPECT_GT(e, 0);
    for (double v : a)
        EXPECT_TRUE(isSingle(v)) << v;
}

TEST(Lpc, ImpulseGivesFlatFilter)
{
    QVector<double> impulse(16, 0.0);
    impulse[0] = 1;
    QVector<double> a(5, 3.0);
    double e = 0;
    // Only r0 = 1 is nonzero, so every kappa is 0, giving a flat predictor and error r0 = 1. The
    // cepstrum of that predictor is all zeros.
    lpc(impulse, 4, a, e);
    EXPECT_EQ(a, QVector<double>({1, 0, 0, 0, 0}));
    EXPECT_EQ(e, 1.0);

    QVector<double> c(6, 3.0);
    lpcCepstrum(impulse, 4, 6, c);
    EXPECT_EQ(c, QVector<double>(6, 0.0));
}

TEST(Lpc, SilenceGivesFlatFilterAndNoError)
{
    // r[0] = 0: a = (1, 0, ..., 0), never 0 / 0 further on.
    QVector<double> a(4, 3.0);
    double e = 5;
    // The error becomes 0, replacing the preset 5, and the cepstrum is zero as well.
    lpc(QVector<double>(32, 0.0), 3, a, e);
    EXPECT_EQ(a, QVector<double>({1, 0, 0, 0}));
    EXPECT_EQ(e, 0.0);

    QVector<double> c(5, 3.0);
    lpcCepstrum(QVector<double>(32, 0.0), 3, 5, c);
    EXPECT_EQ(c, QVector<double>(5, 0.0));
}

TEST(Lpc, OrderZeroAndBadOrders)
{
    QVector<double> a(1, 0.0);
    double e = 9;
    // Order 0 needs only a[0], set to 1, and reports an error of 0 rather than r0.
    lpc({1, 0.5}, 0, a, e);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(e, 0.0);

    // Negative orders and coefficient vectors too short are refused.
    QVector<double> shortA(2, 7.0);
    e = 9;
    // Order 2 needs three coefficients but shortA holds two, so neither a nor e changes; the
    // negative order is refused the same way.
    lpc({1, 0.5, 0.25}, 2, shortA, e);
    lpc({1, 0.5, 0.25}, -1, shortA, e);
    EXPECT_EQ(shortA, QVector<double>(2, 7.0));
    EXPECT_EQ(e, 9.0);

    const float r[2] = {1, 0.5f};
    double raw[2] = {7, 7};
    float k[2] = {7, 7};
    // A negative order returns 0 and leaves a untouched.
    EXPECT_EQ(levinsonDurbin(-1, r, raw, k), 0.0);
    EXPECT_EQ(raw[0], 7.0);

    QVector<double> c(3, 7.0);
    // Each call is refused: a negative order, c shorter than the 4 values asked for (twice), and a
    // single coefficient for an order of 3.
    lpcCepstrum({1, 0.5}, -2, 3, c);
    lpcCepstrum({1, 0.5}, 1, 4, c);
    lpcToCepstrum({1, -0.4}, 1, c, 4);
    lpcToCepstrum({1}, 3, c, 3);
    EXPECT_EQ(c, QVector<double>(3, 7.0));
}

TEST(Lpc, SingularAutocorrelationKeepsAStableFilter)
{
    // |kappa| = 1 cannot come from a real frame, only from rounding; the
    // recursion stops there instead of driving the error to 0 and dividing.
    const float r[3] = {2, 2, 2};
    double a[3] = {7, 7, 7};
    float k[3] = {7, 7, 7};
    // r = (2, 2, 2) gives kappa = 2/2 = 1 at step 1. The recursion stops there, with the error
    // still r0 = 2 and a flat predictor.
    const double e = levinsonDurbin(2, r, a, k);
    EXPECT_EQ(e, 2.0);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[2], 0.0);
}

TEST(Lpc, OrdersBeyondFiftyUseTheirOwnStorage)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> noise(-1, 1);
    QVector<double> frame(1024);
    for (double &v : frame)
        v = noise(gen);
    // Order 120 over 1024 uniform noise samples, with 130 cepstral values, checks that a large
    // order still gives finite coefficients and cepstrum.
    const int p = 120;
    QVector<double> a(p + 1, 0.0);
    double e = 0;
    lpc(frame, p, a, e);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_GT(e, 0.0);
    for (double v : a)
        EXPECT_TRUE(std::isfinite(v));

    QVector<double> c(p + 10, 0.0);
    lpcCepstrum(frame, p, p + 10, c);
    for (double v : c)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(LpcEnvelope, WorkedFirstOrderEnvelope)
{
    // fftSize 8 gives 5 bins from 0 Hz to Nyquist. With a = (1, -0.4) and e = 1.05, |A| is 0.6 at
    // 0 Hz and 1.4 at Nyquist, so 20 log10(1.05 / |A|) gives 4.861 and -2.499 dB.
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 8, 1, 4, 2);
    QVector<double> out(5, 0.0);
    lpcEnvelope(sa, {1, 0.5}, out, true);
    expectRelative(out[0], 20 * std::log10(1.05 / 0.6));
    expectRelative(out[4], 20 * std::log10(1.05 / 1.4));
    EXPECT_NEAR(out[0], 4.861, 5e-4);
    EXPECT_NEAR(out[4], -2.499, 5e-4);

    // Linear form: the squared ratio with the gain E itself, not its root.
    lpcEnvelope(sa, {1, 0.5}, out, false);
    expectRelative(out[0], (1.05 / 0.6) * (1.05 / 0.6));
    expectRelative(out[4], (1.05 / 1.4) * (1.05 / 1.4));
}

TEST(LpcEnvelope, ImpulseIsZeroDecibels)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 64, 10, 12, 10);
    QVector<double> impulse(40, 0.0);
    impulse[0] = 1;
    QVector<double> out(sa.bins, 5.0);
    // An impulse gives a = (1, 0, ...) and e = 1, so both envelopes are exactly 0 dB in every bin.
    lpcEnvelope(sa, impulse, out, true);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    cepstralEnvelope(sa, impulse, out, true);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
}

TEST(LpcEnvelope, SilenceGivesNoNotANumber)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    const QVector<double> silence(320, 0.0);
    QVector<double> out(sa.bins, 5.0);
    // Zero error gives -infinity in dB and 0 in linear form. The zero cepstrum gives 0 dB and a
    // linear exp(0) = 1, so no NaN appears.
    lpcEnvelope(sa, silence, out, true);
    for (double v : out)
        EXPECT_EQ(v, -inf);
    lpcEnvelope(sa, silence, out, false);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    cepstralEnvelope(sa, silence, out, true);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    cepstralEnvelope(sa, silence, out, false);
    for (double v : out)
        EXPECT_EQ(v, 1.0);
}

TEST(LpcEnvelope, OrderZeroIsMinusInfinity)
{
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 16, 0, 4, 2);
    QVector<double> out(sa.bins, 5.0);
    // An LPC order of 0 reports zero error, which the dB form turns into -infinity at every bin.
    lpcEnvelope(sa, {1, 0.5, 0.25}, out, true);
    for (double v : out)
        EXPECT_EQ(v, -inf);
}

TEST(LpcEnvelope, CepstralEnvelopeIsScaledCosineSum)
{
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0, 0.3);
    QVector<double> frame(200);
    for (double &v : frame)
        v = noise(gen);
    const int n = 256;
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, n, 12, 15, 20);
    QVector<double> c(15, 0.0);
    lpcCepstrum(frame, 12, 15, c);

    QVector<double> db(sa.bins, 0.0), linear(sa.bins, 0.0);
    cepstralEnvelope(sa, frame, db, true);
    cepstralEnvelope(sa, frame, linear, false);
    for (int i = 0; i < sa.bins; ++i) {
        double sum = 0;
        // Reference sum over m from 1 to cepstrumOrder - 1, leaving out c[0]. The dB form is 20 /
        // ln 10 times the sum, which is 20 log10 of the linear form exp(sum).
        for (int m = 1; m < 15; ++m)
            sum += c[m] * std::cos(2 * pi * m * i / n);
        EXPECT_NEAR(db[i], 20 / std::log(10.0) * sum, 1e-9) << i;
        EXPECT_NEAR(linear[i], std::exp(sum), 1e-9 * std::exp(sum)) << i;
    }
}

TEST(LpcEnvelope, WritesNothingUnlessSizesAndOrdersFit)
{
    const QVector<double> frame = {1, 0.5, 0.25, -0.5};
    struct Case { int fftSize; int lpcOrder; int cepstrumOrder; int outSize; };
    const Case cases[] = {
        {16, 4, 6, 8},   // out one short
        {16, 4, 6, 10},  // out one long
        {16, -1, 6, 9},  // negative LPC order
        {16, 9, 6, 9},   // order + 1 beyond bins
        {16, INT_MAX, 6, 9}, // order + 1 would overflow
        {16, 4, 10, 9},  // cepstrum longer than bins (cepstral only)
        {16, 4, -3, 9},  // negative cepstrum order (cepstral only)
        {0, 4, 6, 1},    // no transform
    };
    for (const Case &c : cases) {
        SpectralAnalyzer sa = createSpectralAnalyzer(8000, c.fftSize, c.lpcOrder, c.cepstrumOrder, 4);
        QVector<double> out(c.outSize, 42.0);
        cepstralEnvelope(sa, frame, out, true);
        EXPECT_EQ(out, QVector<double>(c.outSize, 42.0)) << c.fftSize << " " << c.lpcOrder << " " << c.cepstrumOrder;
        // The cepstrum-order cases concern cepstralEnvelope only, so lpcEnvelope is checked just
        // for cases whose cepstrum order lies in 1 to 9.
        if (c.cepstrumOrder >= 1 && c.cepstrumOrder <= 9) {
            lpcEnvelope(sa, frame, out, true);
            EXPECT_EQ(out, QVector<double>(c.outSize, 42.0)) << c.fftSize << " " << c.lpcOrder;
        }
    }
}

TEST(LpcEnvelope, TransformTailIsClearedBeforeEachEnvelope)
{
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 0.3);
    QVector<double> frame(300);
    for (double &v : frame)
        v = noise(gen);

    SpectralAnalyzer clean = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    QVector<double> lpcRef(clean.bins), cepRef(clean.bins);
    lpcEnvelope(clean, frame, lpcRef, true);
    cepstralEnvelope(clean, frame, cepRef, true);

    // Another user of the transform (a cepstrum pitch method, a longer frame)
    // left values behind the bins that the envelopes hand over.
    SpectralAnalyzer used = createSpectralAnalyzer(8000, 512, 13, 15, 30);
    QVector<double> lpcOut(used.bins), cepOut(used.bins);
    // Different junk fills the whole transform input before each envelope, yet the outputs must
    // equal those of a fresh analyzer exactly.
    for (int i = 0; i < used.fftSize; ++i)
        used.fft.input[i] = 1.0 + i;
    lpcEnvelope(used, frame, lpcOut, true);
    for (int i = 0; i < used.fftSize; ++i)
        used.fft.input[i] = -3.0;
    cepstralEnvelope(used, frame, cepOut, true);
    EXPECT_EQ(lpcOut, lpcRef);
    EXPECT_EQ(cepOut, cepRef);
}

TEST(LpcEnvelope, SyntheticVowelFormants)
{
    const int rate = 16000;
    const int n = 640; // 40 ms
    const QVector<double> vowel = syntheticVowel(4000);
    // A 40 ms frame taken from sample 2000 of the 4000-sample signal, under a Hamming window.
    QVector<double> frame = vowel.mid(2000, n);
    applyWindow(createWindow(n, Hamming), frame);

    const int fftSize = 1024;
    // Order 18 over 1024 points puts bins 15.625 Hz apart. Each formant needs an envelope peak
    // within 8 % of it: 56, 97.6 and 208 Hz.
    SpectralAnalyzer sa = createSpectralAnalyzer(rate, fftSize, 18, 15, 30);
    QVector<double> envelope(sa.bins, 0.0);
    lpcEnvelope(sa, frame, envelope, true);
    const QVector<double> peaks = localPeaksHz(envelope, rate, fftSize);
    ASSERT_FALSE(peaks.isEmpty());
    for (double formant : {700.0, 1220.0, 2600.0}) {
        double nearest = peaks[0];
        for (double p : peaks) {
            if (std::fabs(p - formant) < std::fabs(nearest - formant))
                nearest = p;
        }
        EXPECT_LT(std::fabs(nearest - formant), 0.08 * formant)
            << "formant " << formant << " nearest envelope peak " << nearest;
    }
}

// Orders whose count p + 1 does not fit an int, and orders beyond the frame
// for the routines that size their own storage by the order: nothing is
// written and nothing overflows.
TEST(Lpc, OrderGuardsDoNotOverflow)
{
    const QVector<double> frame = {1, 0.5, 0.25, -0.5};
    QVector<double> a(4, 7.0);
    double e = 7;
    // INT_MAX + 1 coefficients cannot be counted in an int, so a and e keep their 7s.
    lpc(frame, INT_MAX, a, e);
    EXPECT_EQ(a, QVector<double>(4, 7.0));
    EXPECT_EQ(e, 7.0);

    QVector<double> c(4, 7.0);
    lpcToCepstrum(a, INT_MAX, c, 4);
    EXPECT_EQ(c, QVector<double>(4, 7.0));
    // Order 5 exceeds the 4-sample frame and is refused just like the two overflowing orders.
    for (int p : {INT_MAX, INT_MAX - 1, 5}) {
        lpcCepstrum(frame, p, 4, c);
        EXPECT_EQ(c, QVector<double>(4, 7.0)) << p;
    }
    // An order equal to the frame's length is still a model.
    lpcCepstrum(frame, 4, 4, c);
    EXPECT_EQ(c[0], 0.0);

    float r[2] = {1, 0.5f};
    double raw[2] = {7, 7};
    float k[2] = {7, 7};
    // With an overflowing order, neither a nor k is written and 0 is returned.
    EXPECT_EQ(levinsonDurbin(INT_MAX, r, raw, k), 0.0);
    EXPECT_EQ(raw[0], 7.0);
    EXPECT_EQ(k[0], 7.0f);

    // The cepstral envelope refuses an order beyond the frame rather than
    // draw a flat line; the LPC envelope sizes by the bins and runs.
    SpectralAnalyzer sa = createSpectralAnalyzer(8000, 16, 5, 6, 4);
    QVector<double> out(9, 42.0);
    cepstralEnvelope(sa, frame, out, true);
    EXPECT_EQ(out, QVector<double>(9, 42.0));
    lpcEnvelope(sa, frame, out, true);
    EXPECT_NE(out, QVector<double>(9, 42.0));
}
