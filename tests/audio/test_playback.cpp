// Playback through the test run's PulseAudio server (a null sink).
#include "audio/wavreader.h"
#include "wavbuilder.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>

#include <functional>

namespace {

class Playback : public ::testing::TestWithParam<int>
{
};

// The folder browser's 40 ms, notifications far rarer than the periods, and
// none at all (everything arrives when the file has run out).
TEST_P(Playback, EverySampleIsDeliveredOnceInOrder)
{
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        QUELVO_AUDIO_UNAVAILABLE("no audio output (PULSE_SERVER not set?)");

    // LIST before the data and a chunk after it: neither may reach the buffers.
    const QVector<qint16> samples = rampSamples(8000 + 37); // a little over 1 s at 8 kHz
    const QByteArray bytes = WavBuilder().riff().fmt(1, 1, 8000, 16).chunk("LIST", "INFOISFT")
                                 .chunk("data", le16(samples)).chunk("LIST", "INFOtrailing").bytes();
    const QString path = QDir::current().filePath("ramp.wav");
    ASSERT_TRUE(writeFile(path, bytes));

    WavReader reader;
    ASSERT_EQ(reader.load(path), 1);
    reader.setNotifyInterval(GetParam());

    QVector<qint16> played;
    QVector<qint64> positions;
    int buffersBeforePosition = 0;
    bool formatOk = true;
    QObject::connect(&reader, &WavReader::bufferReady, [&](const QAudioBuffer &b) {
        formatOk = formatOk && b.format().sampleRate() == 8000 && isMonoPCMS16LE(b.format());
        const qint16 *d = b.constData<qint16>();
        for (int i = 0; i < b.sampleCount(); ++i)
            played.append(d[i]);
        ++buffersBeforePosition;
    });
    QObject::connect(&reader, &WavReader::processedUSecs, [&](qint64 us) {
        positions.append(us);
        EXPECT_EQ(buffersBeforePosition, 1) << "each block comes just before its position";
        buffersBeforePosition = 0;
    });
    QEventLoop loop;
    QVector<QAudio::State> states;
    QObject::connect(&reader, &WavReader::stateChangeg, [&](QAudio::State s) {
        states.append(s);
        if (s == QAudio::IdleState || s == QAudio::StoppedState)
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(reader.play());
    loop.exec();

    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last(), QAudio::IdleState);
    EXPECT_EQ(reader.state(), QAudio::IdleState);
    EXPECT_TRUE(formatOk);
    EXPECT_GE(positions.size(), GetParam() == 0 ? 1 : GetParam() < 100 ? 10 : 2);
    for (int i = 1; i < positions.size(); ++i)
        EXPECT_LE(positions[i - 1], positions[i]) << i;
    ASSERT_EQ(played.size(), samples.size());
    EXPECT_TRUE(played == samples) << "the buffers differ from the file's samples";
}

// play() after stop() without a reload: the output goes on from where its
// handle stands and counts its time from zero again; the blocks follow the
// output, not the old count.
TEST(PlaybackRestart, BlocksFollowTheOutputAfterStopAndPlay)
{
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        QUELVO_AUDIO_UNAVAILABLE("no audio output (PULSE_SERVER not set?)");
    const QVector<qint16> samples = rampSamples(8000 * 3);
    const QString path = QDir::current().filePath("restart.wav");
    ASSERT_TRUE(writeFile(path, monoWav(samples, 8000)));
    WavReader reader;
    ASSERT_EQ(reader.load(path), 1);
    reader.setNotifyInterval(40);

    QVector<int> indices; // position in the file of every delivered sample
    bool restarted = false;
    int firstAfterRestart = -1;
    qint64 firstBlockBytes = -1;
    qint64 firstBlockUs = -1;
    int pending = 0;
    QObject::connect(&reader, &WavReader::bufferReady, [&](const QAudioBuffer &b) {
        const qint16 *d = b.constData<qint16>();
        if (restarted && firstAfterRestart < 0) {
            firstAfterRestart = indices.size();
            firstBlockBytes = b.byteCount();
            pending = 1;
        }
        for (int i = 0; i < b.sampleCount(); ++i)
            indices.append(samples.indexOf(d[i], indices.isEmpty() ? 0 : qMax(0, indices.last())));
    });
    QObject::connect(&reader, &WavReader::processedUSecs, [&](qint64 us) {
        if (pending) {
            firstBlockUs = us;
            pending = 0;
        }
    });
    QEventLoop loop;
    QObject::connect(&reader, &WavReader::stateChangeg, [&](QAudio::State s) {
        if (s == QAudio::IdleState)
            loop.quit();
    });
    auto waitFor = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && !clock.hasExpired(ms)) {
            QEventLoop l;
            QTimer::singleShot(5, &l, &QEventLoop::quit);
            l.exec();
        }
        return done();
    };

    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(waitFor([&] { return indices.size() >= 8000; }, 20000)) << "a second of playback";
    reader.stop();
    restarted = true;
    ASSERT_TRUE(reader.play());
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_EQ(reader.state(), QAudio::IdleState);
    ASSERT_GE(firstAfterRestart, 0) << "nothing delivered after the restart";
    for (int i = 1; i < indices.size(); ++i)
        ASSERT_GT(indices[i], indices[i - 1]) << "sample " << i << " out of order or twice";
    EXPECT_EQ(indices.last(), samples.size() - 1);
    // The first block after the restart covers the time the new start has
    // played, not that time less what was delivered before.
    EXPECT_GE(firstBlockBytes, audioLength(reader.format(), firstBlockUs) - 1600);
}

INSTANTIATE_TEST_SUITE_P(NotifyIntervals, Playback, ::testing::Values(40, 500, 0));

} // namespace
