// Playback through the test run's PulseAudio server (a null sink), with the
// sound itself recorded back from the sink's monitor where timing matters.
#include "audio/wavreader.h"
#include "tests/support/wavbuilder.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace {

#define REQUIRE_OUTPUT()                                                                           \
    do {                                                                                           \
        if (QAudioDeviceInfo::defaultOutputDevice().isNull())                                      \
            QUELVO_AUDIO_UNAVAILABLE("no audio output (PULSE_SERVER not set?)");                   \
    } while (0)

QString filePath(const QString &name)
{
    return QDir::current().filePath(name);
}

// Everything a player emits, in order.
struct Collector {
    QVector<qint16> samples;
    QVector<qint64> positions;
    // The player's clock at each position, when `clock` is set: the reading
    // the position was worked out from, not when a slot happened to run.
    QVector<qint64> positionClock;
    QVector<QAudio::State> states;
    int buffers = 0;
    bool eachBufferThenPosition = true;
    bool formatOk = true;
    int pendingBuffers = 0;
    int rate = 0;
    std::function<qint64()> clock;
    std::function<void(const QAudioBuffer &)> onBuffer;

    void attach(WavReader &reader)
    {
        QObject::connect(&reader, &WavReader::bufferReady, &reader, [this](const QAudioBuffer &b) {
            formatOk = formatOk && isMonoPCMS16LE(b.format()) && (rate == 0 || b.format().sampleRate() == rate);
            const qint16 *d = b.constData<qint16>();
            for (int i = 0; i < b.sampleCount(); ++i)
                samples.append(d[i]);
            ++buffers;
            ++pendingBuffers;
            if (onBuffer)
                onBuffer(b);
        });
        QObject::connect(&reader, &WavReader::processedUSecs, &reader, [this](qint64 us) {
            eachBufferThenPosition = eachBufferThenPosition && pendingBuffers == 1;
            pendingBuffers = 0;
            positions.append(us);
            if (clock)
                positionClock.append(clock());
        });
        QObject::connect(&reader, &WavReader::stateChangeg, &reader,
                         [this](QAudio::State s) { states.append(s); });
    }
    bool idle() const { return !states.isEmpty() && states.last() == QAudio::IdleState; }
    int idleCount() const { return int(std::count(states.begin(), states.end(), QAudio::IdleState)); }
};

QVector<qint16> sine(int count, int rate, double hz, double amplitude)
{
    QVector<qint16> s(count);
    for (int i = 0; i < count; ++i)
        s[i] = qint16(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

constexpr int kLoud = 2000;
constexpr int kQuiet = 300;

// Start, end and the longest silent run inside the loud part of a recording,
// in samples.
struct Sound {
    int first = -1;
    int last = -1;
    int longestGap = 0;
};

Sound analyse(const QVector<qint16> &samples)
{
    Sound r;
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > kLoud) {
            if (r.first < 0)
                r.first = i;
            r.last = i;
        }
    }
    int run = 0;
    for (int i = r.first; i >= 0 && i <= r.last; ++i) {
        run = std::abs(samples[i]) < kQuiet ? run + 1 : 0;
        r.longestGap = qMax(r.longestGap, run);
    }
    return r;
}

// Records the null sink's monitor at 8 kHz mono into a file, in a process of
// its own: a busy GUI thread here cannot make it drop sound.
class ParecRecording
{
public:
    bool start(const QString &path)
    {
        m_path = path;
        m_process.setStandardOutputFile(path);
        m_process.start(QStringLiteral("parec"),
                        {"--raw", "--format=s16le", "--rate=8000", "--channels=1", "--device=out.monitor",
                         "--latency-msec=20"});
        if (!m_process.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] { return QFileInfo(m_path).size() > 1600; }, 5000);
    }
    qint64 size() const { return QFileInfo(m_path).size(); }
    QVector<qint16> stop()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        QFile f(m_path);
        QVector<qint16> s;
        if (!f.open(QIODevice::ReadOnly))
            return s;
        const QByteArray b = f.readAll();
        s.resize(b.size() / 2);
        memcpy(s.data(), b.constData(), size_t(s.size()) * 2);
        return s;
    }
    ~ParecRecording()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString m_path;
    QProcess m_process;
};

