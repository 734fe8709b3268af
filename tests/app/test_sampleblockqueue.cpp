/*
 * Tests a queue that cuts a stream of samples into blocks of a twenty-fifth of the sample rate and
 * keeps at most one second of samples waiting. Samples go in as doubles or as QAudioBuffers and
 * come out one whole block at a time. The partial tail is carried over to the next append, so the
 * blocks do not depend on how the input was split. When more than a second is waiting, whole
 * oldest blocks are dropped and counted. reset empties the queue, clears the count and takes a new
 * rate.
 */
#include "app/sampleblockqueue.h"

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using Blocks = QVector<QVector<double>>;

// 3 s at 8 kHz of distinct values.
QVector<double> ramp(int count)
{
    // Each sample equals its index, so a block's values show where in the feed it was cut.
    QVector<double> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = i;
    return v;
}

Blocks contiguousBlocks(const QVector<double> &samples, int n, int from = 0)
{
    Blocks blocks;
    // Blocks start at block `from`, and a trailing partial block is left out because the queue
    // keeps it waiting. For example, 24123 samples with n = 320 give 75 blocks and 123 spare
    // samples.
    for (int start = from * n; start + n <= samples.size(); start += n)
        blocks.append(samples.mid(start, n));
    return blocks;
}

Blocks takeAll(SampleBlockQueue &q)
{
    Blocks out;
    QVector<double> block;
    // A false return ends the drain and leaves the partial tail in the queue.
    while (q.takeBlock(block))
        out.append(block);
    return out;
}

QAudioBuffer s16Buffer(const QVector<double> &values, int from, int count)
{
    QByteArray data(count * 2, 0);
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(values[from + i]), data.data() + 2 * i);
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setCodec("audio/pcm");
    f.setSampleType(QAudioFormat::SignedInt);
    f.setSampleSize(16);
    f.setByteOrder(QAudioFormat::LittleEndian);
    return QAudioBuffer(data, f);
}

} // namespace

TEST(SampleBlockQueue, BlockSizeAndLimitFollowTheRate)
{
    struct Case { int rate; int block; };
    // A block is 40 ms, that is rate / 25 (11025 / 25 = 441). A zero or negative rate gives no
    // blocks and no limit.
    const Case cases[] = {{8000, 320}, {11025, 441}, {44100, 1764}, {48000, 1920}, {0, 0}, {-8000, 0}};
    for (const Case &c : cases) {
        SampleBlockQueue q(c.rate);
        EXPECT_EQ(q.blockSize(), c.block) << c.rate;
        EXPECT_EQ(q.maxWaiting(), c.block > 0 ? c.rate : 0) << c.rate;
    }
}

