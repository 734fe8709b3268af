// The player without an audio server: sizes, the whole-file vector and what
// loads leave behind.
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "tests/support/wavbuilder.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds signed, little-endian PCM from the three numbers without checking them, so audioLength
// and isMonoPCMS16LE also see zero, negative and huge rates, channel counts and sample sizes that
// no header would hold.
QAudioFormat pcm(int rate, int channels, int bits)
{
    QAudioFormat f;
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(bits);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    return f;
}

// Files are written to and read from the current working directory, so every test leaves its files
// there and a reused name is simply overwritten.
QString path(const char *name)
{
    return QDir::current().filePath(QString::fromLatin1(name));
}

// Bytes per second are rate × channels × bytes per sample, and the result is cut to whole frames.
// For example, 8000 Hz mono 16-bit is 16000 bytes a second, so 40000 µs gives 640 bytes and 1063
// µs gives 17.008, cut to 16. 48000 Hz stereo 24-bit gives 288000. A sample size of 65528 bits is
// 8191 bytes, so those frames are 65535 × 8191 bytes.
TEST(AudioLength, BytesOfAPlayTime)
{
    const qint64 kMax = std::numeric_limits<qint64>::max();
    const int kInt = std::numeric_limits<int>::max();
    struct Case {
        QAudioFormat format;
        qint64 us;
        qint64 bytes;
    } cases[] = {
        {pcm(8000, 1, 16), 40000, 640},
        {pcm(8000, 1, 16), 1063, 16}, // 17 bytes, cut to whole frames
        {pcm(8000, 1, 16), 0, 0},
        {pcm(48000, 2, 24), 1000000, 288000},
        {pcm(44100, 1, 16), 22, 0},
        {pcm(8000, 1, 16), -40000, -640},
        {pcm(8000, 0, 16), 40000, 0}, // no frame: nothing, no division by zero
        {pcm(8000, 1, 7), 40000, 0},
        {pcm(0, 1, 16), 40000, 0},
        {QAudioFormat(), 40000, 0},
        // Far past 32 bits of bytes per second and of bytes.
        {pcm(384000, 65535, 65528), 1000000, qint64(384000) * 65535 * 8191},
        {pcm(384000, 65535, 65528), kMax, kMax - kMax % (qint64(65535) * 8191)},
        // Values no header holds, but a format can: every product saturates.
        {pcm(kInt, kInt, kInt), 1, 9223371998200070160},
        {pcm(kInt, kInt, kInt), kMax, 9223371998200070160},
        {pcm(kInt, 65535, 65535), 1, 1152503556195},
        {pcm(8000, 1, -16), 40000, 0},
        {pcm(-8000, 1, 16), 40000, 0},
        {pcm(8000, -1, 16), 40000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.sampleRate() << " Hz, " << c.format.channelCount()
                                        << " ch, " << c.format.sampleSize() << " bits, " << c.us << " us");
        EXPECT_EQ(audioLength(c.format, c.us), c.bytes);
    }
    // The most negative time mirrors the kMax case: it has the same whole-frame magnitude, only
    // negated.
    EXPECT_EQ(audioLength(pcm(384000, 65535, 65528), std::numeric_limits<qint64>::min()),
              -(kMax - kMax % (qint64(65535) * 8191)));
}

TEST(MonoPcmTest, OnlyMonoSigned16LittleEndianPcm)
{
    EXPECT_TRUE(isMonoPCMS16LE(pcm(1, 1, 16)));
    EXPECT_TRUE(isMonoPCMS16LE(pcm(96000, 1, 16)));
    EXPECT_FALSE(isMonoPCMS16LE(pcm(8000, 2, 16)));
    EXPECT_FALSE(isMonoPCMS16LE(pcm(8000, 1, 8)));
    QAudioFormat f = pcm(8000, 1, 16);
    f.setByteOrder(QAudioFormat::BigEndian);
    EXPECT_FALSE(isMonoPCMS16LE(f));
    f = pcm(8000, 1, 16);
    // The codec string is compared case for case, so "audio/PCM" does not count as PCM at all and
    // fails both checks.
    f.setCodec(QStringLiteral("audio/PCM"));
    EXPECT_FALSE(isPCM(f));
    EXPECT_FALSE(isMonoPCMS16LE(f));
}

