/*
 * Builds one analysis chain from the settings and a sample rate, then turns incoming audio into
 * chart data one fixed-size block at a time. Samples go into the block queue through append.
 * analyseBlock takes each whole block, first pushes NaN frames for any blocks the queue dropped,
 * then cuts the block into frames and runs only the views asked for, each pushing into the store
 * the charts read. analyseBuffer and appendGap turn audio that will not be analysed into NaN
 * frames, so the charts' time axis keeps pace with the stream. The pitch path is reset wherever
 * frames stop following on, and its held pitches are redrawn after every pitch block and at the
 * end of a source.
 */
#include "app/liveanalysis.h"

#include "app/samplereader.h"
#include "engine/chartseries.h"
#include "engine/shorttime.h"
#include "engine/vectors.h"
#include "settings/processingindexmaps.h"

#include <algorithm>
#include <iostream>
#include <limits>

// With a rate of 0 or less, rebuild refuses, and the object stays unbuilt with a block size of 0.
LiveAnalysis::LiveAnalysis(const ProcessingSettings &settings, int sampleRate)
{
    rebuild(settings, sampleRate);
}

bool LiveAnalysis::rebuild(const ProcessingSettings &settings, int sampleRate)
{
    // The refusal comes before any member changes, so the last good chain stays whole.
    if (sampleRate <= 0)
        return false;
    const ProcessingSettings &s = settings;
    m_settings = s;
    m_sampleRate = sampleRate;

    m_queue.reset(sampleRate);
    // takeBlock fills this vector, so it must be exactly one block long.
    m_block = createVector(m_queue.blockSize(), 0);

    m_frameBuffer = createAnalysisFrameBuffer(kBlockTime, s.shiftTime, s.windowTime, sampleRate,
                                              windowTypeFromIndex(s.window), kFilterOrder);
    setDcFilter(m_frameBuffer, kDcFilter);
    setPreEmphasis(m_frameBuffer, kPreEmphasis);

    // A transform shorter than the frame would refuse every frame.
    const int fftSize = std::max(s.fftSize, m_frameBuffer.windowSamples);
    m_analyzer = createSpectralAnalyzer(sampleRate, fftSize, s.lpcOrder, s.cepstrumOrder, s.filterCount);

    // The estimator reads the frames through the window that cut them.
    m_estimator = createPitchEstimator(pitchMethodFromIndex(s.pitchMethod), m_frameBuffer.windowSamples,
                                       sampleRate, s.pitchMin, s.pitchMax, m_frameBuffer.windowType);
    // A pitch maximum above the rate gives lag 0, which no period has.
    m_estimator.minLag = std::max(m_estimator.minLag, 1);
    setVoicingTolerance(m_estimator.thresholds, s.tolerance);
    setVoicingLevel(m_estimator.thresholds, s.level);
    // The path's time step is the hop, and its settle depth comes from the frames per block.
    m_path = pitchpath::PitchPath(pitchpath::settleDepth(m_frameBuffer.frameCount), m_frameBuffer.hopTime);

    // Held within the lists: the store's tables are shaped for these.
    m_shortTimeMethod = s.shortTimeMethod == 1 ? 1 : 0;
    // Any fftMethod outside 0 to 3 falls back to 0, the plain spectrum.
    m_spectralMethod = s.fftMethod >= 0 && s.fftMethod <= 3 ? s.fftMethod : 0;

    m_store = createAnalysisStore(s.bufferTime, m_frameBuffer, m_analyzer);
    // Rows no frame has reached yet hold no value: they draw in the lowest
    // colour and stay out of the picture's range, which their fill (-100 dB,
    // 0) would otherwise stretch until the whole span has been heard.
    for (QVector<QVector<double>> *history : {&m_store.spectrogram, &m_store.filterBankHistory})
        for (QVector<double> &row : *history)
            row.fill(std::numeric_limits<double>::quiet_NaN());

    // One pitch per frame of the newest block, rewritten by showHeldPitches.
    m_pitches = createVector(m_frameBuffer.frameCount, 0);
    // Every stream and history count restarts, because the queue and store above are new.
    m_analysedBlocks = 0;
    m_newestBlockStart = 0;
    m_nextBlockStart = 0;
    m_droppedSeen = 0;
    m_energyHeard = m_pitchHeard = 0;
    m_spectralRows = 0;
    m_gapCarry = 0;
    return true;
}

