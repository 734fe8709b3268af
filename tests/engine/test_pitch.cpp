#include "engine/counts.h"
#include "engine/fft.h"
#include "engine/framebuffer.h"
#include "engine/pitch.h"
#include "engine/pitchcurves.h"
#include "engine/pitchpeaks.h"
#include "engine/shorttime.h"
#include "engine/vectors.h"
#include "engine/windows.h"
#include "tests/support/synthvoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

QVector<double> windowedSine(int n, int rate, double f, double amplitude, int type = Hamming)
{
    const QVector<double> w = createWindow(n, type);
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2 * M_PI * f * i / rate) * w[i];
    return x;
}

// Cosine harmonics of f0 up to `band` Hz, of amplitude 1 / h^tilt, starting
// `start` seconds into the train, under a Hamming window.
QVector<double> pulseTrain(int n, int rate, double f0, double band, double start = 0.0,
                           double tilt = 0.0)
{
    const int harmonics = int(band / f0);
    QVector<double> x(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = start + double(i) / rate;
        for (int h = 1; h <= harmonics; ++h)
            x[i] += std::cos(2 * M_PI * h * f0 * t) / std::pow(h, tilt);
    }
    const QVector<double> w = createWindow(n, Hamming);
    for (int i = 0; i < n; ++i)
        x[i] *= 0.5 / harmonics * w[i];
    return x;
}

double cents(double pitch, double f)
{
    return 1200.0 * std::log2(pitch / f);
}

// A frame of zeros with the pulse {1, 2, 1} starting at each position:
// its lag sums are small integers, so equal sums are exactly equal.
QVector<double> pulses(int n, std::initializer_list<int> at)
{
    QVector<double> x(n, 0.0);
    for (int p : at) {
        x[p] += 1;
        x[p + 1] += 2;
        x[p + 2] += 1;
    }
    return x;
}

// The frames of these tests are cut by a Hamming window, as the chain's.
PitchEstimator estimator(int method, int frameSize, int rate, int lo, int hi,
                         double level = -80, double tolerance = 0.3, int window = Hamming)
{
    PitchEstimator e = createPitchEstimator(method, frameSize, rate, lo, hi, window);
    setVoicingLevel(e.thresholds, level);
    setVoicingTolerance(e.thresholds, tolerance);
    return e;
}

// The curves written out as defined, lag by lag: the frame less its mean
// under the window, and lag sums.
QVector<double> centred(const QVector<double> &x, const QVector<double> &w)
{
    double xw = 0, ww = 0;
    for (int i = 0; i < x.size(); ++i) {
        xw += x[i] * w[i];
        ww += w[i] * w[i];
    }
    QVector<double> c(x.size());
    for (int i = 0; i < x.size(); ++i)
        c[i] = x[i] - xw / ww * w[i];
    return c;
}

double lagSum(const QVector<double> &a, const QVector<double> &b, int k)
{
    const double *x = a.constData(), *y = b.constData();
    double s = 0;
    for (int i = 0; i + k < a.size(); ++i)
        s += x[i] * y[i + k];
    return s;
}

} // namespace

TEST(Pitch, Creation)
{
    const PitchEstimator e = createPitchEstimator(Acf, 320, 8000, 100, 500);
    EXPECT_EQ(e.method, int(Acf));
    EXPECT_EQ(e.sampleRate, 8000);
    EXPECT_EQ(e.frameSize, 320);
    EXPECT_EQ(e.minLag, 16);
    EXPECT_EQ(e.maxLag, 80);
    EXPECT_EQ(e.thresholds.level, 0.0);
    EXPECT_EQ(e.thresholds.tolerance, 0.0);
    EXPECT_EQ(e.work, QVector<double>(320, 0.0));

    VoicingThresholds t;
    setVoicingTolerance(t, 30 / 100.0);
    setVoicingLevel(t, -80);
    EXPECT_EQ(t.tolerance, 0.3);
    EXPECT_EQ(t.level, -80.0);
}

// Two sines: the lag grid alone gives 8000 / 40 and 8000 / 53 Hz; the
// parabola through the peak of the curve freed of the window's pull comes
// within 2 cents of the tone.
TEST(Pitch, SinesByAcfAndAmdf)
{
    struct Case { double f; double centsWithin; };
    const Case cases[] = {{200, 2}, {150, 2}};
    for (const Case &c : cases) {
        const QVector<double> x = windowedSine(320, 8000, c.f, 0.5);
        double energy = 0, rate = 0;
        energyDb(x, energy);
        zeroCrossingRate(x, rate);
        EXPECT_NEAR(energy, -13, 1.5);
        EXPECT_NEAR(rate, 2 * c.f / 8000, 0.01);

        PitchEstimator acf = estimator(Acf, 320, 8000, 100, 500);
        PitchEstimator amdf = estimator(Amdf, 320, 8000, 100, 500);
        double p1 = -1, p2 = -1;
        pitchAcf(acf, x, p1);
        pitchAmdf(amdf, x, p2);
        EXPECT_NEAR(cents(p1, c.f), 0, c.centsWithin) << c.f << " Hz: " << p1;
        EXPECT_NEAR(cents(p2, c.f), 0, c.centsWithin) << c.f << " Hz: " << p2;
        // Both curves reach lag 0 here, where a frame repeats itself: the
        // AMDF's runs a refinement's depth below the search.
        EXPECT_EQ(acf.work[0], 1.0);
        EXPECT_EQ(amdf.work[0], 1.0);
    }
}

// Pulses 53 samples apart: the pitch is the rate over the refined lag in
// double precision, 8000 / 53 = 150.94 Hz, not the integer quotient 150.
TEST(Pitch, PitchIsTheRateOverTheLag)
{
    const QVector<double> x = pulses(320, {10, 63, 116});
    for (int method : {Acf, Amdf}) {
        PitchEstimator e = estimator(method, 320, 8000, 100, 500, -200, 1.0, Flat);
        double p = 0;
        method == Acf ? pitchAcf(e, x, p) : pitchAmdf(e, x, p);
        EXPECT_NEAR(p, 8000.0 / 53, 0.05) << method;
        EXPECT_NE(p, 150.0) << method;
    }
}

