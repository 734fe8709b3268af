#include "engine/lpc.h"

#include "engine/fft.h"
#include "engine/spectralanalyzer.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Orders up to this size need no heap storage for the recursion.
constexpr int StackOrder = 64;
using FloatWork = QVarLengthArray<float, StackOrder>;

} // namespace

void autocorrelation(const QVector<double> &frame, float *r, const int &count)
{
    if (!r || count <= 0)
        return;
    const int n = frame.size();
    const double *x = frame.constData();
    for (int k = 0; k < count; ++k) {
        if (n - k <= 0) {
            r[k] = 0.0f;
            continue;
        }
        long double sum = 0;
        for (int i = 0; i < n - k; ++i)
            sum += float(x[i] * x[i + k]);
        r[k] = float(sum);
    }
}

double levinsonDurbin(const int &p, const float *r, double *a, float *k)
{
    // p + 1 values are read and written: an order whose count does not fit
    // an int cannot describe any array.
    if (p < 0 || p == INT_MAX || !r || !a || !k)
        return 0;
    if (!(r[0] > 0)) {
        // Digital silence: a flat filter and no error, never 0 / 0.
        a[0] = 1;
        k[0] = 0;
        for (int j = 1; j <= p; ++j) {
            a[j] = 0;
            k[j] = 0;
        }
        return 0;
    }

    FloatWork t(p + 1);
    a[0] = 1;
    t[0] = 1;
    if (p == 0)
        return 0;

    for (int j = 1; j <= p; ++j)
        a[j] = 0;
    k[p] = 0;
    long double e = r[0];
    for (int i = 1; i <= p; ++i) {
        long double s = 0;
        for (int j = 1; j < i; ++j)
            s += (long double)t[j] * r[i - j];
        const long double kappa = (r[i] - s) / e;
        if (!(std::fabs(kappa) < 1)) {
            // Rounding made the system look singular: keep the stable filter
            // found so far rather than divide by a zero error later.
            for (int j = i; j <= p; ++j)
                k[j - 1] = 0;
            break;
        }
        k[i - 1] = -float(kappa);
        a[i] = float(kappa);
        for (int j = 1; j < i; ++j)
            a[j] = float(t[j] - kappa * t[i - j]);
        e = e * (1 - kappa * kappa);
        for (int j = 0; j <= i; ++j)
            t[j] = float(a[j]);
    }

    for (int j = 1; j <= p; ++j)
        a[j] = -a[j];
    return double(e);
}

void lpc(const QVector<double> &frame, const int &p, QVector<double> &a, double &error)
{
    // Compared without forming p + 1, which overflows for the largest int.
    if (p < 0 || p >= a.size())
        return;
    FloatWork r(p + 1);
    FloatWork k(p + 1);
    for (int i = 0; i <= p; ++i) {
        r[i] = 0;
        k[i] = 0;
    }
    autocorrelation(frame, r.data(), p + 1);
    error = levinsonDurbin(p, r.constData(), a.data(), k.data());
}

void lpcToCepstrum(const QVector<double> &a, const int &p, QVector<double> &c, const int &L)
{
    if (L < 1 || c.size() < L || (p > 0 && p >= a.size()))
        return;
    double *cc = c.data();
    cc[0] = 0;
    for (int n = 1; n < L; ++n) {
        float s = 0;
        const int last = n <= p ? n - 1 : p;
        for (int k = 1; k <= last; ++k) {
            const long double term = -((long double)(n - k) / n) * a[k] * cc[n - k];
            s = float(s + term);
        }
        cc[n] = n <= p ? s - a[n] : s;
    }
}

void lpcCepstrum(const QVector<double> &frame, const int &p, const int &L, QVector<double> &c)
{
    // An order beyond the frame has no lags left to fit, and bounding it by
    // the frame bounds the coefficient storage too.
    if (p < 0 || p > frame.size() || L < 1 || c.size() < L)
        return;
    QVector<double> a = createVector(p + 1, 0);
    double error = 0;
    lpc(frame, p, a, error);
    lpcToCepstrum(a, p, c, L);
}

namespace {

// The envelope sizes that every write below relies on.
bool envelopeFits(const SpectralAnalyzer &analyzer, const QVector<double> &out)
{
    const int bins = analyzer.bins;
    return bins > 0 && out.size() == bins && analyzer.fft.bins == bins && analyzer.fft.isValid()
        && analyzer.lpcOrder >= 0 && analyzer.lpcOrder < bins;
}

} // namespace

void lpcEnvelope(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
                 const bool &db)
{
    if (!envelopeFits(analyzer, out))
        return;
    const int p = analyzer.lpcOrder;
    const int bins = analyzer.bins;
    QVector<double> a = createVector(p + 1, 0);
    double e = 0;
    lpc(frame, p, a, e);

    QVector<double> row = createVector(bins, 0);
    std::copy(a.constBegin(), a.constEnd(), row.begin());
    // fftForward clears the input behind the row, so nothing another user of
    // the transform left there reaches the envelope.
    if (!fftForward(analyzer.fft, row))
        return;
    const fftw_complex *x = analyzer.fft.spectrum;
    double *o = out.data();
    for (int i = 0; i < bins; ++i) {
        const double magnitude = std::sqrt(x[i][0] * x[i][0] + x[i][1] * x[i][1]);
        const double ratio = e / magnitude;
        o[i] = db ? 20.0 * std::log10(ratio) : ratio * ratio;
    }
}

void cepstralEnvelope(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
                      const bool &db)
{
    const int L = analyzer.cepstrumOrder;
    if (!envelopeFits(analyzer, out) || L < 1 || L > analyzer.bins
        || analyzer.lpcOrder > frame.size())
        return;
    const int bins = analyzer.bins;
    QVector<double> c = createVector(L, 0);
    lpcCepstrum(frame, analyzer.lpcOrder, L, c);

    QVector<double> row = createVector(bins, 0);
    std::copy(c.constBegin(), c.constEnd(), row.begin());
    if (!fftForward(analyzer.fft, row))
        return;
    const fftw_complex *x = analyzer.fft.spectrum;
    double *o = out.data();
    for (int i = 0; i < bins; ++i) {
        const double gain = std::exp(x[i][0]);
        o[i] = db ? 20.0 * std::log10(gain) : gain;
    }
}