// The setting is kept and also applied to the live thresholds, so the next block already uses it.
void LiveAnalysis::setTolerance(double fraction)
{
    m_settings.tolerance = fraction;
    setVoicingTolerance(m_estimator.thresholds, fraction);
}

void LiveAnalysis::setLevel(double db)
{
    m_settings.level = db;
    setVoicingLevel(m_estimator.thresholds, db);
}

int LiveAnalysis::append(const QAudioBuffer &buffer)
{
    // The queue's own drop count is compared before and after, giving only this call's drops: 3
    // before and 5 after returns 2.
    const qint64 before = m_queue.droppedBlocks();
    m_queue.append(buffer);
    return int(m_queue.droppedBlocks() - before);
}

int LiveAnalysis::append(const double *samples, int count)
{
    const qint64 before = m_queue.droppedBlocks();
    m_queue.append(samples, count);
    return int(m_queue.droppedBlocks() - before);
}

bool LiveAnalysis::analyseBlock(const Views &views)
{
    // Dropped blocks came before the next one: the stream's count goes on.
    const qint64 dropped = m_queue.droppedBlocks() - m_droppedSeen;
    // The drop count is read before takeBlock. m_droppedSeen advances only when a block is taken,
    // so blocks dropped while none was ready are still counted here later.
    if (!m_queue.takeBlock(m_block))
        return false;
    m_droppedSeen = m_queue.droppedBlocks();
    // For example, 2 dropped blocks of 1764 samples (44100 Hz × 0.04 s) move the stream position
    // on by 3528 samples, and 2 × frameCount NaN frames are pushed, capped at int range.
    m_nextBlockStart += dropped * m_queue.blockSize();
    // Dropped blocks leave their time on the charts, empty.
    pushGapFrames(int(std::min<qint64>(dropped * m_frameBuffer.frameCount, std::numeric_limits<int>::max())), views);
    m_newestBlockStart = m_nextBlockStart;
    m_nextBlockStart += m_queue.blockSize();
    runBlock(views);
    return true;
}

int LiveAnalysis::analyseSamples(const QVector<double> &samples, const Views &views,
                                 const std::function<void()> &eachBlock)
{
    // An unbuilt chain has a step of 0 and takes nothing.
    const int step = m_queue.blockSize();
    if (step <= 0)
        return 0;
    int blocks = 0;
    // Each slice is one block at most and is drained before the next one, so the queue never grows
    // past its drop limit.
    for (int from = 0; from < samples.size(); from += step) {
        append(samples.constData() + from, std::min(step, samples.size() - from));
        while (analyseBlock(views)) {
            ++blocks;
            if (eachBlock)
                eachBlock();
        }
    }
    return blocks;
}

int LiveAnalysis::analyseBuffer(const QAudioBuffer &buffer, const Views &views, qint64 maxPending,
                                qint64 *skipped)
{
    if (skipped)
        *skipped = 0;
    const int step = m_queue.blockSize();
    if (step <= 0)
        return 0;
    m_scratch.resize(0);
    if (readSamples(buffer, m_scratch) <= 0)
        return 0;
    int from = 0;
    // Both the part block already waiting and the new samples count toward the limit.
    const qint64 pending = qint64(m_queue.waiting()) + m_scratch.size();
    if (pending > maxPending) {
        // Keep the newest whole blocks that fit; the rest is a gap.
        const qint64 kept = std::max<qint64>(std::min<qint64>(maxPending, m_scratch.size()) / step, 0) * step;
        from = int(m_scratch.size() - kept);
        // appendGap also discards the samples already waiting, so the kept samples start a fresh
        // block.
        const qint64 gap = appendGap(from, views);
        if (skipped)
            *skipped = gap;
    }
    int blocks = 0;
    for (; from < m_scratch.size(); from += step) {
        append(m_scratch.constData() + from, std::min(step, m_scratch.size() - from));
        while (analyseBlock(views))
            ++blocks;
    }
    return blocks;
}