// Records the null sink's monitor at 8 kHz mono, and tells on a clock when
// a recorded sample was heard. A read holds only samples already heard, and
// a busy thread reads them later still, never earlier: a sample was heard
// no later than any read holding it, less the samples that came after it.
// The earliest of the hundreds of reads that hold it is the answer, where
// the one read that happens to bring it may come late. Only reads that hold
// the sample count: the monitor stays empty for up to 2 s after it starts
// (the sink's first latency), and anything it dropped before the sample
// shifts only what came earlier.
class MonitorRecording
{
public:
    static QAudioDeviceInfo monitor()
    {
        const auto inputs = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
        for (const QAudioDeviceInfo &d : inputs)
            if (d.deviceName() == QLatin1String("out.monitor"))
                return d;
        return {};
    }

    // Small chunks keep the reads close to the sound.
    bool start(const QAudioDeviceInfo &device, int bufferBytes, const QElapsedTimer &clock)
    {
        m_input = std::make_unique<QAudioInput>(device, audiotest::monoS16(kRate));
        m_input->setBufferSize(bufferBytes);
        m_io = m_input->start();
        if (!m_io)
            return false;
        QObject::connect(m_io, &QIODevice::readyRead, [this, &clock] {
            const QByteArray b = m_io->readAll();
            if (b.size() < 2)
                return;
            const qint16 *s = reinterpret_cast<const qint16 *>(b.constData());
            for (int i = 0; i < b.size() / 2; ++i)
                m_samples.append(s[i]);
            m_reads.append({clock.nsecsElapsed() / 1e6, m_samples.size()});
        });
        // Wait until the capture really flows.
        return QTest::qWaitFor([this] { return m_samples.size() > kRate / 10; }, 5000);
    }
    void stop()
    {
        if (m_input)
            m_input->stop();
    }
    const QVector<qint16> &samples() const { return m_samples; }
    // Clock time at which recorded sample `i` was heard, and how many reads
    // held it; infinity when none did.
    double heardMs(int i) const
    {
        double ms = std::numeric_limits<double>::infinity();
        for (const Read &r : m_reads)
            if (r.samples > i)
                ms = qMin(ms, r.ms - (r.samples - i) * 1000.0 / kRate);
        return ms;
    }
    int readsHolding(int i) const
    {
        return int(std::count_if(m_reads.begin(), m_reads.end(), [i](const Read &r) { return r.samples > i; }));
    }
    // The first loud sample, or -1.
    int onset() const
    {
        for (int i = 0; i < m_samples.size(); ++i)
            if (std::abs(m_samples[i]) > kLoud)
                return i;
        return -1;
    }

    static constexpr int kRate = 8000;

private:
    struct Read {
        double ms;   // on the clock, when it was read
        int samples; // recorded by then
    };
    std::unique_ptr<QAudioInput> m_input;
    QIODevice *m_io = nullptr;
    QVector<qint16> m_samples;
    QVector<Read> m_reads;
};

class Playback : public ::testing::TestWithParam<int>
{
};

// The folder browser's 40 ms, notifications far rarer than the periods, and
// none at all (everything arrives when the file has run out).
TEST_P(Playback, EverySampleIsDeliveredOnceInOrder)
{
    REQUIRE_OUTPUT();
    // LIST before the data and a chunk after it: neither may reach the buffers.
    const QVector<qint16> samples = rampSamples(8000 + 37); // a little over 1 s at 8 kHz
    const QByteArray bytes = WavBuilder().riff().fmt(1, 1, 8000, 16).chunk("LIST", "INFOISFT")
                                 .chunk("data", le16(samples)).chunk("LIST", "INFOtrailing").bytes();
    ASSERT_TRUE(writeFile(filePath("ramp.wav"), bytes));

    WavReader reader;
    ASSERT_EQ(reader.load(filePath("ramp.wav")), 1);
    reader.setNotifyInterval(GetParam());
    Collector c;
    c.rate = 8000;
    c.attach(reader);
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 20000));

    EXPECT_EQ(c.idleCount(), 1);
    EXPECT_EQ(reader.state(), QAudio::IdleState);
    EXPECT_TRUE(c.formatOk);
    EXPECT_TRUE(c.eachBufferThenPosition) << "each block comes just before its position";
    EXPECT_GE(c.positions.size(), GetParam() == 0 ? 1 : GetParam() < 100 ? 3 : 2);
    for (int i = 1; i < c.positions.size(); ++i)
        EXPECT_LT(c.positions[i - 1], c.positions[i]) << i;
    EXPECT_EQ(c.positions.last(), 1004625); // 8037 samples at 8 kHz
    ASSERT_EQ(c.samples.size(), samples.size());
    EXPECT_TRUE(c.samples == samples) << "the buffers differ from the file's samples";
}

