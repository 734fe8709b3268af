/*
 * Computes the lag curves a pitch estimator reads: a frame's autocorrelation, summed directly or
 * through the inverse of its zero-padded power spectrum, and AMDF strengths whose window-weighted
 * absolute differences are summed in single precision on the widest instruction set the processor
 * runs. acfByTransform, windowSpectrum and amdfStrengths overwrite the FftTransform's buffers and
 * need it at least as long as the frame plus the highest lag. amdfStrengths needs a window
 * spectrum from windowSpectrum made by a transform of the same size. Frames can first be centred,
 * or stripped of their low-frequency part through an orthonormal basis of windowed sinusoids.
 */
#include "engine/pitchcurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pitchcurves {

// A path the build leaves out or the processor lacks reports false; __builtin_cpu_supports asks
// the running processor, not the compiler's target.
bool runs(VectorPath path)
{
    switch (path) {
    case VectorPath::Default:
        return true;
#if QUELVO_X86_PATHS
    case VectorPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case VectorPath::Avx512:
        return __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

VectorPath widestPath()
{
    // Probed once, on the first call; every later call returns the same path.
    static const VectorPath widest = runs(VectorPath::Avx512) ? VectorPath::Avx512
                                     : runs(VectorPath::Avx2) ? VectorPath::Avx2
                                                              : VectorPath::Default;
    return widest;
}

int smoothSize(int n)
{
    // Only even lengths whose odd part has no factor but 3 and 5 pass: n = 7 skips 7 and returns
    // 8, n = 13 rejects 14 (a factor 7) and returns 16, and n below 2 gives 2.
    for (int m = std::max(n, 2);; ++m) {
        if (m % 2)
            continue;
        int r = m;
        for (int f : {2, 3, 5})
            while (r % f == 0)
                r /= f;
        if (r == 1)
            return m;
    }
}

int powerOfTwoSize(int n)
{
    int m = 1;
    while (m < n)
        m *= 2;
    return m;
}

int fastSize(int n)
{
    // For n = 100 the candidates are 128, 3 * 64 = 192 and 5 * 32 = 160, so 128; for n = 40 they
    // are 64, 48 and 40, so 40.
    int best = powerOfTwoSize(n);
    for (int f : {3, 5}) {
        const int m = f * powerOfTwoSize((n + f - 1) / f);
        best = std::min(best, m);
    }
    return best;
}

double directAcf(const double *x, int n, int k)
{
    double s = 0.0;
    for (int i = 0; i + k < n; ++i)
        s += x[i] * x[i + k];
    return s;
}

void acfDirect(const double *x, int n, int top, double *curve)
{
    for (int k = 0; k <= top; ++k)
        curve[k] = 0.0;
    // The lags side by side: each adds its own terms in increasing i.
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        // Each lag starts at 0 and takes its terms in increasing i, as directAcf does, so curve[k]
        // equals directAcf(x, n, k) to the bit; lags past n - 1 stay 0.
        const int last = std::min(top, n - 1 - i);
        for (int k = 0; k <= last; ++k)
            curve[k] += xi * x[i + k];
    }
}

void acfFromPower(FftTransform &fft, int top, double *curve)
{
    fftw_execute(fft.backwardPlan);
    // FFTW's inverse is unnormalised, so its values come out size times too large.
    const double scale = 1.0 / fft.size;
    for (int k = 0; k <= top; ++k)
        curve[k] = fft.output[k] * scale;
}

bool acfByTransform(FftTransform &fft, const double *x, int n, int top, double *curve)
{
    // With N at least n + top the circular sums do not wrap into the kept lags: for n = 4, top =
    // 3, N = 7, lag 3 also gathers the linear lag 3 - 7 = -4, which four samples cannot reach. On
    // failure nothing is written.
    if (!fft.isValid() || !fft.backwardPlan || n < 0 || top < 0 || fft.size < n + top)
        return false;
    if (n > 0)
        std::memcpy(fft.input, x, sizeof(double) * size_t(n));
    // The padding is zeroed on every call, as the input may still hold earlier values past n.
    std::memset(fft.input + n, 0, sizeof(double) * size_t(fft.size - n));
    fftw_execute(fft.forwardPlan);
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0];
        const double im = fft.spectrum[k][1];
        // |X|^2 in place with the imaginary part 0: its inverse is the circular autocorrelation.
        fft.spectrum[k][0] = re * re + im * im;
        fft.spectrum[k][1] = 0.0;
    }
    acfFromPower(fft, top, curve);
    return true;
}

void centredFrame(const double *x, const double *w, int n, double windowEnergy,
                           double *out)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += x[i] * w[i];
    // With windowEnergy = sum w^2, m is the least-squares weight of w in x; no energy leaves m at
    // 0 and out a copy of x.
    const double m = windowEnergy > 0 ? sum / windowEnergy : 0.0;
    for (int i = 0; i < n; ++i)
        out[i] = x[i] - m * w[i];
}

