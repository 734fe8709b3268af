// An input that hands its audio over in large pieces (a network or virtual
// source; the run's server's pipe source fed in pieces at real-time pace):
// a take keeps every sample of pieces up to the capture's buffer, in order.
// A capture held up longer than its buffer tells the loss, with the same
// length in the status count, on the charts' timeline and in its message.
#include "audio/capturebuffering.h"
#include "audio/capturetap.h"
#include "audio/recorder.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/burstrecording.h>

#include <iostream>

namespace {

using testsupport::BurstSource;

using testsupport::BurstTake;

// A take of the pattern into the working folder.
BurstTake recordBursts(int rate, double seconds, double pieceSeconds, bool heldClock, int holdCaptureMs = 0)
{
    BurstTake t =
        testsupport::recordBursts(QDir::currentPath(), rate, seconds, pieceSeconds, heldClock, holdCaptureMs);
    if (!t.problem.isEmpty())
        ADD_FAILURE() << t.problem.toStdString();
    return t;
}

bool haveServer()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

// Pieces of 0.5 s and 2 s, ten and forty times a buffer of the old 200 ms,
// at the lowest common rate and at a high one; and a steady input whose
// capture thread is held for 2 s, as a slow disk under its file would.
TEST(CaptureBurstTest, EverySampleOfPiecesUpToTheBufferIsKeptInOrder)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const struct Case {
        int rate;
        double piece;
        int holdCaptureMs; // the capture's streaming thread held this long
    } cases[] = {{8000, 0.5, 0}, {8000, 2.0, 0}, {48000, 0.5, 0}, {48000, 2.0, 0}, {48000, 0.02, 2000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 Hz, pieces of %2 s, capture held %3 ms")
                         .arg(c.rate)
                         .arg(c.piece)
                         .arg(c.holdCaptureMs)
                         .toStdString());
        const double seconds = 4;
        const BurstTake t = recordBursts(c.rate, seconds, c.piece, c.holdCaptureMs > 0, c.holdCaptureMs);
        EXPECT_TRUE(t.errors.isEmpty()) << t.errors.join('\n').toStdString();
        EXPECT_TRUE(t.finished);
        EXPECT_EQ(t.file.frames, t.fedFrames) << "the file lacks audio that was fed";
        EXPECT_TRUE(t.file.whole) << "the file's pattern is not the one fed";
        EXPECT_EQ(t.delivered.frames, t.fedFrames) << "the buffers lack audio that was fed";
        EXPECT_TRUE(t.delivered.whole);
        EXPECT_EQ(t.toldMissedUs, 0);
        // Every beep where it was fed, a quarter second apart.
        const qint64 every = qint64(c.rate) * BurstSource::kBeepEveryMs / 1000;
        EXPECT_EQ(qint64(t.file.beepStarts.size()), qint64(seconds * 1000) / BurstSource::kBeepEveryMs);
        EXPECT_EQ(t.file.shortestGap(), every);
        EXPECT_EQ(t.file.longestGap(), every);
    }
}

// A capture whose streaming thread is held longer than its buffer (a slow
// disk under its file) loses audio in its own ring, which the sound server
// keeps filling: the loss is counted as missed, each gap as it comes (the
// charts leave it empty), and said once more, with the same total, as the
// take ends. The file holds exactly what the charts were given, and what
// was told is what the file lacks.
TEST(CaptureBurstTest, ALossBeyondTheBufferIsToldWithItsLength)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    constexpr int kHoldMs = 5500;
    static_assert(kHoldMs * 1000LL > kCaptureBufferUs, "the hold must be longer than the buffer");
    for (const int rate : {8000, 48000}) {
        SCOPED_TRACE(rate);
        // A steady input, in 20 ms pieces; the watchdog's time stands still
        // while the capture is held.
        const BurstTake t = recordBursts(rate, 8, 0.02, true, kHoldMs);
        ASSERT_TRUE(t.finished) << t.errors.join('\n').toStdString();
        const qint64 lostUs = (t.fedFrames - t.file.frames) * 1000000 / rate;
        std::cout << rate << " Hz, capture held " << kHoldMs << " ms: " << t.file.frames * 1000000 / rate
                  << " us kept, " << lostUs << " us lost, " << t.toldMissedUs << " us told" << std::endl;
        ASSERT_GT(lostUs, 0) << "nothing was lost: the hold was not longer than the buffer";
        EXPECT_EQ(t.delivered.frames, t.file.frames) << "the charts and the file hold different audio";
        // Within a buffer of what the file lacks (the pipe source hands out
        // up to 256 ms at a time).
        EXPECT_NEAR(double(t.toldMissedUs), double(lostUs), 300000.0) << "the loss was not told with its length";
        ASSERT_EQ(t.errors.size(), 1) << t.errors.join('\n').toStdString();
        const QString said = t.errors.at(0);
        EXPECT_TRUE(said.contains(QStringLiteral("bursts-%1-0.02.wav").arg(rate))) << said.toStdString();
        const QRegularExpressionMatch total = QRegularExpression("At least ([0-9.]+) s of audio were lost").match(said);
        ASSERT_TRUE(total.hasMatch()) << said.toStdString();
        EXPECT_NEAR(total.captured(1).toDouble(), t.toldMissedUs / 1e6, 0.011) << "the message and the count differ";
    }
}

} // namespace