INSTANTIATE_TEST_SUITE_P(NotifyIntervals, Playback, ::testing::Values(40, 500, 0));

// A data chunk of 8001 bytes: the lone last byte never reaches the output,
// which would stall its stream and block the next start for good.
TEST(PlaybackFrames, OddDataByteThenAnotherFile)
{
    REQUIRE_OUTPUT();
    const QVector<qint16> first = rampSamples(4000);
    const QByteArray odd = WavBuilder().riff().fmt(1, 1, 8000, 16).id("data").u32(8001)
                               .samples(first).raw("\x7f").zeros(1).bytes();
    ASSERT_TRUE(writeFile(filePath("odd.wav"), odd));
    const QVector<qint16> second = sine(2400, 8000, 300, 9000);
    ASSERT_TRUE(writeFile(filePath("second.wav"), monoWav(second, 8000)));

    WavReader reader;
    Collector c;
    c.attach(reader);
    ASSERT_EQ(reader.load(filePath("odd.wav")), 1);
    reader.setNotifyInterval(40);
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 10000)) << "the odd file never ended";
    EXPECT_TRUE(c.samples == first);

    c.samples.clear();
    c.states.clear();
    ASSERT_EQ(reader.load(filePath("second.wav")), 1);
    reader.setNotifyInterval(40);
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 10000)) << "the next file never ended";
    EXPECT_TRUE(c.samples == second);
}

// Clips shorter than the output's start threshold are heard, end, and
// deliver every sample, with and without notifications.
TEST(PlaybackClips, ShortClipsReachIdleWithEverySample)
{
    REQUIRE_OUTPUT();
    struct Case {
        int samples;
        int rate;
        int notifyMs;
    } cases[] = {
        {1, 8000, 40},   {100, 8000, 40},  {800, 8000, 40},  {2000, 8000, 40},
        {1, 44100, 40},  {100, 44100, 40}, {800, 44100, 40}, {2000, 44100, 40},
        {1, 8000, 0},    {100, 8000, 0},   {800, 8000, 0},   {2000, 44100, 0},
    };
    // All at once: each clip has its own stream.
    struct Run {
        std::unique_ptr<WavReader> reader;
        Collector c;
        QVector<qint16> samples;
    };
    std::deque<Run> runs;
    int n = 0;
    for (const Case &k : cases) {
        runs.emplace_back();
        Run &r = runs.back();
        r.samples = rampSamples(k.samples);
        const QString path = filePath(QStringLiteral("clip%1.wav").arg(n++));
        ASSERT_TRUE(writeFile(path, monoWav(r.samples, quint32(k.rate))));
        r.reader = std::make_unique<WavReader>();
        ASSERT_EQ(r.reader->load(path), 1);
        r.reader->setNotifyInterval(k.notifyMs);
        r.c.rate = k.rate;
        r.c.attach(*r.reader);
    }
    for (Run &r : runs)
        ASSERT_TRUE(r.reader->play());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(runs.begin(), runs.end(), [](const Run &r) { return r.c.idle(); }); }, 15000));
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case &k = cases[i];
        const Run &r = runs[i];
        SCOPED_TRACE(testing::Message() << k.samples << " samples at " << k.rate << " Hz, notify "
                                        << k.notifyMs << " ms");
        ASSERT_TRUE(r.c.idle()) << "never reached Idle";
        EXPECT_EQ(r.c.idleCount(), 1);
        EXPECT_TRUE(r.c.samples == r.samples) << r.c.samples.size() << " samples delivered";
        EXPECT_EQ(r.c.positions.last(), qint64(k.samples) * 1000000 / k.rate);
    }
}

// A consumer that needs 40 or 120 ms per buffer: the sound goes on without a
// gap and in real time, the blocks grow with the consumer's cost instead of
// falling behind the sound, and still every sample arrives once.
class SlowConsumer : public ::testing::TestWithParam<int>
{
};