// A curve that only rises or only falls across the lag range has no period
// there: a sine below the pitch floor gets no pitch rather than the range's
// edge.
TEST(Pitch, NoExtremumInsideTheRangeGivesNoPitch)
{
    struct Case { double f; };
    for (const Case c : {Case{60}, Case{70}, Case{90}}) {
        const QVector<double> x = windowedSine(320, 8000, c.f, 0.5);
        for (int method : {Acf, Amdf}) {
            PitchEstimator e = estimator(method, 320, 8000, 100, 500, -200, 1.0);
            double p = -1;
            method == Acf ? pitchAcf(e, x, p) : pitchAmdf(e, x, p);
            EXPECT_EQ(p, 0.0) << c.f << " Hz, method " << method;
        }
    }
}

namespace {

// 40 ms of a synthetic voice from `centre` - 20 ms, under a Hamming window.
QVector<double> voiceFrame(int rate, const synth::F0Track &f0,
                           const QVector<synth::Formant> &formants, double centre)
{
    synth::VoiceRecipe recipe;
    recipe.rate = rate;
    recipe.f0 = f0;
    recipe.formants = formants;
    recipe.seconds = centre + 0.05; // the frame and a little after it
    const QVector<double> x = synth::makeVoice(recipe);
    const int n = exactProductCount(rate, 0.04);
    const QVector<double> w = createWindow(n, Hamming);
    const int start = int(std::lround(centre * rate)) - n / 2;
    QVector<double> frame(n);
    for (int i = 0; i < n; ++i)
        frame[i] = x[start + i] * w[i];
    return frame;
}

// The pitch `method` gives the frame (the cepstrum with an analyser's
// transform of its own, at least 512 points); -1 where it leaves it unset.
double pitchBy(int method, PitchEstimator &e, const QVector<double> &frame)
{
    const int size = std::max(512, e.frameSize);
    FftTransform fft = createFftTransform(size, size / 2 + 1);
    double p = -1;
    if (method == Acf)
        pitchAcf(e, frame, p);
    else if (method == Amdf)
        pitchAmdf(e, frame, p);
    else
        pitchCepstrum(fft, e, frame, p);
    return p;
}

} // namespace

// A voice under the floor agrees with itself over a part of its period: a
// first formant's ringing (a back vowel at 80 and 90 Hz: about 445 Hz), or
// its strongest harmonic, the third or the second (240 or 160 Hz at 80 Hz).
// With the floor at 100 Hz its period lies past the range, and every method
// gives 0, the autocorrelation for the repeat check coming through the
// transform or as direct sums; with the floor at 70 Hz the same frame reads
// its f0.
TEST(Pitch, PeriodBeyondTheRangeGivesNoPitch)
{
    struct Case { const char *what; double f0; QVector<synth::Formant> formants; };
    const Case cases[] = {
        {"ringing back vowel", 80, synth::backVowel()},
        {"ringing back vowel", 90, synth::backVowel()},
        {"strong third harmonic", 80, {{240, 40}, {1200, 100}, {2600, 160}}},
        {"strong second harmonic", 80, {{160, 30}, {1200, 100}, {2600, 160}}},
    };
    for (int rate : {8000, 16000, 44100, 48000}) {
        for (const Case &c : cases) {
            const QVector<double> x = voiceFrame(rate, synth::steady(c.f0), c.formants, 0.5);
            for (int method : {Acf, Amdf, Cepstrum}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.what << " at " << c.f0
                                                << " Hz, method " << method);
                PitchEstimator e = estimator(method, x.size(), rate, 100, 500);
                EXPECT_EQ(pitchBy(method, e, x), 0.0);
                PitchEstimator direct = estimator(method, x.size(), rate, 100, 500);
                direct.acfFft.reset();
                EXPECT_EQ(pitchBy(method, direct, x), 0.0);
                PitchEstimator wider = estimator(method, x.size(), rate, 70, 500);
                EXPECT_NEAR(pitchBy(method, wider, x), c.f0, 0.02 * c.f0);
            }
        }
    }
}

// Inside the range the check leaves the pitch alone where a longer lag
// repeats well for other reasons. A wide vibrato (180 Hz +-50 % at 3 Hz,
// under an 80 Hz floor) agrees with itself better near twice its period
// than at the lag read where its f0 falls or rises fastest (near 105 Hz) or
// sits lowest (90 Hz, twice its period past the range), but no better than
// at that period itself. A steady voice anywhere in the range agrees with
// itself at the multiples of its period past the range's end as well as at
// the period.
TEST(Pitch, PeriodInsideTheRangeKeepsItsPitch)
{
    struct Case { const char *what; synth::F0Track f0; double centre; int floor; double within; bool steady; };
    const Case cases[] = {
        {"vibrato, falling", synth::vibrato(180, 0.5, 3), 0.22, 80, 0.06, false},
        {"vibrato, rising", synth::vibrato(180, 0.5, 3), 0.28, 80, 0.06, false},
        {"vibrato, lowest", synth::vibrato(180, 0.5, 3), 0.24, 80, 0.06, false},
        {"vibrato, lowest", synth::vibrato(180, 0.5, 3), 0.58, 80, 0.06, false},
        {"vibrato, falling", synth::vibrato(180, 0.5, 3), 0.90, 80, 0.06, false},
        {"steady 110 Hz", synth::steady(110), 0.5, 100, 0.01, true},
        {"steady 240 Hz", synth::steady(240), 0.5, 100, 0.01, true},
        {"steady 480 Hz", synth::steady(480), 0.5, 100, 0.01, true},
    };
    for (int rate : {8000, 16000, 44100, 48000}) {
        for (const Case &c : cases) {
            const QVector<double> x = voiceFrame(rate, c.f0, synth::openVowel(), c.centre);
            for (int method : {Acf, Amdf, Cepstrum}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.what << ", method " << method);
                PitchEstimator e = estimator(method, x.size(), rate, c.floor, 500);
                const double f0 = c.f0(c.centre);
                const double p = pitchBy(method, e, x);
                // Where the vibrato's f0 moves fastest (a third within the
                // frame) a lone frame repeats too little to start a voice by
                // the autocorrelation, which every method voices by; it may
                // go without, never elsewhere.
                if (c.steady || p != 0) {
                    EXPECT_NEAR(p, f0, c.within * f0);
                }
            }
        }
    }
}