qint64 LiveAnalysis::appendGap(qint64 samples, const Views &views)
{
    const int step = m_queue.blockSize();
    if (step <= 0 || samples < 0)
        return 0;
    // The gap takes the waiting samples too, and all of them advance the stream position.
    const qint64 taken = samples + m_queue.waiting();
    m_queue.clear();
    m_nextBlockStart += taken;
    const qint64 total = taken + m_gapCarry;
    // Rounds to the nearest block and carries the rest. With step 1764 and 2700 samples: 2 blocks,
    // carry −828. A later gap of 1000 then gives 172, which makes 0 blocks and a carry of 172.
    const qint64 blocks = std::max<qint64>(0, (total + step / 2) / step);
    m_gapCarry = total - blocks * step;
    pushGapFrames(int(std::min<qint64>(blocks * m_frameBuffer.frameCount, std::numeric_limits<int>::max())), views);
    return taken;
}

qint64 LiveAnalysis::maxPendingSamples() const
{
    // The span is scaled by the rate, so it is in seconds. At 44100 Hz with a span under 3, the
    // limit is 132300 samples.
    return qint64(m_sampleRate) * std::max(m_store.span, kMinBacklogSeconds);
}

void LiveAnalysis::pushGapFrames(int frames, const Views &views)
{
    if (frames <= 0)
        return;
    // No path runs across missing audio.
    m_path.reset();
    // Each series takes at most its own length in NaN points, and its heard count grows but never
    // exceeds that length.
    AnalysisStore &s = m_store;
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (views.energy && !s.energy.y.isEmpty()) {
        const int n = std::min(frames, s.energy.y.size());
        pushChartSeries(s.energy, QVector<double>(n, none));
        m_energyHeard = std::min(m_energyHeard + n, s.energy.y.size());
    }
    if (views.pitch && !s.pitch.y.isEmpty()) {
        const int n = std::min(frames, s.pitch.y.size());
        pushChartSeries(s.pitch, QVector<double>(n, none));
        m_pitchHeard = std::min(m_pitchHeard + n, s.pitch.y.size());
    }
    // Only the history the current spectral method draws is moved, the same one spectralHistory
    // returns.
    QVector<QVector<double>> &history = m_spectralMethod == 3 ? s.filterBankHistory : s.spectrogram;
    if (views.spectral && !history.isEmpty()) {
        // The oldest rows go round to the end and are emptied: rows no frame
        // reached hold NaN, as before the first frame.
        const int n = std::min(frames, history.size());
        // With 250 rows and n = 10, rows 0 to 9 go to 240 to 249 and are then emptied.
        std::rotate(history.begin(), history.begin() + n, history.end());
        for (int i = history.size() - n; i < history.size(); ++i)
            history[i].fill(none);
        m_spectralRows += n;
    }
}

void LiveAnalysis::clearWaiting()
{
    // The store and its histories stay, so the charts keep what was already shown.
    m_queue.clear();
    m_path.reset();
}

void LiveAnalysis::runBlock(const Views &views)
{
    // The path runs over frames that follow on; a block without the pitch
    // view breaks it.
    if (!views.pitch)
        m_path.reset();
    // Fills both frame tables from m_block; every compute step below reads them.
    processBuffer(m_frameBuffer, m_block, m_store.frames, m_store.plainFrames);
    if (views.energy)
        computeShortTime();
    if (views.pitch)
        computePitch();
    if (views.spectral)
        computeSpectral();
    ++m_analysedBlocks;
}