TEST_P(SlowConsumer, SoundHasNoGapAndEverySampleArrives)
{
    REQUIRE_OUTPUT();
    // The longest quiet run inside the tone, in samples: a 400 Hz sine
    // crosses zero in well under one sample, a dropout of the output lasts a
    // period (20 ms) or more. 1 ms.
    constexpr int kLongestGap = 8;
    // How far the tone's length in the recording may be from the file's.
    // The monitor's recording wavers by a few tens of samples even with a
    // consumer that costs nothing, from where the stream is mixed into the
    // sink's first chunk; a busy machine delays the sink's chunks but they
    // carry their samples, so the length stays. 30 ms.
    constexpr int kLengthTolerance = 240;
    // How late the end may be told after the tone's last sample was heard,
    // counted in the recording's own samples as they were written when the
    // end came. The end follows the last sample heard by the player's 20 ms
    // watch, the consumer's last slot and the event loop's lag: a few tenths
    // of a second at most with every core busy, while a player that waited
    // for the silence behind the data (the output's 2.5 s buffer) or fell
    // behind the sound would show seconds. 1 s.
    constexpr int kEndMarginMs = 1000;
    const int kSeconds = 2;
    const QVector<qint16> tone = sine(8000 * kSeconds, 8000, 400, 8000);
    ASSERT_TRUE(writeFile(filePath("tone.wav"), monoWav(tone, 8000)));

    ParecRecording rec;
    if (!rec.start(filePath("monitor.raw")))
        QUELVO_AUDIO_UNAVAILABLE("parec cannot record out.monitor");
    WavReader reader;
    ASSERT_EQ(reader.load(filePath("tone.wav")), 1);
    reader.setNotifyInterval(40);
    Collector c;
    c.attach(reader);
    const int slotMs = GetParam();
    c.onBuffer = [slotMs](const QAudioBuffer &) { QThread::msleep(ulong(slotMs)); };
    qint64 recordedAtTheEnd = -1;
    QObject::connect(&reader, &WavReader::stateChangeg, &reader, [&](QAudio::State s) {
        if (s == QAudio::IdleState && recordedAtTheEnd < 0)
            recordedAtTheEnd = rec.size() / 2;
    });
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 20000));
    // A little of the silence after the sound, so its end is in the file.
    const qint64 recorded = rec.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.size() > recorded + 3200; }, 5000));
    const Sound s = analyse(rec.stop());

    ASSERT_GE(s.first, 0) << "nothing heard";
    EXPECT_LE(s.longestGap, kLongestGap) << "a gap of " << s.longestGap << " samples in the sound";
    // 2 s of tone, heard as 2 s.
    EXPECT_NEAR(s.last - s.first, 8000 * kSeconds, kLengthTolerance);
    EXPECT_LE(recordedAtTheEnd - s.last, kEndMarginMs * 8) << "the end was told long after it was heard";
    // Each block costs the consumer a slot, and holds what was heard
    // meanwhile: from the first block to the end there is room for one block
    // a slot, besides the first and the end's. The blocks come while the
    // sound plays (2 s on the server's own clock) and the end within its
    // margin; a slot on a busy machine only lasts longer. A player that
    // handed out the sound in steps of its own would send 100 blocks of
    // 20 ms and fall seconds behind.
    RecordProperty("blocks", c.buffers);
    EXPECT_LE(c.buffers, (kSeconds * 1000 + kEndMarginMs) / slotMs + 2);
    EXPECT_EQ(c.idleCount(), 1);
    EXPECT_TRUE(c.samples == tone) << c.samples.size() << " samples delivered";
}

INSTANTIATE_TEST_SUITE_P(SlotCost, SlowConsumer, ::testing::Values(40, 120));

// The server takes the stream in bursts as long as the output's buffer (on
// the idle null sink a fifth of a second): the analysis must still get the
// sound in small steps, not in the bursts. Judged in audio time (the length
// of each block), so a busy machine that delays a block now and then only
// makes that one longer.
TEST(PlaybackCadence, BlocksFollowTheSoundInSmallSteps)
{
    REQUIRE_OUTPUT();
    const int rate = 8000;
    const QVector<qint16> tone = sine(rate * 3, rate, 400, 8000);
    ASSERT_TRUE(writeFile(filePath("cadence.wav"), monoWav(tone, rate)));
    WavReader reader;
    ASSERT_EQ(reader.load(filePath("cadence.wav")), 1);
    reader.setNotifyInterval(40);
    QVector<int> frames;
    QObject::connect(&reader, &WavReader::bufferReady, [&](const QAudioBuffer &b) { frames.append(b.frameCount()); });
    Collector c;
    c.attach(reader);
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 20000));
    EXPECT_TRUE(c.samples == tone);
    // The last block holds whatever was left when the end was heard.
    ASSERT_GE(frames.size(), 3);
    frames.removeLast();
    // The first block: what was heard before the first delivery.
    EXPECT_LE(frames.first(), rate * 3 / 10) << "the first block came later than 0.3 s into the sound";
    // At least 20 blocks a second of sound: the middle block is 50 ms at most.
    QVector<int> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LE(sorted[sorted.size() / 2], rate / 20) << "blocks of " << sorted[sorted.size() / 2] << " frames";
}

