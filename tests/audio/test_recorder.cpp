// The recorder against the test run's PulseAudio server: a tone played into
// the null sink is recorded from its monitor. Failure cases that need another
// environment (no server, a source that delivers nothing) run in a child
// process of this program.
#include "audio/recorder.h"
#include "audio/recorderdefaults.h"
#include "audio/wavfile.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "wavbuilder.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QAudioRecorder>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>
#include <QUrl>
#include <QtMath>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>

#include <functional>
#include <memory>

namespace {

constexpr int kFirstUseTimeoutMs = 20000;
const char kChildCase[] = "QUELVO_RECORDER_CHILD";

// An endless sine, pulled by an audio output.
class ToneDevice : public QIODevice
{
public:
    ToneDevice(double frequency, int rate) : m_step(2 * M_PI * frequency / rate) { open(ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = maxSize / 2;
        for (qint64 i = 0; i < n; ++i) {
            qToLittleEndian<qint16>(qint16(16000 * qSin(m_phase)), data + 2 * i);
            m_phase = std::fmod(m_phase + m_step, 2 * M_PI);
        }
        return n * 2;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    double m_step;
    double m_phase = 0;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && !clock.hasExpired(timeoutMs)) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void storeRecorderSettings(const QString &device, const QString &codec, const QString &container, int rate,
                           const QString &file)
{
    SettingsManager store;
    QSettings *s = store.settings();
    s->setValue(SettingsKeys::RecorderDevice, device);
    s->setValue(SettingsKeys::RecorderCodec, codec);
    s->setValue(SettingsKeys::RecorderContainer, container);
    s->setValue(SettingsKeys::RecorderSampleRate, rate);
    s->setValue(SettingsKeys::RecorderFolder, file);
}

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

// A null sink of this test alone, made the default input of this process
// while it lives: other programs of the suite play into the shared sink.
class PrivateSink
{
public:
    PrivateSink() : m_name(QStringLiteral("quelvo_audio_tests_%1").arg(QCoreApplication::applicationPid()))
    {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=" + m_name});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return;
        m_module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        m_previousSource = qgetenv("PULSE_SOURCE");
        qputenv("PULSE_SOURCE", (m_name + ".monitor").toLatin1());
    }
    ~PrivateSink()
    {
        if (m_module.isEmpty())
            return;
        if (m_previousSource.isNull())
            qunsetenv("PULSE_SOURCE");
        else
            qputenv("PULSE_SOURCE", m_previousSource);
        QProcess::execute("pactl", {"unload-module", m_module});
    }
    // The output device of the sink; null when it could not be made.
    QAudioDeviceInfo output() const
    {
        if (!m_module.isEmpty()) {
            for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
                if (d.deviceName() == m_name)
                    return d;
        }
        return {};
    }

private:
    QString m_name;
    QString m_module;
    QByteArray m_previousSource;
};

TEST(RecorderDefaultsTest, RawInWavWhenBothAreListedElseTheFirstEntries)
{
    const QStringList codecs = {"audio/mpeg", "audio/x-raw", "audio/x-flac"};
    const QStringList containers = {"video/quicktime, variant=(string)3gpp", "audio/x-wav", "audio/ogg"};
    struct Case {
        const char *name;
        QStringList devices, codecs, containers;
        QList<int> rates;
        RecorderDefaults expected;
    } cases[] = {
        {"both listed, neither first", {"default:", "pulseaudio:"}, codecs, containers, {},
         {"default:", "audio/x-raw", "audio/x-wav", 8000}},
        {"no raw codec", {"default:"}, {"audio/mpeg"}, containers, {},
         {"default:", "audio/mpeg", "video/quicktime, variant=(string)3gpp", 8000}},
        {"no wav container", {"default:"}, codecs, {"audio/ogg"}, {}, {"default:", "audio/mpeg", "audio/ogg", 8000}},
        {"the back end's own rates", {"alsa:x"}, codecs, containers, {44100, 8000},
         {"alsa:x", "audio/x-raw", "audio/x-wav", 44100}},
        {"nothing listed", {}, {}, {}, {}, {"", "", "", 8000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RecorderDefaults d = recorderDefaults(c.devices, c.codecs, c.containers, c.rates);
        EXPECT_EQ(d.device, c.expected.device);
        EXPECT_EQ(d.codec, c.expected.codec);
        EXPECT_EQ(d.container, c.expected.container);
        EXPECT_EQ(d.sampleRate, c.expected.sampleRate);
    }
    EXPECT_EQ(standardSampleRates(), (QList<int>{8000, 11025, 16000, 22050, 32000, 44100, 48000}));
}

TEST(RecorderTest, DefaultsComeFromTheBackEndLists)
{
    Recorder recorder;
    recorder.initialize();
    QAudioRecorder probe;
    const RecorderDefaults d = recorderDefaults(probe.audioInputs(), probe.supportedAudioCodecs(),
                                                probe.supportedContainers(),
                                                probe.supportedAudioSampleRates(QAudioEncoderSettings()));
    EXPECT_EQ(recorder.device(), d.device);
    EXPECT_EQ(recorder.codec(), d.codec);
    EXPECT_EQ(recorder.container(), d.container);
    EXPECT_EQ(recorder.sampleRate(), d.sampleRate);
    EXPECT_EQ(recorder.folder(), QDir::currentPath() + "/test.wav");
    EXPECT_EQ(recorder.state(), 0);
    if (probe.supportedAudioCodecs().contains("audio/x-raw") && probe.supportedContainers().contains("audio/x-wav")) {
        EXPECT_EQ(recorder.codec(), "audio/x-raw");
        EXPECT_EQ(recorder.container(), "audio/x-wav");
    }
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
    const int fallback = recorderDefaults(probe.audioInputs(), probe.supportedAudioCodecs(),
                                          probe.supportedContainers(),
                                          probe.supportedAudioSampleRates(QAudioEncoderSettings()))
                             .sampleRate;
    ASSERT_GT(fallback, 0);
    struct Case { QVariant stored; int expected; };
    const Case cases[] = {
        {0, fallback},           {-8000, fallback},         {QStringLiteral("text"), fallback},
        {QString(), fallback},   {2147483647, fallback},    {384001, fallback},
        {1, 1},                  {384000, 384000},          {QStringLiteral("16000"), 16000},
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

TEST(RecorderTest, RecordsAToneIntoAFinishedWavFile)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    const int rate = 16000;
    const double tone = 1000;
    const QString path = inCurrentDir("tone.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", rate, path);

    QAudioFormat f;
    f.setCodec("audio/pcm");
    f.setSampleRate(rate);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    PrivateSink sink;
    const QAudioDeviceInfo device = sink.output();
    if (device.isNull())
        QUELVO_AUDIO_UNAVAILABLE("cannot make a private null sink");
    ToneDevice source(tone, rate);
    QAudioOutput player(device, f);
    player.start(&source);
    ASSERT_EQ(player.error(), QAudio::NoError);

    Recorder recorder;
    recorder.initialize();
    recorder.initialize(); // the second chain is the one that records
    int buffers = 0;
    qint64 frames = 0;
    bool formatOk = true;
    QObject::connect(&recorder, &Recorder::bufferReady, [&](const QAudioBuffer &b) {
        ++buffers;
        frames += b.frameCount();
        const QAudioFormat bf = b.format();
        formatOk = formatOk && bf.channelCount() == 1 && bf.sampleSize() == 16
            && bf.sampleType() == QAudioFormat::SignedInt && bf.sampleRate() == rate;
    });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    recorder.record();
    EXPECT_EQ(recorder.state(), 1);
    ASSERT_TRUE(waitFor([&] { return frames >= rate * 3 / 2 || !errors.isEmpty(); }, kFirstUseTimeoutMs))
        << "no buffers";
    ASSERT_TRUE(errors.isEmpty()) << errors.at(0).at(0).toString().toStdString();
    recorder.stop();
    // stop() returns with the file finalised: no further waiting here.
    EXPECT_EQ(recorder.state(), 0);
    EXPECT_EQ(recorder.status(), QMediaRecorder::LoadedStatus);
    player.stop();
    EXPECT_TRUE(formatOk);
    EXPECT_TRUE(errors.isEmpty());

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_GT(bytes.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8)) << "RIFF size";
    WavFile wav;
    ASSERT_TRUE(wav.open(path));
    EXPECT_EQ(wav.fileFormat().sampleRate(), rate);
    EXPECT_EQ(wav.fileFormat().channelCount(), 1);
    EXPECT_EQ(wav.fileFormat().sampleSize(), 16);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + wav.headerLength() - 4),
              quint32(bytes.size() - wav.headerLength()))
        << "data size";
    EXPECT_GE(wav.dataLength() / 2, frames - rate / 10) << "the file holds what was delivered";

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

// Checks that the file at path is a complete WAV file: both sizes match.
void expectFinishedWav(const QString &path)
{
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_GT(bytes.size(), 44) << "no audio in the file";
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    WavFile wav;
    ASSERT_TRUE(wav.open(path));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + wav.headerLength() - 4),
              quint32(bytes.size() - wav.headerLength()));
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
            delete recorder;
        } else {
            recorder->initialize();
            EXPECT_EQ(recorder->state(), 0);
            delete recorder;
        }
        expectFinishedWav(path);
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
    } cases[] = {
        {"the path is a folder", "audio/x-wav", QDir::currentPath()},
        {"the folder does not exist", "audio/x-wav", inCurrentDir("no/such/folder/x.wav")},
        {"raw audio in 3GPP", "video/quicktime, variant=(string)3gpp", inCurrentDir("x.3gp")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeRecorderSettings("pulseaudio:", "audio/x-raw", c.container, 8000, c.file);
        Recorder recorder;
        recorder.initialize();
        QSignalSpy errors(&recorder, &Recorder::errorOccurred);
        recorder.record();
        EXPECT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kFirstUseTimeoutMs));
        EXPECT_FALSE(recorder.errorString().isEmpty());
        recorder.stop();
        EXPECT_EQ(recorder.state(), 0);
    }
}