namespace {

// The magnitude differences as defined, in single precision, each lag's
// terms added in increasing i: what every vector path must give to the bit.
QVector<float> directDifferences(const QVector<float> &x, const QVector<float> &w, int from, int last)
{
    QVector<float> d(last + 1, 0.0f);
    const float *a = x.constData(), *b = w.constData();
    for (int k = from; k <= last; ++k) {
        float s = 0;
        for (int i = 0; i + k < x.size(); ++i)
            s += std::fabs(a[i] * b[i + k] - a[i + k] * b[i]);
        d[k] = s;
    }
    return d;
}

// The real cepstrum as defined: the log magnitude of the frame's direct
// DFT over N points, floored 40 dB below its largest bin, and its inverse
// DFT scaled by 1 / N, at quefrencies from .. last.
QVector<double> directCepstrum(const QVector<double> &x, int size, int from, int last)
{
    QVector<double> cosines(size), sines(size);
    for (int i = 0; i < size; ++i) {
        cosines[i] = std::cos(2 * M_PI * i / size);
        sines[i] = std::sin(2 * M_PI * i / size);
    }
    const int bins = size / 2 + 1;
    QVector<double> power(bins);
    const double *cs = cosines.constData(), *sn = sines.constData(), *in = x.constData();
    for (int k = 0; k < bins; ++k) {
        double re = 0, im = 0;
        for (int i = 0, at = 0; i < x.size(); ++i, at = at + k < size ? at + k : at + k - size) {
            re += in[i] * cs[at];
            im -= in[i] * sn[at];
        }
        power[k] = re * re + im * im;
    }
    const double peak = *std::max_element(power.begin(), power.end());
    QVector<double> logMagnitude(bins);
    for (int k = 0; k < bins; ++k)
        logMagnitude[k] = 0.5 * std::log(std::max(power[k], peak * 1e-4));
    QVector<double> c(last + 1, 0.0);
    for (int q = from; q <= last; ++q) {
        const double *lm = logMagnitude.constData();
        double v = lm[0] + lm[bins - 1] * (q % 2 ? -1 : 1);
        for (int k = 1, at = q; k < bins - 1; ++k, at = at + q < size ? at + q : at + q - size)
            v += 2 * lm[k] * cs[at];
        c[q] = v / size;
    }
    return c;
}

const char *pathName(pitchcurves::VectorPath p)
{
    return p == pitchcurves::VectorPath::Avx512 ? "AVX-512" : p == pitchcurves::VectorPath::Avx2 ? "AVX2" : "baseline";
}

} // namespace

