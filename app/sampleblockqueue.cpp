/*
 * Holds scaled samples in one vector with a read index: samples wait in [m_read, size) and are
 * handed out in blocks of the size reset sets. Each append first compacts the vector, then adds
 * samples at the end, then drops whole oldest blocks while more than one second waits. takeBlock
 * copies the block at the read index and moves the index past it. A block size of 0 turns every
 * append and take into a no-op.
 */
#include "app/sampleblockqueue.h"

#include "app/samplereader.h"
#include "engine/counts.h"

#include <algorithm>

SampleBlockQueue::SampleBlockQueue(int sampleRate)
{
    reset(sampleRate);
}

void SampleBlockQueue::reset(int sampleRate)
{
    // A negative rate is clamped to 0, which makes the block size 0 and the queue inert.
    m_sampleRate = std::max(sampleRate, 0);
    m_blockSize = std::max(exactProductCount(m_sampleRate, 0.04), 0);
    // The waiting limit is one second of samples, the rate itself.
    m_maxWaiting = m_sampleRate;
    m_samples.clear();
    m_read = 0;
    m_dropped = 0;
    // This capacity also sets compact's threshold, which is half the capacity.
    if (m_blockSize > 0)
        m_samples.reserve(m_maxWaiting + 2 * m_blockSize);
}

void SampleBlockQueue::clear()
{
    m_samples.resize(0);
    m_read = 0;
}

int SampleBlockQueue::append(const QAudioBuffer &buffer)
{
    if (m_blockSize <= 0)
        return 0;
    // Compacting before growing lets the consumed front be reused instead of the vector growing
    // past it.
    compact();
    const int taken = readSamples(buffer, m_samples);
    // Dropping runs after the new samples are in, so the limit holds once append returns.
    dropOverflow();
    return taken;
}

void SampleBlockQueue::append(const double *samples, int count)
{
    if (m_blockSize <= 0 || !samples || count <= 0)
        return;
    compact();
    const int start = m_samples.size();
    m_samples.resize(start + count);
    std::copy(samples, samples + count, m_samples.begin() + start);
    dropOverflow();
}

int SampleBlockQueue::blocksReady() const
{
    return m_blockSize > 0 ? waiting() / m_blockSize : 0;
}

bool SampleBlockQueue::takeBlock(QVector<double> &block)
{
    if (m_blockSize <= 0 || waiting() < m_blockSize)
        return false;
    if (block.size() != m_blockSize)
        block.resize(m_blockSize);
    const double *src = m_samples.constData() + m_read;
    std::copy(src, src + m_blockSize, block.begin());
    m_read += m_blockSize;
    return true;
}

void SampleBlockQueue::dropOverflow()
{
    const int excess = waiting() - m_maxWaiting;
    if (excess <= 0)
        return;
    // Whole blocks only, so the blocks that stay line up with a contiguous feed.
    const int blocks = (excess + m_blockSize - 1) / m_blockSize;
    m_read += blocks * m_blockSize;
    m_dropped += blocks;
}

// Moves the waiting samples to the front once the consumed part dominates,
// so the storage stays near one second plus a buffer.
void SampleBlockQueue::compact()
{
    if (m_read == 0)
        return;
    const int left = waiting();
    // Compaction waits until the consumed part is at least as large as the waiting part or half
    // the capacity. With read 200, 1000 left and capacity 3000 it is skipped; with read 1600 it
    // runs.
    if (m_read < left && m_read < m_samples.capacity() / 2)
        return;
    double *d = m_samples.data();
    // The destination starts before the source, so this forward copy within one buffer is allowed.
    std::copy(d + m_read, d + m_read + left, d);
    m_samples.resize(left);
    m_read = 0;
}
