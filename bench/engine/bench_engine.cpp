// One 40 ms block through the time-domain chain: framing and filtering,
// energy per frame and pitch per frame, for each pitch method; one frame's
// pitch by each method at 8 and 44.1 kHz; and a minute of 44.1 kHz speech
// through the frame buffer and the autocorrelation pitch.

#include "engine/counts.h"
#include "engine/fft.h"
#include "engine/framebuffer.h"
#include "engine/pitch.h"
#include "engine/shorttime.h"
#include "engine/vectors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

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
    PitchEstimator pe = createPitchEstimator(method, fb.windowSamples, c.rate, c.pitchMin, c.pitchMax, fb.windowType);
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

// Speech-like audio: a harmonic source gliding between 100 and 200 Hz through
// formant resonances (700, 1200, 2600 Hz), 0.6 s of voice then 0.2 s of a
// -60 dB floor, repeated.
QVector<double> speechLike(int rate, double seconds)
{
    const int n = int(rate * seconds);
    QVector<double> x(n, 0.0);
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0, 1e-3);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double cycle = std::fmod(t, 0.8);
        if (cycle < 0.6) {
            const double f0 = 150 + 50 * std::sin(2 * M_PI * 0.7 * t);
            phase = std::fmod(phase + 2 * M_PI * f0 / rate, 2 * M_PI);
            const int harmonics = std::min(40, int(0.45 * rate / f0));
            for (int h = 1; h <= harmonics; ++h)
                x[i] += std::sin(h * phase) / h;
        }
    }
    for (const double f : {700.0, 1200.0, 2600.0}) {
        const double r = std::exp(-M_PI * 100 / rate);
        const double a1 = 2 * r * std::cos(2 * M_PI * f / rate), a2 = -r * r;
        const double g = 1 - a1 - a2;
        double y1 = 0, y2 = 0;
        for (double &v : x) {
            const double y = g * v + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::abs(v));
    for (double &v : x)
        v = 0.3 * v / peak + noise(gen);
    return x;
}

// One frame's pitch, on a DC-filtered frame of voice that passes the gates.
// Arguments: rate, method.
void BM_PitchFrame(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const int method = int(state.range(1));
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, rate, Hamming, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
    auto plain = createMatrix(fb.frameCount, fb.windowSamples, 0);
    const QVector<double> voice = speechLike(rate, 0.4);
    for (int b = 0; b < 5; ++b)
        processBuffer(fb, voice.mid(b * fb.bufferSamples, fb.bufferSamples), frames, plain);
    PitchEstimator pe = createPitchEstimator(method, fb.windowSamples, rate, 100, 500, fb.windowType);
    setVoicingTolerance(pe.thresholds, 0.3);
    setVoicingLevel(pe.thresholds, -80);
    const int fftSize = std::max(512, fb.windowSamples);
    FftTransform fft = createFftTransform(fftSize, fftSize / 2 + 1);
    const QVector<double> &frame = plain[1];
    double pitch = 0;
    for (auto _ : state) {
        if (method == Acf)
            pitchAcf(pe, frame, pitch);
        else if (method == Amdf)
            pitchAmdf(pe, frame, pitch);
        else
            pitchCepstrum(fft, pe, frame, pitch);
        benchmark::DoNotOptimize(pitch);
    }
    state.counters["pitch"] = pitch;
    state.counters["maxLag"] = pe.maxLag;
}

// 60 s of 44.1 kHz speech in 40 ms blocks through the frame buffer and ACF
// pitch at the first-run dials. Argument: 0 for pitch on the pre-emphasised
// frames (one table), 1 for pitch on the plain frames (both tables).
void BM_File60s44k_Acf(benchmark::State &state)
{
    const int rate = 44100;
    const bool plainPitch = state.range(0) != 0;
    static const QVector<double> speech = speechLike(rate, 60.0);
    long pitched = 0, total = 0;
    for (auto _ : state) {
        AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, 0.02, 0.04, rate, Hamming, 2);
        setDcFilter(fb, -0.9998);
        setPreEmphasis(fb, -0.97);
        PitchEstimator pe = createPitchEstimator(Acf, fb.windowSamples, rate, 100, 500, fb.windowType);
        setVoicingTolerance(pe.thresholds, 0.3);
        setVoicingLevel(pe.thresholds, -80);
        auto frames = createMatrix(fb.frameCount, fb.windowSamples, 0);
        auto plain = createMatrix(fb.frameCount, fb.windowSamples, 0);
        QVector<double> pitches = createVector(fb.frameCount, 0);
        QVector<double> block(fb.bufferSamples);
        pitched = total = 0;
        for (int from = 0; from + fb.bufferSamples <= speech.size(); from += fb.bufferSamples) {
            std::copy(speech.constBegin() + from, speech.constBegin() + from + fb.bufferSamples,
                      block.begin());
            if (plainPitch) {
                processBuffer(fb, block, frames, plain);
                pitchesAcf(pe, plain, pitches);
            } else {
                processBuffer(fb, block, frames);
                pitchesAcf(pe, frames, pitches);
            }
            for (double p : pitches)
                pitched += p > 0;
            total += pitches.size();
        }
        benchmark::DoNotOptimize(pitches.data());
    }
    state.counters["pitched"] = total ? double(pitched) / total : 0.0;
}

} // namespace

BENCHMARK(BM_PitchFrame)
    ->ArgNames({"rate", "method"})
    ->ArgsProduct({{8000, 44100}, {Acf, Amdf, Cepstrum}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_File60s44k_Acf)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Defaults8k_Acf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Defaults8k_Amdf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Defaults8k_Cepstrum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Heavy48k_Acf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Heavy48k_Amdf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Heavy48k_Cepstrum)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