// Every lag curve the methods read is its definition, written out slowly
// lag by lag, at the frame sizes of 8, 16, 44.1 and 48 kHz with windows of
// 0.04 and 0.1 s (under two window shapes): the normalised autocorrelation
// through the transform and as direct sums; the AMDF's single-precision
// magnitude differences on every vector path this processor runs (rows
// four at a time and the rows left over, lags to a vector and those left
// over), to the bit, from several first and last lags so that every
// remainder of the four rows and of a vector's lags comes up, and the
// AMDF's strength as the estimator reads it; and the real cepstrum over the
// search.
TEST(Pitch, CurvesAreTheirDefinitions)
{
    using pitchcurves::VectorPath;
    std::vector<VectorPath> paths;
    for (VectorPath p : {VectorPath::Default, VectorPath::Avx2, VectorPath::Avx512})
        if (pitchcurves::runs(p))
            paths.push_back(p);
    std::printf("vector paths checked on this processor:");
    for (VectorPath p : paths)
        std::printf(" %s", pathName(p));
    std::printf("\n");
    struct Config { int rate; double seconds; int window; };
    const Config configs[] = {
        {8000, 0.04, Hamming}, {8000, 0.1, Hann},   {16000, 0.04, Hann},   {16000, 0.1, Hamming},
        {44100, 0.04, Hamming}, {44100, 0.1, Hann}, {48000, 0.04, Hann},   {48000, 0.1, Hamming},
    };
    for (const Config &c : configs) {
        const int n = exactProductCount(c.rate, c.seconds);
        const QVector<double> w = createWindow(n, c.window);
        // A vowel at 150 Hz under the window, with a little noise so that
        // neighbouring lags differ.
        synth::VoiceRecipe recipe;
        recipe.rate = c.rate;
        recipe.seconds = 0.2 + c.seconds;
        recipe.f0 = synth::steady(150);
        const QVector<double> voice = synth::makeVoice(recipe);
        QVector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = voice[i + c.rate / 10] * w[i];
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s, window " << c.window);

        // The frame less its mean under the window; its autocorrelation over
        // its energy, over the window's own over the window's energy.
        const QVector<double> cx = centred(x, w);
        const double energy = lagSum(cx, cx, 0), windowEnergy = lagSum(w, w, 0);
        QVector<double> acf(n / 3 + 1);
        for (int k = 0; k <= n / 3; ++k)
            acf[k] = (lagSum(cx, cx, k) / energy) / (lagSum(w, w, k) / windowEnergy);
        for (bool transform : {true, false}) {
            PitchEstimator e = estimator(Acf, n, c.rate, 75, 600, -200, 1.0, c.window);
            if (!transform)
                e.acfFft.reset();
            EXPECT_NEAR(pitchBy(Acf, e, x), 150, 1.5) << "transform " << transform;
            for (int k = 0; k <= n / 3; ++k)
                ASSERT_NEAR(e.work[k], acf[k], 1e-9) << "transform " << transform << ", lag " << k;
        }

        PitchEstimator a = estimator(Amdf, n, c.rate, 75, 600, -200, 1.0, c.window);
        EXPECT_NEAR(pitchBy(Amdf, a, x), 150, 1.5);
        const int from = std::max(a.minLag - 1 - pitchpeaks::kSincDepth, 0);
        const int last = std::min(a.maxLag, n - 1);
        const double *cp = cx.constData(), *wp = w.constData();
        for (int k = from; k <= last; ++k) {
            // The strength 1 - 2 q^2 of the differences over their bound.
            double d = 0, m = 0;
            for (int i = 0; i + k < n; ++i) {
                d += std::abs(cp[i] * wp[i + k] - cp[i + k] * wp[i]);
                m += std::abs(cp[i]) * wp[i + k] + std::abs(cp[i + k]) * wp[i];
            }
            ASSERT_NEAR(a.work[k], 1 - 2 * (d / m) * (d / m), 1e-5) << "AMDF strength, lag " << k;
        }
        QVector<float> xf(n), wf(n);
        for (int i = 0; i < n; ++i) {
            xf[i] = float(cx[i]);
            wf[i] = float(w[i]);
        }
        // Narrow spans of lags at both ends of the search: each remainder of
        // the rows left to the four-row blocks and of the lags to a vector.
        struct Span { int lo, hi; };
        std::vector<Span> spans;
        for (int shift = 0; shift < 4; ++shift) {
            spans.push_back({from + shift, from + 2 * shift + 37});
            spans.push_back({last - 2 * shift - 37, last - shift});
        }
        for (const Span &span : spans) {
            const int lo = span.lo, hi = span.hi;
            const QVector<float> direct = directDifferences(xf, wf, lo, hi);
            for (VectorPath p : paths) {
                QVector<float> d(hi + 1, 0.0f);
                pitchcurves::weightedDifferences(xf.constData(), wf.constData(), n, lo, hi, d.data(), p);
                for (int k = lo; k <= hi; ++k)
                    ASSERT_EQ(d[k], direct[k]) << pathName(p) << ", lags " << lo << " .. " << hi << ", lag " << k;
            }
        }

        PitchEstimator cep = estimator(Cepstrum, n, c.rate, 75, 600, -200, 1.0, c.window);
        FftTransform none = createFftTransform(0, 1);
        double p = -1;
        pitchCepstrum(none, cep, x, p);
        EXPECT_NEAR(p, 150, 1.5);
        ASSERT_TRUE(cep.cepstrumFft);
        const int qLast = std::min(cep.maxLag, cep.cepstrumFft->size / 2);
        const QVector<double> cepstrum = directCepstrum(x, cep.cepstrumFft->size, cep.minLag, qLast);
        for (int q = cep.minLag; q <= qLast; ++q)
            ASSERT_NEAR(cep.work[q], cepstrum[q], 1e-9) << "cepstrum, quefrency " << q;
    }
}

TEST(Pitch, Gates)
{
    const QVector<double> x = windowedSine(320, 8000, 200, 0.5);
    double energy = 0, rate = 0;
    energyDb(x, energy);
    zeroCrossingRate(x, rate);

    struct Case { const char *what; int method; double level; double tolerance; bool pitched; };
    const Case cases[] = {
        {"level 0 dB", Acf, 0, 0.3, false},
        {"tolerance 0", Acf, -80, 0, false},
        {"level equal to the energy", Acf, energy, 0.3, true},
        {"level just above", Acf, std::nextafter(energy, 0.0), 0.3, false},
        {"tolerance equal to the rate", Amdf, -80, rate, true},
        {"tolerance just below", Amdf, -80, std::nextafter(rate, 0.0), false},
    };
    for (const Case &c : cases) {
        PitchEstimator e = estimator(c.method, 320, 8000, 100, 500, c.level, c.tolerance);
        double p = -1;
        if (c.method == Acf)
            pitchAcf(e, x, p);
        else
            pitchAmdf(e, x, p);
        EXPECT_EQ(p > 0, c.pitched) << c.what;
        if (!c.pitched) {
            EXPECT_EQ(p, 0.0) << c.what;
        }
    }

    // Wrong method, wrong frame length: 0 and work untouched; silence: 0.
    PitchEstimator e = estimator(Acf, 320, 8000, 100, 500);
    double p = -1;
    pitchAmdf(e, x, p);
    EXPECT_EQ(p, 0.0);
    p = -1;
    pitchAcf(e, windowedSine(321, 8000, 200, 0.5), p);
    EXPECT_EQ(p, 0.0);
    p = -1;
    pitchAcf(e, QVector<double>(320, 0.0), p);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(e.work, QVector<double>(320, 0.0));
    // Too many crossings: a windowed 3 kHz sine is not voiced.
    pitchAcf(e, windowedSine(320, 8000, 3000, 0.5), p);
    EXPECT_EQ(p, 0.0);
}