// Runs one RecorderChild case in a child process with the given environment.
void runChild(const char *caseName, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment e = env;
    e.insert(kChildCase, caseName);
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecorderChild.%1").arg(caseName)});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(timeoutMs);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString out = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << "the child hung:\n" << out.toStdString();
    if (out.contains("[  SKIPPED ]"))
        GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(RecorderTest, NoServerIsReportedAndEndsStopped)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + QDir::currentPath() + "/no-such-server/native");
    runChild("NoServer", env, 60000);
}

TEST(RecorderTest, SilentSourceNeverHangsStopOrExit)
{
    if (!haveServer())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    // A sine source module: GStreamer's capture of it never starts here, and
    // stopping such a pipeline blocks inside the back end.
    const QString name = QStringLiteral("quelvo_silent_%1").arg(QCoreApplication::applicationPid());
    QProcess pactl;
    pactl.start("pactl", {"load-module", "module-sine-source", "source_name=" + name, "rate=8000"});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        QUELVO_AUDIO_UNAVAILABLE("cannot load a sine source");
    const QString module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SOURCE", name);
    runChild("SilentSource", env, 60000);
    QProcess::execute("pactl", {"unload-module", module});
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

class RecorderChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kChildCase))
            GTEST_SKIP() << "runs only as a child of another test";
    }
};

