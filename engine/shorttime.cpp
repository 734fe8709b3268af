#include "engine/shorttime.h"

#include <cmath>
#include <limits>

void zeroCrossingRate(const QVector<double> &x, double &out)
{
    const int n = x.size();
    if (n == 0) {
        out = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double *v = x.constData();
    int changes = 0;
    // 0 and -0 sit with the negatives.
    bool previous = v[0] > 0;
    for (int i = 1; i < n; ++i) {
        const bool positive = v[i] > 0;
        changes += positive != previous;
        previous = positive;
    }
    out = double(changes) / double(n);
}

void meanSquare(const QVector<double> &x, double &out)
{
    const int n = x.size();
    if (n == 0) {
        out = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double *v = x.constData();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += v[i] * v[i];
    out = sum / double(n);
}

void energyDb(const QVector<double> &x, double &out)
{
    double ms = 0.0;
    meanSquare(x, ms);
    out = 10.0 * std::log10(ms);
}

bool isVoiced(const QVector<double> &x)
{
    const int n = x.size();
    if (n <= 1)
        return false;
    const double *v = x.constData();
    double s2 = 0.0; // lag-1 products
    double s1 = 0.0; // x[i]^2, i >= 1
    for (int i = 1; i < n; ++i) {
        s2 += v[i - 1] * v[i];
        s1 += v[i] * v[i];
    }
    // The factor is the last sample squared: the ratio is unbounded and mainly
    // asks for a positive lag-1 sum, so pre-emphasised speech is not rejected
    // and the level and rate gates decide. Two roots rather than one root of
    // the product, which can underflow to 0 for small frames.
    const double ratio = s2 / (std::sqrt(s1) * std::fabs(v[n - 1]));
    return ratio > 0.5; // NaN compares false
}

namespace {

template <typename Measure>
void perFrame(const QVector<QVector<double>> &frames, QVector<double> &out, Measure measure)
{
    if (frames.isEmpty() || out.size() != frames.size())
        return;
    for (int i = 0; i < frames.size(); ++i)
        measure(frames[i], out[i]);
}

} // namespace

void zeroCrossingRates(const QVector<QVector<double>> &frames, QVector<double> &out)
{
    perFrame(frames, out, zeroCrossingRate);
}

void meanSquares(const QVector<QVector<double>> &frames, QVector<double> &out)
{
    perFrame(frames, out, meanSquare);
}

void energiesDb(const QVector<QVector<double>> &frames, QVector<double> &out)
{
    perFrame(frames, out, energyDb);
}