// Equal lags search the one lag they give: a period there within the
// limits is taken, a frame whose curve has no extremum at that lag gets no
// pitch. A whole lag stands for a pitch at or above the ceiling (8000 / 130
// -> lag 61, 131.1 Hz), so limits that hold no pitch between the lag and
// the next one refuse even a period right on it.
TEST(Pitch, EqualLagsSearchTheSingleLag)
{
    const QVector<double> atLag = windowedSine(320, 8000, 128.4, 0.5, Flat);
    const QVector<double> elsewhere = windowedSine(320, 8000, 200, 0.5, Flat);
    const QVector<double> onWholeLag = pulses(320, {10, 71});
    for (int method : {Acf, Amdf}) {
        PitchEstimator e = estimator(method, 320, 8000, 127, 129, -200, 1.0, Flat);
        ASSERT_EQ(e.minLag, 62);
        ASSERT_EQ(e.maxLag, 62);
        double p = 0;
        method == Acf ? pitchAcf(e, atLag, p) : pitchAmdf(e, atLag, p);
        EXPECT_NEAR(cents(p, 128.4), 0.0, 6.0) << method << ": " << p;
        p = -1;
        method == Acf ? pitchAcf(e, elsewhere, p) : pitchAmdf(e, elsewhere, p);
        EXPECT_EQ(p, 0.0) << method;

        PitchEstimator equal = estimator(method, 320, 8000, 130, 130, -200, 1.0, Flat);
        ASSERT_EQ(equal.minLag, 61);
        ASSERT_EQ(equal.maxLag, 61);
        p = -1;
        method == Acf ? pitchAcf(equal, onWholeLag, p) : pitchAmdf(equal, onWholeLag, p);
        EXPECT_EQ(p, 0.0) << method;
    }
}

// The shortest lag searched is the ceiling's period rounded down (8000 / 600
// -> 13 samples, 615 Hz) and the parabola may place a peak half a lag
// shorter still: a refined pitch outside the range is refused, so no frame
// reads above the ceiling or under the floor, while a period just inside
// either is still found.
TEST(Pitch, NoPitchOutsideTheRange)
{
    const int lo = 75, hi = 600;
    for (int rate : {8000, 16000, 44100, 48000}) {
        const int n = int(0.04 * rate);
        for (int method : {Acf, Amdf, Cepstrum}) {
            for (double f : {70.0, 74.5, 77.0, 590.0, 597.0, 603.0, 610.0, 640.0}) {
                for (bool voice : {false, true}) {
                    PitchEstimator e = estimator(method, n, rate, lo, hi, -200, 1.0);
                    int near = 0;
                    const int frames = 10;
                    for (int i = 0; i < frames; ++i) {
                        // The tone: the series' first harmonic alone.
                        const QVector<double> x =
                            pulseTrain(n, rate, f, voice ? 0.45 * rate : f, 0.01 * i, 1.0);
                        const double p = pitchBy(method, e, x);
                        EXPECT_TRUE(p == 0.0 || (p >= lo && p <= hi))
                            << rate << " Hz, method " << method << ", " << (voice ? "voice " : "tone ")
                            << f << " Hz, frame " << i << ": " << p;
                        if (p > 0 && std::fabs(cents(p, f)) < 5)
                            ++near;
                    }
                    // Just under the ceiling: every frame of the tone keeps its pitch.
                    if (!voice && f > 580 && f < hi) {
                        EXPECT_EQ(near, frames) << rate << " Hz, method " << method << ", tone "
                                                << f << " Hz";
                    }
                }
            }
        }
    }
}

TEST(Pitch, UnusableRangesGiveZero)
{
    const QVector<double> x = windowedSine(320, 8000, 200, 0.5);
    struct Case { const char *what; int rate; int lo; int hi; };
    const Case cases[] = {
        {"minimum above maximum", 8000, 500, 100},
        {"minimum 0", 8000, 0, 500},
        {"negative minimum", 8000, -100, 500},
        {"maximum 0", 8000, 100, 0},
        {"maximum above the rate: minLag 0", 8000, 100, 9000},
        {"maxLag past the frame", 8000, 20, 500},
        {"rate 0", 0, 100, 500},
        {"negative rate", -8000, 100, 500},
    };
    for (const Case &c : cases) {
        for (int method : {Acf, Amdf, Cepstrum}) {
            PitchEstimator e = estimator(method, 320, c.rate, c.lo, c.hi);
            EXPECT_EQ(pitchBy(method, e, x), 0.0) << c.what << ", method " << method;
            EXPECT_EQ(e.work, QVector<double>(320, 0.0)) << c.what;
        }
    }
    // A range in the wrong order keeps the lags the limits give.
    const PitchEstimator reversed = createPitchEstimator(Acf, 320, 8000, 500, 100);
    EXPECT_EQ(reversed.minLag, 80);
    EXPECT_EQ(reversed.maxLag, 16);

    // An empty frame size never reads the frame.
    PitchEstimator empty = estimator(Acf, 0, 8000, 100, 500);
    double p = -1;
    pitchAcf(empty, {}, p);
    EXPECT_EQ(p, 0.0);
}

