#pragma once

#include "app/sampleblockqueue.h"
#include "engine/analysisstore.h"
#include "engine/framebuffer.h"
#include "engine/pitch.h"
#include "engine/spectralanalyzer.h"

#include <QVector>

#include <functional>
#include <ostream>

class QAudioBuffer;

// The values one analysis chain is built from: the processing dialog's
// settings and the control panel's two dials, as plain numbers. The defaults
// are what the dialog reads from a store that holds none of its keys, and the
// dials' first-run values.
struct ProcessingSettings {
    int window = 0;            // the window list's index (windowTypeFromIndex)
    double windowTime = 0.04;  // s
    double shiftTime = 0.02;   // s
    int fftSize = 512;         // raised to the frame length when shorter
    int lpcOrder = 13;
    int cepstrumOrder = 15;
    int filterCount = 30;
    int pitchMethod = 0;       // the pitch list's index (pitchMethodFromIndex)
    int pitchMin = 100;        // Hz
    int pitchMax = 500;        // Hz
    int bufferTime = 5;        // seconds of history in the charts
    int fftMethod = 0;         // spectral view: 0 FFT, 1 LPC, 2 LPC-cepstral, 3 filter bank
    int shortTimeMethod = 0;   // energy chart: 0 energy in dB, 1 zero-crossing rate
    double tolerance = 0.30;   // largest zero-crossing rate given a pitch (the dial / 100)
    double level = -80;        // smallest frame energy in dB given a pitch (the dial)
};

// Which analyses a block runs, as the window's view entries say.
struct AnalysisViews {
    bool energy = true;    // energy or zero-crossing curve
    bool pitch = true;
    bool spectral = true;  // the spectral view's history
};

// The whole analysis of the live charts, built in one place: the 40 ms block
// queue, the frame buffer with its DC and pre-emphasis filters, the spectral
// analyser, the pitch estimator with its voicing thresholds and the store the
// charts read. It is fed buffers or scaled samples and analyses whole blocks.
//
// Two frame tables come from every block. Pitch (every method), the voicing
// gates and the energy / zero-crossing curve use the plain frames (DC-filtered
// only), so the level dial and the energy chart read on one scale; the
// spectral views use the pre-emphasised frames.
//
// A chain is never built at a rate of 0 or less: such a rebuild is refused
// and the last good chain stays. Before the first good build the chain takes
// nothing and analyses nothing. Other edge values (a shift of 0, pitch limits
// in the wrong order, ...) give an inert engine part that refuses its work.
class LiveAnalysis
{
public:
    static constexpr double kBlockTime = 0.04;     // s of audio per analysed block
    static constexpr double kDcFilter = -0.9998;   // y[n] = x[n] - x[n-1] + 0.9998 y[n-1]
    static constexpr double kPreEmphasis = -0.97;  // y[n] = x[n] - 0.97 x[n-1]
    static constexpr int kFilterOrder = 2;

    using Views = AnalysisViews;

    LiveAnalysis() = default;
    LiveAnalysis(const ProcessingSettings &settings, int sampleRate);

    // Everything anew from these values: nothing of the previous chain stays
    // (queue, rings, histories, counts). False, with the chain as it was, for
    // a rate of 0 or less.
    bool rebuild(const ProcessingSettings &settings, int sampleRate);

    bool isBuilt() const { return m_sampleRate > 0; }
    int sampleRate() const { return m_sampleRate; }
    // Samples per analysed block: trunc(rate x 0.04).
    int blockSize() const { return m_queue.blockSize(); }
    const ProcessingSettings &settings() const { return m_settings; }
    // The methods the build took, held within their lists: short-time 0 or 1,
    // pitch a PitchMethod, spectral 0 .. 3.
    int shortTimeMethod() const { return m_shortTimeMethod; }
    int pitchMethod() const { return m_estimator.method; }
    int spectralMethod() const { return m_spectralMethod; }

    // The dials, live: the next block uses them. The settings keep them too.
    void setTolerance(double fraction);
    void setLevel(double db);
    const VoicingThresholds &thresholds() const { return m_estimator.thresholds; }