TEST(SampleBlockQueue, AnyBufferLengthGivesTheBlocksOfOneContiguousFeed)
{
    const QVector<double> samples = ramp(3 * 8000 + 123);
    const Blocks expected = contiguousBlocks(samples, 320);
    ASSERT_EQ(expected.size(), 75);
    // 10, 20, 40 ms, 1 s, and lengths that divide nothing.
    for (int chunk : {80, 160, 320, 8000, 77, 1001}) {
        SampleBlockQueue q(8000);
        Blocks got;
        for (int start = 0; start < samples.size(); start += chunk) {
            const int count = std::min(chunk, samples.size() - start);
            q.append(samples.constData() + start, count);
            got += takeAll(q);
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
        EXPECT_EQ(q.droppedBlocks(), 0) << "chunk " << chunk;
        // Only the 123 samples past the 75th block stay waiting.
        EXPECT_EQ(q.waiting(), 123 % 320) << "chunk " << chunk;
    }
}

TEST(SampleBlockQueue, AudioBuffersAreReadAndCut)
{
    QVector<double> raw = ramp(8000);
    for (double &v : raw)
        v -= 4000;
    QVector<double> scaled = raw;
    for (double &v : scaled)
        v /= 32767;
    SampleBlockQueue q(8000);
    Blocks got;
    for (int start = 0; start < 8000; start += 80) {
        EXPECT_EQ(q.append(s16Buffer(raw, start, 80)), 80);
        got += takeAll(q);
    }
    EXPECT_EQ(got, contiguousBlocks(scaled, 320));

    QAudioBuffer unknown(QByteArray(160, 0), QAudioFormat());
    EXPECT_EQ(q.append(unknown), 0);
    EXPECT_EQ(q.waiting(), 0);
}

TEST(SampleBlockQueue, SeveralBlocksWaitUntilTaken)
{
    SampleBlockQueue q(8000);
    const QVector<double> samples = ramp(1000);
    q.append(samples);
    EXPECT_EQ(q.blocksReady(), 3);
    // waiting counts the 40-sample tail as well as the ready blocks: 3 * 320 + 40 = 1000.
    EXPECT_EQ(q.waiting(), 1000);

    // The -1 placeholder must be replaced by the whole block, not added to.
    QVector<double> block({-1.0});
    ASSERT_TRUE(q.takeBlock(block));
    EXPECT_EQ(block, samples.mid(0, 320));
    EXPECT_EQ(q.blocksReady(), 2);
    q.takeBlock(block);
    q.takeBlock(block);
    EXPECT_EQ(block, samples.mid(640, 320));

    QVector<double> untouched({-1.0});
    EXPECT_FALSE(q.takeBlock(untouched));
    EXPECT_EQ(untouched, QVector<double>({-1.0}));
    EXPECT_EQ(q.waiting(), 40);
}

TEST(SampleBlockQueue, MoreThanOneSecondWaitingDropsWholeOldestBlocks)
{
    const QVector<double> samples = ramp(20000 + 160);
    SampleBlockQueue q(8000);

    // Exactly one second waits without a drop.
    q.append(samples.constData(), 8000);
    EXPECT_EQ(q.droppedBlocks(), 0);
    EXPECT_EQ(q.blocksReady(), 25);
    q.clear();
    EXPECT_EQ(q.waiting(), 0);

    SampleBlockQueue r(8000);
    // 2.5 s at once: 12000 samples too many, 38 whole blocks go.
    r.append(samples.constData(), 20000);
    // 12000 excess samples / 320 = 37.5, rounded up to 38 whole blocks. That leaves 20000 - 12160
    // = 7840 samples, within the one-second limit.
    EXPECT_EQ(r.droppedBlocks(), 38);
    EXPECT_EQ(r.waiting(), 20000 - 38 * 320);
    Blocks got = takeAll(r);
    // The rest keeps the contiguous feed's alignment.
    r.append(samples.constData() + 20000, 160);
    // The 7840 samples make 24 blocks and a 160-sample tail, and the 160 new samples complete that
    // tail into one more block.
    got += takeAll(r);
    EXPECT_EQ(got, contiguousBlocks(samples, 320, 38));

    // One sample over the limit costs one block.
    r.append(samples.constData(), 8001);
    // The queue was empty, so 8001 is one sample over and one block goes. The count adds to the
    // earlier 38.
    EXPECT_EQ(r.droppedBlocks(), 39);
    EXPECT_EQ(r.waiting(), 8001 - 320);

    r.reset(16000);
    // reset clears the drop count and the waiting samples and sets the block size to 16000 / 25 =
    // 640.
    EXPECT_EQ(r.droppedBlocks(), 0);
    EXPECT_EQ(r.waiting(), 0);
    EXPECT_EQ(r.blockSize(), 640);
}

TEST(SampleBlockQueue, AQueueWithoutRateTakesNothing)
{
    SampleBlockQueue q;
    q.append(ramp(5000));
    EXPECT_EQ(q.waiting(), 0);
    QVector<double> block;
    EXPECT_FALSE(q.takeBlock(block));
    EXPECT_EQ(q.blocksReady(), 0);
}
