// The recorder against the test run's PulseAudio server: a tone played into
// the null sink is recorded from its monitor. Failure cases that need another
// environment (no server, a source that delivers nothing) run in a child
// process of this program.
#include "audio/capturebuffering.h"
#include "audio/capturetap.h"
#include "audio/recorder.h"
#include "audio/livetakes.h"
#include "audio/take.h"
#include "audio/terminationsignals.h"
#include "audio/wavfile.h"
#include "audio/wavreader.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "tests/support/childcase.h"
#include "tests/support/listedtakes.h"
#include "tests/support/loopwitness.h"
#include "tests/support/pipesource.h"
#include "tests/support/process.h"
#include "tests/support/wavbuilder.h"
#include "unwritablefolder.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QAudioRecorder>
#include <QAudioEncoderSettings>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QUrl>
#include <QtMath>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

namespace {

constexpr int kFirstUseTimeoutMs = 20000;
// A stopped capture completes its file or is given up on within
// kFinishTimeoutMs of its recorder's clock; the bound adds as much again for
// timers that run late on a machine busy on every core.
constexpr int kFinishedMs = Recorder::kFinishTimeoutMs + 10000;
// A finished capture is deleted a moment after its file is complete.
constexpr int kReleasedMs = kFinishedMs + 5000;
// The watchdog looks four times a second; this bound only ends a test whose
// watchdog never looks.
constexpr int kLooksMs = 20000;
// 16000 of full scale 32767.
constexpr double kTonePeak = 16000.0 / 32767;

using audiotest::storeRecorderSettings;
using audiotest::waitFor;
using testsupport::runsNoEventLoop;

QString inCurrentDir(const char *name)
{
    return QDir::current().filePath(QString::fromLatin1(name));
}

// A recorder of the monitor at 8 kHz into `path`, recording, with audio
// already flowing; nullptr (and a test failure) when none arrives.
Recorder *startFlowingRecording(const QString &path)
{
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    auto *recorder = new Recorder;
    recorder->initialize();
    auto buffers = std::make_shared<int>(0);
    QObject::connect(recorder, &Recorder::bufferReady, recorder, [buffers] { ++*buffers; });
    recorder->record();
    if (!waitFor([&] { return *buffers >= 20; }, kFirstUseTimeoutMs)) {
        ADD_FAILURE() << "no audio arrived from the monitor";
        delete recorder;
        return nullptr;
    }
    return recorder;
}

bool haveServer()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

// This back end lists raw audio and WAV, and no sample rate at all.
TEST(RecorderTest, DefaultsComeFromTheBackEndLists)
{
    Recorder recorder;
    recorder.initialize();
    QAudioRecorder probe;
    EXPECT_EQ(recorder.device(), probe.audioInputs().value(0));
    if (probe.supportedAudioCodecs().contains("audio/x-raw") && probe.supportedContainers().contains("audio/x-wav")) {
        EXPECT_EQ(recorder.codec(), "audio/x-raw");
        EXPECT_EQ(recorder.container(), "audio/x-wav");
    }
    if (probe.supportedAudioSampleRates(QAudioEncoderSettings()).isEmpty()) {
        EXPECT_EQ(recorder.sampleRate(), 8000);
    }
    EXPECT_EQ(recorder.folder(), QDir::currentPath() + "/test.wav");
    EXPECT_EQ(recorder.outputFile(), QDir::currentPath() + "/test.wav");
    EXPECT_EQ(recorder.state(), 0);
}

TEST(RecorderTest, StoredSettingsAreUsedAsTheyAre)
{
    storeRecorderSettings("pulseaudio:no-such-input", "audio/x-raw", "audio/x-wav", 22050, inCurrentDir("x.wav"));
    Recorder recorder;
    EXPECT_EQ(recorder.state(), 0) << "before initialize";
    recorder.initialize();
    EXPECT_EQ(recorder.device(), "pulseaudio:no-such-input");
    EXPECT_EQ(recorder.sampleRate(), 22050);
    EXPECT_EQ(recorder.folder(), inCurrentDir("x.wav"));
    recorder.initialize();
    EXPECT_EQ(recorder.findChildren<QAudioRecorder *>().size(), 1) << "initialize keeps an old recorder";
    EXPECT_EQ(recorder.state(), 0);

    // What the capture chain was given.
    const QAudioRecorder *chain = recorder.findChild<QAudioRecorder *>();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->audioInput(), "pulseaudio:no-such-input");
    EXPECT_EQ(chain->containerFormat(), "audio/x-wav");
    EXPECT_EQ(chain->outputLocation(), QUrl::fromLocalFile(inCurrentDir("x.wav")));
    const QAudioEncoderSettings a = chain->audioSettings();
    EXPECT_EQ(a.codec(), "audio/x-raw");
    EXPECT_EQ(a.channelCount(), 1);
    EXPECT_EQ(a.sampleRate(), 22050);
    EXPECT_EQ(a.encodingMode(), QMultimedia::ConstantBitRateEncoding);
    EXPECT_EQ(a.quality(), QMultimedia::NormalQuality);
}

// A damaged store must not hand the capture chain, or the analysis sized
// from it, an impossible rate.
TEST(RecorderTest, ImpossibleStoredRatesFallBackToTheDefault)
{
    QAudioRecorder probe;
    if (!probe.supportedAudioSampleRates(QAudioEncoderSettings()).isEmpty())
        GTEST_SKIP() << "written for a back end that lists no rates";
    const int fallback = 8000; // the first standard rate
    struct Case { QVariant stored; int expected; };
    const Case cases[] = {
        {0, fallback},           {-8000, fallback},         {QStringLiteral("text"), fallback},
        {QString(), fallback},   {2147483647, fallback},    {384001, fallback},
        {1, fallback},           {999, fallback},           {1000, 1000},
        {384000, 384000},        {QStringLiteral("16000"), 16000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        {
            SettingsManager store;
            store.settings()->setValue(SettingsKeys::RecorderSampleRate, c.stored);
            store.sync();
        }
        Recorder recorder;
        recorder.initialize();
        EXPECT_EQ(recorder.sampleRate(), c.expected);
        const QAudioRecorder *chain = recorder.findChild<QAudioRecorder *>();
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->audioSettings().sampleRate(), c.expected);
    }
}

// One lowest rate for recording and playback: a stored rate below it is
// refused at record() with one message that names it and the lowest (the
// window shows it in its box), and nothing starts; the lowest itself
// records, and plays. Damaged values are not choices and fall back (above).
TEST(RecorderTest, RatesBelowTheLowestPlayableAreRefusedAtRecord)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    struct Case { int stored; bool refused; };
    const Case cases[] = {{1, true}, {49, true}, {kLowestSampleRate - 1, true}, {kLowestSampleRate, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString path = inCurrentDir(qPrintable(QStringLiteral("rate-%1.wav").arg(c.stored)));
        storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", c.stored, path);
        Recorder recorder;
        recorder.initialize();
        QStringList errors;
        QObject::connect(&recorder, &Recorder::errorOccurred, [&](const QString &m) { errors << m; });
        recorder.record();
        // The player's side of the same rate.
        ASSERT_TRUE(writeFile(inCurrentDir("rate.wav"), monoWav(rampSamples(100), c.stored)));
        WavReader player(nullptr, QAudioDeviceInfo());
        const int loaded = player.load(inCurrentDir("rate.wav"));
        if (c.refused) {
            EXPECT_EQ(recorder.state(), 0);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(recorder.errorString(), errors[0]);
            EXPECT_TRUE(errors[0].contains(QStringLiteral("%1 Hz").arg(c.stored))) << errors[0].toStdString();
            EXPECT_TRUE(errors[0].contains(QStringLiteral("%1 Hz").arg(kLowestSampleRate))) << errors[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(path)) << "a refused take made a file";
            EXPECT_EQ(loaded, WavReader::Unsupported);
        } else {
            EXPECT_EQ(recorder.state(), 1);
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            EXPECT_EQ(recorder.sampleRate(), c.stored);
            recorder.stop();
            EXPECT_EQ(loaded, WavReader::Loaded);
        }
        ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
    }
}