void LiveAnalysis::computeShortTime()
{
    AnalysisStore &s = m_store;
    // The short-time and pitch steps share frameValues, each overwriting it before it pushes.
    if (m_shortTimeMethod == 1)
        zeroCrossingRates(s.plainFrames, s.frameValues);
    else
        energiesDb(s.plainFrames, s.frameValues);
    pushChartSeries(s.energy, s.frameValues);
    // The heard count grows only when the block's values fit within the series.
    if (s.frameValues.size() <= s.energy.y.size())
        m_energyHeard = std::min(m_energyHeard + s.frameValues.size(), s.energy.y.size());
}

void LiveAnalysis::computePitch()
{
    AnalysisStore &s = m_store;
    // Frames are chained through m_path, so a pitch may change as later frames arrive.
    pitchesAlongPath(m_analyzer.fft, m_estimator, m_path, s.plainFrames, s.frameValues);
    pushChartSeries(s.pitch, s.frameValues);
    if (s.frameValues.size() <= s.pitch.y.size())
        m_pitchHeard = std::min(m_pitchHeard + s.frameValues.size(), s.pitch.y.size());
    showHeldPitches();
}

void LiveAnalysis::showHeldPitches()
{
    // Every frame the path still holds is drawn as it now runs, the newest
    // block's among them.
    if (m_path.overwriteNewest(m_store.pitch.y, m_pitchHeard) > 0)
        pushChartSeries(m_store.pitch, {}); // the series' range again
    // The same held values go into the per-frame pitches of the newest block.
    m_path.overwriteNewest(m_pitches);
}

void LiveAnalysis::endOfSource()
{
    // The path is finished first, so the redraw shows its final choices.
    m_path.finish();
    showHeldPitches();
}

void LiveAnalysis::computeSpectral()
{
    AnalysisStore &s = m_store;
    // Every spectral method produces rows in dB.
    const bool db = true;
    QVector<QVector<double>> *history = &s.spectrogram;
    const QVector<QVector<double>> *rows = &s.spectra;
    switch (m_spectralMethod) {
    case 1:
        lpcEnvelopes(m_analyzer, s.frames, s.spectra, db);
        break;
    case 2:
        cepstralEnvelopes(m_analyzer, s.frames, s.spectra, db);
        break;
    case 3:
        filterBankFrames(m_analyzer, s.frames, s.filterBankFrames, db);
        history = &s.filterBankHistory;
        rows = &s.filterBankFrames;
        break;
    default:
        spectra(m_analyzer, s.frames, s.spectra, db);
        break;
    }
    // pushRows refuses rows that do not fit, and then nothing was pushed.
    const bool fits = !rows->isEmpty() && !history->isEmpty() && rows->size() <= history->size()
                      && rows->first().size() == history->first().size();
    pushRows(*history, *rows);
    if (fits)
        m_spectralRows += rows->size();
}

const QVector<QVector<double>> &LiveAnalysis::spectralHistory() const
{
    // Chooses the history the same way pushGapFrames and computeSpectral do.
    return m_spectralMethod == 3 ? m_store.filterBankHistory : m_store.spectrogram;
}

int LiveAnalysis::frameOffset(int frame) const
{
    const AnalysisFrameBuffer &fb = m_frameBuffer;
    // Example: with bufferSamples 1764, ringSize 3528 and hop 882, frame 0 starts at −1764 and
    // frame 2 at 0.
    return fb.bufferSamples - fb.ringSize + frame * fb.hopSamples;
}

void LiveAnalysis::gateMeasures(QVector<double> &energies, QVector<double> &rates) const
{
    const QVector<QVector<double>> &frames = m_store.plainFrames;
    // Both vectors are sized to the plain-frame count before being filled, one value per frame.
    energies.resize(frames.size());
    rates.resize(frames.size());
    energiesDb(frames, energies);
    zeroCrossingRates(frames, rates);
}

void LiveAnalysis::printConfiguration() const
{
    printFrameBuffer(m_frameBuffer);
}

void LiveAnalysis::printConfiguration(std::ostream &os) const
{
    printFrameBuffer(m_frameBuffer, os);
}