    // --- Feeding ---
    // A buffer's first channel, scaled by its format, joins the queue; when
    // more than a second waits, whole oldest blocks are dropped. Returns the
    // blocks dropped by this call.
    int append(const QAudioBuffer &buffer);
    int append(const double *samples, int count);
    int append(const QVector<double> &samples) { return append(samples.constData(), samples.size()); }
    // Analyses the oldest complete waiting block; false when none is complete.
    bool analyseBlock(const Views &views = Views());
    // Queues and analyses `samples` block by block, so nothing is ever
    // dropped however long they are; eachBlock runs after every block.
    // Returns the blocks analysed.
    int analyseSamples(const QVector<double> &samples, const Views &views = Views(),
                       const std::function<void()> &eachBlock = {});
    // Analyses a buffer's first channel, scaled by its format, block by
    // block: nothing is dropped however long it is. Only when more than
    // `maxPending` samples would wait (the part block before it and the
    // buffer), the oldest of them become a gap (appendGap) and the newest
    // whole blocks within `maxPending` are analysed: a source that is that
    // far ahead of the analysis is one the studio cannot keep up with.
    // Returns the blocks analysed; `skipped` gets the samples made a gap.
    int analyseBuffer(const QAudioBuffer &buffer, const Views &views, qint64 maxPending,
                      qint64 *skipped = nullptr);
    // Audio of `samples` that will never come. The samples waiting for their
    // block go with it, and the shown series and history move on by the
    // whole blocks' worth of frames the gap spans, holding no value (NaN)
    // there, so the time axis stays true; the fraction of a block left over
    // is carried to the next gap. Returns the samples the gap took in all.
    qint64 appendGap(qint64 samples, const Views &views = Views());
    // Samples a source may have waiting before the analysis calls it one it
    // cannot keep up with: one span of the charts, and never less than
    // kMinBacklogSeconds, so a burst of the sound server always passes.
    qint64 maxPendingSamples() const;
    static constexpr int kMinBacklogSeconds = 3;
    // Forgets the samples waiting and the pitch path (a new source); the
    // store stays.
    void clearWaiting();
    // The source has ended (a file played to its end): the pitch path takes
    // its newest frames as if silence followed, and the chart shows them so.
    void endOfSource();
    int blocksWaiting() const { return m_queue.blocksReady(); }

    qint64 analysedBlocks() const { return m_analysedBlocks; }
    qint64 droppedBlocks() const { return m_queue.droppedBlocks(); }
    // The first sample of the newest analysed block, counted in the stream
    // since the build (dropped blocks and gaps included, cleared samples
    // not).
    qint64 newestBlockStart() const { return m_newestBlockStart; }

    // --- What the charts read ---
    const AnalysisStore &store() const { return m_store; }
    // Newest points of each series that hold analysed frames, not the fill.
    int energyHeard() const { return m_energyHeard; }
    int pitchHeard() const { return m_pitchHeard; }
    // The spectral method's history (the filter bank's rows hold the highest
    // filter first), and the rows pushed into it since the build. Rows no
    // frame has reached yet hold NaN.
    const QVector<QVector<double>> &spectralHistory() const;
    qint64 spectralRows() const { return m_spectralRows; }

    // --- The newest block, frame by frame ---
    int frameCount() const { return m_frameBuffer.frameCount; }
    int windowSamples() const { return m_frameBuffer.windowSamples; }
    int hopSamples() const { return m_frameBuffer.hopSamples; }
    // First sample of frame i relative to the newest block's first sample
    // (frames reach back into earlier blocks, so mostly negative).
    int frameOffset(int frame) const;
    // The pitch of every frame of the newest block that ran the pitch view
    // (0: none).
    const QVector<double> &pitches() const { return m_pitches; }
    // What the voicing gates compare for every frame of the newest block: the
    // energy in dB and the zero-crossing rate of its plain frame. Both are
    // resized to frameCount().
    void gateMeasures(QVector<double> &energies, QVector<double> &rates) const;

    // The engine parts, read-only.
    const AnalysisFrameBuffer &frameBuffer() const { return m_frameBuffer; }
    const SpectralAnalyzer &analyzer() const { return m_analyzer; }
    const PitchEstimator &estimator() const { return m_estimator; }
    // The pitch path over the newest frames, which the frames after them may
    // still change (the charts and pitches() show it as it stands).
    const pitchpath::PitchPath &pitchPath() const { return m_path; }

    // The frame buffer's six-line configuration dump.
    void printConfiguration() const;
    void printConfiguration(std::ostream &os) const;

private:
    void runBlock(const Views &views);
    void pushGapFrames(int frames, const Views &views);
    void computeShortTime();
    void computePitch();
    void showHeldPitches();
    void computeSpectral();

    ProcessingSettings m_settings;
    int m_sampleRate = 0;
    int m_shortTimeMethod = 0;
    int m_spectralMethod = 0;
    SampleBlockQueue m_queue;
    QVector<double> m_block;
    AnalysisFrameBuffer m_frameBuffer;
    SpectralAnalyzer m_analyzer;
    PitchEstimator m_estimator;
    pitchpath::PitchPath m_path;
    AnalysisStore m_store;
    QVector<double> m_pitches;
    qint64 m_analysedBlocks = 0;
    qint64 m_newestBlockStart = 0;
    qint64 m_nextBlockStart = 0;
    qint64 m_droppedSeen = 0;
    int m_energyHeard = 0;
    int m_pitchHeard = 0;
    qint64 m_spectralRows = 0;
    qint64 m_gapCarry = 0;     // samples of gaps not yet shown as frames (may be negative)
    QVector<double> m_scratch; // a buffer's scaled samples
};
