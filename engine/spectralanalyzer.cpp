/*
 * Builds one analyser per configuration and runs its views over one frame or a block of frames.
 * createSpectralAnalyzer sets the sizes, designs the mel bank and plans the transform. spectrum
 * runs fftForward and reads the half spectrum back from analyzer.fft.spectrum, which is why it
 * takes the analyser by non-const reference. The block functions hand each frame to one per-frame
 * view through forEachFrame, and only after all sizes check out.
 */
#include "engine/spectralanalyzer.h"

#include "engine/lpc.h"
#include "engine/mel.h"

#include <cmath>

SpectralAnalyzer createSpectralAnalyzer(const int &sampleRate, const int &fftSize, const int &lpcOrder,
                                        const int &cepstrumOrder, const int &filterCount)
{
    SpectralAnalyzer a;
    a.sampleRate = sampleRate;
    a.fftSize = fftSize;
    a.lpcOrder = lpcOrder;
    a.cepstrumOrder = cepstrumOrder;
    a.filterCount = filterCount;
    // fftSize 512 gives 257 bins, from 0 up to half the sample rate.
    a.bins = fftSize > 0 ? fftSize / 2 + 1 : 0;
    // The bank is sized here and filled by designMelFilterBank, which reads the analyser with
    // every field above already set.
    a.filterBank = createMatrix(filterCount, a.bins, 0);
    designMelFilterBank(a);
    a.fft = createFftTransform(fftSize, a.bins);
    return a;
}

void spectrum(SpectralAnalyzer &analyzer, const QVector<double> &frame, QVector<double> &out,
              const bool &db)
{
    const int bins = analyzer.fft.bins;
    // A failed transform, or an out of the wrong length, leaves out as it was.
    if (bins <= 0 || out.size() != bins || !fftForward(analyzer.fft, frame))
        return;
    const fftw_complex *x = analyzer.fft.spectrum;
    double *o = out.data();
    for (int k = 0; k < bins; ++k) {
        const double magnitude = std::sqrt(x[k][0] * x[k][0] + x[k][1] * x[k][1]);
        // 20 log10 |X| equals 10 log10 |X|^2, so both modes agree in dB: |X| = 10 gives 20 dB, or
        // 100 as power.
        o[k] = db ? 20.0 * std::log10(magnitude) : magnitude * magnitude;
    }
}

namespace {

using FrameOp = void (*)(SpectralAnalyzer &, const QVector<double> &, QVector<double> &, const bool &);

// Every frame and every row is measured: one bad row would otherwise be
// skipped by its per-frame operation and keep the previous block's values.
void forEachFrame(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                  QVector<QVector<double>> &out, const bool &db, int rowLength, FrameOp op)
{
    // Every check runs before any op, so a block that fails one writes no row at all.
    if (frames.isEmpty() || out.isEmpty() || frames.size() != out.size() || rowLength <= 0)
        return;
    for (const QVector<double> &frame : frames) {
        // A frame longer than fftSize or than the plan's size refuses the whole block.
        if (frame.size() > analyzer.fftSize || frame.size() > analyzer.fft.size)
            return;
    }
    for (const QVector<double> &row : qAsConst(out)) {
        if (row.size() != rowLength)
            return;
    }
    for (int i = 0; i < out.size(); ++i)
        op(analyzer, frames[i], out[i], db);
}

} // namespace

void spectra(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
             QVector<QVector<double>> &out, const bool &db)
{
    // Each row holds bins values here; the filter bank's rows hold filterCount.
    forEachFrame(analyzer, frames, out, db, analyzer.bins, spectrum);
}

void lpcEnvelopes(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                  QVector<QVector<double>> &out, const bool &db)
{
    forEachFrame(analyzer, frames, out, db, analyzer.bins, lpcEnvelope);
}

void cepstralEnvelopes(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                       QVector<QVector<double>> &out, const bool &db)
{
    forEachFrame(analyzer, frames, out, db, analyzer.bins, cepstralEnvelope);
}

void filterBankFrames(SpectralAnalyzer &analyzer, const QVector<QVector<double>> &frames,
                      QVector<QVector<double>> &out, const bool &db)
{
    forEachFrame(analyzer, frames, out, db, analyzer.filterCount, filterBankEnergies);
}
