#include "engine/pitchpeaks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace pitchpeaks {

double Peak::score() const
{
    return strength - kOctaveCost * std::log2(lag);
}

namespace {

// The windowed-sinc kernel of one depth D: tap i weighs sinc(x - i) times
// the raised cosine (1 + cos(pi (x - i) / (D + 1))) / 2, over the 2D taps
// with |x - i| < D. The window falls to 0 a lag past the outermost taps,
// so that they count: a short kernel near the curve's ends would otherwise
// weigh them by almost nothing. sin(pi (x - i)) only
// alternates in sign from tap to tap, so the sinc's numerator is one sine
// per point; the window's angles are that of the nearest tap stepped by
// whole multiples of pi / (D + 1), whose cosines and sines the kernel keeps.
class SincKernel
{
public:
    explicit SincKernel(int depth) : m_depth(depth)
    {
        const double step = M_PI / (depth + 1);
        const double cs = std::cos(step), sn = std::sin(step);
        m_cos[0] = 1;
        m_sin[0] = 0;
        for (int j = 0; j < depth; ++j) {
            m_cos[j + 1] = m_cos[j] * cs - m_sin[j] * sn;
            m_sin[j + 1] = m_sin[j] * cs + m_cos[j] * sn;
        }
    }

    // The interpolation at x, reading c from floor(x) - D + 1 to floor(x) + D;
    // the sample itself at a whole x.
    double at(const double *c, double x) const
    {
        const double whole = std::floor(x);
        const int m = int(whole);
        const double t = x - whole;
        if (t == 0)
            return c[m];
        const double angle = M_PI * t / (m_depth + 1);
        const double ca = std::cos(angle), sa = std::sin(angle);
        // Taps m - j lie t + j before x and taps m + 1 + j lie 1 - t + j
        // after it, and the sine's sign alternates with j. Four taps, two
        // on each side, share one division.
        double sum = 0;
        int j = 0;
        for (; j + 1 < m_depth; j += 2) {
            const double p = t + j, q = 1 - t + j, r = p + 1, s = q + 1;
            const double a = c[m - j] * (1 + ca * m_cos[j] - sa * m_sin[j]);
            const double b = c[m + 1 + j] * (1 + ca * m_cos[j + 1] + sa * m_sin[j + 1]);
            const double e = c[m - j - 1] * (1 + ca * m_cos[j + 1] - sa * m_sin[j + 1]);
            const double f = c[m + 2 + j] * (1 + ca * m_cos[j + 2] + sa * m_sin[j + 2]);
            const double pq = p * q, rs = r * s;
            sum += ((a * q + b * p) * rs - (e * s + f * r) * pq) / (pq * rs);
        }
        if (j < m_depth) {
            const double p = t + j, q = 1 - t + j;
            const double a = c[m - j] * (1 + ca * m_cos[j] - sa * m_sin[j]);
            const double b = c[m + 1 + j] * (1 + ca * m_cos[j + 1] + sa * m_sin[j + 1]);
            sum += (a * q + b * p) / (p * q);
        }
        // sin(pi t) = sin(pi (1 - t)), the nearer side's the more exact.
        const double sine = std::sin(M_PI * std::min(t, 1 - t));
        return 0.5 * sine / M_PI * sum;
    }

private:
    int m_depth;
    double m_cos[kSincDepth + 1];
    double m_sin[kSincDepth + 1];
};

// Brent's search for the maximum of f over [a, b] from x, where f(x) = fx:
// parabolic steps through the three best points where they fall inside
// the bracket and shrink it fast enough, golden-section steps otherwise,
// until the bracket is within the square root of the precision about x,
// the closest a maximum can be told from its flanks.
template <class F>
void brentMaximum(const F &f, double a, double b, double &x, double &fx)
{
    constexpr double golden = 0.3819660112501051; // (3 - sqrt 5) / 2
    const double relative = std::sqrt(DBL_EPSILON);
    double w = x, v = x, fw = fx, fv = fx;
    double d = 0, e = 0;
    // The bracket shrinks by the golden ratio at least every other step, so
    // 200 steps are far more than any bracket of doubles needs.
    for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (a + b);
        const double tol = relative * std::fabs(x) + DBL_MIN;
        if (std::fabs(x - mid) <= 2 * tol - 0.5 * (b - a))
            return;
        bool goldenStep = true;
        if (std::fabs(e) > tol) {
            // The parabola through x, w and v, on -f.
            const double r = (x - w) * (fv - fx);
            double q = (x - v) * (fw - fx);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            else
                q = -q;
            const double before = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * before) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                if (u - a < 2 * tol || b - u < 2 * tol)
                    d = mid > x ? tol : -tol;
                goldenStep = false;
            }
        }
        if (goldenStep) {
            e = (x >= mid ? a : b) - x;
            d = golden * e;
        }
        const double u = std::clamp(x + (std::fabs(d) >= tol ? d : (d > 0 ? tol : -tol)), a, b);
        const double fu = f(u);
        if (fu >= fx) {
            (u >= x ? a : b) = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            (u < x ? a : b) = u;
            if (fu >= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu >= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
}

// The kernel of `depth` taps a side; the full one is made once.
const SincKernel &fullKernel()
{
    static const SincKernel full(kSincDepth);
    return full;
}

// The kernel's interpolation of c maximised over k - 1 .. k + 1 from the
// parabola's vertex, p.lag. The search keeps the best point it has seen,
// and the sample itself is one more.
void searchPeak(const SincKernel &kernel, const double *c, int k, Peak &p)
{
    const auto curve = [&](double x) { return kernel.at(c, x); };
    double x = p.lag, height = curve(x);
    brentMaximum(curve, k - 1, k + 1, x, height);
    if (height >= c[k]) {
        p.lag = x;
        p.strength = height;
    } else {
        p.lag = k;
        p.strength = c[k];
    }
}

} // namespace

