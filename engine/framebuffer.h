#pragma once

#include "engine/iirfilter.h"

#include <QVector>

#include <ostream>

// Turns the stream of fixed-length sample blocks into overlapping, filtered,
// windowed frames. Every new block is DC-filtered and pre-emphasised on its
// own, both filters carrying their state over from the previous block, so
// the filtered signal is one continuous stream; the ring keeps its newest
// filtered samples, and `frameCount` frames of `windowSamples` are cut from
// it at steps of `hopSamples`, the last one ending with the newest sample.
// Filtering the ring afresh on every block would let a DC offset through:
// the DC filter's time constant (5000 samples at 0.9998) is longer than any
// ring. A new buffer starts from a zero ring and zero filter state. A sample
// that is not finite (NaN, infinity) is read as 0 before the filters, so it
// costs the frames it falls in and no more.
//
// Two frame tables come from each block, cut at the same places with the
// same window: the pre-emphasised frames, for the spectral views, and the
// plain frames, DC-filtered only, for pitch, voicing and the energy and
// zero-crossing measures. Pre-emphasis tilts a voiced frame towards its
// formants: its lag-1 sum turns negative, its zero crossings multiply and
// short formant lags outrank the period, so the time-domain measures never
// see it.
//
// A configuration with a hop time of 0 or less, a filter order below 2, or a
// count that comes out 0 or less is inert: its counts and vectors are empty
// and processBuffer never accepts a block.
struct AnalysisFrameBuffer {
    int sampleRate = 0;
    int frameCount = 0;        // frames per block: integer part of bufferTime / hopTime
    double hopTime = 0;
    int hopSamples = 0;
    double windowTime = 0;
    int windowSamples = 0;     // frame length, also the window's length
    double bufferTime = 0;     // one incoming block, in seconds
    int bufferSamples = 0;     // the only block length processBuffer accepts
    int ringSize = 0;          // windowSamples + hopSamples * (frameCount - 1)
    QVector<double> work;      // the newest block after both filters (bufferSamples)
    QVector<double> ring;      // filtered history, oldest first
    QVector<double> plainWork; // the newest block after the DC filter only (bufferSamples)
    QVector<double> plainRing; // DC-filtered history, oldest first (ringSize)
    QVector<double> window;
    int windowType = 0;        // a WindowType
    IirFilter preEmphasis;     // applied second
    IirFilter dcFilter;        // applied first
    int filterOrder = 0;
    IirFilterState dcState;          // dcFilter's memory at the end of the last block
    IirFilterState preEmphasisState; // preEmphasis's memory at the end of the last block
};

// Counts are the integer parts of the exact products rate x time and of the
// exact quotient bufferTime / hopTime.
AnalysisFrameBuffer createAnalysisFrameBuffer(const double &bufferTime, const double &hopTime,
                                              const double &windowTime, const int &sampleRate,
                                              const int &windowType, const int &filterOrder);

// dcFilter: a = {1, c}, b = {1, -1}. Does nothing on an inert buffer.
void setDcFilter(AnalysisFrameBuffer &buffer, const double &c);

// preEmphasis: a = {1, 0}, b = {1, c}. Does nothing on an inert buffer.
void setPreEmphasis(AnalysisFrameBuffer &buffer, const double &c);

// Shifts the block, as it is, into the ring (oldest samples fall out). A
// block longer than the ring leaves only its newest ringSize samples in it.
void pushSamples(AnalysisFrameBuffer &buffer, const QVector<double> &block);

// Filters one block, shifts it into both rings and writes every row of
// `frames` with this block's windowed pre-emphasised frames and every row of
// `plainFrames` with the same frames DC-filtered only. Does nothing at all
// unless the block holds exactly bufferSamples values and both tables have
// frameCount rows of windowSamples.
void processBuffer(AnalysisFrameBuffer &buffer, const QVector<double> &block,
                   QVector<QVector<double>> &frames, QVector<QVector<double>> &plainFrames);
// The same without the plain table: both rings go on as above, only the
// pre-emphasised frames are written.
void processBuffer(AnalysisFrameBuffer &buffer, const QVector<double> &block,
                   QVector<QVector<double>> &frames);

// The six-line configuration dump, on standard output or on `os`.
void printFrameBuffer(const AnalysisFrameBuffer &buffer);
void printFrameBuffer(const AnalysisFrameBuffer &buffer, std::ostream &os);