// The level detector records its calibration into a file of its own; the
// stored choice of the user stays as it is.
TEST(RecorderTest, AnOutputOverrideIsUsedByTheNextInitialiseOnly)
{
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, inCurrentDir("stored.wav"));
    Recorder recorder;
    recorder.setOutputLocationOverride(inCurrentDir("calibration.wav"));
    EXPECT_EQ(recorder.outputLocationOverride(), inCurrentDir("calibration.wav"));
    recorder.initialize();
    EXPECT_EQ(recorder.folder(), inCurrentDir("calibration.wav"));
    EXPECT_EQ(recorder.outputFile(), inCurrentDir("calibration.wav"));
    const QAudioRecorder *chain = recorder.findChild<QAudioRecorder *>();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->outputLocation(), QUrl::fromLocalFile(inCurrentDir("calibration.wav")));
    EXPECT_EQ(SettingsManager().settings()->value(SettingsKeys::RecorderFolder).toString(), inCurrentDir("stored.wav"));

    recorder.setOutputLocationOverride(QString());
    EXPECT_EQ(recorder.folder(), inCurrentDir("calibration.wav")) << "only initialize() applies it";
    recorder.initialize();
    EXPECT_EQ(recorder.folder(), inCurrentDir("stored.wav"));
    EXPECT_EQ(recorder.findChild<QAudioRecorder *>()->outputLocation(), QUrl::fromLocalFile(inCurrentDir("stored.wav")));
}

// Checks that the file at path is a complete WAV file: both sizes match.
void expectFinishedWav(const QString &path)
{
    const WavSizes w = readWavSizes(path);
    ASSERT_GT(w.fileSize, 44) << "no audio in " << path.toStdString();
    ASSERT_TRUE(w.hasData()) << path.toStdString();
    EXPECT_EQ(qint64(w.riffSize), w.fileSize - 8) << "RIFF size";
    EXPECT_EQ(qint64(w.dataSize), w.fileSize - w.dataStart) << "data size";
}

// A tone at `rate` that the recordings of this process hear while it lives.
class PlayedTone : public audiotest::SinkTone
{
public:
    explicit PlayedTone(int rate, double frequency = 1000) : SinkTone("quelvo_audio_tests", frequency, kTonePeak, rate) {}
};

// The capture chain `recorder` records with now. Once it is gone, nothing of
// that capture can write its file or report anything any more.
QPointer<QAudioRecorder> captureChain(const Recorder &recorder)
{
    return recorder.findChild<QAudioRecorder *>();
}

// `call` (a stop, a re-initialise, a destruction) hands the capture that
// records into `file` to its take and returns without waiting for it: it
// runs no event loop, and when it returns the file is one more that is still
// being finished, its header not yet written.
void expectHandedOverWithoutWaiting(const std::function<void()> &call, const char *what, const QString &file)
{
    const int before = Recorder::unfinishedFiles();
    EXPECT_TRUE(runsNoEventLoop(call)) << what << " ran the event loop";
    EXPECT_EQ(Recorder::unfinishedFiles(), before + 1) << what << " did not hand the file over to be finished";
    EXPECT_FALSE(readWavSizes(file).complete()) << what << " waited for the file to be finished";
}

// A clock the test moves. It counts the recorder's looks at it; shared,
// since the takes of abandoned captures keep it until the program ends.
struct TestClock {
    qint64 nowMs = 1000000;
    int looks = 0;
};

std::shared_ptr<TestClock> giveTestClock(Recorder *recorder)
{
    auto clock = std::make_shared<TestClock>();
    recorder->setClock([clock] {
        ++clock->looks;
        return clock->nowMs;
    });
    return clock;
}

// Waits until the recorder has looked at its clock `n` more times. Its
// watchdog reads the clock once at each look and gives its verdict in the
// same call, so what it made of the time read is known by then.
bool waitForLooks(const TestClock &clock, int n)
{
    const int from = clock.looks;
    return waitFor([&] { return clock.looks >= from + n; }, kLooksMs);
}

// What a consumer of bufferReady saw.
struct Delivery {
    int buffers = 0;
    qint64 frames = 0;
    qint64 firstStartUs = -1;
    qint64 endUs = -1; // end of the newest buffer
    qint64 longestBufferUs = 0;
    bool formatOk = true;
    // Buffers that did not start where the one before ended (by more than
    // a frame), and the time between them.
    int jumps = 0;
    qint64 jumpedUs = 0;

    void take(const QAudioBuffer &b, int rate)
    {
        if (endUs >= 0 && qAbs(b.startTime() - endUs) > 1000000 / rate + 1) {
            ++jumps;
            jumpedUs += b.startTime() - endUs;
        }
        ++buffers;
        frames += b.frameCount();
        if (firstStartUs < 0)
            firstStartUs = b.startTime();
        endUs = b.startTime() + b.duration();
        longestBufferUs = qMax(longestBufferUs, b.duration());
        const QAudioFormat f = b.format();
        formatOk = formatOk && f.channelCount() == 1 && f.sampleSize() == 16
            && f.sampleType() == QAudioFormat::SignedInt && f.sampleRate() == rate;
    }
};

QString firstError(const QSignalSpy &errors)
{
    return errors.isEmpty() ? QString() : errors.at(0).at(0).toString();
}

TEST(RecorderTest, RecordsAToneIntoAFinishedWavFile)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const int rate = 16000;
    const double tone = 1000;
    const QString path = inCurrentDir("tone.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);
    PlayedTone player(rate, tone);
    if (!player.playing())
        QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink");

    Recorder recorder;
    recorder.initialize();
    recorder.initialize(); // the second chain is the one that records
    Delivery seen;
    QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) { seen.take(b, rate); });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    QSignalSpy finished(&recorder, &Recorder::finished);
    QSignalSpy states(&recorder, &Recorder::stateChanged);
    recorder.record();
    EXPECT_EQ(recorder.state(), 1);
    ASSERT_TRUE(waitFor([&] { return seen.frames >= rate * 3 / 2 || !errors.isEmpty(); }, kFirstUseTimeoutMs))
        << "no buffers";
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    expectHandedOverWithoutWaiting([&] { recorder.stop(); }, "stop()", path);
    EXPECT_EQ(recorder.state(), 0);
    EXPECT_TRUE(finished.isEmpty()) << "the file is finished later, never inside stop()";
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, kFinishedMs));
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    EXPECT_EQ(finished.at(0).at(0).toString(), path);
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.at(0).at(0).toInt(), 1);
    EXPECT_EQ(states.last().at(0).toInt(), 0);
    EXPECT_TRUE(seen.formatOk);

    expectFinishedWav(path);
    WavFile wav;
    ASSERT_TRUE(wav.open(path));
    EXPECT_EQ(wav.fileFormat().sampleRate(), rate);
    EXPECT_EQ(wav.fileFormat().channelCount(), 1);
    EXPECT_EQ(wav.fileFormat().sampleSize(), 16);
    EXPECT_GE(wav.dataLength() / 2, seen.frames) << "the file holds what was delivered";

    // The tone's frequency, from the zero crossings of its loud part.
    QVector<qint16> s(int(wav.dataLength() / 2));
    ASSERT_EQ(wav.read(reinterpret_cast<char *>(s.data()), s.size() * 2), s.size() * 2);
    int first = 0;
    while (first < s.size() && qAbs(int(s[first])) < 4000)
        ++first;
    const int last = s.size() - rate / 10;
    ASSERT_GT(last - first, rate / 2) << "too little of the tone was recorded";
    int crossings = 0;
    for (int i = first + 1; i < last; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    const double measured = crossings / 2.0 * rate / (last - first);
    EXPECT_NEAR(measured, tone, tone * 0.02);
}