// The position is the player's clock from the server's first take on, never
// the server's bursts. With a clock the test moves, at half the pace of the
// sound so that the server has always taken more than the clock says was
// heard, every position lies exactly as far from the one before as the
// clock moved between them, however the server took the stream and however
// late this thread ran; and the end comes once the clock says the last
// sample was heard, although the server took all of it at the start.
TEST(PlaybackClock, PositionsMoveWithThePlayersClock)
{
    REQUIRE_OUTPUT();
    const int rate = 8000;
    const QVector<qint16> clip = rampSamples(rate * 6 / 10);
    ASSERT_TRUE(writeFile(filePath("clocked.wav"), monoWav(clip, rate)));
    WavReader reader;
    ASSERT_EQ(reader.load(filePath("clocked.wav")), 1);
    reader.setNotifyInterval(40);
    qint64 now = 5000; // any origin
    reader.setClock([&now] { return now; });
    Collector c;
    c.rate = rate;
    c.clock = [&now] { return now; };
    c.attach(reader);
    qint64 clockAtTheEnd = -1;
    QObject::connect(&reader, &WavReader::stateChangeg, &reader, [&](QAudio::State s) {
        if (s == QAudio::IdleState)
            clockAtTheEnd = now;
    });
    // 5 ms of the player's time each 10 ms tick, or fewer when ticks come late.
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&now] { now += 5; });
    const qint64 clockAtPlay = now;
    ASSERT_TRUE(reader.play());
    tick.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 30000));
    tick.stop();

    EXPECT_EQ(c.idleCount(), 1);
    EXPECT_TRUE(c.samples == clip) << c.samples.size() << " samples delivered";
    ASSERT_GE(c.positions.size(), 4);
    ASSERT_EQ(c.positionClock.size(), c.positions.size());
    EXPECT_EQ(c.positions.last(), 600000);
    // The clock started at the first take, after Play.
    EXPECT_LE(c.positions.first(), (c.positionClock.first() - clockAtPlay) * 1000);
    // The last position is the end, delivered in full once it was heard.
    for (int i = 1; i + 1 < c.positions.size(); ++i)
        EXPECT_EQ(c.positions[i] - c.positions[i - 1], (c.positionClock[i] - c.positionClock[i - 1]) * 1000)
            << "position " << i << ": " << c.positions[i - 1] << " us at " << c.positionClock[i - 1] << " ms, then "
            << c.positions[i] << " us at " << c.positionClock[i] << " ms";
    // When the first position was worked out, the clock had run for that
    // much of the sound; the rest of the clip takes as long again.
    const qint64 clockAtStart = c.positionClock.first() - c.positions.first() / 1000;
    EXPECT_GE(clockAtTheEnd - clockAtStart, 600) << "the end came before the clock had heard it";
}

