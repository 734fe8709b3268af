// One 40 ms block through each spectral view, followed by pushRows into the
// history that view feeds, as the live pipeline runs it.
#include "engine/analysisstore.h"
#include "engine/framebuffer.h"
#include "engine/spectralanalyzer.h"
#include "engine/windows.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

using Matrix = QVector<QVector<double>>;
using BlockOp = void (*)(SpectralAnalyzer &, const Matrix &, Matrix &, const bool &);

// One benchmark setting: sample rate, window and shift in seconds, FFT size, LPC and cepstrum
// orders, filter count and chart span in seconds. The index of an entry in configs is the
// benchmark argument.
struct Config {
    int rate;
    double window;
    double shift;
    int fftSize;
    int lpcOrder;
    int cepstrumOrder;
    int filters;
    int span;
};

// (a) first-run settings at 8 kHz; (b) the heaviest the settings allow.
const Config configs[] = {
    {8000, 0.04, 0.02, 512, 13, 15, 30, 5},
    {48000, 0.1, 0.005, 4800, 20, 20, 30, 10},
};

struct Pipeline {
    AnalysisFrameBuffer frameBuffer;
    SpectralAnalyzer analyzer;
    AnalysisStore store;
};

// A voiced-like block: harmonics of 150 Hz with a little noise, so the LPC
// recursion and the logarithms see ordinary values.
void build(Pipeline &p, const Config &c)
{
    p.frameBuffer = createAnalysisFrameBuffer(0.04, c.shift, c.window, c.rate, Hamming, 2);
    setDcFilter(p.frameBuffer, -0.9998);
    setPreEmphasis(p.frameBuffer, -0.97);
    p.analyzer = createSpectralAnalyzer(c.rate, c.fftSize, c.lpcOrder, c.cepstrumOrder, c.filters);
    // The store is created last because it reads the frame buffer's hop time, frame count and
    // window length and the analyzer's rate, bins and filter count.
    p.store = createAnalysisStore(c.span, p.frameBuffer, p.analyzer);

    // A fixed seed gives the same noise on every run, so timings compare across runs.
    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0, 0.01);
    QVector<double> block(p.frameBuffer.bufferSamples);
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < block.size(); ++i) {
            // The time index runs on across the four blocks, so each block continues the waveform.
            // For example, block 1, sample 0 sits at block.size() / rate seconds rather than at
            // phase 0.
            const double t = double(b * block.size() + i) / c.rate;
            double v = noise(gen);
            // Amplitudes fall as 0.3 / h, from 0.3 at h = 1 to 0.015 at h = 20. The top harmonic,
            // 3000 Hz, stays below the 4000 Hz Nyquist of the 8 kHz setting.
            for (int h = 1; h <= 20; ++h)
                v += 0.3 / h * std::sin(2 * 3.14159265358979 * 150 * h * t);
            block[i] = v;
        }
        // Each block writes into p.store.frames, the same matrix every timed iteration later reads
        // without refilling it.
        processBuffer(p.frameBuffer, block, p.store.frames);
    }
}

// The output matrix and its history must be paired so their row lengths match: spectra go with the
// spectrogram (bins columns), filter-bank frames with the filter-bank history (filterCount
// columns). pushRows silently does nothing on a length mismatch.
void runView(benchmark::State &state, BlockOp op, bool filterBank)
{
    // state.range(0) is 0 or 1, set by the Arg calls, and picks a config.
    const Config &c = configs[state.range(0)];
    Pipeline p;
    build(p, c);
    Matrix &out = filterBank ? p.store.filterBankFrames : p.store.spectra;
    Matrix &history = filterBank ? p.store.filterBankHistory : p.store.spectrogram;
    // Roll the whole history once so every row is private, as in a running session.
    for (int i = 0; i < p.store.framesInSpan; ++i)
        pushRows(history, out);
    // Only the view and its pushRows are timed. Building the pipeline and the first full roll
    // happen outside the loop.
    for (auto _ : state) {
        op(p.analyzer, p.store.frames, out, true);
        pushRows(history, out);
        // Forces the writes into out and history to count as observed, so the compiler cannot drop
        // the work.
        benchmark::ClobberMemory();
    }
    // The label reports the frame count and window length the frame buffer derived from the
    // config.
    state.SetLabel(std::to_string(c.rate) + " Hz, " + std::to_string(p.frameBuffer.frameCount)
                   + " frames of " + std::to_string(p.frameBuffer.windowSamples) + ", FFT "
                   + std::to_string(c.fftSize));
}

// The spectral, LPC and cepstral views all write spectrum-shaped rows into p.store.spectra and
// roll them into the spectrogram. Only the filter-bank view uses the filter-bank tables.
void BM_Spectra(benchmark::State &state) { runView(state, spectra, false); }
void BM_LpcEnvelopes(benchmark::State &state) { runView(state, lpcEnvelopes, false); }
void BM_CepstralEnvelopes(benchmark::State &state) { runView(state, cepstralEnvelopes, false); }
void BM_FilterBankFrames(benchmark::State &state) { runView(state, filterBankFrames, true); }

// Times the spectrogram roll alone, the part each spectrum-shaped view benchmark adds to its own
// transform.
void BM_PushRowsOnly(benchmark::State &state)
{
    const Config &c = configs[state.range(0)];
    Pipeline p;
    build(p, c);
    for (int i = 0; i < p.store.framesInSpan; ++i)
        pushRows(p.store.spectrogram, p.store.spectra);
    for (auto _ : state) {
        pushRows(p.store.spectrogram, p.store.spectra);
        benchmark::ClobberMemory();
    }
}

} // namespace

// Each benchmark runs once per config, the 8 kHz one and the 48 kHz one, and reports in
// microseconds.
BENCHMARK(BM_Spectra)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LpcEnvelopes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CepstralEnvelopes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterBankFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushRowsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