// A consumer slower than the buffers, and a source that hands out 200 ms at
// a time: both look like a stall to anyone timing the GUI thread. The
// capture must be judged alive, stop at once and leave a complete file that
// no longer grows.
TEST(RecorderTest, SlowConsumersAndLongBuffersNeverLookDead)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const int rate = 8000;
    struct Case {
        const char *name;
        int slotMs;          // time the consumer spends on each buffer
        const char *latency; // PULSE_LATENCY_MSEC: how much the server hands out at once
    } cases[] = {
        {"consumer takes 120 ms a buffer", 120, nullptr},
        {"200 ms buffers", 0, "200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inCurrentDir(c.slotMs ? "slow-consumer.wav" : "long-buffers.wav");
        storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);
        if (c.latency)
            qputenv("PULSE_LATENCY_MSEC", c.latency);
        PlayedTone player(rate);
        if (!player.playing())
            QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink");
        Recorder recorder;
        recorder.initialize();
        Delivery seen;
        QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
            seen.take(b, rate);
            if (c.slotMs)
                QThread::msleep(c.slotMs);
        });
        QSignalSpy errors(&recorder, &Recorder::errorOccurred);
        QSignalSpy finished(&recorder, &Recorder::finished);
        recorder.record();
        const QPointer<QAudioRecorder> chain = captureChain(recorder);
        // Longer than the recorder gives a capture without progress.
        const qint64 wantUs = (Recorder::kStallTimeoutMs + 1000) * 1000LL;
        const bool enough = waitFor(
            [&] { return (seen.firstStartUs >= 0 && seen.endUs - seen.firstStartUs >= wantUs) || !errors.isEmpty(); },
            kFirstUseTimeoutMs + wantUs / 1000 * 2);
        qunsetenv("PULSE_LATENCY_MSEC");
        ASSERT_TRUE(enough) << "too little audio arrived: " << seen.buffers << " buffers";
        ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
        EXPECT_EQ(recorder.state(), 1);
        // Each case was what it says, in the audio's own time: the slow
        // consumer got the audio in pieces longer than its buffers (what
        // waited meanwhile, joined), the long buffers were long; and
        // neither missed any of it.
        const qint64 spanFrames = (seen.endUs - seen.firstStartUs) * rate / 1000000;
        EXPECT_GE(seen.longestBufferUs, 100000) << "the buffers did not come in long pieces";
        EXPECT_EQ(seen.jumps, 0) << seen.jumpedUs << " us skipped";
        EXPECT_NEAR(double(seen.frames), double(spanFrames), rate / 100.0) << "audio went missing";

        expectHandedOverWithoutWaiting([&] { recorder.stop(); }, "stop()", path);
        EXPECT_EQ(recorder.state(), 0);
        ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, kFinishedMs));
        ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
        expectFinishedWav(path);
        const WavSizes done = readWavSizes(path);
        EXPECT_GE((done.fileSize - done.dataStart) / 2, seen.endUs * rate / 1000000 - rate / 50)
            << "the file lacks audio that was delivered";
        // Nothing wrote the file after it was finished, up to the end of the
        // capture that wrote it.
        ASSERT_TRUE(waitFor([&] { return chain.isNull(); }, kReleasedMs)) << "the finished capture lives on";
        EXPECT_EQ(readWavSizes(path).fileSize, done.fileSize) << "the file grew after it was finished";
        EXPECT_EQ(Recorder::unfinishedFiles(), 0);
    }
}

// A consumer that holds the thread while the capture moves on a second
// misses nothing: the audio of the stall comes next, joined, right where the
// last buffer ended, and no audio is told missed. The stall is measured in
// the capture's own audio time, so a busy machine lengthens the wait but not
// what is asserted.
TEST(RecorderTest, AStalledConsumerMissesNothing)
{
    // The consumer holds the thread until the capture has moved on this far.
    constexpr qint64 kStallMs = 1000;
    // Only ends a stall whose capture stops moving.
    constexpr int kStallBoundMs = 20000;
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const int rate = 8000;
    const QString path = inCurrentDir("stalled.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);
    PlayedTone player(rate);
    if (!player.playing())
        QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink");
    Recorder recorder;
    recorder.initialize();
    const QPointer<QAudioRecorder> chain = captureChain(recorder);
    ASSERT_FALSE(chain.isNull());
    Delivery seen;
    int afterStall = 0;
    qint64 missed = 0;
    qint64 stallAudioUs = -1;  // how far the capture moved on meanwhile
    qint64 lastBeforeEndUs = -1;
    qint64 firstAfterStartUs = -1;
    qint64 firstAfterUs = 0;   // the length of the first buffer after the stall
    bool stalled = false;
    QObject::connect(&recorder, &Recorder::audioMissed, [&](qint64 us) { missed += us; });
    QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
        seen.take(b, rate);
        if (stalled && afterStall++ == 0) {
            firstAfterStartUs = b.startTime();
            firstAfterUs = b.duration();
        }
        if (seen.buffers == 50 && chain) {
            stalled = true;
            lastBeforeEndUs = b.startTime() + b.duration();
            const qint64 fromMs = chain->duration();
            QElapsedTimer bound;
            bound.start();
            while (chain->duration() - fromMs < kStallMs && !bound.hasExpired(kStallBoundMs))
                QThread::msleep(5);
            stallAudioUs = (chain->duration() - fromMs) * 1000;
        }
    });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    QSignalSpy finished(&recorder, &Recorder::finished);
    recorder.record();
    ASSERT_TRUE(waitFor([&] { return afterStall >= 30 || !errors.isEmpty(); }, kFirstUseTimeoutMs + kStallBoundMs));
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    EXPECT_TRUE(recorder.tapsCapture()) << "the capture's buffers came through the probe";
    recorder.stop();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, kFinishedMs));
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();

    std::cout << "stalled consumer: the capture moved on " << stallAudioUs << " us, the next buffer held "
              << firstAfterUs << " us, " << missed << " us were told missed" << std::endl;
    ASSERT_GE(stallAudioUs, kStallMs * 1000) << "the capture did not move on while the consumer stalled";
    EXPECT_EQ(firstAfterStartUs, lastBeforeEndUs) << "the audio after the stall does not follow on";
    EXPECT_GE(firstAfterUs, stallAudioUs / 2) << "the audio of the stall did not come at once";
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(seen.jumps, 0) << seen.jumpedUs << " us skipped";
    // Delivered is the whole stretch: nothing went astray.
    EXPECT_NEAR(double(seen.frames * 1000000 / rate), double(seen.endUs - seen.firstStartUs), 1000.0);
    expectFinishedWav(path);
    const WavSizes w = readWavSizes(path);
    EXPECT_GE((w.fileSize - w.dataStart) / 2, seen.endUs * rate / 1000000 - rate / 100)
        << "the file lacks audio that was delivered";
}

// A file played by paplay at its default latency (on some servers the
// monitor then hands the audio over in bursts of up to 2 s), recorded by a
// consumer that takes twice a buffer's time over each one, as the window's
// redraws can: what waits meanwhile comes joined, and every sample arrives
// once, in order, with nothing told missed. The probe alone, which keeps
// only its newest buffer, would hand on about half.
TEST(RecorderTest, ABusyConsumerGetsEveryBlockInOrder)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const int rate = 8000;
    const QString path = inCurrentDir("bursts.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);
    const QString tone = inCurrentDir("bursts-tone.wav");
    ASSERT_TRUE(writeToneWav(tone, rate, 30, 500));
    const audiotest::PrivateSink sink("quelvo_bursts");
    const audiotest::PaplayFile player(tone, sink.name());
    if (!player.playing())
        QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink with paplay");
    Recorder recorder;
    recorder.initialize();
    Delivery seen;
    qint64 missed = 0;
    QObject::connect(&recorder, &Recorder::audioMissed, [&](qint64 us) { missed += us; });
    QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
        seen.take(b, rate);
        QThread::msleep(20);
    });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    recorder.record();
    // Audio time: two bursts past the first.
    ASSERT_TRUE(waitFor([&] { return (seen.firstStartUs >= 0 && seen.endUs - seen.firstStartUs >= 5000000)
                                     || !errors.isEmpty(); },
                        kFirstUseTimeoutMs + 30000));
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    EXPECT_TRUE(recorder.tapsCapture());
    recorder.stop();
    std::cout << "busy consumer: " << seen.buffers << " buffers, the longest " << seen.longestBufferUs << " us"
              << std::endl;
    EXPECT_GT(seen.longestBufferUs, 10000) << "nothing waited for the consumer";
    EXPECT_EQ(seen.jumps, 0) << seen.jumpedUs << " us skipped";
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(seen.frames * 1000000 / rate, seen.endUs - seen.firstStartUs);
}