// Each case overwrites the same file and loads it into a fresh reader. readAllSamples emits
// readAllData once, with the raw 16-bit values as doubles and no scaling. The declared data size
// counts only as far as whole samples exist: 15 declared bytes give 7 samples, and 0xffffffff
// stops at the file's end. The LIST chunk after the data never turns into samples.
TEST(WavReaderTest, WholeFileVectorHoldsEverySampleOfTheDataChunkOnly)
{
    const QVector<qint16> s = {0, 1, -1, 32767, -32768, 1234, -4321};
    struct Case {
        const char *name;
        QByteArray bytes;
        QVector<qint16> expected;
    } cases[] = {
        {"canonical", monoWav(s, 8000), s},
        {"trailing chunk", WavBuilder().riff().fmt().chunk("data", le16(s)).chunk("LIST", "INFOabcd").bytes(), s},
        {"odd last byte dropped", WavBuilder().riff().fmt().id("data").u32(15).raw(le16(s)).zeros(1).bytes(), s},
        {"placeholder sizes", WavBuilder().riff(0).fmt().id("data").u32(0xffffffff).raw(le16(s)).bytes(), s},
        {"empty", WavBuilder().riff().fmt().chunk("data", {}).bytes(), {}},
        {"extensible header, PCM sub-format",
         WavBuilder().riff().id("fmt ").u32(40).fmtBody(0xfffe, 1, 8000, 16).u16(22).u16(16).u32(4).u32(1)
             .raw(QByteArray::fromHex("00001000800000aa00389b71")).chunk("data", le16(s)).bytes(),
         s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("all.wav"), c.bytes));
        WavReader reader(nullptr, QAudioDeviceInfo());
        // load returns 1 for an accepted file; the failure test below sees 0 and 3.
        ASSERT_EQ(reader.load(path("all.wav")), 1);
        QSignalSpy spy(&reader, &WavReader::readAllData);
        reader.readAllSamples();
        ASSERT_EQ(spy.count(), 1);
        const auto v = spy.at(0).at(0).value<QVector<double>>();
        ASSERT_EQ(v.size(), c.expected.size());
        for (int i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i], double(c.expected[i])) << i;
    }
}

TEST(WavReaderTest, WholeFileVectorIsSizedByTheBytesRead)
{
    // The file shrinks after the load: the vector holds what was there.
    const QVector<qint16> s = rampSamples(1000);
    ASSERT_TRUE(writeFile(path("shrink.wav"), monoWav(s, 8000)));
    WavReader reader(nullptr, QAudioDeviceInfo());
    ASSERT_EQ(reader.load(path("shrink.wav")), 1);
    // The cut keeps the 44-byte header, 300 whole samples and one torn byte. The header still
    // declares 1000 samples, yet the vector has 300 entries ending with s[299].
    ASSERT_TRUE(QFile::resize(path("shrink.wav"), 44 + 2 * 300 + 1));
    QSignalSpy spy(&reader, &WavReader::readAllData);
    reader.readAllSamples();
    ASSERT_EQ(spy.count(), 1);
    const auto v = spy.at(0).at(0).value<QVector<double>>();
    ASSERT_EQ(v.size(), 300);
    EXPECT_EQ(v.last(), double(s[299]));
}

