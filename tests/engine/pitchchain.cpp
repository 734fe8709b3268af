/*
 * Runs a signal, one whole buffer at a time, through the engine's analysis chain: a frame buffer
 * with DC filter and pre-emphasis, an FFT, a pitch estimator and a pitch path that can revise
 * recent frames. Each frame that starts at or after the signal's start becomes a ChainFrame
 * holding times, pitch, energy, zero-crossing rate, voicing and lag-one correlation. After the
 * last buffer the path is finished, and each kept frame takes its final pitch. Helpers choose
 * chain settings per named signal and build a voice over a hum or rumble with a noise floor.
 */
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
    // The FFT is never shorter than the analysis window. It keeps fftSize/2 + 1 bins, the
    // non-negative frequencies of a real input, so 512 points give 257.
    const int fftSize = std::max(c.fftSize, fb.windowSamples);
    FftTransform fft = createFftTransform(fftSize, fftSize / 2 + 1);
    PitchEstimator pe =
        createPitchEstimator(c.method, fb.windowSamples, c.rate, c.pitchMin, c.pitchMax, c.windowType);
    // Raises the smallest lag the estimator may test to at least one sample.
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
    // Only whole buffers run, and any shorter tail is dropped: with n = 160 and 1000 samples, six
    // buffers run and the last 40 samples go unused. The n > 0 test keeps a zero buffer size from
    // looping forever.
    for (int b = 0; n > 0 && (b + 1) * n <= signal.size(); ++b) {
        processBuffer(fb, signal.mid(b * n, n), emphasised, plain);
        const QVector<QVector<double>> &frames = c.plainFrames ? plain : emphasised;
        pitchesAlongPath(fft, pe, path, frames, pitches);
        all += pitches;
        // The path may rewrite the newest entries of all, including frames from earlier buffers,
        // so all always holds each frame's current pitch.
        path.overwriteNewest(all);
        const int end = (b + 1) * n; // the last frame ends with the newest sample
        for (int i = 0; i < fb.frameCount; ++i) {
            // Frame i starts ringSize samples before the newest sample, plus i hops. A negative
            // start lies before the signal, so that frame is skipped and gets no slot.
            const int start = end - fb.ringSize + i * fb.hopSamples;
            if (start < 0)
                continue;
            // This buffer's frameCount pitches were just appended, so frame i sits at all.size() −
            // frameCount + i.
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
            // Normalised correlation of neighbouring samples: close to 1 for smooth, low-frequency
            // frames and lower for noisy ones.
            f.lagOneCorrelation = s2 / std::sqrt(s1 * s0);
            out.append(f);
        }
    }
    // The signal ends: its last frames as if silence followed.
    path.finish();
    path.overwriteNewest(all);
    // Replaces the pitch each frame got when it was made with what the finished path now holds for
    // it.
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
    // Only these signal names lower pitchMin to 80; all others keep PitchChain's own default.
    if (signal == "glide" || signal == "male" || signal == "low60" || signal == "vibrato")
        c.pitchMin = 80;
    return c;
}

namespace {

QVector<double> atRms(QVector<double> x, double rmsDbfs)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    const double gain = x.isEmpty() || !(sum > 0) ? 0.0 : std::pow(10.0, rmsDbfs / 20) / std::sqrt(sum / x.size());
    for (double &v : x)
        v *= gain;
    return x;
}

} // namespace

QVector<double> voiceOnLowPart(int rate, const QString &source, double f0, const QString &low, double db,
                               double seconds, synth::F0Track &truth)
{
    const int n = int(rate * seconds);
    const synth::F0Track f0Track = synth::vibrato(f0, 0.01, 5);
    QVector<double> voice(n, 0.0);
    if (source == QLatin1String("harmonics")) {
        // Phase is kept in periods and advanced by the f0 at each sample's midpoint, so the
        // harmonics follow the vibrato without jumps. Harmonic k has amplitude 1/k and a fixed
        // offset of 0.3k².
        double phase = 0; // in periods, the f0 integrated sample by sample
        for (int i = 0; i < n; ++i) {
            for (int k = 1; k <= 20; ++k)
                voice[i] += std::sin(2 * M_PI * k * phase + 0.3 * k * k) / k;
            phase += f0Track((i + 0.5) / rate) / rate;
        }
        voice = atRms(voice, -20);
    } else if (source == QLatin1String("vowel")) {
        synth::VoiceRecipe r;
        r.rate = rate;
        r.seconds = seconds;
        r.f0 = f0Track;
        r.noiseDbfs = -300;
        voice = synth::makeVoice(r);
        voice.resize(n);
    }
    // Any other source leaves the voice at zeros, with a truth of steady 0.
    const bool voiced = source == QLatin1String("harmonics") || source == QLatin1String("vowel");
    truth = voiced ? f0Track : synth::steady(0);
    QVector<double> part(n, 0.0);
    if (low == QLatin1String("hum")) {
        for (int i = 0; i < n; ++i)
            part[i] = std::sin(2 * M_PI * 50 * i / rate);
    } else if (low == QLatin1String("rumble")) {
        part = synth::rumble(rate, seconds, 60, -20, 13);
        part.resize(n);
    }
    // The low part is set relative to the voice's -20 dBFS, so db 6 puts it at -14 dBFS. An
    // unknown low name leaves zeros, and atRms keeps them at zero.
    part = atRms(part, -20 + db);
    const QVector<double> floor = synth::whiteNoise(rate, seconds, -60, 17);
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = voice[i] + part[i] + (i < floor.size() ? floor[i] : 0.0);
    return x;
}

// Each entry gives a source, an f0, a low part and its level in dB, in the order voiceOnLowPart
// takes them; the "none" entries have no voice and an f0 of 0.
QVector<LowPartCase> lowPartCases()
{
    return {{"harmonics", 290, "hum", 6},  {"harmonics", 290, "hum", 0},   {"vowel", 290, "hum", 0},
            {"harmonics", 150, "hum", -3}, {"vowel", 150, "hum", -3},      {"harmonics", 290, "rumble", 3},
            {"vowel", 290, "rumble", 0},   {"harmonics", 150, "rumble", -6}, {"none", 0, "hum", 6},
            {"none", 0, "rumble", 6}};
}