TEST(RecorderTest, ReinitialisingOrDestroyingFinishesTheFile)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "re-initialised");
        const QString path = inCurrentDir(destroy ? "destroyed.wav" : "reinitialised.wav");
        Recorder *recorder = startFlowingRecording(path);
        ASSERT_NE(recorder, nullptr);
        if (destroy) {
            expectHandedOverWithoutWaiting([&] { delete recorder; }, "the destructor", path);
        } else {
            expectHandedOverWithoutWaiting([&] { recorder->initialize(); }, "initialize()", path);
            EXPECT_EQ(recorder->state(), 0);
            // Its new chain never recorded: nothing is left to finish.
            EXPECT_TRUE(runsNoEventLoop([&] { delete recorder; })) << "the destructor ran the event loop";
        }
        EXPECT_GE(Recorder::unfinishedFiles(), 1);
        ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
        expectFinishedWav(path);
    }
}

TEST(RecorderTest, RecordingAgainAtOnceWaitsForThePreviousFile)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString path = inCurrentDir("again.wav");
    Recorder *recorder = startFlowingRecording(path);
    ASSERT_NE(recorder, nullptr);
    std::unique_ptr<Recorder> owner(recorder);
    int buffers = 0;
    QObject::connect(recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy finished(recorder, &Recorder::finished);
    QSignalSpy errors(recorder, &Recorder::errorOccurred);
    recorder->stop();
    recorder->record();
    EXPECT_EQ(recorder->state(), 1);
    EXPECT_EQ(recorder->outputFile(), path);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }, kFinishedMs));
    buffers = 0;
    ASSERT_TRUE(waitFor([&] { return buffers >= 20 || !errors.isEmpty(); }, kFirstUseTimeoutMs));
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    recorder->stop();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2 || !errors.isEmpty(); }, kFinishedMs));
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    EXPECT_EQ(finished.at(1).at(0).toString(), path);
    expectFinishedWav(path);
}

// A dialog that owns its recorder as a Qt child, as the level detector
// does, deleted while it records: buffers and timers already queued for it
// must not reach it while or after it is destroyed.
class RecordingDialog : public QDialog
{
public:
    explicit RecordingDialog(const QString &file, bool *lateCall)
        : m_recorder(new Recorder(this)), m_lateCall(lateCall)
    {
        m_recorder->setOutputLocationOverride(file);
        m_recorder->initialize();
        connect(m_recorder, &Recorder::bufferReady, this, &RecordingDialog::process);
        connect(m_recorder, &Recorder::stateChanged, this, &RecordingDialog::noteState);
        connect(m_recorder, &Recorder::finished, this, &RecordingDialog::noteFinished);
    }
    ~RecordingDialog() override { m_dying = true; }

    Recorder *recorder() const { return m_recorder; }
    int buffers() const { return m_buffers; }
    void process(const QAudioBuffer &) { touch(); ++m_buffers; }
    void noteState(int) { touch(); }
    void noteFinished(const QString &) { touch(); }
    void onTimer() { touch(); }

private:
    void touch()
    {
        if (m_dying)
            *m_lateCall = true;
    }

    Recorder *m_recorder;
    bool *m_lateCall;
    int m_buffers = 0;
    bool m_dying = false;
};

TEST(RecorderTest, ADialogOwningItsRecorderIsDeletedMidRecording)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString stored = inCurrentDir("main.wav");
    const QString file = inCurrentDir("calibration.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, stored);
    PlayedTone player(8000);
    if (!player.playing())
        QUELVO_AUDIO_UNAVAILABLE("cannot play into a private null sink");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        bool lateCall = false;
        auto *dialog = new RecordingDialog(file, &lateCall);
        dialog->recorder()->record();
        ASSERT_TRUE(waitFor([&] { return dialog->buffers() >= 20; }, kFirstUseTimeoutMs));
        // Queued for the dialog before it goes.
        QTimer::singleShot(0, dialog, [dialog] { dialog->onTimer(); });
        QMetaObject::invokeMethod(dialog->recorder(), "stateChanged", Qt::QueuedConnection, Q_ARG(int, 7));
        expectHandedOverWithoutWaiting([&] { delete dialog; }, "the dialog's destructor", file);
        ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
        EXPECT_FALSE(lateCall) << "a slot of the dying dialog ran";
        expectFinishedWav(file);
        EXPECT_EQ(SettingsManager().settings()->value(SettingsKeys::RecorderFolder).toString(), stored);
        EXPECT_FALSE(QFileInfo::exists(stored));
    }
}

TEST(RecorderTest, LateBackEndErrorsReachTheCaller)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    struct Case {
        const char *name;
        QString container;
        QString file;
        QString says; // what the message says about it
    } cases[] = {
        {"the path is a folder", "audio/x-wav", QDir::currentPath(), "it is a folder"},
        {"the folder does not exist", "audio/x-wav", inCurrentDir("no/such/folder/x.wav"),
         "the folder " + inCurrentDir("no/such/folder") + " does not exist"},
        {"raw audio in 3GPP", "video/quicktime, variant=(string)3gpp", inCurrentDir("x.3gp"), "x.3gp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeRecorderSettings("pulseaudio:", "audio/x-raw", c.container, 8000, c.file);
        Recorder recorder;
        recorder.initialize();
        QSignalSpy errors(&recorder, &Recorder::errorOccurred);
        QSignalSpy finished(&recorder, &Recorder::finished);
        recorder.record();
        EXPECT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kFirstUseTimeoutMs));
        EXPECT_TRUE(recorder.errorString().contains(c.says)) << recorder.errorString().toStdString();
        recorder.stop();
        EXPECT_EQ(recorder.state(), 0);
        EXPECT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, 10000));
        EXPECT_TRUE(finished.isEmpty()) << "a failed recording announced a file";
    }
}

// A file system of 64 KiB of its own while this lives (root only).
class SmallDisk
{
public:
    SmallDisk()
    {
        if (!m_dir.isValid())
            return;
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", m_dir.path()}) == 0;
    }
    ~SmallDisk()
    {
        // A capture still closing its file keeps the mount busy: then it
        // goes once the last file is closed.
        if (m_mounted && QProcess::execute("umount", {m_dir.path()}) != 0)
            QProcess::execute("umount", {"-l", m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Records into `path` at `rate` until the take fails, and gives every
// message the take caused, the late ones included; a failure to notice
// fails the test.
QStringList messagesOfAFailedTake(const QString &path, int rate)
{
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);
    Recorder recorder;
    recorder.initialize();
    QStringList errors;
    QObject::connect(&recorder, &Recorder::errorOccurred, [&](const QString &m) { errors << m; });
    recorder.record();
    EXPECT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kFirstUseTimeoutMs)) << "the failure went unnoticed";
    EXPECT_TRUE(waitFor([&] { return recorder.state() == 0; }, 10000));
    // The failed capture has been finished, or given up on, and its take
    // has had its say; then what was queued arrives.
    EXPECT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
    testsupport::deliverPostedEvents();
    // What still runs on a timer is the look at a capture left alone (the
    // back end keeps this one), twice a second, in case it wakes up: a
    // second of quiet spans two looks. Only a wait shows that nothing more
    // is said, and a busy machine can only make it show less, never fail.
    constexpr int kAbandonedLooksMs = 1000;
    waitFor([] { return false; }, kAbandonedLooksMs);
    return errors;
}

// The disk fills up during a take: one message names the file, says the
// disk is full and how much audio is kept; the file keeps it, readable.
TEST(RecorderTest, AFullDiskIsToldOnceAndWhatFitIsKept)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    const QString path = disk.filePath("full.wav");
    // 96000 bytes a second: the disk is full within a second.
    const QStringList errors = messagesOfAFailedTake(path, 48000);
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains(path)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("is full")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("s of audio were kept")) << errors[0].toStdString();
    WavFile wav;
    ASSERT_TRUE(wav.open(path)) << "what fit on the disk is not a readable WAV file";
    EXPECT_GT(wav.dataLength(), 0);
    EXPECT_FALSE(readWavSizes(path).placeholder());
}

