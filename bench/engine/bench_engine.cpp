// One 40 ms block through the time-domain chain: framing and filtering,
// energy per frame and pitch per frame, for each pitch method.

#include "engine/counts.h"
#include "engine/fft.h"
#include "engine/framebuffer.h"
#include "engine/pitch.h"
#include "engine/shorttime.h"
#include "engine/vectors.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Config {
    int rate;
    double window;
    double hop;
    int pitchMin;
    int pitchMax;
    int fftSize;
};

// (a) the processing defaults at 8 kHz; (b) the heaviest set-up the
// processing settings allow at 48 kHz.
const Config defaults8k = {8000, 0.04, 0.02, 100, 500, 512};
const Config heavy48k = {48000, 0.1, 0.005, 80, 5000, 4800};

// A vowel-like block: falling harmonics of 140 Hz, so that every frame
// passes the voicing gate even after pre-emphasis and the lag search runs.
QVector<double> voicedBlock(int n, int rate, int index)
{
    QVector<double> x(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(index * n + i) / rate;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2 * M_PI * 140.0 * h * t + 0.3 * h) / (h * h);
        x[i] = 0.4 * v;
    }
    return x;
}

void runBlock(benchmark::State &state, const Config &c, int method)
{
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, c.hop, c.window, c.rate, Hamming, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    PitchEstimator pe = createPitchEstimator(method, fb.windowSamples, c.rate, c.pitchMin, c.pitchMax);
    setVoicingTolerance(pe.thresholds, 0.3);
    setVoicingLevel(pe.thresholds, -80);
    FftTransform fft = createFftTransform(c.fftSize, c.fftSize / 2 + 1);

    auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
    QVector<double> energies = createVector(fb.frameCount, 0);
    QVector<double> pitches = createVector(fb.frameCount, 0);
    const QVector<double> blocks[2] = {voicedBlock(fb.bufferSamples, c.rate, 0),
                                       voicedBlock(fb.bufferSamples, c.rate, 1)};
    processBuffer(fb, blocks[1], frames); // fill the ring once

    long pitched = 0;
    long total = 0;
    int b = 0;
    for (auto _ : state) {
        processBuffer(fb, blocks[b], frames);
        energiesDb(frames, energies);
        if (method == Acf)
            pitchesAcf(pe, frames, pitches);
        else if (method == Amdf)
            pitchesAmdf(pe, frames, pitches);
        else
            pitchesCepstrum(fft, pe, frames, pitches);
        benchmark::DoNotOptimize(pitches.data());
        benchmark::ClobberMemory();
        for (double p : pitches)
            pitched += p > 0;
        total += pitches.size();
        b ^= 1;
    }
    // Share of frames that reached the lag search: 1 means nothing was skipped.
    state.counters["pitched"] = total ? double(pitched) / total : 0.0;
    state.counters["frames"] = fb.frameCount;
}

void BM_Defaults8k_Acf(benchmark::State &s) { runBlock(s, defaults8k, Acf); }
void BM_Defaults8k_Amdf(benchmark::State &s) { runBlock(s, defaults8k, Amdf); }
void BM_Defaults8k_Cepstrum(benchmark::State &s) { runBlock(s, defaults8k, Cepstrum); }
void BM_Heavy48k_Acf(benchmark::State &s) { runBlock(s, heavy48k, Acf); }
void BM_Heavy48k_Amdf(benchmark::State &s) { runBlock(s, heavy48k, Amdf); }
void BM_Heavy48k_Cepstrum(benchmark::State &s) { runBlock(s, heavy48k, Cepstrum); }

} // namespace

BENCHMARK(BM_Defaults8k_Acf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Defaults8k_Amdf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Defaults8k_Cepstrum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Heavy48k_Acf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Heavy48k_Amdf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Heavy48k_Cepstrum)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
