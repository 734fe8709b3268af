/*
 * Builds analysis-window coefficients and applies them to frames. createWindow starts from a zero
 * vector of length n made by createVector and fills it with the formula chosen by type.
 * applyWindow then scales, in place, the leading samples of a frame that is at least as long as
 * the window.
 */
#include "engine/windows.h"

#include "engine/vectors.h"

#include <cmath>

namespace {

// Multiples of pi for the cosine terms: harmonic k of a cosine window uses 2·k·pi·i / D.
const double twoPi = 6.283185307179586;
const double fourPi = 12.566370614359172;
const double sixPi = 18.84955592153876;

} // namespace

QVector<double> createWindow(const int &n, const int &type)
{
    // Unknown types reach the default case and return this zero-filled vector unchanged.
    QVector<double> w = createVector(n, 0);
    if (n <= 0)
        return w;
    const int N = n;
    // The symmetric windows divide by N - 1: a single coefficient is the
    // window's peak.
    if (N == 1 && (type == Blackman || type == BlackmanHarris || type == Gauss)) {
        w[0] = 1.0;
        return w;
    }
    // The loops write through the raw pointer from data(), which detaches the vector once before
    // they start.
    double *c = w.data();
    switch (type) {
    case Flat:
        for (int i = 0; i < N; ++i)
            c[i] = 0.5;
        break;
    case Hamming: {
        // Hamming, Hann and HannAlt divide by N, so c[0] is the minimum and the peak falls at i =
        // N/2: for N = 4, Hann gives 0, 0.5, 1, 0.5.
        const double D = N;
        for (int i = 0; i < N; ++i)
            c[i] = 0.54 - 0.46 * std::cos((i * twoPi) / D);
        break;
    }
    case Hann: {
        const double D = N;
        for (int i = 0; i < N; ++i)
            c[i] = 0.5 - 0.5 * std::cos((i * twoPi) / D);
        break;
    }
    case HannAlt: {
        const double D = N;
        for (int i = 0; i < N; ++i)
            c[i] = (1.0 - std::cos((i * twoPi) / D)) * 0.5;
        break;
    }
    case Blackman: {
        // Dividing by N - 1 makes the first and last coefficients equal; at N = 1 this would be
        // zero, which is why the early return exists.
        const double D = N - 1;
        for (int i = 0; i < N; ++i)
            c[i] = 0.42 - 0.5 * std::cos((i * twoPi) / D) + 0.08 * std::cos((i * fourPi) / D);
        break;
    }
    case BlackmanHarris: {
        const double D = N - 1;
        for (int i = 0; i < N; ++i)
            c[i] = 0.35875 - 0.48829 * std::cos((i * twoPi) / D)
                   + 0.14128 * std::cos((i * fourPi) / D)
                   - 0.01168 * std::cos((i * sixPi) / D);
        break;
    }
    case Gauss: {
        // For N = 5 the centre is 2 and sigma is 1, so both ends, i = 0 and i = 4, get exp(-2),
        // about 0.135.
        const double centre = (N - 1) * 0.5;
        const double sigma = (N - 1) * 0.25;
        for (int i = 0; i < N; ++i) {
            const double m = (i - centre) / sigma;
            c[i] = std::exp(-0.5 * m * m);
        }
        break;
    }
    case Welch: {
        // N + 1 keeps every coefficient above zero: for N = 3, r is -0.75, -0.25 and 0.25, giving
        // 0.4375, 0.9375 and 0.9375.
        const double D = N + 1;
        for (int i = 0; i < N; ++i) {
            const double r = (2.0 * i - N) / D;
            c[i] = 1.0 - r * r;
        }
        break;
    }
    case Triangular: {
        const double D = N + 1;
        for (int i = 0; i < N; ++i)
            c[i] = 1.0 - std::abs((2.0 * i - N) / D);
        break;
    }
    default:
        break;
    }
    return w;
}

void applyWindow(const QVector<double> &window, QVector<double> &frame)
{
    const int n = window.size();
    // A frame longer than the window keeps its tail as it is. A shorter frame would be read past
    // its end, so it is left untouched.
    if (n == 0 || frame.size() < n)
        return;
    const double *w = window.constData();
    double *f = frame.data();
    for (int k = 0; k < n; ++k)
        f[k] *= w[k];
}