// An empty folder that cannot be written (a 64 KiB read-only file system
// for root, a folder without permission otherwise) is called what it is,
// never a full disk: one message, and nothing recorded.
TEST(RecorderTest, AnUnwritableFolderIsNotCalledFull)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    UnwritableFolder folder;
    if (!folder.ready())
        GTEST_SKIP() << "cannot make an unwritable folder here";
    const QString path = folder.filePath("take.wav");
    const QStringList errors = messagesOfAFailedTake(path, 8000);
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    const std::string text = errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(path)) << text;
    EXPECT_FALSE(errors[0].contains("full")) << text;
    EXPECT_TRUE(errors[0].contains(folder.readOnlyMount() ? "read-only" : "cannot be written")) << text;
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Runs one RecorderChild case in a child process with the given environment;
// one that runs past `withinMs` is killed and fails.
void runChild(const char *caseName, const QProcessEnvironment &env, int withinMs)
{
    const testsupport::ProgramRun run = testsupport::runProgram(
        QCoreApplication::applicationFilePath(), testsupport::childCaseArguments("RecorderChild", caseName),
        testsupport::childCaseEnvironment(caseName, env), withinMs);
    const std::string out = (run.out + run.err).toStdString();
    ASSERT_TRUE(run.finished) << "the child did not end by itself:\n" << out;
    if (run.out.contains("[  SKIPPED ]"))
        GTEST_SKIP() << out;
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << out;
}

using testsupport::PipeSource;

TEST(RecorderTest, NoServerIsReportedAndEndsStopped)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + QDir::currentPath() + "/no-such-server/native");
    runChild("NoServer", env, 60000);
}

// With no sound server the default input is a stand-in that delivers
// digital silence and no error: such a start is told like any failed start,
// once, and the recording ends.
TEST(RecorderTest, WithNoServerASilentStandInIsAFailedStart)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + QDir::currentPath() + "/no-such-server/native");
    runChild("SilentStandIn", env, 60000);
}

// Moves `clock` on by `ms` in steps shorter than the stall time-out, each
// once the capture has delivered again, so that only the time from the
// start counts, never a stall. False when the buffers stop.
bool advanceWhileDelivering(TestClock &clock, const int &buffers, qint64 ms, const QSignalSpy &errors)
{
    constexpr qint64 kStepMs = Recorder::kStallTimeoutMs / 3;
    for (qint64 moved = 0; moved < ms && errors.isEmpty(); moved += kStepMs) {
        const int before = buffers;
        if (!waitFor([&] { return buffers > before || !errors.isEmpty(); }, kFirstUseTimeoutMs))
            return false;
        clock.nowMs += qMin(kStepMs, ms - moved);
        if (!waitForLooks(clock, 2))
            return false;
    }
    return true;
}

// The same silence from a server that answers is a quiet input (the null
// sink's monitor with nothing playing delivers exact zeros): it records on.
TEST(RecorderTest, DigitalSilenceFromAServerThatAnswersRecordsOn)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, inCurrentDir("quiet.wav"));
    Recorder recorder;
    const std::shared_ptr<TestClock> clock = giveTestClock(&recorder);
    recorder.initialize();
    int buffers = 0;
    QObject::connect(&recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    recorder.record();
    ASSERT_TRUE(advanceWhileDelivering(*clock, buffers, 2 * Recorder::kSilentStartMs, errors)) << "no audio";
    EXPECT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    EXPECT_EQ(recorder.state(), 1);
    recorder.stop();
    ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
}

// A pipe source nobody writes to: the capture stays in StartingStatus and
// stopping it inside the back end would block for good.
TEST(RecorderTest, AStuckSourceIsReportedAndNeverHangsStopOrExit)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const PipeSource source("quelvo_stuck", inCurrentDir("stuck.fifo"));
    if (!source.loaded())
        QUELVO_AUDIO_UNAVAILABLE("cannot load a pipe source");
    runChild("StuckSource", source.inputOf(QProcessEnvironment::systemEnvironment()), 90000);
}

// The same pipe source fed one second of audio, then nothing: the capture
// stalls after it ran.
TEST(RecorderTest, ASourceThatStallsIsReportedAndItsFileKeptReadable)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString fifo = inCurrentDir("stall.fifo");
    const PipeSource source("quelvo_stall", fifo);
    if (!source.loaded())
        QUELVO_AUDIO_UNAVAILABLE("cannot load a pipe source");
    QProcessEnvironment env = source.inputOf(QProcessEnvironment::systemEnvironment());
    env.insert("QUELVO_RECORDER_FIFO", fifo);
    runChild("StalledSource", env, 90000);
}

// Leaving on a signal while the source has stalled: the take cannot be
// finished, and the program says so on standard error and by a non-zero
// exit status.
TEST(RecorderTest, LeavingWithATakeThatCannotBeFinishedIsNotASuccess)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString fifo = inCurrentDir("leave-stall.fifo");
    const PipeSource source("quelvo_leave", fifo);
    if (!source.loaded())
        QUELVO_AUDIO_UNAVAILABLE("cannot load a pipe source");
    QProcessEnvironment env = source.inputOf(QProcessEnvironment::systemEnvironment());
    env.insert("QUELVO_RECORDER_FIFO", fifo);
    const testsupport::ProgramRun run = testsupport::runProgram(
        QCoreApplication::applicationFilePath(),
        testsupport::childCaseArguments("RecorderChild", "SignalledWhileTheSourceStalls"),
        testsupport::childCaseEnvironment("SignalledWhileTheSourceStalls", env), 90000);
    const std::string out = (run.out + run.err).toStdString();
    ASSERT_TRUE(run.finished) << out;
    if (run.out.contains("[  SKIPPED ]"))
        GTEST_SKIP() << out;
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << out;
    EXPECT_TRUE(run.out.contains("exit status 1")) << out;
    EXPECT_TRUE(run.err.contains("quelvo: ") && run.err.contains(inCurrentDir("leave-stalled.wav").section('/', -1)))
        << "no message on standard error: " << out;
}

TEST(RecorderTest, StoppingAPausedRecordingFinishesTheFile)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    runChild("PauseThenStop", QProcessEnvironment::systemEnvironment(), 60000);
}

TEST(RecorderTest, QuittingTheProgramFinishesTheFile)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    runChild("QuitWhileRecording", QProcessEnvironment::systemEnvironment(), 60000);
}

// When the file sinks cannot be made to write promptly, the recorder says so
// once and answers it, registers its hooks once however often it is set up,
// and records all the same (run in a child: the set-up is once a process).
TEST(RecorderTest, PromptWritingThatCannotBeSetUpIsSaidOnceAndRecordingGoesOn)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    runChild("PromptWritingFails", QProcessEnvironment::systemEnvironment(), 60000);
}

// SIGKILL in the middle of a recording: no clean-up runs, so what survives
// is what the back end had handed to the file system. Its header keeps the
// placeholders; the patcher makes the file whole. At every rate at most one
// second of what had been captured may be missing from the file.
TEST(RecorderTest, AKilledRecordingLosesAtMostOneSecond)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    // Audio captured when the kill comes: past the first second, so a
    // 64 KiB block at 16 and 48 kHz would have been written already.
    constexpr qint64 kKillAfterUs = 2500000;
    // The loss allowed: one second of audio. What stays in flight
    // on a busy machine (a probe buffer on its way to the GUI thread, the
    // pipeline's queue) is tens of milliseconds, far inside it.
    constexpr double kMaxLossSeconds = 1.0;
    for (const int rate : {8000, 16000, 48000}) {
        SCOPED_TRACE(rate);
        const QString path = inCurrentDir(qPrintable(QStringLiteral("killed-%1.wav").arg(rate)));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELVO_RECORD_FILE", path);
        env.insert("QUELVO_RECORD_RATE", QString::number(rate));
        // The child lists its take where this program's repair looks.
        env.insert("QUELVO_SHARED_DATA_HOME", qEnvironmentVariable("XDG_DATA_HOME"));
        testsupport::startChildCase(child, "RecorderChild", "RecordUntilKilled", env);
        ASSERT_TRUE(child.waitForStarted());
        qint64 heardUs = 0;
        bool prompt = false;
        auto readHeard = [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("heard "))
                    heardUs = qMax(heardUs, line.mid(6).toLongLong());
                else if (line.startsWith("prompt "))
                    prompt = line.mid(7) == "1";
            }
        };
        const bool reached = waitFor(
            [&] {
                readHeard();
                return heardUs >= kKillAfterUs || child.state() == QProcess::NotRunning;
            },
            kFirstUseTimeoutMs + 10000);
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        readHeard();
        ASSERT_TRUE(reached && heardUs >= kKillAfterUs) << "no audio arrived: " << child.readAll().toStdString();
        EXPECT_TRUE(prompt) << "the recorder did not write promptly";

        const WavSizes killed = readWavSizes(path);
        ASSERT_TRUE(killed.hasData()) << "the killed recording left no WAV header";
        EXPECT_TRUE(killed.placeholder()) << "a killed recorder cannot have written its sizes";
        const double onDisk = double(killed.wholeFrameBytes()) / (2.0 * rate);
        const double lost = heardUs / 1e6 - onDisk;
        std::cout << "killed at " << rate << " Hz: " << heardUs / 1e6 << " s captured, " << onDisk
                  << " s on disk, " << lost << " s lost" << std::endl;
        EXPECT_LE(lost, kMaxLossSeconds);

        // The next start's repair: the killed take was listed, its lock is
        // free now, and it gets the sizes of all the audio it holds.
        const QList<Take::Repaired> repaired = Take::repairUnfinished();
        ASSERT_EQ(repaired.size(), 1);
        EXPECT_EQ(repaired[0].path, path);
        EXPECT_TRUE(readWavSizes(path).complete());
        WavFile wav;
        ASSERT_TRUE(wav.open(path));
        EXPECT_EQ(wav.dataLength(), killed.wholeFrameBytes());
        std::cout << "SIGKILL at " << rate << " Hz: " << heardUs / 1e6 << " s captured, "
                  << wav.dataLength() / (2.0 * rate) << " s kept after the repair" << std::endl;
    }
}

