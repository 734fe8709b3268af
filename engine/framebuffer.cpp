/*
 * Turns a stream of fixed-length sample blocks into filtered, windowed, overlapping frames.
 * createAnalysisFrameBuffer derives every sample count from the times and allocates the work
 * vectors, rings, window, filters and zeroed states. setDcFilter and setPreEmphasis then fill the
 * two first-order filters. Each processBuffer call runs filterBlock (sanitise, DC filter, plain
 * copy, pre-emphasis, shift into both rings) and then cutFrames reads the rings. The filter states
 * and both rings carry over between calls, so blocks must arrive in stream order.
 */
#include "engine/framebuffer.h"

#include "engine/counts.h"
#include "engine/vectors.h"
#include "engine/windows.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>

AnalysisFrameBuffer createAnalysisFrameBuffer(const double &bufferTime, const double &hopTime,
                                              const double &windowTime, const int &sampleRate,
                                              const int &windowType, const int &filterOrder)
{
    AnalysisFrameBuffer fb;
    fb.sampleRate = sampleRate;
    fb.hopTime = hopTime;
    fb.windowTime = windowTime;
    fb.bufferTime = bufferTime;
    fb.windowType = windowType;
    fb.filterOrder = filterOrder;

    // A zero or negative hop would divide by zero and cut frames backwards;
    // the filter setters write two coefficients.
    if (!(hopTime > 0) || !std::isfinite(hopTime) || filterOrder < 2)
        return fb;

    // Example: at 16000 Hz, a 0.1 s buffer, 0.01 s hop and 0.025 s window give 1600, 160 and 400
    // samples, and 0.1 / 0.01 gives 10 frames.
    const int bufferSamples = exactProductCount(sampleRate, bufferTime);
    const int hopSamples = exactProductCount(sampleRate, hopTime);
    const int windowSamples = exactProductCount(sampleRate, windowTime);
    const int frameCount = exactQuotientCount(bufferTime, hopTime);
    if (bufferSamples <= 0 || hopSamples <= 0 || windowSamples <= 0 || frameCount <= 0)
        return fb;
    // The ring is just long enough for all frames: frame i starts at i * hopSamples and the last
    // one ends on the newest sample. In the example that is 400 + 160 * 9 = 1840 samples. The sum
    // is formed in long long so it cannot overflow before the check.
    const long long ring = (long long)windowSamples + (long long)hopSamples * (frameCount - 1);
    if (ring > INT_MAX / 2)
        return fb;

    // Counts are stored only once all of them are valid, so an inert buffer keeps them at 0 and
    // its vectors empty.
    fb.bufferSamples = bufferSamples;
    fb.hopSamples = hopSamples;
    fb.windowSamples = windowSamples;
    fb.frameCount = frameCount;
    fb.ringSize = int(ring);
    fb.work = createVector(fb.bufferSamples, 0);
    fb.ring = createVector(fb.ringSize, 0);
    fb.plainWork = createVector(fb.bufferSamples, 0);
    fb.plainRing = createVector(fb.ringSize, 0);
    fb.window = createWindow(windowSamples, windowType);
    // Both filters start with zero coefficients, so until setDcFilter and setPreEmphasis run,
    // processBuffer produces all-zero frames.
    fb.preEmphasis = createIirFilter(filterOrder);
    fb.dcFilter = createIirFilter(filterOrder);
    fb.dcState = createIirFilterState(filterOrder);
    fb.preEmphasisState = createIirFilterState(filterOrder);
    return fb;
}

namespace {

// Writes only when the vector holds at least two values, so the setters do nothing on an inert
// buffer, whose filters have empty vectors.
void setFirstTwo(QVector<double> &v, double first, double second)
{
    if (v.size() < 2)
        return;
    v[0] = first;
    v[1] = second;
}

} // namespace

void setDcFilter(AnalysisFrameBuffer &buffer, const double &c)
{
    // Gives y[n] = x[n] - x[n-1] - c y[n-1]: the zero at z = 1 removes DC, and the pole sits at
    // -c.
    setFirstTwo(buffer.dcFilter.a, 1.0, c);
    setFirstTwo(buffer.dcFilter.b, 1.0, -1.0);
}

void setPreEmphasis(AnalysisFrameBuffer &buffer, const double &c)
{
    // There is no feedback because a[1] is 0, so y[n] = x[n] + c x[n-1].
    setFirstTwo(buffer.preEmphasis.a, 1.0, 0.0);
    setFirstTwo(buffer.preEmphasis.b, 1.0, c);
}