// A sink no other stream keeps awake renders up to 2 s of silence ahead and
// takes a new stream in bursts that long: a clip shorter than that is taken
// whole at once, and the stream runs dry long before the clip has been
// heard. The clip still reaches the analysis as it is heard, in small steps,
// and ends once. Played right after another stream left the sink, as when a
// second file follows a stopped one.
TEST(PlaybackIdleSink, ClipShorterThanTheBurstsFollowsTheSoundAndEndsOnce)
{
    REQUIRE_OUTPUT();
    audiotest::PrivateSink sink(QStringLiteral("quelvo_playback_tests"));
    const QAudioDeviceInfo device = sink.output();
    if (device.isNull())
        QUELVO_AUDIO_UNAVAILABLE("cannot load a null sink of this test");
    const int rate = 8000;
    ASSERT_TRUE(writeFile(filePath("before.wav"), monoWav(sine(48000 * 5, 48000, 300, 6000), 48000)));
    const QVector<qint16> clip = sine(rate, rate, 400, 8000);
    ASSERT_TRUE(writeFile(filePath("clip.wav"), monoWav(clip, rate)));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        {
            WavReader before(nullptr, device);
            ASSERT_EQ(before.load(filePath("before.wav")), 1);
            before.setNotifyInterval(40);
            Collector b;
            b.attach(before);
            ASSERT_TRUE(before.play());
            const qint64 heard = round == 0 ? 1 : 300000;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !b.positions.isEmpty() && b.positions.last() >= heard; }, 10000));
            before.stop();
            before.resetOutput();
        }
        WavReader reader(nullptr, device);
        ASSERT_EQ(reader.load(filePath("clip.wav")), 1);
        reader.setNotifyInterval(40);
        Collector c;
        c.rate = rate;
        c.attach(reader);
        QVector<int> frames;
        QVector<QAudio::State> stateAtBlock;
        QObject::connect(&reader, &WavReader::bufferReady, [&](const QAudioBuffer &buffer) {
            frames.append(buffer.frameCount());
            stateAtBlock.append(reader.state());
        });
        ASSERT_TRUE(reader.play());
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 10000));
        // The player closes the stream once the silence behind the sound has
        // surely played: every state the output can still pass through comes
        // before that, so a second end would have shown by then.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !reader.audioOutput() || reader.audioOutput()->state() == QAudio::StoppedState; }, 10000))
            << "the stream outlived its playback";
        testsupport::deliverPostedEvents();
        EXPECT_EQ(c.idleCount(), 1);
        EXPECT_TRUE(c.samples == clip) << c.samples.size() << " samples delivered";
        EXPECT_EQ(c.positions.last(), 1000000);
        ASSERT_GE(frames.size(), 3);
        EXPECT_LE(frames.first(), rate * 3 / 10) << "the first block came later than 0.3 s into the sound";
        QVector<int> sorted = frames.mid(0, frames.size() - 1);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_LE(sorted[sorted.size() / 2], rate / 20) << "blocks of " << sorted[sorted.size() / 2] << " frames";
        // Until the last block the clip is still playing.
        for (int i = 0; i + 1 < stateAtBlock.size(); ++i)
            EXPECT_EQ(stateAtBlock[i], QAudio::ActiveState) << "block " << i;
    }
}

// stop() and play() again at random moments: the delivery goes on exactly
// where it stopped, and the sound resumes where it was interrupted. The
// moments are drawn in the sound's time (samples delivered), so every round
// happens however fast the machine runs; the pauses are kinds of restart.
TEST(PlaybackRestart, StopAndPlayAtRandomMomentsKeepDeliveryContiguous)
{
    REQUIRE_OUTPUT();
    // A pause of real time lets the server drain what the stopped stream
    // left before the next one comes. Its length asserts nothing: a busy
    // machine that stretches it only changes which moment is tried.
    constexpr int kLongestPauseMs = 150;
    const QVector<qint16> samples = rampSamples(12000);
    ASSERT_TRUE(writeFile(filePath("restart.wav"), monoWav(samples, 8000)));
    WavReader reader;
    ASSERT_EQ(reader.load(filePath("restart.wav")), 1);
    reader.setNotifyInterval(40);
    Collector c;
    c.attach(reader);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // 30 to 400 ms of sound between restarts, 8000 samples a second.
    std::uniform_int_distribution<int> playFor(240, 3200), pauseKind(0, 2), pauseFor(1, kLongestPauseMs);
    ASSERT_TRUE(reader.play());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int stopAt = c.samples.size() + playFor(random);
        const int kind = pauseKind(random);
        const int pauseMs = pauseFor(random);
        if (stopAt >= samples.size())
            break;
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.samples.size() >= stopAt; }, 10000))
            << "stuck at " << c.samples.size() << " samples";
        reader.stop();
        EXPECT_NE(reader.state(), QAudio::ActiveState);
        if (kind == 1)
            testsupport::deliverPostedEvents(); // the stopped output's news first
        else if (kind == 2)
            QTest::qWait(pauseMs);
        ASSERT_TRUE(reader.play());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 20000));
    EXPECT_EQ(c.idleCount(), 1);
    ASSERT_EQ(c.samples.size(), samples.size());
    EXPECT_TRUE(c.samples == samples) << "samples lost, doubled or out of order";
    for (int i = 1; i < c.positions.size(); ++i)
        EXPECT_LT(c.positions[i - 1], c.positions[i]) << i;
}