// SIGTERM in the middle of a recording, as a session manager ends the
// studio: the take is finished before the program goes, with all it
// captured, and the program says so by its exit status.
TEST(RecorderTest, ATerminatedRecordingIsFinishedWithAllItsAudio)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    constexpr qint64 kSignalAfterUs = 2500000;
    // What may arrive in the file after the last buffer this side has
    // heard of is more, never less; a buffer in flight is 10 ms.
    constexpr double kMaxLossSeconds = 0.05;
    for (const int rate : {8000, 48000}) {
        SCOPED_TRACE(rate);
        const QString path = inCurrentDir(qPrintable(QStringLiteral("terminated-%1.wav").arg(rate)));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELVO_RECORD_FILE", path);
        env.insert("QUELVO_RECORD_RATE", QString::number(rate));
        testsupport::startChildCase(child, "RecorderChild", "RecordUntilSignalled", env);
        ASSERT_TRUE(child.waitForStarted());
        qint64 heardUs = 0;
        QByteArray out;
        auto readHeard = [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine();
                out += line;
                if (line.startsWith("heard "))
                    heardUs = qMax(heardUs, line.trimmed().mid(6).toLongLong());
            }
        };
        const bool reached = waitFor(
            [&] {
                readHeard();
                return heardUs >= kSignalAfterUs || child.state() == QProcess::NotRunning;
            },
            kFirstUseTimeoutMs + 10000);
        const qint64 heardAtSignal = heardUs;
        ::kill(pid_t(child.processId()), SIGTERM);
        const bool ended = child.waitForFinished(kFinishedMs + 10000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        readHeard();
        out += child.readAll();
        ASSERT_TRUE(reached && heardAtSignal >= kSignalAfterUs) << "no audio arrived: " << out.toStdString();
        ASSERT_TRUE(ended) << "SIGTERM did not end the program: " << out.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        expectFinishedWav(path);
        const double kept = double(readWavSizes(path).dataLength()) / (2.0 * rate);
        std::cout << "SIGTERM at " << rate << " Hz: " << heardAtSignal / 1e6 << " s captured at the signal, "
                  << heardUs / 1e6 << " s by the stop, " << kept << " s kept" << std::endl;
        EXPECT_GE(kept, heardAtSignal / 1e6 - kMaxLossSeconds);
    }
}

// A studio whose GUI thread is stuck when the signal comes, or once it has
// taken it (in the close): its watchdog, which needs no event loop, gives
// the take the sizes of the audio on disk, leaves it listed for the next
// start and ends the program with status 1 and a message.
TEST(RecorderTest, ASignalEndsAStudioWhoseGuiThreadIsStuck)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    // One 10 ms buffer of 8 kHz audio may reach the file between the patch
    // and the end.
    constexpr qint64 kInFlightBytes = 160;
    for (const char *where : {"before", "in-close"}) {
        SCOPED_TRACE(where);
        const QString path = inCurrentDir(qPrintable(QStringLiteral("frozen-%1.wav").arg(where)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELVO_RECORD_FILE", path);
        env.insert("QUELVO_FREEZE", where);
        env.insert("QUELVO_SHARED_DATA_HOME", qEnvironmentVariable("XDG_DATA_HOME"));
        const testsupport::ProgramRun run = testsupport::runProgram(
            QCoreApplication::applicationFilePath(), testsupport::childCaseArguments("RecorderChild", "FrozenWhenSignalled"),
            testsupport::childCaseEnvironment("FrozenWhenSignalled", env), 90000);
        const std::string out = (run.out + run.err).toStdString();
        ASSERT_TRUE(run.finished) << "the stuck studio did not end\n" << out;
        ASSERT_TRUE(run.out.contains("frozen")) << out;
        EXPECT_EQ(run.exitCode, 1) << out;
        EXPECT_TRUE(run.err.contains("quelvo: the studio did not ")) << out;
        EXPECT_TRUE(run.err.contains(path)) << out;
        const WavSizes w = readWavSizes(path);
        ASSERT_TRUE(w.hasData()) << out;
        EXPECT_FALSE(w.placeholder()) << "the header was not given the sizes of the audio";
        EXPECT_LE(w.bytesAfterHeader() - qint64(w.dataSize), kInFlightBytes);
        EXPECT_GE(w.bytesAfterHeader(), 4000);
        EXPECT_TRUE(testsupport::listedTakes().contains(path)) << "the take was not left for the next start";
        Take::repairUnfinished();
        EXPECT_TRUE(readWavSizes(path).complete());
    }
}

// Two recorders of one program on one path: the second is refused, says
// why, and leaves the first's live file alone; the first finishes it.
TEST(RecorderTest, ASecondRecorderOnALivePathIsRefused)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const QString path = inCurrentDir("live.wav");
    Recorder *first = startFlowingRecording(path);
    ASSERT_NE(first, nullptr);
    {
        Recorder second;
        second.initialize();
        QSignalSpy errors(&second, &Recorder::errorOccurred);
        second.record();
        EXPECT_EQ(second.state(), 0);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0][0].toString().contains(path)) << errors[0][0].toString().toStdString();
        EXPECT_TRUE(errors[0][0].toString().contains("another recording")) << errors[0][0].toString().toStdString();
    }
    const qint64 before = readWavSizes(path).fileSize;
    EXPECT_TRUE(waitFor([&] { return readWavSizes(path).fileSize > before; }, kFirstUseTimeoutMs))
        << "the first recording stopped growing";
    QSignalSpy finished(first, &Recorder::finished);
    first->stop();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, kFinishedMs));
    expectFinishedWav(path);
    delete first;
}

// Feeds a pipe source 50 ms of a 500 Hz tone every 50 ms: the server drops
// what comes before the capture is connected, so it feeds until `buffers`
// shows audio arrived, then `piecesAfter` more, then nothing, and calls
// `done`.
class PipeFeeder
{
public:
    PipeFeeder(QFile &pipe, const int &buffers, int piecesAfter, std::function<void()> done = {})
        : m_piece(400 * 2, '\0') // 50 ms at 8 kHz
    {
        for (int i = 0; i < 400; ++i)
            qToLittleEndian<qint16>(qint16(8000 * qSin(2 * M_PI * 500 * i / 8000)), m_piece.data() + 2 * i);
        QObject::connect(&m_feed, &QTimer::timeout, [this, &pipe, &buffers, piecesAfter, done] {
            if (buffers > 0 && ++m_piecesAfterFirst > piecesAfter) {
                m_feed.stop();
                if (done)
                    done();
                return;
            }
            pipe.write(m_piece);
        });
        m_feed.start(50);
    }

private:
    QByteArray m_piece;
    int m_piecesAfterFirst = 0;
    QTimer m_feed;
};

class RecorderChild : public testsupport::ChildCase
{
};

QStringList g_warnings;

