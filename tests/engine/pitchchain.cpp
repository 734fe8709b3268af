#include "tests/engine/pitchchain.h"

#include "engine/fft.h"
#include "engine/framebuffer.h"
#include "engine/pitch.h"
#include "engine/shorttime.h"

#include <algorithm>
#include <cmath>

QVector<ChainFrame> runPitchChain(const QVector<double> &signal, const PitchChain &c)
{
    AnalysisFrameBuffer fb = createAnalysisFrameBuffer(0.04, c.shift, c.window, c.rate, c.windowType, 2);
    setDcFilter(fb, -0.9998);
    setPreEmphasis(fb, -0.97);
    const int fftSize = std::max(c.fftSize, fb.windowSamples);
    FftTransform fft = createFftTransform(fftSize, fftSize / 2 + 1);
    PitchEstimator pe =
        createPitchEstimator(c.method, fb.windowSamples, c.rate, c.pitchMin, c.pitchMax, c.windowType);
    pe.minLag = std::max(pe.minLag, 1);
    setVoicingLevel(pe.thresholds, c.level);
    setVoicingTolerance(pe.thresholds, c.tolerance);

    auto emphasised = createMatrix(fb.frameCount, fb.windowSamples, 0);
    auto plain = createMatrix(fb.frameCount, fb.windowSamples, 0);
    QVector<double> pitches = createVector(fb.frameCount, 0);
    pitchpath::PitchPath path(pitchpath::settleDepth(fb.frameCount), fb.hopTime);
    QVector<ChainFrame> out;
    // Every frame's pitch, kept as the path changes it; the frames before
    // the signal's start are among them, not among `out`.
    QVector<double> all;
    QVector<int> slot; // out[k] is frame slot[k]
    const int n = fb.bufferSamples;
    for (int b = 0; n > 0 && (b + 1) * n <= signal.size(); ++b) {
        processBuffer(fb, signal.mid(b * n, n), emphasised, plain);
        const QVector<QVector<double>> &frames = c.plainFrames ? plain : emphasised;
        pitchesAlongPath(fft, pe, path, frames, pitches);
        all += pitches;
        path.overwriteNewest(all);
        const int end = (b + 1) * n; // the last frame ends with the newest sample
        for (int i = 0; i < fb.frameCount; ++i) {
            const int start = end - fb.ringSize + i * fb.hopSamples;
            if (start < 0)
                continue;
            slot.append(all.size() - fb.frameCount + i);
            ChainFrame f;
            f.pitch = {double(start) / c.rate, double(start + fb.windowSamples) / c.rate, pitches[i]};
            energyDb(frames[i], f.energyDb);
            zeroCrossingRate(frames[i], f.zeroCrossingRate);
            f.voiced = isVoiced(frames[i]);
            double s2 = 0, s1 = 0, s0 = 0;
            const QVector<double> &x = frames[i];
            for (int k = 1; k < x.size(); ++k) {
                s2 += x[k - 1] * x[k];
                s1 += x[k] * x[k];
                s0 += x[k - 1] * x[k - 1];
            }
            f.lagOneCorrelation = s2 / std::sqrt(s1 * s0);
            out.append(f);
        }
    }
    // The signal ends: its last frames as if silence followed.
    path.finish();
    path.overwriteNewest(all);
    for (int k = 0; k < out.size(); ++k)
        out[k].pitch.pitch = all[slot[k]];
    return out;
}

QVector<synth::FramePitch> pitchesOf(const QVector<ChainFrame> &frames)
{
    QVector<synth::FramePitch> out;
    out.reserve(frames.size());
    for (const ChainFrame &f : frames)
        out.append(f.pitch);
    return out;
}

PitchChain chainFor(const QString &signal, int rate, int method, double level, double tolerance)
{
    PitchChain c;
    c.rate = rate;
    c.method = method;
    c.level = level;
    c.tolerance = tolerance;
    if (signal == "glide" || signal == "male" || signal == "low60" || signal == "vibrato")
        c.pitchMin = 80;
    return c;
}