TEST(Pitch, BlockLoops)
{
    const QVector<QVector<double>> frames = {windowedSine(320, 8000, 200, 0.5),
                                             QVector<double>(320, 0.0)};
    PitchEstimator acf = estimator(Acf, 320, 8000, 100, 500);
    PitchEstimator amdf = estimator(Amdf, 320, 8000, 100, 500);
    QVector<double> out = {-1, -1};
    pitchesAcf(acf, frames, out);
    double single = 0;
    pitchAcf(acf, frames[0], single);
    EXPECT_EQ(out, QVector<double>({single, 0}));
    EXPECT_NEAR(out[0], 200, 1);
    out = {-1, -1};
    pitchesAmdf(amdf, frames, out);
    pitchAmdf(amdf, frames[0], single);
    EXPECT_EQ(out, QVector<double>({single, 0}));
    EXPECT_NEAR(out[0], 200, 1);

    QVector<double> three = {7, 7, 7};
    pitchesAcf(acf, frames, three);
    pitchesAmdf(amdf, frames, three);
    FftTransform fft = createFftTransform(512, 257);
    PitchEstimator cep = estimator(Cepstrum, 320, 8000, 100, 500);
    pitchesCepstrum(fft, cep, frames, three);
    EXPECT_EQ(three, QVector<double>(3, 7.0));
    QVector<double> none;
    pitchesAcf(acf, {}, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(Pitch, CorrectLag)
{
    const QVector<double> curve = {0, 0, 0, 0, 10, 0, 0, 0, 9, 0};
    EXPECT_EQ(correctLag(curve, 4), 8);
    EXPECT_EQ(correctLag(curve, 8), 4);
    EXPECT_EQ(correctLag(curve, 10), 10);
    EXPECT_EQ(correctLag(curve, -1), -1);
    EXPECT_EQ(correctLag({0, 0, 1, 0, 5, 0}, 4), 4);
    // No relative comparison with a value of 0 or less.
    EXPECT_EQ(correctLag(curve, 3), 3);
    EXPECT_EQ(correctLag({0, -4, -5, 0, -1}, 2), 2);
    EXPECT_EQ(correctLag({}, 0), 0);
    // Both the double and the half lag within 30 %: the double is tried first.
    EXPECT_EQ(correctLag({0, 0, 9, 0, 10, 0, 0, 0, 9, 0}, 4), 8);
    EXPECT_EQ(correctLag({0, 0, 9, 0, 10, 0, 0, 0, 6, 0}, 4), 2);
}

// The search written out slowly on a direct curve: the first best local
// extremum over minLag .. maxLag - 1, the parabola through it and its
// neighbours, and the check that the frame repeats at the lag: the sum of
// x[i] x[i + lag] is at least half the sum of their magnitudes, and stands
// that much above the lowest autocorrelation at a shorter lag.
double slowPitch(const QVector<double> &frame, const QVector<double> &curve,
                 const QVector<double> &acf, int rate, int minLag, int maxLag, bool largest)
{
    int best = -1;
    for (int k = std::max(minLag, 1); k < maxLag && k + 1 < curve.size(); ++k) {
        const bool extremum = largest ? curve[k - 1] < curve[k] && curve[k] >= curve[k + 1]
                                      : curve[k - 1] > curve[k] && curve[k] <= curve[k + 1];
        if (extremum && (best < 0 || (largest ? curve[k] > curve[best] : curve[k] < curve[best])))
            best = k;
    }
    if (best < 0)
        return 0;
    const double a = curve[best - 1], b = curve[best], c = curve[best + 1];
    const double lag = best + 0.5 * (a - c) / (a - 2 * b + c);
    const int l = int(std::lround(lag));
    double magnitude = 0;
    for (int i = 0; i + l < frame.size(); ++i)
        magnitude += std::abs(frame[i] * frame[i + l]);
    const double valley = *std::min_element(acf.begin(), acf.begin() + l + 1);
    if (acf[l] < 0.5 * magnitude || acf[l] - valley < 0.5 * magnitude)
        return 0;
    return double(rate) / lag;
}

TEST(Pitch, CepstrumFindsPulseTrains)
{
    struct Config { int rate; int fftSize; };
    const Config configs[] = {{8000, 512}, {16000, 1024}, {44100, 2048}};
    const double f0s[] = {80, 97, 120, 150, 200, 233, 300, 350, 400};
    // A flat comb up to a quarter of the rate (many crossings, so the rate
    // gate is opened), and a comb falling 6 dB per octave up to 0.45 of the
    // rate under the default gates.
    struct Train { double band; double tilt; double tolerance; };
    const Train trains[] = {{0.25, 0.0, 1.0}, {0.45, 1.0, 0.3}};
    for (const Config &c : configs) {
        const int n = c.rate / 25; // 40 ms frames
        FftTransform fft = createFftTransform(c.fftSize, c.fftSize / 2 + 1);
        for (const Train &train : trains) {
            PitchEstimator e = estimator(Cepstrum, n, c.rate, 70, 500, -80, train.tolerance);
            for (double f0 : f0s) {
                for (double start : {0.0, 0.0031}) {
                    const QVector<double> x =
                        pulseTrain(n, c.rate, f0, train.band * c.rate, start, train.tilt);
                    double p = 0;
                    pitchCepstrum(fft, e, x, p);
                    EXPECT_NEAR(p, f0, 0.03 * f0) << c.rate << " Hz, f0 " << f0 << ", start "
                                                  << start << ", tilt " << train.tilt;
                    for (int i = n; i < fft.size; ++i)
                        ASSERT_EQ(fft.input[i], 0.0) << i;
                }
            }
        }
    }
}

TEST(Pitch, CepstrumGuards)
{
    const QVector<double> x = pulseTrain(320, 8000, 200, 3600, 0.0, 1.0);
    // 512 is shorter than twice the frame: the estimator's own transform of
    // 1024 serves, and the analyser's is left alone.
    FftTransform fft = createFftTransform(512, 257);
    PitchEstimator e = estimator(Cepstrum, 320, 8000, 100, 500);
    ASSERT_TRUE(e.cepstrumFft);
    EXPECT_EQ(e.cepstrumFft->size, 1024);
    double p = -1;
    pitchCepstrum(fft, e, x, p);
    EXPECT_NEAR(p, 200, 0.5);
    for (int i = 0; i < fft.size; ++i)
        ASSERT_EQ(fft.input[i], 0.0) << i;
    // The curve is the real cepstrum over 1024 points, scaled by 1/N, of the
    // log magnitude floored 40 dB below the largest bin.
    QVector<double> logMagnitude = createVector(513, 0);
    FftTransform direct = createFftTransform(1024, 513);
    fftMagnitude(direct, x, logMagnitude);
    const double peak = *std::max_element(logMagnitude.begin(), logMagnitude.end());
    for (double &v : logMagnitude)
        v = std::log(std::max(v, peak * 1e-2));
    for (int q = 0; q < 320; ++q) {
        double c = logMagnitude[0] + logMagnitude[512] * std::cos(M_PI * q);
        for (int k = 1; k < 512; ++k)
            c += 2 * logMagnitude[k] * std::cos(2 * M_PI * k * q / 1024.0);
        ASSERT_NEAR(e.work[q], c / 1024, 1e-9) << q;
    }

    // A transform at least twice the frame is used as it is.
    FftTransform longer = createFftTransform(640, 321);
    PitchEstimator borrowing = estimator(Cepstrum, 320, 8000, 100, 500);
    p = -1;
    pitchCepstrum(longer, borrowing, x, p);
    EXPECT_NEAR(p, 200, 0.5);
    EXPECT_EQ(longer.input[0], x[0]);
    EXPECT_EQ(longer.input[319], x[319]);

    // An inert or short analyser transform: the own one serves as well.
    PitchEstimator fresh = estimator(Cepstrum, 320, 8000, 100, 500);
    FftTransform inert = createFftTransform(0, 1);
    FftTransform tooShort = createFftTransform(256, 129);
    for (FftTransform *t : {&inert, &tooShort}) {
        p = -1;
        pitchCepstrum(*t, fresh, x, p);
        EXPECT_NEAR(p, 200, 0.5) << t->size;
    }
    // No transform long enough at all, a wrong method or frame, silence: 0.
    PitchEstimator noOwn = estimator(Acf, 320, 8000, 100, 500);
    EXPECT_FALSE(noOwn.cepstrumFft);
    noOwn.method = Cepstrum;
    p = -1;
    pitchCepstrum(tooShort, noOwn, x, p);
    EXPECT_EQ(p, 0.0);
    PitchEstimator acf = estimator(Acf, 320, 8000, 100, 500);
    p = -1;
    pitchCepstrum(fft, acf, x, p);
    EXPECT_EQ(p, 0.0);
    PitchEstimator untouched = estimator(Cepstrum, 320, 8000, 100, 500);
    p = -1;
    pitchCepstrum(fft, untouched, x.mid(0, 319), p);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(untouched.work, QVector<double>(320, 0.0));
    p = -1;
    pitchCepstrum(fft, untouched, QVector<double>(320, 0.0), p);
    EXPECT_EQ(p, 0.0);

    // Copies share the scratch transform and still give the same pitch.
    PitchEstimator copy = e;
    p = -1;
    pitchCepstrum(fft, copy, x, p);
    EXPECT_NEAR(p, 200, 0.5);
}

// The live chain at the processing defaults: 40 ms blocks of a vowel-like
// signal through the frame buffer, then each method with the default gates
// on the plain (DC-filtered only) frames.
TEST(Pitch, DefaultChainFindsAVowel)
{
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, 8000, Hamming, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    auto emphasised = createMatrix(fb.frameCount, fb.windowSamples, 0);
    auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
    FftTransform fft = createFftTransform(512, 257);
    for (int method : {Acf, Amdf, Cepstrum}) {
        PitchEstimator e = estimator(method, fb.windowSamples, 8000, 100, 500, -80, 0.3);
        for (int block = 0; block < 4; ++block) {
            QVector<double> in(fb.bufferSamples);
            for (int i = 0; i < in.size(); ++i) {
                const double t = double(block * in.size() + i) / 8000;
                double v = 0;
                for (int h = 1; h <= 8; ++h)
                    v += std::sin(2 * M_PI * 140.0 * h * t + 0.3 * h) / (h * h);
                in[i] = 0.4 * v;
            }
            processBuffer(fb, in, emphasised, frames);
            if (block == 0)
                continue; // the first block's frames start on the zero ring
            QVector<double> out = createVector(fb.frameCount, 0);
            if (method == Acf)
                pitchesAcf(e, frames, out);
            else if (method == Amdf)
                pitchesAmdf(e, frames, out);
            else
                pitchesCepstrum(fft, e, frames, out);
            for (double p : out)
                // A fundamental this strong keeps some of a lone sine's pull
                // towards shorter lags under the window.
                EXPECT_NEAR(cents(p, 140), 0, 15) << "method " << method << ", block " << block;
        }
    }
}

// A transform no longer than the frame, with a pitch minimum whose lag
// reaches past half the transform: quefrencies above N / 2 mirror the lower
// ones and must not win over the period itself.
TEST(Pitch, CepstrumIgnoresTheMirroredHalf)
{
    struct Config { int rate; int frame; };
    const Config configs[] = {{16000, 320}, {48000, 960}};
    for (const Config &c : configs) {
        FftTransform fft = createFftTransform(c.frame, c.frame / 2 + 1);
        PitchEstimator e = estimator(Cepstrum, c.frame, c.rate, 80, 500, -80, 0.3);
        ASSERT_GT(e.maxLag, c.frame / 2);
        // From just above two periods per frame, where the period would sit
        // on the transform's own middle quefrency.
        for (double f0 = 102.5; f0 <= 160; f0 += 2.5) {
            const QVector<double> x = pulseTrain(c.frame, c.rate, f0, 0.45 * c.rate, 0.0, 1.0);
            double p = 0;
            pitchCepstrum(fft, e, x, p);
            EXPECT_NEAR(p, f0, 0.03 * f0) << c.rate << " Hz, f0 " << f0;
        }
    }
}

namespace {

struct Vowel { double f1, b1, f2, b2, f3, b3; };
const Vowel vowelA = {730, 90, 1090, 110, 2440, 170};
const Vowel vowelI = {270, 60, 2290, 100, 3010, 150};
const Vowel vowelU = {300, 60, 870, 80, 2240, 140};

// A steady vowel: harmonics of f0 up to 5 kHz (or 0.45 of the rate), falling
// 6 dB per octave and shaped by three formant resonances, peak 0.3.
QVector<double> steadyVowel(int rate, double f0, int samples, const Vowel &v)
{
    const double top = std::min(5000.0, 0.45 * rate);
    const double formants[3][2] = {{v.f1, v.b1}, {v.f2, v.b2}, {v.f3, v.b3}};
    QVector<double> gains;
    for (int h = 1; h * f0 < top; ++h) {
        const double f = h * f0;
        double g = 1.0 / h;
        for (const auto &fm : formants)
            g *= fm[0] * fm[0] / std::hypot(fm[0] * fm[0] - f * f, f * fm[1]);
        gains.append(g);
    }
    QVector<double> x(samples, 0.0);
    double peak = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        for (int h = 0; h < gains.size(); ++h)
            x[i] += gains[h] * std::sin(2 * M_PI * (h + 1) * f0 * t + 0.7 * h);
        peak = std::max(peak, std::abs(x[i]));
    }
    for (double &s : x)
        s *= 0.3 / peak;
    return x;
}

// The frames of every block but the first (which starts on the zero ring).
QVector<QVector<double>> chainFrames(const QVector<double> &signal, int rate, int windowType)
{
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, rate, windowType, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
    QVector<QVector<double>> all;
    for (int b = 0; (b + 1) * fb.bufferSamples <= signal.size(); ++b) {
        processBuffer(fb, signal.mid(b * fb.bufferSamples, fb.bufferSamples), frames);
        if (b > 0)
            all += frames;
    }
    return all;
}

} // namespace

// A window whose ends are not zero makes its two edges an echo at quefrency
// N - W around a transform barely longer than the frame (44.1 kHz, 1764
// samples, FFT 2048: 155.28 Hz for a 255 Hz vowel). Every window of the
// processing dialog with every FFT size it allows at 0.04 s (256 to 4096 in
// steps of 256, raised to the window length) must find the pitch of clean
// vowels from 80 to 600 Hz within 20 %.
TEST(Pitch, CepstrumFindsVowelsWhateverWindowAndTransform)
{
    const int windows[] = {Hamming, HannAlt, Blackman, BlackmanHarris, Flat, Gauss};
    const double f0s[] = {80, 100, 125, 155, 190, 228, 255, 300, 370, 450, 520, 600};
    const Vowel *vowels[] = {&vowelA, &vowelI, &vowelU};
    for (int rate : {8000, 16000, 44100, 48000}) {
        const int length = int(std::ceil(rate * 0.04));
        QVector<int> sizes;
        for (int s = 256; s <= 4096; s += 256)
            if (!sizes.contains(std::max(s, length)))
                sizes.append(std::max(s, length));
        std::vector<FftTransform> transforms;
        for (int s : sizes)
            transforms.push_back(createFftTransform(s, s / 2 + 1));
        for (int f = 0; f < int(std::size(f0s)); ++f) {
            const QVector<double> signal =
                steadyVowel(rate, f0s[f], 3 * rate / 25, *vowels[f % 3]);
            for (int window : windows) {
                const QVector<QVector<double>> frames = chainFrames(signal, rate, window);
                PitchEstimator e =
                    estimator(Cepstrum, frames[0].size(), rate, 70, 700, -80, 1.0, window);
                for (size_t t = 0; t < transforms.size(); ++t) {
                    for (const QVector<double> &x : frames) {
                        double p = 0;
                        pitchCepstrum(transforms[t], e, x, p);
                        ASSERT_NEAR(p, f0s[f], 0.2 * f0s[f])
                            << rate << " Hz, FFT " << sizes[int(t)] << ", window " << window
                            << ", f0 " << f0s[f];
                    }
                }
            }
        }
    }
}

// 16 kHz, window 0.02 s, FFT 320 and a range of 80 to 90 Hz: half the
// analyser's transform is below the range, which once gave every voiced
// frame the range's top, 90.40 Hz, whatever its pitch.
TEST(Pitch, CepstrumRangeBeyondHalfTheAnalysersTransform)
{
    FftTransform fft = createFftTransform(320, 161);
    PitchEstimator e = estimator(Cepstrum, 320, 16000, 80, 90, -80, 1.0);
    ASSERT_GT(e.minLag, fft.size / 2);
    const QVector<double> x = pulseTrain(320, 16000, 85, 7200, 0.0, 1.0);
    double p = 0;
    pitchCepstrum(fft, e, x, p);
    EXPECT_NEAR(p, 85, 0.03 * 85);
}

// A sound card's DC offset of 1 % of full scale under -80 dB noise: once the
// DC filter has settled (half a second) no frame gets a pitch and the energy
// is the noise's, for every method and rate, with the default gates.
TEST(Pitch, DcOffsetOnSilenceGivesNoPitch)
{
    for (int rate : {8000, 16000, 44100, 48000}) {
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 1e-4);
        AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, rate, Hamming, 2);
        setDcFilter(fb, -0.9998);
        setPreEmphasis(fb, -0.97);
        const int fftSize = std::max(512, fb.windowSamples);
        FftTransform fft = createFftTransform(fftSize, fftSize / 2 + 1);
        PitchEstimator acf = estimator(Acf, fb.windowSamples, rate, 100, 500);
        PitchEstimator amdf = estimator(Amdf, fb.windowSamples, rate, 100, 500);
        PitchEstimator cep = estimator(Cepstrum, fb.windowSamples, rate, 100, 500);
        auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
        QVector<double> out = createVector(fb.frameCount, 0);
        for (int block = 0; block < 50; ++block) { // 2 s
            QVector<double> in(fb.bufferSamples);
            for (double &v : in)
                v = 0.01 + noise(rng);
            processBuffer(fb, in, frames);
            if (block * 0.04 < 0.5)
                continue;
            SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
            energiesDb(frames, out);
            for (double db : out)
                EXPECT_LT(db, -75.0);
            pitchesAcf(acf, frames, out);
            EXPECT_EQ(out, QVector<double>(fb.frameCount, 0.0)) << "ACF";
            pitchesAmdf(amdf, frames, out);
            EXPECT_EQ(out, QVector<double>(fb.frameCount, 0.0)) << "AMDF";
            pitchesCepstrum(fft, cep, frames, out);
            EXPECT_EQ(out, QVector<double>(fb.frameCount, 0.0)) << "cepstrum";
        }
    }
}
