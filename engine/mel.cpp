/*
 * Maps between hertz and the mel scale m = 1127 ln(1 + f / 700) and uses it to build and apply a
 * triangular filter bank over real-FFT bins. melFrequencies spaces edge frequencies evenly in
 * whole mels, from 0 Hz to at most half the sample rate. designMelWeights turns each run of three
 * edges into one triangle over bin indices. filterBankEnergies weights the frame's FFT magnitudes
 * by each triangle and sums them. designMelFilterBank fills the analyser's bank from its own rate
 * and bin count, matching the row length that filterBankEnergies demands.
 */
#include "engine/mel.h"

#include "engine/fft.h"
#include "engine/spectralanalyzer.h"

#include <climits>
#include <cmath>

double hzToMel(double f)
{
    return 1127.0 * std::log(1.0 + f / 700.0);
}

double melToHz(double m)
{
    return 700.0 * (std::exp(m / 1127.0) - 1.0);
}

int frequencyToBin(float f, int sampleRate, int bins)
{
    if (sampleRate <= 0)
        return 0;
    // The factor 2 f bins / rate puts half the rate at index bins. For example, 1000 Hz at 16000
    // Hz with 257 bins gives 32.125, floored to 32.
    const float q = float((long double)2 * f * bins / sampleRate);
    const float b = std::floor(q);
    // Out-of-range values clamp to INT_MAX or INT_MIN, and NaN, which fails both tests, gives 0.
    if (!(b > float(INT_MIN) && b < float(INT_MAX)))
        return b > 0 ? INT_MAX : (b < 0 ? INT_MIN : 0);
    return int(b);
}

void melFrequencies(QVector<double> &v, int sampleRate)
{
    const int n = v.size();
    if (n < 2)
        return;
    const int half = sampleRate > 0 ? sampleRate / 2 : 0;
    const double arg = half / 700.0 + 1.0;
    // The top mel value is truncated to a whole number, and each point uses the integer quotient i
    // * melMax / (n - 1). Every edge therefore lies on a whole mel, and the last is at or below
    // half the rate.
    const int melMax = int(1127.0 * std::log(arg));
    for (int i = 0; i < n; ++i) {
        const int m = int((long long)i * melMax / (n - 1));
        const double q = m / 1127.0;
        v[i] = 700.0 * (std::exp(q) - 1.0);
    }
}

void designMelWeights(QVector<QVector<double>> &bank, int sampleRate, int bins)
{
    const int count = bank.size();
    if (count == 0 || bins <= 0)
        return;
    for (const QVector<double> &row : qAsConst(bank)) {
        if (row.size() != bins)
            return;
    }

    // count filters need count + 2 edges: filter j rises from edge j to edge j + 1 and falls to
    // edge j + 2, so each filter's centre is its neighbour's edge.
    QVector<double> v = createVector(count + 2, 0);
    melFrequencies(v, sampleRate);
    for (int j = 0; j < count; ++j) {
        const double left = frequencyToBin(float(v[j]), sampleRate, bins);
        const double centre = frequencyToBin(float(v[j + 1]), sampleRate, bins);
        const double right = frequencyToBin(float(v[j + 2]), sampleRate, bins);
        double *w = bank[j].data();
        for (int b = 0; b < bins; ++b) {
            const double i = b;
            // Bins outside left .. right are not written and keep what the row held. The edges
            // never decrease, so a bin equal to centre always takes this branch and the one below
            // never divides by zero.
            if (left <= i && i <= centre)
                w[b] = left < centre ? (i - left) / (centre - left) : 1.0;
            else if (centre <= i && i <= right)
                w[b] = (right - i) / (right - centre);
        }
    }
}

void designMelFilterBank(SpectralAnalyzer &analyzer)
{
    designMelWeights(analyzer.filterBank, analyzer.sampleRate, analyzer.bins);
}

void filterBankEnergies(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
                        const bool &db)
{
    const int count = analyzer.filterCount;
    const int bins = analyzer.bins;
    if (count <= 0 || out.size() != count || analyzer.filterBank.size() != count
        || analyzer.fft.bins != bins)
        return;
    for (const QVector<double> &row : qAsConst(analyzer.filterBank)) {
        if (row.size() != bins)
            return;
    }

    QVector<double> magnitudes = createVector(bins, 0);
    // A refused frame must leave out as it was, not fill it with 0 dB sums.
    if (!fftForward(analyzer.fft, frame))
        return;
    const fftw_complex *x = analyzer.fft.spectrum;
    for (int i = 0; i < bins; ++i)
        magnitudes[i] = std::sqrt(x[i][0] * x[i][0] + x[i][1] * x[i][1]);

    double *o = out.data();
    const double *m = magnitudes.constData();
    for (int j = 0; j < count; ++j) {
        const double *w = analyzer.filterBank[j].constData();
        double sum = 0;
        for (int i = 0; i < bins; ++i)
            sum += w[i] * m[i];
        // Filter j lands at out[count - 1 - j], so out[0] holds the highest band. The linear value
        // is the squared sum, and a zero sum gives -inf dB.
        o[count - 1 - j] = db ? 20.0 * std::log10(sum) : sum * sum;
    }
}