void appendOrthonormal(QVector<double> &basis, QVector<double> &g, const double *weight, double least)
{
    const int n = g.size();
    if (n == 0)
        return;
    const auto dot = [n, weight](const double *a, const double *b) {
        double s = 0;
        for (int i = 0; i < n; ++i)
            s += (weight ? weight[i] : 1.0) * a[i] * b[i];
        return s;
    };
    double *v = g.data();
    const double own = dot(v, v);
    // Rounding in the first pass leaves part of g along earlier rows, which the second removes;
    // the subtraction is a projection only if the rows are orthonormal under the same weight.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < basis.size() / n; ++r) {
            const double *b = basis.constData() + r * n;
            const double p = dot(v, b);
            for (int i = 0; i < n; ++i)
                v[i] -= p * b[i];
        }
    }
    const double left = dot(v, v);
    // The negated test also drops g when own is 0 or not a number; the basis is then unchanged
    // though g has been projected.
    if (!(left > least * own))
        return;
    const double scale = 1.0 / std::sqrt(left);
    for (int i = 0; i < n; ++i)
        basis.append(v[i] * scale);
}

QVector<double> windowedSinusoids(const QVector<double> &window, int sampleRate, double highestHz)
{
    QVector<double> basis;
    const int n = window.size();
    if (n < 2 || sampleRate <= 0 || !(highestHz >= 0))
        return basis;
    // A quarter of the resolution sampleRate / n: at 44.1 kHz with n = 1024 the step is about
    // 10.77 Hz, and highestHz = 50 gives j = 0 .. 4.
    const double step = double(sampleRate) / (4.0 * n);
    // About the frame's centre each cosine is even and each sine odd.
    const double centre = (n - 1) / 2.0;
    QVector<double> g(n);
    for (int j = 0; j * step <= highestHz; ++j) {
        const double w = 2 * M_PI * j * step / sampleRate;
        for (int i = 0; i < n; ++i)
            g[i] = window[i] * std::cos(w * (i - centre));
        appendOrthonormal(basis, g, nullptr, 1e-3);
        // At 0 Hz the sine is zero everywhere, so only the windowed constant is offered.
        if (j == 0)
            continue;
        for (int i = 0; i < n; ++i)
            g[i] = window[i] * std::sin(w * (i - centre));
        appendOrthonormal(basis, g, nullptr, 1e-3);
    }
    return basis;
}

void withoutProjection(const double *x, int n, const QVector<double> &basis, double *out)
{
    // memmove lets out be x itself.
    std::memmove(out, x, sizeof(double) * size_t(n));
    // Each row is removed from the partly reduced out, which for orthonormal rows equals removing
    // every (x . b) b at once; n = 0 skips the division.
    for (int r = 0; n > 0 && r < basis.size() / n; ++r) {
        const double *b = basis.constData() + r * n;
        double p = 0;
        for (int i = 0; i < n; ++i)
            p += out[i] * b[i];
        for (int i = 0; i < n; ++i)
            out[i] -= p * b[i];
    }
}

bool normaliseByWindow(double *curve, int top, const double *windowAcf)
{
    const double energy = curve[0];
    // The negated test turns away 0, negative, NaN and infinite energies before anything changes.
    if (!(energy > 0) || !std::isfinite(energy))
        return false;
    const double scale = 1.0 / energy;
    curve[0] = 1.0;
    for (int k = 1; k <= top; ++k)
        curve[k] = windowAcf[k] > 0 ? curve[k] * scale / windowAcf[k] : 0.0;
    return true;
}

namespace {

// d[k] += |x[i] w[i + k] - x[i + k] w[i]| over the rows i, the lags side by
// side so that the loop over them runs in the processor's vectors. In
// single precision, twice as many lags to a vector: the sums need not be
// exact to a billionth, only to where the dip lies (a millionth of a sum
// moves the refined period by far less than a hundredth of a cent). Each
// lag's terms are added in increasing i, and neither instruction set below
// fuses a product into the difference, so every path gives the same sums to
// the bit.
#if defined(__GNUC__)
#define QUELVO_INLINE inline __attribute__((always_inline))
#else
#define QUELVO_INLINE inline
#endif
// always_inline puts a copy of the body in each caller, so each target-attributed wrapper compiles
// it for its own instruction set.
QUELVO_INLINE void differencesBody(const float *x, const float *w, int n, int from, int last, float *d)
{
    // Rows where every lag up to `last` has its term, four at a time, so
    // that each lag's sum stays in a register over the four.
    const int full = n - last;
    // For i + 4 <= full the block reaches at most index i + 3 + last <= n - 1; a full of 0 or less
    // goes straight to the remaining rows.
    int i = 0;
    for (; i + 4 <= full; i += 4) {
        const float x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        const float w0 = w[i], w1 = w[i + 1], w2 = w[i + 2], w3 = w[i + 3];
        const float *xk = x + i, *wk = w + i;
        for (int k = from; k <= last; ++k) {
            float s = d[k];
            s += std::fabs(x0 * wk[k] - xk[k] * w0);
            s += std::fabs(x1 * wk[k + 1] - xk[k + 1] * w1);
            s += std::fabs(x2 * wk[k + 2] - xk[k + 2] * w2);
            s += std::fabs(x3 * wk[k + 3] - xk[k + 3] * w3);
            d[k] = s;
        }
    }
    // The remaining rows one at a time: top drops lags whose partner i + k would pass the frame,
    // and the loop ends once even lag `from` has none.
    for (; i + from < n; ++i) {
        const float xi = x[i], wi = w[i];
        const int top = std::min(last, n - 1 - i);
        const float *xk = x + i, *wk = w + i;
        for (int k = from; k <= top; ++k)
            d[k] += std::fabs(xi * wk[k] - xk[k] * wi);
    }
}

void differencesDefault(const float *x, const float *w, int n, int from, int last, float *d)
{
    differencesBody(x, w, n, from, last, d);
}

#if QUELVO_X86_PATHS
__attribute__((target("avx2"))) void differencesAvx2(const float *x, const float *w, int n, int from,
                                                     int last, float *d)
{
    differencesBody(x, w, n, from, last, d);
}

__attribute__((target("avx512f"))) void differencesAvx512(const float *x, const float *w, int n, int from,
                                                         int last, float *d)
{
    differencesBody(x, w, n, from, last, d);
}
#endif

} // namespace