TEST(WavReaderTest, FailedLoadLeavesNothingBehind)
{
    ASSERT_TRUE(writeFile(path("good.wav"), monoWav(rampSamples(800), 8000)));
    ASSERT_TRUE(writeFile(path("stereo.wav"), WavBuilder().riff().fmt(1, 2).chunk("data", "abcd").bytes()));
    for (const char *bad : {"missing.wav", "stereo.wav"}) {
        SCOPED_TRACE(bad);
        WavReader reader(nullptr, QAudioDeviceInfo());
        ASSERT_EQ(reader.load(path("good.wav")), 1);
        ASSERT_NE(reader.audioOutput(), nullptr);
        EXPECT_EQ(reader.format().sampleRate(), 8000);

        // A missing file returns 0 and a stereo file returns 3. In both cases every trace of the
        // earlier good load goes: output, format, open files and the name, which now reads
        // "Error".
        EXPECT_EQ(reader.load(path(bad)), QByteArray(bad) == "missing.wav" ? 0 : 3);
        EXPECT_EQ(reader.fileName(), QStringLiteral("Error"));
        EXPECT_EQ(reader.audioOutput(), nullptr);
        EXPECT_EQ(reader.state(), QAudio::IdleState);
        EXPECT_FALSE(reader.format().isValid());
        EXPECT_TRUE(reader.findChildren<QFile *>().isEmpty());
        QSignalSpy all(&reader, &WavReader::readAllData);
        reader.readAllSamples();
        EXPECT_EQ(all.count(), 0);
        EXPECT_FALSE(reader.play());

        // A reload by name after the failure does not open a file called "Error".
        ASSERT_TRUE(writeFile(QDir::current().filePath("Error"), monoWav(rampSamples(8), 8000)));
        // A valid WAV named "Error" now sits in the current folder, yet loading by the reader's
        // own name returns 0 and builds no output.
        EXPECT_EQ(reader.load(reader.fileName()), 0);
        EXPECT_EQ(reader.audioOutput(), nullptr);
        ASSERT_TRUE(QFile::remove(QDir::current().filePath("Error")));
        // A good file loads again.
        EXPECT_EQ(reader.load(path("good.wav")), 1);
        EXPECT_EQ(reader.fileName(), path("good.wav"));
    }
}

TEST(WavReaderTest, NewLoadReleasesThePreviousOutputAndHandles)
{
    ASSERT_TRUE(writeFile(path("a.wav"), monoWav(rampSamples(800), 8000)));
    ASSERT_TRUE(writeFile(path("b.wav"), monoWav(rampSamples(800), 16000)));
    WavReader reader(nullptr, QAudioDeviceInfo());
    ASSERT_EQ(reader.load(path("a.wav")), 1);
    QPointer<QAudioOutput> first = reader.audioOutput();
    // Each load leaves two QFile children. After the second load there are still two, so the first
    // file's handles were replaced, not added to.
    ASSERT_EQ(reader.findChildren<QFile *>().size(), 2);
    ASSERT_EQ(reader.load(path("b.wav")), 1);
    // The old output goes from the event loop, never from inside load().
    EXPECT_FALSE(first.isNull());
    // Before deferred deletes run, the first output is still alive but is no longer the reader's
    // child; sending DeferredDelete is what destroys it.
    EXPECT_NE(first->parent(), &reader);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(reader.findChildren<QFile *>().size(), 2);
    EXPECT_EQ(reader.findChildren<QAudioOutput *>().size(), 1);
    EXPECT_EQ(reader.format().sampleRate(), 16000);
    // resetOutput drops the output without a new load and leaves the reader in IdleState.
    reader.resetOutput();
    EXPECT_EQ(reader.audioOutput(), nullptr);
    EXPECT_EQ(reader.state(), QAudio::IdleState);
}

TEST(WavReaderTest, OutputThatCannotStartIsReportedNotPlaying)
{
    ASSERT_TRUE(writeFile(path("a.wav"), monoWav(rampSamples(800), 8000)));
    WavReader reader(nullptr, QAudioDeviceInfo()); // no device: start fails
    ASSERT_EQ(reader.load(path("a.wav")), 1);
    QSignalSpy errors(&reader, &WavReader::playbackError);
    // With the null QAudioDeviceInfo, play returns false and emits playbackError exactly once
    // instead of failing silently.
    EXPECT_FALSE(reader.play());
    EXPECT_EQ(errors.count(), 1);
    EXPECT_NE(reader.state(), QAudio::ActiveState);
}

} // namespace