// The reported position is the sound heard, not what was handed to the
// output: at the moment the monitor hears the tone start, the position has
// just reached it. Every position is the end of what was delivered. Both
// sides carry their own time on one clock: each position the player's
// reading of it, each recorded sample its place in the recording; neither is
// timed by when a slot of this busy thread happened to run.
TEST(PlaybackPosition, PositionFollowsTheSound)
{
    REQUIRE_OUTPUT();
    const QAudioDeviceInfo monitor = MonitorRecording::monitor();
    if (monitor.isNull())
        QUELVO_AUDIO_UNAVAILABLE("no out.monitor input");
    // How far the position at the onset heard may trail the onset. The
    // player starts its clock when it first sees the server take from the
    // stream: the server tells of a take only once it has used the first
    // part of the stream (some 30 ms here), and the player looks on its
    // 20 ms watch or the next notification. That is 30 to 45 ms on an idle
    // machine and up to 50 with a busy loop on every core, where the watch
    // also wakes late; 75 keeps room for that, and a position that followed
    // the server's bursts trails by hundreds.
    constexpr double kTrailMarginMs = 75;
    // How far it may lead. A recorded sample's time is the earliest read
    // that holds it, a little after it was heard, never before; a position
    // that ran ahead with what the output had been handed would lead by a
    // quarter of a second.
    constexpr double kLeadMarginMs = 20;
    // 0.6 s of silence, then 0.8 s of tone.
    const int kOnset = 4800;
    QVector<qint16> samples(kOnset, 0);
    samples += sine(6400, 8000, 400, 8000);
    ASSERT_TRUE(writeFile(filePath("onset.wav"), monoWav(samples, 8000)));

    QElapsedTimer clock;
    clock.start();
    MonitorRecording rec;
    ASSERT_TRUE(rec.start(monitor, 160, clock));
    WavReader reader;
    ASSERT_EQ(reader.load(filePath("onset.wav")), 1);
    reader.setNotifyInterval(40);
    qint64 lastReading = -1;
    reader.setClock([&] { return lastReading = clock.elapsed(); });
    Collector c;
    c.clock = [&] { return lastReading; };
    c.attach(reader);
    QVector<qint64> deliveredAtPosition;
    QObject::connect(&reader, &WavReader::processedUSecs, &reader,
                     [&](qint64) { deliveredAtPosition.append(c.samples.size()); });
    ASSERT_TRUE(reader.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.idle(); }, 20000));
    rec.stop();

    for (int i = 0; i < c.positions.size(); ++i)
        EXPECT_EQ(c.positions[i], deliveredAtPosition[i] * 1000000 / 8000) << i;

    const int onset = rec.onset();
    ASSERT_GE(onset, 0) << "the tone was not heard";
    const double onsetMs = rec.heardMs(onset);
    // The position at the moment the onset was heard, between the two
    // reports around that moment: between its reports the player's position
    // runs with its clock.
    int after = 0;
    while (after < c.positions.size() && c.positionClock[after] <= onsetMs)
        ++after;
    ASSERT_GT(after, 0) << "no position before the onset";
    ASSERT_LT(after, c.positions.size()) << "no position after the onset";
    const double t0 = c.positionClock[after - 1], t1 = c.positionClock[after];
    const double p0 = c.positions[after - 1] / 1000.0, p1 = c.positions[after] / 1000.0;
    const double atOnsetMs = p0 + (p1 - p0) * (onsetMs - t0) / qMax(1.0, t1 - t0);
    RecordProperty("position_at_onset_ms", int(std::lround(atOnsetMs)));
    const std::string reports = testing::PrintToString(p0) + " ms at " + testing::PrintToString(t0) + ", "
        + testing::PrintToString(p1) + " ms at " + testing::PrintToString(t1) + "; onset heard at "
        + testing::PrintToString(onsetMs) + " (" + std::to_string(rec.readsHolding(onset))
        + " reads of the monitor held it)";
    EXPECT_GE(atOnsetMs, kOnset / 8.0 - kTrailMarginMs) << reports;
    EXPECT_LE(atOnsetMs, kOnset / 8.0 + kLeadMarginMs) << reports;
}