TEST_F(RecorderChild, NoServer)
{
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

TEST_F(RecorderChild, SilentSource)
{
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, inCurrentDir("silent.wav"));
    auto *recorder = new Recorder;
    recorder->initialize();
    int buffers = 0;
    QObject::connect(recorder, &Recorder::bufferReady, [&] { ++buffers; });
    QSignalSpy errors(recorder, &Recorder::errorOccurred);
    recorder->record();
    // Give a working capture every chance to show itself first.
    waitFor([&] { return !errors.isEmpty(); }, 4000);
    const bool silent = buffers == 0;
    QElapsedTimer clock;
    clock.start();
    recorder->stop();
    EXPECT_LT(clock.elapsed(), 2 * Recorder::kFinaliseTimeoutMs + 2000);
    EXPECT_EQ(recorder->state(), 0);
    if (silent) {
        EXPECT_FALSE(errors.isEmpty()) << "an abandoned recording goes unreported";
    }
    // Destroying it, and the process ending, must not hang either.
    clock.restart();
    delete recorder;
    EXPECT_LT(clock.elapsed(), 2 * Recorder::kFinaliseTimeoutMs + 2000);
}

} // namespace

namespace {

TEST_F(RecorderChild, QuitWhileRecording)
{
    const QString path = inCurrentDir("quit.wav");
    // Like the main window's: never destroyed.
    Recorder *recorder = startFlowingRecording(path);
    ASSERT_NE(recorder, nullptr);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(recorder->state(), 0);
    expectFinishedWav(path);
}

} // namespace

namespace {

TEST_F(RecorderChild, PauseThenStop)
{
    const QString path = inCurrentDir("paused.wav");
    storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, path);
    Recorder recorder;
    recorder.initialize();
    int buffers = 0;
    QElapsedTimer sinceBuffer;
    sinceBuffer.start();
    QObject::connect(&recorder, &Recorder::bufferReady, [&] {
        ++buffers;
        sinceBuffer.restart();
    });
    QSignalSpy errors(&recorder, &Recorder::errorOccurred);
    recorder.record();
    ASSERT_TRUE(waitFor([&] { return buffers >= 20; }, kFirstUseTimeoutMs));
    recorder.pause();
    ASSERT_TRUE(waitFor([&] { return recorder.state() == 2; }, 5000));
    // A paused capture goes quiet: stop() must not wait for a buffer then.
    waitFor([&] { return sinceBuffer.elapsed() > 300; }, 5000);
    QElapsedTimer clock;
    clock.start();
    recorder.stop();
    EXPECT_LT(clock.elapsed(), 2 * Recorder::kFinaliseTimeoutMs);
    EXPECT_EQ(recorder.state(), 0);
    EXPECT_EQ(recorder.status(), QMediaRecorder::LoadedStatus);
    EXPECT_TRUE(errors.isEmpty()) << (errors.isEmpty() ? "" : errors.at(0).at(0).toString().toStdString());
    expectFinishedWav(path);
}

} // namespace
