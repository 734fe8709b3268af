// An input that hands its audio over in large pieces (a network or virtual
// source; the run's server's pipe source fed in pieces at real-time pace):
// a take keeps every sample of pieces up to the capture's buffer, in order,
// and tells a loss beyond it, with the same length in the status count, on
// the charts' timeline and in its message.
#include "audio/capturebuffering.h"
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
BurstTake recordBursts(int rate, double seconds, double pieceSeconds, bool heldClock)
{
    BurstTake t = testsupport::recordBursts(QDir::currentPath(), rate, seconds, pieceSeconds, heldClock);
    if (!t.problem.isEmpty())
        ADD_FAILURE() << t.problem.toStdString();
    return t;
}

bool haveServer()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

// Pieces of 0.5 s and 2 s, ten and forty times a buffer of the old 200 ms,
// at the lowest common rate and at a high one.
TEST(CaptureBurstTest, EverySampleOfPiecesUpToTheBufferIsKeptInOrder)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const struct Case {
        int rate;
        double piece;
    } cases[] = {{8000, 0.5}, {8000, 2.0}, {48000, 0.5}, {48000, 2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 Hz, pieces of %2 s").arg(c.rate).arg(c.piece).toStdString());
        const double seconds = 4;
        const BurstTake t = recordBursts(c.rate, seconds, c.piece, false);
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

// Pieces of 5 s, more than the capture holds: what it lost is counted as
// missed, each gap as it comes (the charts leave it empty), and said once
// more, with the same total, as the take ends. The file holds exactly what
// the charts were given. The total is a lower bound: what the sound server
// drops itself leaves no mark on the capture's samples or timestamps.
TEST(CaptureBurstTest, ALossBeyondTheBufferIsToldWithItsLength)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const int rate = 48000;
    const double piece = 5;
    static_assert(5000000 > kCaptureBufferUs, "the pieces must be longer than the buffer");
    const BurstTake t = recordBursts(rate, 2 * piece, piece, true);
    ASSERT_TRUE(t.finished) << t.errors.join('\n').toStdString();
    const qint64 lostUs = (t.fedFrames - t.file.frames) * 1000000 / rate;
    std::cout << "pieces of " << piece << " s at " << rate << " Hz: " << t.file.frames * 1000000 / rate
              << " us kept, " << lostUs << " us lost, " << t.toldMissedUs << " us told" << std::endl;
    ASSERT_GT(lostUs, 0) << "nothing was lost: the pieces were not longer than the buffer";
    EXPECT_EQ(t.delivered.frames, t.file.frames) << "the charts and the file hold different audio";
    ASSERT_GT(t.toldMissedUs, 0) << "the loss went untold";
    // Never more than was lost (a frame of rounding per gap).
    EXPECT_LE(t.toldMissedUs, lostUs + 1000);
    ASSERT_EQ(t.errors.size(), 1) << t.errors.join('\n').toStdString();
    const QString said = t.errors.at(0);
    EXPECT_TRUE(said.contains(QStringLiteral("bursts-48000-5.wav"))) << said.toStdString();
    const QRegularExpressionMatch total = QRegularExpression("At least ([0-9.]+) s of audio were lost").match(said);
    ASSERT_TRUE(total.hasMatch()) << said.toStdString();
    EXPECT_NEAR(total.captured(1).toDouble(), t.toldMissedUs / 1e6, 0.011) << "the message and the count differ";
}

} // namespace
