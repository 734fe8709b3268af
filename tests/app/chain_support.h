#pragma once
// Runs known-answer signals through the live chain and collects what each
// analysed frame got, with where it lies in the signal.
#include "app/liveanalysis.h"
#include "tests/support/synthvoice.h"

#include <QVector>

#include <cmath>

namespace chaintest {

// As the window reads them: 16-bit samples, scaled by 32767.
inline QVector<double> as16Bit(const QVector<double> &x)
{
    QVector<double> q(x.size());
    for (int i = 0; i < x.size(); ++i)
        q[i] = std::lround(std::max(-1.0, std::min(1.0, x[i])) * 32767) / 32767.0;
    return q;
}

struct Frame {
    double start; // s, from the signal's first sample
    double end;
    double pitch;
    double energy; // what the gates compare
    double rate;
};

// Every frame of the chain over `x` in 40 ms blocks; frames that reach back
// before the first sample are left out, as they hold the zeros the chain
// starts from.
inline QVector<Frame> frames(LiveAnalysis &chain, const QVector<double> &x)
{
    QVector<Frame> out;
    QVector<double> energies, rates;
    const double rate = chain.sampleRate();
    chain.analyseSamples(as16Bit(x), LiveAnalysis::Views{false, true, false}, [&] {
        chain.gateMeasures(energies, rates);
        for (int i = 0; i < chain.frameCount(); ++i) {
            const qint64 first = chain.newestBlockStart() + chain.frameOffset(i);
            if (first < 0)
                continue;
            out.append({first / rate, (first + chain.windowSamples()) / rate, chain.pitches()[i], energies[i],
                        rates[i]});
        }
    });
    return out;
}

inline QVector<synth::FramePitch> pitchTrack(const QVector<Frame> &f)
{
    QVector<synth::FramePitch> out;
    for (const Frame &x : f)
        out.append({x.start, x.end, x.pitch});
    return out;
}

// The settings of a first run with these dials and this pitch method.
inline ProcessingSettings dials(double tolerance, double level, int method = 0)
{
    ProcessingSettings s;
    s.tolerance = tolerance;
    s.level = level;
    s.pitchMethod = method;
    return s;
}

} // namespace chaintest