TEST_F(RecorderChild, PromptWritingFails)
{
    setPromptWritingSinkForTesting("quelvo-no-such-sink");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            g_warnings << text;
    });
    const QString path = inCurrentDir("not-prompt.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    Recorder recorder;
    recorder.initialize();
    recorder.initialize();
    {
        Recorder another;
        another.initialize();
        EXPECT_FALSE(another.writesPromptly());
    }
    EXPECT_FALSE(recorder.writesPromptly());
    EXPECT_EQ(promptWriting(), PromptWriting::Off);
    EXPECT_TRUE(promptWritingProblem().contains("quelvo-no-such-sink")) << promptWritingProblem().toStdString();
    EXPECT_EQ(captureTracerCount(), 1) << "the hooks were registered more than once";
    const QStringList told = g_warnings.filter("blocks of 64 KiB");
    EXPECT_EQ(told.size(), 1) << g_warnings.join('\n').toStdString();
    // The capture is still tapped and recorded.
    int buffers = 0;
    QObject::connect(&recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy finished(&recorder, &Recorder::finished);
    recorder.record();
    ASSERT_TRUE(waitFor([&] { return buffers >= 5; }, kFirstUseTimeoutMs)) << "nothing was recorded";
    EXPECT_TRUE(recorder.tapsCapture());
    recorder.stop();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, kFinishedMs));
    expectFinishedWav(path);
    EXPECT_EQ(g_warnings.filter("blocks of 64 KiB").size(), 1);
    qInstallMessageHandler(nullptr);
}

TEST_F(RecorderChild, NoServer)
{
    // A file that was there before: a failed take never removes it, even
    // though it holds no audio.
    ASSERT_TRUE(writeFile(inCurrentDir("kept.wav"), QByteArray()));
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, inCurrentDir("kept.wav"));
    {
        Recorder recorder;
        recorder.initialize();
        QSignalSpy errors(&recorder, &Recorder::errorOccurred);
        recorder.record();
        ASSERT_TRUE(waitFor([&] { return !errors.isEmpty() && recorder.state() == 0; }, kFirstUseTimeoutMs));
        ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, 10000));
        EXPECT_EQ(errors.size(), 1) << "one failure, one message";
        EXPECT_TRUE(QFileInfo(inCurrentDir("kept.wav")).isFile()) << "a file the take did not make was removed";
    }
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, inCurrentDir("none.wav"));
    Recorder recorder;
    recorder.initialize();
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    QSignalSpy states(&recorder, &Recorder::stateChanged);
    recorder.record();
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty() && recorder.state() == 0; }, kFirstUseTimeoutMs));
    EXPECT_FALSE(errors.at(0).at(0).toString().isEmpty());
    EXPECT_TRUE(errors.at(0).at(0).toString().contains(inCurrentDir("none.wav")));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).toInt(), 0);
    recorder.stop();
    EXPECT_EQ(recorder.state(), 0);
}

TEST_F(RecorderChild, SilentStandIn)
{
    // What it recorded is digital silence: a file the failed start made
    // goes, a file that was at the path before stays.
    const struct {
        const char *name;
        bool there;
    } cases[] = {{"standin.wav", false}, {"standin-kept.wav", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inCurrentDir(c.name);
        if (c.there) {
            ASSERT_TRUE(writeFile(path, monoWav(rampSamples(8000), 8000)));
        }
        // The default input: what a first start records from.
        storeRecorderSettings("default:", "audio/x-raw", "audio/x-wav", 8000, path);
        Recorder recorder;
        const std::shared_ptr<TestClock> clock = giveTestClock(&recorder);
        recorder.initialize();
        int buffers = 0;
        bool allZero = true;
        QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
            ++buffers;
            const QByteArray bytes(static_cast<const char *>(b.constData()), b.byteCount());
            allZero = allZero && bytes.count('\0') == bytes.size();
        });
        QSignalSpy errors(&recorder, &Recorder::errorOccurred);
        QSignalSpy states(&recorder, &Recorder::stateChanged);
        QSignalSpy finished(&recorder, &Recorder::finished);
        recorder.record();
        ASSERT_EQ(recorder.state(), 1);
        // Not judged before its time on the recorder's clock.
        ASSERT_TRUE(advanceWhileDelivering(*clock, buffers, Recorder::kSilentStartMs - 1, errors));
        if (!errors.isEmpty() && buffers == 0)
            GTEST_SKIP() << "this input fails by itself without a server: " << firstError(errors).toStdString();
        ASSERT_TRUE(errors.isEmpty()) << "judged before its time: " << firstError(errors).toStdString();
        ASSERT_TRUE(allZero) << "the stand-in delivered sound";
        clock->nowMs += 1;
        ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kLooksMs)) << "the silent stand-in went unnoticed";
        EXPECT_EQ(recorder.state(), 0);
        ASSERT_FALSE(states.isEmpty());
        EXPECT_EQ(states.last().at(0).toInt(), 0);
        const QString message = firstError(errors);
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains("sound server cannot be reached")) << message.toStdString();
        // Whatever the take makes of the capture, the user hears once.
        ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
        testsupport::deliverPostedEvents();
        EXPECT_EQ(errors.size(), 1) << errors.at(errors.size() - 1).at(0).toString().toStdString();
        EXPECT_EQ(QFileInfo::exists(path), c.there) << "the failed start's file of silence";
        if (!c.there) {
            EXPECT_TRUE(finished.isEmpty()) << "a removed file was announced";
        }
    }
}

TEST_F(RecorderChild, StuckSource)
{
    // Armed as leaving the program begins, before the recorders' own exit
    // step (installed with the first recorder): whether that step waited.
    testsupport::EventLoopWitness exitWitness;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { exitWitness.arm(); });
    const QString path = inCurrentDir("stuck.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    auto *recorder = new Recorder;
    // The watchdog's time is the test's: "nothing for 6 s" without waiting 6 s.
    const std::shared_ptr<TestClock> clock = giveTestClock(recorder);
    recorder->initialize();
    int buffers = 0;
    QObject::connect(recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy errors(recorder, &Recorder::errorOccurred);
    QSignalSpy states(recorder, &Recorder::stateChanged);
    recorder->record();
    EXPECT_EQ(recorder->state(), 1);
    const QPointer<QAudioRecorder> firstChain = captureChain(*recorder);
    // However long the real wait, no verdict before the start time-out on
    // the recorder's clock: its watchdog looks and lets the capture be.
    ASSERT_TRUE(waitForLooks(*clock, 2)) << "the watchdog never looked";
    EXPECT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    clock->nowMs += Recorder::kStartTimeoutMs - 1;
    ASSERT_TRUE(waitForLooks(*clock, 2)) << "the watchdog stopped looking";
    EXPECT_TRUE(errors.isEmpty()) << "judged dead before its time";
    // The recorder notices on its own that nothing came in time.
    clock->nowMs += 1;
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kLooksMs));
    ASSERT_EQ(buffers, 0) << "the source delivered: the stuck path was not reached";
    EXPECT_TRUE(errors.at(0).at(0).toString().contains("delivers no sound")) << firstError(errors).toStdString();
    EXPECT_TRUE(errors.at(0).at(0).toString().contains(path));
    EXPECT_EQ(recorder->state(), 0);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).toInt(), 0);
    // Nothing was recorded: no unfinished file is left behind.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(path); }, kFinishedMs));

    // Judged dead, it is torn down at once (nothing waits for its source):
    // it can write no more, and its file is free again for a fresh chain.
    ASSERT_TRUE(waitFor([&] { return recorder->nextOutputFile() == path; }, kFinishedMs))
        << "the stuck capture still holds its file";
    recorder->record();
    EXPECT_EQ(recorder->state(), 1);
    EXPECT_EQ(recorder->outputFile(), path);
    const QPointer<QAudioRecorder> secondChain = captureChain(*recorder);
    // Stopping a capture stuck in the back end blocks for good: stop() only
    // hands it over.
    expectHandedOverWithoutWaiting([&] { recorder->stop(); }, "stop()", recorder->outputFile());
    EXPECT_EQ(recorder->state(), 0);
    // Its take gives up on it once the start time-out has passed on the
    // same clock, and says so.
    clock->nowMs += Recorder::kStartTimeoutMs;
    ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
    EXPECT_GE(errors.size(), 2);
    // Never started, it had no stream to end: torn down at once like the
    // first, it lets go of the file, and no other file was made.
    ASSERT_TRUE(waitFor([&] { return recorder->nextOutputFile() == path; }, kFinishedMs))
        << "the stuck capture still holds its file";
    EXPECT_FALSE(QFileInfo::exists(inCurrentDir("stuck-1.wav"))) << "a file nobody named was made";
    EXPECT_TRUE(runsNoEventLoop([&] { delete recorder; })) << "the destructor ran the event loop";
    // Deleting a stuck capture blocks too: both are left alone.
    EXPECT_FALSE(firstChain.isNull()) << "a stuck capture was deleted";
    EXPECT_FALSE(secondChain.isNull()) << "a stuck capture was deleted";
    // Leaving the program does not wait for stuck captures: there is
    // nothing to wait for, and leaving runs no loop to wait in.
    EXPECT_TRUE(runsNoEventLoop([] { EXPECT_TRUE(Recorder::waitForUnfinishedFiles(kFinishedMs)); }));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(exitWitness.loopRan()) << "leaving the program waited";
}

