#pragma once

#include <QVector>

class QAudioBuffer;

// Cuts the stream of scaled samples into the analysis blocks of
// trunc(rate x 0.04) samples. Every sample appended lands in exactly one
// block, in order, and blocks are handed out once each; the remainder waits
// for the next buffer. When more than one second of audio waits, whole
// oldest blocks are dropped and counted, so the analysis never falls ever
// further behind the audio.
class SampleBlockQueue
{
public:
    // A rate of 0 or less gives a queue that takes nothing.
    explicit SampleBlockQueue(int sampleRate = 0);

    // For a rebuild: new block size and limit, nothing waiting, no drops.
    void reset(int sampleRate);
    // Forgets the waiting samples; the drop count stays.
    void clear();

    int sampleRate() const { return m_sampleRate; }
    int blockSize() const { return m_blockSize; }
    // Samples that may wait before whole oldest blocks are dropped.
    int maxWaiting() const { return m_maxWaiting; }

    // Appends the buffer's first channel, scaled by its format (see
    // readSamples). Returns the samples taken; 0 when the format gives a
    // peak value of 0.
    int append(const QAudioBuffer &buffer);
    // Appends already scaled samples.
    void append(const double *samples, int count);
    void append(const QVector<double> &samples) { append(samples.constData(), samples.size()); }

    // Complete blocks waiting.
    int blocksReady() const;
    // Samples waiting, the incomplete remainder included.
    int waiting() const { return m_samples.size() - m_read; }

    // Moves the oldest complete block into block (resized to blockSize()
    // once) and returns true; false, with block untouched, when none is
    // complete.
    bool takeBlock(QVector<double> &block);

    // Whole blocks dropped since the last reset.
    qint64 droppedBlocks() const { return m_dropped; }

private:
    void dropOverflow();
    void compact();

    int m_sampleRate = 0;
    int m_blockSize = 0;
    int m_maxWaiting = 0;
    QVector<double> m_samples; // [m_read, size) waits
    int m_read = 0;
    qint64 m_dropped = 0;
};