// Loading, resetting or deleting the player from inside its own signals, with
// a play() queued meanwhile: no output is freed under the back end, no second
// stream stays behind, and the next file plays once, completely.
TEST(PlaybackReentrancy, LoadResetOrDeleteFromInsideTheSignals)
{
    REQUIRE_OUTPUT();
    const QVector<qint16> a = rampSamples(8000);
    const QVector<qint16> b = sine(2400, 8000, 500, 7000);
    ASSERT_TRUE(writeFile(filePath("a.wav"), monoWav(a, 8000)));
    ASSERT_TRUE(writeFile(filePath("b.wav"), monoWav(b, 8000)));

    enum Action { LoadAndPlay, LoadWithQueuedPlay, Reset, Delete };
    enum Where { InBuffer, InPosition, InActiveState };
    struct Case {
        const char *name;
        Where where;
        Action action;
    } cases[] = {
        {"load and play in the buffer slot", InBuffer, LoadAndPlay},
        {"load with a queued play in the buffer slot", InBuffer, LoadWithQueuedPlay},
        {"load and play in the position slot", InPosition, LoadAndPlay},
        {"load and play on ActiveState", InActiveState, LoadAndPlay},
        {"reset in the buffer slot", InBuffer, Reset},
        {"reset on ActiveState", InActiveState, Reset},
        {"delete in the buffer slot", InBuffer, Delete},
        {"delete in the position slot", InPosition, Delete},
        {"delete on ActiveState", InActiveState, Delete},
    };
    // All at once, each with its own player.
    struct Run {
        const Case *k = nullptr;
        QPointer<WavReader> reader;
        Collector c;
        bool done = false;
        QVector<qint16> before;
    };
    std::deque<Run> runs;
    for (const Case &k : cases) {
        runs.emplace_back();
        Run &r = runs.back();
        r.k = &k;
        r.reader = new WavReader;
        ASSERT_EQ(r.reader->load(filePath("a.wav")), 1);
        r.reader->setNotifyInterval(40);
        r.c.attach(*r.reader);
        auto act = [&r, &b] {
            if (r.done)
                return;
            r.done = true;
            r.before = r.c.samples;
            r.c.samples.clear();
            switch (r.k->action) {
            case LoadAndPlay:
                EXPECT_EQ(r.reader->load(filePath("b.wav")), 1) << r.k->name;
                r.reader->setNotifyInterval(40);
                r.reader->play();
                break;
            case LoadWithQueuedPlay:
                QMetaObject::invokeMethod(r.reader, "play", Qt::QueuedConnection);
                EXPECT_EQ(r.reader->load(filePath("b.wav")), 1) << r.k->name;
                r.reader->setNotifyInterval(40);
                break;
            case Reset:
                r.reader->resetOutput();
                break;
            case Delete:
                delete r.reader;
                break;
            }
            Q_UNUSED(b);
        };
        if (k.where == InBuffer)
            QObject::connect(r.reader, &WavReader::bufferReady, r.reader, [&r, act] {
                if (r.c.buffers >= 3)
                    act();
            });
        else if (k.where == InPosition)
            QObject::connect(r.reader, &WavReader::processedUSecs, r.reader, [&r, act] {
                if (r.c.buffers >= 3)
                    act();
            });
        else
            QObject::connect(r.reader, &WavReader::stateChangeg, r.reader, [act](QAudio::State s) {
                if (s == QAudio::ActiveState)
                    act();
            });
    }
    for (Run &r : runs)
        ASSERT_TRUE(r.reader->play());
    auto settled = [&] {
        return std::all_of(runs.begin(), runs.end(), [](const Run &r) {
            const bool second = r.k->action == LoadAndPlay || r.k->action == LoadWithQueuedPlay;
            return r.done && (!second || r.c.idle());
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(settled, 15000));
    // Nothing can reach a reset or deleted player's slots; a fault that kept
    // one going would deliver on its 20 ms watch or its next notification.
    // Nothing else marks that such a delivery would have come by now, so
    // the event loop runs this long more: five watches. A busy machine that
    // runs them late makes this show less, never fails a sound player.
    constexpr int kLateSignalWindowMs = 100;
    QTest::qWait(kLateSignalWindowMs);

    for (Run &r : runs) {
        SCOPED_TRACE(r.k->name);
        ASSERT_TRUE(r.done) << "the signal never came";
        switch (r.k->action) {
        case LoadAndPlay:
        case LoadWithQueuedPlay:
            ASSERT_TRUE(r.c.idle()) << "the second file never ended";
            EXPECT_EQ(r.c.idleCount(), 1);
            EXPECT_TRUE(r.c.samples == b) << r.c.samples.size() << " samples of the second file";
            EXPECT_TRUE(r.before == a.mid(0, r.before.size())) << "the first file's samples";
            EXPECT_EQ(r.reader->findChildren<QAudioOutput *>().size(), 1);
            break;
        case Reset:
            EXPECT_EQ(r.reader->audioOutput(), nullptr);
            EXPECT_EQ(r.reader->state(), QAudio::IdleState);
            EXPECT_FALSE(r.reader->play());
            EXPECT_TRUE(r.c.samples.isEmpty()) << "samples after the reset";
            break;
        case Delete:
            EXPECT_TRUE(r.reader.isNull());
            break;
        }
    }
    // Retired outputs go with the event loop; none may be left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QAudioOutput *>().isEmpty());
    for (Run &r : runs)
        delete r.reader;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QAudioOutput *>().isEmpty());
}

} // namespace