TEST_F(RecorderChild, StalledSource)
{
    const QString path = inCurrentDir("stalled.wav");
    // At 48 kHz two seconds are more than the file writer keeps in memory,
    // so some of the audio reaches the file before the stall.
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 48000, path);
    auto *recorder = new Recorder;
    recorder->initialize();
    int buffers = 0;
    QObject::connect(recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy errors(recorder, &Recorder::errorOccurred);
    recorder->record();
    // The source opened its pipe for reading and writing: this never blocks.
    QFile pipe(qEnvironmentVariable("QUELVO_RECORDER_FIFO"));
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Until audio arrives, then two seconds more, then nothing.
    const PipeFeeder feed(pipe, buffers, 40);
    ASSERT_TRUE(waitFor([&] { return buffers > 0; }, kFirstUseTimeoutMs)) << "the fed audio never arrived";
    ASSERT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, Recorder::kStartTimeoutMs + 10000));
    ASSERT_GT(buffers, 0) << "the second of audio never arrived";
    EXPECT_TRUE(errors.at(0).at(0).toString().contains("delivers no sound")) << firstError(errors).toStdString();
    EXPECT_EQ(recorder->state(), 0);
    // What reached the file is kept, with a header that matches it.
    ASSERT_TRUE(waitFor([] { return Recorder::unfinishedFiles() == 0; }, kFinishedMs));
    ASSERT_TRUE(QFileInfo::exists(path)) << "the recorded audio was thrown away";
    expectFinishedWav(path);
    // Judged dead by its recorder, the capture is torn down at once: the
    // file is let go of, still whole.
    ASSERT_TRUE(waitFor([&] { return recorder->nextOutputFile() == path; }, kFinishedMs))
        << "the stalled capture still holds its file";
    expectFinishedWav(path);
    delete recorder;
}

TEST_F(RecorderChild, RecordUntilKilled)
{
    const int rate = qEnvironmentVariableIntValue("QUELVO_RECORD_RATE");
    // Set by hand to measure what prompt writing saves.
    if (qEnvironmentVariableIsSet("QUELVO_RECORD_BUFFERED"))
        setPromptWritingSinkForTesting("quelvo-no-such-sink");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, qEnvironmentVariable("QUELVO_RECORD_FILE"));
    Recorder recorder;
    recorder.initialize();
    QObject::connect(&recorder, &Recorder::bufferReady, [&recorder](const QAudioBuffer &b) {
        std::cout << "prompt " << recorder.writesPromptly() << "\nheard " << b.startTime() + b.duration() << std::endl;
    });
    recorder.record();
    // Ends by SIGKILL; the bound only keeps an orphan from living on.
    waitFor([] { return false; }, 60000);
}

TEST_F(RecorderChild, RecordUntilSignalled)
{
    const int rate = qEnvironmentVariableIntValue("QUELVO_RECORD_RATE");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, qEnvironmentVariable("QUELVO_RECORD_FILE"));
    // Like the main window's: never destroyed.
    auto *recorder = new Recorder;
    recorder->initialize();
    QObject::connect(recorder, &Recorder::bufferReady, [](const QAudioBuffer &b) {
        std::cout << "heard " << b.startTime() + b.duration() << std::endl;
    });
    ASSERT_TRUE(TerminationSignals::finishOn(qApp, [] {}));
    recorder->record();
    // Until the signal; leaving stops the recording and finishes its file.
    QCoreApplication::exec();
    EXPECT_EQ(recorder->state(), 0);
    EXPECT_EQ(LiveTakes::exitStatus(), 0);
}

TEST_F(RecorderChild, SignalledWhileTheSourceStalls)
{
    const QString path = inCurrentDir("leave-stalled.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    // Like the main window's: never destroyed.
    auto *recorder = new Recorder;
    recorder->initialize();
    int buffers = 0;
    QObject::connect(recorder, &Recorder::bufferReady, [&] { ++buffers; });
    ASSERT_TRUE(TerminationSignals::finishOn(qApp, [] {}));
    recorder->record();
    QFile pipe(qEnvironmentVariable("QUELVO_RECORDER_FIFO"));
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Fed until audio arrives and half a second more, then nothing; the
    // signal comes while the capture stands still, before its recorder
    // would call it stalled.
    const PipeFeeder feed(pipe, buffers, 10, [] { QTimer::singleShot(500, [] { ::raise(SIGTERM); }); });
    QTimer bound;
    QObject::connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(60000);
    QCoreApplication::exec();
    ASSERT_GT(buffers, 0) << "the fed audio never arrived";
    std::cout << "exit status " << LiveTakes::exitStatus() << std::endl;
}

TEST_F(RecorderChild, FrozenWhenSignalled)
{
    const QString path = qEnvironmentVariable("QUELVO_RECORD_FILE");
    const bool inClose = qEnvironmentVariable("QUELVO_FREEZE") == "in-close";
    // Like the main window's: never destroyed.
    Recorder *recorder = startFlowingRecording(path);
    ASSERT_NE(recorder, nullptr);
    // The bound only keeps an orphan from living on.
    const auto stuck = [] {
        QElapsedTimer bound;
        bound.start();
        while (!bound.hasExpired(60000))
            QThread::msleep(50);
    };
    ASSERT_TRUE(TerminationSignals::finishOn(qApp, [&] {
        if (inClose)
            stuck();
    }));
    ASSERT_TRUE(waitFor([&] { return readWavSizes(path).bytesAfterHeader() >= 4000; }, kFirstUseTimeoutMs));
    std::cout << "frozen" << std::endl;
    ::raise(SIGTERM);
    if (inClose)
        QCoreApplication::exec(); // takes the signal, and sticks in the close
    else
        stuck(); // never takes it
}

TEST_F(RecorderChild, QuitWhileRecording)
{
    const QString path = inCurrentDir("quit.wav");
    // Like the main window's: never destroyed.
    Recorder *recorder = startFlowingRecording(path);
    ASSERT_NE(recorder, nullptr);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(recorder->state(), 0);
    EXPECT_EQ(Recorder::unfinishedFiles(), 0);
    expectFinishedWav(path);
}

TEST_F(RecorderChild, PauseThenStop)
{
    const QString path = inCurrentDir("paused.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    Recorder recorder;
    const std::shared_ptr<TestClock> clock = giveTestClock(&recorder);
    recorder.initialize();
    int buffers = 0;
    QObject::connect(&recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    QSignalSpy finished(&recorder, &Recorder::finished);
    recorder.record();
    // Paused at the first buffer, before the progress watchdog has looked:
    // the delivered buffer alone shows that the capture ran.
    ASSERT_TRUE(waitFor([&] { return buffers >= 1; }, kFirstUseTimeoutMs));
    recorder.pause();
    EXPECT_EQ(recorder.state(), 2);
    // A paused capture goes quiet, and stays quiet past every time-out of
    // the recorder's clock: that must not read as a dead one.
    ASSERT_TRUE(waitFor([&] { return recorder.status() == QMediaRecorder::PausedStatus || !errors.isEmpty(); },
                        kFirstUseTimeoutMs))
        << "the capture did not pause";
    clock->nowMs += Recorder::kStartTimeoutMs + Recorder::kStallTimeoutMs + Recorder::kFinishTimeoutMs;
    recorder.stop();
    EXPECT_EQ(recorder.state(), 0);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, kFinishedMs));
    EXPECT_TRUE(errors.isEmpty()) << firstError(errors).toStdString();
    expectFinishedWav(path);
}

} // namespace