Peak refinePeak(const double *c, int lo, int hi, int k)
{
    Peak p;
    p.at = k;
    p.lag = k;
    p.strength = c[k];
    const double before = c[k - 1], at = c[k], after = c[k + 1];
    const double bend = before - 2.0 * at + after;
    if (bend < 0) {
        const double shift = std::clamp(0.5 * (before - after) / bend, -0.5, 0.5);
        p.lag = k + shift;
        p.strength = at - 0.25 * (before - after) * shift;
        // The search runs over k - 1 .. k + 1, so the taps reach from
        // k - depth to k + depth.
        const int depth = std::min({kSincDepth, k - lo, hi - k});
        if (depth == kSincDepth) {
            searchPeak(fullKernel(), c, k, p);
        } else if (depth >= 2) {
            searchPeak(SincKernel(depth), c, k, p);
        }
    }
    if (p.strength > 1.0)
        p.strength = 1.0 / p.strength;
    return p;
}

double interpolate(const double *c, int lo, int hi, double x)
{
    const double whole = std::floor(x);
    const int m = int(whole);
    if (x == whole || m < lo || m + 1 > hi)
        return c[std::clamp(int(std::lround(x)), lo, hi)];
    const int depth = std::min({kSincDepth, m - lo + 1, hi - m});
    return depth == kSincDepth ? fullKernel().at(c, x) : SincKernel(depth).at(c, x);
}

Peak bestPeak(const double *c, int size, int from, int last)
{
    Peak best;
    double bestScore = 0;
    const int begin = std::max(from, 1);
    const int end = std::min(last, size - 2);
    // As the estimator's search, the parabola screens the peaks: only one
    // whose vertex (at most an eighth of the neighbours' difference above
    // the peak, within half a lag of it), less the octave cost there, beats
    // the best so far is refined.
    for (int k = begin; k <= end; ++k) {
        if (!(c[k - 1] < c[k] && c[k] >= c[k + 1]))
            continue;
        if (best.at >= 0
            && c[k] + 0.125 * std::fabs(c[k + 1] - c[k - 1]) - kOctaveCost * std::log2(k - 0.5)
                   <= bestScore)
            continue;
        const Peak p = refinePeak(c, 0, size - 1, k);
        const double score = p.score();
        if (best.at < 0 || score > bestScore) {
            best = p;
            bestScore = score;
        }
    }
    return best;
}

int climbToPeak(const double *c, int size, int from, int last, int lag)
{
    const int begin = std::max(from, 1);
    const int end = std::min(last, size - 2);
    int k = lag;
    while (k >= begin && k <= end) {
        if (c[k + 1] > c[k])
            ++k;
        else if (c[k - 1] > c[k])
            --k;
        else
            return c[k - 1] < c[k] ? k : -1;
    }
    return -1;
}

QVector<int> cepstralPeaks(const double *c, int n, int from, int last, int count)
{
    QVector<QPair<double, int>> peaks;
    for (int q = std::max(from, 1); q <= std::min(last, n - 2); ++q)
        if (c[q - 1] < c[q] && c[q] >= c[q + 1])
            peaks.append({c[q] + std::max(c[q - 1], c[q + 1]), q});
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const QPair<double, int> &a, const QPair<double, int> &b) { return a.first > b.first; });
    QVector<int> out;
    for (int i = 0; i < std::min(count, int(peaks.size())); ++i)
        out.append(peaks[i].second);
    return out;
}

} // namespace pitchpeaks