namespace {

// Shifts `block` into the end of `ring`; a block longer than the ring leaves
// only its newest samples.
void shiftIn(QVector<double> &ringVector, const QVector<double> &block)
{
    const int size = ringVector.size();
    const int n = block.size();
    if (size == 0 || n == 0)
        return;
    double *ring = ringVector.data();
    // Only the newest `size` samples survive, taken from the block's tail.
    if (n >= size) {
        std::memcpy(ring, block.constData() + (n - size), sizeof(double) * size_t(size));
    } else {
        // memmove is used because the old and new positions overlap. With a 1840-sample ring and a
        // 1600-sample block, the 240 newest old samples move to the front and the block fills the
        // rest.
        std::memmove(ring, ring + n, sizeof(double) * size_t(size - n));
        std::memcpy(ring + (size - n), block.constData(), sizeof(double) * size_t(n));
    }
}

bool fitsTable(const AnalysisFrameBuffer &buffer, const QVector<QVector<double>> &table)
{
    // An exact row count and row length let cutFrames write without any checks of its own.
    if (table.isEmpty() || table.size() != buffer.frameCount)
        return false;
    for (const QVector<double> &row : table)
        if (row.size() != buffer.windowSamples)
            return false;
    return true;
}

void cutFrames(const AnalysisFrameBuffer &buffer, const QVector<double> &ringVector,
               QVector<QVector<double>> &table)
{
    const double *ring = ringVector.constData();
    const double *window = buffer.window.constData();
    const int length = buffer.windowSamples;
    for (int i = 0; i < buffer.frameCount; ++i) {
        // Frame i reads ring[i * hop .. i * hop + windowSamples - 1]. filterBlock has already
        // checked the ring and window lengths this relies on.
        const double *from = ring + size_t(i) * size_t(buffer.hopSamples);
        double *row = table[i].data();
        for (int k = 0; k < length; ++k)
            row[k] = from[k] * window[k];
    }
}

bool finiteState(const IirFilterState &state)
{
    // Every delay-line entry is checked, index 0 included.
    for (int k = 0; k < state.x.size(); ++k)
        if (!std::isfinite(state.x[k]))
            return false;
    for (int k = 0; k < state.y.size(); ++k)
        if (!std::isfinite(state.y[k]))
            return false;
    return true;
}

// Both filters over one new block, the plain copy taken between them.
bool filterBlock(AnalysisFrameBuffer &buffer, const QVector<double> &block)
{
    if (block.isEmpty() || block.size() != buffer.bufferSamples)
        return false;
    // These are the lengths that cutFrames and the memcpy below read and write, so any vector out
    // of step with its count refuses the block before any state changes.
    if (buffer.ring.size() != buffer.ringSize || buffer.plainRing.size() != buffer.ringSize
        || buffer.window.size() != buffer.windowSamples
        || buffer.work.size() != buffer.bufferSamples
        || buffer.plainWork.size() != buffer.bufferSamples)
        return false;
    // Only the new block is filtered; the states carry the stream across.
    // A sample that is not a number or infinite is read as 0: in the
    // filters' memory it would spoil every later sample of the stream.
    const double *in = block.constData();
    double *work = buffer.work.data();
    for (int i = 0; i < block.size(); ++i)
        work[i] = std::isfinite(in[i]) ? in[i] : 0.0;
    applyFilter(buffer.dcFilter, buffer.dcState, buffer.work);
    // The plain copy is taken between the two filters, so plainRing holds DC-filtered samples
    // without pre-emphasis.
    std::memcpy(buffer.plainWork.data(), buffer.work.constData(),
                sizeof(double) * size_t(block.size()));
    applyFilter(buffer.preEmphasis, buffer.preEmphasisState, buffer.work);
    // Finite samples too large for the arithmetic overflow the same way;
    // the stream then starts again from rest.
    if (!finiteState(buffer.dcState) || !finiteState(buffer.preEmphasisState)) {
        // The block just filtered is still shifted into the rings below; only the blocks after it
        // start from zero state.
        buffer.dcState = createIirFilterState(buffer.filterOrder);
        buffer.preEmphasisState = createIirFilterState(buffer.filterOrder);
    }
    shiftIn(buffer.ring, buffer.work);
    shiftIn(buffer.plainRing, buffer.plainWork);
    return true;
}

} // namespace

void pushSamples(AnalysisFrameBuffer &buffer, const QVector<double> &block)
{
    // Touches only `ring`: no filtering and no length check, and plainRing and both filter states
    // stay as they were.
    shiftIn(buffer.ring, block);
}

void processBuffer(AnalysisFrameBuffer &buffer, const QVector<double> &block,
                   QVector<QVector<double>> &frames, QVector<QVector<double>> &plainFrames)
{
    // Both tables are checked before filtering, so a refused call leaves the rings and states
    // unchanged.
    if (!fitsTable(buffer, frames) || !fitsTable(buffer, plainFrames))
        return;
    if (!filterBlock(buffer, block))
        return;
    // Frames are cut after filterBlock so that they end with this block's newest sample.
    cutFrames(buffer, buffer.ring, frames);
    cutFrames(buffer, buffer.plainRing, plainFrames);
}

void processBuffer(AnalysisFrameBuffer &buffer, const QVector<double> &block,
                   QVector<QVector<double>> &frames)
{
    // filterBlock still advances plainRing, so the plain history stays continuous if later calls
    // switch to the two-table form.
    if (!fitsTable(buffer, frames))
        return;
    if (!filterBlock(buffer, block))
        return;
    cutFrames(buffer, buffer.ring, frames);
}

void printFrameBuffer(const AnalysisFrameBuffer &buffer, std::ostream &os)
{
    os << "Samplerate = " << buffer.sampleRate << " Hz." << std::endl;
    os << "Buffer time = " << buffer.bufferTime << " s -> " << buffer.bufferSamples
       << " samples." << std::endl;
    os << "Hope time = " << buffer.hopTime << " s -> " << buffer.hopSamples << " samples."
       << std::endl;
    os << "Window time = " << buffer.windowTime << " s -> " << buffer.windowSamples
       << " samples." << std::endl;
    os << "Frame count = " << buffer.frameCount << " frames." << std::endl;
    os << "Ring buffer size = " << buffer.ringSize << std::endl;
}

void printFrameBuffer(const AnalysisFrameBuffer &buffer)
{
    printFrameBuffer(buffer, std::cout);
}