void weightedDifferences(const float *x, const float *w, int n, int from, int last, float *d,
                         VectorPath path)
{
    // A path the processor cannot run falls back to the baseline rather than executing
    // instructions it lacks.
    switch (runs(path) ? path : VectorPath::Default) {
#if QUELVO_X86_PATHS
    case VectorPath::Avx512:
        differencesAvx512(x, w, n, from, last, d);
        return;
    case VectorPath::Avx2:
        differencesAvx2(x, w, n, from, last, d);
        return;
#endif
    default:
        differencesDefault(x, w, n, from, last, d);
        return;
    }
}

void windowSpectrum(FftTransform &fft, const QVector<double> &w, QVector<double> &spectrum)
{
    spectrum.clear();
    // An unusable transform or a window longer than it leaves the spectrum empty, which
    // amdfStrengths then turns away by its size check.
    if (!fft.isValid() || w.size() > fft.size)
        return;
    fftForward(fft, w);
    spectrum.resize(2 * fft.bins);
    for (int k = 0; k < fft.bins; ++k) {
        spectrum[2 * k] = fft.spectrum[k][0];
        spectrum[2 * k + 1] = fft.spectrum[k][1];
    }
}

void amdfStrengths(FftTransform &fft, const QVector<double> &windowSpectrum, const double *x,
                   const double *w, int n, int from, int last, double *scratch, float *single,
                   double *strength, VectorPath path)
{
    if (from < 0 || last >= n || from > last || !fft.isValid() || !fft.backwardPlan
        || fft.size < n + last || windowSpectrum.size() != 2 * fft.bins)
        return;
    // The weights sum |x[i]| w[i + k] + |x[i + k]| w[i]: the correlation of
    // |x| with the window both ways, through the transform (its spectrum is
    // 2 Re(conj(A) W), A and W those of |x| and of the window).
    for (int i = 0; i < n; ++i)
        fft.input[i] = std::fabs(x[i]);
    std::fill(fft.input + n, fft.input + fft.size, 0.0);
    fftw_execute(fft.forwardPlan);
    const double *ws = windowSpectrum.constData();
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0], im = fft.spectrum[k][1];
        fft.spectrum[k][0] = 2.0 * (re * ws[2 * k] + im * ws[2 * k + 1]);
        fft.spectrum[k][1] = 0.0;
    }
    double *m = scratch;
    // m[k] is the weight sum at lag k, through the same inverse and 1 / size scaling as the
    // autocorrelation.
    acfFromPower(fft, last, m);
    // The frame, the window and the sums in single precision.
    float *xf = single;
    float *wf = xf + n;
    float *df = wf + n;
    for (int i = 0; i < n; ++i) {
        xf[i] = float(x[i]);
        wf[i] = float(w[i]);
    }
    // Lags below `from` are zeroed too, so df is defined from 0 to last.
    std::fill(df, df + last + 1, 0.0f);
    weightedDifferences(xf, wf, n, from, last, df, path);
    for (int k = from; k <= last; ++k)
        strength[k] = df[k];
    for (int k = from; k <= last; ++k) {
        // Weights negligible against lag 0's: lag 0 compares the frame with itself and reads 1,
        // any other lag -1.
        if (!(m[k] > 1e-12 * m[0])) {
            strength[k] = k == 0 ? 1.0 : -1.0;
            continue;
        }
        // Clamping q at 1 keeps strength at or above -1: q = 0.5 gives 0.5, q = 0 gives 1.
        const double q = std::min(strength[k] / m[k], 1.0);
        strength[k] = 1.0 - 2.0 * q * q;
    }
}

} // namespace pitchcurves
