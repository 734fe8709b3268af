// The capture tap on its own: buffers pushed from another thread while the
// owning thread does not run reach it in order, joined where they follow
// on, and only a queue past its limit loses its oldest audio; a break in the
// capture's own times is counted as audio the capture lost.
#include "audio/capturetap.h"

#include <QAudioFormat>
#include <QCoreApplication>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <tests/support/audiotest.h>

#include <vector>

namespace {

// 10 ms buffers at `rate` whose samples count on from `first` and whose
// start times follow on from `startUs`.
QAudioBuffer counting(int rate, int first, qint64 startUs)
{
    const int n = rate / 100;
    QByteArray bytes(n * 2, '\0');
    for (int i = 0; i < n; ++i)
        qToLittleEndian<qint16>(qint16((first + i) % 30000), bytes.data() + 2 * i);
    return QAudioBuffer(bytes, audiotest::monoS16(rate), startUs);
}

struct Seen {
    std::vector<QAudioBuffer> buffers;
    // The samples of every buffer, in the order they came.
    std::vector<int> samples() const
    {
        std::vector<int> out;
        for (const QAudioBuffer &b : buffers)
            for (int i = 0; i < b.frameCount(); ++i)
                out.push_back(b.constData<qint16>()[i]);
        return out;
    }
};

// Pushes `count` 10 ms buffers from another thread, with a break of
// `skipUs` after the first `breakAfter` of them, and returns once all are in.
void pushFromAnotherThread(CaptureTap &tap, int rate, int count, int breakAfter = -1, qint64 skipUs = 0)
{
    QThread *t = QThread::create([&] {
        qint64 us = 0;
        for (int i = 0; i < count; ++i) {
            if (i == breakAfter)
                us += skipUs;
            tap.pushForTesting(counting(rate, i * rate / 100, us));
            us += 10000;
        }
    });
    t->start();
    t->wait();
    delete t;
}

TEST(CaptureTapTest, ABurstArrivesWholeInOrderAndBreaksStayBreaks)
{
    const int rate = 8000;
    CaptureTap tap;
    Seen seen;
    QObject::connect(&tap, &CaptureTap::bufferReady, [&](const QAudioBuffer &b) { seen.buffers.push_back(b); });
    // Two seconds while this thread does not run, with 50 ms missing after
    // the first second.
    pushFromAnotherThread(tap, rate, 200, 100, 50000);
    EXPECT_TRUE(seen.buffers.empty()) << "delivered from the pushing thread";
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.buffers.size(), 2u) << "the burst was not joined, or joined across the break";
    EXPECT_EQ(seen.buffers[0].startTime(), 0);
    EXPECT_EQ(seen.buffers[0].duration(), 1000000);
    EXPECT_EQ(seen.buffers[1].startTime(), 1050000);
    EXPECT_EQ(seen.buffers[1].duration(), 1000000);
    const std::vector<int> s = seen.samples();
    ASSERT_EQ(s.size(), 200u * 80);
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s[i], int(i % 30000)) << i;
    EXPECT_EQ(tap.droppedBuffers(), 0);
    // The break is audio the capture lost: the file lacks it too.
    EXPECT_EQ(tap.capturedGapUs(), 50000);
}

TEST(CaptureTapTest, OnlyAQueuePastItsLimitLosesItsOldestAudio)
{
    const int rate = 1000; // small buffers: 32 s of audio are few bytes
    CaptureTap tap;
    Seen seen;
    QObject::connect(&tap, &CaptureTap::bufferReady, [&](const QAudioBuffer &b) { seen.buffers.push_back(b); });
    const int count = int(CaptureTap::kMaxQueuedUs / 10000) + 200; // 2 s past the limit
    pushFromAnotherThread(tap, rate, count);
    QCoreApplication::processEvents();
    EXPECT_EQ(tap.droppedBuffers(), 200);
    ASSERT_EQ(seen.buffers.size(), 1u);
    // The newest 30 s, starting where the first kept buffer was captured:
    // the jump of the start time is the audio lost.
    EXPECT_EQ(seen.buffers[0].startTime(), 2000000);
    EXPECT_EQ(seen.buffers[0].duration(), CaptureTap::kMaxQueuedUs);
    // The capture itself lost nothing: what the queue dropped is in the file.
    EXPECT_EQ(tap.capturedGapUs(), 0);
}

TEST(CaptureTapTest, ADetachedTapEmitsNothingMore)
{
    const int rate = 8000;
    auto *tap = new CaptureTap;
    int buffers = 0;
    QObject::connect(tap, &CaptureTap::bufferReady, [&] {
        ++buffers;
        tap->detach(); // from inside its own signal, as a stopping recorder does
    });
    pushFromAnotherThread(*tap, rate, 10, 5, 100000); // two runs
    QCoreApplication::processEvents();
    EXPECT_EQ(buffers, 1);
    EXPECT_FALSE(tap->tapping());
    pushFromAnotherThread(*tap, rate, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(buffers, 1);
    // Pushes after the tap is gone go nowhere.
    delete tap;
}

} // namespace
